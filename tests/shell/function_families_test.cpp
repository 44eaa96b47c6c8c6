// The built-in families register in their fixed start-up order, so built-in indices are stable.
#include <gtest/gtest.h>

#include "script/function_table.h"
#include "shell/chunk_code.h"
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
