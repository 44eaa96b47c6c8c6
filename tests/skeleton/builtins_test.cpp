// The skeleton built-ins: initial results without a skeleton, animation, track, attachment and bone
// calls on the calling instance's skeleton, and the lists of a skeleton sprite with their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "script/builtin.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton/slots.h"
#include "skeleton_fixture.h"
#include "support/builtin_family.h"
#include "support/test_support.h"

namespace {

// The one index the slot lambdas answer for. Any other number given as a sprite gets null from
// them, which is how the error cases come to have a sprite without a skeleton.
constexpr int32_t kSprite = 7;

// The lambdas in WithSkeleton capture nothing, so they reach the test's objects through these two
// globals. g_sprite only borrows the fixture's member, while g_skeleton owns its object, which
// TearDown deletes.
CSkeletonSprite* g_sprite = nullptr;
CSkeletonInstance* g_skeleton = nullptr;

RValue Real(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}
// The caller must pass the result to RValue_Free. Call does that for its arguments; a value used
// outside Call, such as the map key in the list test, is freed by hand.
RValue Text(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_MakeString(&v, s);
    return v;
}

class SkeletonBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        CompositionRoot_Install();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        // The list test relies on the order of the names here: turn before wave, default before
        // red, body before hand. Slot body has no attachment on purpose, and skin red is empty.
        const char* rig = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
            "slots": [{"name": "body", "bone": "root"}, {"name": "hand", "bone": "arm", "attachment": "square"}],
            "skins": {"default": {"hand": {"square": {"width": 4, "height": 4}}}, "red": {}},
            "animations": {"turn": {}, "wave": {}}})";
        // The order is fixed: the reader is created from the atlas, and the reader then parses the
        // rig into the data.
        sprite.atlas = Atlas_Create(sktest::kAtlas, static_cast<int32_t>(std::strlen(sktest::kAtlas)), "", 0);
        sprite.reader = SkeletonJson_Create(sprite.atlas);
        sprite.data = SkeletonJson_ReadSkeletonData(sprite.reader, rig, std::strlen(rig));
        ASSERT_TRUE(sprite.IsValid()) << sprite.reader->error;
        g_sprite = &sprite;
        self = new CInstance(0, 0, 100001, -1, false);
        ClearError();
    }
    // Runs before the fixture's members are destroyed, so the skeleton goes while the sprite it
    // was built from still exists. Nulling g_skeleton matters because a test without WithSkeleton
    // also reaches the delete, which does nothing on null.
    void TearDown() override {
        delete self;
        delete g_skeleton;
        g_skeleton = nullptr;
        g_sprite = nullptr;
        // Blanked before the install below, so that anything the install puts into the slots stays
        // there.
        g_SkeletonSlots = SkeletonSlots{};
        CompositionRoot_Install();
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        // The tests never free the lists and maps they create; this does it for them.
        Ds_FreeAll();
        ClearError();
    }
    // Gives the instance a skeleton of the sprite, and the sprite index kSprite.
    void WithSkeleton() {
        // Call it at most once per test, as a second call would overwrite the only pointer to the
        // first skeleton.
        g_skeleton = new CSkeletonInstance(&sprite);
        // The instance argument is ignored: every instance gets the same skeleton.
        g_SkeletonSlots.instanceSkeleton = [](CInstance*) { return g_skeleton; };
        g_SkeletonSlots.spriteSkeleton = [](int32_t i) { return i == kSprite ? g_sprite : nullptr; };
        g_SkeletonSlots.spriteName = [](int32_t i) -> const char* { return i == kSprite ? "spr" : nullptr; };
    }
    // Clears the last error first, so LastError afterwards speaks of this call alone. The instance
    // is passed as both self and other. The arguments are freed here, but the returned value
    // belongs to the caller.
    RValue Call(const char* name, std::vector<RValue> args = {}) {
        ClearError();
        RValue r = cltest::CallBuiltinByName(name, args, self, self);
        for (RValue& a : args) RValue_Free(&a);
        return r;
    }
    double CallReal(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        // NaN equals nothing, itself included, so a result of another kind fails any EXPECT_EQ.
        const double d = RValue_Kind(&r) == VALUE_REAL ? r.val.real : NAN;
        RValue_Free(&r);
        return d;
    }
    std::string CallText(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        // Keeps three outcomes apart: a string without a text pointer, an empty string, and a
        // value that is no string.
        std::string s = RValue_Kind(&r) == VALUE_STRING ? (RValue_GetCString(&r) ? RValue_GetCString(&r) : "<no text>")
                                                        : "<not a string>";
        RValue_Free(&r);
        return s;
    }
    static void ClearError() {
        g_Script.errors.errorsFinal = false;
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }
    static std::string LastError() { return cltest::LastErrorText(); }

    CSkeletonSprite sprite;
    CInstance* self = nullptr;
};

TEST_F(SkeletonBuiltins, WithoutASkeletonEachCallKeepsItsInitialResult) {
    struct Case {
        const char* name;
        const char* kinds;  // s a text, n a number, per argument
        double result;
    };
    const Case cases[] = {{"skeleton_animation_set", "s", 0},        {"skeleton_animation_set_ext", "sn", -1},
                          {"skeleton_animation_get_duration", "s", 0}, {"skeleton_animation_clear", "n", 0},
                          {"skeleton_skin_set", "sn", -1},            {"skeleton_attachment_set", "ss", -1},
                          {"skeleton_attachment_create", "snnnnnnn", -1}, {"skeleton_collision_draw_set", "n", -1},
                          {"skeleton_bone_data_get", "sn", -1},       {"skeleton_bone_state_set", "sn", -1},
                          {"skeleton_animation_mix", "ssn", -1},      {"draw_skeleton", "nssnnnnnnnn", -1}};
    for (const Case& c : cases) {
        std::vector<RValue> args;
        // Builds the arguments from the letters: "sn" becomes the text "turn" and the real 0.
        for (const char* k = c.kinds; *k; ++k) args.push_back(*k == 's' ? Text("turn") : Real(0));
        EXPECT_EQ(CallReal(c.name, std::move(args)), c.result) << c.name;
    }
    EXPECT_EQ(CallText("skeleton_animation_get"), "<no text>");
    EXPECT_EQ(CallText("skeleton_skin_get"), "<no text>");
}

TEST_F(SkeletonBuiltins, AnimationsTracksSkinsAndAttachmentsOfTheCallingInstance) {
    WithSkeleton();
    // Starts away from 0, so the reset by skeleton_animation_set shows.
    self->i_imageindex = 12;
    EXPECT_EQ(CallReal("skeleton_animation_set", {Text("wave")}), 1);
    EXPECT_EQ(self->i_imageindex, 0);
    EXPECT_EQ(CallText("skeleton_animation_get"), "wave");
    EXPECT_EQ(CallText("skeleton_animation_get_ext", {Real(0)}), "wave");
    EXPECT_EQ(CallText("skeleton_animation_get_ext", {Real(5)}), "");
    // Track indices from scripts: negative ones and those past the cap are refused, nothing grows.
    EXPECT_EQ(CallReal("skeleton_animation_set_ext", {Text("turn"), Real(-1)}), -1);
    // 2e9 still fits an int32_t, whose largest value is 2147483647, so it is refused as an index
    // and not lost in conversion.
    EXPECT_EQ(CallReal("skeleton_animation_set_ext", {Text("turn"), Real(2e9)}), -1);
    EXPECT_EQ(g_skeleton->state->tracks.size(), 1u);
    EXPECT_EQ(CallReal("skeleton_animation_set_ext", {Text("turn"), Real(2)}), 1);
    EXPECT_EQ(CallText("skeleton_animation_get_ext", {Real(2)}), "turn");
    // The result is 0 for track 2 and for -7 alike, so only the following read shows that the
    // track was cleared.
    EXPECT_EQ(CallReal("skeleton_animation_clear", {Real(2)}), 0);
    EXPECT_EQ(CallText("skeleton_animation_get_ext", {Real(2)}), "");
    EXPECT_EQ(CallReal("skeleton_animation_clear", {Real(-7)}), 0);

    EXPECT_EQ(CallText("skeleton_skin_get"), "default");
    EXPECT_EQ(CallReal("skeleton_skin_set", {Text("red"), Real(0)}), 1);
    EXPECT_EQ(CallText("skeleton_skin_get"), "red");

    // Skin red holds no attachments, yet the hand keeps the square it had under the default skin.
    EXPECT_EQ(CallText("skeleton_attachment_get", {Text("hand"), Real(0)}), "square");
    // A real names a sprite; without a sprite of that index the slot is emptied.
    EXPECT_EQ(CallReal("skeleton_attachment_set", {Text("hand"), Real(-1)}), 1);
    EXPECT_EQ(CallText("skeleton_attachment_get", {Text("hand"), Real(0)}), "");
    EXPECT_EQ(CallReal("skeleton_attachment_set", {Text("hand"), Text("square")}), 1);
    EXPECT_EQ(CallText("skeleton_attachment_get", {Text("hand"), Real(0)}), "square");

    EXPECT_EQ(CallReal("skeleton_collision_draw_set", {Real(1)}), 1);
    EXPECT_TRUE(g_skeleton->collisionDraw);
    const int32_t map = DsMap_Create();
    EXPECT_EQ(CallReal("skeleton_bone_data_get", {Text("arm"), Real(map)}), 1);
    // Each failing call has one bad argument: here the map, next the bone.
    EXPECT_EQ(CallReal("skeleton_bone_data_get", {Text("arm"), Real(-3)}), 0);
    EXPECT_EQ(CallReal("skeleton_bone_state_get", {Text("nope"), Real(map)}), 0);
}

TEST_F(SkeletonBuiltins, ListsOfASkeletonSpriteAndTheirErrors) {
    WithSkeleton();
    const int32_t list = DsList_Create();
    // The list calls return -1 on success as well, so success is judged by what the list holds.
    EXPECT_EQ(CallReal("skeleton_animation_list", {Real(kSprite), Real(list)}), -1);
    EXPECT_EQ(CallReal("skeleton_skin_list", {Real(kSprite), Real(list)}), -1);
    EXPECT_EQ(CallReal("skeleton_slot_data", {Real(kSprite), Real(list)}), -1);
    CDS_List* l = DsList_FromIndex(list);
    // Each call appends to the same list: 2 animations, 2 skins, then 2 slot maps.
    ASSERT_EQ(l->Size(), 6);
    const char* expected[] = {"turn", "wave", "default", "red"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(RValue_GetCString(l->GetItem(i)), expected[i]) << i;
    // Slot maps: the slot without a setup attachment says "(none)".
    CDS_Map* body = DsMap_FromIndex(static_cast<int32_t>(l->GetItem(4)->val.real));
    ASSERT_NE(body, nullptr);
    RValue key = Text("attachment");
    EXPECT_STREQ(RValue_GetCString(&body->Find(&key)->value), "(none)");
    RValue_Free(&key);

    struct ErrorCase {
        const char* name;
        int32_t sprite, list;
        const char* message;
    };
    // As -1 is also the result of a successful call, the message is what proves the failure. It
    // need only occur within the error text. The index list + 40 lies well past the single list
    // made here.
    const ErrorCase errors[] = {
        {"skeleton_animation_list", 3, list, "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", -1, list, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", 3, list, "skeleton_slot_map: Sprite is not a Skeleton"},
        {"skeleton_animation_list", kSprite, list + 40, "Data structure with index does not exist."},
    };
    for (const ErrorCase& e : errors) {
        EXPECT_EQ(CallReal(e.name, {Real(e.sprite), Real(e.list)}), -1) << e.name;
        EXPECT_NE(LastError().find(e.message), std::string::npos) << e.name << ": " << LastError();
    }
}

}  // namespace
