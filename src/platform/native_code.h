// Loading native code (an extension library, the Steam client library, a system library a game names) so that
// the loader maps only what was judged first (LoaderSearch_Plan): the objects of the game folder load from the
// open files that were judged, through a private folder of names that leads to them.
#pragma once
#include <string>

// The object of the file at the path, or of the library the loader finds for a bare name; null with the reason
// in *why (the refusal, or the loader's text; *refused tells which). Every object of the game folder the load
// maps is loaded on its own, each after those it needs, under its place in a fresh private folder of names
// (/proc/self/fd/N links to the judged files, in the game folder's own layout), so that the loader meets only
// judged files there. The folder lies in $XDG_RUNTIME_DIR when that is the user's own private folder, else in
// /tmp, never in a save area, and is gone once the load is over. Close the object with SharedLibrary_Close.
void* NativeCode_Load(const char* path, bool insideGameFolder, std::string* why, bool* refused = nullptr);
