// The built-in families register in their fixed start-up order, so built-in indices are stable.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "script/function_table.h"
#include "services/services_state.h"
#include "shell/function_families.h"
#include "shell/gamepad.h"
#include "shell/modules.h"

namespace {

// Where the runs of one family fail to tile its rows from 0 on: a run that starts past the previous run's
// end leaves a gap, one that starts before it overlaps. One line a fault; empty when every family tiles.
std::string TilingFaults(const std::vector<const BuiltinRun*>& runs) {
    std::map<int, std::vector<const BuiltinRun*>> families;
    for (const BuiltinRun* run : runs) families[static_cast<int>(run->family)].push_back(run);
    std::string faults;
    for (auto& [family, list] : families) {
        std::stable_sort(list.begin(), list.end(),
                         [](const BuiltinRun* a, const BuiltinRun* b) { return a->position < b->position; });
        size_t end = 0;
        for (const BuiltinRun* run : list) {
            const char* first = run->count ? run->rows[0].name : "(empty run)";
            if (run->position > end) {
                faults += "family " + std::to_string(family) + ": rows " + std::to_string(end) + ".." +
                          std::to_string(run->position) + " missing before " + first + "\n";
            } else if (run->position < end) {
                faults += "family " + std::to_string(family) + ": " + first + " at " +
                          std::to_string(run->position) + " overlaps rows up to " + std::to_string(end) + "\n";
            }
            end = std::max(end, run->position + run->count);
        }
    }
    return faults;
}

}  // namespace

// Every module's runs, the conditional ones included, fill each family's rows from 0 with no gap and no
// overlap: a run placed at the wrong position would move every later built-in's index.
TEST(FunctionFamilies, RunsTileEachFamilyWithoutGapOrOverlap) {
    const std::vector<const BuiltinRun*> runs = Modules_BuiltinRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(TilingFaults(runs), "");

    // The check itself, on a small family: a gap, then an overlap, are each reported.
    constexpr BuiltinEntry kRows[] = {{"a", nullptr, 0, 0}, {"b", nullptr, 0, 0}, {"c", nullptr, 0, 0}};
    const BuiltinRun whole = Builtin_Run(BuiltinFamily::kGame, 0, std::span(kRows, 2));
    const BuiltinRun next = Builtin_Run(BuiltinFamily::kGame, 2, std::span(kRows + 2, 1));
    const BuiltinRun gap = Builtin_Run(BuiltinFamily::kGame, 3, std::span(kRows + 2, 1));
    const BuiltinRun overlap = Builtin_Run(BuiltinFamily::kGame, 1, std::span(kRows + 2, 1));
    const BuiltinRun late = Builtin_Run(BuiltinFamily::kMath, 1, std::span(kRows, 1));
    EXPECT_EQ(TilingFaults({&next, &whole}), "");
    EXPECT_EQ(TilingFaults({&whole, &gap}), "family 0: rows 2..3 missing before c\n");
    EXPECT_EQ(TilingFaults({&whole, &overlap}), "family 0: c at 1 overlaps rows up to 2\n");
    EXPECT_EQ(TilingFaults({&late}), "family 1: rows 0..1 missing before a\n");
}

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
    Gamepad_Shutdown();
}
