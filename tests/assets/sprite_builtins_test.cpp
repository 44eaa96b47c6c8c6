// The sprite built-ins as compiled code calls them: drawing from draw events (frame choice from
// image_index, the room region, missing and unsupported sprites), texture queries, and the resource
// family's sprite routines with their results, messages and saved files.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "assets/builtins_sprite.h"
#include "assets/slots.h"
#include "assets/sprite_runtime.h"
#include "assets/texture_uvs.h"
#include "graphics/bitmap32.h"
#include "graphics/image_png_writer.h"
#include "graphics/save_folders.h"
#include "graphics/slots.h"
#include "script/array.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/script_fixtures.h"
#include "sprite_draw_fixture.h"
#include "world/builtins_resource.h"
#include "world/room.h"
#include "world/world_state.h"
#include "support/builtin_family.h"

namespace {

using scripttest::Real;
using scripttest::String;

// Every test derives its numbers from this frame size: four frames side by side make the 32 x 6
// strip, and a box over the whole frame ends at column 7 and row 5.
constexpr int32_t kFrameW = 8, kFrameH = 6;

// A one-row array of the values (taken over).
RValue Array(std::vector<RValue> values) {
    // The value is turned into an array by hand. The kind and the array pointer have to be in
    // place before Array_GetElementForWrite can be asked for slots of it.
    RValue v;
    RValue_SetUndefined(&v);
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    v.val.array = Array_Create(&v);
    // A bare column number addresses row 0, so the values land in one row in their given order,
    // position 0 first.
    for (size_t i = 0; i < values.size(); ++i) {
        RValue* slot = Array_GetElementForWrite(&v, static_cast<int32_t>(i));
        *slot = values[i];
    }
    return v;
}

// Anything but a one-row array gives an empty list, so a wrong result fails the caller's
// comparison instead of crashing the test. The items are read as reals without a look at their
// kind, so use it only for arrays of numbers.
std::vector<double> RealsOf(const RValue& v) {
    std::vector<double> out;
    // The kind is tested before val.array is followed, because val holds reals and pointers for
    // values of other kinds.
    if (RValue_Kind(&v) != VALUE_ARRAY || !v.val.array || v.val.array->rowCount != 1) return out;
    const RValueArrayRow& row = v.val.array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].val.real);
    return out;
}

// Fixture for calling sprite built-ins by name. Each test starts with one run-time sprite of four
// frames, origin (2, 3), and an instance that is the caller of each built-in. Tests change shared
// global state (function table, graphics slots, the current room), which TearDown or the test
// itself has to put back.
class SpriteBuiltins : public SpriteDrawTest, public SaveFolders {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this check is what
        // stops the rest from building on a half-made graphics state.
        if (HasFatalFailure()) return;
        // The table is emptied first, so that it holds just the two families registered here,
        // whatever an earlier test left in it.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        // The strip is kept as the source of expected pixels: frame n is its columns 8n to 8n + 7,
        // so frame 2 starts at column 16.
        strip = Gradient(kFrameW * 4, kFrameH);
        sprite = AddSprite(strip, 4, 2, 3);
        self = new CInstance(0, 0, 100001, -1, false);
    }
    // Also runs when SetUp stopped early. In that case self is still null, and deleting null does
    // nothing.
    void TearDown() override {
        delete self;
        // Drops hooks that a test put in, such as the 40 x 30 roomSize of the tiled test.
        // CompositionRoot_Install has to come after the reset, or the reset would wipe what it
        // installs.
        g_GraphicsSlots = GraphicsSlots{};
        CompositionRoot_Install();
        // Forgotten together with the function table, so that nothing remembered from the last
        // call outlives the table.
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        // The base goes last, the reverse of SetUp, since the steps above still work on state that
        // it set up.
        SpriteDrawTest::TearDown();
    }

    // Runs the built-in with self as the calling instance, so routines that fall back on the
    // instance read the fields a test has just set. A result that holds a string or an array is
    // the caller's to release with RValue_Free.
    RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(self, name, std::move(args)); }
    // For results that are plain numbers: TakeReal turns the value into a double, so there is
    // nothing left for the test to free.
    double CallReal(const char* name, std::vector<RValue> args = {}) { return TakeReal(Call(name, std::move(args))); }
    // A data-file sprite whose one frame is the page entry (not owned).
    int32_t AddFileSprite(TPageEntry* entry, int32_t kind = SPRITE_BITMAP) {
        // Made with new and handed to Sprite_Store below; the tests never delete it themselves.
        auto* s = new CSprite();
        s->kind = kind;
        // A skeleton sprite gets the largest int32_t as its frame count instead of a real number
        // of frames; the other kinds get the single frame of the entry.
        s->frameCount = kind == SPRITE_SKELETON ? 2147483647 : 1;
        // The size is the full frame, not the trimmed piece on the page: an entry of 64 x 32
        // pixels in a 70 x 40 frame makes a 70 x 40 sprite. Without an entry the sprite is 1 x 1
        // and has no frames.
        s->width = entry ? entry->fullWidth : 1;
        s->height = entry ? entry->fullHeight : 1;
        if (entry) {
            // Only the address of the entry is stored, so the entry has to stay where it is for as
            // long as the sprite's frames are read.
            s->framesFromFile = true;
            s->frames = {entry};
        }
        // The current count is the next free index, so the first call in a test gives 1, after the
        // fixture's sprite 0. The log messages that name sprite id 1 depend on this.
        const int32_t index = Sprite_Count();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Sprite_Store(index, s, ("spr_file" + std::to_string(index)).c_str()));
        return index;
    }

    Picture strip;
    int32_t sprite = -1;
    CInstance* self = nullptr;
};

}  // namespace

// The frame is the floor of image_index wrapped into the four frames: 2.7 gives 2, 5.2 gives 5 and
// then 1, and -0.5 gives -1 and then 3. Cutting off the fraction instead would turn -0.5 into
// frame 0.
TEST_F(SpriteBuiltins, ANegativeFrameIsTheInstancesImageIndex) {
    struct Case {
        float imageIndex;
        int32_t shown;
    } cases[] = {{2.7f, 2}, {5.2f, 1}, {-0.5f, 3}, {0.0f, 0}};
    for (const Case& c : cases) {
        // Each case draws at the same place, so without clearing, the previous frame could show
        // through in the comparison.
        ClearTarget();
        self->i_imageindex = c.imageIndex;
        Call("draw_sprite", {Real(sprite), Real(-1), Real(20), Real(30)});
        // The origin (2, 3) is what lands on (20, 30), so the frame's top left corner is at (18,
        // 27). An empty string from Compare means that the pictures match.
        EXPECT_EQ(Compare(Place(strip, kFrameW, c.shown, 2, 3, 20, 30, 1, 1, 0), ReadBack(), 0), "") << c.imageIndex;
    }
}

// Every placement field differs from its default or from its neighbour, so a field that is ignored
// or swapped changes the picture. The image index 6.9 floors to 6 and wraps to frame 2 of four.
TEST_F(SpriteBuiltins, DrawSelfUsesTheInstancesPlacement) {
    self->i_spriteindex = sprite;
    self->i_imageindex = 6.9f;
    self->i_x = 50;
    self->i_y = 60;
    self->i_imagescalex = 2;
    self->i_imagescaley = -1;
    self->i_imageangle = 90;
    self->i_imageblend = 0x00FFFF;
    self->i_imagealpha = 1;
    Call("draw_self");
    EXPECT_EQ(ErrorMessage(), "");
    EXPECT_EQ(Compare(Place(strip, kFrameW, 2, 2, 3, 50, 60, 2, -1, 90, 0x00FFFF, 1), ReadBack(), 1), "");

    // No sprite has index 77, so the same call must now report instead of drawing.
    self->i_spriteindex = 77;
    Call("draw_self");
    EXPECT_EQ(ErrorMessage(), "Trying to draw non-existing sprite.");
}

TEST_F(SpriteBuiltins, MissingAndUnsupportedSpritesAreReported) {
    // An untrimmed frame: 4 x 4 pixels at the page's corner, no offset, and a full size of 4 x 4
    // too.
    TPageEntry entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    const int32_t vector = AddFileSprite(&entry, SPRITE_VECTOR);
    const int32_t skeleton = AddFileSprite(&entry, SPRITE_SKELETON);
    // Deleted only after the two file sprites took indices 1 and 2. This makes index 0 one that
    // was in use and is now empty, next to -1 and 99 which never held a sprite.
    Call("sprite_delete", {Real(sprite)});
    struct Case {
        const char* name;
        int32_t spriteIndex;
        std::vector<double> rest;
        const char* message;
    } cases[] = {
        {"draw_sprite", sprite, {0, 1, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_ext", -1, {0, 1, 1, 1, 1, 0, 0, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_pos", 99, {0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_tiled", sprite, {0, 0, 0}, "Trying to draw non-existing sprite."},
        {"draw_sprite_part", vector, {0, 0, 0, 2, 2, 5, 5}, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part", skeleton, {0, 0, 0, 2, 2, 5, 5},
         "draw_sprite_part: not supported for skeleton based sprites"},
        {"draw_sprite_part_ext", skeleton, {0, 0, 0, 2, 2, 5, 5, 1, 1, 0, 1},
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {"draw_sprite_general", vector, {0, 0, 0, 2, 2, 5, 5, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_pos", skeleton, {0, 0, 0, 1, 0, 1, 1, 0, 1, 1},
         "draw_sprite_pos: not supported for skeleton based sprites"},
        {"sprite_get_texture", sprite, {0}, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", skeleton, {0}, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_texture", vector, {0}, "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture", skeleton, {0}, "sprite_get_texture: not supported for skeleton based sprites"},
    };
    // The sprite index is the first argument of each of these built-ins, so a case lists just the
    // arguments after it.
    for (const Case& c : cases) {
        std::vector<RValue> args = {Real(c.spriteIndex)};
        for (double r : c.rest) args.push_back(Real(r));
        // Empties the batch before the call, so that a fillCount of 0 afterwards shows that this
        // very call queued no vertices.
        Graphics_FlushBatch();
        Call(c.name, std::move(args));
        EXPECT_EQ(ErrorMessage(), c.message) << c.name;
        EXPECT_EQ(g_Graphics.batch.fillCount, 0) << c.name << " drew";
    }
    // The texture query of an unsupported kind answers -1; a missing sprite leaves the result alone.
    EXPECT_EQ(CallReal("sprite_get_texture", {Real(vector), Real(0)}), -1);
    EXPECT_EQ(CallReal("sprite_get_texture", {Real(sprite), Real(0)}), 0);
}

TEST_F(SpriteBuiltins, TiledDrawingCoversTheRoomNotTheView) {
    // Stands in for the real room size. 40 x 30 is smaller than the target, which lets the test
    // look at pixels beyond the room.
    g_GraphicsSlots.room.roomSize = [](int32_t* w, int32_t* h) { *w = 40, *h = 30; };
    Call("draw_sprite_tiled", {Real(sprite), Real(1), Real(3), Real(2)});
    const Picture got = ReadBack();
    // The expected pixel is found backwards from the screen. For x = 3 the column is 8 + 8 % 8 =
    // 8, the first of frame 1; for x = 0 it is 8 + 5 = 13. The frame size is added before the
    // subtraction because % of a negative number would be negative. The sprite's origin (2, 3) has
    // no part in it: a tile starts right at (3, 2). Alpha is masked out.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(got.at(x, y) & 0xFFFFFF, strip.at(kFrameW + (x + kFrameW - 3) % kFrameW, (y + kFrameH - 2) % kFrameH) & 0xFFFFFF)
                << x << "," << y;
    // Tiles stop soon past the room (they are not cut at its edge): nothing three tiles beyond it.
    EXPECT_EQ(got.at(40 + 3 * kFrameW, 10) & 0xFFFFFF, 0u);
    // Three tiles down are 18 rows, so this looks at row 48; the check to the right looks at
    // column 64.
    EXPECT_EQ(got.at(10, 30 + 3 * kFrameH) & 0xFFFFFF, 0u);
}

// A count of 0 and a negative count both give an array with a row of length 0, not an undefined
// value or an array without rows.
TEST_F(SpriteBuiltins, RealArraysHoldTheirValuesInOneRowEvenWhenThereAreNone) {
    const double values[] = {1.5, -2, 7};
    const struct {
        int32_t count;
        int32_t length;
    } cases[] = {{3, 3}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        RValue result;
        RValue_SetUndefined(&result);
        Result_RealArray(result, values, c.count);
        ASSERT_EQ(RValue_Kind(&result), VALUE_ARRAY);
        ASSERT_NE(result.val.array, nullptr);
        // The row has to exist even for the empty cases, since the next lines and RealsOf read row
        // 0.
        ASSERT_EQ(result.val.array->rowCount, 1);
        EXPECT_EQ(result.val.array->rows[0].length, c.length);
        for (int32_t i = 0; i < c.length; ++i) EXPECT_EQ(result.val.array->rows[0].values[i].val.real, values[i]);
        // The empty row still grows when written, as any script array does.
        RValue seven;
        RValue_InitReal(&seven, 7);
        // Writing column 4 of row 0 stretches the row to five items in all three cases, whether it
        // held three before or none.
        EXPECT_TRUE(Array_SetElement(&result, &seven, Array_PackIndex(0, 4)));
        EXPECT_EQ(result.val.array->rows[0].length, 5);
        RValue_Free(&result);
    }
}

TEST_F(SpriteBuiltins, TextureHandlesAndUVs) {
    // A frame on a 1024 x 1024 page at (0, 512), 64 x 32, drawn at (2, 3) of a 70 x 40 frame.
    const int32_t page = MakeTexture(Picture(1024, 1024, 0xFF000000));
    g_Graphics.pages.entries.reserve(g_Graphics.pages.entries.size() + 2);  // frames point into the list
    g_Graphics.pages.entries.push_back({0, 512, 64, 32, 2, 3, 64, 32, 70, 40, static_cast<int16_t>(page)});
    // Each entry pushed to the page list gets a record beside it, which keeps both lists equally
    // long. The buffer is static because the list holds only its address and must not be left with
    // one into a finished function.
    static uint8_t record[kTPageEntrySize];
    g_Graphics.pages.records.push_back(record);
    TPageEntry& entry = g_Graphics.pages.entries.back();
    const int32_t fileSprite = AddFileSprite(&entry);
    RValue uvs = Call("sprite_get_uvs", {Real(fileSprite), Real(0)});
    // Left 0 / 1024, top 512 / 1024 = 0.5, right 64 / 1024 = 0.0625, bottom (512 + 32) / 1024 =
    // 0.53125, then the trim offset 2 and 3, then the trimmed size over the full size: 64 / 70 and
    // 32 / 40 = 0.8.
    const std::vector<double> want = {0, 0.5, 0.0625, 0.53125, 2, 3, 0.9142857142857143, 0.8};
    EXPECT_EQ(RealsOf(uvs), want);
    RValue_Free(&uvs);
    // A frame whose full size is 0 x 0: the last two items are what the division gives.
    g_Graphics.pages.entries.push_back({0, 0, 64, 0, 0, 0, 64, 0, 0, 0, static_cast<int16_t>(page)});
    g_Graphics.pages.records.push_back(record);
    const int32_t emptyFrame = AddFileSprite(&g_Graphics.pages.entries.back());
    uvs = Call("sprite_get_uvs", {Real(emptyFrame), Real(0)});
    const std::vector<double> ratios = RealsOf(uvs);
    // Fatal, because items 6 and 7 are indexed right after it.
    ASSERT_EQ(ratios.size(), 8u);
    // The width ratio is 64 / 0, which is positive infinity, and the height ratio is 0 / 0, which
    // is not a number. Neither may be caught and replaced by a tidy value.
    EXPECT_TRUE(std::isinf(ratios[6]) && ratios[6] > 0);
    EXPECT_TRUE(std::isnan(ratios[7]));
    RValue_Free(&uvs);
    // Frames made at run time are whole textures.
    uvs = Call("sprite_get_uvs", {Real(sprite), Real(2)});
    // The corners 0, 0, 1, 1 span the texture, the trim offset is 0, and both size ratios are 1
    // because nothing was trimmed.
    EXPECT_EQ(RealsOf(uvs), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    RValue_Free(&uvs);

    // The handle of a data-file frame is the page entry's, which texture queries do not take as an id.
    RValue handle = Call("sprite_get_texture", {Real(fileSprite), Real(0)});
    // Fatal, because the pointer member is only meaningful for a value of this kind.
    ASSERT_EQ(RValue_Kind(&handle), VALUE_PTR);
    EXPECT_EQ(TextureHandle_PageEntry(reinterpret_cast<intptr_t>(handle.val.pointer)), &entry);
    // For such a handle the width query answers 1 and not the page's 1024.
    EXPECT_EQ(CallReal("texture_get_width", {handle}), 1.0);
    // A run-time frame's handle is its texture id; -1 picks the instance's frame.
    self->i_imageindex = 2.7f;
    // The image index 2.7 floors to 2, so the handle must equal the third texture of the sprite.
    handle = Call("sprite_get_texture", {Real(sprite), Real(-1)});
    EXPECT_EQ(reinterpret_cast<intptr_t>(handle.val.pointer), Sprite_Get(sprite)->textures[2]);
    RValue_Free(&handle);
}

// Each query runs on the fixture's sprite, on the index just past the last one, and on -1. A
// missing sprite answers -1 throughout, except for sprite_exists, which answers 0.
TEST_F(SpriteBuiltins, QueriesOfPresentAndMissingSprites) {
    struct Case {
        const char* name;
        double present, missing;
    } cases[] = {
        {"sprite_exists", 1, 0},          {"sprite_get_number", 4, -1},    {"sprite_get_width", kFrameW, -1},
        {"sprite_get_height", kFrameH, -1}, {"sprite_get_xoffset", 2, -1},  {"sprite_get_yoffset", 3, -1},
        {"sprite_get_transparent", 0, -1}, {"sprite_get_smooth", 0, -1},    {"sprite_get_preload", 1, -1},
        {"sprite_get_bbox_mode", 0, -1},  {"sprite_get_bbox_left", 0, -1}, {"sprite_get_bbox_right", kFrameW - 1, -1},
        {"sprite_get_bbox_top", 0, -1},   {"sprite_get_bbox_bottom", kFrameH - 1, -1},
        {"sprite_get_precise", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(c.name, {Real(sprite)}), c.present) << c.name;
        EXPECT_EQ(CallReal(c.name, {Real(sprite + 1)}), c.missing) << c.name;
        EXPECT_EQ(CallReal(c.name, {Real(-1)}), c.missing) << c.name;
    }
    RValue name = Call("sprite_get_name", {Real(sprite)});
    // A sprite added at run time is named after its index, here 0.
    EXPECT_EQ(scripttest::Text(name), "__newsprite0");
    RValue_Free(&name);
    name = Call("sprite_name", {Real(5)});
    EXPECT_EQ(scripttest::Text(name), "<undefined>");
    RValue_Free(&name);
    // The first delete succeeds and the second finds the slot empty, so the same call answers 1
    // and then -1.
    EXPECT_EQ(CallReal("sprite_delete", {Real(sprite)}), 1);
    EXPECT_EQ(CallReal("sprite_delete", {Real(sprite)}), -1);
    EXPECT_EQ(CallReal("sprite_exists", {Real(sprite)}), 0);
    // -1 means that there is no sprite to replace. A sprite that exists but whose file cannot be
    // loaded answers 0 instead, as AddAndReplaceFromFiles shows.
    EXPECT_EQ(CallReal("sprite_replace", {Real(sprite), String("x.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
    EXPECT_EQ(CallReal("sprite_add_sprite", {String("x")}), -1);
    EXPECT_NE(log.text.find("unsupported function\n"), std::string::npos);
}

// The checks run in a fixed order: both sprites exist, neither is a vector sprite, neither is a
// skeleton, and in each pair the destination is looked at before the source. The third case proves
// it: a skeleton destination with a vector source reports the vector source.
TEST_F(SpriteBuiltins, AssignAndMergeCheckKindsInOrder) {
    TPageEntry entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    const int32_t vector = AddFileSprite(&entry, SPRITE_VECTOR);
    const int32_t skeleton = AddFileSprite(&entry, SPRITE_SKELETON);
    struct Case {
        int32_t destination, source;
        const char* assign;
        const char* merge;
    } cases[] = {
        {sprite, 50, "Cannot assign to or from non-existing sprite", "Cannot merge to or from non-existing sprite"},
        {vector, skeleton, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {skeleton, vector, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {skeleton, sprite,
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {sprite, skeleton, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const Case& c : cases) {
        Call("sprite_assign", {Real(c.destination), Real(c.source)});
        EXPECT_EQ(ErrorMessage(), c.assign);
        Call("sprite_merge", {Real(c.destination), Real(c.source)});
        EXPECT_EQ(ErrorMessage(), c.merge);
    }
    // None of the refused calls touched the sprite: it still has its four frames.
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, 4);
    // With itself: nothing breaks; a merge doubles the frames.
    Call("sprite_assign", {Real(sprite), Real(sprite)});
    EXPECT_EQ(ErrorMessage(), "");
    // The source is also the destination, so the frames to add must be settled before the list
    // grows: 4 + 4 = 8.
    Call("sprite_merge", {Real(sprite), Real(sprite)});
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, 8);
    // A duplicate answers a new index; vector and skeleton sprites are refused.
    const int32_t next = Sprite_Count();
    EXPECT_EQ(CallReal("sprite_duplicate", {Real(sprite)}), next);
    CallReal("sprite_duplicate", {Real(vector)});
    EXPECT_EQ(ErrorMessage(), "sprite_duplicate: not supported for vector sprites");
    EXPECT_EQ(CallReal("sprite_duplicate", {Real(99)}), -1);
}

TEST_F(SpriteBuiltins, SavedFramesAndStripsAreThePixels) {
    Call("sprite_save", {Real(sprite), Real(2), String("one.png")});
    // The name includes a folder, so the strip has to turn up in that folder below the save area.
    Call("sprite_save_strip", {Real(sprite), String("sub/strip.png")});
    const imgref::Image one = Check(save + "one.png");
    const imgref::Image all = Check(save + "sub/strip.png");
    ASSERT_EQ(one.width, kFrameW);
    ASSERT_EQ(all.width, kFrameW * 4);
    // The strip file must equal the source strip over all 32 columns. The single frame is only 8
    // wide, so it is compared in the first 8 columns of the loop, against the source shifted to
    // frame 2.
    for (int32_t y = 0; y < kFrameH; ++y)
        for (int32_t x = 0; x < kFrameW * 4; ++x) {
            uint32_t p = 0;
            // Pixels are stored as four bytes each, rows without gaps. Copying the bytes reads one
            // as a 32-bit value without relying on the buffer's alignment.
            memcpy(&p, all.pixels.data() + (static_cast<size_t>(y) * all.width + x) * 4, 4);
            EXPECT_EQ(p, strip.at(x, y));
            if (x < kFrameW) {
                memcpy(&p, one.pixels.data() + (static_cast<size_t>(y) * one.width + x) * 4, 4);
                // Frame 2 starts at column 2 * 8 = 16 of the source.
                EXPECT_EQ(p, strip.at(2 * kFrameW + x, y));
            }
        }
    // Saving writes to the save folder and leaves the game folder untouched.
    EXPECT_FALSE(std::filesystem::exists(game + "one.png"));

    // No bitmap: a frame out of range, or a data-file sprite's pages.
    TPageEntry entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    const int32_t fileSprite = AddFileSprite(&entry);
    // Messages from the saves above are dropped, so that the whole log can be compared below.
    log.text.clear();
    // Drawing would wrap frame 5 of four around to 1; saving does not wrap and reports a failure.
    Call("sprite_save", {Real(sprite), Real(5), String("bad.png")});
    Call("sprite_save", {Real(fileSprite), Real(0), String("bad.png")});
    Call("sprite_save_strip", {Real(fileSprite), String("bad.png")});
    EXPECT_EQ(log.text, "sprite_save() failed - no bitmap data available\n"
                        "sprite_save() failed - no bitmap data available\n"
                        "sprite_save_strip() failed - Missing bitmap data\n");
    EXPECT_FALSE(std::filesystem::exists(save + "bad.png"));
    // A name that climbs out of the save area is refused by the sandbox.
    Call("sprite_save", {Real(sprite), Real(0), String("../../outside.png")});
    EXPECT_FALSE(std::filesystem::exists(root + "/outside.png"));
}

// A missing sprite or an entry of the wrong type is logged and does not spoil the result, which
// stays 0. A vector sprite, a value that is not an array, or an array of more than one row answers
// -1.
TEST_F(SpriteBuiltins, PrefetchListsAreCheckedEntryByEntry) {
    TPageEntry entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    const int32_t vector = AddFileSprite(&entry, SPRITE_VECTOR);
    log.text.clear();
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(sprite)}), 0);
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(42)}), 0);
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(vector)}), -1);
    EXPECT_EQ(CallReal("sprite_prefetch_multi", {Real(sprite)}), -1);
    // The string at position 1 is reported and the walk goes on, because index 42 at position 2 is
    // reported as well.
    EXPECT_EQ(CallReal("sprite_prefetch_multi", {Array({Real(sprite), String("x"), Real(42)})}), 0);
    EXPECT_EQ(CallReal("sprite_prefetch_multi", {Array({Real(sprite), Real(vector), Real(sprite)})}), -1);
    // Two rows.
    RValue grid = Array({Real(sprite)});
    RValue one = Real(sprite);
    // Writing to row 1 adds a second row, and a list of sprites must be a single row.
    Array_SetElement(&grid, &one, Array_PackIndex(1, 0));
    EXPECT_EQ(CallReal("sprite_prefetch_multi", {grid}), -1);
    // The full log is compared, so the order of the messages and the silence for valid sprites
    // count too. Entry numbers start at 0, and sprite id 1 is the vector sprite added above.
    EXPECT_EQ(log.text,
              "sprite_prefetch: Sprite id 42 not found\n"
              "sprite_prefetch: not supported for vector sprites (sprite id 1)\n"
              "sprite_prefetch_multi: parameter should be array of sprite indices\n"
              "sprite_prefetch_multi: array entry 1 has wrong type\n"
              "sprite_prefetch_multi: Sprite id 42 not found\n"
              "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n"
              "sprite_prefetch_multi: array parameter invalid\n");
}

TEST_F(SpriteBuiltins, SpritesFromTheScreenAndSurfacesThroughTheBuiltins) {
    const Picture picture = Gradient(20, 10);
    // The 20 x 10 picture covers the screen from (10, 10), so screen pixel (x, y) shows picture
    // pixel (x - 10, y - 10).
    ASSERT_TRUE(Texture_DrawQuad(MakeTexture(picture), 10, 10));
    const int32_t made = static_cast<int32_t>(
        CallReal("sprite_create_from_screen", {Real(12), Real(11), Real(5), Real(4), Real(0), Real(0), Real(1), Real(2)}));
    // The pointer is kept while more sprites are created below, so it relies on a sprite staying
    // at its address when the table grows.
    const CSprite* s = Sprite_Get(made);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 5);
    EXPECT_EQ(s->originY, 2);
    // The grab starts at (12, 11) on the screen, which is (2, 1) of the picture.
    EXPECT_EQ(s->bitmaps[0]->Pixel(0, 0), picture.at(2, 1));
    // A rectangle off the screen leaves the new sprite empty.
    const int32_t empty = static_cast<int32_t>(
        CallReal("sprite_create_from_screen", {Real(500), Real(0), Real(5), Real(4), Real(0), Real(0), Real(0), Real(0)}));
    // The call still answers a valid index: the sprite exists with its slot taken, but it has no
    // frames.
    EXPECT_EQ(Sprite_Get(empty)->frameCount, 0);
    // Appends a second frame to the first sprite, this time from the picture's own corner, so its
    // first pixel is (0, 0) of the picture.
    Call("sprite_add_from_screen", {Real(made), Real(10), Real(10), Real(5), Real(4), Real(0), Real(0)});
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->bitmaps[1]->Pixel(0, 0), picture.at(0, 0));
    // A missing surface leaves the sprite empty too.
    const int32_t none = static_cast<int32_t>(CallReal(
        "sprite_create_from_surface", {Real(99), Real(0), Real(0), Real(4), Real(4), Real(0), Real(0), Real(0), Real(0)}));
    EXPECT_EQ(Sprite_Get(none)->frameCount, 0);
}

// The position of a built-in in the table is checked along with its name, argument count and flag,
// so moving a registration fails here just as a missing one does.
TEST_F(SpriteBuiltins, TheResourceFamilyRegistersTheSpriteGroupFirst) {
    // SetUp registered the graphics family first; without this the resource family would not start
    // at index 0.
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    // One entry per built-in in table order: name, argument count, a slash, the flag, and a space.
    const char* const sprites =
        "sprite_name 1/0 sprite_exists 1/0 sprite_get_name 1/0 sprite_get_number 1/0 sprite_get_width 1/0 "
        "sprite_get_height 1/0 sprite_get_transparent 1/0 sprite_get_smooth 1/0 sprite_get_preload 1/0 "
        "sprite_get_xoffset 1/0 sprite_get_yoffset 1/0 sprite_get_bbox_mode 1/0 sprite_get_bbox_left 1/0 "
        "sprite_get_bbox_right 1/0 sprite_get_bbox_top 1/0 sprite_get_bbox_bottom 1/0 sprite_get_precise 1/0 "
        "sprite_collision_mask 9/0 sprite_set_cache_size 2/0 sprite_set_cache_size_ext 3/0 font_set_cache_size 2/0 "
        "sprite_get_tpe 2/0 sprite_set_offset 3/1 sprite_set_bbox_mode 2/1 sprite_set_bbox 5/1 "
        "sprite_set_precise 2/1 sprite_set_alpha_from_sprite 2/1 sprite_add 6/1 sprite_create_from_screen 8/1 "
        "sprite_add_from_screen 7/1 sprite_create_from_surface 9/1 sprite_add_from_surface 8/1 sprite_replace 7/1 "
        "sprite_add_sprite 1/1 sprite_replace_sprite 2/1 sprite_save_strip 2/1 sprite_delete 1/1 "
        "sprite_duplicate 1/1 sprite_assign 2/1 sprite_merge 2/1 sprite_save 3/1 sprite_prefetch 1/1 "
        "sprite_prefetch_multi 1/1 "
        // The background group follows.
        "background_name 1/0 background_exists 1/0 background_get_name 1/0 background_get_width 1/0 "
        "background_get_height 1/0 background_get_transparent 1/0 background_get_smooth 1/0 "
        "background_get_preload 1/0 background_set_alpha_from_background 2/1 background_create_color 3/1 "
        "background_create_colour 3/1 background_replace 4/1 background_create_from_screen 6/1 "
        "background_create_from_surface 7/1 background_create_gradient 5/1 background_add 3/1 "
        "background_add_background 1/1 background_replace_background 2/1 background_delete 1/1 "
        "background_duplicate 1/1 background_assign 2/1 background_save 2/1 background_prefetch 1/1 "
        "background_prefetch_multi 1/1 "
        // The audio module's sound group.
        "sound_name 1/0 sound_exists 1/0 sound_get_name 1/0 sound_get_kind 1/0 sound_get_preload 1/0 "
        "sound_discard 1/0 sound_restore 1/0 sound_add 3/1 sound_replace 4/1 sound_delete 1/1 audio_delete 1/1 "
        // Then the font group.
        "font_name 1/0 font_exists 1/0 font_get_name 1/0 font_get_fontname 1/0 font_get_size 1/0 "
        "font_get_bold 1/0 font_get_italic 1/0 font_get_first 1/0 font_get_last 1/0 font_add 6/1 "
        "font_replace 7/1 font_add_sprite 4/1 font_add_sprite_ext 4/1 font_replace_sprite 5/1 "
        "font_replace_sprite_ext 5/1 font_delete 1/1 ";
    std::string got;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const BuiltinFunction* f = Code_Function_Get(i);
        got += std::string(f->name) + " " + std::to_string(f->argCount) + "/" + std::to_string(f->flag) + " ";
    }
    // The groups after these join as their assets come.
    EXPECT_EQ(got.substr(0, strlen(sprites)), sprites);
    // The two spellings of the name queries share one routine.
    EXPECT_EQ(Code_Function_Get(0)->routine, Code_Function_Get(2)->routine);
    // 43 and 45 are background_name and background_get_name, and 52 and 53 are the two spellings
    // of background_create_color. These numbers have to be recounted when an entry is put in
    // before them.
    EXPECT_EQ(Code_Function_Get(43)->routine, Code_Function_Get(45)->routine);
    EXPECT_EQ(Code_Function_Get(52)->routine, Code_Function_Get(53)->routine);
}

// Changing a sprite must mark the box of each instance that shows it, active or deactivated, and
// leave the others alone. A deactivated instance that was missed would come back with a box of the
// old shape.
TEST_F(SpriteBuiltins, ChangesToOriginBoxAndPrecisionRefreshTheInstancesShowingTheSprite) {
    CRoom room;
    // The room is a local of the test, so the global pointer has to be cleared again before the
    // test returns.
    g_World.room.current = &room;
    CInstance shows(0, 0, 100010, -1, false), other(0, 0, 100011, -1, false), asleep(0, 0, 100012, -1, false);
    shows.i_spriteindex = asleep.i_spriteindex = sprite;
    other.i_spriteindex = sprite + 1;
    InstanceList_Append(&room.activeInstances, &shows);
    InstanceList_Append(&room.activeInstances, &other);
    InstanceList_Append(&room.deactivatedInstances, &asleep);
    // The origin moves at once; the culling radius waits for the next box computation.
    const int32_t radius = Sprite_Get(sprite)->cullRadius;
    Call("sprite_set_offset", {Real(sprite), Real(7), Real(0)});
    EXPECT_EQ(Sprite_Get(sprite)->originX, 7);
    EXPECT_EQ(Sprite_Get(sprite)->cullRadius, radius);
    struct Case {
        const char* name;
        std::vector<double> rest;
    } cases[] = {{"sprite_set_offset", {5, 6}}, {"sprite_set_bbox_mode", {1}}, {"sprite_set_bbox", {0, 0, 3, 3}},
                 {"sprite_set_precise", {1}}};
    for (const Case& c : cases) {
        // All three flags are cleared for each case, as the previous call has set two of them.
        for (CInstance* i : {&shows, &other, &asleep}) i->boxDirty = false;
        std::vector<RValue> args = {Real(sprite)};
        for (double r : c.rest) args.push_back(Real(r));
        Call(c.name, std::move(args));
        EXPECT_TRUE(shows.boxDirty) << c.name;
        EXPECT_TRUE(asleep.boxDirty) << c.name;
        EXPECT_FALSE(other.boxDirty) << c.name;
        // A missing sprite changes nothing.
        shows.boxDirty = false;
        // The same arguments go to index 99, which holds no sprite, so the flag just cleared must
        // stay clear.
        std::vector<RValue> missing = {Real(99)};
        for (double r : c.rest) missing.push_back(Real(r));
        Call(c.name, std::move(missing));
        EXPECT_FALSE(shows.boxDirty) << c.name;
    }
    const CSprite* s = Sprite_Get(sprite);
    // The first case of the loop replaced the earlier origin (7, 0) with (5, 6). The mode is still
    // the 1 of the second case, so sprite_set_bbox did not change it.
    EXPECT_EQ(s->originX, 5);
    EXPECT_EQ(s->originY, 6);
    EXPECT_EQ(s->bboxMode, 1);
    EXPECT_TRUE(s->precise);
    // The lists are emptied before the function ends, because the instances on them are locals and
    // the room must not be left with links to them.
    room.activeInstances = InstanceList{};
    room.deactivatedInstances = InstanceList{};
    g_World.room.current = nullptr;
}

TEST_F(SpriteBuiltins, PrecisionAndCollisionMasks) {
    CSprite* s = Sprite_Get(sprite);
    // A rectangle mask over a manual box, one per frame.
    Call("sprite_collision_mask", {Real(sprite), Real(1), Real(2), Real(1), Real(1), Real(3), Real(2), Real(1), Real(0)});
    EXPECT_TRUE(s->precise);
    EXPECT_TRUE(s->masksExist);
    // Fatal, since the fourth mask is read next.
    ASSERT_EQ(s->masks.size(), 4u);
    // A mask has one byte per pixel, row after row, so pixel (1, 1) is at 1 * 8 + 1 = 9. It lies
    // inside the box from (1, 1) to (3, 2), while byte 0 is pixel (0, 0) outside it.
    EXPECT_EQ(s->masks[3].data[static_cast<size_t>(1 * kFrameW + 1)], 1);
    EXPECT_EQ(s->masks[3].data[0], 0);
    // Precise off drops the masks.
    Call("sprite_set_precise", {Real(sprite), Real(0)});
    EXPECT_FALSE(s->precise);
    EXPECT_FALSE(s->masksExist);

    auto* vector = new CSprite();
    vector->kind = SPRITE_VECTOR;
    vector->frameCount = 1;
    // Index 7 lies past the end of the table, so storing has to cope with the empty slots in
    // between.
    ASSERT_TRUE(Sprite_Store(7, vector, "vec"));
    // This sprite never had masks made, which is the condition the message names: precision on a
    // vector sprite needs masks that already exist.
    Call("sprite_set_precise", {Real(7), Real(1)});
    EXPECT_EQ(ErrorMessage(), "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    Call("sprite_collision_mask", {Real(7), Real(1), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(ErrorMessage(), "sprite_collision_mask: not supported for vector sprites");
}

TEST_F(SpriteBuiltins, AddAndReplaceFromFiles) {
    std::string rgba(16 * 4 * 4, '\0');
    // Seven times the index, cut to a byte, gives neighbouring pixels different values, so the
    // picture is not one flat colour.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>(i * 7);
    EncodedPNG png{};
    ASSERT_TRUE(Image_EncodePNG(reinterpret_cast<const uint8_t*>(rgba.data()), 16, 4, kPNGFast, &png));
    // The encoded bytes are copied into a string for the file, after which the encoder's buffer
    // has to be released with CL_FREE.
    cltest::WriteFile(game + "four.png", std::string(reinterpret_cast<const char*>(png.data), static_cast<size_t>(png.size)));
    CL_FREE(png.data);
    const double added =
        CallReal("sprite_add", {String("four.png"), Real(4), Real(0), Real(0), Real(1), Real(2)});
    // The new sprite takes the next index after the fixture's sprite 0.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Sprite_Get(1)->frameCount, 4);
    EXPECT_FALSE(Sprite_Get(1)->precise);
    EXPECT_EQ(CallReal("sprite_add", {String("nothing.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
    // The failed load used up no slot: the count covers just the fixture's sprite and the one
    // added.
    EXPECT_EQ(Sprite_Count(), 2);
    // Replacing keeps the slot and its name.
    EXPECT_EQ(CallReal("sprite_replace", {Real(sprite), String("four.png"), Real(2), Real(0), Real(0), Real(0), Real(0)}), 1);
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, 2);
    // The 16 pixel wide picture is split into two frames this time, so each is 16 / 2 = 8 wide.
    EXPECT_EQ(Sprite_Get(sprite)->width, 8);
    EXPECT_STREQ(Sprite_GetName(sprite), "__newsprite0");
    // A replaced sprite comes out precise, whereas the one made by sprite_add from the same file
    // does not.
    EXPECT_TRUE(Sprite_Get(sprite)->precise);
    // The sprite exists, so the failure to load answers 0 and not the -1 of a missing sprite. A
    // web address in place of a file name answers 0 as well.
    EXPECT_EQ(CallReal("sprite_replace", {Real(sprite), String("nothing.png"), Real(2), Real(0), Real(0), Real(0), Real(0)}), 0);
    EXPECT_EQ(CallReal("sprite_replace", {Real(sprite), String("http://host/x.png"), Real(2), Real(0), Real(0), Real(0), Real(0)}), 0);
}
