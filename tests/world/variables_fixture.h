// The built-in variables registered as a game run registers them, read and written by name through the
// interpreter's variable access (Variable_GetValue_Direct / Variable_SetValue_Direct).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/script_fixtures.h"
#include "script/variables_fixtures.h"
#include "assets/assets_state.h"
#include "world/variables.h"

namespace worldtest {

// Registers the built-in variables on top of the script state and gives tests helpers that reach
// them by name. Id turns a name into a slot number, Set and Get pass that number to the
// interpreter's access functions, and Real and Text check the kind of what Get returned before
// unpacking it. A name that is not registered fails the test in Id, but the call still goes on
// with the negative number.
class VariablesTest : public scripttest::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        // The built-ins are freed before the world and asset state is reset, and the base state
        // set up first goes last.
        Variable_BuiltIn_Free();
        World_ResetState();
        Assets_ResetState();
        ScriptStateTest::TearDown();
    }

    static int32_t Id(const char* name) {
        int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Takes over the value and frees it whether or not the assignment succeeded, so a caller must
    // not use it afterwards.
    static bool Set(CInstance* self, const char* name, RValue value, int32_t index = ARRAY_NO_INDEX) {
        bool ok = Variable_SetValue_Direct(self, Id(name), index, &value);
        RValue_Free(&value);
        return ok;
    }
    static bool Set(CInstance* self, const char* name, double value, int32_t index = ARRAY_NO_INDEX) {
        return Set(self, name, scripttest::Real(value), index);
    }
    // The value a read gives; undefined-kind UNSET when the getter failed.
    static RValue Get(CInstance* self, const char* name, int32_t index = ARRAY_NO_INDEX) {
        RValue out{};
        out.kind = VALUE_UNSET;
        if (!Variable_GetValue_Direct(self, Id(name), index, &out)) {
            // A getter can fail after writing to out, so out is freed before its kind is reset.
            RValue_Free(&out);
            out.kind = VALUE_UNSET;
        }
        return out;
    }
    static double Real(CInstance* self, const char* name, int32_t index = ARRAY_NO_INDEX) {
        RValue v = Get(self, name, index);
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL) << name;
        return v.val.real;
    }
    static std::string Text(CInstance* self, const char* name) {
        RValue v = Get(self, name);
        EXPECT_EQ(RValue_Kind(&v), VALUE_STRING) << name;
        std::string text = RValue_GetCString(&v) ? RValue_GetCString(&v) : "";
        RValue_Free(&v);
        return text;
    }
};

}  // namespace worldtest
