// The program's own temporary folder and the temporary file names inside it.
#pragma once
#include <string>

// Makes the program's folder under $TMPDIR (else /tmp). Called once at start-up; false when no folder
// could be made.
bool TempDirectory_Create();
// Makes the program's folder "cl_ttt_XXXXXX" (a fresh, private name) under the base folder and keeps it.
bool TempDirectory_CreateUnder(const char* base);
// Makes a fresh folder "<prefix>XXXXXX", private to this user, under $TMPDIR (else /tmp), and gives its path
// without links (so that a removal walking it never passes a link); the empty text when none could be made.
// The caller owns the folder.
std::string TempDirectory_MakePrivate(const char* prefix);
// The same under the base folder given (a full path): the empty text when none could be made there.
std::string TempDirectory_MakePrivateUnder(const char* base, const char* prefix);
// The program's temporary folder; owned here and valid until TempDirectory_Delete (empty before it exists).
const char* TempDirectory_Get();
// Reserves a new file "a<random><extension>" in the temporary folder by creating it empty, so no one else
// can take the name. Returns the path as a new text (memory manager; the caller frees it), or null when the
// folder is missing or the extension holds a separator.
char* TempDirectory_NewFileName(const char* extension);
// Deletes the temporary folder with everything in it (at shut-down, and when the process ends any other way).
// Only the process that made it does; in a forked child this does nothing.
bool TempDirectory_Delete();
