// The draw, colour, primitive, texture and surface built-ins through the function table, as compiled
// code calls them.
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "assets/builtins_sprite.h"
#include "graphics/builtins_graphics.h"
#include "platform/permitted_paths.h"
#include "script/function_table.h"
#include "platform/game_paths.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "support/builtin_family.h"

namespace {

RValue Num(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}

// Each test starts from a function table holding just the graphics family. Call looks a name up in
// that table and runs the routine directly, and Real unwraps a numeric result.
class Builtins : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }
    void TearDown() override {
        // CurrentBuiltin points at an entry obtained from the function table, so it is reset
        // before the table is cleared.
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        DrawTest::TearDown();
    }
    // Calls a built-in by name; the result value.
    RValue Call(const char* name, std::vector<RValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // The result starts as the real 0, so a built-in that writes no result reads as 0. The
        // failed lookup above does not stop the test, which is why a negative id returns here
        // before the table is indexed.
        RValue result = Num(0);
        if (id < 0) return result;
        BuiltinFunction* f = Code_Function_Get(id);
        EXPECT_EQ(f->argCount, static_cast<int32_t>(args.size())) << name;
        // The routine runs with its own entry as the current built-in, set beforehand as part of
        // the calling state.
        g_Script.builtins.CurrentBuiltin = f;
        f->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    double Real(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        // A result that is not a real becomes -12345, a number none of the tests expect, so the
        // comparison fails visibly.
        return RValue_Kind(&r) == VALUE_REAL ? r.val.real : -12345;
    }
};

}  // namespace

// Colours keep red in the low byte and blue in the third. The red argument 300 is not clamped: it
// is 0x12C, which reads back as red 0x2C = 44 and green 1. A colour of -1 gives red -1, as a
// signed remainder by 256 does. Pure blue has hue 240 of 360 degrees, and 240 / 360 * 255 = 170.
// Merging halfway to red gives 127.5, which rounds to 0x80.
TEST_F(Builtins, ColourArithmetic) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double expected;
    } cases[] = {
        {"make_colour_rgb", {Num(300), Num(0), Num(0)}, 300},
        {"colour_get_red", {Num(300)}, 44},
        {"colour_get_green", {Num(300)}, 1},
        {"colour_get_red", {Num(-1)}, -1},
        {"colour_get_blue", {Num(0xFF0000)}, 255},
        {"colour_get_hue", {Num(0xFF0000)}, 170},
        {"colour_get_saturation", {Num(0x0000FF)}, 255},
        {"make_colour_hsv", {Num(0), Num(0), Num(128)}, 0x808080},
        {"merge_colour", {Num(0), Num(0x0000FF), Num(0.5)}, 0x80},
    };
    for (Case& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
}

TEST_F(Builtins, ColourStateAndShapes) {
    Call("draw_set_alpha", {Num(0.5)});
    Call("draw_set_colour", {Num(0x0000FF)});
    EXPECT_EQ(Real("draw_get_colour"), 0x0000FF);
    // Alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127, so the script reads back about
    // 0.498.
    EXPECT_EQ(Real("draw_get_alpha"), static_cast<double>(127.0f / 255.0f));
    // Full alpha again, so that the shapes below are expected in their pure colours.
    Call("draw_set_alpha", {Num(1)});
    Call("draw_rectangle", {Num(2), Num(3), Num(5), Num(4), Num(0)});
    Call("draw_point_color", {Num(20), Num(20), Num(0x00FF00)});
    Picture expected(kW, kH, 0);
    // The rectangle includes its second corner (5, 4), so the expected area ends at 6 and 5.
    // Script red 0x0000FF appears in the picture as 0xFFFF0000, with alpha on top and red above
    // blue.
    expected.Fill(2, 3, 6, 5, 0xFFFF0000);
    expected.at(20, 20) = 0xFF00FF00;
    EXPECT_EQ(Diff(expected, ReadBack()), "");
    Call("draw_set_alpha_test", {Num(1)});
    EXPECT_EQ(Real("draw_get_alpha_test"), 1);
    Call("draw_set_alpha_test_ref_value", {Num(40)});
    EXPECT_EQ(Real("draw_get_alpha_test_ref_value"), 40);
}

TEST_F(Builtins, TexturesTakeIdsOnly) {
    int32_t id = MakeTexture(Gradient(100, 50));
    EXPECT_EQ(Real("texture_exists", {Num(id)}), 1);
    // The width is a fraction of the stored texture: 100 pixels in a texture 128 wide give 100 /
    // 128 = 0.78125. A handle that is no id gives 1.0 below.
    EXPECT_EQ(Real("texture_get_width", {Num(id)}), 0.78125);
    EXPECT_EQ(Real("texture_exists", {Num(kPageHandleTag)}), 0) << "a page-entry handle is no id";
    EXPECT_EQ(Real("texture_get_width", {Num(kPageHandleTag)}), 1.0);
    Call("texture_set_interpolation_ext", {Num(8), Num(1)});
    EXPECT_EQ(g_Graphics.renderFlags.interpolation[0], 0) << "stage 8 changes nothing";
}

TEST_F(Builtins, SurfacesThroughScripts) {
    double s = Real("surface_create", {Num(16), Num(8)});
    // The first surface must get id 0, since the texture check further down asks for surface 0 by
    // number.
    ASSERT_EQ(s, 0);
    EXPECT_EQ(Real("surface_set_target", {Num(s)}), 1);
    Call("draw_clear_alpha", {Num(0xFFFFFF), Num(1)});
    EXPECT_EQ(Real("surface_reset_target"), 1);
    // All four bytes are 255 and the value is returned unsigned, as 4294967295 and not -1. The
    // plain getpixel below leaves out the alpha byte.
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(s), Num(3), Num(3)}), 4294967295.0);
    EXPECT_EQ(Real("surface_getpixel", {Num(s), Num(3), Num(3)}), 0xFFFFFF);
    RValue texture = Call("surface_get_texture", {Num(s)});
    EXPECT_EQ(RValue_Kind(&texture), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.val.pointer), Surface_GetTexture(0));

    // The sizes 0 and 8193 fall outside what a resize accepts, and id 9 names a surface that was
    // not created here.
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"surface_resize", {Num(s), Num(0), Num(10)}, "Invalid surface dimensions"},
        {"surface_resize", {Num(s), Num(10), Num(8193)}, "Invalid surface dimensions"},
        {"surface_resize", {Num(9), Num(10), Num(10)}, "Surface does not exist"},
        {"draw_surface_part", {Num(9), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0)}, "Trying to use non-existing surface."},
        {"surface_create_ext", {Num(1), Num(1), Num(1)}, "surface_create_ext() not supported"},
    };
    for (Case& c : cases) {
        // Clears the previous case's message, which could otherwise satisfy this case when the two
        // expect the same text.
        ClearError();
        Call(c.name, c.args);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.name << ": " << LastError();
    }
}

TEST_F(Builtins, SurfaceSaveWritesAPngThatReadersAccept) {
    cltest::TempDir root;
    std::string game = root / "game/";
    ASSERT_EQ(system(("mkdir -p " + cltest::ShellQuote(game)).c_str()), 0);
    // Both variables point into the temporary directory, so the saved file lands there and not in
    // the folders of the user running the test.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    cltest::PointAtGame(game, "Shots");

    double s = Real("surface_create", {Num(4), Num(2)});
    ASSERT_EQ(Real("surface_set_target", {Num(s)}), 1);
    Call("draw_clear", {Num(0x0000FF)});
    Call("surface_reset_target");
    RValue name;
    RValue_SetString(&name, "shot.png");
    Call("surface_save", {Num(s), name});
    RValue_Free(&name);
    std::string path = root / "xdg/craftloom/Shots/shot.png";
    int status = -1;
    // An outside checker judges the file's structure first; the script below then decodes the
    // pixels independently.
    std::string verdict = cltest::RunCommand("pngcheck -q " + cltest::ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << verdict;
    // Python's zlib reads it back: 4 x 2 opaque red pixels, R, G, B, A.
    std::string pixels = cltest::RunPython(
        "import sys, struct, zlib\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "at, idat = 8, b''\n"
        "while at < len(d):\n"
        "    n = struct.unpack('>I', d[at:at+4])[0]; k = d[at+4:at+8]\n"
        "    if k == b'IHDR': w, h = struct.unpack('>II', d[at+8:at+16])\n"
        "    if k == b'IDAT': idat += d[at+8:at+8+n]\n"
        "    at += 12 + n\n"
        "raw = zlib.decompress(idat)\n"
        "print(w, h, raw[1:5].hex())\n",
        {path}, &status);
    EXPECT_EQ(status, 0) << pixels;
    EXPECT_EQ(pixels, "4 2 ff0000ff\n");
    // The game and permitted paths are shared state that would otherwise go on naming this test's
    // temporary directory in later tests.
    GamePaths_Reset();
    PermittedPaths_Reset();
    unsetenv("XDG_DATA_HOME");
}
