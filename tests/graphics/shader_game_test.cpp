// What a game sees of its shaders, played through the runner: the fragment stage paints a uniform or a
// texture stage as a colour, and the game reads the pixels back from a surface.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace shadergame {

// Passes the position through the built-in matrices; the fragment stage chooses the colour.
const char* kVertex =
    "struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "uniform float4x4 cl_Matrices[5];\n"
    "VS_OUT main(float4 pos : POSITION) {\n"
    "    VS_OUT o;\n"
    "    o.pos = mul(cl_Matrices[4], float4(pos.xyz, 1.0));\n"
    "    o.uv = float2(0.5, 0.5);\n"
    "    return o;\n"
    "}\n";

// The colour of a uniform vector, opaque.
const char* kUniformColour =
    "uniform float4 u_col;\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR0 { return float4(u_col.rgb, 1.0); }\n";

// One column of a matrix uniform (chosen by u_sel), opaque.
const char* kMatrixColumn =
    "uniform float4x4 u_m;\n"
    "uniform float4 u_sel;\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR0 { return float4(mul(u_m, u_sel).rgb, 1.0); }\n";

// What texture stage N holds, opaque (an empty stage reads black).
std::string StageColour(int stage) {
    return "sampler2D u_stage : register(s" + std::to_string(stage) +
           ");\n"
           "float4 main(float2 uv : TEXCOORD0) : COLOR0 { return float4(tex2D(u_stage, uv).rgb, 1.0); }\n";
}

std::string ShaderRecipe(const std::string& name, const std::string& fragment) {
    return "{\"name\": " + gamedata::Quote(name) + ", \"vertex\": " + gamedata::Quote(kVertex) +
           ", \"fragment\": " + gamedata::Quote(fragment) + "}";
}

const std::string kBlack = "0", kRed = "255", kGreen = "65280";

// Reads back the pixel at x 1 of each case's row (rows two apart, from 0) and answers the colours the cases
// want there, one a line.
template <typename Case, size_t N>
std::string ShowEachRow(graphicsgame::Script& draw, const Case (&cases)[N]) {
    std::string want;
    for (size_t row = 0; row < N; ++row) {
        draw.Show("surface_getpixel", {"self.d", "1", std::to_string(row * 2)});
        want += cases[row].want + "\n";
    }
    return want;
}

// Plays a game of one 32 x 32 room whose only instance runs the script in its draw event, with the shaders
// given, and checks what the script showed.
void ExpectShown(const std::string& name, const std::vector<std::string>& shaders, const graphicsgame::Script& draw,
                 const std::string& want) {
    std::string list;
    for (const std::string& s : shaders) list += (list.empty() ? "" : ", ") + s;
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame(name, draw, R"(["s", "t", "d", "u", "m", "e", "a"])")
                                  .Set("shaders", "[" + list + "]"),
                              want);
}

}  // namespace shadergame

namespace {

using namespace shadergame;

// Stages 0 to 8 take a texture. The stage is checked before it is cut to a whole number: 0.9 is stage 0,
// while -0.5, 8.5 and 9 lie outside and bind nothing. A sampler on a stage past 8 reads nothing, whatever
// stage 0 holds.
TEST(ShaderGame, TextureStagesZeroToEightTakeATexture) {
    struct Case {
        int shader;  // 0 paints stage 0, 1 paints stage 8, 2 paints stage 12
        const char* stage;
        const std::string& want;
    };
    const Case cases[] = {
        {0, "-0.5", kBlack}, {0, "0.9", kGreen}, {1, "8.5", kBlack}, {1, "8", kGreen}, {1, "9", kBlack}, {2, "0", kBlack},
    };
    graphicsgame::Script draw;
    // A green texture from a surface, then a red target to draw the stage's colour into.
    draw.Target("s", 8, 8, kGreen)
        .Do("surface_reset_target")
        .Store("t", "surface_get_texture", {"self.s"})
        .Target("d", 32, 32, kRed);
    int row = 0;
    for (const Case& c : cases) {
        draw.Do("shader_set", {std::to_string(c.shader)})
            .Do("texture_set_stage", {"0", "-1"})
            .Do("texture_set_stage", {"8", "-1"})
            .Do("texture_set_stage", {c.stage, "self.t"})
            .Do("draw_rectangle", {"0", std::to_string(row), "3", std::to_string(row + 1), "0"});
        row += 2;
    }
    draw.Do("shader_reset").Do("surface_reset_target");
    const std::string want = ShowEachRow(draw, cases);
    draw.Do("game_end");
    ExpectShown("TextureStages",
                {ShaderRecipe("stage0", StageColour(0)), ShaderRecipe("stage8", StageColour(8)),
                 ShaderRecipe("stage12", StageColour(12))},
                draw, want);
}

// Values a game sets reach the applied shader: one to four numbers (the rest 0), the world matrix, a matrix
// from an array; a clear in between paints its own colour and leaves the shader applied.
TEST(ShaderGame, UniformValuesReachTheAppliedShader) {
    const std::string kTranslation = "10053171";  // 0.2, 0.4, 0.6 as red, green, blue
    const std::string kBlue = "16711680", kRedPart = "153";  // 0.6 of full red
    struct Case {
        const char* what;
        int shader;  // 0 paints u_col, 1 paints a column of u_m
        std::vector<std::vector<std::string>> calls;
        const std::string& want;
    };
    const Case cases[] = {
        // The clear (blue) paints the whole target, which the check at (20, 20) reads.
        {"a clear paints its colour, then the shader draws on", 0,
         {{"shader_set_uniform_f", "self.u", "1", "0", "0"}, {"draw_clear", kBlue}}, kRed},
        {"four values", 0, {{"shader_set_uniform_f", "self.u", "0", "1", "0", "1"}}, kGreen},
        {"one value: the rest 0", 0, {{"shader_set_uniform_f", "self.u", "0.6"}}, kRedPart},
        {"the world matrix", 1,
         {{"d3d_transform_set_translation", "0.2", "0.4", "0.6"}, {"shader_set_uniform_matrix", "self.m"},
          {"d3d_transform_set_identity"}},
         kTranslation},
        {"a matrix from an array", 1,
         {{"shader_set_uniform_f", "self.m", "0", "0", "0", "0"}, {"shader_set_uniform_matrix_array", "self.m", "self.a"}},
         kTranslation},
    };
    graphicsgame::Script draw;
    draw.Store("d", "surface_create", {"32", "32"})
        .Store("a", "matrix_build", {"0.2", "0.4", "0.6", "0", "0", "0", "1", "1", "1"})
        .Store("u", "shader_get_uniform", {"0", "\"u_col\""})
        .Store("m", "shader_get_uniform", {"1", "\"u_m\""})
        .Store("e", "shader_get_uniform", {"1", "\"u_sel\""})
        .Do("surface_set_target", {"self.d"})
        .Do("draw_clear", {kBlack});
    int row = 0;
    for (const Case& c : cases) {
        draw.Do("shader_set", {std::to_string(c.shader)});
        if (c.shader == 1) draw.Do("shader_set_uniform_f", {"self.e", "0", "0", "0", "1"});  // the translation column
        for (const std::vector<std::string>& call : c.calls) {
            draw.Do(call[0], std::vector<std::string>(call.begin() + 1, call.end()));
        }
        draw.Do("draw_rectangle", {"0", std::to_string(row), "3", std::to_string(row + 1), "0"});
        row += 2;
    }
    draw.Do("shader_reset").Do("surface_reset_target");
    const std::string want = ShowEachRow(draw, cases);
    draw.Show("surface_getpixel", {"self.d", "20", "20"}).Do("game_end");
    ExpectShown("UniformValues", {ShaderRecipe("colour", kUniformColour), ShaderRecipe("column", kMatrixColumn)}, draw,
                want + kBlue + "\n");
}

// Samplers declared without a register take the lowest stages no other sampler claims, in the order they are
// declared; a game binds its second texture where shader_get_sampler_index says, and the draw's own texture
// reaches cl_BaseTexture.
TEST(ShaderGame, SamplersWithoutRegistersTakeTheirOwnStages) {
    const std::string sample =
        "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n"
        "    return float4(tex2D(cl_BaseTexture, uv).r, tex2D(u_second, uv).g, u_blue, 1.0);\n"
        "}\n";
    const std::string declared = "sampler2D cl_BaseTexture;\nsampler2D u_second;\nuniform float u_blue;\n" + sample;
    // A uniform declared first: the stage's constants take no sampler's stage.
    const std::string claimed =
        "uniform float u_blue;\nsampler2D cl_BaseTexture : register(s0);\nsampler2D u_second;\n" + sample;
    graphicsgame::Script draw;
    // A red surface drawn through the shader, a green texture on the second sampler's stage.
    draw.Target("s", 8, 8, kRed)
        .Do("surface_reset_target")
        .Target("t", 8, 8, kGreen)
        .Do("surface_reset_target")
        .Store("a", "surface_get_texture", {"self.t"})
        .Target("d", 32, 32, kBlack);
    for (int shader = 0; shader < 2; ++shader) {
        const std::string y = std::to_string(shader * 8);
        draw.Do("shader_set", {std::to_string(shader)})
            .Store("u", "shader_get_sampler_index", {std::to_string(shader), "\"u_second\""})
            .Do("texture_set_stage", {"self.u", "self.a"})
            .Do("draw_surface", {"self.s", "0", y});
    }
    draw.Do("shader_reset").Do("surface_reset_target");
    for (int shader = 0; shader < 2; ++shader) {
        draw.Show("shader_get_sampler_index", {std::to_string(shader), "\"cl_BaseTexture\""})
            .Show("shader_get_sampler_index", {std::to_string(shader), "\"u_second\""})
            .Show("surface_getpixel", {"self.d", "3", std::to_string(shader * 8 + 3)});
    }
    draw.Do("game_end");
    const std::string kYellow = "65535";
    ExpectShown("SamplerStages", {ShaderRecipe("declared", declared), ShaderRecipe("claimed", claimed)}, draw,
                "0\n1\n" + kYellow + "\n0\n1\n" + kYellow + "\n");
}

// The lighting values reach a shader when it is applied: the ambient colour's four bytes (white and an alpha of
// 1 at first), each light's colour only while it is on, the negated direction, the position with its range and
// the lighting switch. A light switched on while the shader stays applied reaches it at the next shader_set.
TEST(ShaderGame, LightingValuesReachAShaderWhenItIsApplied) {
    // A fragment stage declaring the uniform and painting the colour given.
    const auto paint = [](const std::string& uniform, const std::string& colour) {
        return "uniform " + uniform + ";\nfloat4 main(float2 uv : TEXCOORD0) : COLOR0 { return " + colour + "; }\n";
    };
    const std::string kLight1 = paint("float4 cl_Lights_Colour[8]", "float4(cl_Lights_Colour[1].rgb, 1.0)");
    const std::string kAmbient = paint("float4 cl_AmbientColour", "float4(cl_AmbientColour.rgb, 1.0)");
    const std::string kAmbientAlpha = paint("float4 cl_AmbientColour", "float4(cl_AmbientColour.a, 0.0, 0.0, 1.0)");
    const std::string kLit = paint("bool cl_LightingEnabled",
                                   "cl_LightingEnabled ? float4(0.0, 1.0, 0.0, 1.0) : float4(1.0, 0.0, 0.0, 1.0)");
    const std::string kDir = paint("float4 cl_Lights_Direction[8]", "float4(cl_Lights_Direction[0].xyz, 1.0)");
    const std::string kPos = paint("float4 cl_Lights_PosRange[8]", "float4(cl_Lights_PosRange[2].xzw, 1.0)");
    graphicsgame::Script draw;
    draw.Target("d", 32, 32, kBlack)
        .Do("shader_set", {"1"}).Do("draw_rectangle", {"0", "0", "3", "1", "0"})          // row 0 ambient default
        .Do("shader_set", {"2"}).Do("draw_rectangle", {"0", "2", "3", "3", "0"})          // row 2 ambient alpha default
        .Do("d3d_light_define_ambient", {"65280"})
        .Do("shader_set", {"1"}).Do("draw_rectangle", {"0", "4", "3", "5", "0"})          // row 4 green
        .Do("shader_set", {"2"}).Do("draw_rectangle", {"0", "6", "3", "7", "0"})          // row 6 alpha 0
        .Do("d3d_light_define_direction", {"1", "0", "0", "1", "255"})
        .Do("shader_set", {"0"}).Do("draw_rectangle", {"0", "8", "3", "9", "0"})          // row 8 off: black
        .Do("d3d_light_enable", {"1", "1"})
        .Do("draw_rectangle", {"0", "10", "3", "11", "0"})                                // row 10 not re-applied
        .Do("shader_reset").Do("shader_set", {"0"})
        .Do("draw_rectangle", {"0", "12", "3", "13", "0"})                                // row 12 red
        .Do("shader_set", {"3"}).Do("draw_rectangle", {"0", "14", "3", "15", "0"})        // row 14 lighting off: red
        .Do("d3d_set_lighting", {"1"})
        .Do("shader_reset").Do("shader_set", {"3"}).Do("draw_rectangle", {"0", "16", "3", "17", "0"})  // green
        .Do("d3d_set_lighting", {"0"})
        .Do("d3d_light_define_direction", {"0", "0", "0", "-2", "255"})
        .Do("shader_set", {"4"}).Do("draw_rectangle", {"0", "18", "3", "19", "0"})       // (0,0,1) blue
        .Do("d3d_light_define_point", {"2", "1", "0", "0", "1", "255"})
        .Do("shader_set", {"5"}).Do("draw_rectangle", {"0", "20", "3", "21", "0"})       // x, z, range: (1,0,1) magenta
        .Do("shader_reset").Do("surface_reset_target");
    for (int row = 0; row <= 20; row += 2) draw.Show("surface_getpixel", {"self.d", "1", std::to_string(row)});
    draw.Do("game_end");
    ExpectShown("Lights", {ShaderRecipe("light1", kLight1), ShaderRecipe("ambient", kAmbient), ShaderRecipe("ambienta", kAmbientAlpha),
                           ShaderRecipe("lit", kLit), ShaderRecipe("dir", kDir), ShaderRecipe("pos", kPos)}, draw,
                "16777215\n255\n65280\n0\n0\n0\n255\n255\n65280\n16711680\n16711935\n");
}

// With shader_enable_corner_id on, the low bits of red and blue in a sprite's vertex colours tell its corners
// apart: none at the top left, blue at the top right, red at the bottom right, both at the bottom left; tiles
// count from the bottom left instead. Off, the white colour keeps both bits everywhere.
TEST(ShaderGame, CornerIdsMarkEachCornerOfASprite) {
    const char* kColourVertex =
        "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };\n"
        "uniform float4x4 cl_Matrices[5];\n"
        "VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {\n"
        "    VS_OUT o;\n"
        "    o.pos = mul(cl_Matrices[4], float4(pos.xyz, 1.0));\n"
        "    o.col = col;\n"
        "    return o;\n"
        "}\n";
    const char* kLowBits =
        "float4 main(float4 col : COLOR0) : COLOR0 {\n"
        "    return float4(step(0.5, col.r * 255.0 - 254.0), 0.0, step(0.5, col.b * 255.0 - 254.0), 1.0);\n"
        "}\n";
    std::string rgba;
    for (int i = 0; i < 32 * 32; ++i) rgba += "ffffffff";
    const std::string kBlue = "16711680", kMagenta = "16711935";
    graphicsgame::Script draw;
    draw.Target("d", 64, 32, kBlack)
        .Do("shader_set", {"0"})
        .Do("shader_enable_corner_id", {"1"})
        .Do("draw_sprite", {"0", "0", "0", "0"})
        .Do("shader_enable_corner_id", {"0"})
        .Do("draw_sprite", {"0", "0", "32", "0"})
        .Do("shader_enable_corner_id", {"1"})
        .Do("surface_reset_target")
        .Store("e", "surface_create", {"64", "32"})
        .Do("surface_set_target", {"self.e"})
        .Do("draw_sprite_tiled", {"0", "0", "0", "0"})
        .Do("shader_enable_corner_id", {"0"})
        .Do("shader_reset")
        .Do("surface_reset_target");
    for (const char* surface : {"self.d", "self.e"}) {
        draw.ShowPixels(surface, {{1, 1}, {30, 1}, {30, 30}, {1, 30}, {33, 1}, {62, 30}});
    }
    draw.Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("CornerIds"))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["d", "e"])")
        .Set("shaders", "[{\"name\": \"bits\", \"vertex\": " + gamedata::Quote(kColourVertex) +
                            ", \"fragment\": " + gamedata::Quote(kLowBits) + "}]")
        .Set("sprites", R"([{"name": "white", "width": 32, "height": 32, "origin": [0, 0], "frames": [{"rgba": ")" +
                            rgba + R"("}]}])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 64, "height": 32, "speed": 60)");
    // Tiles count their corners from the bottom left: none there, blue at the top left, red at the top right,
    // both at the bottom right.
    graphicsgame::ExpectShown(game, kBlack + "\n" + kBlue + "\n" + kRed + "\n" + kMagenta + "\n" + kMagenta + "\n" +
                                        kMagenta + "\n" + kBlue + "\n" + kRed + "\n" + kMagenta + "\n" + kBlack + "\n" +
                                        kBlue + "\n" + kMagenta + "\n");
}

// The device answers shaders_are_supported from the first event on, before anything has drawn (the runner
// without a window makes its drawing context only when it is first needed).
TEST(ShaderGame, ShadersAreSupportedBeforeAnythingDraws) {
    graphicsgame::Script create;
    create.Show("shaders_are_supported", {}).Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("ShaderSupport"))
        .Object("asker", {{"create", 0, gamedata::AsmLines(create.Lines())}})
        .Room("only", {gamedata::InstanceSpec(0, 0, "asker")});
    graphicsgame::ExpectShown(game, "1\n");
}

}  // namespace
