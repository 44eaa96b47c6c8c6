// Loading a game that switches the object layer on builds the standard objects on its global object.
#include <gtest/gtest.h>

#include <string>

#include "game_data_fixture.h"
#include "script/js_object.h"
#include "script/script_state.h"

namespace {

using JsStdLoad = gamedata::LoadTest;

bool HasGlobal(const char* name) {
    RValue v;
    JS_Get(g_Script.globals.GlobalObject, &v, name);
    const bool present = JS_IsObjectValue(&v);
    JS_Release(&v);
    return present;
}

TEST_F(JsStdLoad, ObjectLayerGamesGetTheStandardObjects) {
    // Info flag bit 15 switches the object layer on.
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16, "header": {"flags": 32770}})")) << LoadErrorText();
    ASSERT_TRUE(g_Script.objects.objectLayerOn);
    for (const char* name : {"Object", "Function", "Array", "String", "Math", "JSON", "Date", "Error", "cl"})
        EXPECT_TRUE(HasGlobal(name)) << name;
    EXPECT_NE(g_Script.js.objectPrototype, nullptr);
    EXPECT_EQ(g_Script.globals.GlobalObject->outerScope, g_Script.js.clObject);
}

TEST_F(JsStdLoad, OtherGamesDoNot) {
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16, "header": {"flags": 2}})")) << LoadErrorText();
    EXPECT_FALSE(g_Script.objects.objectLayerOn);
    EXPECT_EQ(g_Script.globals.GlobalObject->outerScope, nullptr);
}

}  // namespace
