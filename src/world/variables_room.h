// The built-in variables of the current room's background and view slots and its background colour,
// views-enabled flag and the view being drawn. An index outside 0..7, and a plain access, select
// slot 0. Without a current room every access fails.
#pragma once
#include <cstdint>

#include "script/builtin_variables.h"

struct RoomVariableEntry {
    const char* name;
    BuiltinVariableAccessor getter;
    BuiltinVariableAccessor setter;  // null: read-only
};

// The 37 entries in their registration order, from background_color to view_surface_id.
const RoomVariableEntry* RoomVariables_Table(int32_t* count);
