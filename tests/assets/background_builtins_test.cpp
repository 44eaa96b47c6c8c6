// The background built-ins on a real device: the drawing routines against the pixels an image placed
// so shows, sprites in place of backgrounds in newer files, texture handles and uvs, images from files
// that replace the old one only once they decode, and the resource routines' results and messages.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "assets/assets_state.h"
#include "assets/background.h"
#include "assets/builtins_sprite.h"
#include "assets/slots.h"
#include "../net/http_peer.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/image_png_writer.h"
#include "graphics/save_folders.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/tpage.h"
#include "script/array.h"
#include "script/function_table.h"
#include "script/script_fixtures.h"
#include "script/slots.h"
#include "sprite_draw_fixture.h"
#include "world/builtins_resource.h"
#include "world/room.h"
#include "world/room_draw.h"
#include "world/world_state.h"
#include "support/builtin_family.h"
#include "script/state_setters.h"

namespace {

using scripttest::Real;
using scripttest::String;

// The width and height differ, so a routine that swapped the two axes would fail the pixel
// comparisons. They also serve as the tiling periods in the expected pictures below.
constexpr int32_t kBgW = 8, kBgH = 6;

// Picture pixels are 0xAARRGGBB words, which lie in little-endian memory as blue, green, red,
// alpha, while the encoder is given red first. Swapping bytes 0 and 2 of each pixel converts one
// to the other: 0xFF102030 lies as 30 20 10 FF and becomes 10 20 30 FF.
std::string EncodePNG(const Picture& p) {
    std::string rgba(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size() * 4);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    EncodedPNG png{};
    EXPECT_TRUE(Image_EncodePNG(reinterpret_cast<const uint8_t*>(rgba.data()), p.width, p.height, kPNGFast, &png));
    // The bytes are copied out by length, since PNG data holds zeros, and before the encoder's
    // buffer is freed on the next line.
    std::string bytes(reinterpret_cast<const char*>(png.data), static_cast<size_t>(png.size));
    CL_FREE(png.data);
    return bytes;
}

// Gives an empty vector for anything but an array with exactly one row, so a wrong result shows up
// as a failed comparison instead of a bad read. The elements are read as reals without looking at
// their kinds, so use it only on rows of numbers.
std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    if (RValue_Kind(&v) != VALUE_ARRAY || !v.val.array || v.val.array->rowCount != 1) return out;
    const RValueArrayRow& row = v.val.array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].val.real);
    return out;
}

// Does no clamping of its own: the rectangle must lie inside the source picture.
Picture Crop(const Picture& p, int32_t left, int32_t top, int32_t w, int32_t h) {
    Picture out(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) out.at(x, y) = p.at(left + x, top + y);
    return out;
}

// Each test starts with one background, the 8 x 6 gradient loaded from pic.png through
// background_add itself, at index 0. Tests reach the built-ins by name through Call, so argument
// handling is exercised along with the asset code.
class BackgroundBuiltins : public SpriteDrawTest, public SaveFolders {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before anything is built on top of it.
        if (HasFatalFailure()) return;
        // The background table and the function table are emptied before they are filled, so that
        // the first background gets index 0 and just the two families named here are registered by
        // this fixture.
        Background_Clear();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        picture = Gradient(kBgW, kBgH);
        cltest::WriteFile(game + "pic.png", EncodePNG(picture));
        back = static_cast<int32_t>(CallReal("background_add", {String("pic.png"), Real(0), Real(0)}));
        // Many tests pass a literal 0 for this background, so another index would make their
        // failures misleading.
        ASSERT_EQ(back, 0);
    }
    // The backgrounds go before the texture pages, as a background may point at a page entry, and
    // the base fixture is taken down last because it was set up first. The slots and the current
    // built-in are globals that outlive the test, so they are put back as well.
    void TearDown() override {
        Background_Clear();
        TPage_Clear();
        g_AssetsSlots = AssetsSlots{};
        Http_StopAll();
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        SpriteDrawTest::TearDown();
    }

    // The result belongs to the caller: tests that get a string, an array or a pointer back
    // release it with RValue_Free. CallReal is the shorter way for numeric results.
    RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(nullptr, name, std::move(args), false); }
    double CallReal(const char* name, std::vector<RValue> args = {}) { return TakeReal(Call(name, std::move(args))); }
    // Clears the target first, so that the comparison sees this one call and nothing drawn
    // earlier. An empty string means the pixels matched; otherwise the text describes the
    // difference, which is why callers compare with "".
    std::string Drawn(const char* name, std::vector<RValue> args, const Expectation& want) {
        ClearTarget();
        Call(name, std::move(args));
        return Compare(want, ReadBack(), 1);
    }

    Picture picture;
    // Holds -1 until SetUp has added the image.
    int32_t back = -1;
};

}  // namespace

TEST_F(BackgroundBuiltins, DrawingRoutinesPlaceTheImage) {
    // The same rectangle as the 2, 1, 4, 3 arguments of the part and general cases, cut out here
    // so that the expected picture can be placed like a whole image.
    const Picture part = Crop(picture, 2, 1, 4, 3);
    // The stretched routines take a size where Place takes scales, so the expected scales are the
    // size over 8 x 6: 16 x 18 gives 2 and 3, and 24 x 6 gives 3 and 1. The part routines are
    // expected to put the cut-out's own corner at the given position, without adding its offset in
    // the image.
    struct Case {
        const char* name;
        std::vector<double> args;
        Expectation want;
    } cases[] = {
        {"draw_background", {0, 20, 30}, Place(picture, kBgW, 0, 0, 0, 20, 30, 1, 1, 0)},
        {"draw_background_ext", {0, 40, 50, 2, 3, 0, 0xFFFFFF, 1}, Place(picture, kBgW, 0, 0, 0, 40, 50, 2, 3, 0)},
        {"draw_background_ext", {0, 60, 60, 2, 2, 90, 0x00FFFF, 0.5},
         Place(picture, kBgW, 0, 0, 0, 60, 60, 2, 2, 90, 0x00FFFF, 0.5)},
        {"draw_background_stretched", {0, 10, 10, 16, 18}, Place(picture, kBgW, 0, 0, 0, 10, 10, 2, 3, 0)},
        {"draw_background_stretched_ext", {0, 10, 10, 24, 6, 0xFF0000, 1},
         Place(picture, kBgW, 0, 0, 0, 10, 10, 3, 1, 0, 0xFF0000)},
        {"draw_background_part", {0, 2, 1, 4, 3, 70, 20}, Place(part, 4, 0, 0, 0, 70, 20, 1, 1, 0)},
        {"draw_background_part_ext", {0, 2, 1, 4, 3, 70, 20, 3, 2, 0xFFFFFF, 1},
         Place(part, 4, 0, 0, 0, 70, 20, 3, 2, 0)},
        {"draw_background_general", {0, 2, 1, 4, 3, 50, 40, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1},
         Place(part, 4, 0, 0, 0, 50, 40, 2, 2, 0)},
    };
    for (Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(Drawn(c.name, std::move(args), c.want), "") << c.name;
        // The pixels alone would not show a routine that drew correctly but also reported an
        // error.
        EXPECT_EQ(LastError(), "") << c.name;
    }
    // Nothing for an empty stretch.
    ClearTarget();
    Call("draw_background_stretched", {Real(0), Real(10), Real(10), Real(0), Real(18)});
    // With a width of 0 nothing may appear. (12, 12) lies just inside the corner at (10, 10),
    // where even a narrow stretch of the 8 x 6 image would leave colour.
    EXPECT_EQ(ReadBack().at(12, 12) & 0xFFFFFF, 0u);
}

TEST_F(BackgroundBuiltins, TiledBackgroundsCoverTheRoomFromTheirAnchor) {
    // Tiling gets the area to cover from this slot, so the test can pick a room of 40 x 30. That
    // is a whole number of tiles across and down, but the anchor at (3, 2) still leaves cut tiles
    // at the edges.
    g_GraphicsSlots.room.roomSize = [](int32_t* w, int32_t* h) { *w = 40, *h = 30; };
    for (const bool ext : {false, true}) {
        ClearTarget();
        // With scales of 1, white and full alpha, the extended form has to give exactly the
        // picture of the plain one.
        if (ext) Call("draw_background_tiled_ext", {Real(0), Real(3), Real(2), Real(1), Real(1), Real(0xFFFFFF), Real(1)});
        else Call("draw_background_tiled", {Real(0), Real(3), Real(2)});
        const Picture got = ReadBack();
        // The image repeats in both directions from (3, 2), also to the left of and above it.
        // Adding a full tile before subtracting the anchor keeps the remainder from going
        // negative: x = 0 gives (0 + 8 - 3) % 8, column 5, and x = 3 gives column 0.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(got.at(x, y) & 0xFFFFFF,
                          picture.at((x + kBgW - 3) % kBgW, (y + kBgH - 2) % kBgH) & 0xFFFFFF)
                    << x << "," << y << (ext ? " ext" : "");
    }
    // This fixture's TearDown resets the asset slots but not the graphics ones, so the default is
    // put back here.
    g_GraphicsSlots.room.roomSize = GraphicsSlots::Room{}.roomSize;
}

TEST_F(BackgroundBuiltins, NewerFilesDrawSpritesAndMissingOnesAreReported) {
    // Two frames of 8 x 6 side by side. The expected picture uses the first, so drawing the whole
    // strip or the second frame would fail.
    Picture strip = Gradient(kBgW * 2, kBgH);
    const int32_t sprite = AddSprite(strip, 2, 0, 0);
    const int32_t onlyBackground = 1;
    // An empty background at index 1, a number that is valid for backgrounds but not for sprites.
    // It tells below which table the routine looks in.
    ASSERT_EQ(Background_Add(), onlyBackground);
    // The loaded game's info is kept so that the last part of the test can return to the older
    // behaviour, where indices name backgrounds again.
    const LoadedGameInfo loadedGame = g_Script.loaded.game;
    LoadedGameInfo newer;
    newer.newerDataFile = true;
    Script_SetLoadedGame(newer);
    EXPECT_EQ(Drawn("draw_background", {Real(sprite), Real(20), Real(30)},
                    Place(strip, kBgW, 0, 0, 0, 20, 30, 1, 1, 0)),
              "")
        << "frame 0 of the sprite";
    Call("draw_background", {Real(onlyBackground), Real(0), Real(0)});
    EXPECT_EQ(ErrorMessage(), "Trying to draw non-existing background.") << "a background index is no sprite";
    Script_SetLoadedGame(loadedGame);
    // One index below the table and one past its end.
    for (const double missing : {-1.0, 7.0}) {
        Call("draw_background_ext", {Real(missing), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(1)});
        EXPECT_EQ(ErrorMessage(), "Trying to draw non-existing background.") << missing;
    }
    // Deleting leaves the slot in the table, so this index is still within range and has to be
    // caught because the slot is empty.
    Background_Delete(back);
    Call("draw_background", {Real(back), Real(0), Real(0)});
    EXPECT_EQ(ErrorMessage(), "Trying to draw non-existing background.") << "a deleted slot";
}

TEST_F(BackgroundBuiltins, PageEntryBackgroundsDrawTheirRectangleAndDuplicateIntoOwnPixels) {
    // The picture at (4, 8) of a 16 x 16 page.
    Picture page(16, 16, 0xFF000000);
    for (int32_t y = 0; y < kBgH; ++y)
        for (int32_t x = 0; x < kBgW; ++x) page.at(4 + x, 8 + y) = picture.at(x, y);
    const int32_t texture = MakeTexture(page);
    // The fields are the rectangle on the page, then where that rectangle sits in the full image
    // and its size there, then the full image's size and the texture. Here nothing is trimmed: the
    // offset is 0, 0 and all three sizes are 8 x 6.
    g_Graphics.pages.entries.push_back({4, 8, kBgW, kBgH, 0, 0, kBgW, kBgH, kBgW, kBgH, static_cast<int16_t>(texture)});
    // The page list keeps a pointer to the record, so it is static and stays valid until TearDown
    // clears the pages, after the test body has returned.
    static uint8_t record[kTPageEntrySize];
    g_Graphics.pages.records.push_back(record);
    TPageEntry& entry = g_Graphics.pages.entries.back();
    // Background_Add gives an empty background; the lines below fill it by hand the way one that
    // lives on a texture page looks, with a page entry and no bitmap or texture of its own.
    const int32_t file = Background_Add();
    CBackground* b = Background_Data(file);
    b->pageEntry = &entry;
    b->width = kBgW;
    b->height = kBgH;
    // Set only so that the duplicate can be seen not to take it over.
    b->tileWidth = 4;

    EXPECT_EQ(Drawn("draw_background", {Real(file), Real(20), Real(30)}, Place(picture, kBgW, 0, 0, 0, 20, 30, 1, 1, 0)),
              "");
    RValue handle = Call("background_get_texture", {Real(file)});
    ASSERT_EQ(RValue_Kind(&handle), VALUE_PTR);
    // For a background on a page the handle leads back to the page entry itself, not to a texture
    // number as for an image loaded at run time.
    EXPECT_EQ(TextureHandle_PageEntry(reinterpret_cast<intptr_t>(handle.val.pointer)), &entry);
    RValue_Free(&handle);
    RValue uvs = Call("background_get_uvs", {Real(file), Real(0)});
    // Page coordinates over the page size: 4/16, 8/16, (4 + 8)/16 and (8 + 6)/16. All four are
    // exact in binary, so comparing with == is sound.
    EXPECT_EQ(Reals(uvs), (std::vector<double>{0.25, 0.5, 0.75, 0.875}));
    RValue_Free(&uvs);
    // Saving needs a bitmap of its own.
    Call("background_save", {Real(file), String("file.png")});
    EXPECT_NE(log.text.find("background_save() failed - no bitmap data available\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(save + "file.png"));

    // A duplicate is appended after the last slot. It reads the pixels back out of the page and
    // owns them, which is what allows it to be saved where the original could not be.
    const int32_t copy = static_cast<int32_t>(CallReal("background_duplicate", {Real(file)}));
    ASSERT_EQ(copy, file + 1);
    const CBackground* d = Background_Data(copy);
    EXPECT_EQ(d->pageEntry, nullptr);
    ASSERT_NE(d->bitmap, nullptr);
    EXPECT_NE(d->texture, -1);
    EXPECT_EQ(d->tileWidth, 0) << "tile-set words are not copied";
    EXPECT_EQ(d->width, kBgW);
    for (int32_t y = 0; y < kBgH; ++y)
        for (int32_t x = 0; x < kBgW; ++x) ASSERT_EQ(d->bitmap->Pixel(x, y), picture.at(x, y)) << x << "," << y;
    Call("background_save", {Real(copy), String("copy.png")});
    const imgref::Image saved = Check(save + "copy.png");
    ASSERT_EQ(saved.width, kBgW);
    uint32_t p = 0;
    // Pixel (5, 2) of an image 8 wide is number 2 * 8 + 5 = 21, so it starts at byte 84. memcpy
    // reads the word without depending on how the bytes are aligned.
    memcpy(&p, saved.pixels.data() + (static_cast<size_t>(2) * kBgW + 5) * 4, 4);
    EXPECT_EQ(p, picture.at(5, 2));
    Background_Clear();
}

// A page entry that holds only the trimmed inside of a 12 x 8 image (the picture at (2, 1) of it): its
// duplicate holds that inside as its own image and draws it from its corner, keeps the 12 x 8 size for
// the built-ins that ask, and saves the image it holds.
TEST_F(BackgroundBuiltins, DuplicatesOfTrimmedPageBackgroundsHoldTheTrimmedInside) {
    Picture page(16, 16, 0xFF000000);
    for (int32_t y = 0; y < kBgH; ++y)
        for (int32_t x = 0; x < kBgW; ++x) page.at(4 + x, 8 + y) = picture.at(x, y);
    const int32_t texture = MakeTexture(page);
    // The 8 x 6 inside leaves 2 columns free on either side and 1 row above and below: 2 + 8 + 2 =
    // 12 and 1 + 6 + 1 = 8.
    constexpr int16_t kTrimFullW = 12, kTrimFullH = 8, kTrimX = 2, kTrimY = 1;
    g_Graphics.pages.entries.push_back(
        {4, 8, kBgW, kBgH, kTrimX, kTrimY, kBgW, kBgH, kTrimFullW, kTrimFullH, static_cast<int16_t>(texture)});
    static uint8_t trimmedRecord[kTPageEntrySize];
    g_Graphics.pages.records.push_back(trimmedRecord);
    const int32_t file = Background_Add();
    CBackground* b = Background_Data(file);
    b->pageEntry = &g_Graphics.pages.entries.back();
    b->width = kTrimFullW;
    b->height = kTrimFullH;

    // The original is drawn first to fix the difference from its copy: its top left pixel lands at
    // (22, 31), while the copy puts the same pixel at (20, 30).
    ClearTarget();
    Call("draw_background", {Real(file), Real(20), Real(30)});
    const Picture original = ReadBack();
    ASSERT_EQ(original.at(20 + kTrimX, 30 + kTrimY), picture.at(0, 0)) << "the original draws at its trim offset";

    const int32_t copy = static_cast<int32_t>(CallReal("background_duplicate", {Real(file)}));
    ASSERT_EQ(copy, file + 1);
    EXPECT_EQ(CallReal("background_get_width", {Real(copy)}), kTrimFullW);
    EXPECT_EQ(CallReal("background_get_height", {Real(copy)}), kTrimFullH);
    const CBackground* d = Background_Data(copy);
    EXPECT_EQ(d->pageEntry, nullptr);
    ASSERT_NE(d->bitmap, nullptr);
    // The bitmap is smaller than the reported 12 x 8, so code that walks the bitmap has to take
    // its size from the bitmap and not from the background's width and height.
    EXPECT_EQ(d->bitmap->GetWidth(), kBgW);
    EXPECT_EQ(d->bitmap->GetHeight(), kBgH);
    EXPECT_EQ(Drawn("draw_background", {Real(copy), Real(20), Real(30)}, Place(picture, kBgW, 0, 0, 0, 20, 30, 1, 1, 0)),
              "")
        << "the inside, from the copy's corner";

    // The saved file is the image the copy holds, at that image's size: never more pixels than it has.
    Call("background_save", {Real(copy), String("trimmed.png")});
    const imgref::Image saved = Check(save + "trimmed.png");
    ASSERT_EQ(saved.width, kBgW);
    ASSERT_EQ(saved.height, kBgH);
    uint32_t p = 0;
    // The last pixel of the inside, number 5 * 8 + 7 = 47. It is right only if the file was
    // written with rows 8 pixels long, not 12.
    memcpy(&p, saved.pixels.data() + (static_cast<size_t>(kBgH - 1) * kBgW + kBgW - 1) * 4, 4);
    EXPECT_EQ(p, picture.at(kBgW - 1, kBgH - 1));
    Background_Clear();
}

TEST_F(BackgroundBuiltins, ReplacingDecodesFirstAndSaysWhetherItWorked) {
    // The pointer is kept and read again after each replacement, so the test also relies on the
    // slot's object being refilled in place.
    const CBackground* b = Background_Data(back);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->texture, -1);
    EXPECT_FALSE(b->transparent);
    // A run-time image is a whole texture.
    RValue uvs = Call("background_get_uvs", {Real(back), Real(0)});
    EXPECT_EQ(Reals(uvs), (std::vector<double>{0, 0, 1, 1}));
    RValue_Free(&uvs);
    RValue handle = Call("background_get_texture", {Real(back)});
    // An image loaded at run time has no page entry, and its handle is simply the texture number
    // carried in a pointer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(handle.val.pointer), b->texture);
    RValue_Free(&handle);

    // The real PNG signature followed by rubbish: the file can be read and looks like a PNG, so
    // the failure has to come from decoding.
    cltest::WriteFile(game + "bad.png", std::string("\x89PNG\r\n\x1a\nnot an image at all"));
    const int32_t texture = b->texture;
    // This call asks for a transparent background. The flag being still false further down shows
    // that a failed replacement leaves the settings alone as well as the pixels.
    EXPECT_EQ(CallReal("background_replace", {Real(back), String("bad.png"), Real(1), Real(0)}), 0);
    EXPECT_NE(log.text.find("Failed to decode background data in bad.png\n"), std::string::npos);
    EXPECT_EQ(CallReal("background_replace", {Real(back), String("missing.png"), Real(0), Real(0)}), 0);
    EXPECT_EQ(b->texture, texture) << "the old image stays";
    EXPECT_EQ(b->width, kBgW);
    EXPECT_FALSE(b->transparent);
    EXPECT_EQ(Drawn("draw_background", {Real(back), Real(20), Real(30)}, Place(picture, kBgW, 0, 0, 0, 20, 30, 1, 1, 0)),
              "");

    // Additions that fail leave nothing behind.
    EXPECT_EQ(CallReal("background_add", {String("bad.png"), Real(0), Real(0)}), -1);
    EXPECT_EQ(CallReal("background_add", {String("missing.png"), Real(0), Real(0), Real(1)}), -1);
    EXPECT_EQ(Background_Count(), 1);
    // The names are kept in a list of their own, which must stay as long as the list of
    // backgrounds.
    EXPECT_EQ(g_Assets.backgrounds.names.size(), 1u);

    // Differs from the first image in both dimensions, so a width or height left over from it
    // would show.
    const Picture wide = Gradient(12, 3);
    std::filesystem::create_directories(save);
    // This one is written to the save folder, not beside the game's own files, and is still found
    // by its bare name.
    cltest::WriteFile(save + "wide.png", EncodePNG(wide));
    // The five-argument form ends with smooth and then preload, so 1, 0 has to give smooth on and
    // preload off.
    EXPECT_EQ(CallReal("background_replace", {Real(back), String("wide.png"), Real(0), Real(1), Real(0)}), 1);
    EXPECT_EQ(b->width, 12);
    EXPECT_EQ(b->height, 3);
    EXPECT_TRUE(b->smooth);
    EXPECT_FALSE(b->preload);
    EXPECT_EQ(Drawn("draw_background", {Real(back), Real(5), Real(5)}, Place(wide, 12, 0, 0, 0, 5, 5, 1, 1, 0)), "");

    EXPECT_EQ(CallReal("background_replace", {Real(9), String("wide.png"), Real(0), Real(0)}), 0);
    EXPECT_EQ(ErrorMessage(), "Trying to replace non-existing background.");
    EXPECT_EQ(Background_Count(), 1);
}

TEST_F(BackgroundBuiltins, DownloadsFillTheirSlotWhenTheyArrive) {
    httptest::Peer peer;
    ASSERT_GT(peer.port, 0);
    // Read before the request is made, so that the events collected from this number on include
    // those of the download.
    int32_t first = Async_NextRequestId();
    const int32_t index = static_cast<int32_t>(
        CallReal("background_add", {String(httptest::BytesUrl(peer, EncodePNG(picture)).c_str()), Real(0), Real(0)}));
    // The index comes back at once, with the slot named but still 0 wide. The size and the texture
    // are filled in only when the download has been handled, so script code may hold this index
    // before there is an image.
    ASSERT_EQ(index, 1);
    EXPECT_STREQ(Background_GetName(index), "__newbackground1");
    EXPECT_EQ(Background_Data(index)->width, 0);
    std::vector<httptest::HttpEvent> events = httptest::EventsOfRequestsSince(first);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().subtype, 60);
    EXPECT_EQ(Background_Data(index)->width, kBgW);
    EXPECT_NE(Background_Data(index)->texture, -1);
    // An image that does not decode keeps the one before, and the log shows the address without its query.
    first = Async_NextRequestId();
    // The call returns false although the download has been started; how it went is seen from the
    // event and the log afterwards.
    ASSERT_FALSE(Background_Replace(index, httptest::BytesUrl(peer, "GIF8 not an image").c_str(), false, false, true));
    events = httptest::EventsOfRequestsSince(first);
    ASSERT_FALSE(events.empty());
    // The event has the same subtype as the one for the good image, so it does not tell whether
    // the bytes could be decoded. The unchanged width and the log line do.
    EXPECT_EQ(events.back().subtype, 60);
    EXPECT_EQ(Background_Data(index)->width, kBgW);
    EXPECT_NE(log.text.find("Failed to decode background data in " + peer.Url("/bytes") + "\n"), std::string::npos)
        << log.text;
    EXPECT_EQ(log.text.find("secret"), std::string::npos);
    EXPECT_EQ(Background_Count(), 2);
}

TEST_F(BackgroundBuiltins, ResourceRoutinesAnswerAndReport) {
    // A missing background answers -1, which sets it apart from a setting that is off, while
    // background_exists answers 0.
    struct Case {
        const char* name;
        double present, missing;
    } cases[] = {
        {"background_exists", 1, 0},           {"background_get_width", kBgW, -1},
        {"background_get_height", kBgH, -1},   {"background_get_transparent", 0, -1},
        {"background_get_smooth", 0, -1},      {"background_get_preload", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(c.name, {Real(back)}), c.present) << c.name;
        // The first index past the table and a negative one take the same answer.
        EXPECT_EQ(CallReal(c.name, {Real(back + 1)}), c.missing) << c.name;
        EXPECT_EQ(CallReal(c.name, {Real(-1)}), c.missing) << c.name;
    }
    RValue name = Call("background_get_name", {Real(back)});
    EXPECT_EQ(scripttest::Text(name), "__newbackground0");
    RValue_Free(&name);

    // Filled and gradient images: one new background each.
    const int32_t filled = static_cast<int32_t>(CallReal("background_create_colour", {Real(5), Real(4), Real(0x0000FF)}));
    EXPECT_EQ(filled, 1);
    ASSERT_NE(Background_Data(filled)->bitmap, nullptr);
    EXPECT_EQ(Background_Data(filled)->bitmap->Pixel(4, 3), 0xFFFF0000u) << "opaque red";
    EXPECT_TRUE(Background_Data(filled)->preload);
    // The last argument turns preload off here, whereas the call above without one leaves it on.
    const int32_t gradient = static_cast<int32_t>(
        CallReal("background_create_gradient", {Real(8), Real(2), Real(0), Real(0xFFFFFF), Real(0), Real(0)}));
    EXPECT_EQ(gradient, 2);
    EXPECT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Data(gradient)->preload);
    EXPECT_EQ(Background_Data(gradient)->width, 8);

    // Alpha from another background, then a duplicate with its own copy.
    Call("background_set_alpha_from_background", {Real(filled), Real(gradient)});
    const int32_t copy = static_cast<int32_t>(CallReal("background_duplicate", {Real(filled)}));
    EXPECT_EQ(copy, 3);
    // Bitmap and texture must both be separate, since the copy is deleted below while its source
    // is still used.
    EXPECT_NE(Background_Data(copy)->bitmap, Background_Data(filled)->bitmap);
    EXPECT_NE(Background_Data(copy)->texture, Background_Data(filled)->texture);
    EXPECT_EQ(CallReal("background_duplicate", {Real(40)}), -1);
    EXPECT_EQ(ErrorMessage(), "Trying to duplicate non-existing background.");

    // Assigning from an empty or missing source, or to a missing slot, changes nothing.
    EXPECT_EQ(CallReal("background_delete", {Real(copy)}), 1);
    EXPECT_EQ(CallReal("background_delete", {Real(copy)}), 0);
    EXPECT_EQ(ErrorMessage(), "Trying to delete non-existing background.");
    name = Call("background_name", {Real(copy)});
    EXPECT_EQ(scripttest::Text(name), "<undefined>");
    RValue_Free(&name);
    for (const auto& [to, from] : {std::pair{back, copy}, std::pair{99, back}, std::pair{back, -1}}) {
        Call("background_assign", {Real(to), Real(from)});
        EXPECT_EQ(ErrorMessage(), "Error assigning a background.") << to << " <- " << from;
    }
    EXPECT_EQ(Background_Data(back)->width, kBgW);
    // Still four: a deleted background leaves an empty slot behind, so the indices of the others
    // do not shift.
    EXPECT_EQ(Background_Count(), 4);
    // Assigning into the deleted slot fills it again, and a new background still appends.
    Call("background_assign", {Real(copy), Real(filled)});
    EXPECT_EQ(LastError(), "");
    EXPECT_TRUE(Background_Exists(copy));
    EXPECT_EQ(Background_Data(copy)->width, 5);
    // The new index is 4, the end of the table.
    EXPECT_EQ(Background_Add(), 4);

    Call("background_save", {Real(40), String("x.png")});
    EXPECT_EQ(ErrorMessage(), "Trying to save non-existing background bitmap.");
    EXPECT_EQ(CallReal("background_add_background", {Real(0)}), -1);
    EXPECT_EQ(CallReal("background_prefetch", {Real(back)}), 0);
    // The result is 0 for a missing background as for an existing one, so only the log line tells
    // them apart.
    EXPECT_EQ(CallReal("background_prefetch", {Real(77)}), 0);
    EXPECT_NE(log.text.find("background_prefetch: Background id 77 not found\n"), std::string::npos);
    EXPECT_EQ(CallReal("background_prefetch_multi", {Real(0)}), -1);
    EXPECT_NE(log.text.find("background_prefetch_multi: parameter should be array of sprite indices\n"),
              std::string::npos);
}

TEST_F(BackgroundBuiltins, ImagesOverTheTextureLimitBecomeABluePlaceholder) {
    CBackground b;
    const int32_t limit = Graphics_GetMaxTextureSize();
    ASSERT_GT(limit, 0);
    // One pixel over the limit in width and a single row high, which crosses the limit without a
    // large allocation.
    CBitmap32* source = CBitmap32::CreateFilled(limit + 1, 1, 0x0000FF);
    // The source is deleted before the rows are used, and the rows are deleted by the test after
    // CreateFromBitmap, before the background's own bitmap is examined.
    TBitmap* rows = source->ToBitmap32();
    delete source;
    ASSERT_TRUE(b.CreateFromBitmap(rows, false, false, false, true));
    delete rows;
    // Only the side that was too long is cut to the limit; the height of 1 stays.
    EXPECT_EQ(b.width, limit);
    EXPECT_EQ(b.height, 1);
    ASSERT_NE(b.bitmap, nullptr);
    EXPECT_EQ(b.bitmap->Pixel(0, 0), 0xFF0000FFu) << "opaque blue";
    EXPECT_NE(log.text.find("exceeds maximum texture size of " + std::to_string(limit)), std::string::npos);
}

// The stand-in of an image file over the texture limit takes background_add's remove-background and
// smooth-edges requests like any image: a one-colour stand-in asked to lose its background shows nothing.
TEST_F(BackgroundBuiltins, TheOversizeStandInTakesRemoveBackgroundLikeAnyImage) {
    const int32_t limit = Graphics_GetMaxTextureSize();
    ASSERT_GT(limit, 0);
    cltest::WriteFile(game + "wide.png", EncodePNG(Picture(limit + 1, 2, 0xFF00FF00)));
    ClearTarget();
    const Picture untouched = ReadBack();
    // Removing the background clears the alpha and keeps the colour, so the pixel goes from
    // 0xFF0000FF to 0x000000FF. Edge smoothing changes nothing in a one-colour image.
    struct Case {
        double removeBackground, smooth;
        uint32_t pixel;
        bool shows;
    } cases[] = {
        {0, 0, 0xFF0000FFu, true},
        {0, 1, 0xFF0000FFu, true},
        {1, 0, 0x000000FFu, false},
        {1, 1, 0x000000FFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("remove background " + std::to_string(c.removeBackground) + ", smooth " +
                     std::to_string(c.smooth));
        // Emptied for each case, as otherwise the message from the first one would satisfy the
        // check for all of them.
        log.text.clear();
        const auto index = static_cast<int32_t>(
            CallReal("background_add", {String("wide.png"), Real(c.removeBackground), Real(c.smooth)}));
        ASSERT_GE(index, 0);
        EXPECT_NE(log.text.find("exceeds maximum texture size of " + std::to_string(limit)), std::string::npos);
        EXPECT_EQ(CallReal("background_get_width", {Real(index)}), limit);
        EXPECT_EQ(CallReal("background_get_height", {Real(index)}), 2);
        const CBackground* b = Background_Data(index);
        ASSERT_NE(b->bitmap, nullptr);
        EXPECT_EQ(b->bitmap->Pixel(0, 0), c.pixel);
        EXPECT_EQ(b->bitmap->Pixel(limit - 1, 1), c.pixel);
        ClearTarget();
        Call("draw_background", {Real(index), Real(0), Real(0)});
        const Picture drawn = ReadBack();
        EXPECT_EQ(drawn.at(5, 1) != untouched.at(5, 1), c.shows);
        if (c.shows) {
            EXPECT_EQ(drawn.at(5, 1) & 0xFFFFFFu, 0x0000FFu) << "blue";
        }
    }
}

TEST_F(BackgroundBuiltins, RoomsDrawTheirBackgroundsTilesAndForegrounds) {
    // Slot 1 tiles the image over the view from (3, 2); a foreground (slot 4) shows the image once at
    // (40, 40), halved in alpha over the background; a tile shows a 4 x 3 part at (90, 90), twice as
    // large. Slots naming missing backgrounds or hidden ones draw nothing.
    const Picture solid(kBgW, kBgH, 0xFF0000FF);
    cltest::WriteFile(game + "blue.png", EncodePNG(solid));
    const int32_t blue = Background_AddFromFile("blue.png", false, false, true);
    ASSERT_EQ(blue, 1);
    CRoom room;
    // Without the room's fill colour, what is read back comes from the backgrounds and tiles
    // alone.
    room.showColour = false;
    // Index 9 has no background. The room must pass over it and go on to draw the later slots.
    room.backgrounds[0] = {true, false, 9, 0, 0};
    room.backgrounds[1] = {true, false, back, 3, 2, true, true};
    room.backgrounds[2] = {false, true, blue, 0, 0};
    room.backgrounds[4] = {true, true, blue, 40, 40, false, false};
    room.backgrounds[4].alpha = 0.5f;
    room.tiles.push_back(RoomTile_FromDefinition({90, 90, back, 2, 1, 4, 3, 100, 1, 2.0f, 2.0f, 0xFFFFFFFFu}));
    // The world only borrows the room, which is a local of this test, so the pointer is taken away
    // right after drawing.
    g_World.room.current = &room;
    ClearTarget();
    DrawTheRoom({0, 0, kW, kH});
    g_World.room.current = nullptr;
    const Picture got = ReadBack();
    // Compares blue, green and red apart, each allowed to be off by 1, because blending may round
    // either way. The top byte is left out.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
        return true;
    };
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t want = picture.at((x + kBgW - 3) % kBgW, (y + kBgH - 2) % kBgH) & 0xFFFFFF;
            // The 4 x 3 part at double size covers 90 to 97 across and 90 to 95 down. Halving the
            // distance finds the source pixel: (97, 95) shows (2 + 3, 1 + 2) = (5, 3) of the
            // picture.
            if (x >= 90 && x < 98 && y >= 90 && y < 96) want = picture.at(2 + (x - 90) / 2, 1 + (y - 90) / 2) & 0xFFFFFF;
            if (x >= 40 && x < 40 + kBgW && y >= 40 && y < 40 + kBgH) {
                // Half the foreground's blue over the background.
                const uint32_t r = (want >> 16 & 0xFF) / 2, g = (want >> 8 & 0xFF) / 2, b = (want & 0xFF) / 2 + 128;
                want = r << 16 | g << 8 | b;
                // Halving rounds down here, while the device blends before rounding, so the value
                // one step higher in each channel is accepted too. A red of 101, for example, is
                // expected as 50 or 51, give or take 1.
                ASSERT_TRUE(near(got.at(x, y) & 0xFFFFFF, want) || near(got.at(x, y) & 0xFFFFFF, want + 0x010101))
                    << x << "," << y << std::hex << " got " << got.at(x, y) << " want " << want;
                continue;
            }
            ASSERT_EQ(got.at(x, y) & 0xFFFFFF, want) << x << "," << y;
        }
}

TEST_F(BackgroundBuiltins, BackgroundsFromTheScreenInBothForms) {
    const Picture shown = Gradient(20, 10);
    // The gradient's corner is at (10, 10) on the target, so the rectangle grabbed from (12, 11)
    // has to begin with the gradient's pixel (2, 1).
    ASSERT_TRUE(Texture_DrawQuad(MakeTexture(shown), 10, 10));
    const int32_t six = static_cast<int32_t>(
        CallReal("background_create_from_screen", {Real(12), Real(11), Real(5), Real(4), Real(0), Real(1)}));
    ASSERT_EQ(six, 1);
    const CBackground* a = Background_Data(six);
    ASSERT_NE(a->bitmap, nullptr);
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(a->height, 4);
    EXPECT_TRUE(a->smooth);
    EXPECT_FALSE(a->preload) << "the six-argument form does not preload";
    EXPECT_EQ(a->bitmap->Pixel(0, 0), shown.at(2, 1));
    // The extra argument is the last one and sets preload; smooth keeps its place before it.
    const int32_t seven = static_cast<int32_t>(CallReal(
        "background_create_from_screen", {Real(12), Real(11), Real(5), Real(4), Real(0), Real(0), Real(1)}));
    EXPECT_EQ(seven, 2);
    EXPECT_TRUE(Background_Data(seven)->preload);
    EXPECT_FALSE(Background_Data(seven)->smooth);
    // A rectangle off the screen appends an empty background.
    const int32_t empty = static_cast<int32_t>(
        CallReal("background_create_from_screen", {Real(500), Real(0), Real(5), Real(4), Real(0), Real(0)}));
    // The caller gets a real index and not -1, so an empty result is recognised by its missing
    // bitmap and its width of 0.
    EXPECT_EQ(empty, 3);
    EXPECT_EQ(Background_Data(empty)->bitmap, nullptr);
    EXPECT_EQ(Background_Data(empty)->width, 0);
    // So does a missing surface.
    EXPECT_EQ(CallReal("background_create_from_surface",
                       {Real(99), Real(0), Real(0), Real(4), Real(4), Real(0), Real(0)}),
              4);
    EXPECT_EQ(Background_Data(4)->bitmap, nullptr);
}
