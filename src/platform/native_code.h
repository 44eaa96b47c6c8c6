// Loading a file of native code (an extension library, the Steam client library) so that what loads is the
// file that was judged (GamePaths_OpenNativeCode), and the libraries it names beside itself ($ORIGIN) are found
// among the files beside it that may load as well.
#pragma once
#include <string>

// The object of the file at the path, or null with the reason in *why (the refusal, or the loader's text;
// *refused tells which). The file is opened once and judged; it is loaded under a name in a fresh private
// folder that leads to that open file (/proc/self/fd/N), beside names for every shared object beside it that
// was opened and judged the same way, so a library found through $ORIGIN is one of those. The folder lies under
// $TMPDIR, or /tmp where $TMPDIR lies in a save area, as deep in empty private folders as the library or a
// neighbour climbs above $ORIGIN ("$ORIGIN/../lib"), so such a folder holds nothing. It is gone once the load is
// over: no later load can meet its names. What the library asks of the loader beyond itself is judged first
// (LibraryNeeds): a library that needs a name with a folder part or names a run path the loader would take from
// the working folder ("./dep.so", "lib", an empty entry) is refused, as is one naming a full path in a save
// area or a file that may not load; a neighbour that would be refused so is not offered. Close the object with
// SharedLibrary_Close.
void* NativeCode_Load(const char* path, bool insideGameFolder, std::string* why, bool* refused = nullptr);
