// The graphics-table rows whose routines sit behind slot records: the skeleton rows answer as a game
// without skeleton sprites, and the tile rows act on no room until the world is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/builtins_sprite.h"
#include "assets/slots.h"
#include "shell/composition_root.h"
#include "skeleton/slots.h"
#include "world/room.h"
#include "world/world_state.h"
#include "../script/builtins_call.h"

namespace {

using builtintest::Call;
using scripttest::ErrorOf;
using scripttest::Real;
using scripttest::String;

class GraphicsSlotRows : public ::testing::Test {
protected:
    void SetUp() override {
        g_Platform.switches.headless = true;
        Code_Function_Clear();
        Function_Graphics_Init();
    }
    void TearDown() override {
        Code_Function_Clear();
        CompositionRoot_Install();
    }
};

TEST_F(GraphicsSlotRows, SkeletonRowsAnswerAsAGameWithoutSkeletons) {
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
        for (int32_t i = 0; i < Code_Function_Get(id)->argCount; ++i) args.push_back(i < 2 ? String("a") : Real(0));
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
        double result = 0;
        std::string error = ErrorOf([&] { result = builtintest::CallReal(name, {Real(0), Real(0)}); });
        EXPECT_NE(error.find(message), std::string::npos) << name << ": " << error;
        EXPECT_EQ(result, -1) << name;
    }
}

TEST_F(GraphicsSlotRows, SkeletonRowsCallWhatTheSlotHoldsAtTheTimeOfTheCall) {
    g_SkeletonSlots.animationGet = [](RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
        Result_Real(result, 100 + argc);
    };
    EXPECT_EQ(builtintest::CallReal("skeleton_animation_get"), 100);
    EXPECT_EQ(builtintest::CallReal("skeleton_animation_get_ext", {Real(3)}), 101) << "one routine for both names";
    g_SkeletonSlots = SkeletonSlots{};
    EXPECT_EQ(Call("skeleton_animation_get").kind(), static_cast<uint32_t>(VALUE_STRING));
}

TEST_F(GraphicsSlotRows, TileRowsActOnNoRoomUntilTheWorldIsInstalled) {
    CRoom room;
    RoomTile tile;
    tile.id = 5;
    room.tiles.push_back(tile);
    g_World.room.current = &room;
    g_AssetsSlots.tiles = AssetsTileRoutines{};
    EXPECT_EQ(builtintest::CallReal("tile_get_count"), 0);
    Call("tile_delete", {Real(5)});
    EXPECT_EQ(room.tiles.size(), 1u);
    CompositionRoot_Install();
    EXPECT_EQ(builtintest::CallReal("tile_get_count"), 1);
    Call("tile_delete", {Real(5)});
    EXPECT_TRUE(room.tiles.empty());
    g_World.room.current = nullptr;
}

}  // namespace
