#include "data/data_state.h"

#include <new>

constinit DataState g_Data;

void Data_ResetState() {
    Ds_FreeAll();
    // The lock can be neither copied nor assigned: the record is built anew in place (nothing to
    // destroy first, and the lock is free).
    new (&g_Data) DataState();
}
