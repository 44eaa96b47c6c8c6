// Shared objects opened by full path (never through the system search path) or from an open file, their
// symbols by name,
// and the folder of the running executable.
#pragma once
#include <string>
#include <vector>

// The opened object, or null; the reason of the last failure is then in SharedLibrary_LastError.
void* SharedLibrary_Open(const char* fullPath);
// The object in the open file (a descriptor that was judged before), loaded through /proc/self/fd/N so that
// the file that loads is the one judged, whatever its path leads to meanwhile. Takes the descriptor: it stays
// open while the object is loaded (the loader knows the object by that name), and is closed on failure. The
// failure's reason names the file as shownAs.
void* SharedLibrary_OpenFile(int fd, const char* shownAs);
// The address of an exported symbol, or null.
void* SharedLibrary_Symbol(void* library, const char* name);
// Closes an object of either opener; an object still loaded after it (another handle holds it, or it cannot
// be unloaded) keeps its descriptor open, so that no other file ever takes its name.
void SharedLibrary_Close(void* library);
// The loader's text for the last failure of Open or Symbol on this thread ("" when none).
std::string SharedLibrary_LastError();
// The folders the system loader searches for a bare name asked for by the program itself, in its order:
// the program's own run path, LD_LIBRARY_PATH as the process started with it, and the loader's default
// folders (written as the loader keeps them, without a trailing separator; "." for the working folder).
std::vector<std::string> SharedLibrary_ProgramSearchFolders();
// The names the loader knows the loaded objects by ("" for the program itself).
std::vector<std::string> SharedLibrary_LoadedNames();
// The folder of the running executable without a trailing separator; "" when it cannot be found.
std::string Process_ExecutableFolder();
