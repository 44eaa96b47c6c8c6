// Game shaders on a real device: SHDR chunks made by the project's builder load and compile, list
// their uniforms in stage order, tint a page entry's pixels, receive the built-in matrices, keep every
// uniform write inside the uniform, report compile failures, and refuse damaged chunks.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/game_file.h"
#include "draw_fixture.h"
#include "graphics/builtins_shader.h"
#include "graphics/draw_textures.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "port/gl_shader.h"
#include "script/array.h"
#include "script/function_table.h"
#include "graphics/chunk_txtr.h"
#include "support/capture_console.h"
#include "support/test_support.h"
#include "support/builtin_family.h"

namespace {

// cl_Matrices spans 5 x 4 = 20 registers, so u_offset lands on register 20, which the uniform list
// test expects. No test sets u_offset; the drawing test finds its pixels in place only because it
// reads zero.
const char* kVertex = R"(
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
uniform float4x4 cl_Matrices[5];
uniform float4 u_offset;
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(cl_Matrices[4], float4(i.pos.xyz, 1.0)) + u_offset;
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

// The fragment stage counts its registers from 0 again, so u_tint has register 0 although the
// vertex stage's cl_Matrices starts there too.
const char* kFragment = R"(
uniform float4 u_tint;
sampler2D cl_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(cl_BaseTexture, uv) * col * u_tint;
}
)";

// The same pair with its inputs and outputs declared in other orders and the base texture on stage 1.
const char* kReorderedVertex = R"(
struct VS_IN { float2 uv : TEXCOORD0; float4 col : COLOR0; float4 pos : POSITION; };
struct VS_OUT { float2 uv : TEXCOORD0; float4 pos : POSITION; float4 col : COLOR0; };
uniform float4x4 cl_Matrices[5];
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.uv = i.uv;
    o.col = i.col;
    o.pos = mul(cl_Matrices[4], float4(i.pos.xyz, 1.0));
    return o;
}
)";
// Vertex outputs and fragment inputs must be joined by semantic, since their positions differ
// between the two stages. With register(s1), the drawing code has to bind the page's texture to
// stage 1 instead of stage 0.
const char* kReorderedFragment = R"(
uniform float4 u_tint;
sampler2D cl_BaseTexture : register(s1);
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR {
    return tex2D(cl_BaseTexture, uv) * col * u_tint;
}
)";

// Uniforms of every shape the setters pack, each followed by a guard that no write may reach.
const char* kShapesVertex = R"(
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
uniform float a;
uniform float b;
uniform float3 c3[2];
uniform float4 guard1;
uniform float4x4 m;
uniform float4 guard2;
uniform float4 v4;
uniform int i2;
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    o.pos = mul(m, pos) + float4(a, b, c3[0].x + c3[1].y, 0) + guard1 + guard2 + v4 * i2;
    o.col = float4(1, 1, 1, 1);
    return o;
}
)";
// No sampler is declared here, so a shader built from this pair has no stage for the base texture
// and Shader_BaseTextureStage answers -1.
const char* kShapesFragment = R"(
float4 main(float4 col : COLOR0) : COLOR0 { return col; }
)";

// Turns a text into a quoted JSON string. Newlines, quotes and backslashes are the characters
// escaped, so shader text must hold no other control characters, such as tabs.
std::string ShaderJson(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out + "\"";
}

// Builds one entry of the recipe's shader list. The extra text is spliced in unquoted after the
// last member, so it must be valid JSON that begins with a comma, as in ', "kind": 1'.
std::string ShaderJson(const std::string& name, const std::string& vertex, const std::string& fragment,
                       const std::string& extra = "") {
    return "{\"name\": " + ShaderJson(name) + ", \"vertex\": " + ShaderJson(vertex) + ", \"fragment\": " + ShaderJson(fragment) + extra +
           "}";
}

RValue Real(double v) {
    RValue r{};
    r.kind = VALUE_REAL;
    r.val.real = v;
    return r;
}

// Makes a string value that needs RValue_Free; passed to Call as an argument, it is released
// there.
RValue Text(const char* text) {
    RValue r{};
    RValue_MakeString(&r, text);
    return r;
}

// Makes a one-row array value: element i goes to row 0, column i, so {1, 2, 3} fills columns 0 to
// 2. Like a string, it needs RValue_Free, which Call does for its arguments.
RValue ShaderReals(const std::vector<double>& values) {
    RValue r{};
    r.kind = VALUE_ARRAY;
    r.val.array = Array_Create(&r);
    for (size_t i = 0; i < values.size(); ++i) {
        RValue v = Real(values[i]);
        Array_SetElement(&r, &v, Array_PackIndex(0, static_cast<int32_t>(i)));
    }
    return r;
}

// Fixture that turns a JSON recipe into a real game file, runs the chunk readers over it and calls
// the script routines directly. Block and Uniform look at the shader that is applied at that
// moment, so a test has to set a compiled one first.
class Shaders : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Saved after the base set-up, so whatever console that leaves in place is the one
        // TearDown puts back before the base class tears down.
        m_console = DebugConsole;
        DebugConsole = &console;
    }
    void TearDown() override {
        DebugConsole = m_console;
        // Shaders and the file image are released while the base fixture is still up; moving these
        // calls after DrawTest::TearDown would run them once it has cleaned up.
        Shader_FreeAll();
        GameFile_Free();
        DrawTest::TearDown();
    }

    // Builds a file from the recipe body (with optional byte damage at layout records) and runs the
    // TPAG, TXTR and SHDR readers over it.
    bool Load(const std::string& recipeBody, const std::vector<std::pair<std::string, uint32_t>>& pokes = {}) {
        // The external builder reads this recipe and writes both game.win and layout.json, the
        // latter giving the offsets of the records inside the file. Each Load overwrites all
        // three, so LayoutInt answers for the latest one.
        cltest::WriteFile(dir / "game.json", "{" + recipeBody + "}");
        int status = -1;
        std::string out = cltest::RunCommand(
            cltest::ToolCommand("datafile") + "" +
                cltest::ShellQuote(dir / "game.json") + " " + cltest::ShellQuote(dir / "game.win") + " --layout " +
                cltest::ShellQuote(dir / "layout.json") + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage((dir / "game.win").c_str(), &size);
        EXPECT_NE(image, nullptr);
        if (!image) return false;
        // Damage goes in before the image is handed over and before a reader runs. Each poke pairs
        // a Python expression over the layout with the 32-bit value that replaces the four bytes
        // there.
        for (const auto& [at, value] : pokes) {
            int64_t offset = LayoutInt(at);
            EXPECT_GE(offset, 0) << at;
            // The comparison is made in 64 bits, so a large offset cannot wrap round. A poke whose
            // four bytes would not fit in the image is not written.
            if (offset >= 0 && offset + 4 <= size) memcpy(image + offset, &value, 4);
        }
        GameFile_SetImage(image, size);
        GameFileChunkWalk walk{image, size};
        GameFileChunk chunk;
        bool ok = true;
        // Chunks are read in the order they have in the file. The loader stands before "&& ok", so
        // a chunk is still read after an earlier one has failed, while a single failure is enough
        // to make the answer false.
        while (GameFile_NextChunk(walk, chunk)) {
            if (chunk.tag == ChunkTag("TPAG")) ok = TPAG_Load(chunk.body, chunk.length, image) && ok;
            if (chunk.tag == ChunkTag("TXTR")) ok = TXTR_Load(chunk.body, chunk.length, image) && ok;
            if (chunk.tag == ChunkTag("SHDR")) ok = Shader_Load(chunk.body, chunk.length, image) && ok;
        }
        return ok;
    }
    // Evaluates a Python expression in which layout is the parsed layout.json, for example
    // "layout['records']['shdr'] + 8", and answers its value. It must come out as an integer; a
    // failed run answers -1, which Load reports.
    int64_t LayoutInt(const std::string& expression) {
        int status = -1;
        std::string text = cltest::RunPython(
            "import json, sys\nlayout = json.load(open(sys.argv[1]))\nprint(" + expression + ")", {dir / "layout.json"},
            &status);
        return status == 0 ? std::stoll(text) : -1;
    }
    static RValue Call(BuiltinRoutine routine, std::vector<RValue> args) {
        // The result starts as real 0, so a routine that reports an error without writing a result
        // reads as 0.
        RValue result = Real(0);
        routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        // The arguments are released once the routine returns, so strings and arrays have to be
        // built afresh for each call.
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    // The applied shader's constant block values as floats, from a byte offset.
    static std::vector<float> Block(bool vertex, uint32_t offset, uint32_t count) {
        // The offset counts bytes but count is in floats. A register is four floats, so register k
        // starts at byte 16 * k.
        std::vector<float> out(count);
        GLShader_ReadConstants(g_Graphics.shaders.applied->compiled->program, vertex, offset, out.data(), count * 4);
        return out;
    }
    static const SShaderUniform& Uniform(const char* name) {
        // Shader_FindUniform answers -1 for an unknown name, which would index far outside the
        // list here, so the name must be one the applied shader declares.
        return g_Graphics.shaders.applied->compiled->uniforms[static_cast<size_t>(
            Shader_FindUniform(g_Graphics.shaders.applied, name))];
    }

    cltest::TempDir dir;
    cltest::CaptureConsole console;

private:
    tagIConsole* m_console = nullptr;
};

// Pins down the uniform list that every handle depends on: the position in this list is the number
// a game gets from shader_get_uniform and passes back to the setters.
TEST_F(Shaders, PairCompilesAndListsUniformsVertexStageFirst) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("tint", kVertex, kFragment) + "]"));
    ASSERT_EQ(Shader_Count(), 1);
    CShader* s = Shader_Get(0);
    ASSERT_NE(s->compiled, nullptr) << s->errorText;
    EXPECT_FALSE(s->hasError);
    struct Expected {
        const char* name;
        uint8_t vertex;
        int32_t registerIndex, registerCount;
    };
    const Expected expected[] = {
        {"cl_Matrices", 1, 0, 20}, {"u_offset", 1, 20, 1}, {"u_tint", 0, 0, 1}, {"cl_BaseTexture", 0, 0, 1}};
    // Fatal on a mismatch, because the loop below indexes the list by the expected rows.
    ASSERT_EQ(s->compiled->uniforms.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SShaderUniform& u = s->compiled->uniforms[i];
        EXPECT_EQ(u.name, expected[i].name) << i;
        EXPECT_EQ(u.vertex, expected[i].vertex) << u.name;
        EXPECT_EQ(u.registerIndex, expected[i].registerIndex) << u.name;
        EXPECT_EQ(u.registerCount, expected[i].registerCount) << u.name;
    }
    EXPECT_EQ(Shader_FindUniform(s, "u_tint"), 2) << "fragment uniforms follow every vertex one";
    // The answer is the texture stage, not the place in the list: cl_BaseTexture is entry 3 of the
    // list but sits on stage 0.
    EXPECT_EQ(Shader_FindSampler(s, "cl_BaseTexture"), 0);
    EXPECT_EQ(Shader_FindUniform(s, "missing"), -1);
    // The slots keep what a built-in needs when a shader is applied. Matrices are entry 0, the
    // base texture gives its stage 0 rather than its list place 3, and -1 marks a built-in the
    // shader does not declare.
    EXPECT_EQ(s->builtinSlots[kShaderSlotMatrices], 0);
    EXPECT_EQ(s->builtinSlots[kShaderSlotBaseTexture], 0);
    EXPECT_EQ(s->builtinSlots[kShaderSlotAmbientColour], -1);
    EXPECT_EQ(Shader_TableFindByName("tint"), 0);
    // Lookup by name tells upper case from lower case.
    EXPECT_EQ(Shader_TableFindByName("Tint"), -1);
}

// A null entry in the chunk is skipped without using up a handle, so the shader after it becomes
// number 1, not 2. That second entry also carries an extension and an attribute list, which must
// not stop it from compiling.
TEST_F(Shaders, EmptyEntriesTakeNoIndex) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("first", kVertex, kFragment) + ", null, " +
                     ShaderJson("second", kVertex, kFragment, ", \"extension\": 2, \"attributes\": [\"in_Position\"]") +
                     "]"));
    ASSERT_EQ(Shader_Count(), 2);
    EXPECT_EQ(Shader_Get(1)->name, "second");
    EXPECT_EQ(Shader_Get(1)->index, 1);
    EXPECT_NE(Shader_Get(1)->compiled, nullptr) << Shader_Get(1)->errorText;
    EXPECT_EQ(Shader_Get(2), nullptr);
    EXPECT_EQ(Shader_Get(-1), nullptr);
}

// Draws one page entry three times side by side, through each shader and then with none, and reads
// the target once at the end. It covers the path from shader_set and the uniform setters to the
// pixels.
TEST_F(Shaders, TintUniformAndBaseTextureColourAPageEntry) {
    Picture page(4, 4, 0xFF808080u);
    // One red pixel off the corner shows that texture coordinates arrive unmirrored, on top of the
    // colour check.
    page.at(1, 1) = 0xFFFF0000u;
    std::string hex;
    char byte[3];
    for (uint32_t argb : page.pixels) {
        // Pixels are held as alpha, red, green, blue, while the recipe wants red, green, blue,
        // alpha. The shifts reorder them: 0xFFFF0000 becomes "ff0000ff".
        for (int shift : {16, 8, 0, 24}) {
            snprintf(byte, sizeof byte, "%02x", (argb >> shift) & 0xFF);
            hex += byte;
        }
    }
    ASSERT_TRUE(Load(R"("textures": [{"png": {"width": 4, "height": 4, "rgba": ")" + hex + R"("}}],
                        "tpag": [{"source": [0, 0, 4, 4], "target": [0, 0, 4, 4], "full": [4, 4], "texture": 0}],
                        "shaders": [)" + ShaderJson("tint", kVertex, kFragment) + ", " +
                     ShaderJson("reordered", kReorderedVertex, kReorderedFragment) + "]"));
    struct Pass {
        int shader;
        double tint[4];
        float x;
        int32_t stage;
    };
    // Each pass has its own x, so the draws do not overlap; x 60 is left for the draw without a
    // shader.
    const Pass passes[] = {{0, {1.0, 0.5, 0.0, 1.0}, 20, 0}, {1, {0.5, 1.0, 1.0, 1.0}, 90, 1}};
    for (const Pass& p : passes) {
        ASSERT_NE(Shader_Get(p.shader)->compiled, nullptr) << Shader_Get(p.shader)->errorText;
        Call(F_ShaderSet, {Real(p.shader)});
        ASSERT_EQ(g_Graphics.shaders.applied, Shader_Get(p.shader));
        EXPECT_EQ(Shader_BaseTextureStage(), p.stage);
        // The handle differs between the pairs: 2 in the first, after cl_Matrices and u_offset,
        // and 1 in the second, whose vertex stage has no u_offset. At least 1 holds for both, as
        // cl_Matrices comes first.
        int32_t tint = static_cast<int32_t>(Call(F_ShaderGetUniform, {Real(p.shader), Text("u_tint")}).val.real);
        ASSERT_GE(tint, 1);
        Call(F_ShaderSetUniformF, {Real(tint), Real(p.tint[0]), Real(p.tint[1]), Real(p.tint[2]), Real(p.tint[3])});
        ASSERT_TRUE(TPageEntry_Draw(TPage_Get(0), p.x, 30));
    }
    // Resetting must also bring the base texture stage back to 0. The pass before used stage 1,
    // and the plain draw below would otherwise bind its texture where the default shader does not
    // look.
    Call(F_ShaderReset, {});
    EXPECT_EQ(g_Graphics.shaders.applied, nullptr);
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
    ASSERT_TRUE(TPageEntry_Draw(TPage_Get(0), 60, 30));
    Picture shot = ReadBack();
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16, 24}) {
            int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
            // Two steps of slack per channel allow for rounding on the device: 255 x 0.5 is 127.5,
            // which may be stored as 127 or 128.
            if (std::abs(g - w) > 2) return false;
        }
        return true;
    };
    struct Case {
        int x, y;
        uint32_t want;
    };
    // Grey is 0x80, so a factor of 0.5 gives 0x40 and a factor of 0 gives 0. The points one pixel
    // in, such as (21, 31), hit the page's red pixel at (1, 1), whose red stays full under the
    // first tint and halves under the second.
    const Case cases[] = {
        {20, 30, 0xFF804000u}, {21, 31, 0xFFFF0000u}, {23, 33, 0xFF804000u},  // tinted: green halved, blue gone
        {60, 30, 0xFF808080u}, {61, 31, 0xFFFF0000u},                         // no shader: the page as it is
        {90, 30, 0xFF408080u}, {91, 31, 0xFF800000u},                         // reordered pair: red halved
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(shot.at(c.x, c.y), c.want)) << c.x << "," << c.y << std::hex << " got " << shot.at(c.x, c.y)
                                                     << " want " << c.want;
    }
}

// Reads the shader's constant block back and compares it with the engine's own matrices, first
// after shader_set and then after a change made while the shader is applied.
TEST_F(Shaders, BuiltinMatricesReachTheShader) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("tint", kVertex, kFragment) + "]"));
    Call(F_ShaderSet, {Real(0)});
    ASSERT_NE(g_Graphics.shaders.applied, nullptr);
    // Register k of each matrix holds its row k, in the five matrices' order.
    std::vector<float> block = Block(true, 0, 80);
    // Five matrices of 16 floats make the 80 read above; element i of matrix kind is float kind *
    // 16 + i.
    for (int kind = 0; kind < 5; ++kind) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(block[static_cast<size_t>(kind * 16 + i)], g_Graphics.matrices.m[kind].m[i]) << kind << ":" << i;
        }
    }
    // A matrix change reaches the applied shader at once.
    Matrix4 world{};
    // Sixteen different values, so that a transposed or shifted upload cannot pass.
    for (int i = 0; i < 16; ++i) world.m[i] = static_cast<float>(i + 1);
    Graphics_SetMatrix(kMatrixWorld, world.m);
    block = Block(true, 0, 80);
    // The world matrix is the third of the five, so it starts at float 32. No shader_set or draw
    // comes between the change and this read.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[static_cast<size_t>(2 * 16 + i)], world.m[i]) << i;
}

// Each case fills the whole vertex block with a guard value, calls one setter and reads the block
// back. The uniform must hold the wanted values and each word outside its registers must still be
// the guard.
TEST_F(Shaders, UniformWritesStayInsideTheUniform) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("shapes", kShapesVertex, kShapesFragment) +
                     ", " + ShaderJson("shapes1", kShapesVertex, kShapesFragment, ", \"kind\": 1") + "]"));
    ASSERT_NE(Shader_Get(0)->compiled, nullptr) << Shader_Get(0)->errorText;
    // The c3 inputs below leave out 7, so a stray write from them cannot pass for an untouched
    // guard.
    const float kGuard = 7.0f;
    struct Case {
        const char* what;
        int shader;
        const char* uniform;
        BuiltinRoutine routine;
        std::vector<double> values;  // after the uniform index; as an array for the array setters
        std::vector<float> want;     // the uniform's registers afterwards, four values each
        int32_t wantInt = 0;         // an int uniform's first component afterwards
    };
    std::vector<double> sixteen, twenty;
    for (int i = 0; i < 16; ++i) sixteen.push_back(i + 1);
    for (int i = 0; i < 20; ++i) twenty.push_back(i + 1);
    // The numbers 1 to 16 as given, and the same matrix transposed: the first four of columns are
    // 1, 5, 9, 13.
    std::vector<float> rows(sixteen.begin(), sixteen.end()), columns(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) columns[static_cast<size_t>(r * 4 + c)] = static_cast<float>(c * 4 + r + 1);
    // Each element of c3 fills three of its register's four floats, so the fourth must keep the
    // guard. Six reals fill both elements, and of nine the last three are dropped. Twenty reals
    // hold one whole matrix of 16, and the four left over must not reach guard2. For the integers,
    // 3e9 is above the largest 32-bit value, 2147483647.
    const Case cases[] = {
        {"one value on a vector: three zeros follow", 0, "v4", F_ShaderSetUniformF, {5}, {5, 0, 0, 0}},
        {"array packs rows of three", 0, "c3", F_ShaderSetUniformFArray, {1, 2, 3, 4, 5, 6}, {1, 2, 3, kGuard, 4, 5, 6, kGuard}},
        {"array longer than the uniform", 0, "c3", F_ShaderSetUniformFArray, {1, 2, 3, 4, 5, 6, 8, 9, 10},
         {1, 2, 3, kGuard, 4, 5, 6, kGuard}},
        {"20 reals write one matrix", 0, "m", F_ShaderSetUniformMatrixArray, twenty, rows},
        {"kind 1 takes square matrices transposed", 1, "m", F_ShaderSetUniformMatrixArray, sixteen, columns},
        {"int setter on an int uniform", 0, "i2", F_ShaderSetUniformI, {3.9}, {}, 3},
        {"int setter truncates toward zero", 0, "i2", F_ShaderSetUniformI, {-3.9}, {}, -3},
        // As x86 converts: out of range (NaN included) is the most negative int.
        {"int setter past the range", 0, "i2", F_ShaderSetUniformI, {3e9}, {}, INT32_MIN},
        {"int setter with NaN", 0, "i2", F_ShaderSetUniformI, {NAN}, {}, INT32_MIN},
        {"int array past the range", 0, "i2", F_ShaderSetUniformIArray, {3e9, 5}, {}, INT32_MIN},
        {"int array below the range", 0, "i2", F_ShaderSetUniformIArray, {-3e9, 5}, {}, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call(F_ShaderSet, {Real(c.shader)});
        CShader* s = g_Graphics.shaders.applied;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Shader_BaseTextureStage(), -1) << "no cl_BaseTexture: batches bind their texture nowhere";
        GLShader* program = s->compiled->program;
        // Every byte of the block set to the guard first.
        std::vector<float> guard(GLShader_BlockBytes(program, true) / 4, kGuard);
        // Written straight to the program, past the setters under test, so that nothing from an
        // earlier case or from applying the shader is left in the block.
        GLShader_WriteConstants(program, true, 0, guard.data(), static_cast<uint32_t>(guard.size() * 4));
        int32_t index = Shader_FindUniform(s, c.uniform);
        ASSERT_GE(index, 0);
        const SShaderUniform& u = s->compiled->uniforms[static_cast<size_t>(index)];
        std::vector<RValue> args{Real(index)};
        // These setters take the uniform and one array; the others take the numbers as separate
        // arguments.
        bool isArray = c.routine == F_ShaderSetUniformFArray || c.routine == F_ShaderSetUniformIArray ||
                       c.routine == F_ShaderSetUniformMatrixArray;
        if (isArray) args.push_back(ShaderReals(c.values));
        else
            for (double v : c.values) args.push_back(Real(v));
        Call(c.routine, std::move(args));
        std::vector<float> after(guard.size());
        GLShader_ReadConstants(program, true, 0, after.data(), static_cast<uint32_t>(after.size() * 4));
        uint32_t first = u.byteOffset / 4;
        // An int uniform's four bytes are an integer, not a float, so they are copied bit for bit;
        // converting the float would give another number.
        if (u.storage == ShaderStorage::Int) {
            int32_t got = 0;
            memcpy(&got, &after[first], 4);
            EXPECT_EQ(got, c.wantInt);
        } else {
            for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(after[first + i], c.want[i]) << i;
        }
        // Nothing outside the uniform's registers changed.
        uint32_t end = first + static_cast<uint32_t>(u.registerCount) * 4;
        // The skipped range covers whole registers: c3 has two, so eight floats. Unused floats
        // inside them are outside this check, which is why the wanted values for c3 spell out the
        // guards.
        for (uint32_t i = 0; i < after.size(); ++i) {
            if (i >= first && i < end) continue;
            EXPECT_EQ(after[i], kGuard) << "word " << i << " outside " << c.uniform;
        }
    }
    // Scalars that share a register keep each other's values.
    Call(F_ShaderSet, {Real(0)});
    int32_t a = Shader_FindUniform(g_Graphics.shaders.applied, "a"), b = Shader_FindUniform(g_Graphics.shaders.applied, "b");
    Call(F_ShaderSetUniformF, {Real(a), Real(1.5)});
    // b is a single float yet gets four numbers. It must take the first, and a, which shares its
    // register, must still read 1.5 afterwards.
    Call(F_ShaderSetUniformF, {Real(b), Real(2.5), Real(9), Real(9), Real(9)});
    EXPECT_EQ(Block(true, Uniform("a").byteOffset, 1)[0], 1.5f);
    EXPECT_EQ(Block(true, Uniform("b").byteOffset, 1)[0], 2.5f);
}

// Calls the setters below the script routines, where a false answer is the only sign of a refusal.
TEST_F(Shaders, SettersRefuseWhatNamesNoUniform) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("tint", kVertex, kFragment) + "]"));
    double one = 1;
    float f16[16] = {};
    EXPECT_FALSE(Shader_SetUniformF(0, 1, &one)) << "no shader applied";
    Call(F_ShaderSet, {Real(0)});
    struct Case {
        int32_t uniform;
        bool want;
    };
    // The shader lists four uniforms, 0 to 3, so 4 is the first number past the end. -1 is what a
    // failed lookup answers, so a game that passes on an unknown name's handle must be refused
    // without harm.
    for (const Case& c : {Case{-1, false}, Case{4, false}, Case{1 << 30, false}, Case{0, true}}) {
        EXPECT_EQ(Shader_SetUniformF(c.uniform, 1, &one), c.want) << c.uniform;
        EXPECT_EQ(Shader_SetUniformMatrixArray(c.uniform, 1, f16), c.want) << c.uniform;
    }
}

// A shader that fails to compile still takes its handle, unlike an empty entry, so the shaders
// after it keep their numbers. The fifth one here is sound and must compile despite the four
// before it.
TEST_F(Shaders, CompileFailuresKeepTheirEntryAndMessage) {
    const char* broken = "float4 main() : COLOR0 { return undefined_thing; }";
    struct Case {
        const char* name;
        std::string vertex, fragment;
        // 0 names the vertex stage and 1 the fragment stage. An entry with no fragment text is
        // reported under stage 0, although its vertex text is fine.
        uint8_t stage;
        const char* error;  // the whole error text, or (inexact) a part of it
        bool exact;
        const char* consoleLine;
    };
    // Plain uniforms next to a cbuffer of the shader's own; such a block is refused with a message
    // instead of being compiled.
    const std::string blocks = "cbuffer extra { float4 k; };\nuniform float4 g;\n"
                               "float4 main(float4 pos : POSITION) : POSITION { return pos * k + g; }";
    const Case cases[] = {
        {"badv", broken, kFragment, 0, "undefined_thing", false, "Error in vertex shader \"badv\":"},
        {"badf", kVertex, broken, 1, "undefined_thing", false, "Error in fragment shader \"badf\""},
        {"nofrag", kVertex, "", 0, "Invalid shader", true,
         "Invalid shader (is it marked as incompatible type for this target?) \"nofrag\":"},
        {"cbuf", blocks, kFragment, 0, "constant buffers", false, "Error in vertex shader \"cbuf\":"},
    };
    std::string list;
    for (const Case& c : cases) list += (list.empty() ? "" : ", ") + ShaderJson(c.name, c.vertex, c.fragment);
    ASSERT_TRUE(Load("\"shaders\": [" + list + ", " + ShaderJson("good", kVertex, kFragment) + "]"));
    ASSERT_EQ(Shader_Count(), 5);
    // Covers the failing entries, which have handles 0 to 3; the sound one at 4 is checked after
    // the loop.
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        CShader* s = Shader_Get(i);
        EXPECT_TRUE(s->hasError);
        EXPECT_EQ(s->compiled, nullptr);
        EXPECT_EQ(s->errorStage, c.stage);
        if (c.exact) EXPECT_EQ(s->errorText, c.error);
        else EXPECT_NE(s->errorText.find(c.error), std::string::npos) << s->errorText;
        EXPECT_NE(console.text.find(c.consoleLine), std::string::npos) << console.text;
        EXPECT_EQ(Call(F_ShaderIsCompiled, {Real(i)}).val.real, 0.0);
        // A failed shader has no uniform list at all, so a lookup must answer -1 instead of
        // reading through the null compiled pointer.
        EXPECT_EQ(Shader_FindUniform(s, "u_tint"), -1);
    }
    EXPECT_EQ(Call(F_ShaderIsCompiled, {Real(4)}).val.real, 1.0);
    ClearError();
    // Five shaders make 4 the last handle. One past it is a script error, not a quiet 0 as for a
    // shader that failed.
    Call(F_ShaderIsCompiled, {Real(5)});
    EXPECT_NE(LastError().find("Illegal shader handle"), std::string::npos) << LastError();
}

// Follows the requested shader against the applied one: pending is set only while the two differ.
TEST_F(Shaders, RequestsApplyOnlyWhenTheyChange) {
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("a", kVertex, kFragment) + ", " + ShaderJson("b", kVertex, kFragment) + "]"));
    // -1 asks for no shader. None is applied yet, so there is nothing to change and no request
    // stays open.
    Call(F_ShaderSet, {Real(-1)});
    EXPECT_EQ(g_Graphics.shaders.applied, nullptr);
    EXPECT_FALSE(g_Graphics.shaders.pending);
    Call(F_ShaderSet, {Real(1.7)});
    EXPECT_EQ(g_Graphics.shaders.applied, Shader_Get(1)) << "the handle is truncated";
    Shader_SetRequested(Shader_Get(1));
    EXPECT_FALSE(g_Graphics.shaders.pending);
    Shader_SetRequested(Shader_Get(0));
    EXPECT_TRUE(g_Graphics.shaders.pending);
    // Asking for the applied shader again withdraws the request for shader 0, which was still
    // waiting.
    Shader_SetRequested(Shader_Get(1));
    EXPECT_FALSE(g_Graphics.shaders.pending) << "back to the applied shader";
    ClearError();
    // A refused handle must leave the applied shader alone, as the check after it shows.
    Call(F_ShaderSet, {Real(5)});
    EXPECT_NE(LastError().find("Illegal shader handle"), std::string::npos);
    EXPECT_EQ(g_Graphics.shaders.applied, Shader_Get(1));
    ClearError();
    Call(F_ShaderSet, {Text("a")});
    EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos);
    ClearError();
    // One matrix needs 16 reals, so 15 are an error, while a surplus such as 20 is accepted and
    // cut.
    Call(F_ShaderSetUniformMatrixArray, {Real(0), ShaderReals(std::vector<double>(15, 1.0))});
    EXPECT_NE(LastError().find("Illegal array count"), std::string::npos);
}

// Overwrites one field at a time in a well-formed file. A bad field must refuse the whole chunk:
// where the second shader (shdr:1) is damaged, the sound first one must not stay loaded either.
TEST_F(Shaders, DamagedChunksAreRefusedWhole) {
    // The second shader asks for an extension, and the last two cases damage the attribute count
    // in its record.
    const std::string recipe = "\"shaders\": [" + ShaderJson("a", kVertex, kFragment) + ", " +
                               ShaderJson("b", kVertex, kFragment, ", \"extension\": 1") + "]";
    struct Case {
        const char* what;
        const char* at;
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"entry count past the chunk", "layout['records']['shdr']", 1000, "entries do not fit"},
        {"record outside the file", "layout['records']['shdr'] + 8", 0x7FFFFFF0u, "record outside the file"},
        {"name outside the file", "layout['records']['shdr:0']", 0x7FFFFFF0u, "name outside the file"},
        {"source outside the file", "layout['records']['shdr:0'] + 0x18", 0xFFFFFFF0u, "source text outside"},
        {"attribute count too large", "layout['records']['shdr:1'] + 0x28", 0x40000000u, "attribute count"},
        {"extension past the end", "layout['records']['shdr:1'] + 0x28", 0x3FFFF0u, "attribute count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a message found below comes from this load and not from the
        // one before.
        console.text.clear();
        EXPECT_FALSE(Load(recipe, {{c.at, c.value}}));
        EXPECT_EQ(Shader_Count(), 0);
        EXPECT_NE(console.text.find("SHDR chunk damaged"), std::string::npos) << console.text;
        EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        GameFile_Free();
    }
    // The same recipe without damage loads, which shows that the pokes caused the refusals and
    // that a refused chunk leaves nothing behind to block a later one.
    EXPECT_TRUE(Load(recipe));
    EXPECT_EQ(Shader_Count(), 2);
}

// A failed shader does no harm until it is applied; then the error is shown under the stage kept
// in its entry and the game is told to end. That is why nofrag, with errorStage 0, is headed as a
// vertex shader error.
TEST_F(Shaders, ApplyingAFailedShaderIsAFatalShaderError) {
    const char* broken = "float4 main() : COLOR0 { return undefined_thing; }";
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("nofrag", kVertex, "") + ", " +
                     ShaderJson("badf", kVertex, broken) + "]"));
    const char* headings[] = {"FATAL ERROR in Vertex Shader compilation\n\nShaderName: nofrag",
                              "FATAL ERROR in Fragment Shader compilation\n\nShaderName: badf"};
    const char* texts[] = {"Invalid shader", "undefined_thing"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ClearError();
        // Applying a failed shader overwrites the pending room. The old value is put back at the
        // end of each pass, so the second pass proves its own change and later tests do not
        // inherit an ending game.
        int32_t pending = g_Script.run.PendingRoom;
        // Request and apply are called directly, which reaches the failure without going through
        // shader_set.
        Shader_SetRequested(Shader_Get(i));
        Shader_Apply();
        EXPECT_NE(LastError().find(headings[i]), std::string::npos) << LastError();
        EXPECT_NE(LastError().find(texts[i]), std::string::npos) << LastError();
        EXPECT_EQ(g_Script.run.PendingRoom, -400) << "the game ends";
        EXPECT_EQ(GLDevice_GetShader(g_Graphics.device.device), nullptr) << "the device keeps its shaders";
        EXPECT_EQ(g_Script.run.eventType, 0) << "the running event is put back";
        g_Script.run.PendingRoom = pending;
    }
}

TEST_F(Shaders, AUniformOfBothStagesIsFoundAsItsVertexEntry) {
    // The order of declaration sets the handles: u_shared is 0, the ambient colour 1, the lighting
    // switch 2 and the light colours 3.
    const char* vertex = R"(
uniform float4 u_shared;
uniform float4 cl_AmbientColour;
uniform bool cl_LightingEnabled;
uniform float4 cl_Lights_Colour[8];
float4 main(float4 pos : POSITION) : POSITION {
    return cl_LightingEnabled ? pos + u_shared + cl_AmbientColour + cl_Lights_Colour[1] : pos;
}
)";
    const char* fragment = R"(
uniform float4 u_only;
uniform float4 u_shared;
float4 main() : COLOR0 { return u_shared + u_only; }
)";
    ASSERT_TRUE(Load("\"shaders\": [" + ShaderJson("both", vertex, fragment) + "]"));
    CShader* s = Shader_Get(0);
    ASSERT_NE(s->compiled, nullptr) << s->errorText;
    const std::vector<SShaderUniform>& list = s->compiled->uniforms;
    // Four vertex entries and two fragment ones. u_shared is listed once for each stage, at 0 and
    // at 5, and a lookup by name stops at the first.
    ASSERT_EQ(list.size(), 6u);
    int32_t shared = Shader_FindUniform(s, "u_shared"), only = Shader_FindUniform(s, "u_only");
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(list[0].vertex, 1);
    EXPECT_EQ(list[5].name, "u_shared");
    EXPECT_EQ(list[5].vertex, 0);
    EXPECT_GT(only, 3) << "fragment-only uniforms follow the vertex stage's";
    // Applying uploads the ambient colour (lowest byte first, over 255), the lighting switch and each
    // light's colour times its enable factor.
    LightingState& lighting = g_Graphics.d3d.lighting;
    // Lowest byte first, this is red 0x20, green 0x40, blue 0xFF and alpha 0x80. The lighting
    // state has to be filled before shader_set below, since applying the shader is what copies it.
    lighting.ambientColour = static_cast<int32_t>(0x80FF4020u);
    lighting.shaderLighting = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) lighting.lights[i].colour[j] = 0.25f * static_cast<float>(j + 1);
        // All three lights get the same colour and only light 1 is on, so the zeros expected for
        // lights 0 and 2 come from the enable factor alone.
        lighting.lights[i].enabled = i == 1 ? 1.0f : 0.0f;
    }
    Call(F_ShaderSet, {Real(0)});
    std::vector<float> ambient = Block(true, Uniform("cl_AmbientColour").byteOffset, 4);
    const float want[] = {0x20 / 255.0f, 0x40 / 255.0f, 0xFF / 255.0f, 0x80 / 255.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ambient[static_cast<size_t>(i)], want[i]) << i;
    // The switch is held as a 32-bit integer, so it is read into one; Block would show the same
    // bits as a tiny float.
    uint32_t on = 0;
    GLShader_ReadConstants(s->compiled->program, true, Uniform("cl_LightingEnabled").byteOffset, &on, 4);
    EXPECT_EQ(on, 1u);
    const uint32_t lights = Uniform("cl_Lights_Colour").byteOffset;
    // Twelve floats are the first three lights, four each, with light 1 in the middle.
    EXPECT_EQ(Block(true, lights, 12), (std::vector<float>{0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1.0f, 0, 0, 0, 0}));
    // Setting the shared uniform writes only the vertex copy.
    Call(F_ShaderSetUniformF, {Real(shared), Real(3), Real(4)});
    EXPECT_EQ(Block(true, list[0].byteOffset, 2), (std::vector<float>{3, 4}));
    // By name only the vertex entry can be reached, so the fragment stage's copy keeps its zeros.
    EXPECT_EQ(Block(false, list[5].byteOffset, 2), (std::vector<float>{0, 0}));
}

// Checks texture_set_stage on stage 3 and the texel sizes, including which bad arguments are
// ignored and which raise an error.
TEST_F(Shaders, TextureStagesAndTexelSizes) {
    int32_t id = MakeTexture(Picture(100, 20, 0xFFFFFFFFu));
    ASSERT_GE(id, 0);
    GRTexture* record = Texture_GetHandle(id);
    ASSERT_NE(record, nullptr);
    // A texel is measured on the texture as the device holds it, which may be larger than the
    // picture. If 100 pixels were kept in a texture 128 wide, the width would be 1/128, not 1/100.
    const double width = 1.0 / GRTexture_Width(record), height = 1.0 / GRTexture_Height(record);
    EXPECT_GE(GRTexture_Width(record), 100);
    GLDevice* device = g_Graphics.device.device;
    struct Case {
        const char* what;
        double stage;
        RValue texture;
        bool bound;  // what stage 3 holds afterwards (when the stage is 3)
    };
    // The cases run in order and build on each other: stage 9 and the value past the table are
    // shown to do nothing by stage 3 still holding what the case before bound.
    const Case cases[] = {
        {"an id binds", 3, Real(id), true},
        {"stage 9 does nothing", 9, Real(-1), true},
        {"-1 unbinds", 3, Real(-1), false},
        {"an id again", 3, Real(id), true},
        {"a value past the table does nothing", 3, Real(Texture_Count() + 50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearError();
        Call(F_TextureSetStage, {Real(c.stage), c.texture});
        // Stages and ids out of range are ignored without a script error; a string instead of a
        // number, tried below, does raise one.
        EXPECT_EQ(LastError(), "");
        EXPECT_EQ(GLDevice_GetTexture(device, 3) != nullptr, c.bound);
    }
    ClearError();
    Call(F_TextureSetStage, {Real(3), Text("x")});
    EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos);
    EXPECT_DOUBLE_EQ(Call(F_TextureGetTexelWidth, {Real(id)}).val.real, width);
    EXPECT_DOUBLE_EQ(Call(F_TextureGetTexelHeight, {Real(id)}).val.real, height);
    // With no texture to measure, the texel size falls back to 1, and here a string does the same.
    EXPECT_EQ(Call(F_TextureGetTexelWidth, {Real(Texture_Count() + 5)}).val.real, 1.0);
    EXPECT_EQ(Call(F_TextureGetTexelWidth, {Text("x")}).val.real, 1.0);
    EXPECT_EQ(Call(F_ShadersAreSupported, {}).val.real, 1.0);
    ClearError();
    // An argument too many gives an error and a result of 0, so a script that misuses the call
    // sees shaders as unsupported.
    EXPECT_EQ(Call(F_ShadersAreSupported, {Real(1)}).val.real, 0.0);
    EXPECT_NE(LastError().find("shaders_are_supported: Illegal argument count"), std::string::npos);
}

// A builtin's id is its place in this order once the family is registered into an empty table, so
// a row added in the middle would shift the ids of those after it.
TEST(ShaderRegistration, FifteenBuiltinsInOrder) {
    struct Row {
        const char* name;
        int32_t args;
    };
    // An argument count of -1 marks a routine that takes a varying number, as the two plain
    // uniform setters do with one to four values.
    const Row expected[] = {
        {"shader_set", 1},
        {"shader_reset", 1},
        {"shader_get_uniform", 2},
        {"shader_get_sampler_index", 2},
        {"shader_set_uniform_i", -1},
        {"shader_set_uniform_i_array", 2},
        {"shader_set_uniform_f", -1},
        {"shader_set_uniform_f_array", 2},
        {"shader_set_uniform_matrix", 1},
        {"shader_set_uniform_matrix_array", 2},
        {"shader_is_compiled", 1},
        {"shaders_are_supported", 0},
        {"texture_set_stage", 2},
        {"texture_get_texel_width", 1},
        {"texture_get_texel_height", 1},
    };
    size_t count = 0;
    const BuiltinEntry* table = ShaderFunctions_Table(&count);
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(table[i].name, expected[i].name) << i;
        EXPECT_EQ(table[i].argCount, expected[i].args) << expected[i].name;
        EXPECT_EQ(table[i].flags, 0) << expected[i].name;
    }
    // Ids count on from what is already registered, so the table is emptied first for shader_set
    // to get id 0. It is emptied again at the end, so later tests find none of these entries.
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kShaders);
    for (size_t i = 0; i < count; ++i) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(expected[i].name, &id)) << expected[i].name;
        EXPECT_EQ(id, static_cast<int32_t>(i)) << expected[i].name;
    }
    Code_Function_Clear();
}

}  // namespace
