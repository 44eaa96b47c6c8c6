// The "Interaction.." family registers in its fixed order with its argument counts and flags. Rows that only log say so in their words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/builtins_interaction.h"
#include "support/capture_console.h"
#include "support/builtin_family.h"

namespace {

// The family in order: name and argument count; the first 19 carry flag 1.
constexpr const char* kOrder =
    "splash_set_caption 1 splash_set_fullscreen 1 splash_set_border 1 splash_set_size 2 splash_set_adapt 1 "
    "splash_set_top 1 splash_set_color 1 splash_set_main 1 splash_set_scale 1 splash_set_cursor 1 "
    "splash_set_interrupt 1 splash_set_stop_key 1 splash_set_stop_mouse 1 splash_show_video 2 splash_show_image 2 "
    "splash_show_text 2 show_image 3 show_video 3 show_text 4 show_message 1 show_question 1 show_message_async 1 "
    "show_question_async 1 show_error 2 show_info 0 load_info 1 highscore_show 1 highscore_set_background 1 "
    "highscore_set_border 1 highscore_set_font 3 highscore_set_strings 3 highscore_set_colors 3 highscore_show_ext 7 "
    "highscore_clear 0 highscore_add 2 highscore_add_current 0 highscore_value 1 highscore_name 1 draw_highscore 4 "
    "show_message_ext 4 message_background 1 message_button 1 message_alpha 1 message_text_font 4 "
    "message_button_font 4 message_input_font 4 message_mouse_color 1 message_input_color 1 message_position 2 "
    "message_size 2 message_caption 2 show_menu 2 show_menu_pos 4 get_integer 2 get_integer_async 2 get_string 2 "
    "get_string_async 2 get_login_async 2 get_color 1 get_open_filename 2 get_save_filename 2 "
    "get_open_filename_ext 4 get_save_filename_ext 4 get_directory 1 get_directory_alt 2 keyboard_get_numlock 0 "
    "keyboard_set_numlock 1 keyboard_key_press 1 keyboard_key_release 1 keyboard_set_map 2 keyboard_get_map 1 "
    "keyboard_unset_map 0 keyboard_check 1 keyboard_check_pressed 1 keyboard_check_released 1 "
    "keyboard_check_direct 1 mouse_check_button 1 mouse_check_button_pressed 1 mouse_check_button_released 1 "
    "mouse_wheel_up 0 mouse_wheel_down 0 joystick_exists 1 joystick_direction 1 joystick_name 1 joystick_axes 1 "
    "joystick_buttons 1 joystick_has_pov 1 joystick_check_button 2 joystick_xpos 1 joystick_ypos 1 joystick_zpos 1 "
    "joystick_rpos 1 joystick_upos 1 joystick_vpos 1 joystick_pov 1 keyboard_clear 1 mouse_clear 1 io_clear 0 "
    "io_handle 0 device_mouse_dbclick_enable 1 keyboard_wait 0 mouse_wait 0 browser_input_capture 1";

// The names and counts in kOrder are read as pairs and each is checked against the table by id,
// count and flag. The loop ends when a pair can't be read, which happens normally at the end of
// the string.
TEST(InteractionTable, RowsRegisterInOrderWithTheirCountsAndFlags) {
    // Ids are expected to start at 0, so rows left by an earlier test have to go before the family
    // registers.
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kInteraction);
    std::istringstream words(kOrder);
    std::string name;
    int count = 0, position = 0, previous = -1, rows = 0;
    while (words >> name >> count) {
        // The post-increment compares the zero-based place: show_text at 18 is the last flagged
        // row, show_message at 19 the first without the flag.
        const bool flagged = position++ < 19;
        ++rows;
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        // Since previous starts at -1, the first row must get id 0 and each later one the next id.
        // A row inserted, dropped or swapped in the registration shows up at the first name it
        // shifts.
        EXPECT_EQ(id, previous + 1) << name << " is out of order";
        previous = id;
        const BuiltinFunction* f = Code_Function_Get(id);
        EXPECT_EQ(f->argCount, count) << name;
        EXPECT_EQ(f->flag != 0, flagged) << name;
    }
    // A name without a number in kOrder would end the loop early without a failure, so the total
    // is checked too. Adding a row means changing kOrder and both totals.
    EXPECT_EQ(position, 103);
    EXPECT_EQ(rows, 103);
    Code_Function_Clear();
}

// Each routine is called directly through its table entry, and its console text and result are
// compared exactly, spelling and spacing included.
TEST(InteractionTable, RowsWithNothingToShowLogTheirOwnWords) {
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kInteraction);
    struct Case {
        const char* name;
        const char* logged;
        double result;
    };
    const Case cases[] = {
        {"show_info", "show_info(str) not supported\n", 0},
        {"load_info", "load_info(str) not supported\n", 0},
        {"show_message_ext", "show_message_ext(str,but1,but2,but3) not impleneted\n", 1},
        {"message_size", "message_size(w,h)not impleneted\n", 0},
        {"message_caption", "message_caption(show,str) not impleneted\n", 0},
        {"show_menu_pos", "show_menu_pos(X,Y,str,default) not implemented.\n", 0},
        {"get_color", "get_color(def) is not implemented\n", 0},
    };
    for (const Case& c : cases) {
        // A capture made anew for each case keeps one row's text out of the next comparison.
        cltest::DebugConsoleCapture log;
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        RValue result{};
        // The result starts as real 0, so a routine that leaves it untouched still meets an
        // expected 0. The 1 of show_message_ext has to be written by the routine.
        RValue_InitReal(&result, 0.0);
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
        // No instances and no arguments are passed, even for rows registered with four, so these
        // routines must log without reading either.
        g_Script.builtins.CurrentBuiltin->routine(result, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(log.text, c.logged) << c.name;
        EXPECT_EQ(result.val.real, c.result) << c.name;
    }
    Code_Function_Clear();
}

}  // namespace
