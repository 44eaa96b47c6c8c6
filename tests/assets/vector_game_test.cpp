// Vector sprites of a game's data file drawn by a game through the runner, with and without a shader of its
// own, and read back with draw_getpixel; a subshape's edge pairs are not drawn and refuse nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/shader_texts.h"
#include "support/test_support.h"
#include "vector_block.h"

namespace {

// A 10 x 10 pixel red square drawn by a solid fill, or by a stroke of the same two triangles (with the edge
// pairs given, which are not drawn).
vecblock::Block RedSquare(bool stroke, const std::vector<uint32_t>& edges = {}) {
    vecblock::Shape shape;
    if (stroke) {
        shape = vecblock::StrokedSquare(vecblock::RGBA(255, 0, 0), edges);
    } else {
        vecblock::Subshape square;
        vecblock::AddRect(square, 0, 0, 200, 200);
        shape.fills = {vecblock::Solid(vecblock::RGBA(255, 0, 0))};
        shape.subshapes = {square};
    }
    vecblock::Block b;
    b.shapes = {shape};
    b.frames = {{vecblock::Entry{}}};
    return b;
}

std::string VectorEntry(const char* name, const vecblock::Block& block) {
    return std::string(R"({"name": ")") + name + R"(", "width": 10, "height": 10, "precise": false, "kind": 1,
        "typed_hex": ")" + vecblock::Hex(block.Write()) + R"("})";
}

TEST(VectorGame, FillsAndStrokesShowTheirColourUnderAGameShaderAndEdgePairsAreNotDrawn) {
    // The base texture times the vertex colour: what the fixed pipeline draws.
    const char* fragment = R"(
sampler2D cl_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(cl_BaseTexture, uv) * col; }
)";
    graphicsgame::Script draw;
    draw.Do("draw_clear", {"0"});
    // Sprite 0 is the filled square, sprite 1 the stroked one; each drawn plain and under the shader.
    for (const char* sprite : {"0", "1"}) {
        draw.Do("draw_sprite", {sprite, "0", "0", "0"}).Show("draw_getpixel", {"5", "5"}).Do("draw_clear", {"0"});
        draw.Do("shader_set", {"0"}).Do("draw_sprite", {sprite, "0", "0", "0"}).Do("shader_reset");
        draw.Show("draw_getpixel", {"5", "5"}).Do("draw_clear", {"0"});
    }
    // Sprite 2 is the stroked square whose subshape lists edge pairs over its stroke points, and no fill points.
    draw.Do("draw_sprite", {"2", "0", "0", "0"}).Show("draw_getpixel", {"5", "5"}).Show("sprite_get_number", {"2"});
    draw.Do("game_end");

    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("VectorShader"))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("sprites", "[" + VectorEntry("spr_fill", RedSquare(false)) + ", " + VectorEntry("spr_stroke", RedSquare(true)) +
                            ", " + VectorEntry("spr_edges", RedSquare(true, {0, 1, 1, 2, 2, 3, 3, 0})) + "]")
        .Set("shaders", "[{\"name\": \"pass\", \"vertex\": " + gamedata::Quote(cltest::kTexturedVertexShader) +
                            ", \"fragment\": " + gamedata::Quote(fragment) + "}]")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32)");
    // Red 255 drawn in white at alpha 1 shows as (255 x 255) div 256 = 253, in the low byte of the colour.
    graphicsgame::ExpectShown(game, "253\n253\n253\n253\n253\n1\n");
}

}  // namespace
