// The graphics-table rows of the skeleton and world modules: the skeleton rows answer as a game without
// skeleton sprites, and the legacy tile rows act on the current room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/composition_root.h"
#include "support/builtin_family.h"
#include "world/room.h"
#include "world/world_state.h"
#include "../script/builtins_call.h"

namespace {

using builtintest::Call;
using scripttest::ErrorOf;
using scripttest::Real;
using scripttest::String;

// Each test starts with a function table that holds only the kGraphic family, so a name found by
// Code_Function_Find was registered by that family. TearDown empties the table again before
// CompositionRoot_Install runs, so the narrowed table does not outlive the test.
class SkeletonAndTileRows : public ::testing::Test {
protected:
    void SetUp() override {
        g_Platform.switches.headless = true;
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }
    void TearDown() override {
        Code_Function_Clear();
        CompositionRoot_Install();
    }
};

TEST_F(SkeletonAndTileRows, SkeletonRowsAnswerAsAGameWithoutSkeletons) {
    // kZero and kMinusOne stand for the reals 0 and -1, kNoText for an empty string. The kind is
    // checked as well as the value, so a real 0 cannot pass for missing text.
    enum Answer { kZero, kMinusOne, kNoText };
    const struct {
        const char* name;
        Answer answer;
    } rows[] = {
        {"skeleton_animation_set", kZero},          {"skeleton_animation_get", kNoText},
        {"skeleton_animation_mix", kMinusOne},      {"skeleton_animation_set_ext", kMinusOne},
        {"skeleton_animation_get_ext", kNoText},    {"skeleton_animation_get_duration", kZero},
        {"skeleton_animation_clear", kZero},        {"skeleton_skin_set", kMinusOne},
        {"skeleton_skin_get", kNoText},             {"skeleton_attachment_set", kMinusOne},
        {"skeleton_attachment_get", kNoText},       {"skeleton_attachment_create", kMinusOne},
        {"skeleton_collision_draw_set", kMinusOne}, {"skeleton_bone_data_get", kMinusOne},
        {"skeleton_bone_data_set", kMinusOne},      {"skeleton_bone_state_get", kMinusOne},
        {"skeleton_bone_state_set", kMinusOne},     {"draw_skeleton", kMinusOne},
        {"draw_skeleton_time", kMinusOne},          {"draw_skeleton_collision", kMinusOne},
    };
    for (const auto& row : rows) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        std::vector<RValue> args;
        // The drawing rows read their arguments before looking for the sprite: a sprite index, then the
        // animation (and skin) names.
        const std::string name = row.name;
        // The search from position 0 matches only at the start of the name, so it tells the
        // drawing rows from the rest. For draw_skeleton_collision this gives first 1 and names 1:
        // argument 1 is the text "a" and the others are 0. For draw_skeleton arguments 1 and 2 are
        // text, and for the skeleton_ rows arguments 0 and 1.
        const int32_t names = name.rfind("draw_", 0) != 0 ? 2 : name == "draw_skeleton_collision" ? 1 : 2;
        const int32_t first = name.rfind("draw_", 0) == 0 ? 1 : 0;
        // The argument count comes from the registered row, so the call matches what the table
        // declares. A count of zero or less leaves the list empty.
        for (int32_t i = 0; i < Code_Function_Get(id)->argCount; ++i) {
            args.push_back(i >= first && i < first + names ? String("a") : Real(0));
        }
        // The error text is compared after the call, so a row that gives the right answer but also
        // reports an error still fails.
        std::string error = ErrorOf([&] {
            builtintest::Result r = Call(row.name, args);
            if (row.answer == kNoText) {
                EXPECT_EQ(r.kind(), static_cast<uint32_t>(VALUE_STRING)) << row.name;
                EXPECT_EQ(r.text(), "") << row.name;
            } else {
                EXPECT_EQ(r.kind(), static_cast<uint32_t>(VALUE_REAL)) << row.name;
                EXPECT_EQ(r.real(), row.answer == kZero ? 0.0 : -1.0) << row.name;
            }
        });
        EXPECT_EQ(error, "") << row.name;
    }
    // The lists report that the sprite is not a skeleton (the slot list under its older name).
    const std::pair<const char*, const char*> lists[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    for (const auto& [name, message] : lists) {
        // Starting at 0 makes the later check for -1 prove that the call came back with an answer
        // after its report; a call that never returned would leave 0 here.
        double result = 0;
        std::string error = ErrorOf([&] { result = builtintest::CallReal(name, {Real(0), Real(0)}); });
        EXPECT_NE(error.find(message), std::string::npos) << name << ": " << error;
        EXPECT_EQ(result, -1) << name;
    }
}

TEST_F(SkeletonAndTileRows, BothAnimationGetNamesShareOneRoutine) {
    int32_t get = -1, getExt = -1;
    ASSERT_TRUE(Code_Function_Find("skeleton_animation_get", &get));
    ASSERT_TRUE(Code_Function_Find("skeleton_animation_get_ext", &getExt));
    // Comparing the routine pointers shows that the two names cannot drift apart in behaviour,
    // which equal answers alone would not.
    EXPECT_EQ(Code_Function_Get(get)->routine, Code_Function_Get(getExt)->routine) << "one routine for both names";
}

TEST_F(SkeletonAndTileRows, TileRowsActOnTheCurrentRoom) {
    CRoom room;
    RoomTile tile;
    // The id differs from the tile's position in the list, which is 0, so tile_delete has to match
    // on the id to empty the room.
    tile.id = 5;
    room.tiles.push_back(tile);
    // The world points at a room on this test's stack, so the pointer must be cleared before the
    // test ends. The checks between are EXPECT, not ASSERT, so a failed one still reaches that
    // reset.
    g_World.room.current = &room;
    EXPECT_EQ(builtintest::CallReal("tile_get_count"), 1);
    Call("tile_delete", {Real(5)});
    EXPECT_TRUE(room.tiles.empty());
    g_World.room.current = nullptr;
}

}  // namespace
