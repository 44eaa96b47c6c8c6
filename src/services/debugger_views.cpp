// The debugger's views of values, variables, instances, data structures, arrays, script objects,
// buffers, images, graphics state and the game structure.
#include "services/debugger_views.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"
#include "graphics/device_ops.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "services/debugger_link.h"
#include "services/services_state.h"
#include "services/debugger_world.h"
#include "platform/memory.h"
#include "platform/os_type.h"
#include "script/array.h"
#include "script/breakpoints.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/js_iterator.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/vm.h"

// One handed-out reference: an array value holding its own reference, or a script object checked against
// the object table before use.
struct Reference {
    // Debug_ClearReferences releases an array entry with RValue_Free and simply drops an object
    // entry. The table grows by realloc, so entries move as raw bytes and a pointer to one does
    // not survive the next Debug_ReferenceFor that adds an entry.
    RValue value;
};

namespace {

DebuggerLinkState& Link() { return g_Services.debugger; }

// Once 65536 references are out, new arrays and objects get handle 0 until Debug_ClearReferences
// empties the table. The limit also bounds the linear search in Debug_ReferenceFor.
constexpr int32_t kMaxReferences = 1 << 16;
// Serves both as the most entries one answer carries and as the largest total that is sent whole
// when start is negative.
constexpr int32_t kRangeMax = 50;
constexpr int32_t kArrayRowsMax = 10;
// Applies to a request for the whole grid; a single column is sent at full height whatever its
// size.
constexpr int64_t kGridCellsMax = 400;
constexpr int32_t kBufferPage = 1024;

// The value a handle names, or null.
RValue* Resolve(uint64_t handle, uint32_t kind) {
    // A handle is the generation in the top 32 bits and the table index plus one in the low 32.
    // With generation 3, 0x0000000300000001 names entry 0. The returned pointer lies inside the
    // table, so take what is needed from it before anything can add a reference.
    DebuggerLinkState& link = Link();
    if (static_cast<uint32_t>(handle >> 32) != link.referenceGeneration) return nullptr;
    int64_t index = static_cast<int64_t>(handle & 0xFFFFFFFFu) - 1;
    // A low half of 0 becomes index -1 and is refused here, so the 0 that Debug_ReferenceFor
    // returns for "no reference" never resolves.
    if (index < 0 || index >= link.referenceCount) return nullptr;
    RValue* value = &link.references[index].value;
    // The kind check keeps a caller that expects an array from reading an object pointer through
    // the array member of the union, and the reverse.
    return RValue_Kind(value) == kind ? value : nullptr;
}

// Compares addresses and never dereferences the argument, so it can be asked about a pointer whose
// object has already been destroyed. Reference entries do not hold their objects, which is why
// this must come before any use of one.
bool ObjectIsLive(const KXObjectBase* object) {
    const ObjectTableState& table = g_Script.objects.ObjectTable;
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.objects[i] == object) return true;
    }
    return false;
}

// The range rule of the list-like views: total, then the count sent from start.
void WriteRange(DebugWriter& out, int32_t total, int32_t start, int32_t* first, int32_t* count) {
    // With a total of 120, start 100 gives a count of 20 and start 130 gives 0. A negative start
    // asks for everything: a total of 50 is sent whole, 51 sends no entries and leaves the
    // debugger to ask again by range. first may lie past the end, but then count is 0 and the
    // callers' loops do not run.
    out.U32(static_cast<uint32_t>(total));
    if (start < 0) {
        *first = 0;
        *count = total <= kRangeMax ? total : 0;
    } else {
        *first = start;
        *count = std::clamp(total - start, 0, kRangeMax);
    }
    out.U32(static_cast<uint32_t>(*count));
}

// The map entry at a position of the iteration order, or null.
SDsMapEntry* MapEntryAt(CDS_Map* map, int32_t position) {
    // Position 0 is the result of the first Next. The loop stops at the first null, so a position
    // past the end returns null after one walk through the map. Debug_WriteDs walks in the same
    // order, so a position seen in the view finds its entry here as long as the map has not
    // changed in between.
    if (position < 0) return nullptr;
    CDS_MapIterator it(map);
    SDsMapEntry* entry = it.Next();
    for (int32_t i = 0; entry && i < position; ++i) entry = it.Next();
    return entry;
}

// Finds the stored value that Debug_SetDsValue overwrites. Positions count the same way as in
// Debug_WriteDs, so the two must be changed together. y matters for grids alone, where position is
// the column and y the row.
RValue* DsSlot(uint32_t kind, uint32_t index, uint32_t position, uint32_t y) {
    int32_t id = static_cast<int32_t>(index);
    int32_t at = static_cast<int32_t>(position);
    // Indices and positions above 0x7FFFFFFF turn negative in the conversion and are refused here,
    // before any container is looked up.
    if (id < 0 || at < 0) return nullptr;
    switch (kind) {
    case 0:
        if (CDS_List* list = DsList_FromIndex(id)) return list->GetItem(at);
        return nullptr;
    case 1:
        if (CDS_Map* map = DsMap_FromIndex(id)) {
            SDsMapEntry* entry = MapEntryAt(map, at);
            // Only the entry's value can be replaced; its key is not reachable for writing.
            return entry ? &entry->value : nullptr;
        }
        return nullptr;
    case 2:
        if (CDS_Stack* stack = DsStack_FromIndex(id); stack && at < stack->Size()) {
            // Position 0 is the top of the stack: with 5 values it is slot 4, and position 4 is
            // slot 0.
            return const_cast<RValue*>(stack->Slot(stack->Size() - 1 - at));
        }
        return nullptr;
    case 3:
        if (CDS_Queue* queue = DsQueue_FromIndex(id); queue && at < queue->Size()) {
            // Position 0 is the head of the queue, so the slot number is counted from HeadIndex
            // rather than from the start of storage.
            return const_cast<RValue*>(queue->Slot(queue->HeadIndex() + at));
        }
        return nullptr;
    case 4:
        if (CDS_Priority* priority = DsPriority_FromIndex(id); priority && at < priority->Size()) {
            // Gives the value and not its priority, so an edit from the debugger leaves the
            // priority as it was.
            return const_cast<RValue*>(priority->ValueAt(at));
        }
        return nullptr;
    case 5:
        if (CDS_Grid* grid = DsGrid_FromIndex(id);
            grid && at < grid->Width() && static_cast<int32_t>(y) >= 0 && static_cast<int32_t>(y) < grid->Height()) {
            return grid->Cell(at, static_cast<int32_t>(y));
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// The tag goes out as one word, so on a little-endian machine its letters are reversed in the
// stream: 0x5645525F is sent as 5F 52 45 56.
void WriteSections(DebugWriter& out, uint32_t tag) { out.U32(tag); }

}  // namespace

// ---- References ------------------------------------------------------------------------------------

uint64_t Debug_ReferenceFor(const RValue* value) {
    // Returns the existing handle when the same array or object is already in the table, so
    // repeated views within one generation name it alike. Returns 0 for other kinds, for a null
    // pointer and when the table is full.
    DebuggerLinkState& link = Link();
    uint32_t kind = RValue_Kind(value);
    if (kind != VALUE_ARRAY && kind != VALUE_OBJECT) return 0;
    for (int32_t i = 0; i < link.referenceCount; ++i) {
        const RValue& held = link.references[i].value;
        if (RValue_Kind(&held) == kind && held.val.pointer == value->val.pointer) {
            // The low half is the index plus one, the form Resolve undoes; the first entry of
            // generation 3 is 0x0000000300000001.
            return static_cast<uint64_t>(link.referenceGeneration) << 32 | static_cast<uint32_t>(i + 1);
        }
    }
    if (link.referenceCount >= kMaxReferences || !value->val.pointer) return 0;
    // Capacity goes 64, 128, 256 and so on. The realloc may move the table, which invalidates
    // pointers obtained from Resolve.
    if (link.referenceCount == link.referenceCapacity) {
        link.referenceCapacity = link.referenceCapacity ? link.referenceCapacity * 2 : 64;
        link.references = static_cast<Reference*>(
            CL_REALLOC(link.references, static_cast<size_t>(link.referenceCapacity) * sizeof(Reference)));
    }
    RValue& held = link.references[link.referenceCount++].value;
    // Fresh memory from the realloc holds arbitrary bytes. The entry is made a plain real first so
    // that nothing later takes a leftover kind for a value that has to be released.
    held = RValue{{0.0}, 0, VALUE_REAL};
    if (kind == VALUE_ARRAY) {
        RValue_Copy(&held, value);  // holds the array while the debugger may name it
    } else {
        // Only the pointer is stored and no hold is taken, so viewing an object does not prolong
        // its life. Debug_WriteObjectProperties has to look the pointer up with ObjectIsLive
        // before using it.
        held.kind = VALUE_OBJECT;
        held.val.object = value->val.object;
    }
    // referenceCount was already raised when the entry was taken, so it equals the new index plus
    // one, as in the handle returned for a known entry.
    return static_cast<uint64_t>(link.referenceGeneration) << 32 | static_cast<uint32_t>(link.referenceCount);
}

void Debug_ClearReferences() {
    DebuggerLinkState& link = Link();
    for (int32_t i = 0; i < link.referenceCount; ++i) {
        RValue& held = link.references[i].value;
        // Gives back the hold that RValue_Copy took in Debug_ReferenceFor. Object entries took
        // none and must not be freed.
        if (RValue_Kind(&held) == VALUE_ARRAY) RValue_Free(&held);
    }
    CL_FREE(link.references);
    link.references = nullptr;
    link.referenceCount = link.referenceCapacity = 0;
    // Raising the generation makes handles given out earlier fail in Resolve, even though the same
    // low halves are soon used again for other values.
    link.referenceGeneration++;
    // After a wrap from 0xFFFFFFFF the generation becomes 1 instead of 0, so a reset never leaves
    // handles whose top half is zero.
    if (link.referenceGeneration == 0) link.referenceGeneration = 1;
}

// ---- Values and variables ----------------------------------------------------------------------------

void Debug_WriteRValue(DebugWriter& out, const RValue* value) {
    // The kind goes out whole, while the switch looks at its low 28 bits, so flags in the top four
    // bits reach the debugger without changing which payload follows.
    out.U32(value->kind);
    switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // A bool is stored in the real member and sent as the same 8 bytes as a real; the kind
        // word is what tells them apart.
        out.F64(value->val.real);
        break;
    case VALUE_STRING:
        out.String(value->val.string ? value->val.string->text : nullptr);
        break;
    case VALUE_ARRAY:
    case VALUE_OBJECT:
        // Writing an array or object may add it to the reference table. Its contents are not
        // followed here, so a value that contains itself still ends after one handle.
        out.U64(Debug_ReferenceFor(value));
        break;
    case VALUE_PTR:
        // A pointer is shown as present or not; its address stays in the process.
        out.U64(value->val.pointer ? 1 : 0);
        break;
    case VALUE_INT32:
        out.I32(value->val.int32);
        break;
    case VALUE_INT64:
        out.U64(static_cast<uint64_t>(value->val.int64));
        break;
    // Other kinds, such as undefined and unset, have no payload. The reader has to derive the
    // length from the kind, so a new payload here changes the layout for whatever follows.
    default:
        break;
    }
}

void Debug_WriteVariables(DebugWriter& out, KXObjectBase* object, bool enabled, int32_t idBase) {
    // The number of set variables is known only after the walk, so a zero is written first and
    // patched at the end. The early return below leaves that zero, which reads as an empty list.
    size_t countAt = out.Position();
    out.U32(0);
    if (!enabled || !object || !object->slotMap) return;
    uint32_t count = 0;
    int32_t key = 0;
    for (int32_t n = 0; RValue** slot = object->slotMap->GetEntry(n, &key); ++n) {
        // Empty and unset slots are skipped and not counted, so the count can be lower than the
        // number of entries in the slot map.
        if (!*slot || RValue_Kind(*slot) == VALUE_UNSET) continue;
        // The base keeps instance and local ids in separate ranges: slot 7 of an instance is sent
        // as 100007, slot 7 of a local frame as 200007. Debug_WriteGameStructure lists the names
        // under the same ids.
        out.I32(idBase + key);
        Debug_WriteRValue(out, *slot);
        count++;
    }
    out.PatchU32(countAt, count);
}

// The global variables that are set, by slot number from 0 up.
void Debug_WriteGlobals(DebugWriter& out, bool enabled) {
    size_t countAt = out.Position();
    out.U32(0);
    KXObjectBase* globals = g_Script.globals.GlobalObject;
    if (!enabled || !globals || !globals->slotMap) return;
    // Collected before writing because the slot map's own order need not follow the slot numbers,
    // and the entries are to go out in ascending order.
    std::vector<std::pair<int32_t, const RValue*>> set;
    int32_t key = 0;
    for (int32_t n = 0; RValue** slot = globals->slotMap->GetEntry(n, &key); ++n) {
        if (*slot && RValue_Kind(*slot) != VALUE_UNSET) set.emplace_back(key, *slot);
    }
    std::sort(set.begin(), set.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, value] : set) {
        // Globals carry the bare slot number with no base added, as in the global name list of
        // Debug_WriteGameStructure.
        out.I32(slot);
        Debug_WriteRValue(out, value);
    }
    out.PatchU32(countAt, static_cast<uint32_t>(set.size()));
}

// ---- Instances -----------------------------------------------------------------------------------------

void Debug_WriteInstance(DebugWriter& out, CInstance* in) {
    // The record has no tags or field lengths: the reader knows a field by its place alone, so the
    // order and width of these writes are the format. The extras supply the sprite and physics
    // values that are sent along with the instance's own fields.
    DebuggerInstanceExtras extras;
    Debugger_InstanceExtras(in, &extras);
    out.U32(static_cast<uint32_t>(in->i_id));
    out.U32(static_cast<uint32_t>(in->i_objindex));
    for (float f : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                    in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious}) {
        out.F32(f);
    }
    out.U32(static_cast<uint32_t>(in->i_spriteindex));
    out.F32(in->i_imagealpha);
    out.F32(in->i_imageangle);
    out.U32(in->i_imageblend);
    out.F32(in->i_imageindex);
    out.U32(static_cast<uint32_t>(extras.imageNumber));
    out.F32(in->i_imagespeed);
    out.F32(in->i_imagescalex);
    out.F32(in->i_imagescaley);
    // One word per alarm with no count before them, so the size of i_timer is part of the layout.
    for (int32_t alarm : in->i_timer) out.U32(static_cast<uint32_t>(alarm));
    out.U32(static_cast<uint32_t>(in->i_pathindex));
    out.F32(in->i_pathposition);
    out.F32(in->i_pathpositionprevious);
    out.U32(static_cast<uint32_t>(in->i_pathend));
    out.F32(in->i_pathscale);
    out.F32(in->i_pathspeed);
    out.F32(in->i_pathorientation);
    out.F32(in->i_xstart);
    out.F32(in->i_ystart);
    out.U32(in->i_persistent ? 1 : 0);
    out.F32(in->i_depth);
    out.U32(in->i_visible ? 1 : 0);
    out.I32(in->i_maskindex);
    out.U32(in->i_solid ? 1 : 0);
    out.I32(in->i_bbox.top);
    out.I32(in->i_bbox.bottom);
    out.I32(in->i_bbox.left);
    out.I32(in->i_bbox.right);
    out.F32(extras.spriteWidth);
    out.F32(extras.spriteHeight);
    out.F32(extras.originX);
    out.F32(extras.originY);
    out.U32(extras.phyActive);
    out.U32(extras.phyFixedRotation);
    for (float f : {extras.angularVelocity, extras.linearVelocityX, extras.linearVelocityY, extras.speedX, extras.speedY,
                    extras.positionX, extras.positionY, extras.rotation}) {
        out.F32(f);
    }
    out.U32(extras.bullet);
    out.F32(extras.comX);
    out.F32(extras.comY);
    out.U32(extras.dynamic);
    out.U32(extras.kinematic);
    out.F32(extras.inertia);
    out.F32(extras.mass);
    out.U32(extras.sleeping);
    out.U32(static_cast<uint32_t>(in->i_timelineindex));
    out.U32(in->i_timelinerunning ? 1 : 0);
    out.F32(in->i_timelinespeed);
    out.F32(in->i_timelineposition);
    out.U32(in->i_timelineloop ? 1 : 0);
    // The variable list carries its own count, so this varying part can follow the fixed fields.
    Debug_WriteVariables(out, in, true, kDebugInstanceVariableBase);
}

void Debug_WriteInstanceList(DebugWriter& out, bool enabled) {
    size_t countAt = out.Position();
    out.U32(0);
    if (!enabled) return;
    // The lambda captures nothing, so the writer and the running count reach it through the
    // context pointer.
    struct Visit {
        DebugWriter* out;
        uint32_t count;
    } visit{&out, 0};
    g_ScriptSlots.visitInstances(
        -3, false,
        [](CInstance* instance, void* context) {
            auto* v = static_cast<Visit*>(context);
            v->out->U32(static_cast<uint32_t>(instance->i_id));
            v->out->U32(static_cast<uint32_t>(instance->i_objindex));
            v->count++;
            return true;
        },
        &visit);
    out.PatchU32(countAt, visit.count);
}

namespace {

void WriteFrame(DebugWriter& out, const uint8_t* codeBytes, int32_t pc, CInstance* self, CInstance* other,
                int32_t argCount, const RValue* args, KXObjectBase* locals) {
    // The code address is sent in two parts: its top half with the low 32 bits cleared, then the
    // low half plus the pc. Address 0x0000000500000040 with pc 12 gives 0x0000000500000000 and
    // 0x4C.
    uint64_t address = VM_CodeAddressOfByte(codeBytes);
    out.U64(address & ~uint64_t{0xFFFFFFFFu});
    out.U32(static_cast<uint32_t>(pc) + static_cast<uint32_t>(address & 0xFFFFFFFFu));
    out.U32(self ? static_cast<uint32_t>(self->i_id) : 0);
    out.U32(other ? static_cast<uint32_t>(other->i_id) : 0);
    // Without a readable argument array the count is sent as 0, so it matches the values that
    // follow.
    if (!args) argCount = 0;
    out.U32(static_cast<uint32_t>(argCount));
    for (int32_t i = 0; i < argCount; ++i) Debug_WriteRValue(out, &args[i]);
    Debug_WriteVariables(out, locals, true, kDebugLocalVariableBase);
}

}  // namespace

void Debug_WriteCallStack(DebugWriter& out, VMExecContext* context, bool enabled) {
    if (!enabled) {
        // Takes the place of the argument count and so tells a disabled view from a call with no
        // arguments, which sends 0.
        out.U32(0xFFFFFFFFu);
        return;
    }
    int32_t argCount = std::max(g_Script.vm.VMArgCount, 0);
    const RValue* args = g_Script.vm.VMArgs;
    // The running code's arguments go out here and again inside its frame record below.
    out.U32(static_cast<uint32_t>(args ? argCount : 0));
    for (int32_t i = 0; args && i < argCount; ++i) Debug_WriteRValue(out, &args[i]);
    size_t countAt = out.Position();
    out.U32(0);
    if (!context || !context->codeBytes) return;
    // The running code first, then each frame record, which describes the code it returns to.
    WriteFrame(out, context->codeBytes, context->currentInstruction, context->self, context->other, argCount, args,
               context->locals);
    uint32_t frames = 1;
    // Frames and arguments are located by their distance back from the end of the stack, so this
    // address is the base for both calculations below.
    const uint8_t* end = context->stack + context->stackSize;
    const VMFrame* frame = context->frame;
    // callDepth limits the number of steps, so the walk ends even if the frame links do not. The
    // hasCaller test stops it at a record that has no code to return to.
    for (int32_t depth = context->callDepth; depth > 0 && frame && frame->hasCaller; --depth) {
        // A caller without bytecode of its own stands for the code the run began with, which is
        // taken from the context's base.
        const uint8_t* codeBytes = frame->caller && frame->caller->bytecode ? frame->caller->bytecode->data
                                                                           : context->base.codeBytes;
        if (!codeBytes) break;
        // The caller's arguments are shown when they lie in this run's stack.
        const RValue* callerArgs = nullptr;
        int64_t argBytes = static_cast<int64_t>(std::max(frame->argCount, 0)) * static_cast<int64_t>(sizeof(RValue));
        // The distance must lie within the stack, and the arguments must fit between that point
        // and the stack's end. With a distance of 64, at most 64 bytes of arguments are accepted;
        // otherwise the frame is shown with none.
        if (frame->argsDistance > 0 && frame->argsDistance <= context->stackSize && argBytes <= frame->argsDistance) {
            callerArgs = reinterpret_cast<const RValue*>(end - frame->argsDistance);
        }
        WriteFrame(out, codeBytes, frame->pc, frame->self, frame->other, frame->argCount, callerArgs, frame->locals);
        frames++;
        // A distance of zero or beyond the stack names no further frame. The record just written
        // is already counted, so leaving here keeps the count right.
        if (frame->frameDistance <= 0 || frame->frameDistance > context->stackSize) break;
        frame = reinterpret_cast<const VMFrame*>(end - frame->frameDistance);
    }
    out.PatchU32(countAt, frames);
}

// ---- Data structures ---------------------------------------------------------------------------------

void Debug_WriteDsCounts(DebugWriter& out) {
    // The order is list, stack, map, queue, priority, grid. It differs from the kind numbers of
    // Debug_WriteDs, where map is 1 and stack is 2.
    int32_t n = 0;
    DsList_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
    DsStack_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
    DsMap_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
    DsQueue_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
    DsPriority_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
    DsGrid_GetPool(&n);
    out.U32(static_cast<uint32_t>(n));
}

void Debug_WriteDs(DebugWriter& out, uint32_t kind, uint32_t index, int32_t start) {
    // An unknown kind, a negative id or an id that names nothing leaves the switch and writes
    // 0xFFFFFFFF where the total or grid width would stand.
    int32_t id = static_cast<int32_t>(index);
    int32_t first = 0, count = 0;
    switch (kind) {
    case 0:
        if (CDS_List* list = id >= 0 ? DsList_FromIndex(id) : nullptr) {
            WriteRange(out, list->Size(), start, &first, &count);
            for (int32_t i = 0; i < count; ++i) Debug_WriteRValue(out, list->GetItem(first + i));
            return;
        }
        break;
    case 1:
        if (CDS_Map* map = id >= 0 ? DsMap_FromIndex(id) : nullptr) {
            WriteRange(out, map->Size(), start, &first, &count);
            CDS_MapIterator it(map);
            SDsMapEntry* entry = it.Next();
            // Skips first entries by stepping the iterator, so a late range costs a walk from the
            // beginning of the map.
            for (int32_t i = 0; entry && i < first; ++i) entry = it.Next();
            for (int32_t i = 0; i < count; ++i) {
                // The count was taken from the size, so the walk always has the entries.
                Debug_WriteRValue(out, &entry->key);
                Debug_WriteRValue(out, &entry->value);
                entry = it.Next();
            }
            return;
        }
        break;
    case 2:
        if (CDS_Stack* stack = id >= 0 ? DsStack_FromIndex(id) : nullptr) {
            WriteRange(out, stack->Size(), start, &first, &count);
            // Sent from the top down: with 5 values and first 1, the first slot written is 3.
            for (int32_t i = 0; i < count; ++i) Debug_WriteRValue(out, stack->Slot(stack->Size() - 1 - first - i));
            return;
        }
        break;
    case 3:
        if (CDS_Queue* queue = id >= 0 ? DsQueue_FromIndex(id) : nullptr) {
            WriteRange(out, queue->Size(), start, &first, &count);
            for (int32_t i = 0; i < count; ++i) Debug_WriteRValue(out, queue->Slot(queue->HeadIndex() + first + i));
            return;
        }
        break;
    case 4:
        if (CDS_Priority* priority = id >= 0 ? DsPriority_FromIndex(id) : nullptr) {
            WriteRange(out, priority->Size(), start, &first, &count);
            for (int32_t i = 0; i < count; ++i) {
                Debug_WriteRValue(out, priority->ValueAt(first + i));
                RValue number{{0.0}, 0, VALUE_REAL};
                // Priorities are stored as values of their own kind, so they are converted to a
                // number and sent as a bare double without a kind word.
                JS_ValueToNumber(&number, priority->PriorityAt(first + i));
                out.F64(number.val.real);
            }
            return;
        }
        break;
    case 5:
        if (CDS_Grid* grid = id >= 0 ? DsGrid_FromIndex(id) : nullptr) {
            int32_t width = grid->Width(), height = grid->Height();
            out.U32(static_cast<uint32_t>(width));
            out.U32(static_cast<uint32_t>(height));
            int32_t from = 0, columns = 0;
            if (start < 0) {
                // A 20 by 20 grid has 400 cells and is sent whole; 21 by 20 has 420 and sends its
                // size with 0 columns. The product is taken in 64 bits so that large dimensions
                // cannot overflow it.
                columns = static_cast<int64_t>(width) * height <= kGridCellsMax ? width : 0;
            } else if (start < width) {
                // A start from 0 up selects that single column. A start at or past the width
                // leaves 0 columns.
                from = start;
                columns = 1;
            }
            out.U32(static_cast<uint32_t>(columns));
            for (int32_t x = from; x < from + columns; ++x) {
                // Cells go column by column, with the row changing fastest.
                for (int32_t y = 0; y < height; ++y) Debug_WriteRValue(out, grid->Cell(x, y));
            }
            return;
        }
        break;
    default:
        break;
    }
    out.U32(0xFFFFFFFFu);
}

bool Debug_SetDsValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t y, const RValue* value) {
    RValue* slot = DsSlot(kind, index, position, y);
    if (!slot) return false;
    // The old content is released before the new is copied in, so value must not be the slot
    // itself.
    RValue_Free(slot);
    RValue_Copy(slot, value);
    return true;
}

// ---- Arrays and script objects --------------------------------------------------------------------------

void Debug_WriteArray(DebugWriter& out, uint64_t reference, int32_t firstRow) {
    out.U64(reference);
    RValue* value = Resolve(reference, VALUE_ARRAY);
    // The array pointer is taken out of the table entry at once, because writing nested arrays or
    // objects below can grow the table and move the entry. A handle that no longer resolves is
    // answered with 0 rows.
    RValueArray* array = value ? value->val.array : nullptr;
    int32_t rows = array ? array->rowCount : 0;
    out.U32(static_cast<uint32_t>(rows));
    out.U32(static_cast<uint32_t>(std::max(firstRow, 0)));
    // With 12 rows, a firstRow of -1 sends none, 0 sends 10 and 5 sends the last 7. With 10 rows
    // or fewer, -1 sends them all.
    int32_t sent = firstRow < 0 ? (rows <= kArrayRowsMax ? rows : 0) : std::clamp(rows - firstRow, 0, kArrayRowsMax);
    int32_t from = std::max(firstRow, 0);
    out.U32(static_cast<uint32_t>(sent));
    for (int32_t r = from; r < from + sent; ++r) {
        const RValueArrayRow& row = array->rows[r];
        out.U32(static_cast<uint32_t>(row.length));
        // The row limit does not shorten a row: its full length is sent. Nested arrays appear as
        // handles, to be asked for separately.
        for (int32_t i = 0; i < row.length; ++i) Debug_WriteRValue(out, &row.values[i]);
    }
}

bool Debug_WriteObjectProperties(DebugWriter& out, uint64_t reference) {
    RValue* value = Resolve(reference, VALUE_OBJECT);
    KXObjectBase* object = value ? value->val.object : nullptr;
    // Returns before anything is written, so on false the caller can still put its own answer into
    // the stream.
    if (!object || !ObjectIsLive(object)) return false;
    size_t countAt = out.Position();
    out.U32(0);
    uint32_t count = 0;
    // Every name along the prototype chain, a shadowed one once, each with the value the object itself owns
    // under it: a name only a prototype holds shows as unset.
    CPropertyIterator it;
    it.Init(object, 0);
    it.includeInternal = 1;
    it.walkPrototypes = 1;
    RValue name{{0.0}, 0, VALUE_UNDEFINED};
    while (it.Next(&name)) {
        const char* text = RValue_Kind(&name) == VALUE_STRING && name.val.string ? name.val.string->text : nullptr;
        // Names that begin with "[[" and names that are not strings are left out of both the list
        // and the count.
        if (text && strncmp(text, "[[", 2) != 0) {
            RValue property;
            JS_GetOwnProperty(object, &property, text);
            out.String(text);
            Debug_WriteRValue(out, &property);
            JS_Release(&property);
            count++;
        }
        // Runs for skipped names too, before Next fills the variable again. text points into this
        // string, so it must not be used past here.
        RValue_Free(&name);
    }
    out.PatchU32(countAt, count);
    return true;
}

// ---- Buffers, images and graphics -------------------------------------------------------------------

void Debug_WriteBuffer(DebugWriter& out, int32_t index, uint32_t page) {
    out.U32(static_cast<uint32_t>(index));
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        out.U32(0xFFFFFFFFu);
        return;
    }
    int64_t size = buffer->size;
    int64_t offset = static_cast<int64_t>(page) * kBufferPage;
    // A page past the end shows the last one: size 2500 and page 9 give offset 2048 and 452 bytes.
    // The minus one matters when the size is a multiple of the page: for 2048 it gives offset 1024
    // and a full page instead of an empty one.
    if (offset >= size) offset = size > 0 ? ((size - 1) / kBufferPage) * kBufferPage : 0;
    int64_t length = std::clamp<int64_t>(size - offset, 0, kBufferPage);
    out.U32(static_cast<uint32_t>(size));
    out.U32(static_cast<uint32_t>(buffer->type));
    out.U32(static_cast<uint32_t>(buffer->alignment));
    out.U32(static_cast<uint32_t>(buffer->position));
    // The offset really used is sent, since it can differ from the page asked for.
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(length));
    if (length > 0) out.Raw(buffer->data + offset, static_cast<size_t>(length));
}

void Debug_WriteImage(DebugWriter& out, uint32_t id, bool isTexture) {
    // The device's pixels are read with its context, which only the main thread holds: while a dialog
    // holds that thread the image is answered as missing.
    if (Debugger_OnKeepAliveThread()) {
        out.I32(-1);
        return;
    }
    int32_t surface = isTexture ? -1 : static_cast<int32_t>(id);
    // Both ids are sent with the pixels. A surface request looks up its texture here, while a
    // texture request reports surface -1.
    int32_t texture = isTexture ? static_cast<int32_t>(id) : (Surface_Exists(surface) ? Surface_GetTexture(surface) : -1);
    // Each step from here passes a null on, so a missing device, entry, record or device texture
    // all end in the single -1 answer below.
    TextureEntry* entry = g_Graphics.device.device ? Texture_GetEntry(texture) : nullptr;
    GRTexture* record = entry ? entry->texture : nullptr;
    // A texture page that is not on the device yet is shown as missing rather than loaded for the view; a
    // surface's pixels live only on the device, which makes it on demand.
    GLTexture* device = !record ? nullptr : isTexture ? record->device : GRTexture_DeviceTexture(record);
    int32_t width = record ? GRTexture_Width(record) : 0, height = record ? GRTexture_Height(record) : 0;
    uint8_t* pixels = device ? Graphics_ReadTexturePixels(device, 0, 0, width, height) : nullptr;
    if (!pixels) {
        out.I32(-1);
        return;
    }
    // Four bytes per pixel, widened before multiplying so the product is not formed in 32-bit
    // signed arithmetic.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    out.I32(texture);
    out.I32(surface);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U32(static_cast<uint32_t>(bytes));
    out.Raw(pixels, bytes);
    // The pixel block returned by the read belongs to this function and is freed once Raw has
    // copied it.
    CL_FREE(pixels);
}

void Debug_WriteGraphicsState(DebugWriter& out, bool enabled) {
    if (!enabled) {
        out.U32(0);
        return;
    }
    // The number of words that follow: 32 render states, the colour, the alpha and the 3D flag. It
    // has to change with them.
    out.U32(35);
    // The wanted values of render states 1..32, the stencil write mask last.
    for (int32_t id = 1; id <= 32; ++id) out.U32(static_cast<uint32_t>(RenderState_Get(id)));
    // Draw colour as a BGR word, alpha as its byte.
    uint32_t argb = g_Graphics.drawColour.colour;
    // Swaps the red and blue bytes and drops the top one: 0xFF112233 becomes 0x00332211.
    out.U32(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
    out.U32(static_cast<uint32_t>(g_Graphics.drawColour.alphaByte));
    out.U32(g_Graphics.view3D.mode3D ? 1 : 0);
}

void Debug_WriteGraphicsIds(DebugWriter& out, bool enabled) {
    if (!enabled) {
        out.U32(0);
        return;
    }
    int32_t textures = static_cast<int32_t>(g_Graphics.textureTable.size());
    out.I32(textures);
    // An empty texture table ends the answer after its count, the same bytes as a disabled view,
    // so the surface fields follow only a count of at least 1.
    if (textures < 1) return;
    out.I32(g_Graphics.applicationSurface.id);
    size_t countAt = out.Position();
    out.U32(0);
    uint32_t count = 0;
    for (const auto& [id, entry] : g_Graphics.surfaces.entries) {
        out.U32(static_cast<uint32_t>(id));
        count++;
    }
    out.PatchU32(countAt, count);
}

// ---- Game structure ---------------------------------------------------------------------------------

void Debug_WriteGameStructure(DebugWriter& out) {
    WriteSections(out, 0x5645525F);  // VER_
    out.U32(4);
    out.U32(static_cast<uint32_t>(KuvoFunctions_GetOSType()));

    WriteSections(out, 0x434F4445);  // CODE
    // Code blocks form a linked list with no length at hand, so the count is patched in after the
    // walk.
    size_t countAt = out.Position();
    out.U32(0);
    uint32_t codes = 0;
    for (CCode* code = g_Script.code.firstCode; code; code = code->next) {
        out.U32(static_cast<uint32_t>(code->index));
        out.String(code->name);
        if (code->bytecode && code->bytecode->data) {
            // Blob sends the true size and then pads to a multiple of four: 10 bytes of code are
            // followed by 2 zeros, which the reader must skip.
            out.Blob(code->bytecode->data, static_cast<uint32_t>(code->bytecode->size));
        } else {
            // An empty blob keeps the record's shape for code that has no bytecode.
            out.Blob(nullptr, 0);
        }
        codes++;
    }
    out.PatchU32(countAt, codes);

    Debugger_WriteObjectSection(out);

    WriteSections(out, 0x53435254);  // SCRT
    out.U32(static_cast<uint32_t>(g_Script.scripts.count));
    for (int32_t i = 0; i < g_Script.scripts.count; ++i) {
        CScript* script = g_Script.scripts.scripts[i];
        // An empty script slot keeps its place in the list with index -1 and the name "<null>", so
        // later scripts keep their numbers.
        int32_t index = script ? script->GetCodeIndex() : -1;
        out.U32(static_cast<uint32_t>(index));
        // The address is present only when the index is not negative, so the reader must test the
        // index before reading on.
        if (index >= 0) out.U64(VM_CodeAddress(index));
        out.String(script ? script->GetName() : nullptr);
    }

    WriteSections(out, 0x46554E43);  // FUNC
    out.U32(static_cast<uint32_t>(g_Script.builtins.count));
    for (int32_t i = 0; i < g_Script.builtins.count; ++i) out.String(g_Script.builtins.functions[i].name);
    const ScriptVariablesState& variables = g_Script.variables;
    out.U32(static_cast<uint32_t>(variables.builtinCount));
    for (int32_t i = 0; i < variables.builtinCount; ++i) out.String(variables.builtins[i].name);
    out.U32(static_cast<uint32_t>(variables.globalNames.count));
    for (int32_t i = 0; i < variables.globalNames.count; ++i) {
        out.I32(i);
        out.String(variables.globalNames.names[i]);
    }
    out.U32(static_cast<uint32_t>(variables.instanceNames.count));
    for (int32_t i = 0; i < variables.instanceNames.count; ++i) {
        // Uses the base that Debug_WriteInstance passes for its variables, so the debugger can
        // match a value's id to its name: entry 7 is 100007.
        out.I32(kDebugInstanceVariableBase + i);
        out.String(variables.instanceNames.names[i]);
    }
    out.U32(static_cast<uint32_t>(variables.localTableCount));
    for (int32_t t = 0; t < variables.localTableCount; ++t) {
        const VariableLocalNames& table = variables.localTables[t];
        out.String(table.codeName);
        out.U32(static_cast<uint32_t>(table.count));
        for (int32_t i = 0; i < table.count; ++i) {
            // Numbering starts again at 200000 in each table, so a local id has a meaning only
            // together with the code name written before it.
            out.I32(kDebugLocalVariableBase + i);
            out.String(table.names[i]);
        }
    }
    // The string table is named by a handle like code blocks; 0: the data file's table.
    out.U64(0);
    int32_t strings = g_Script.loaded.stringCount;
    out.U32(static_cast<uint32_t>(strings));
    for (int32_t i = 0; i < strings; ++i) out.String(Script_StringText(i));

    Debugger_WriteRoomAndTimeLineSections(out);
}
