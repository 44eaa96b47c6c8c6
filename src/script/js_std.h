// Helpers the standard-object set-up steps share.
#pragma once
#include <cstdint>

#include "script/builtin.h"

class KXObjectBase;

// The constructor's "[[Construct]]" routine (a pointer value).
void JS_Std_SetConstruct(KXObjectBase* function, BuiltinRoutine routine);
// prototype."constructor" = constructor, the constructor's "prototype" (slot 0) = prototype, and (when a
// global object is given) the global property of that name = constructor (flags 0).
void JS_Std_LinkConstructor(KXObjectBase* global, const char* name, KXObjectBase* constructor,
                            KXObjectBase* prototype, uint32_t constructorFlags, uint32_t slotFlags);
