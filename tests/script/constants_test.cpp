// The named-constants table: the built-in list, lookups by name with their case rules, resources
// before constants, game constants from their texts and the refusal of invalid names.
#include "script/constants.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/background.h"
#include "assets/font.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/array.h"
#include "script/value.h"
#include "../shell/game_data_fixture.h"
#include "script_fixtures.h"
#include "services/external_call.h"
#include "services/services_state.h"
#include "shell/composition_root.h"
#include "script/game_constants.h"
#include "platform/switches.h"
#include "world/object_type.h"
#include "world/resource_lookup.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace {

// Kinds with a table answer from it; sounds, paths and shaders from the name registry.
void SetResourceName(ResourceKind kind, int32_t index, const char* name) {
    if (kind == RESOURCE_OBJECT) {
        auto* object = new CObject(index);
        object->SetName(name);
        ObjectTypeTable_Insert(index, object);
    } else if (kind == RESOURCE_TIMELINE) {
        while (TimeLine_Count() <= index) TimeLine_Add();
        // The list is first grown until the index exists, so setting index 20 in an empty list
        // adds 21 time lines. Rooms, fonts and backgrounds follow the same pattern.
        g_World.objects.timeLineNames[static_cast<size_t>(index)] = name;
    } else if (kind == RESOURCE_FONT) {
        while (Font_Count() <= index) Font_AddSpriteExt(-1, "", false, 0);
        // The slot is held by reference so the new name lands in the table itself. The old name is
        // released and the new one allocated with the matching pair CL_FREE and CL_ALLOC, with one
        // byte more for the terminator.
        char*& slot = g_Assets.fonts.names[static_cast<size_t>(index)];
        CL_FREE(slot);
        slot = static_cast<char*>(CL_ALLOC(strlen(name) + 1));
        memcpy(slot, name, strlen(name) + 1);
    } else if (kind == RESOURCE_SPRITE) {
        Sprite_Store(index, new CSprite(), name);
    } else if (kind == RESOURCE_ROOM) {
        while (Room_Count() <= index) Room_Add();
        g_World.room.names[static_cast<size_t>(index)] = name;
    } else if (kind == RESOURCE_BACKGROUND) {
        while (Background_Count() <= index) Background_Add();
        char*& slot = g_Assets.backgrounds.names[static_cast<size_t>(index)];
        CL_FREE(slot);
        slot = static_cast<char*>(CL_ALLOC(strlen(name) + 1));
        memcpy(slot, name, strlen(name) + 1);
    } else if (kind == RESOURCE_AUDIO) {
        // The voice engine's sounds: a list of index + 1 slots with a name at the index.
        Audio_ClearSounds();
        // The list is replaced as a whole, which is why the old sounds were cleared first. The
        // trailing () in the two array allocations makes the slots null, so the indices below this
        // one have neither a sound nor a name.
        g_Audio.sounds.count = index + 1;
        g_Audio.sounds.items = new AudioSound*[static_cast<size_t>(index) + 1]();
        g_Audio.names = new char*[static_cast<size_t>(index) + 1]();
        g_Audio.sounds.items[index] = new AudioSound;
        g_Audio.names[index] = new char[strlen(name) + 1];
        memcpy(g_Audio.names[index], name, strlen(name) + 1);
    } else {
        ResourceNames_Set(kind, index, name);
    }
}

// This empties the name registry and each table that SetResourceName can fill. A name left in one
// of them would answer before the constants in a later lookup.
void ClearResourceNames() {
    ResourceNames_Clear();
    Audio_ClearSounds();
    Font_Clear();
    Sprite_Clear();
    Background_Clear();
    Room_FreeAll();
    ObjectTypeTable_Clear();
    TimeLine_FreeAll();
}

using scripttest::Real;

class ConstantsTest : public ::testing::Test {
protected:
    // The flag is set before the table is built because Code_Constant_Init reads it: with external
    // calls disabled, the two calling-convention constants are left out.
    void SetUp() override {
        g_Services.external.Runner_ExternalCallsDisabled = false;
        CompositionRoot_Install();  // resource names answer through the script slots
        Code_Constant_Init();
    }
    // The options' constants live outside the table and need their own clearing. The flag is reset
    // because the test of the built-in list leaves it set.
    void TearDown() override {
        Code_Constant_FreeAll();
        ClearResourceNames();
        Options_ClearConstants();
        g_Services.external.Runner_ExternalCallsDisabled = false;
    }

    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Code_Constant_Count(); ++i) names.push_back(Code_Constant_NameAt(i));
        return names;
    }
    // This compares with exact case and gives -1 for an absent name. The neighbour checks below
    // still fail when both names are missing, since -1 + 1 is 0 and not -1.
    static int32_t IndexOf(const char* name) {
        for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
            if (strcmp(Code_Constant_NameAt(i), name) == 0) return i;
        }
        return -1;
    }
    // Find into a value that holds something, as callers' values do.
    static bool Find(const char* name, RValue* out) {
        *out = scripttest::String("previous");
        // The value holds a string on entry, so a failed search that left it alone would show up
        // in the checks for a real -1.
        return Code_Constant_Find(name, out);
    }
};

TEST_F(ConstantsTest, BuiltInListHasItsCountOrderAndOnlyReals) {
    EXPECT_EQ(Code_Constant_Count(), 414);
    std::vector<std::string> names = Names();
    std::vector<std::string> first(names.begin(), names.begin() + 9);
    EXPECT_EQ(first, (std::vector<std::string>{"self", "other", "all", "noone", "global", "local", "true",
                                               "false", "pi"}));
    EXPECT_EQ(names.back(), "timezone_utc");
    // The calling conventions sit between the argument types and the file attributes, far from the
    // text alignments that share the fa_ prefix.
    EXPECT_EQ(IndexOf("dll_cdecl"), IndexOf("ty_string") + 1);
    EXPECT_EQ(IndexOf("fa_readonly"), IndexOf("dll_stdcall") + 1);
    EXPECT_EQ(IndexOf("fa_bottom") + 1, IndexOf("mb_any"));
    EXPECT_EQ(IndexOf("ev_gui") + 1, IndexOf("ty_real"));
    EXPECT_EQ(IndexOf("ev_close_button") + 1, IndexOf("ev_step_normal"));
    // Counting by name exposes duplicates: if two of the 414 entries shared a name, the map would
    // hold 413.
    std::map<std::string, int> seen;
    for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
        EXPECT_EQ(RValue_Kind(Code_Constant_ValueAt(i)), VALUE_REAL) << Code_Constant_NameAt(i);
        seen[Code_Constant_NameAt(i)]++;
    }
    EXPECT_EQ(seen.size(), 414u) << "a built-in name is registered twice";

    // The flag only matters while the table is being built, so the table is emptied and built
    // again. Two entries fewer makes 412, and fa_readonly moves up to follow ty_string directly.
    Code_Constant_FreeAll();
    g_Services.external.Runner_ExternalCallsDisabled = true;
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Count(), 412);
    EXPECT_EQ(IndexOf("dll_cdecl"), -1);
    EXPECT_EQ(IndexOf("dll_stdcall"), -1);
    EXPECT_EQ(IndexOf("fa_readonly"), IndexOf("ty_string") + 1);
}

TEST_F(ConstantsTest, BuiltInValues) {
    struct Case {
        const char* name;
        double value;
    };
    // Colours keep red in the lowest byte and blue in the highest: c_orange is 64 * 65536 + 160 *
    // 256 + 255 = 4235519. Values may repeat between names, as ev_keyrelease and ev_user0 are both
    // 10, so each is looked up by name.
    const Case cases[] = {
        {"self", -1}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
        {"pr_trianglefan", 6},
        {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752},
        {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280},
        {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896},
        {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376},
        {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
        {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
        {"se_none", 0}, {"se_equalizer", 64}, {"fa_bottom", 2}, {"mb_any", -1}, {"mb_middle", 3},
        {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_return", 13}, {"vk_backspace", 8}, {"vk_left", 37},
        {"vk_printscreen", 44}, {"vk_f12", 123}, {"vk_numpad9", 105}, {"vk_divide", 111},
        {"vk_decimal", 110}, {"vk_rshift", 161}, {"vk_ralt", 165},
        {"gp_face1", 32769}, {"gp_axisrv", 32788},
        {"ev_step", 3}, {"ev_alarm", 2}, {"ev_collision", 4}, {"ev_keyrelease", 10},
        {"ev_global_release", 13}, {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21},
        {"ev_joystick2_left", 31}, {"ev_joystick2_button8", 43}, {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61}, {"ev_no_more_health", 9},
        {"ev_user0", 10}, {"ev_user15", 25}, {"ev_close_button", 30}, {"ev_gui", 64},
        {"dll_stdcall", 1}, {"fa_archive", 32},
        {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
        {"pt_shape_snow", 13}, {"ps_shape_line", 3}, {"ef_snow", 11}, {"display_portrait_flipped", 3},
        {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
        {"phy_joint_motor_torque", 9}, {"phy_joint_frequency", 18},
        {"phy_debug_render_collision_pairs", 64}, {"audio_falloff_exponent_distance_clamped", 6},
        {"audio_3d", 2}, {"ov_achievements", 5}, {"lb_disp_time_ms", 3}, {"ugc_result_success", 1},
        {"ugc_visibility_private", 2}, {"ugc_query_RankedByTextSearch", 11},
        {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Followed", 8},
        {"ugc_match_ControllerBindings", 11}, {"timezone_utc", 1},
    };
    for (const Case& c : cases) {
        const RValue* value = Code_Constant_Lookup(c.name);
        // The pointer is asserted before it is read, so a missing name stops the test with that
        // name in the message instead of a crash.
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->val.real, c.value) << c.name;
    }
    // The blend constant is known only by its "colour" spelling.
    EXPECT_EQ(Code_Constant_Lookup("bm_inv_dest_color"), nullptr);

    // pi is the float nearest to pi, widened.
    uint64_t bits;
    // The bits are copied out to compare the exact representation. A float has 23 fraction bits
    // against a double's 52, so after widening the lowest 29 bits are zero.
    memcpy(&bits, &Code_Constant_Lookup("pi")->val.real, 8);
    EXPECT_EQ(bits, 0x400921FB60000000u);
    EXPECT_EQ(Code_Constant_Lookup("pi")->val.real, 3.1415927410125732);

    // -6 is the built-in scope, which no scope constant names.
    for (int32_t i = 0; i < 6; ++i) EXPECT_NE(Code_Constant_ValueAt(i)->val.real, -6.0);
}

TEST_F(ConstantsTest, LookupIgnoresCaseAndFindDoesNot) {
    const RValue* loose = Code_Constant_Lookup("VK_Left");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->val.real, 37);
    // The whole name must match: a known name with one letter more is not found.
    EXPECT_EQ(Code_Constant_Lookup("vk_lefts"), nullptr);
    EXPECT_EQ(Code_Constant_Lookup(""), nullptr);
    EXPECT_EQ(Code_Constant_Lookup(nullptr), nullptr);

    RValue out;
    // A miss is reported twice, by the false result and by a real -1 that replaces the old value.
    // A null name counts as a miss too.
    EXPECT_FALSE(Find("VK_LEFT", &out));
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    EXPECT_EQ(out.val.real, -1);
    EXPECT_TRUE(Find("vk_left", &out));
    EXPECT_EQ(out.val.real, 37);
    EXPECT_FALSE(Find(nullptr, &out));
    EXPECT_EQ(out.val.real, -1);
}

TEST_F(ConstantsTest, TheLatestDefinitionWins) {
    // Both calls add entries at the end and leave the built-in c_red in place, so the count goes
    // from 414 to 416 and the newest match has to win.
    Code_Constant_AddReal("c_red", 7);
    Code_Constant_AddString("C_RED", "text");
    // Lookup ignores case, so the string entry is the latest for it; Find matches "c_red" exactly.
    EXPECT_STREQ(RValue_GetCString(Code_Constant_Lookup("c_red")), "text");
    RValue out;
    ASSERT_TRUE(Find("c_red", &out));
    EXPECT_EQ(out.val.real, 7);
    ASSERT_TRUE(Find("C_RED", &out));
    EXPECT_STREQ(RValue_GetCString(&out), "text");
    // The last search left a string in the value, and its reference is released here.
    RValue_Free(&out);
    EXPECT_EQ(Code_Constant_Count(), 416);  // the old entries stay
}

TEST_F(ConstantsTest, ResourcesComeFirstInTheirFixedOrder) {
    // Each kind against the one after it: the earlier table answers. (Scripts, between time lines and
    // rooms, are checked with a loaded game below.)
    const ResourceKind order[] = {RESOURCE_SPRITE, RESOURCE_SOUND,  RESOURCE_OBJECT,   RESOURCE_AUDIO,
                                  RESOURCE_BACKGROUND, RESOURCE_PATH, RESOURCE_FONT, RESOURCE_TIMELINE,
                                  RESOURCE_ROOM,   RESOURCE_SHADER};
    // Checking neighbours is enough to fix the order of a chain: ten kinds give nine pairs, with k
    // from 0 to 8.
    for (size_t k = 0; k + 1 < std::size(order); ++k) {
        SCOPED_TRACE(k);
        // Without this the sprite named in the first round would still answer 10 in the second,
        // where 11 from the sound is expected.
        ClearResourceNames();
        // The later kind gets index 20 and the earlier one 10 + k, at most 18, so the number found
        // tells which table answered. The later kind is also filled first, so order of insertion
        // cannot explain the result.
        SetResourceName(order[k + 1], 20, "c_red");
        SetResourceName(order[k], 10 + static_cast<int32_t>(k), "c_red");
        RValue out;
        ASSERT_TRUE(Find("c_red", &out));
        EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
        EXPECT_EQ(out.val.real, 10 + static_cast<double>(k));
    }
    ClearResourceNames();
    // Shaders are the last kind in the order, so every earlier table has been passed without a hit
    // when this one answers.
    SetResourceName(RESOURCE_SHADER, 0, "c_red");
    RValue out;
    ASSERT_TRUE(Find("c_red", &out));
    EXPECT_EQ(out.val.real, 0) << "index 0 is a hit";
    // Lookup never asks the resources.
    EXPECT_EQ(Code_Constant_Lookup("c_red")->val.real, 255);
}

TEST_F(ConstantsTest, ValidNames) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The check itself does not trim: a blank at either end makes the name invalid, and
    // Code_Constant_Define removes such blanks beforehand. Digits are allowed after the first
    // character, and letters outside ASCII are refused.
    const Case cases[] = {
        {"", false}, {"1abc", false}, {"a-b", false}, {" a", false}, {"a ", false}, {"\xc3\xa9t\xc3\xa9", false},
        {"a\xc3\xa9", false}, {"_", true}, {"a1", true}, {"A_b", true}, {"__9", true}, {"Z", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.text), c.valid) << '"' << c.text << '"';
    EXPECT_FALSE(Code_Constant_IsValidName(nullptr));
}

TEST_F(ConstantsTest, DefineTurnsValueTextsIntoValues) {
    struct Case {
        const char* name;
        const char* text;
        bool isString;
        double real;
        const char* string;
    };
    // Texts are tried as numbers, quoted strings and names of known constants, and what fits none
    // of these is kept as it stands. "$FF" gives 255 and "0x1a" gives 16 + 10 = 26, while "c_red +
    // 1" is not calculated and stays text. A null text becomes the empty string.
    const Case cases[] = {
        {"k_int", "42", false, 42, nullptr},
        {"k_float", " 1.5e3 ", false, 1500, nullptr},
        {"k_negative", "-0.25", false, -0.25, nullptr},
        {"k_dollar_hex", "$FF", false, 255, nullptr},
        {"k_hex", "0x1a", false, 26, nullptr},
        {"k_quoted", "\"hi there\"", true, 0, "hi there"},
        {"k_single", "'x'", true, 0, "x"},
        {"k_constant", "c_red", false, 255, nullptr},
        {"k_earlier", "k_int", false, 42, nullptr},
        {"k_comma", "1,5", true, 0, "1,5"},
        {"k_expression", "c_red + 1", true, 0, "c_red + 1"},
        {"k_empty", "", true, 0, ""},
        {"k_null", nullptr, true, 0, ""},
        {"k_bad_hex", "$FG", true, 0, "$FG"},
        {"  k_trimmed\t", "1", false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Code_Constant_Define(c.name, c.text));
        // A definition is added at the end, so the entry just made is the last one. The rows share
        // one table, which is how k_earlier can take its 42 from the k_int of the first row.
        const RValue* value = Code_Constant_ValueAt(Code_Constant_Count() - 1);
        if (c.isString) {
            ASSERT_EQ(RValue_Kind(value), VALUE_STRING);
            EXPECT_STREQ(RValue_GetCString(value), c.string);
        } else {
            ASSERT_EQ(RValue_Kind(value), VALUE_REAL);
            EXPECT_EQ(value->val.real, c.real);
        }
    }
    // This relies on the row with blanks and a tab around its name being the last of the cases.
    EXPECT_STREQ(Code_Constant_NameAt(Code_Constant_Count() - 1), "k_trimmed");
}

TEST_F(ConstantsTest, NumberTextIgnoresTheUserLocale) {
    const char* previous = setlocale(LC_ALL, nullptr);
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale is changed.
    std::string saved = previous ? previous : "C";
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale here";
    bool defined = Code_Constant_Define("k_half", "0.5") && Code_Constant_Define("k_comma", "0,5");
    // The locale is restored before anything is asserted, because a failed ASSERT leaves the
    // function and would carry the German locale into later tests.
    setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(defined);
    EXPECT_EQ(Code_Constant_Lookup("k_half")->val.real, 0.5);
    // A comma is not a decimal point even where the locale says so, and the text is kept as a
    // string.
    EXPECT_EQ(RValue_Kind(Code_Constant_Lookup("k_comma")), VALUE_STRING);
}

class InvalidNameTest : public ConstantsTest {
protected:
    void SetUp() override {
        // The base SetUp builds the constants table, which an override would otherwise skip.
        ConstantsTest::SetUp();
        // The box falls back to standard error without a display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

TEST_F(InvalidNameTest, AnInvalidNameIsShownAndRefused) {
    // The loop below uses only EXPECT checks, so it runs to its end even after a failure and the
    // saved switches are put back.
    RunnerSwitches saved = g_Platform.switches;
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "box");
        g_Platform.switches.headless = headless;
        int32_t before = Code_Constant_Count();
        testing::internal::CaptureStderr();
        // The blanks are trimmed before the name is checked, so the message quotes 1abc without
        // them. The name is refused for its leading digit, and the table keeps its size.
        bool defined = Code_Constant_Define("  1abc ", "3");
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(defined);
        EXPECT_EQ(Code_Constant_Count(), before);
        EXPECT_NE(shown.find("Constant name 1abc  is not valid."), std::string::npos) << shown;
    }
    g_Platform.switches = saved;
}

TEST_F(InvalidNameTest, PrepareDefinesTheGameConstantsUntilTheFirstInvalidOne) {
    Options_AddConstant("VersionMajor", "2");
    Options_AddConstant("speed_max", "12.5");
    ASSERT_TRUE(Code_Constant_Prepare());
    EXPECT_EQ(Code_Constant_Lookup("speed_max")->val.real, 12.5);

    // The options' list is emptied so the second run meets only the three names below. The
    // constants already defined from the first run stay in the table.
    Options_ClearConstants();
    Options_AddConstant("first", "1");
    // Trimming works only at the ends, so the blank inside this name makes it invalid.
    Options_AddConstant("bad name", "2");
    Options_AddConstant("third", "3");
    testing::internal::CaptureStderr();
    // Definitions are made in order and stop at the refused one: "first" stays defined although
    // the result is false, and "third" is not reached.
    EXPECT_FALSE(Code_Constant_Prepare());
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Constant name bad name  is not valid."), std::string::npos) << shown;
    EXPECT_NE(Code_Constant_Lookup("first"), nullptr);
    EXPECT_EQ(Code_Constant_Lookup("third"), nullptr);
}

TEST_F(ConstantsTest, StoredArraysBelongToTheTableAndSurviveItsGrowth) {
    // An array whose making value is gone has no owner; the table entry takes it.
    RValue maker = Real(0);
    RValue element = Real(5);
    // Writing element 3 turns the plain number into an array whose owner is this value.
    ASSERT_TRUE(Array_SetElement(&maker, &element, 3));
    RValue shared;
    RValue_SetUndefined(&shared);
    // The copy shares the array, so freeing the maker next leaves the array alive but without its
    // owner.
    RValue_CopyNew(&shared, &maker);
    RValue_Free(&maker);
    Code_Constant_Add("k_array", &shared);
    RValue_Free(&shared);  // the table keeps its reference
    // Two thousand further entries against the 414 built-in ones make the table grow while it
    // holds the array.
    for (int i = 0; i < 2000; ++i) Code_Constant_AddReal(("filler" + std::to_string(i)).c_str(), i);

    // The entry is looked up after the growth, so the pointer is to its present place in the
    // table.
    RValue* stored = Code_Constant_Lookup("k_array");
    ASSERT_NE(stored, nullptr);
    RValue copy;
    RValue_SetUndefined(&copy);
    RValue_CopyNew(&copy, stored);
    RValue changed = Real(9);
    ASSERT_TRUE(Array_SetElement(&copy, &changed, 3));  // a holder that is not the owner copies first
    RValue read;
    RValue_SetUndefined(&read);
    // The write of 9 went to the copy's own array, so the stored element must still read 5. Had
    // the entry not become the owner, the two could not be told apart this way.
    ASSERT_TRUE(Array_GetElement(&read, stored, 3));
    EXPECT_EQ(read.val.real, 5);
    RValue_Free(&copy);
}

TEST_F(ConstantsTest, FreeAllEmptiesTheTableAndARestartBuildsItAgain) {
    Code_Constant_AddString("k_text", "kept");
    Code_Constant_FreeAll();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_EQ(Code_Constant_Lookup("c_red"), nullptr);
    RValue out;
    // With the table empty even a built-in name is a miss, since no resource has that name here.
    EXPECT_FALSE(Find("c_red", &out));
    Code_Constant_Init();
    // A rebuilt table holds the built-in constants alone: the count is 414 again and the added
    // k_text is gone.
    EXPECT_EQ(Code_Constant_Count(), 414);
    EXPECT_EQ(Code_Constant_Lookup("k_text"), nullptr);
}

}  // namespace

namespace {

// Scripts come from a real data file, so their place in the order is checked with a loaded game.
class ConstantsWithScriptsTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        gamedata::LoadTest::SetUp();
        CompositionRoot_Install();
        Code_Constant_Init();
    }
    // This undoes SetUp in reverse: the constants and resource names go first, while what the base
    // fixture set up still stands, and the base TearDown comes last.
    void TearDown() override {
        Code_Constant_FreeAll();
        ClearResourceNames();
        gamedata::LoadTest::TearDown();
    }
};

TEST_F(ConstantsWithScriptsTest, ScriptsAnswerAfterTimeLinesAndBeforeRooms) {
    // The null entry takes script index 0, so the script named c_red has index 1. That result
    // differs from the constant's 255 and from the room and time line indices used below.
    ASSERT_TRUE(BuildAndLoad(R"({
      "bytecode_version": 16, "header": {"name": "Names", "flags": 0},
      "codes": [{"name": "csl_Script_a", "locals": [], "args": 0, "asm": ["exit.i"]}],
      "scripts": [null, {"name": "c_red", "code": "csl_Script_a"}]
    })")) << LoadErrorText();
    // The search is called directly here, without the other fixture's helper that fills the value
    // beforehand, so the value is given a defined state first.
    RValue out;
    RValue_SetUndefined(&out);
    ASSERT_TRUE(Code_Constant_Find("c_red", &out));
    EXPECT_EQ(out.val.real, 1) << "the script's index, not the constant";

    SetResourceName(RESOURCE_ROOM, 7, "c_red");
    ASSERT_TRUE(Code_Constant_Find("c_red", &out));
    EXPECT_EQ(out.val.real, 1);
    // The names pile up: the script at 1 and the room at 7 still exist when the time line is
    // added, so an answer of 4 shows that time lines are asked before both.
    SetResourceName(RESOURCE_TIMELINE, 4, "c_red");
    ASSERT_TRUE(Code_Constant_Find("c_red", &out));
    EXPECT_EQ(out.val.real, 4);
}

}  // namespace
