// Watch expressions: the record's checks, the patches and the run.
#include "services/debugger_watch.h"

#include <string>
#include <vector>

#include "services/debugger_link.h"
#include "services/debugger_views.h"
#include "services/services_state.h"
#include "script/bytecode.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/object.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_handlers.h"

namespace {

// The strings of the expression being run; null outside a run.
const std::vector<std::string>* g_WatchStrings = nullptr;

bool ReadOffsets(DebugReader& in, std::vector<uint32_t>& offsets) {
    uint32_t k = in.Count(4);
    offsets.resize(k);
    for (uint32_t& offset : offsets) offset = in.U32();
    return !in.Failed();
}

// The word at an offset when it lies wholly inside the code.
bool WordAt(std::vector<uint8_t>& code, int64_t offset, uint8_t** at) {
    if (offset < 0 || offset + 4 > static_cast<int64_t>(code.size())) return false;
    *at = code.data() + offset;
    return true;
}

// An expression never loops and never pauses: code whose branches all lead forward, to the start of an
// instruction or out of the code, ends. A branch back (or to itself), a with-block's loop among them, would
// hold the game's one thread for as long as the debugger waits, and so would a branch into the operand bytes
// of an instruction, which the loop would take as words of their own; a break word would pause the game for
// the debugger that is waiting for this answer.
bool RunsThrough(const std::vector<uint8_t>& code) {
    std::vector<bool> starts(code.size(), false);
    for (size_t at = 0; at + 4 <= code.size();) {
        const uint32_t length = VM_InstructionLength(VM_ReadU32(code.data() + at));
        if (length == 0) return false;
        starts[at] = true;
        at += length;
    }
    for (size_t at = 0; at + 4 <= code.size(); at += VM_InstructionLength(VM_ReadU32(code.data() + at))) {
        const uint32_t word = VM_ReadU32(code.data() + at);
        if (VM_Opcode(word) == VM_OP_BREAK && VM_Immediate(word) == 0) return false;
        if (!VM_WordBranches(word)) continue;
        const int64_t offset = VM_WordBranchOffset(word);
        const int64_t target = static_cast<int64_t>(at) + 4 * offset;
        if (offset <= 0 || (target < static_cast<int64_t>(code.size()) && !starts[static_cast<size_t>(target)]))
            return false;
    }
    return true;
}

}  // namespace

bool Debug_EvaluatingWatch() { return g_WatchStrings != nullptr; }

const char* Debug_WatchString(int32_t index) {
    if (!g_WatchStrings || index < 0 || static_cast<size_t>(index) >= g_WatchStrings->size()) return nullptr;
    return (*g_WatchStrings)[static_cast<size_t>(index)].c_str();
}

bool Debug_EvaluateWatch(DebugReader& in, DebugWriter& out) {
    uint32_t id = in.U32();
    in.Text();  // the expression's text, for the debugger's own use
    uint32_t length = in.Count(1);
    const uint8_t* bytes = in.Bytes(length);
    if (in.Failed()) return false;
    std::vector<uint8_t> code(bytes, bytes + length);
    bool patched = true;

    for (int pass = 0; pass < 2; ++pass) {
        uint32_t m = in.Count(8);
        for (uint32_t i = 0; i < m; ++i) {
            std::string name = in.Text();
            std::vector<uint32_t> offsets;
            if (!ReadOffsets(in, offsets)) return false;
            int32_t target = -1;
            if (pass == 0) {
                target = Code_Variable_Lookup(name.c_str());
            } else if (!Code_Function_Find(name.c_str(), &target)) {
                patched = false;
            }
            for (uint32_t offset : offsets) {
                uint8_t* at = nullptr;
                if (!WordAt(code, static_cast<int64_t>(offset) + 4, &at)) {
                    patched = false;
                    continue;
                }
                uint32_t word = pass == 0 ? (VM_ReadU32(at) & 0xF0000000u) | (static_cast<uint32_t>(target) & 0x0FFFFFFFu)
                                          : static_cast<uint32_t>(target);
                VM_WriteU32(at, word);
            }
        }
    }
    uint32_t s = in.Count(4);
    std::vector<std::string> strings(s);
    for (std::string& text : strings) text = in.Text();
    std::vector<uint32_t> stringOffsets;
    if (!ReadOffsets(in, stringOffsets)) return false;
    for (uint32_t offset : stringOffsets) {
        uint8_t* at = nullptr;
        if (!WordAt(code, static_cast<int64_t>(offset) - 4, &at)) {
            patched = false;
            continue;
        }
        VM_WriteU32(at, 0xC0070000u);
    }
    // Whole instructions to the code's end, by the one rule the loader checks game code by, that never take
    // more from the stack than they pushed, never branch back and never pause.
    if (!VM_BlockIsWhole(code.data(), static_cast<int64_t>(code.size())) ||
        !VM_CodeKeepsItsStack(code.data(), static_cast<int32_t>(code.size())) || !RunsThrough(code))
        patched = false;

    RValue result{{0.0}, 0, VALUE_UNDEFINED};
    bool ok = false;
    // Game code runs on the main thread only: while a dialog holds it, a watch cannot be evaluated.
    if (patched && !code.empty() && !Debugger_OnKeepAliveThread()) {
        VMExecContext* paused = g_Script.vm.VMCurrentContext;
        CInstance* self = paused ? paused->self : nullptr;
        CInstance* other = paused ? paused->other : nullptr;
        DebuggerLinkState& link = g_Services.debugger;
        if (!self) {
            if (!link.watchSelf) link.watchSelf = new CInstance(0, 0, 0, -1, false);
            self = other = link.watchSelf;
        }
        VMCodeView view{nullptr, code.data(), static_cast<int32_t>(code.size()), 0, "watch", nullptr, nullptr};
        g_WatchStrings = &strings;
        Script_SetVmErrorFlag(false);
        VM_RunView(view, self, other, &result, paused ? paused->locals : nullptr, 0, nullptr, 0, nullptr);
        Script_SetCurrentContext(paused);
        ok = !g_Script.errors.vmErrorFlag;
        Script_SetVmErrorFlag(false);
        g_WatchStrings = nullptr;
    }
    out.U32(id);
    if (ok) {
        Debug_WriteRValue(out, &result);
    } else {
        RValue text{{0.0}, 0, VALUE_REAL};
        RValue_SetString(&text, "Unable to evaluate");
        Debug_WriteRValue(out, &text);
        RValue_Free(&text);
    }
    RValue_Free(&result);
    return true;
}

void Debug_FreeWatchState() {
    delete g_Services.debugger.watchSelf;
    g_Services.debugger.watchSelf = nullptr;
}
