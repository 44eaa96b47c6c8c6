// The numbered files scripts open, the folder listing of the find built-ins and the open ini: the
// data layer's file module (g_Data.files).
#pragma once
#include <cstdint>

struct FileHandle;
class IniFile;

// Slots 1..31 serve scripts; slot 0 of the text table is the single-file interface's.
constexpr int32_t kFileSlotCount = 32;

struct BinaryFileSlot {
    char* path;  // the resolved path (memory manager)
    char* name;  // the name the script gave, which the handle is opened and written back by
    int32_t mode;
    FileHandle* handle;
    uint8_t inUse;
};

enum TextFileState : int32_t { TEXT_FILE_FREE = 0, TEXT_FILE_READ = 1, TEXT_FILE_WRITE = 2 };

struct TextFileSlot {
    char* path;
    char* name;
    FileHandle* handle;
    int32_t state;
};

struct FileFindList {
    int32_t cursor;
    int32_t count;
    char** names;  // memory-manager array of memory-manager texts
    uint8_t active;
};

struct FileModule {
    BinaryFileSlot binary[kFileSlotCount];
    TextFileSlot text[kFileSlotCount];
    uint8_t singleFileHitEnd;  // the single-file reader tried to read past the end
    FileFindList find;
    IniFile* ini;  // the open ini, or null
};

// Run shut-down: every file still open is written (binary and text slots, the single file, the ini)
// and closed, and the folder listing is dropped.
void File_CloseAll();
// Frees every slot, the listing and the ini without writing (state reset).
void File_DiscardAll();
// Empties every slot without writing anything (the family's registration at start-up); what a
// previous run left open is freed, not written.
void File_ResetBinarySlots();
void File_ResetTextSlots();
