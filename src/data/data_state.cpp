#include "data/data_state.h"

#include "data/buffer_registry.h"
#include "platform/state_record.h"

constinit DataState g_Data;

void Data_ResetState() {
    File_DiscardAll();
    Ds_FreeAll();
    Buffer_FreeAll();
    StateRecord_Rebuild(g_Data);
}
