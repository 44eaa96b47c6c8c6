// A family of built-ins registered on a real device: argument errors end the game, not the process,
// and leave their report readable (scripttest::ErrorOf).
#pragma once
#include <vector>

#include "graphics_fixture.h"
#include "platform/platform_state.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "script/script_fixtures.h"
#include "platform/switches.h"

class BuiltinsTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        m_savedSwitches = g_Platform.switches;
        g_Platform.switches.headless = true;
        g_Platform.switches.relaunched = true;
        Code_Function_Clear();
    }
    void TearDown() override {
        Code_Function_Clear();
        g_Script.builtins.CurrentBuiltin = nullptr;
        g_Platform.switches = m_savedSwitches;
        g_Script.errors.errorsFinal = false;
        GraphicsTest::TearDown();
    }

    // Calls a built-in the way the interpreter does: the entry recorded, the result real 0 on entry.
    // The arguments sit in a block of exactly their number, so the sanitizer sees any read past them.
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result = scripttest::Real(0);
        if (id < 0) return result;
        BuiltinFunction* entry = Code_Function_Get(id);
        g_Script.builtins.CurrentBuiltin = entry;
        entry->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    static double CallReal(const char* name, std::vector<RValue> args = {}) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }

private:
    RunnerSwitches m_savedSwitches;
};
