// Calling the plain built-ins the way compiled code does: by name through the function table, with an
// argument array of exactly the count given and a result preset to real 0.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform_state.h"
#include "script/builtins.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "platform/switches.h"
#include "script_fixtures.h"

namespace builtintest {

using namespace scripttest;

// Registers both families once per table (another test may have cleared it). Errors are reported
// without a dialog.
inline void EnsureRegistered() {
    g_Platform.switches.headless = true;
    int32_t id;
    if (!Code_Function_Find("is_bool", &id)) Builtin_Register(Math_BuiltinRows());
    if (!Code_Function_Find("date_current_datetime", &id)) Builtin_Register(Date_BuiltinRows());
}

// A result value the test owns.
class Result {
public:
    explicit Result(const RValue& v) : m_value(v) {}
    Result(Result&& other) noexcept : m_value(other.m_value) { RValue_SetUndefined(&other.m_value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { RValue_Free(&m_value); }

    uint32_t kind() const { return RValue_Kind(&m_value); }
    double real() const { return m_value.val.real; }
    const RValue& value() const { return m_value; }
    // The text of a string result; "<kind N>" for any other kind so that a mismatch shows.
    std::string text() const {
        if (kind() != VALUE_STRING) return "<kind " + std::to_string(kind()) + ">";
        const char* t = RValue_GetCString(&m_value);
        return t ? t : "";
    }

private:
    RValue m_value;
};

// Calls a built-in by name with the given arguments (released afterwards: pass shared copies of values
// the test keeps).
inline Result Call(const char* name, std::vector<RValue> args = {}) {
    EnsureRegistered();
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    RValue_InitReal(&result, 0.0);
    if (id >= 0 && id < Code_Function_Count()) {
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
        // An exact-size heap block, so the sanitizer catches a read past the count.
        RValue* block = args.empty() ? nullptr : new RValue[args.size()];
        for (size_t i = 0; i < args.size(); i++) block[i] = args[i];
        g_Script.builtins.CurrentBuiltin->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), block);
        for (size_t i = 0; i < args.size(); i++) RValue_Free(&block[i]);
        delete[] block;
    }
    return Result(result);
}

// The real result of a call (NaN when the result is not a real).
inline double CallReal(const char* name, std::vector<RValue> args = {}) {
    Result r = Call(name, std::move(args));
    return r.kind() == VALUE_REAL ? r.real() : std::numeric_limits<double>::quiet_NaN();
}

inline std::string CallText(const char* name, std::vector<RValue> args = {}) {
    return Call(name, std::move(args)).text();
}

// A second reference to a value the test keeps (strings and arrays shared).
inline RValue Share(const RValue& v) {
    RValue copy;
    RValue_SetUndefined(&copy);
    RValue_CopyNew(&copy, &v);
    return copy;
}

// Keeps what is written to the output console (where runtime errors go) while it lives.
class OutputCapture {
public:
    OutputCapture() : m_saved(OutputConsole) {
        OutputConsole = &m_console;
        g_Script.errors.errorsFinal = false;
    }
    ~OutputCapture() { OutputConsole = m_saved; }
    const std::string& text() const { return m_console.text; }

private:
    StringConsole m_console;
    tagIConsole* m_saved;
};

}  // namespace builtintest
