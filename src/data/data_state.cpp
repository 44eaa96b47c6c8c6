#include "data/data_state.h"

#include "platform/state_record.h"

constinit DataState g_Data;

void Data_ResetState() {
    File_DiscardAll();
    Ds_FreeAll();
    StateRecord_Rebuild(g_Data);
}
