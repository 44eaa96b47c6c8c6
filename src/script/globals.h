// Global variables (the numbered slots of the global object), the object layer's scope chain, deleting
// variables, the per-slot flag bytes of globals and the globals' record in a saved game.
#pragma once
#include <cstdint>

#include "script/value.h"
#include "script/script_state.h"

class KXObjectBase;
class IByteSink;
class IByteSource;

bool Variable_Global_Get(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_Global_Set(int32_t id, int32_t arrayIndex, RValue* value);
// Whether a global of this name that holds no value still reads as something: a named property of the
// global object, or (object layer on) the built-in function of that name.
bool Variable_Global_ReadsAsProperty(const char* name);

// A variable of the global object named by its instance-variable id, as code run with the global object
// as self names it: the global of that name, else a named property of that name (made, unset, by the
// first assignment; assignments keep flags as global assignments do).
bool Variable_Global_GetByInstanceId(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_Global_SetByInstanceId(int32_t id, int32_t arrayIndex, RValue* value);

bool Variable_GetFromScopeChain(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_SetOnScopeChain(int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_Delete(int32_t id, int32_t arrayIndex);

// Saved-game record: global count, every global slot's value, then the flag bytes.
void Variable_Global_Save(IByteSink* sink);
// False when the record is damaged; the globals are then left as they were. A record of another
// global count is the fatal "Save game format has changed".
bool Variable_Global_Load(IByteSource* source);

void Variable_Global_InitFlags();
uint8_t Variable_Global_IsFlagged(int32_t id);
void Variable_Global_SetFlag(int32_t id);
void Variable_Global_FreeFlags();
int32_t Variable_Global_FlagCount();
