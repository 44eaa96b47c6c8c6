// Folder and file tests, recursive folder creation and deletion, path splitting, environment variables,
// display-text line breaks and two platform constants.
//
// Recursive folder creation and deletion (and File_CreatePathDirectories) start at the save or game folder the
// path lies in (else at the root or the current folder) and walk one folder handle at a time with O_NOFOLLOW |
// O_DIRECTORY, making and removing entries with mkdirat and unlinkat: a link at any depth stops them. They
// refuse "." and ".." components, and deletion refuses the root and the save and game folders themselves.
#pragma once
#include <cstdint>

// Every name that touches the disk may use '\' or '/' as separator (games written for Windows use '\').

// True for an existing entry that is neither a folder nor a device (a regular file).
bool File_Exists(const char* name);
// True for an existing folder.
bool Directory_Exists(const char* name);
// The current folder as a new text (memory manager; the caller frees it); empty when it cannot be read.
char* Directory_GetCurrent();
// Makes one folder; false when it could not be made (it exists, or its parent is missing).
bool Directory_Create(const char* name);
// The two recursive helpers walk the path one folder handle at a time from the save or game folder
// it lies in (else from the root or the current folder) and never pass through a symbolic link at any
// depth; a "." or ".." component is refused.
// Makes the folder and every missing parent; true when the folder exists afterwards.
bool Directory_CreateRecursive(const char* path);
// Deletes the folder with everything below it; symbolic links are removed as links, never followed.
// Refuses the root, the save folder and the game folder themselves. Stops at the first failure
// (false); otherwise the result of removing the folder itself.
bool Directory_DeleteRecursive(const char* path);

// Path splitting. Each result is a new text (memory manager; the caller frees it); null for a null path.
// The text before the last '\' (or, with none, the last '/'); empty when there is none or nothing before it.
char* Path_GetDirectory(const char* path);
// The text after the last '\' (or, with none, the last '/'); the whole path when there is none.
char* Path_GetName(const char* path);
// The first two characters when the second is a colon ("X:"), else empty.
char* Path_GetDrive(const char* path);
// From the last dot of the last path component to the end, dot included; empty when it has no dot.
char* Path_GetExtension(const char* path);
// Whether position (1 to length - 1) of the text holds a separator.
bool Path_IsSeparatorAt(const char* text, int32_t position);
// Removes one trailing separator in place; a text of one character (such as "/") is kept.
void Path_RemoveTrailingSeparator(char* text);

// The variable's value as a new text (memory manager), or null when it is not set.
char* Environment_GetVariable(const char* name);

// Rewrites display text in place: '#' becomes a carriage return, "\#" becomes '#'. Returns the number of
// characters (code points) written; a null text gives 0.
int32_t Text_HashToNewline(char* text);

bool Platform_IsBigEndian();
// Unused stub: tells the user it is missing.
void StringToFont();
