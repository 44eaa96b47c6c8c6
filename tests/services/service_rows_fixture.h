// The service family's rows registered the way the start-up does, over a game folder and a save area in
// a temporary folder (see filetest::FileTest), with the service state fresh for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "data/file_fixtures.h"
#include "script/function_table.h"
#include "services/services_state.h"
#include "support/builtin_family.h"

namespace servicetest {

using dstest::CallBuiltin;
using dstest::R;
using dstest::S;
using dstest::Show;
using dstest::Val;

class ServiceRowsTest : public filetest::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        Services_ResetState();
        Code_Function_Clear();
        // Also runs the family's start: the achievement queue is loaded from the (empty) save area.
        cltest::RegisterBuiltinFamily(BuiltinFamily::kServices);
    }
    void TearDown() override {
        Code_Function_Clear();
        Services_ResetState();
        FileTest::TearDown();
    }

    // The text of a string result; "<no text>" for a string without a record, "<kind>" otherwise.
    static std::string Text(const Val& v) {
        if (RValue_Kind(&v.v) != VALUE_STRING) return "<" + Show(v) + ">";
        const char* text = RValue_GetCString(&v.v);
        return text ? text : "<no text>";
    }
};

}  // namespace servicetest
