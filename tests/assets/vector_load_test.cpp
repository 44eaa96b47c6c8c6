// Kind-1 SPRT entries built by the project's data-file builder with vector blocks from the test
// writer: what a data-file vector sprite keeps of its entry, and a damaged block that leaves an empty
// vector sprite while the rest of the file loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/game_data_fixture.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "assets/vector_sprite.h"
#include "vector_block.h"

namespace {

class VectorLoad : public gamedata::LoadTest {};

vecblock::Block Square(bool withMask) {
    vecblock::Block b;
    vecblock::Shape s;
    s.fills = {vecblock::Solid(vecblock::RGBA(255, 0, 0))};
    vecblock::Subshape sub;
    vecblock::AddRect(sub, 0, 0, 200, 200);
    s.subshapes = {sub};
    b.shapes = {s};
    b.box[0] = -20;
    b.box[2] = -40;
    vecblock::Entry e;
    b.frames = {{e}, {e}, {e}};
    if (withMask) {
        b.maskWidth = 4;
        b.maskHeight = 1;
        b.masks = {{0x81, 0x01}, {0x03}, {0x80, 0x80, 0x80, 0x80}};
    }
    return b;
}

std::string Entry(const char* name, bool precise, const std::vector<uint8_t>& block) {
    return std::string(R"({"name": ")") + name + R"(", "width": 8, "height": 6, "origin": [2, 3],
        "bbox": [1, 0, 7, 5], "precise": )" + (precise ? "true" : "false") +
           R"(, "kind": 1, "typed_hex": ")" + vecblock::Hex(block) + R"("})";
}

TEST_F(VectorLoad, DataFileVectorSpritesKeepTheirEntryUnlessPrecise) {
    // The block may read on into the entries after it, so the damage is an index past its points.
    vecblock::Block bad = Square(true);
    bad.shapes[0].subshapes[0].triangles[2] = 9;
    const std::vector<uint8_t> damaged = bad.Write();
    const std::string recipe = R"({"bytecode_version": 16, "sprites": [)" + Entry("spr_plain", false, Square(false).Write()) +
                               ", " + Entry("spr_precise", true, Square(true).Write()) + ", " +
                               Entry("spr_damaged", true, damaged) + R"(, {"name": "spr_after", "width": 4, "height": 4}]})";
    ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
    ASSERT_EQ(Sprite_Count(), 4);

    const CSprite* plain = Sprite_Get(0);
    EXPECT_EQ(plain->kind, SPRITE_VECTOR);
    EXPECT_TRUE(plain->vectorFromFile);
    ASSERT_NE(plain->vector, nullptr);
    EXPECT_EQ(plain->frameCount, 3);
    EXPECT_EQ(plain->width, 10);
    EXPECT_EQ(plain->height, 10);
    EXPECT_FALSE(plain->precise);
    EXPECT_FALSE(plain->masksExist);
    EXPECT_EQ((std::vector<int32_t>{plain->bboxLeft, plain->bboxTop, plain->bboxRight, plain->bboxBottom}),
              (std::vector<int32_t>{1, 0, 7, 5}))
        << "not precise: the entry's box";
    EXPECT_EQ(plain->originX, 2);
    EXPECT_EQ(plain->originY, 3);
    // A new bbox mode measures the vector data: the frame block's box.
    Sprite_Get(0)->SetBBoxMode(1);
    EXPECT_EQ((std::vector<int32_t>{plain->bboxLeft, plain->bboxTop, plain->bboxRight, plain->bboxBottom}),
              (std::vector<int32_t>{-1, -2, 10, 10}));

    const CSprite* precise = Sprite_Get(1);
    ASSERT_NE(precise->vector, nullptr);
    EXPECT_EQ(precise->width, 4);
    EXPECT_EQ(precise->height, 1);
    EXPECT_EQ((std::vector<int32_t>{precise->bboxLeft, precise->bboxTop, precise->bboxRight, precise->bboxBottom}),
              (std::vector<int32_t>{-1, -2, 10, 10}))
        << "precise: the frame block's box";
    ASSERT_TRUE(precise->masksExist);
    ASSERT_EQ(precise->masks.size(), 3u);
    EXPECT_EQ(precise->masks[0].data, (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(precise->masks[1].data, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(precise->masks[2].data, (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(precise->MaskForFrame(-1), &precise->masks[2]);

    const CSprite* damagedSprite = Sprite_Get(2);
    EXPECT_EQ(damagedSprite->kind, SPRITE_VECTOR);
    EXPECT_EQ(damagedSprite->vector, nullptr);
    EXPECT_EQ(damagedSprite->frameCount, 0);
    EXPECT_FALSE(damagedSprite->masksExist);
    EXPECT_EQ(Sprite_Find("spr_after"), 3);
}

}  // namespace
