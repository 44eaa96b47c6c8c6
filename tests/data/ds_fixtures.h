// What the ds container tests share: owned values, a console that keeps its text, and a fixture that
// starts every test from a fresh container runtime.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/array.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "platform/switches.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "support/capture_console.h"

namespace dstest {

// A value the test owns; released when it goes.
class Val {
public:
    Val() { RValue_SetUndefined(&v); }
    Val(const Val& other) : Val() { RValue_Copy(&v, &other.v); }
    Val& operator=(const Val& other) {
        RValue_Copy(&v, &other.v);
        return *this;
    }
    ~Val() { DsValue_Release(&v); }
    RValue* operator&() { return &v; }
    const RValue* operator&() const { return &v; }
    RValue v;
};

inline Val R(double d) {
    Val x;
    RValue_InitReal(&x.v, d);
    return x;
}
inline Val S(const char* text) {
    Val x;
    RValue_MakeString(&x.v, text);
    return x;
}
inline Val I32(int32_t i) {
    Val x;
    RValue_InitInt32(&x.v, i);
    return x;
}
inline Val I64(int64_t i) {
    Val x;
    RValue_InitInt64(&x.v, i);
    return x;
}
inline Val B(bool b) {
    Val x;
    RValue_InitBool(&x.v, b);
    return x;
}
inline Val P(void* p) {
    Val x;
    RValue_InitPointer(&x.v, p);
    return x;
}
inline Val U() { return Val(); }
// A real carrying entry-mark bits.
inline Val Marked(double d, uint32_t mark) {
    Val x = R(d);
    x.v.kind |= mark;
    return x;
}
// A one-row array of the given values.
inline Val Array(std::initializer_list<Val> items) {
    Val x;
    x.v.kind = VALUE_ARRAY;
    x.v.val.array = Array_Create(&x.v);
    int32_t i = 0;
    for (const Val& item : items) Array_SetElement(&x.v, &item.v, Array_PackIndex(0, i++));
    return x;
}

// Takes a memory-manager text and frees it.
inline std::string Take(char* text) {
    std::string s = text ? text : "";
    CL_FREE(text);
    return s;
}

// A short description of a value, for comparisons in tests.
inline std::string Show(const RValue* v) {
    char buffer[64];
    const uint32_t marks = v->kind & kDsMarkBits;
    std::string prefix = marks ? "marked" + std::to_string(marks >> 24) + ":" : "";
    switch (RValue_Kind(v)) {
    case VALUE_REAL: snprintf(buffer, sizeof buffer, "%.17g", v->val.real); return prefix + buffer;
    case VALUE_STRING: {
        const char* t = RValue_GetCString(v);
        return prefix + (t ? "\"" + std::string(t) + "\"" : "string(null)");
    }
    case VALUE_INT32: return prefix + "i32:" + std::to_string(v->val.int32);
    case VALUE_INT64: return prefix + "i64:" + std::to_string(v->val.int64);
    case VALUE_BOOL: return prefix + (v->val.real != 0 ? "true" : "false");
    case VALUE_UNDEFINED: return prefix + "undefined";
    case VALUE_PTR: return prefix + "ptr";
    case VALUE_ARRAY: return prefix + "array";
    default: return prefix + "kind" + std::to_string(RValue_Kind(v));
    }
}
inline std::string Show(const Val& v) { return Show(&v.v); }

using StringConsole = cltest::CaptureConsole;

// Runs a built-in as the interpreter does: the result starts as the real 0.
inline Val CallBuiltin(const char* name, std::vector<Val> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunction* entry = Code_Function_Get(id);
    Val result = R(0);
    if (!entry) return result;
    std::vector<RValue> raw;
    for (Val& a : args) raw.push_back(a.v);
    g_Script.builtins.CurrentBuiltin = entry;
    entry->routine(result.v, nullptr, nullptr, int32_t(raw.size()), raw.data());
    g_Script.builtins.CurrentBuiltin = nullptr;
    return result;
}

// Every test starts from empty pools and the default precision, and leaves them so. The output
// console is captured; runtime errors show no dialog and go there as "ERROR!!! :: " lines.
class DsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data_ResetState();
        m_savedOutput = OutputConsole;
        OutputConsole = &output;
        m_savedSwitches = g_Platform.switches;
        g_Platform.switches.headless = true;
        ClearErrors();
    }
    void TearDown() override {
        Data_ResetState();
        OutputConsole = m_savedOutput;
        g_Platform.switches = m_savedSwitches;
        ClearErrors();
    }
    static void ClearErrors() {
        g_Script.errors.errorsFinal = false;
        g_Script.errors.errorOccurred = false;
        g_Script.run.PendingRoom = -1;
    }
    // How many runtime errors with that message were shown.
    int Errors(const std::string& message) const {
        int n = 0;
        for (size_t at = output.text.find(message); at != std::string::npos; at = output.text.find(message, at + 1)) n++;
        return n;
    }
    StringConsole output;

private:
    tagIConsole* m_savedOutput = nullptr;
    RunnerSwitches m_savedSwitches;
};

}  // namespace dstest
