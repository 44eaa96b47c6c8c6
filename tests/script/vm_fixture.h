// A value stack for running single instruction words through the interpreter's handlers, entries of every
// type to put on it, and a capture of the runtime-error text for errors that return (relaunch mode).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/string_handles.h"
#include "script/vm.h"
#include "script/vm_handlers.h"
#include <vector>
#include "platform/switches.h"
#include "support/test_support.h"

namespace vmtest {

inline uint32_t Word(uint32_t opcode, uint32_t type1 = 0, uint32_t type2 = 0, uint32_t sub = 0, int32_t imm = 0) {
    return opcode << 24 | (type2 & 0xF) << 20 | (type1 & 0xF) << 16 | (sub & 0xF) << 8 |
           (static_cast<uint32_t>(imm) & 0xFFFF);
}

// One stack entry: a typed raw entry, or a whole value (type v).
struct Entry {
    uint32_t type = VM_TYPE_DOUBLE;
    double d = 0.0;
    int64_t i = 0;
    std::string s;
    uint32_t kind = VALUE_REAL;
    bool nullText = false;
};
inline Entry D(double v) { Entry e; e.type = VM_TYPE_DOUBLE; e.d = v; return e; }
inline Entry F(float v) { Entry e; e.type = VM_TYPE_FLOAT; e.d = v; return e; }
inline Entry I(int32_t v) { Entry e; e.type = VM_TYPE_INT32; e.i = v; return e; }
inline Entry L(int64_t v) { Entry e; e.type = VM_TYPE_INT64; e.i = v; return e; }
inline Entry B(int32_t v) { Entry e; e.type = VM_TYPE_BOOL; e.i = v; return e; }
inline Entry S(const std::string& v) { Entry e; e.type = VM_TYPE_STRING; e.s = v; return e; }
inline Entry VR(double v) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = VALUE_REAL; e.d = v; return e; }
inline Entry VB(double v) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = VALUE_BOOL; e.d = v; return e; }
inline Entry VI(int32_t v) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = VALUE_INT32; e.i = v; return e; }
inline Entry VL(int64_t v) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = VALUE_INT64; e.i = v; return e; }
inline Entry VS(const std::string& v) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = VALUE_STRING; e.s = v; return e; }
inline Entry VK(uint32_t kind) { Entry e; e.type = VM_TYPE_VARIABLE; e.kind = kind; return e; }

inline std::string Describe(const Entry& e) {
    static const char* types = "dfilbvs";
    std::string t(1, e.type <= 6 ? types[e.type] : '?');
    if (e.type == VM_TYPE_VARIABLE) t += "(kind " + std::to_string(e.kind) + ")";
    return t + " d=" + std::to_string(e.d) + " i=" + std::to_string(e.i) + " s=\"" + e.s + "\"";
}

// A context with its own stack block, so handlers that grow or read the context work as in a run.
class Stack {
public:
    Stack() {
        context.stackSize = VM_STACK_BLOCK;
        context.stack = static_cast<uint8_t*>(CL_CALLOC(VM_STACK_BLOCK));
        sp = Base();
        context.codeName = "test_code";
    }
    ~Stack() {
        // Handlers that call out make this context the current one; it dies here.
        if (g_Script.vm.VMCurrentContext == &context) g_Script.vm.VMCurrentContext = nullptr;
        Clear();
        CL_FREE(context.stack);
    }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void Push(const Entry& e) {
        switch (e.type) {
        case VM_TYPE_DOUBLE: sp -= 8; VM_Store(sp, e.d); break;
        case VM_TYPE_FLOAT: sp -= 4; VM_Store(sp, static_cast<float>(e.d)); break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: sp -= 4; VM_Store(sp, static_cast<int32_t>(e.i)); break;
        case VM_TYPE_INT64: sp -= 8; VM_Store(sp, e.i); break;
        case VM_TYPE_STRING:
            sp -= 4;
            VM_Store(sp, e.nullText ? STRING_HANDLE_NONE : StringHandle_Add(new RValueString(e.s.c_str())));
            break;
        case VM_TYPE_VARIABLE: {
            RValue v{};
            v.kind = e.kind;
            if (e.kind == VALUE_REAL || e.kind == VALUE_BOOL) v.val.real = e.d;
            else if (e.kind == VALUE_INT32) v.val.int64 = static_cast<uint32_t>(static_cast<int32_t>(e.i));
            else if (e.kind == VALUE_INT64) v.val.int64 = e.i;
            else if (e.kind == VALUE_STRING) v.val.string = e.nullText ? nullptr : new RValueString(e.s.c_str());
            else if (e.kind == VALUE_ARRAY) {
                RValue zero{};
                Array_SetElement(&v, &zero, 0);
            }
            sp -= 16;
            VM_StoreValue(sp, v);
            break;
        }
        }
    }
    void PushValue(const RValue& v) {
        sp -= 16;
        VM_StoreValue(sp, v);
    }

    // Runs one word through its handler (operand bytes may follow in `operand`).
    void Exec(uint32_t word, const void* operand = nullptr) {
        sp = VMHandlerTable[(word >> 24) & 0x1F](word, sp, static_cast<const uint8_t*>(operand), &context);
    }

    // Reads the top entry as the given type and pops it (references are dropped).
    Entry Pop(uint32_t type) {
        Entry e;
        e.type = type;
        switch (type) {
        case VM_TYPE_DOUBLE: e.d = VM_Load<double>(sp); sp += 8; break;
        case VM_TYPE_FLOAT: e.d = VM_Load<float>(sp); sp += 4; break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: e.i = VM_Load<int32_t>(sp); sp += 4; break;
        case VM_TYPE_INT64: e.i = VM_Load<int64_t>(sp); sp += 8; break;
        case VM_TYPE_STRING: {
            uint32_t h = VM_Load<uint32_t>(sp);
            RValueString* r = StringHandle_Take(h);
            e.nullText = !r;
            if (r && r->text) e.s = r->text;
            if (r) RValueString_Release(r);
            sp += 4;
            break;
        }
        case VM_TYPE_VARIABLE: {
            RValue v = VM_LoadValue(sp);
            e.kind = RValue_Kind(&v);
            if (e.kind == VALUE_REAL || e.kind == VALUE_BOOL) e.d = v.val.real;
            else if (e.kind == VALUE_INT32) e.i = v.val.int32;
            else if (e.kind == VALUE_INT64) e.i = v.val.int64;
            else if (e.kind == VALUE_STRING && RValue_GetCString(&v)) e.s = RValue_GetCString(&v);
            RValue_Free(&v);
            sp += 16;
            break;
        }
        }
        return e;
    }
    // The bottom of the stack, wherever growth has moved the block.
    uint8_t* Base() const { return context.stack + context.stackSize - 16; }
    size_t Depth() const { return static_cast<size_t>(Base() - sp); }
    // Drops what is left as raw bytes (tests pop what they pushed).
    void Clear() { sp = Base(); }

    VMExecContext context{};
    uint8_t* sp;
};

// Makes errors return (the relaunch path) and keeps the last error report (and anything printed).
class ErrorCapture {
public:
    ErrorCapture() {
        saved = g_Platform.switches.relaunched;
        savedHeadless = g_Platform.switches.headless;
        g_Platform.switches.relaunched = true;
        g_Platform.switches.headless = true;  // no dialog: the report goes to the output console
        g_Script.errors.errorsFinal = false;       // every case reports, not only the first fatal one
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    std::string Text() {
        if (!done) {
            text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            // The last report, as error_last gives it.
            text += cltest::LastErrorText();
            done = true;
            g_Platform.switches.relaunched = saved;
            g_Platform.switches.headless = savedHeadless;
            g_Script.errors.errorsFinal = false;
        }
        return text;
    }
    ~ErrorCapture() { Text(); }

private:
    bool saved;
    bool savedHeadless;
    bool done = false;
    std::string text;
};

// A little assembler over words.
class Code {
public:
    Code& Op(uint32_t word) { words.push_back(word); return *this; }
    Code& PushD(double d) {
        words.push_back(Word(VM_OP_PUSH, VM_TYPE_DOUBLE));
        uint32_t half[2];
        memcpy(half, &d, 8);
        words.push_back(half[0]);
        words.push_back(half[1]);
        return *this;
    }
    Code& PushI(int16_t v) { return Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, v)); }
    // Branch to the word index `target` (fixed up by Bind when negative: a forward label).
    Code& Branch(uint32_t opcode, int32_t targetIndex) {
        int32_t offset = targetIndex - static_cast<int32_t>(words.size());
        words.push_back(opcode << 24 | (static_cast<uint32_t>(offset) & 0x7FFFFF));
        return *this;
    }
    size_t Here() const { return words.size(); }
    void Patch(size_t at, int32_t targetIndex) {
        int32_t offset = targetIndex - static_cast<int32_t>(at);
        words[at] = (words[at] & 0xFF800000u) | (static_cast<uint32_t>(offset) & 0x7FFFFF);
    }

    // A variable instruction: the reference word follows (id | reference bits), target in the immediate.
    Code& Var(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t target, uint32_t ref) {
        words.push_back(Word(opcode, type1, type2, 0, target));
        words.push_back(ref);
        return *this;
    }
    Code& PushS(int32_t stringIndex) {
        words.push_back(Word(VM_OP_PUSH, VM_TYPE_STRING));
        words.push_back(static_cast<uint32_t>(stringIndex));
        return *this;
    }

    // Runs the code at depth 0 and gives the result value (undefined when the code leaves none).
    RValue Run() {
        VMCodeView view{};
        view.bytes = reinterpret_cast<const uint8_t*>(words.data());
        view.size = static_cast<int32_t>(words.size() * 4);
        view.name = "csl_test";
        RValue result{};
        RValue_SetUndefined(&result);
        VM_RunView(view, self, other, &result, locals, 0, nullptr, 0, nullptr);
        return result;
    }

    std::vector<uint32_t> words;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    KXObjectBase* locals = nullptr;
};

inline bool SameEntry(const Entry& got, const Entry& want) {
    if (got.type != want.type) return false;
    if (want.type == VM_TYPE_VARIABLE && got.kind != want.kind) return false;
    switch (want.type == VM_TYPE_VARIABLE ? (want.kind == VALUE_STRING ? 6u : want.kind == VALUE_INT32 || want.kind == VALUE_INT64 ? 2u : 0u)
                                          : want.type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT:
        return got.d == want.d || (got.d != got.d && want.d != want.d);
    case VM_TYPE_STRING:
        return got.s == want.s;
    default:
        return got.i == want.i;
    }
}

}  // namespace vmtest
