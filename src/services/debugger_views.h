// The byte layouts in which the runner describes itself to the remote debugger: values, variables,
// instances, data structures, arrays, script objects, buffers, images, graphics state and the game
// structure. Arrays and script objects are named by handles into a table of the references handed out,
// never by where they lie in memory.
#pragma once
#include <cstdint>

#include "services/debugger_packet.h"

class CInstance;
class KXObjectBase;
struct RValue;
struct VMExecContext;

constexpr int32_t kDebugInstanceVariableBase = 100000;
constexpr int32_t kDebugLocalVariableBase = 200000;

void Debug_WriteRValue(DebugWriter& out, const RValue* value);
void Debug_WriteVariables(DebugWriter& out, KXObjectBase* object, bool enabled, int32_t idBase);
void Debug_WriteGlobals(DebugWriter& out, bool enabled);
void Debug_WriteInstance(DebugWriter& out, CInstance* instance);
void Debug_WriteInstanceList(DebugWriter& out, bool enabled);
void Debug_WriteCallStack(DebugWriter& out, VMExecContext* context, bool enabled);
void Debug_WriteDsCounts(DebugWriter& out);
// Kinds 0 list, 1 map, 2 stack, 3 queue, 4 priority queue, 5 grid.
void Debug_WriteDs(DebugWriter& out, uint32_t kind, uint32_t index, int32_t start);
bool Debug_SetDsValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t y, const RValue* value);
void Debug_WriteArray(DebugWriter& out, uint64_t reference, int32_t firstRow);
// False when the reference names no live script object.
bool Debug_WriteObjectProperties(DebugWriter& out, uint64_t reference);
// requestBuffer: a buffer index the request itself lives in, which is never shown (-1 none).
void Debug_WriteBuffer(DebugWriter& out, int32_t index, uint32_t page);
void Debug_WriteImage(DebugWriter& out, uint32_t id, bool isTexture);
void Debug_WriteGraphicsState(DebugWriter& out, bool enabled);
void Debug_WriteGraphicsIds(DebugWriter& out, bool enabled);
// The whole game-structure view (after the answer header).
void Debug_WriteGameStructure(DebugWriter& out);

// Handles of arrays and script objects: a handle holds the table's generation in its top half, so a
// handle from before a reset names nothing.
uint64_t Debug_ReferenceFor(const RValue* value);
// Drops every reference (each array's hold with it).
void Debug_ClearReferences();
