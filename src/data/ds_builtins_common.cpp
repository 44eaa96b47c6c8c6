// The ds built-ins shared by every kind, and the family's registration.
#include <cmath>

#include "data/data_state.h"
#include "data/ds_builtins.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_pool.h"

// The sign is dropped, so -0.01 sets the same tolerance as 0.01.
DS_BUILTIN(F_DsSetPrecision) { g_Data.DsPrecision = std::fabs(KXGetReal(args, 0)); }

DS_BUILTIN(F_DsExists) {
    const int32_t id = KXGetInt32(args, 0);
    const int32_t type = KXGetInt32(args, 1);
    DsResult_Real(result, Ds_Exists(id, type) ? 1.0 : 0.0);
}

// Adds the two rows shared by all kinds, then lets each kind add its own. The number is how many
// arguments the routine reads: one for the precision, two for id and type.
void Function_Data_Structures_Init() {
    DsBuiltin_Add("ds_set_precision", F_DsSetPrecision, 1);
    DsBuiltin_Add("ds_exists", F_DsExists, 2);
    DsBuiltins_RegisterStack();
    DsBuiltins_RegisterQueue();
    DsBuiltins_RegisterList();
    DsBuiltins_RegisterMap();
    DsBuiltins_RegisterPriority();
    DsBuiltins_RegisterGrid();
}
