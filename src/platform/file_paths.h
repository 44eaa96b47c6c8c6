// Folder creation for file paths that are about to be written.
#pragma once

// Creates every missing folder of the path before its last separator ('\\' or '/'), parents
// first. True when the folder exists afterwards; false when the path has no separator or a
// folder cannot be made or a link stands in the way (Directory_CreateRecursive's walk).
bool File_CreatePathDirectories(const char* path);
