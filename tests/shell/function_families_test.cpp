// The built-in families register in their fixed start-up order, so built-in indices are stable.
#include <gtest/gtest.h>

#include "script/function_table.h"
#include "services/services_state.h"
#include "shell/function_families.h"
#include "shell/gamepad.h"

TEST(FunctionFamilies, RegisterInStartUpOrder) {
    Code_Function_Clear();
    InitCSLFunctions();
    // One name of each family built so far, in the families' order.
    const char* const inOrder[] = {"is_real",           "display_get_width",     "window_set_caption",
                                   "draw_getpixel",     "draw_set_colour",       "surface_create",
                                   "draw_get_swf_aa_level", "keyboard_check",     "show_debug_message", "ds_list_create",
                                   "gamepad_is_supported", "buffer_create"};
    int previous = -1;
    for (const char* name : inOrder) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    Code_Function_Clear();
    Gamepad_Shutdown();  // registering the pad family starts the pads
}

// A later load in the same process keeps the families' rows instead of listing each twice; after a clear
// (shut-down), or when the game's header switched the external calls the other way, they register again.
TEST(FunctionFamilies, RegisterOncePerTable) {
    bool& disabled = g_Services.external.Runner_ExternalCallsDisabled;
    const bool wasDisabled = disabled;
    auto registerFor = [&](bool off) {
        disabled = off;
        InitCSLFunctions();
        return Code_Function_Count();
    };
    Code_Function_Clear();
    const int32_t without = registerFor(true);
    Code_Function_Clear();
    const int32_t with = registerFor(false);
    ASSERT_GT(with, without);
    int32_t draw = -1;
    ASSERT_TRUE(Code_Function_Find("draw_set_colour", &draw));
    struct Step {
        bool clearFirst;
        bool externalCallsOff;
        int32_t rows;
    };
    const Step steps[] = {{false, false, with}, {false, false, with}, {false, true, without},
                          {false, true, without}, {true, false, with}, {false, false, with}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "clear " << step.clearFirst << ", external calls off " << step.externalCallsOff);
        if (step.clearFirst) Code_Function_Clear();
        EXPECT_EQ(registerFor(step.externalCallsOff), step.rows);
        int32_t again = -1;
        EXPECT_TRUE(Code_Function_Find("draw_set_colour", &again));
        EXPECT_EQ(again, draw);
    }
    disabled = wasDisabled;
    Code_Function_Clear();
}
