#include "data/data_state.h"

#include "platform/state_record.h"

constinit DataState g_Data;

void Data_ResetState() {
    Ds_FreeAll();
    StateRecord_Rebuild(g_Data);
}
