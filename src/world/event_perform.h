// Performing an object's events on an instance, and the state of the event that is running.
// Provisional: the game world replaces this with its event tables and their compiled code; until then
// an event is a routine registered per object, kind and number.
#pragma once
#include <cstdint>

class CInstance;

// The running event's state is g_Script.run (eventType, eventNumber, eventObject: the object whose
// code runs).
#include "script/slots.h"
#include "world/world_state.h"

// Runs that event of the instance's own object, or of its nearest ancestor that has it, with the
// given other instance. Nothing happens for a null instance or when no object in the chain has it.
void PerformEvent_Instance(CInstance* self, CInstance* other, int32_t kind, int32_t number);
// The same with the lookup starting at the given object instead of the instance's own.
void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number);

// The provisional event table (ObjectEventRoutine: world/world_state.h).
// A null routine removes the event.
void ObjectEvents_Set(int32_t objectIndex, int32_t kind, int32_t number, ObjectEventRoutine routine);
void ObjectEvents_Clear();
