// The debugger's commands: status, game structure, pause, resume, step, instances, script objects,
// breakpoints, update, arrays, data structures, restart, the picked instance, buffers, images and
// batches.
#include "services/debugger_commands.h"

#include <string>

#include "data/buffer_registry.h"
#include "services/debugger_link.h"
#include "services/debugger_output.h"
#include "services/debugger_views.h"
#include "services/debugger_watch.h"
#include "services/services_state.h"
#include "services/profiler.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "script/breakpoints.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "script/vm.h"

namespace {

// Answer fields of each command that Debug_ReadCommand handles; other numbers inside a batch answer
// their number alone.
bool IsReadCommand(uint32_t command) {
    // This list has to match the cases of ReadCommand. A number listed here without a case there
    // would be answered with no fields, and a case there that is missing here would not be
    // reached.
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18:
        return true;
    default:
        return false;
    }
}

// A signed count of records of at least recordBytes each. A negative count names no records and is
// answered as it came (as an unsigned word); a positive one the bytes left cannot hold fails the reader.
int32_t SignedCount(DebugReader& in, size_t recordBytes) {
    int32_t n = in.I32();
    // Dividing the bytes left avoids the overflow that multiplying the count could cause. With 20
    // bytes left and records of 8, 20 / 8 gives 2, so a count of 3 fails the reader.
    if (n > 0 && static_cast<size_t>(n) > in.Left() / recordBytes) {
        in.Fail();
        return 0;
    }
    return n;
}

// Bytes of game memory: what the memory manager holds live, less the link's own blocks.
uint32_t GameMemory(const DebugWriter& answer) {
    // The sum is kept signed so that subtracting more than is live ends at 0 below rather than
    // wrapping to a huge unsigned number.
    int64_t bytes = MemoryManager::LiveBytes();
    bytes -= static_cast<int64_t>(answer.Bytes().capacity());
    if (g_Services.debuggerOutput.block) bytes -= kDebuggerOutputBlockSize;
    return static_cast<uint32_t>(bytes > 0 ? bytes : 0);
}

void WriteConsoleText(DebugWriter& out) { out.String(Debugger_TakeConsoleOutput().c_str()); }

void WritePendingMessage(DebugWriter& out) {
    DebuggerLinkState& link = g_Services.debugger;
    out.String(link.pendingMessage ? link.pendingMessage : "");
    // This frees the message, so it has to come after the text was written to the answer.
    Debugger_SetPendingMessage(nullptr);
}

void Status(DebugReader& in, DebugWriter& out) {
    uint32_t echo = in.U32();
    int32_t flags = in.I32();
    // Both fields are checked before anything is taken or changed: a short request leaves the
    // frame statistics, the held console text and the profiler switch as they were.
    if (in.Failed()) return;
    out.U32(Debugger_IsPaused() ? 1 : 0);
    out.U32(echo);
    out.I32(Debugger_TakeAverageFps());
    out.U32(GameMemory(out));
    out.U64(0);
    WriteConsoleText(out);
    // Flags of 1 turn the profiler on and keep the frame sleep; flags of 2 turn the profiler off
    // and the sleep off too.
    Profiler_SetEnabled((flags & 1) != 0);
    g_Services.debugger.sleep = (flags & 2) == 0;
    Profiler_WriteToDebugger(out);
}

void Instances(DebugReader& in, DebugWriter& out) {
    uint32_t n = in.Count(4);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = in.U32();
        out.U32(id);
        CInstance* instance = InstanceIdMap_Find(static_cast<int32_t>(id));
        // An id without a usable instance is still answered, with a 0 after it, so the entries
        // stay in step with the ids asked for.
        if (instance && !instance->i_marked) {
            out.U32(1);
            Debug_WriteInstance(out, instance);
        } else {
            out.U32(0);
        }
    }
}

void ScriptObjects(DebugReader& in, DebugWriter& out) {
    uint32_t n = in.Count(8);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t reference = in.U64();
        out.U64(reference);
        // Whether the object can be written is known only after trying, so the flag goes out as 1
        // and its remembered position is patched to 0 on failure.
        size_t flagAt = out.Position();
        out.U32(1);
        if (!Debug_WriteObjectProperties(out, reference)) out.PatchU32(flagAt, 0);
    }
}

void Update(DebugReader& in, DebugWriter& out) {
    int32_t flags = in.I32();
    if (in.Failed()) return;
    bool paused = Debugger_IsPaused();
    // This first word tells the reader which layout follows: 0 brings only the globals, data
    // structure counts and instance list, 1 the longer answer built below.
    out.U32(paused ? 1 : 0);
    if (!paused) {
        // While the game runs, handles last from one update to the next: the arrays they hold are let go.
        Debug_ClearReferences();
        Debug_WriteGlobals(out, flags & 8);
        Debug_WriteDsCounts(out);
        Debug_WriteInstanceList(out, flags & 1);
        return;
    }
    out.U32(GameMemory(out));
    out.U64(0);
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (context && context->codeBytes) {
        uint64_t address = VM_CodeAddressOfByte(context->codeBytes);
        // The address goes out in two parts, the high half as 64 bits and then the low half plus
        // the instruction offset as 32. For an address of 0x100000050 and an offset of 8 that is
        // 0x100000000 and 0x58.
        out.U64(address & ~uint64_t{0xFFFFFFFFu});
        out.U32(static_cast<uint32_t>(context->currentInstruction) + static_cast<uint32_t>(address & 0xFFFFFFFFu));
        out.U32(context->self ? static_cast<uint32_t>(context->self->i_id) : 0);
        out.U32(context->other ? static_cast<uint32_t>(context->other->i_id) : 0);
        Debug_WriteVariables(out, context->locals, flags & 16, kDebugLocalVariableBase);
        if ((flags & 32) && context->self) {
            out.U32(1);
            Debug_WriteInstance(out, context->self);
        } else {
            out.U32(0);
        }
        Debug_WriteCallStack(out, context, flags & 64);
    } else {
        // With no code held, all ones stand in place of the address and the fields up to the call
        // stack are left out. The masked address above can never equal this, as its low 32 bits
        // are zero.
        out.U64(0xFFFFFFFFFFFFFFFFull);
    }
    Debug_WriteGlobals(out, flags & 8);
    WriteConsoleText(out);
    Debug_WriteDsCounts(out);
    Debug_WriteInstanceList(out, flags & 1);
    Debug_WriteGraphicsState(out, flags & 2);
    Debug_WriteGraphicsIds(out, flags & 4);
    WritePendingMessage(out);
}

void Arrays(DebugReader& in, DebugWriter& out) {
    // The 12 is the size of one request record, an 8-byte reference and a 4-byte row, and has to
    // change along with the fields read in the loop.
    uint32_t n = in.Count(12);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t reference = in.U64();
        int32_t firstRow = in.I32();
        Debug_WriteArray(out, reference, firstRow);
    }
}

void DataStructures(DebugReader& in, DebugWriter& out) {
    uint32_t n = in.Count(12);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t kind = in.U32(), index = in.U32();
        int32_t start = in.I32();
        out.U32(kind);
        out.U32(index);
        // A negative start is echoed as 0, while Debug_WriteDs receives it as it came.
        out.U32(static_cast<uint32_t>(start < 0 ? 0 : start));
        Debug_WriteDs(out, kind, index, start);
    }
}

void Buffers(DebugReader& in, DebugWriter& out) {
    int32_t n = SignedCount(in, 8);
    // A count of -1 goes out as 0xFFFFFFFF and the loop below does not run.
    out.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t index = in.I32();
        uint32_t page = in.U32();
        Debug_WriteBuffer(out, index, page);
    }
}

void SetDsValue(DebugReader& in, DebugWriter& out) {
    // Declarators are initialised one after another, so these reads follow the field order of the
    // packet. The same calls written as arguments of one function would have no fixed order.
    uint32_t kind = in.U32(), index = in.U32(), position = in.U32(), y = in.U32(), valueKind = in.U32();
    RValue value{{0.0}, 0, VALUE_REAL};
    if (valueKind == 1) {
        std::string text = in.Text();
        if (!in.Failed()) RValue_SetString(&value, text.c_str());
    } else {
        value.val.real = in.F64();
    }
    bool stored = !in.Failed() && Debug_SetDsValue(kind, index, position, y, &value);
    // Runs on both paths, so a string made above is released even when nothing was stored.
    RValue_Free(&value);
    out.U32(stored ? 1 : 0);
}

void Images(DebugReader& in, DebugWriter& out) {
    int32_t n = SignedCount(in, 8);
    out.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t id = in.U32(), isTexture = in.U32();
        Debug_WriteImage(out, id, isTexture != 0);
    }
}

void Watches(DebugReader& in, DebugWriter& out) {
    uint32_t n = in.Count(4);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!Debug_EvaluateWatch(in, out)) return;
    }
}

// Reads one command's request fields and writes its answer fields; false when the request did not fit.
bool ReadCommand(uint32_t command, DebugReader& in, DebugWriter& out) {
    switch (command) {
    case 1: Status(in, out); break;
    case 7: Instances(in, out); break;
    case 8: ScriptObjects(in, out); break;
    case 10: Watches(in, out); break;
    case 11: Update(in, out); break;
    case 12: Arrays(in, out); break;
    case 13: DataStructures(in, out); break;
    case 16: Buffers(in, out); break;
    case 17: SetDsValue(in, out); break;
    case 18: Images(in, out); break;
    default:
        DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
        break;
    }
    // Only the reader decides the result: a command whose lookups found nothing still counts as
    // answered.
    return !in.Failed();
}

void Breakpoints(DebugReader& in) {
    uint32_t n = in.Count(12);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t address = in.U64();
        uint32_t set = in.U32();
        if (set) {
            // A refused address is only logged; the records after it are still handled.
            if (!VM_AddBreakpoint(address)) {
                DebugConsole->Output("Breakpoint refused: %llx is not an instruction of the game's code\n",
                                     static_cast<unsigned long long>(address));
            }
        } else {
            VM_RemoveBreakpoint(address);
        }
    }
}

// Starts the 12-byte answer header: the magic at offset 0, a length of 0 at offset 4 that
// EndAnswer fills in, and the command at offset 8.
void BeginAnswer(DebugWriter& answer, uint32_t command) {
    answer.Bytes().clear();
    answer.U32(kDebugPacketMagic);
    answer.U32(0);
    answer.U32(command);
}

// The length counts the header too, so an answer with a single 4-byte field says 16.
void EndAnswer(DebugWriter& answer) { answer.PatchU32(4, static_cast<uint32_t>(answer.Position())); }

}  // namespace

bool Debug_ProcessPacket(const uint8_t* packet, size_t length, DebugWriter& answer) {
    answer.Bytes().clear();
    DebugReader in(packet, length);
    uint32_t magic = in.U32(), marker = in.U32(), total = in.U32(), command = in.U32();
    // The stated total has to equal the bytes received exactly: a 20-byte packet that says 16 is
    // refused just like one that says 24.
    if (in.Failed() || magic != kDebugPacketMagic || marker != kDebugPacketMarker || total != length) {
        DebugConsole->Output("Debugger packet refused: damaged header\n");
        return false;
    }
    // A case ends in one of three ways: true with a finished answer, false when the command has no
    // answer, or a break out of the switch to the refusal at the end, which logs and empties a
    // half-written answer.
    switch (command) {
    case 2:
        BeginAnswer(answer, 2);
        Debug_WriteGameStructure(answer);
        EndAnswer(answer);
        DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int32_t>(answer.Position()));
        return true;
    case 3:
        Debugger_SetPaused(true);
        return false;
    case 4:
        Debugger_SetPaused(false);
        return false;
    case 6: {
        uint32_t mode = in.U32();
        // Checked before the step is requested, because Debugger_Step also lifts the pause.
        if (in.Failed()) break;
        Debugger_Step(static_cast<int32_t>(mode));
        return false;
    }
    case 9:
        Breakpoints(in);
        if (in.Failed()) break;
        return false;
    case 14:
        Script_SetPendingRoom(-200);
        return false;
    case 15:
        BeginAnswer(answer, 15);
        answer.I32(g_Services.debugger.pickedInstance);
        EndAnswer(answer);
        return true;
    case 19: {
        BeginAnswer(answer, 19);
        // Four bytes is the least an entry can take, its command number alone. Entries with more
        // fields are checked as they are read.
        int32_t count = SignedCount(in, 4);
        if (in.Failed()) break;
        answer.U32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            uint32_t entry = in.U32();
            // This break leaves only the loop; the check after the loop then sends the whole batch
            // to the refusal.
            if (in.Failed()) break;
            answer.U32(entry);
            if (IsReadCommand(entry) && !ReadCommand(entry, in, answer)) break;
            // No request fields are read for such an entry, so the next word is taken as the next
            // command number. A batch inside a batch lands here too and is not run.
            if (!IsReadCommand(entry)) {
                DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(entry));
            }
        }
        if (in.Failed()) break;
        EndAnswer(answer);
        return true;
    }
    default:
        if (IsReadCommand(command)) {
            BeginAnswer(answer, command);
            if (!ReadCommand(command, in, answer)) break;
            EndAnswer(answer);
            return true;
        }
        OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
        return false;
    }
    DebugConsole->Output("Debugger packet refused: command %u does not fit its packet\n", command);
    answer.Bytes().clear();
    return false;
}
