// A real device with the buffer, vertex-buffer and vertex-format built-ins registered, called as
// compiled code calls them; errors are read back from the last runtime error.
#pragma once
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "draw_fixture.h"
#include "graphics/builtins_vertex.h"
#include "graphics/vertex_buffer.h"
#include "graphics/vertex_format.h"
#include "net/builtins_buffer.h"
#include "script/function_table.h"
#include "support/builtin_family.h"

inline RValue VNum(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}

class VertexTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        m_relaunched = g_Platform.switches.relaunched;
        g_Platform.switches.relaunched = true;
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kBuffers);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kShaders);
    }
    void TearDown() override {
        VertexBuilder_SelectRoutines(true);
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        Buffer_FreeAll();
        g_Platform.switches.relaunched = m_relaunched;
        DrawTest::TearDown();
    }

    // Calls a built-in by name with the arguments in a block of exactly their number.
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result = VNum(0);
        if (id < 0) return result;
        BuiltinFunction* f = Code_Function_Get(id);
        g_Script.builtins.CurrentBuiltin = f;
        f->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    static double Real(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        return RValue_Kind(&r) == VALUE_REAL ? r.val.real : -12345;
    }
    // The message of the error a call reported ("" for none), cleared for the next call.
    static std::string ErrorOf(const char* name, std::vector<RValue> args = {}) {
        ClearError();
        Call(name, std::move(args));
        std::string text = LastError();
        ClearError();
        return text;
    }

    // A format from adder names ("position", "position_3d", "colour", "normal", "textcoord") or
    // custom elements given as type * 100 + usage.
    static int32_t MakeFormat(const std::vector<int>& customs, const std::vector<std::string>& adders = {}) {
        Call("vertex_format_begin");
        for (const std::string& a : adders) Call(("vertex_format_add_" + a).c_str());
        for (int c : customs) Call("vertex_format_add_custom", {VNum(c / 100), VNum(c % 100)});
        return static_cast<int32_t>(Real("vertex_format_end"));
    }

private:
    bool m_relaunched = false;
};
