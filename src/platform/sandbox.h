// File sandbox: maps game file names into the game folder (reading) and the save folder (writing).
#pragma once
#include <cstddef>

// Resolved paths are written into a caller buffer; the empty text means the name was refused.
void LoadSave_ResolveReadPath(char* output, size_t size, const char* name);
void LoadSave_ResolveWritePath(char* output, size_t size, const char* name);

// Whole-file helpers; blocks come from the memory manager and the caller frees them.
void* LoadSave_ReadWholeFile(const char* path, int* size);
void* LoadSave_ReadFileFromBundle(const char* name, int* size);
void* LoadSave_ReadFileFromSave(const char* name, int* size);
bool LoadSave_WriteWholeFile(const char* name, const void* data, int length);
bool LoadSave_FileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
int LoadSave_FileSize(const char* path);
void LoadSave_OnGameLoad();
