// The data layer's mutable state in one record: the container pools, the precision of every
// container comparison, the buffer registry, the files scripts hold open, the game image, the
// debug-information file and the pending-request list.
#pragma once
#include <cstdint>
#include <type_traits>

#include "data/buffer_registry.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"
#include "data/file_slots.h"

// game_file.cpp: the loaded game image and the first load error of the running pass.
struct DataGameFileState {
    uint8_t* image = nullptr;  // a memory-manager block, owned
    uint32_t size = 0;
    char loadError[1024] = {};
    bool hasLoadError = false;
};

// chunk_code.cpp: the code entries and the string table's texts handed to the interpreter, and what the
// code checks know while the file loads.
struct CodeChunkEntry;
struct DataCodeState {
    CodeChunkEntry* entries = nullptr;  // owned
    int32_t count = 0;
    bool present = false;
    bool remapped = false;
    const uint8_t* linkedFunctions = nullptr;  // the FUNC body whose chains were written

    // What the checks know of each byte of the code span (the file range that holds all code blocks).
    uint32_t spanStart = 0;
    uint32_t spanEnd = 0;
    uint8_t* marks = nullptr;  // owned

    const char** strings = nullptr;  // owned: the text of each string-table entry, in the image
    int32_t stringCount = 0;
};

// debug_info.cpp: the debug-information file and its two tables, which point into it (the code table is
// handed to the interpreter's record as well).
struct DataDebugInfoState {
    uint8_t* image = nullptr;  // a memory-manager block, owned
    uint32_t size = 0;
    const uint8_t* codes = nullptr;  // DBGI entries (two u32 each)
    uint32_t codeCount = 0;
    const uint8_t* instanceNames = nullptr;  // INST entries (one u32 name offset each)
    uint32_t instanceNameCount = 0;
};

// async_requests.cpp: the pending-request list (main thread only) and the request-id counter.
struct HTTP_REQ_CONTEXT;
struct DataAsyncState {
    HTTP_REQ_CONTEXT* head = nullptr;
    int32_t nextRequestId = 0;
};

struct DataState {
    DsRuntime ds;
    double DsPrecision = kDsDefaultPrecision;
    BufferRegistry buffers;
    FileModule files{};
    DataGameFileState gameFile;
    DataCodeState code;
    DataDebugInfoState debugInfo;
    DataAsyncState async;
};
extern DataState g_Data;
// Worker threads may still file containers while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<DataState>);

// Deletes the pending requests (Async_AbandonAll, before the containers and buffers their cleanups
// release), destroys every container, frees the pools, the debug-information file and the game image
// (without telling the upper layers: their own resets forget what they read from it) and puts every field
// back to its start: a fresh runtime for tests and the final shut-down (game end and restart keep the
// containers). No other thread may be using the pools.
void Data_ResetState();
