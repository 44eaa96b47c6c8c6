// Compiling game shader stages: texts that compile give GLSL and their constants, texts that do not give
// the compiler's messages, and texts the compiler itself fails on (it crashes on some) fail only that
// stage: later stages still compile.
#include <gtest/gtest.h>

#include <string>

#include "port/shader_compile.h"

namespace {

struct StageCase {
    const char* name;
    const char* text;
    bool fragment;
    bool compiles;
    const char* message;   // a part of the messages ("" when there must be none)
    const char* constant;  // a constant the stage must list (null: none checked)
};

const char* const kVertex = R"(
uniform float4x4 cl_Matrices[5];
uniform float4 u_offset;
float4 main(float4 pos : POSITION) : POSITION { return mul(cl_Matrices[4], pos) + u_offset; }
)";

const StageCase kStages[] = {
    {"vertex", kVertex, false, true, "", "u_offset"},
    // The compiler's front end crashes on an entry point parameter without a name.
    {"unnamed entry parameter", "float4 main(float : POSITION) : POSITION { return 0; }", false, false,
     "the shader compiler failed on this text", nullptr},
    {"vertex after a crash", kVertex, false, true, "", "cl_Matrices"},
    {"unnamed fragment parameter", "float4 main(float4 : COLOR0) : COLOR0 { return 1; }", true, false,
     "the shader compiler failed on this text", nullptr},
    {"undefined name", "float4 main() : COLOR0 { return undefined_thing; }", true, false, "undefined_thing", nullptr},
    {"fragment", "uniform float4 u_tint;\nfloat4 main(float4 c : COLOR0) : COLOR0 { return c * u_tint; }", true,
     true, "", "u_tint"},
};

}  // namespace

TEST(ShaderCompile, StagesCompileOrFailAlone) {
    for (const StageCase& c : kStages) {
        SCOPED_TRACE(c.name);
        ShaderStageCompile out;
        const std::string text = c.text;
        EXPECT_EQ(ShaderCompile_Stage(text.data(), text.size(), c.fragment, out), c.compiles);
        if (*c.message) EXPECT_NE(out.messages.find(c.message), std::string::npos) << out.messages;
        else EXPECT_EQ(out.messages, "");
        EXPECT_EQ(out.glsl.empty(), !c.compiles);
        if (c.constant) {
            bool listed = false;
            for (const ShaderConstant& k : out.constants) listed = listed || k.name == c.constant;
            EXPECT_TRUE(listed) << c.constant;
            EXPECT_GT(out.blockBytes, 0u);
        }
    }
}
