// Variable names: the global and instance names of the game's VARI chunk, the local names of each code,
// and the names given at run time. Compiled code refers to variables by id; these tables turn names
// into ids (linking, names given at run time, saved variables) and ids into names (messages, dumps).
#pragma once
#include <cstddef>
#include <cstdint>
#include "script/script_state.h"

class KXObjectBase;

// Loading. Init empties every table and sizes the global and instance names.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t localCount);
// scope -6: the built-in variable's index (-1 when none); scope -5 and -1 store the name as global or
// instance name `index`; every scope but -6 gives index + 100000. An index outside the table sized by
// Code_Variable_Init gives -1.
int32_t Code_Variable_Add(const char* name, int32_t scope, int32_t index);
// The FUNC chunk's locals block; name offsets are relative to the start of the game data. False when
// the block or an offset does not fit the data (nothing is kept then).
bool Code_Variable_LoadLocals(const uint8_t* block, size_t blockLength, const uint8_t* gameData,
                              size_t gameLength);

// Names given at run time. Older layout: one growing table shared by every scope. Newer layout: the
// instance names of the VARI chunk, extended by names it lacks.
int32_t Code_Variable_FindOrAdd(const char* name);
int32_t Code_Variable_Find(const char* name);
// A built-in variable's index, else Code_Variable_FindOrAdd.
int32_t Code_Variable_Lookup(const char* name);
// The id of a global variable named at run time: newer layout, the VARI global names (extended by
// names they lack); older layout, Code_Variable_Lookup.
int32_t Code_Variable_LookupGlobal(const char* name);
int32_t Code_Variable_FindInstanceName(const char* name);
int32_t Code_Variable_FindGlobalName(const char* name);
// Slot of a named property: the instance names, or for the global object the global names; -1 when none.
int32_t JS_SlotOfName(KXObjectBase* object, const char* name);
// The numbered slot that holds, on an object, the variable an instance-variable id names (self, o.name
// and scope-chain accesses): the id's own slot, except on the global object (newer layout), whose slots
// are numbered by the global names: the slot of the global of that name, or -1 when no global has it.
int32_t Variable_SlotOfInstanceId(KXObjectBase* object, int32_t id);

// Never null: "<unknown variable>" for ids no table names.
const char* Code_Variable_Name(const char* codeName, int32_t scope, int32_t id);
const char* Code_Variable_DynamicName(int32_t id);

// Shut-down hook; the tables live until the next Code_Variable_Init.
void Code_Variable_Shutdown();

constexpr const char* kUnknownVariableName = "<unknown variable>";
