// File sandbox (provisional: names are used as given).
#include "platform/sandbox.h"

#include <cstdio>
#include <cstring>

#include "platform/memory.h"

void LoadSave_ResolveReadPath(char* output, size_t size, const char* name) {
    snprintf(output, size, "%s", name ? name : "");
}
void LoadSave_ResolveWritePath(char* output, size_t size, const char* name) {
    snprintf(output, size, "%s", name ? name : "");
}

void* LoadSave_ReadWholeFile(const char* path, int* size) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return nullptr;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    void* block = CL_CALLOC(n > 0 ? static_cast<size_t>(n) : 1);
    size_t got = fread(block, 1, static_cast<size_t>(n), f);
    fclose(f);
    if (size) *size = static_cast<int>(got);
    return block;
}
void* LoadSave_ReadFileFromBundle(const char* name, int* size) { return LoadSave_ReadWholeFile(name, size); }
void* LoadSave_ReadFileFromSave(const char* name, int* size) { return LoadSave_ReadWholeFile(name, size); }
bool LoadSave_WriteWholeFile(const char* name, const void* data, int length) {
    FILE* f = name ? fopen(name, "wb") : nullptr;
    if (!f) return false;
    fwrite(data, 1, static_cast<size_t>(length), f);
    fclose(f);
    return true;
}
bool LoadSave_FileExists(const char* name) {
    FILE* f = name ? fopen(name, "rb") : nullptr;
    if (f) fclose(f);
    return f != nullptr;
}
bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileExists(name); }
int LoadSave_FileSize(const char*) { return -1; }
void LoadSave_OnGameLoad() {}
