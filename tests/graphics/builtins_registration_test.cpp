// The "Graphic.." family's registration against its table of entries, and the screen read-back
// built-ins called by name on a real device.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/permitted_paths.h"
#include "assets/builtins_sprite.h"
#include "graphics/builtins_graphics.h"
#include "graphics/draw_colour.h"
#include "graphics/image_reference.h"
#include "save_folders.h"
#include "builtins_fixture.h"
#include "registration_table.h"
#include "platform/console.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "script/script_fixtures.h"
#include "platform/game_paths.h"
#include "platform/switches.h"
#include "support/test_support.h"
#include "support/builtin_family.h"

namespace fs = std::filesystem;

namespace {

using namespace scripttest;
using regtable::TableRow;

// Each row gives the numbers of its first and last entry, counted from 1, and then the names in
// order, the first figure after a name being its argument count. A row starts one past the end of
// the row before: 1 to 19, then 20 to 62. Putting an entry in the middle therefore moves the
// numbers of the later rows as well as the total of 286 that the order test expects.
const TableRow kGraphicsTable[] = {
    {1, 19, true,
         "display_get_width 0/0, display_get_height 0/0, display_get_colordepth 0/0, "
         "display_get_frequency 0/0, display_get_orientation 0/0, display_set_size 2/1, "
         "display_set_colordepth 1/1, display_set_frequency 1/1, display_set_all 4/1, "
         "display_test_all 4/1, display_reset 2/1, display_mouse_get_x 0/0, display_mouse_get_y 0/0, "
         "display_mouse_set 2/0, draw_enable_drawevent 1/0, "
         "display_get_windows_vertex_buffer_method 0/0, display_get_windows_alternate_sync 0/0, "
         "display_set_windows_vertex_buffer_method 1/0, display_set_windows_alternate_sync 1/0"},
    {20, 62, true,
         "window_set_visible 1/0, window_get_visible 0/0, window_set_fullscreen 1/0, "
         "window_get_fullscreen 0/0, window_set_showborder 1/0, window_get_showborder 0/0, "
         "window_set_showicons 1/0, window_get_showicons 0/0, window_set_stayontop 1/0, "
         "window_get_stayontop 0/0, window_set_sizeable 1/0, window_get_sizeable 0/0, "
         "window_set_caption 1/0, window_get_caption 0/0, window_set_cursor 1/0, "
         "window_get_cursor 0/0, window_set_color 1/0, window_set_colour 1/0, window_get_color 0/0, "
         "window_get_colour 0/0, window_set_min_width 1/0, window_set_max_width 1/0, "
         "window_set_min_height 1/0, window_set_max_height 1/0, window_set_position 2/0, "
         "window_set_size 2/0, window_set_rectangle 4/0, window_center 0/0, window_default 0/0, "
         "window_get_x 0/0, window_get_y 0/0, window_get_width 0/0, window_get_height 0/0, "
         "window_get_visible_rects 4/0, window_mouse_get_x 0/0, window_mouse_get_y 0/0, "
         "window_mouse_set 2/0, window_view_mouse_get_x 1/0, window_view_mouse_get_y 1/0, "
         "window_view_mouse_set 3/0, window_views_mouse_get_x 0/0, window_views_mouse_get_y 0/0, "
         "window_views_mouse_set 2/0"},
    {63, 66, true,
         "screen_save 1/0, screen_save_part 5/0, draw_getpixel 2/0, draw_getpixel_ext 2/0"},
    {67, 100, true,
         "draw_set_color 1/0, draw_set_colour 1/0, draw_set_alpha 1/0, draw_get_color 0/0, "
         "draw_get_colour 0/0, draw_get_alpha 0/0, make_color 3/0, make_colour 3/0, "
         "make_color_rgb 3/0, make_colour_rgb 3/0, make_color_hsv 3/0, make_colour_hsv 3/0, "
         "color_get_red 1/0, colour_get_red 1/0, color_get_green 1/0, colour_get_green 1/0, "
         "color_get_blue 1/0, colour_get_blue 1/0, color_get_hue 1/0, colour_get_hue 1/0, "
         "color_get_saturation 1/0, colour_get_saturation 1/0, color_get_value 1/0, "
         "colour_get_value 1/0, merge_color 3/0, merge_colour 3/0, draw_set_blend_mode 1/1, "
         "draw_set_blend_mode_ext 2/1, draw_set_color_write_enable 4/1, "
         "draw_set_colour_write_enable 4/1, draw_set_alpha_test 1/0, "
         "draw_set_alpha_test_ref_value 1/0, draw_get_alpha_test 0/0, "
         "draw_get_alpha_test_ref_value 0/0"},
    {101, 114, true,
         "draw_clear 1/0, draw_clear_alpha 2/0, draw_point 2/0, draw_line 4/0, draw_line_width 5/0, "
         "draw_rectangle 5/0, draw_roundrect 5/0, draw_roundrect_ext 7/0, draw_triangle 7/0, "
         "draw_circle 4/0, draw_ellipse 5/0, draw_arrow 5/0, draw_button 5/0, draw_healthbar 11/0"},
    {115, 115, true,
         "draw_path 4/0"},
    {116, 134, true,
         "draw_point_color 3/1, draw_point_colour 3/1, draw_line_color 6/1, draw_line_colour 6/1, "
         "draw_line_width_color 7/1, draw_line_width_colour 7/1, draw_rectangle_color 9/1, "
         "draw_rectangle_colour 9/1, draw_roundrect_color 7/1, draw_roundrect_colour 7/1, "
         "draw_roundrect_color_ext 9/1, draw_roundrect_colour_ext 9/1, draw_triangle_color 10/1, "
         "draw_triangle_colour 10/1, draw_circle_color 6/1, draw_circle_colour 6/1, "
         "draw_ellipse_color 7/1, draw_ellipse_colour 7/1, draw_set_circle_precision 1/1"},
    {135, 143, true,
         "draw_primitive_begin 1/1, draw_primitive_begin_texture 2/1, draw_primitive_end 0/1, "
         "draw_vertex 2/1, draw_vertex_color 4/1, draw_vertex_colour 4/1, draw_vertex_texture 4/1, "
         "draw_vertex_texture_color 6/1, draw_vertex_texture_colour 6/1"},
    {144, 144, true, "sprite_get_uvs 2/1"},
    {145, 149, true, "background_get_uvs 2/1, font_get_uvs 2/1, sprite_get_texture 2/1, background_get_texture 1/1, font_get_texture 1/1"},
    {150, 159, true,
         "texture_exists 1/1, texture_set_interpolation 1/1, texture_set_interpolation_ext 2/1, "
         "texture_set_blending 1/1, texture_set_repeat 1/1, texture_set_repeat_ext 2/1, "
         "texture_get_width 1/1, texture_get_height 1/1, texture_preload 1/1, "
         "texture_set_priority 2/1"},
    {160, 178, true,
         "draw_set_font 1/0, draw_set_halign 1/0, draw_set_valign 1/0, string_width 1/0, "
         "string_height 1/0, string_width_ext 3/0, string_height_ext 3/0, draw_text 3/0, "
         "draw_text_ext 5/0, draw_text_transformed 6/1, draw_text_ext_transformed 8/1, "
         "draw_text_color 8/1, draw_text_colour 8/1, draw_text_transformed_color 11/1, "
         "draw_text_transformed_colour 11/1, draw_text_ext_color 10/1, draw_text_ext_colour 10/1, "
         "draw_text_ext_transformed_color 13/1, draw_text_ext_transformed_colour 13/1"},
    {179, 189, true,
         "draw_self 0/0, draw_sprite 4/0, draw_sprite_ext 9/1, draw_sprite_pos 11/0, "
         "draw_sprite_stretched 6/0, draw_sprite_stretched_ext 8/1, draw_sprite_part 8/0, "
         "draw_sprite_part_ext 12/1, draw_sprite_general 16/1, draw_sprite_tiled 4/0, "
         "draw_sprite_tiled_ext 8/1"},
    {190, 198, true,
         "draw_background 3/0, draw_background_ext 8/1, "
         "draw_background_stretched 5/0, draw_background_stretched_ext 7/1, draw_background_part 7/0, "
         "draw_background_part_ext 11/1, draw_background_general 15/1, draw_background_tiled 3/0, "
         "draw_background_tiled_ext 7/1"},
    {199, 199, true,
         "shader_enable_corner_id 1/1"},
    {200, 234, true,
         "tile_get_x 1/0, tile_get_y 1/0, tile_get_left 1/0, tile_get_top 1/0, tile_get_width 1/0, "
         "tile_get_height 1/0, tile_get_depth 1/0, tile_get_visible 1/0, tile_get_xscale 1/0, "
         "tile_get_yscale 1/0, tile_get_blend 1/0, tile_get_alpha 1/0, tile_get_background 1/0, "
         "tile_set_visible 2/0, tile_set_background 2/0, tile_set_region 5/0, tile_set_position 3/0, "
         "tile_set_depth 2/0, tile_set_scale 3/0, tile_set_blend 2/1, tile_set_alpha 2/0, "
         "tile_get_count 0/0, tile_get_id 1/0, tile_get_ids 0/0, tile_get_ids_at_depth 1/0, "
         "tile_add 8/0, tile_exists 1/0, tile_delete 1/0, tile_layer_hide 1/0, tile_layer_show 1/0, "
         "tile_layer_delete 1/0, tile_layer_shift 3/0, tile_layer_find 3/0, tile_layer_delete_at 3/0, "
         "tile_layer_depth 2/0"},
    {235, 260, true,
         "surface_create 2/1, surface_create_ext 3/1, surface_resize 3/1, surface_free 1/1, "
         "surface_exists 1/1, surface_get_width 1/1, surface_get_height 1/1, surface_get_texture 1/1, "
         "surface_set_target 1/1, surface_set_target_ext 2/1, surface_reset_target 0/1, "
         "draw_surface 3/1, draw_surface_ext 8/1, draw_surface_stretched 5/1, "
         "draw_surface_stretched_ext 7/1, draw_surface_part 7/1, draw_surface_part_ext 11/1, "
         "draw_surface_general 15/1, draw_surface_tiled 3/1, draw_surface_tiled_ext 7/1, "
         "surface_save 2/1, surface_save_part 6/1, surface_getpixel 3/1, surface_getpixel_ext 3/1, "
         "surface_copy 4/1, surface_copy_part 8/1"},
    {261, 283, true,
         "skeleton_animation_set 1/1, skeleton_animation_get 0/1, skeleton_animation_mix 3/1, "
         "skeleton_animation_set_ext 2/1, skeleton_animation_get_ext 1/1, "
         "skeleton_animation_get_duration 1/1, skeleton_animation_clear 1/1, skeleton_skin_set 2/1, "
         "skeleton_skin_get 2/1, skeleton_attachment_set 2/1, skeleton_attachment_get 2/1, "
         "skeleton_attachment_create 8/1, skeleton_collision_draw_set 1/1, "
         "skeleton_bone_data_get 2/1, skeleton_bone_data_set 2/1, skeleton_bone_state_get 2/1, "
         "skeleton_bone_state_set 2/1, draw_skeleton 11/1, draw_skeleton_time 11/1, "
         "draw_skeleton_collision 9/1, skeleton_animation_list 2/1, skeleton_skin_list 2/1, "
         "skeleton_slot_data 2/1"},
    {284, 286, true,
         "draw_enable_swf_aa 1/1, draw_set_swf_aa_level 1/1, draw_get_swf_aa_level 0/1"},
};

// The spelling that names sharing one routine have in common.
std::string TwinKey(std::string name) {
    // Replaces one "colour" per turn until none is left, 6 being the length of that word. Each
    // replacement removes a match and makes no new one, so the loop ends:
    // draw_roundrect_colour_ext becomes draw_roundrect_color_ext in one turn.
    for (size_t at; (at = name.find("colour")) != std::string::npos;) name.replace(at, 6, "color");
    // Has to come after the loop, so that make_colour_rgb, by now make_color_rgb, folds into
    // make_color too. The four spellings thus end in one key.
    if (name == "make_color_rgb") name = "make_color";
    // These two share a routine although the table gives them different argument counts, 0 for the
    // plain name and 1 for the _ext one.
    if (name == "skeleton_animation_get_ext") name = "skeleton_animation_get";
    return name;
}

// Needs no device, as entries are only registered and compared here, never called. The table is
// emptied on both sides of a test: before it so that numbering starts with this family, after it
// so that nothing is left for the next test.
class GraphicsRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }
    void TearDown() override { Code_Function_Clear(); }
};

}  // namespace

TEST_F(GraphicsRegistration, EntriesFollowTheTableInOrder) {
    // The transcription itself: 286 entries, numbered without gaps.
    regtable::ExpectRegisteredInOrder(kGraphicsTable, 286);
}

// Names that share a routine must have the same TwinKey, so an entry wired to a neighbour's
// routine by mistake shows up here even when its name, position and count are right.
TEST_F(GraphicsRegistration, OnlyColourSpellingsShareARoutine) {
    regtable::ExpectOnlyTwinsShareARoutine(TwinKey);
    int32_t a = -1, b = -1;
    // Asserted rather than expected: on a failed lookup the id would stay -1, and the comparison
    // below would use it as an index.
    ASSERT_TRUE(Code_Function_Find("make_colour_rgb", &a));
    // This pair differs in both the spelling and the _rgb ending, so it depends on both rewrites
    // in TwinKey. It is checked here directly, without going through the key.
    ASSERT_TRUE(Code_Function_Find("make_color", &b));
    EXPECT_EQ(Code_Function_Get(a)->routine, Code_Function_Get(b)->routine);
}

namespace {

// The family on a real 64 x 48 device, with the save folders.
class ScreenReadBuiltins : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        // Follows the base SetUp because that clears the function table. The whole graphics family
        // goes in, since these tests also call draw_clear and draw_clear_alpha to prepare the
        // pixels they read.
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }
    void TearDown() override {
        // The view test puts its own function in this slot. Taking the default from a fresh Room
        // here restores it however the test ended, so later tests do not go on reading through
        // view 2.
        g_GraphicsSlots.room.viewCurrent = GraphicsSlots::Room{}.viewCurrent;
        BuiltinsTest::TearDown();
    }

    // As the interpreter calls: the entry recorded, the result real 0 on entry.
    static RValue Call(const char* name, std::vector<RValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result = Real(0);
        // An unknown name has already failed the expectation above; returning real 0 keeps the -1
        // from being used as an id.
        if (id < 0) return result;
        BuiltinFunction* entry = Code_Function_Get(id);
        // Stricter than the Call of the base class, which this one hides: the number of arguments
        // has to equal the registered count, so a test cannot call a built-in with a shape that
        // the table does not list.
        EXPECT_EQ(entry->argCount, static_cast<int32_t>(args.size())) << name;
        g_Script.builtins.CurrentBuiltin = entry;
        entry->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        // The arguments belong to this call and are released once the routine has returned, so
        // callers build them in place and free nothing themselves.
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    // Positions are doubles so that fractions and values beyond the 32-bit range reach the
    // built-in unchanged. A 32-bit colour fits a double exactly, which is why the results can be
    // compared with plain equality.
    static double Pixel(const char* name, double x, double y) {
        RValue result = Call(name, {Real(x), Real(y)});
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        return result.val.real;
    }
    // The expected file bytes of a rectangle of the screen: blue, green, red, then alpha 255.
    static std::string Opaque(const std::vector<uint32_t>& screen, int x, int y, int w, int h) {
        // Built row by row from the top and left to right within a row, without padding, so w x h
        // pixels give 4 * w * h bytes.
        std::string out;
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column) {
                const uint32_t argb = At(screen, column, row);
                // Each cast keeps the lowest byte of the shifted value: 0xFFABCDEF gives EF, CD,
                // AB and then FF. The pixel's own alpha is dropped and the fixed last byte takes
                // its place.
                out += {static_cast<char>(argb), static_cast<char>(argb >> 8), static_cast<char>(argb >> 16), '\xFF'};
            }
        return out;
    }

    // A member of the fixture, so it is constructed before SetUp runs and destroyed only after
    // TearDown, and the folders last for the whole test.
    SaveFolders folders;
};

}  // namespace

TEST_F(ScreenReadBuiltins, ScreenSaveWritesTheBackBufferOpaque) {
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_Clear(0x40204060u, 1.0f, 0, 1);  // translucent: the file must still be opaque
    // A full-height red strip on the left, a half-transparent green band along the top and a small
    // blue block in the bottom right corner. The picture has no symmetry, so a flipped, shifted or
    // channel-swapped file cannot match.
    Rect(0, 0, 10, 48, 0xFFFF0000u);
    Rect(10, 0, 64, 5, 0x8000FF00u);
    Rect(60, 40, 64, 48, 0xFF0000FFu);
    // Taken before the first save and used for all the expected files, so blending is compared as
    // the device really did it, not as worked out by hand.
    const std::vector<uint32_t> screen = ReadBack();

    // The name has a folder in it that the test does not create. The listing at the end expects
    // "shots" to be there, so saving has to make it.
    Call("screen_save", {String("shots/screen.png")});
    imgref::Image back = folders.Check(folders.save + "shots/screen.png");
    EXPECT_EQ(back.width, kW);
    EXPECT_EQ(back.height, kH);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 64 * 48 * 4 = 12288
    // raw bytes.
    EXPECT_TRUE(back.pixels == Opaque(screen, 0, 0, kW, kH));

    // Arguments in order name, x, y, width, height; clipped to the client area.
    Call("screen_save_part", {String("part.png"), Real(-10), Real(3), Real(50), Real(10)});
    // The request covers columns -10 to 40, of which 0 to 40 lie on the screen, so the file is 40
    // wide and not 50. Rows 3 to 13 fit entirely and keep the height of 10.
    back = folders.Check(folders.save + "part.png");
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 10);
    EXPECT_TRUE(back.pixels == Opaque(screen, 0, 3, 40, 10));
    // Starts at the first column past the right edge, so clipping leaves no width at all, and then
    // no file may appear, not even an empty one.
    Call("screen_save_part", {String("outside.png"), Real(kW), Real(0), Real(10), Real(10)});
    EXPECT_FALSE(fs::exists(folders.save + "outside.png"));

    // A name that is not text is the argument reader's error, and nothing is written.
    const std::string error = ErrorOf([] { Call("screen_save", {Real(7)}); });
    EXPECT_NE(error.find("screen_save argument 1 incorrect type"), std::string::npos) << error;
    std::vector<std::string> files;
    // The walk yields folders as well as files and keeps only the last part of each path, which is
    // why "shots" is listed beside the picture inside it.
    for (const auto& entry : fs::recursive_directory_iterator(folders.save)) files.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a sorted list.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"part.png", "screen.png", "shots"}));
    Graphics_EndFrame(false);
}

TEST_F(ScreenReadBuiltins, GetPixelReadsTheDrawnColour) {
    ASSERT_TRUE(Graphics_StartFrame());
    Call("draw_clear", {Real(0x0000FF)});  // pure red in the colour order of scripts
    // 255 is 0x0000FF: red sits in the low byte, and the alpha of the target is left out of the
    // plain read.
    EXPECT_EQ(Pixel("draw_getpixel", 5, 5), 255);
    // 4278190335 is 0xFF0000FF, alpha 255 above red 255. Taken as a signed 32-bit number it would
    // come out negative.
    EXPECT_EQ(Pixel("draw_getpixel_ext", 5, 5), 4278190335.0) << "alpha in the top byte, as an unsigned number";

    Call("draw_clear_alpha", {Real(0x123456), Real(0)});
    // Red AB, green CD and blue EF on the device read back as 0xEFCDAB, because scripts keep red
    // in the low byte. Three different channel values make any mix-up of the order visible.
    Rect(20, 10, 21, 11, 0xFFABCDEFu);  // one pixel, ARGB on the device
    EXPECT_EQ(Pixel("draw_getpixel", 20, 10), 0xEFCDAB);
    // 20.4 goes down to 20 and 9.6 up to 10, the single drawn pixel. Cutting the fraction off
    // would read row 9 and give the background.
    EXPECT_EQ(Pixel("draw_getpixel", 20.4, 9.6), 0xEFCDAB) << "positions round to the nearest pixel";
    EXPECT_EQ(Pixel("draw_getpixel", 0, 0), 0x123456);
    EXPECT_EQ(Pixel("draw_getpixel_ext", 0, 0), 0x00123456) << "the target's alpha, not made opaque";

    // Left of or above the target the read starts at the edge; past the right or bottom nothing is read. A
    // position too far for a whole number converts to the lowest one, as on x86, and reads the edge too.
    for (auto [x, y] : {std::pair{-1.0, 0.0}, {0.0, -3.0}, {-1e12, 0.0}, {1e12, 0.0}}) {
        // The background is not zero, so this tells a read moved to the edge from one that was
        // skipped: the first gives 0x123456, the second 0.
        EXPECT_EQ(Pixel("draw_getpixel", x, y), 0x123456) << x << "," << y;
        EXPECT_EQ(Pixel("draw_getpixel_ext", x, y), 0x00123456) << x << "," << y;
    }
    // kW and kH are the first positions outside, the last valid ones being one less, so an
    // off-by-one in the bounds check shows here.
    for (auto [x, y] : {std::pair{double(kW), 0.0}, {0.0, double(kH)}}) {
        EXPECT_EQ(Pixel("draw_getpixel", x, y), 0) << x << "," << y;
        EXPECT_EQ(Pixel("draw_getpixel_ext", x, y), 0) << x << "," << y;
    }
    Graphics_EndFrame(false);
}

TEST_F(ScreenReadBuiltins, GetPixelMapsRoomPositionsThroughTheViewBeingDrawn) {
    ASSERT_TRUE(Graphics_StartFrame());
    Call("draw_clear", {Real(0)});
    // One green pixel at (40, 30) is the only mark on a black target. Green is the middle channel,
    // so its value is the same in device and script order.
    Rect(40, 30, 41, 31, 0xFF00FF00u);
    // View 2 shows room (100, 100) 32 x 24 in the port at (32, 24), twice the size; view 0 is not
    // in use, so positions pass through it unchanged.
    Window_SetViewMapping(2, 32, 24, 64, 48, 100, 100, 32, 24, 0, -1);
    // View 2 has its mapping already, but setting one does not select it: the position is still
    // taken as a place on the target.
    EXPECT_EQ(Pixel("draw_getpixel", 40, 30), 0x00FF00);
    g_GraphicsSlots.room.viewCurrent = [] { return int32_t{2}; };
    // Through view 2, x is 32 + (104 - 100) * 2 = 40 and y is 24 + (103 - 100) * 2 = 30, which is
    // the green pixel.
    EXPECT_EQ(Pixel("draw_getpixel", 104, 103), 0x00FF00);
    // The same numbers are now a room position: 32 + (40 - 100) * 2 = -88 and 24 + (30 - 100) * 2
    // = -116. Both lie before the target, so the read falls on its black corner.
    EXPECT_EQ(Pixel("draw_getpixel", 40, 30), 0);
    g_GraphicsSlots.room.viewCurrent = GraphicsSlots::Room{}.viewCurrent;
    // The mapping of view 2 is still in place, so the change of answer comes from the current view
    // alone, which is asked for at each call and not remembered.
    EXPECT_EQ(Pixel("draw_getpixel", 40, 30), 0x00FF00);
    Graphics_EndFrame(false);
}
