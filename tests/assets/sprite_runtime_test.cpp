// Sprites made while the game runs: image strips from files of the game and save folders, downloads
// through the HTTP slot, the screen and surfaces, duplicates of data-file sprites read back from their
// pages, merges, assignments and alpha from another sprite. Every failed addition leaves nothing.
#include <cstring>
#include <filesystem>

#include "assets/assets_state.h"
#include "assets/slots.h"
#include "../net/http_peer.h"
#include "assets/sprite_runtime.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/image_png_writer.h"
#include "graphics/image_readback.h"
#include "graphics/save_folders.h"
#include "script/runtime_error.h"
#include "sprite_draw_fixture.h"
#include "support/free_port.h"

namespace {

// The picture's pixels as a PNG file (rows of red, green, blue, alpha).
std::string EncodeRuntimePNG(const Picture& p) {
    std::string rgba(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size() * 4);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    EncodedPNG png{};
    EXPECT_TRUE(Image_EncodePNG(reinterpret_cast<const uint8_t*>(rgba.data()), p.width, p.height, kPNGFast, &png));
    std::string bytes(reinterpret_cast<const char*>(png.data), static_cast<size_t>(png.size));
    CL_FREE(png.data);
    return bytes;
}

// A picture with transparent and half-transparent pixels, so kept alpha shows.
Picture WithAlpha(int32_t w, int32_t h) {
    Picture p = Gradient(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t alpha = (x + y) % 3 == 0 ? 0u : (x + y) % 3 == 1 ? 0x80u : 0xFFu;
            p.at(x, y) = (p.at(x, y) & 0xFFFFFF) | alpha << 24;
        }
    return p;
}

uint32_t FramePixel(const CSprite* s, int32_t frame, int32_t x, int32_t y) {
    return s->bitmaps[static_cast<size_t>(frame)]->Pixel(x, y);
}

// Empty when frame `frame` holds the picture's rectangle at (left, 0).
std::string FrameMatches(const CSprite* s, int32_t frame, const Picture& p, int32_t left) {
    const CBitmap32* b = s->bitmaps[static_cast<size_t>(frame)];
    if (b->GetWidth() != s->width || b->GetHeight() != s->height) return "frame size differs";
    for (int32_t y = 0; y < s->height; ++y)
        for (int32_t x = 0; x < s->width; ++x)
            if (b->Pixel(x, y) != p.at(left + x, y)) {
                char line[80];
                snprintf(line, sizeof line, "frame %d (%d,%d): %08X, picture %08X", frame, x, y, b->Pixel(x, y),
                         p.at(left + x, y));
                return line;
            }
    return "";
}

class SpriteRuntime : public SpriteDrawTest, public SaveFolders {
protected:
    void TearDown() override {
        g_AssetsSlots = AssetsSlots{};
        Http_StopAll();
        SpriteDrawTest::TearDown();
    }
    void WriteGameFile(const std::string& name, const std::string& bytes) { cltest::WriteFile(game + name, bytes); }
    // Every slot, name and map entry a sprite list of `count` slots should have, and no more.
    static void ExpectListOf(int32_t count) {
        EXPECT_EQ(Sprite_Count(), count);
        EXPECT_EQ(g_Assets.sprites.names.size(), static_cast<size_t>(count));
        char name[32];
        snprintf(name, sizeof name, "__newsprite%d", count);
        EXPECT_EQ(Sprite_Find(name), -1) << "a stale name stays behind";
    }
};

}  // namespace

TEST_F(SpriteRuntime, StripsFromFilesCutIntoFrames) {
    const Picture image = WithAlpha(100, 20);
    WriteGameFile("strip.png", EncodeRuntimePNG(image));
    struct Case {
        int32_t frames, wantFrames, wantWidth;
    } cases[] = {{3, 3, 33}, {1, 1, 100}, {0, 1, 100}, {-2, 1, 100}, {100, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const int32_t index = Sprite_AddFromFile("strip.png", c.frames, false, false, false, false, 4, 5);
        ASSERT_GE(index, 0);
        const CSprite* s = Sprite_Get(index);
        EXPECT_EQ(s->frameCount, c.wantFrames);
        EXPECT_EQ(s->width, c.wantWidth);
        EXPECT_EQ(s->height, 20);
        EXPECT_EQ(s->originX, 4);
        EXPECT_EQ(s->originY, 5);
        // The last column beyond the frames is dropped; alpha is the image's own.
        for (int32_t f = 0; f < s->frameCount; f += std::max(1, s->frameCount / 5))
            EXPECT_EQ(FrameMatches(s, f, image, f * c.wantWidth), "");
        EXPECT_EQ(s->textures.size(), static_cast<size_t>(c.wantFrames));
        EXPECT_EQ(Sprite_Find(Sprite_GetName(index)), index);
    }
}

TEST_F(SpriteRuntime, AFailedAddIsUndoneWhole) {
    WriteGameFile("strip.png", EncodeRuntimePNG(Gradient(10, 4)));
    WriteGameFile("broken.png", std::string("\xFF\xD8\xFF not an image at all", 24));
    const int32_t first = Sprite_AddFromFile("strip.png", 1, false, false, false, false, 0, 0);
    ASSERT_EQ(first, 0);
    // More frames than columns, a missing file, undecodable bytes, a vector file, no name.
    EXPECT_EQ(Sprite_AddFromFile("strip.png", 11, false, false, false, false, 0, 0), -1);
    ExpectListOf(1);
    EXPECT_EQ(Sprite_AddFromFile("missing.png", 1, false, false, false, false, 0, 0), -1);
    ExpectListOf(1);
    EXPECT_EQ(Sprite_AddFromFile("broken.png", 1, false, false, false, false, 0, 0), -1);
    ExpectListOf(1);
    WriteGameFile("shape.KXS", EncodeRuntimePNG(Gradient(4, 4)));
    EXPECT_EQ(Sprite_AddFromFile("shape.KXS", 1, false, false, false, false, 0, 0), -1);
    ExpectListOf(1);
    EXPECT_EQ(Sprite_AddFromFile(nullptr, 1, false, false, false, false, 0, 0), -1);
    ExpectListOf(1);
    // The next addition takes the index back.
    EXPECT_EQ(Sprite_AddFromFile("strip.png", 2, false, false, false, false, 0, 0), 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
}

TEST_F(SpriteRuntime, TheSaveAreaComesBeforeTheGameFolder) {
    WriteGameFile("pic.png", EncodeRuntimePNG(Gradient(4, 4)));
    std::filesystem::create_directories(save);
    cltest::WriteFile(save + "pic.png", EncodeRuntimePNG(Gradient(6, 2)));
    const CSprite* s = Sprite_Get(Sprite_AddFromFile("pic.png", 1, false, false, false, false, 0, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 6);
    EXPECT_EQ(s->height, 2);
}

TEST_F(SpriteRuntime, RemovedBackgroundAndSmoothEdges) {
    Picture image = Gradient(8, 8);
    const uint32_t key = 0xFF102030;
    for (int32_t x = 0; x < 8; ++x) image.at(x, 7) = image.at(x, 0) = key;
    WriteGameFile("keyed.png", EncodeRuntimePNG(image));
    const CSprite* s = Sprite_Get(Sprite_AddFromFile("keyed.png", 1, false, true, false, false, 0, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->transparent);
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(FramePixel(s, 0, x, 0) >> 24, 0u);
        EXPECT_EQ(FramePixel(s, 0, x, 7) >> 24, 0u);
        EXPECT_EQ(FramePixel(s, 0, x, 3) >> 24, 0xFFu);
    }
    // The box is the opaque rows.
    EXPECT_EQ(s->bboxTop, 1);
    EXPECT_EQ(s->bboxBottom, 6);
}

TEST_F(SpriteRuntime, DownloadsFillTheSpriteWhenTheImageArrives) {
    httptest::Peer peer;
    ASSERT_GT(peer.port, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(cltest::FreePort()) + "/a.png";

    // Nothing arrives (no server), then an answer that is not an image, then a refusal: each fires its
    // event, and the sprite stays empty; the log shows the address without its query.
    struct Case {
        std::string url;
        double httpStatus, status;
        const char* logged;
    } cases[] = {
        {refused, 0, -1, nullptr},
        {httptest::BytesUrl(peer, "GIF89a but not really"), 200, 0, "Failed to decode data in Sprite_Add http://127.0.0.1:"},
        {peer.Url("/status?code=404"), 404, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        log.text.clear();
        const int32_t first = Async_NextRequestId();
        const int32_t index = Sprite_AddFromFile(c.url.c_str(), 2, false, false, false, false, 1, 1);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Sprite_Get(index)->frameCount, 0) << "empty until the image arrives";
        // The last event is the finished download's (progress may come before it).
        const std::vector<httptest::HttpEvent> events = httptest::EventsOfRequestsSince(first);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().subtype, 60);
        EXPECT_EQ(events.back().Real("http_status"), c.httpStatus);
        EXPECT_EQ(events.back().Real("status"), c.status);
        EXPECT_EQ(events.back().Real("id"), index);
        EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
        if (c.logged) {
            EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
        }
        EXPECT_EQ(log.text.find("secret"), std::string::npos) << log.text;
    }

    // The image arrives: the request's frame count and origin apply.
    const Picture image = WithAlpha(12, 3);
    const int32_t first = Async_NextRequestId();
    const int32_t index = Sprite_AddFromFile(httptest::BytesUrl(peer, EncodeRuntimePNG(image)).c_str(), 2, false, false,
                                             false, false, 1, 1);
    ASSERT_GE(index, 0);
    ASSERT_FALSE(httptest::EventsOfRequestsSince(first).empty());
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 6);
    EXPECT_EQ(s->originX, 1);
    EXPECT_EQ(FrameMatches(s, 1, image, 6), "");
}

TEST_F(SpriteRuntime, DuplicatesOfDataFileSpritesReadTheirPagesBack) {
    // A data-file sprite: two 6 x 5 frames cut from a page, the second cropped to 4 x 3 at (1, 2).
    const Picture page = WithAlpha(16, 16);
    const int32_t pageId = MakeTexture(page);
    static TPageEntry entries[2];
    entries[0] = {0, 0, 6, 5, 0, 0, 6, 5, 6, 5, static_cast<int16_t>(pageId)};
    entries[1] = {8, 8, 4, 3, 1, 2, 4, 3, 6, 5, static_cast<int16_t>(pageId)};
    auto* file = new CSprite();
    file->frameCount = 2;
    file->width = 6;
    file->height = 5;
    file->framesFromFile = true;
    file->frames = {&entries[0], &entries[1]};
    ASSERT_TRUE(Sprite_Store(0, file, "spr_file"));

    const int32_t copyIndex = Sprite_Duplicate(0);
    ASSERT_EQ(copyIndex, 1);
    const CSprite* copy = Sprite_Get(copyIndex);
    ASSERT_EQ(copy->bitmaps.size(), 2u);
    EXPECT_FALSE(copy->framesFromFile);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(FramePixel(copy, 0, x, y), page.at(x, y));
            const bool inCrop = x >= 1 && x < 5 && y >= 2 && y < 5;
            EXPECT_EQ(FramePixel(copy, 1, x, y), inCrop ? page.at(8 + x - 1, 8 + y - 2) : 0u) << x << "," << y;
        }
    // Its own textures and entries.
    EXPECT_EQ(copy->textures.size(), 2u);
    EXPECT_NE(copy->frames[0], &entries[0]);
    EXPECT_EQ(copy->frames[0]->texture, copy->textures[0]);

    // The data-file sprite itself cannot be edited; the copy can.
    ClearError();
    EXPECT_FALSE(file->Merge(copy));
    EXPECT_EQ(ErrorMessage(), "sprite_merge() requires the destination sprite to have been duplicated");
    ClearError();
    Sprite_Get(copyIndex)->SetAlphaFromSprite(file);
    EXPECT_EQ(ErrorMessage(), "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    ClearError();
    EXPECT_TRUE(Sprite_Get(copyIndex)->Merge(copy));
    EXPECT_EQ(copy->frameCount, 4);
    EXPECT_EQ(ErrorMessage(), "");
    Sprite_Store(0, nullptr, nullptr);
}

TEST_F(SpriteRuntime, MergeAssignAndAlphaWithItselfAreSafe) {
    const Picture image = WithAlpha(8, 4);
    WriteGameFile("two.png", EncodeRuntimePNG(image));
    CSprite* s = Sprite_Get(Sprite_AddFromFile("two.png", 2, false, false, false, false, 0, 0));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Merge(s));
    ASSERT_EQ(s->frameCount, 4);
    for (int32_t f = 0; f < 4; ++f) EXPECT_EQ(FrameMatches(s, f, image, (f % 2) * 4), "") << f;
    EXPECT_EQ(s->frames.size(), 4u);

    EXPECT_TRUE(Sprite_Assign(0, 0));
    EXPECT_EQ(s->frameCount, 4);
    EXPECT_EQ(FrameMatches(s, 3, image, 4), "");

    // Alpha from itself: each alpha becomes at most the average of its own red, green and blue.
    s->SetAlphaFromSprite(s);
    for (int32_t x = 0; x < 4; ++x) {
        const uint32_t p = image.at(x, 1);
        const uint32_t average = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        EXPECT_EQ(FramePixel(s, 0, x, 1) >> 24, std::min(p >> 24, average));
    }
}

TEST_F(SpriteRuntime, MergedFramesTakeTheDestinationSize) {
    WriteGameFile("a.png", EncodeRuntimePNG(Gradient(4, 4)));
    WriteGameFile("b.png", EncodeRuntimePNG(Gradient(8, 2)));
    CSprite* a = Sprite_Get(Sprite_AddFromFile("a.png", 1, false, false, false, false, 0, 0));
    const CSprite* b = Sprite_Get(Sprite_AddFromFile("b.png", 1, false, false, false, false, 0, 0));
    ASSERT_TRUE(a->Merge(b));
    ASSERT_EQ(a->frameCount, 2);
    EXPECT_EQ(a->bitmaps[1]->GetWidth(), 4);
    EXPECT_EQ(a->bitmaps[1]->GetHeight(), 4);
    // An empty sprite takes the source's size.
    CSprite* empty = Sprite_Get(Sprite_AddEmpty());
    ASSERT_TRUE(empty->Merge(b));
    EXPECT_EQ(empty->frameCount, 1);
    EXPECT_EQ(empty->width, 8);
    EXPECT_EQ(empty->height, 2);
}

TEST_F(SpriteRuntime, FramesFromTheScreenAndFromSurfaces) {
    // A known picture on the back buffer.
    const Picture picture = Gradient(20, 10);
    ASSERT_TRUE(Texture_DrawQuad(MakeTexture(picture), 30, 40));
    Graphics_FlushBatch();
    TBitmap* shot = Graphics_ReadScreenToBitmap(32, 41, 6, 5);
    ASSERT_NE(shot, nullptr);
    CSprite* s = Sprite_Get(Sprite_AddEmpty());
    ASSERT_TRUE(s->CreateFromBitmap(shot, true, false, false, true, 0, 0, true));
    delete shot;
    ASSERT_EQ(s->frameCount, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(FramePixel(s, 0, x, y), picture.at(2 + x, 1 + y));
    // Clipped at the edge; nothing at all outside.
    TBitmap* edge = Graphics_ReadScreenToBitmap(kW - 3, -5, 10, 10);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->GetWidth(), 3);
    EXPECT_EQ(edge->GetHeight(), 10);
    delete edge;
    EXPECT_EQ(Graphics_ReadScreenToBitmap(kW, 0, 4, 4), nullptr);

    // A surface: a frame added from it is resized to the sprite's size.
    const int32_t surface = Surface_Create(16, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    ASSERT_TRUE(Texture_DrawQuad(MakeTexture(picture), 0, 0));
    Graphics_FlushBatch();
    ASSERT_TRUE(Surface_ResetTarget());
    TBitmap* part = Surface_ToBitmap(surface, 4, 2, 12, 10);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(s->AddFrameFromBitmap(part, false, false, true));
    delete part;
    ASSERT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->bitmaps[1]->GetWidth(), 6);
    EXPECT_EQ(FramePixel(s, 1, 0, 0), picture.at(4, 2));
    EXPECT_EQ(Surface_ToBitmap(surface + 1, 0, 0, 4, 4), nullptr);
}
