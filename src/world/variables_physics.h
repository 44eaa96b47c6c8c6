// The phy_ instance variables: an instance's body in room units through the current room's physics world.
#pragma once
#include "script/builtin_variables.h"

struct PhysicsVariable {
    const char* name;
    BuiltinVariableAccessor getter;
    BuiltinVariableAccessor setter;  // null: read only
};
// The 28 entries in their registration order.
const PhysicsVariable* PhysicsVariables_Table(int32_t* count);
// The entry of the name; null when none has it.
const PhysicsVariable* PhysicsVariables_Find(const char* name);
