// The atlas reader and the skeleton JSON reader: what each line and key gives, and damaged or
// inconsistent texts refused with their message instead of read into indices that point nowhere.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "skeleton/animation.h"
#include "skeleton/json_tree.h"
#include "skeleton_fixture.h"

namespace {

using sktest::Loaded;

struct AtlasPtr {
    Atlas* atlas;
    explicit AtlasPtr(const std::string& text)
        : atlas(Atlas_Create(text.data(), static_cast<int32_t>(text.size()), "", 0)) {}
    ~AtlasPtr() { Atlas_Dispose(atlas); }
};

TEST(SkeletonAtlas, PagesAndRegionsReadLineByLine) {
    const std::string text = "\npage.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: xy\n"
                             "a\n  rotate: true\n  xy: 4, 8\n  size: 10, 20\n  split: 1, 2, 3, 4\n  orig: 12, 22\n"
                             "  offset: 1, 2\n  index: 3\n"
                             "a\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  orig: 2, 2\n  offset: 0, 0\n  index: -1\n"
                             "b\n  rotate:\n  xy: 0, 0\n  size: 2, 2\n  split: 1, 1, 1, 1\n  pad: 0, 0, 0, 0\n"
                             "  orig: 5, 6\n  offset: 0, 0\n  index: -1\n"
                             "\nother.png\nformat: Alpha\nfilter: Nearest,MipMap\nrepeat: none\n";
    AtlasPtr a(text);
    ASSERT_NE(a.atlas, nullptr);
    ASSERT_EQ(a.atlas->pages.size(), 2u);
    const AtlasPage& page = *a.atlas->pages[0];
    EXPECT_EQ(page.name, "page.png");
    EXPECT_EQ(page.width, 64);
    EXPECT_EQ(page.format, 6);
    // "Linear" cut to "Linea" by the comma rule still names Linear.
    EXPECT_EQ(page.minFilter, 1);
    EXPECT_EQ(page.magFilter, 1);
    EXPECT_EQ(page.uWrap, 2);
    const AtlasPage& other = *a.atlas->pages[1];
    EXPECT_EQ(other.width, 0);  // no size line, no texture: the hook had nothing to read
    EXPECT_EQ(other.format, 0);
    EXPECT_EQ(other.magFilter, 6);  // "MipMap" matches the start of the last name first
    EXPECT_EQ(other.uWrap, 0);
    ASSERT_EQ(a.atlas->regions.size(), 3u);
    const AtlasRegion* first = Atlas_FindRegion(a.atlas, "a");
    ASSERT_EQ(first, a.atlas->regions[0].get());  // the first of two with one name
    EXPECT_EQ(first->rotate, 1);
    EXPECT_EQ(first->x, 4);
    EXPECT_EQ(first->height, 20);
    EXPECT_FLOAT_EQ(first->uRight, (4 + 20) / 64.0f);  // rotated: width and height swap on the page
    EXPECT_FLOAT_EQ(first->vBottom, (8 + 10) / 32.0f);
    EXPECT_TRUE(first->hasSplits);
    EXPECT_FALSE(first->hasPads);
    EXPECT_EQ(first->untrimmedWidth, 12);
    EXPECT_EQ(first->offsetY, 2);
    EXPECT_EQ(first->index, 3);
    const AtlasRegion* b = Atlas_FindRegion(a.atlas, "b");
    EXPECT_EQ(b->rotate, 1);  // an empty rotate value matches the start of "true"
    EXPECT_TRUE(b->hasPads);
    EXPECT_EQ(b->untrimmedHeight, 6);
    EXPECT_EQ(Atlas_FindRegion(a.atlas, "c"), nullptr);
}

TEST(SkeletonAtlas, TruncatedOrMalformedRecordsAreRefused) {
    const char* cases[] = {
        "page.png\n",
        "page.png\nsize: 4,4\nformat RGBA8888\n",
        "page.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr\n  rotate: false\n  xy: 1\n",
        "page.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr\n  rotate: false\n"
        "  xy: 0, 0\n  size: 1, 1\n  orig: 1, 1\n  offset: 0, 0\n",
    };
    for (const char* text : cases) {
        AtlasPtr a(text);
        EXPECT_EQ(a.atlas, nullptr) << text;
    }
}

TEST(SkeletonJsonTree, ParsesEscapesNumbersAndStopsAtTheTextEnd) {
    const std::string text = R"({"Name": "caf\u00e9 \ud83d\ude00\n", "n": -2.5e1, "t": true, "a": [1, [], {}]})";
    Json* root = Json_Create(text.data(), text.size());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(Json_GetString(root, "name", "")), "caf\xC3\xA9 \xF0\x9F\x98\x80\n");
    EXPECT_FLOAT_EQ(Json_GetFloat(root, "N", 0), -25);
    EXPECT_EQ(Json_GetInt(root, "n", 0), -25);
    EXPECT_EQ(Json_GetInt(root, "t", 0), 1);
    EXPECT_EQ(Json_GetItem(root, "a")->size, 3);
    EXPECT_EQ(Json_GetFloat(root, "missing", 4), 4);
    Json_Dispose(root);
    // A length shorter than the text: the parser sees only what it is given.
    const std::string whole = R"({"a": 1})";
    EXPECT_EQ(Json_Create(whole.data(), whole.size() - 1), nullptr);
    EXPECT_STREQ(Json_GetError(), "");
    std::string deep(100000, '[');
    EXPECT_EQ(Json_Create(deep.data(), deep.size()), nullptr);
}

TEST(SkeletonJsonTree, AUnicodeEscapeUsesUpItsFourCharacters) {
    struct Case {
        const char* text;  // a JSON string
        const char* expected;
    };
    const Case cases[] = {
        {R"("\u00e9!")", "\xC3\xA9!"},
        {R"("\u41zzb")", "Ab"},      // the digits before the first other character give the value
        {R"("\u0000ab")", "ab"},     // code point 0 gives nothing
        {R"("\ude00ab")", "ab"},     // a lone low surrogate gives nothing
        {R"("\ud83dxy\u0041")", "xyA"},  // a high surrogate without its pair gives nothing
        {R"("x\u4)", "x\x04"},       // the text ends inside the four
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        Json* node = Json_Create(text.data(), text.size());
        ASSERT_NE(node, nullptr) << c.text;
        EXPECT_EQ(node->valueString, c.expected) << c.text;
        Json_Dispose(node);
    }
}

// Numbers are read by the standard conversion straight from the text: however long they are, and in
// every form the conversion takes (hexadecimal, infinities, NaN with its characters), up to where the
// conversion stops.
TEST(SkeletonJsonTree, NumbersAreReadByTheStandardConversionWhateverTheirLength) {
    const std::string zeros(300, '0');
    struct Case {
        std::string number;
        float value;  // NaN: a NaN
        int32_t integer;
    };
    const Case cases[] = {
        {"0." + zeros + "15e301", 1.5f, 1},
        {"1" + zeros + "e-300", 1.0f, 1},
        {"-" + zeros + "42", -42.0f, -42},
        {"0x1A", 26.0f, 26},
        {"-nan(1)", NAN, 0},
        {"-infinity", -INFINITY, INT32_MIN},
        {"1e400", INFINITY, INT32_MAX},
        {"12345678901234567890", 12345678901234567890.0f, INT32_MAX},
        {"-2.5e1", -25.0f, -25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.substr(0, 40));
        for (const std::string& text : {c.number, "[" + c.number + "]", "{\"n\": " + c.number + "}"}) {
            Json* root = Json_Create(text.data(), text.size());
            ASSERT_NE(root, nullptr) << Json_GetError();
            const Json* node = root->type == kJsonNumber ? root : root->child;
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->type, kJsonNumber);
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(node->valueFloat));
            } else {
                EXPECT_EQ(node->valueFloat, c.value);
            }
            EXPECT_EQ(node->valueInt, c.integer);
            Json_Dispose(root);
        }
    }
    // What the conversion leaves is read as the next token: here a stray one, which fails there.
    const std::string trailing = "[1.5.3]";
    EXPECT_EQ(Json_Create(trailing.data(), trailing.size()), nullptr);
    EXPECT_STREQ(Json_GetError(), ".3]");
    // The conversion stops at the text's end even where the bytes beyond it would go on.
    const std::string cut = "[12]34";
    Json* root = Json_Create(cut.data(), 3);
    EXPECT_EQ(root, nullptr);
    const std::string whole = "7" + std::string("12345");
    root = Json_Create(whole.data(), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->valueInt, 7);
    Json_Dispose(root);
    // A skeleton whose numbers are long still loads.
    Loaded rig(R"({"bones": [{"name": "r", "x": 0.)" + zeros + R"(3e301, "y": -nan(1)}]})", "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    EXPECT_FLOAT_EQ(rig.data->bones[0]->x, 3);
    EXPECT_TRUE(std::isnan(rig.data->bones[0]->y));
}

TEST(SkeletonJson, ReadsTheRigWithDefaultsAndColours) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    const SkeletonData& d = *rig.data;
    EXPECT_EQ(d.version, "2.1.27");
    EXPECT_EQ(d.bones.size(), 5u);
    EXPECT_EQ(d.bones[3]->inheritRotation, 0);
    ASSERT_NE(d.defaultSkin, nullptr);
    const SlotData& arm = *d.slots[1];
    EXPECT_FLOAT_EQ(arm.r, 1);
    EXPECT_FLOAT_EQ(arm.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(arm.a, 192 / 255.0f);
    const auto* hand = static_cast<const RegionAttachment*>(Skin_GetAttachment(d.defaultSkin, 2, "square"));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->type, kAttachmentRegion);
    EXPECT_FLOAT_EQ(hand->width, 4);
    const auto* skin2 = static_cast<const RegionAttachment*>(Skin_GetAttachment(d.defaultSkin, 1, "skin2"));
    ASSERT_NE(skin2, nullptr);
    // 8 x 8 around the bone: corners (-4, -4), (-4, 4), (4, 4), (4, -4).
    const float corners[8] = {-4, -4, -4, 4, 4, 4, 4, -4};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(skin2->offset[i], corners[i]) << i;
    EXPECT_FLOAT_EQ(skin2->uvs[2], 0);      // corner 2: uLeft, vTop
    EXPECT_FLOAT_EQ(skin2->uvs[5], 0);      // corner 3: vTop
    EXPECT_FLOAT_EQ(skin2->uvs[4], 0.5f);   // corner 3: uRight
    const auto* mesh = static_cast<const MeshAttachment*>(Skin_GetAttachment(d.defaultSkin, 1, "skin"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh->uvs[2], 1.0f);  // the mesh's own uvs mapped into its region (8..16 of 16)
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0.5f);
    const std::string colours = R"({"bones": [{"name": "r"}], "slots": [{"name": "a", "bone": "r", "color": "fff"},
        {"name": "b", "bone": "r", "color": "ff0000zz"}]})";
    Loaded c(colours, "");
    ASSERT_NE(c.data, nullptr) << c.error;
    EXPECT_FLOAT_EQ(c.data->slots[0]->r, -1);
    EXPECT_FLOAT_EQ(c.data->slots[0]->a, -1);
    EXPECT_FLOAT_EQ(c.data->slots[1]->r, 1);
    EXPECT_FLOAT_EQ(c.data->slots[1]->a, -1);
}

TEST(SkeletonJson, DrawOrderOffsetsAndDeformOffsetsBuildTheirKeys) {
    const std::string text = R"({"bones": [{"name": "r"}], "slots": [{"name": "a", "bone": "r"},
        {"name": "b", "bone": "r"}, {"name": "c", "bone": "r"}], "animations": {"x": {"drawOrder": [
        {"time": 0, "offsets": [{"slot": "a", "offset": 2}]}, {"time": 1, "offsets": [{"slot": "c", "offset": -2}]}]}}})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    const auto* t = static_cast<const DrawOrderTimeline*>(rig.data->animations[0]->timelines[0].get());
    EXPECT_EQ(t->drawOrders[0], (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(t->drawOrders[1], (std::vector<int32_t>{2, 0, 1}));

    Loaded full(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(full.data, nullptr) << full.error;
    const DeformTimeline* deform = nullptr;
    for (const auto& tl : SkeletonData_FindAnimation(full.data, "walk")->timelines) {
        if (tl->type == kTimelineDeform) deform = static_cast<const DeformTimeline*>(tl.get());
    }
    ASSERT_NE(deform, nullptr);
    // Values 2 and 3 move by the key's values; the rest stay at the mesh's own positions.
    EXPECT_EQ(deform->frameVertices[1], (std::vector<float>{0, 0, 11, 4, 8, 8, 0, 8}));
    EXPECT_EQ(deform->frameVertices[0], (std::vector<float>{0, 0, 8, 0, 8, 8, 0, 8}));
}

// A skin keeps the attachments of a slot name that matches no slot; a deform timeline naming that slot
// finds its attachment there (every unknown slot name shares those entries). Such a timeline has no slot to deform: it is left out, while its keys still
// count towards the duration and the rest of the animation stays. A key the skin does not hold under
// that name fails the animation as anywhere else.
TEST(SkeletonJson, ADeformTimelineOfAnUnknownSlotIsLeftOutAloneNotItsAnimation) {
    const std::string text = R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
        "skins": {"default": {"ghost": {"m": {"type": "boundingbox", "vertices": [0, 0, 4, 0, 4, 4]}}}},
        "animations": {
          "kept": {"bones": {"r": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 45}]}},
                   "ffd": {"default": {"ghost": {"m": [{"time": 0}, {"time": 3}]}}}},
          "lost": {"ffd": {"default": {"nowhere": {"q": [{"time": 0}]}}}},
          "after": {"bones": {"r": {"rotate": [{"time": 2, "angle": 0}]}}}}})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    EXPECT_EQ(rig.error, "Attachment not found: q");
    ASSERT_EQ(rig.data->animations.size(), 2u);
    const Animation& kept = *rig.data->animations[0];
    EXPECT_EQ(kept.name, "kept");
    EXPECT_FLOAT_EQ(kept.duration, 3);
    ASSERT_EQ(kept.timelines.size(), 1u);
    EXPECT_EQ(kept.timelines[0]->type, kTimelineRotate);
    EXPECT_EQ(rig.data->animations[1]->name, "after");
    // The kept animation poses the skeleton as before, past the dropped timeline's keys too.
    sktest::SkeletonPtr skeleton(rig.data);
    for (const float time : {0.5f, 2.5f}) {
        Animation_Apply(&kept, skeleton, 0, time, 0, nullptr, nullptr, 0);
        EXPECT_FLOAT_EQ(skeleton->bones[0].rotation, time < 1 ? 22.5f : 45.0f) << time;
    }
}

TEST(SkeletonJson, KeysIgnoreCaseButTimelineAndTypeNamesDoNot) {
    Loaded ok(R"({"BONES": [{"NAME": "r", "X": 3}]})", "");
    ASSERT_NE(ok.data, nullptr) << ok.error;
    EXPECT_FLOAT_EQ(ok.data->bones[0]->x, 3);
    Loaded bad(R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"Rotate": [{"time": 0}]}}},
        "b": {"bones": {"r": {"rotate": [{"time": 2, "angle": 1}]}}}}})", "");
    // The bad animation is left out; the rest of the data stays.
    ASSERT_NE(bad.data, nullptr);
    EXPECT_EQ(bad.error, "Invalid timeline type for a bone: Rotate");
    ASSERT_EQ(bad.data->animations.size(), 1u);
    EXPECT_EQ(bad.data->animations[0]->name, "b");
    EXPECT_FLOAT_EQ(bad.data->animations[0]->duration, 2);
}

TEST(SkeletonJson, DamagedOrInconsistentTextsAreRefusedWithTheirMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string bone = R"("bones": [{"name": "r"}, {"name": "c", "parent": "r"}])";
    const std::string slot = R"("slots": [{"name": "s", "bone": "r"}, {"name": "t", "bone": "r"}])";
    auto with = [&](const std::string& rest) { return "{" + bone + ", " + slot + ", " + rest + "}"; };
    const std::string cases[][2] = {
        {R"({"bones": [{"name": "r")", "Invalid skeleton JSON: "},
        {R"({"bones": [{"name": "a", "parent": "zz"}]})", "Parent bone not found: zz"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "q"}]})", "Slot bone not found: q"},
        {R"({"bones": [{"name": "r"}], "ik": [{"name": "k", "bones": ["q"], "target": "r"}]})", "IK bone not found: q"},
        {R"({"bones": [{"name": "r"}], "ik": [{"name": "k", "bones": ["r"], "target": "q"}]})",
         "Target bone not found: q"},
        {R"({"bones": [{"name": "r"}, {"name": "s"}], "ik": [{"name": "k", "bones": ["r", "s"], "target": "r"}]})",
         "Invalid IK constraint: k"},
        {with(R"("skins": {"default": {"s": {"x": {"type": "blob"}}}})"), "Unknown attachment type: blob"},
        {with(R"("skins": {"default": {"s": {"x": {}}}})"), "Region not found: x"},
        {with(R"("skins": {"default": {"s": {"m": {"type": "boundingbox", "vertices": [1, 2, 3]}}}})"),
         "Invalid bounding box vertices: m"},
        {with(R"("skins": {"default": {"s": {"square": {"type": "mesh", "vertices": [0, 0, 1, 0, 1, 1],
            "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}})"), "Invalid mesh triangles: square"},
        {with(R"("skins": {"default": {"s": {"square": {"type": "mesh", "vertices": [0, 0, 1, 0, 1, 1],
            "uvs": [0, 0, 1, 0], "triangles": [0, 1, 2]}}}})"), "Invalid mesh vertices: square"},
        {with(R"("skins": {"default": {"s": {"square": {"type": "skinnedmesh", "vertices": [1, 5, 0, 0, 1],
            "uvs": [0, 0], "triangles": []}}}})"), "Invalid skinned mesh bone index: square"},
        {with(R"("skins": {"default": {"s": {"square": {"type": "skinnedmesh", "vertices": [2, 0, 0, 0, 1],
            "uvs": [0, 0], "triangles": []}}}})"), "Invalid skinned mesh vertices: square"},
        {with(R"("skins": {"default": {"s": {"square": {"type": "skinnedmesh", "vertices": [1, 1, 0, 0, 1],
            "uvs": [0, 0], "triangles": [0, 0, 1]}}}})"), "Invalid mesh triangles: square"},
    };
    for (const auto& c : cases) {
        Loaded rig(c[0], sktest::kAtlas);
        EXPECT_EQ(rig.data, nullptr) << c[0];
        EXPECT_EQ(rig.error.substr(0, std::string(c[1]).size()), c[1]) << c[0];
    }
    // A text that fails to parse is quoted from where it failed, as far as the message's 255 characters go.
    const std::string tail(300, 'x');
    Loaded damaged("{\"bones\": ?" + tail, sktest::kAtlas);
    EXPECT_EQ(damaged.error, ("Invalid skeleton JSON: ?" + tail).substr(0, 255));
    // Inside an animation a failure leaves that animation out with its message.
    const std::string animationCases[][2] = {
        {with(R"("animations": {"a": {"slots": {"zz": {"color": [{"time": 0}]}}}})"), "Slot not found: zz"},
        {with(R"("animations": {"a": {"bones": {"zz": {"rotate": [{"time": 0}]}}}})"), "Bone not found: zz"},
        {with(R"("animations": {"a": {"slots": {"s": {"blink": [{"time": 0}]}}}})"),
         "Invalid timeline type for a slot: blink"},
        {with(R"("animations": {"a": {"events": [{"time": 0, "name": "zz"}]}})"), "Event not found: zz"},
        {with(R"("animations": {"a": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 5}]}]}})"),
         "Invalid draw order: s"},
        {with(R"("animations": {"a": {"drawOrder": [{"time": 0, "offsets": [{"slot": "t", "offset": -1},
            {"slot": "s", "offset": 1}]}]}})"), "Invalid draw order: s"},
        {with(R"("animations": {"a": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 1},
            {"slot": "t", "offset": 0}]}]}})"), "Invalid draw order: t"},
        {with(R"("skins": {"default": {"s": {"m": {"type": "mesh", "path": "square", "vertices": [0, 0, 1, 0, 1, 1],
            "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2]}}}}, "animations": {"a": {"ffd": {"default": {"s":
            {"m": [{"time": 0, "offset": 4, "vertices": [1, 2, 3]}]}}}}})"), "Invalid deform offset: m"},
        {with(R"("skins": {"default": {"s": {"m": {"type": "boundingbox", "vertices": [0, 0]}}}},
            "animations": {"a": {"ffd": {"default": {"t": {"m": [{"time": 0}]}}}}})"), "Attachment not found: m"},
    };
    for (const auto& c : animationCases) {
        Loaded rig(c[0], sktest::kAtlas);
        ASSERT_NE(rig.data, nullptr) << c[0] << "\n" << rig.error;
        EXPECT_TRUE(rig.data->animations.empty()) << c[0];
        EXPECT_EQ(rig.error, c[1]) << c[0];
    }
    // Messages are cut to 255 characters.
    Loaded longName(R"({"bones": [{"name": "a", "parent": ")" + std::string(400, 'p') + "\"}]}", "");
    EXPECT_EQ(longName.error.size(), 255u);
}

}  // namespace

// The page header's words: a value compared over its own length with the start of a name, the repeat
// line's letters, and texts written with CRLF line ends.
TEST(SkeletonAtlas, HeaderValuesMatchOverTheirOwnLengthAndCrlfTextsRead) {
    struct Case {
        const char* format;
        const char* filter;
        const char* repeat;
        int32_t formatIndex, minFilter, magFilter, uWrap, vWrap;
    } cases[] = {
        {"RGBA8888x", "Linear,Nearest", "x", -1, 1, 0, 2, 1},
        {"RGB", "MipMapLinearNearest,Linear", "y", 6, 4, 1, 1, 2},
        {"Lum", "Nearest", "no", 2, 0, 6, 0, 0},
        {"", "Foo,Bar", "nonex", 6, -1, -1, 2, 2},
    };
    for (const Case& c : cases) {
        std::string text = std::string("p.png\r\nsize: 8,4\r\nformat: ") + c.format + "\r\nfilter: " + c.filter +
                           "\r\nrepeat: " + c.repeat + "\r\nr\r\n  rotate: false\r\n  xy: 2, 1\r\n  size: 4, 2\r\n" +
                           "  split: 1, 2, 3, 4, 5\r\n  orig: 6, 7\r\n  offset: 9\r\n  index: 5\r\n";
        AtlasPtr a(text);
        ASSERT_NE(a.atlas, nullptr) << text;
        const AtlasPage& page = *a.atlas->pages[0];
        EXPECT_EQ(page.name, "p.png");
        EXPECT_EQ(page.format, c.formatIndex) << c.format;
        EXPECT_EQ(page.minFilter, c.minFilter) << c.filter;
        EXPECT_EQ(page.magFilter, c.magFilter) << c.filter;
        EXPECT_EQ(page.uWrap, c.uWrap) << c.repeat;
        EXPECT_EQ(page.vWrap, c.vWrap) << c.repeat;
        const AtlasRegion* r = Atlas_FindRegion(a.atlas, "r");
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->uRight, 6 / 8.0f);
        EXPECT_FLOAT_EQ(r->vBottom, 3 / 4.0f);
        EXPECT_EQ(r->splits[3], 4) << "a fifth value stays in the fourth";
        EXPECT_EQ(r->untrimmedWidth, 6);
        EXPECT_EQ(r->untrimmedHeight, 7);
        EXPECT_EQ(r->offsetX, 9);
        EXPECT_EQ(r->index, 5);
    }
}
