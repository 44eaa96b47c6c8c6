/*
 * Tears the data layer down to a fresh start: pending requests go first, then the files,
 * containers, buffers and images, and finally the record itself.
 */
#include "data/data_state.h"

#include "data/async_requests.h"
#include "data/buffer_registry.h"
#include "data/chunk_code.h"
#include "data/debug_info.h"
#include "platform/memory.h"
#include "platform/state_record.h"

constinit DataState g_Data;

void Data_ResetState() {
    Async_AbandonAll();
    File_DiscardAll();
    Ds_FreeAll();
    Buffer_FreeAll();
    CodeChunk_Free();
    DebugInfo_Free();
    if (g_Data.gameFile.image) CL_FREE(g_Data.gameFile.image);
    // Has to come last, because the frees above still read their pointers from the record.
    StateRecord_Rebuild(g_Data);
}
