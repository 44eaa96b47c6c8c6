// SPRT entries built by the project's data-file builder, read by the real loader: bitmap entries with
// their frames bound to page entries, one mask or a mask per frame, typed entries, and damaged chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/game_data_fixture.h"
#include "assets/sprite.h"
#include "skeleton/skeleton_sprite.h"
#include "assets/sprite_list.h"
#include "graphics/tpage.h"

namespace {

// Adds nothing of its own: BuildAndLoad, Load, LoadErrorText and m_dir come from the base. TEST_F
// makes a new fixture object for each test and uses this class name as the suite name.
class SpriteLoad : public gamedata::LoadTest {};

// width x height RGBA pixels as hex, solid red where `solid` says so.
std::string Pixels(int width, int height, bool (*solid)(int x, int y)) {
    // y is the outer loop, so the string runs row by row from the top left, eight hex digits a
    // pixel. A 10 x 3 frame gives 30 * 8 = 240 digits.
    std::string hex;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) hex += solid(x, y) ? "ff0000ff" : "00000000";
    return "{\"rgba\": \"" + hex + "\"}";
}

// The two arguments are spliced in differently: `sprites` is a bare comma-separated list that
// lands inside brackets written here, while `damage` replaces a whole JSON value and must bring
// its own brackets. The default "[]" damages nothing.
std::string SpriteRecipe(const std::string& sprites, const std::string& damage = "[]") {
    return R"({"bytecode_version": 16, "sprites": [)" + sprites + R"(], "damage": )" + damage + "}";
}

// The position in this list is the sprite index the tests below expect, and the null entry uses up
// index 2. Inserting or removing an entry shifts the later ones and breaks the checks by number.
// Only the last entry has no trailing comma, since the recipe closes the array right after it.
const std::string kSpriteLayouts =
    // 0: 10 x 3, two frames with a mask each (10 pixels wide: two bytes a row, 6 bits unused).
    R"({"name": "spr_bits", "width": 10, "height": 3, "origin": [4, 1], "bbox": [1, 0, 9, 2], "bbox_mode": 2,
        "smooth": true, "preload": false, "frames": [)" +
    Pixels(10, 3, [](int x, int) { return x == 0; }) + ", " + Pixels(10, 3, [](int x, int y) { return x == 9 && y == 2; }) +
    R"(], "masks": "frames"},)"
    // 1: four frames sharing one mask.
    R"({"name": "spr_one", "width": 2, "height": 2, "masks": "one", "precise": false, "frames": [)" +
    Pixels(2, 2, [](int x, int y) { return x == 0 && y == 0; }) + ", " + Pixels(2, 2, [](int, int) { return false; }) + ", " +
    Pixels(2, 2, [](int x, int y) { return x == 1 && y == 1; }) + ", " + Pixels(2, 2, [](int, int) { return false; }) +
    R"(]},)"
    // 2: empty.
    "null,"
    // 3: no masks; a null frame.
    R"({"name": "spr_plain", "width": 32, "height": 32, "origin": [16, 16], "transparent": false,
        "frames": [null, 0]},)"
    // 4, 5: typed entries.
    R"({"name": "spr_vector", "width": 8, "height": 8, "kind": 1, "typed_hex": "01020304"},)"
    R"({"name": "spr_skeleton", "kind": 2, "skeleton": {"skeleton": "{\"bones\": []}", "atlas": "page.png",
        "page_width": 16, "page_height": 8, "page_hex": "89504e47"}},)"
    R"({"name": "spr_after", "width": 4, "height": 4})";

TEST_F(SpriteLoad, EveryLayoutLoadsFromABuiltFile) {
    // ASSERT rather than EXPECT, because the rest of the test dereferences table entries that a
    // failed load would not have filled.
    ASSERT_TRUE(BuildAndLoad(SpriteRecipe(kSpriteLayouts))) << LoadErrorText();
    ASSERT_EQ(Sprite_Count(), 7);

    // The table and its names.
    EXPECT_EQ(Sprite_Get(2), nullptr);
    // An empty slot is still a legal index to ask about: the lookup gives null, the validity test
    // false and the name a placeholder, so callers must be ready for null even below
    // Sprite_Count().
    EXPECT_FALSE(Sprite_IsValid(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_after"), 6) << "indices after an empty slot stay";
    const char* names[] = {"spr_bits", "spr_one", nullptr, "spr_plain", "spr_vector", "spr_skeleton", "spr_after"};
    // Each name is checked in both directions, name to index and index to name, and against the
    // copies the sprite itself holds. Slot 2 is skipped because Sprite_Get gives null there.
    for (int32_t i = 0; i < 7; ++i) {
        if (!names[i]) continue;
        EXPECT_EQ(Sprite_Find(names[i]), i) << names[i];
        EXPECT_STREQ(Sprite_GetName(i), names[i]);
        EXPECT_STREQ(Sprite_Get(i)->name, names[i]);
        EXPECT_EQ(Sprite_Get(i)->index, i);
    }

    const CSprite* bits = Sprite_Get(0);
    EXPECT_EQ(bits->kind, SPRITE_BITMAP);
    EXPECT_EQ(bits->width, 10);
    EXPECT_EQ(bits->height, 3);
    EXPECT_EQ(bits->frameCount, 2);
    // The chunk stores left, right, bottom, top.
    EXPECT_EQ((std::vector<int32_t>{bits->bboxLeft, bits->bboxTop, bits->bboxRight, bits->bboxBottom}),
              (std::vector<int32_t>{1, 0, 9, 2}));
    EXPECT_EQ(bits->bboxMode, 2);
    EXPECT_TRUE(bits->transparent);
    EXPECT_TRUE(bits->smooth);
    EXPECT_FALSE(bits->preload);
    EXPECT_TRUE(bits->precise);
    EXPECT_EQ(bits->originX, 4);
    EXPECT_EQ(bits->originY, 1);
    EXPECT_TRUE(bits->masksExist);
    EXPECT_TRUE(bits->separateMasks);
    ASSERT_EQ(bits->masks.size(), 2u);
    for (int32_t frame = 0; frame < 2; ++frame) {
        const SpriteMask& mask = bits->masks[static_cast<size_t>(frame)];
        // Loaded masks hold one byte a pixel, so 10 * 3 = 30, although the file packs each row
        // into two bytes (6 in all). The loop below indexes up to 2 * 10 + 9 = 29 and depends on
        // this ASSERT.
        ASSERT_EQ(mask.size, 30);
        // Frame 0 is solid in column 0, the first bit of each row; frame 1 only at (9, 2), the
        // second bit of the last row's second byte. A wrong bit order, or a row length taken
        // without rounding up to whole bytes, would move one of them.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(mask.data[static_cast<size_t>(y * 10 + x)], frame == 0 ? x == 0 : (x == 9 && y == 2))
                    << "frame " << frame << " at " << x << "," << y;
    }
    // Frames are bound to the page entries cut side by side from one page.
    ASSERT_EQ(bits->frames.size(), 2u);
    ASSERT_NE(bits->frames[0], nullptr);
    ASSERT_NE(bits->frames[1], nullptr);
    EXPECT_EQ(bits->frames[0]->sourceX, 0);
    // The first frame is 10 pixels wide, so the second one starts at page column 10.
    EXPECT_EQ(bits->frames[1]->sourceX, 10);
    EXPECT_EQ(bits->frames[1]->sourceWidth, 10);
    // Frame numbers wrap in both directions over the two frames: 3 becomes 1, -1 becomes 1 and,
    // for GetTexture below, -2 becomes 0. A plain C++ remainder would leave -1 negative and index
    // before the vector.
    EXPECT_EQ(bits->GetFrame(3), bits->frames[1]);
    EXPECT_EQ(bits->GetFrame(-1), bits->frames[1]);
    EXPECT_EQ(bits->GetTexture(1), TextureHandle_FromPageEntry(bits->frames[1]));
    EXPECT_EQ(bits->GetTexture(-2), TextureHandle_FromPageEntry(bits->frames[0]));
    // Origin (4, 1) on 10 x 3: the far corners are (6, 2) -> ceil(sqrt(40)) = 7.
    EXPECT_EQ(bits->cullRadius, 7);

    const CSprite* one = Sprite_Get(1);
    EXPECT_EQ(one->frameCount, 4);
    EXPECT_FALSE(one->precise);
    EXPECT_TRUE(one->masksExist);
    EXPECT_FALSE(one->separateMasks) << "one mask for four frames";
    ASSERT_EQ(one->masks.size(), 1u);
    // The shared mask is the union of the frames: (0, 0) comes from frame 0 and (1, 1) from frame
    // 2, and no single frame has both. The bytes run row by row.
    EXPECT_EQ(one->masks[0].data, (std::vector<uint8_t>{1, 0, 0, 1}));
    // Comparing addresses shows that every frame number leads to the one stored mask, with no copy
    // made.
    for (int32_t frame = 0; frame < 4; ++frame) EXPECT_EQ(one->MaskForFrame(frame), &one->masks[0]);

    const CSprite* plain = Sprite_Get(3);
    EXPECT_FALSE(plain->masksExist);
    // Null is the answer for a sprite without masks, so the frame number must not be reduced
    // modulo a mask count of zero first.
    EXPECT_EQ(plain->MaskForFrame(5), nullptr);
    EXPECT_FALSE(plain->transparent);
    // With the origin at (16, 16) of 32 x 32 the corners are at most 16 away on each axis: 256 +
    // 256 = 512, whose root 22.6 rounds up.
    EXPECT_EQ(plain->cullRadius, 23);  // ceil(sqrt(512))
    ASSERT_EQ(plain->frames.size(), 2u);
    EXPECT_EQ(plain->frames[0], nullptr) << "a zero frame offset is a null frame";
    EXPECT_EQ(plain->GetTexture(0), -1);
    // The recipe's 0 picks page entry 0, which is also the first frame of spr_bits. Equal pointers
    // mean both sprites refer to the same entry, so a change made through one is seen through the
    // other.
    EXPECT_EQ(plain->frames[1], bits->frames[0]) << "frames may share page entries";

    const CSprite* vector = Sprite_Get(4);
    EXPECT_EQ(vector->kind, SPRITE_VECTOR);
    EXPECT_TRUE(vector->vectorFromFile);
    EXPECT_EQ(vector->frameCount, 0);
    EXPECT_EQ(vector->GetTexture(0), -1);

    const CSprite* skeleton = Sprite_Get(5);
    EXPECT_EQ(skeleton->kind, SPRITE_SKELETON);
    // The largest int32 stands in for a frame count here, so code that loops over or allocates by
    // frameCount must check the kind first.
    EXPECT_EQ(skeleton->frameCount, 2147483647);
    const SpriteSkeletonSource& source = skeleton->skeletonSource;
    // The three parts lie end to end in `data`: 13 bytes of skeleton text at 0, 8 bytes of atlas
    // text at 13 and 4 bytes of page image at 21, 25 in all. The offsets used below follow from
    // these lengths.
    EXPECT_EQ(source.skeletonLength, 13u);
    EXPECT_EQ(source.atlasLength, 8u);
    EXPECT_EQ(source.pageWidth, 16u);
    EXPECT_EQ(source.pageHeight, 8u);
    EXPECT_EQ(source.pageLength, 4u);
    ASSERT_NE(source.data, nullptr);
    // The two texts are stored scrambled, each from the key's start; the page image as it is.
    std::vector<uint8_t> texts(source.data, source.data + 21);
    // Unscrambling works in place, so it is done on a copy and the loaded data keeps its stored
    // form. One call over all 21 bytes would carry the key on into the atlas text instead of
    // restarting it at byte 13.
    Skeleton_Unscramble(texts.data(), 13);
    Skeleton_Unscramble(texts.data() + 13, 8);
    EXPECT_EQ(std::string(texts.begin(), texts.end()) + std::string(reinterpret_cast<const char*>(source.data) + 21, 4),
              "{\"bones\": []}page.png\x89PNG");

    // Names reach scripts through the resource finder (asset_get_index and the constant resolver),
    // run-time sprites included.
    EXPECT_EQ(g_ScriptSlots.findResource(RESOURCE_SPRITE, "spr_skeleton"), 5);
    EXPECT_EQ(g_ScriptSlots.findResource(RESOURCE_SPRITE, "spr_missing"), -1);
    // A run-time sprite takes the index after the last loaded one, 7 after 0..6, and its generated
    // name ends in that index. The finder sees it at once, with no new load.
    EXPECT_EQ(Sprite_AddEmpty(), 7);
    EXPECT_EQ(g_ScriptSlots.findResource(RESOURCE_SPRITE, "__newsprite7"), 7);

    const CSprite* after = Sprite_Get(6);
    EXPECT_EQ(after->frameCount, 0);
    EXPECT_FALSE(after->masksExist);
    // The entry gives no origin, and the radius is that of a corner at (4, 4): 16 + 16 = 32, whose
    // root 5.66 rounds up to 6.
    EXPECT_EQ(after->cullRadius, 6);  // ceil(sqrt(32))
}

TEST_F(SpriteLoad, ALaterLoadStartsFromAnEmptyTable) {
    ASSERT_TRUE(BuildAndLoad(SpriteRecipe(kSpriteLayouts))) << LoadErrorText();
    ASSERT_EQ(Sprite_Count(), 7);
    // The second load runs in the same process without any explicit clean-up in between, so
    // emptying the table is up to the loader. Without that, spr_only would land at index 7 and the
    // old names would still be found.
    ASSERT_TRUE(BuildAndLoad(SpriteRecipe(R"({"name": "spr_only", "width": 1, "height": 1})"))) << LoadErrorText();
    EXPECT_EQ(Sprite_Count(), 1);
    EXPECT_EQ(Sprite_Find("spr_bits"), -1);
    EXPECT_EQ(Sprite_Find("spr_only"), 0);
}

TEST_F(SpriteLoad, DamagedChunksAreRefusedWithAMessage) {
    // A well-formed entry with one frame and one mask. Each case below starts from it and
    // overwrites only the words it names, so the refusal can be put down to those words.
    const std::string one = R"({"name": "s", "width": 10, "height": 3, "frames": [)" +
                            Pixels(10, 3, [](int x, int) { return x < 5; }) + R"(], "masks": "frames"})";
    // Wraps a single patch in the brackets SpriteRecipe expects. `at` is a byte offset within the
    // named record: in "sprt" the entry count is at 0 and the first entry's offset at 4; in
    // "sprt:0" the name offset is at 0, width at 4, height at 8 and frame count at 56.
    auto word = [](const char* record, int at, long long value) { return "[" + gamedata::SetRecordWord(record, at, value) + "]"; };
    // `message` is only a piece of the expected text, matched with find(). Several counts are
    // chosen to defeat narrow arithmetic: 0x40000000 offsets of 4 bytes make 2^32, which is 0 in
    // 32 bits. In the 64-bit case the width 2^31 - 1 rounds up to (2^31 - 1 + 7) / 8 = 2^28 bytes
    // a row. Size checks must therefore divide or compare before they multiply.
    struct Case {
        const char* what;
        std::string damage;
        const char* message;
    } cases[] = {
        {"more entries than offsets", word("sprt", 0, 0x40000000), "the SPRT chunk's 1073741824 entry offsets run past"},
        {"an entry past the end", word("sprt", 4, 0xFFFFFF00u), "sprite 0's entry or name lies outside the file"},
        {"a name past the end", word("sprt:0", 0, 0xFFFFFF00u), "sprite 0's entry or name lies outside the file"},
        {"a negative size", word("sprt:0", 4, -10), "has a negative size"},
        {"a negative frame count", word("sprt:0", 56, -5), "has a negative frame count"},
        {"more frames than the file holds", word("sprt:0", 56, 0x3FFFFFFF), "frames of the sprite entry at"},
        {"more masks than the file holds", word("sprt:0:masks", 0, 0x10000000), "collision masks of the sprite entry"},
        {"masks of a huge frame", word("sprt:0", 8, 0x7FFFFFFF), "collision masks of the sprite entry"},
        // 2^28 bytes a row, 256 rows, 2^28 masks: 2^64 bytes, which wraps to none.
        {"masks whose size wraps 64 bits",
         "[" + gamedata::SetRecordWord("sprt:0", 4, 0x7FFFFFFF) + ", " + gamedata::SetRecordWord("sprt:0", 8, 256) +
             ", " + gamedata::SetRecordWord("sprt:0:masks", 0, 0x10000000) + "]",
         "collision masks of the sprite entry"},
        {"a frame naming no page entry", word("sprt:0:frames", 0, 12), "frame 0 of sprite 0 names no texture-page entry"},
    };
    // Pairs of file name and recipe. The loop below matches paths to cases by position, so the
    // recipes must stay in the order of `cases`, with the skeleton recipe last.
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < std::size(cases); ++i)
        recipes.emplace_back("damaged" + std::to_string(i) + ".win", SpriteRecipe(one, cases[i].damage));
    // A typed kind-2 entry whose data runs past the end, built on its own.
    recipes.emplace_back("skeleton.win",
                         SpriteRecipe(R"({"name": "k", "kind": 2, "skeleton": {"skeleton": "{}", "atlas": "", "page_hex": "00"}})",
                                word("sprt:0:typed", 16, 0x7FFFFFF0)));
    std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < paths.size(); ++i) {
        // This index is one past the end of `cases`, so each use of cases[i] below sits behind
        // this flag.
        const bool skeleton = i == std::size(cases);
        SCOPED_TRACE(skeleton ? "skeleton data past the end" : cases[i].what);
        EXPECT_FALSE(Load(paths[i]));
        std::string error = LoadErrorText();
        // Both parts are needed: the common prefix shows that the load ended in the loader's own
        // damage report, and the second search that it was the intended check that fired.
        EXPECT_NE(error.find("The game file is damaged: "), std::string::npos) << error;
        const char* message = skeleton ? "the skeleton data of the sprite entry" : cases[i].message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        // Checked after every refusal, since entries read before the damaged one must be dropped
        // as well.
        EXPECT_EQ(Sprite_Count(), 0) << "a refused chunk leaves no sprites";
    }
    // A body too short for its own count (the chunk walk keeps such a file from reaching the reader).
    const uint8_t shortBody[2] = {1, 0};
    EXPECT_FALSE(Sprite_Load(shortBody, sizeof shortBody, nullptr));
    EXPECT_EQ(Sprite_Count(), 0);
}

}  // namespace
