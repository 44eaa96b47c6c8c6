// 3-D models: the table, drawing through recordings (per texture, recoloured with the draw
// colour), and the model text file written through the file sandbox and read back.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "d3d_shapes_fixture.h"
#include "save_folders.h"

namespace {

std::string ReadModelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteModelFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

class D3DModelTest : public D3DTest {
protected:
    int32_t Create() { return static_cast<int32_t>(RunReal(F_D3dModelCreate, {})); }
    // A model of every kind of command: a closed cylinder, a block, a wall, a cone, an ellipsoid, a
    // floor and a fan of own-coloured vertices, all within 4 decimals.
    void Build(int32_t m) {
        Run(F_D3dModelCylinder, {R(m), R(8), R(8), R(0), R(40), R(40), R(30), R(1), R(1), R(1), R(24)});
        Run(F_D3dModelBlock, {R(m), R(50), R(10), R(-5), R(70), R(30), R(5), R(1), R(1)});
        Run(F_D3dModelWall, {R(m), R(80), R(100), R(0), R(120), R(110), R(10), R(1), R(1)});
        Run(F_D3dModelCone, {R(m), R(90), R(10), R(0), R(120), R(40), R(30), R(1), R(1), R(1), R(12)});
        Run(F_D3dModelEllipsoid, {R(m), R(10), R(60), R(-10), R(40), R(80), R(10), R(1), R(1), R(16)});
        Run(F_D3dModelFloor, {R(m), R(60), R(50), R(0), R(80), R(70), R(0), R(1), R(1)});
        Run(F_D3dModelPrimitiveBegin, {R(m), R(d3d_kind::kTriangleFan)});
        Run(F_D3dModelVertexColour, {R(m), R(100.25), R(70.5), R(0), R(0x00FF00), R(1)});
        Run(F_D3dModelVertexColour, {R(m), R(90), R(60), R(0), R(0x00FF00), R(1)});
        Run(F_D3dModelVertexNormalColour, {R(m), R(110), R(60), R(0), R(0), R(0), R(-1), R(0xFF0000), R(1)});
        Run(F_D3dModelVertexTextureColour, {R(m), R(110), R(80), R(0), R(0), R(0), R(0x0000FF), R(1)});
        Run(F_D3dModelVertexNormalTextureColour,
            {R(m), R(90), R(80), R(0), R(0), R(0), R(-1), R(0), R(0), R(255), R(1)});
        Run(F_D3dModelPrimitiveEnd, {R(m)});
    }
    static Picture DrawModel(int32_t m, double x = 0, double y = 0, double z = 0, int64_t texture = -1) {
        CameraTop();
        Run(F_D3dModelDraw, {R(m), R(x), R(y), R(z), R(static_cast<double>(texture))});
        return ReadBack();
    }
    static size_t Commands(int32_t m) { return Model_Get(m) ? Model_Get(m)->commands.size() : 0; }
};

// Destroyed slots are reused first; every operation ignores indices that name no model.
TEST_F(D3DModelTest, TableReusesDestroyedSlots) {
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(Create(), 1);
    Run(F_D3dModelDestroy, {R(0)});
    EXPECT_EQ(Model_Get(0), nullptr);
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(Create(), 2);
    for (double bad : {-1.0, 3.0, 1e12, static_cast<double>(NAN)}) {
        SCOPED_TRACE(bad);
        Run(F_D3dModelVertex, {R(bad), R(1), R(2), R(3)});
        Run(F_D3dModelDraw, {R(bad), R(0), R(0), R(0), R(-1)});
        Run(F_D3dModelClear, {R(bad)});
        Run(F_D3dModelDestroy, {R(bad)});
        EXPECT_EQ(RunReal(F_D3dModelSave, {R(bad), scripttest::String("x.mdl")}), -1);
    }
    EXPECT_EQ(Commands(0) + Commands(1) + Commands(2), 0u);
    // Index 1.5 rounds to 2 (halves to even), 2.5 to 2.
    Run(F_D3dModelVertex, {R(1.5), R(1), R(2), R(3)});
    Run(F_D3dModelVertex, {R(2.5), R(1), R(2), R(3)});
    EXPECT_EQ(Commands(2), 2u);
}

// A drawn model shows what its commands draw directly, and moves with the draw position.
TEST_F(D3DModelTest, DrawsWhatItsCommandsDraw) {
    int32_t m = Create();
    Build(m);
    Picture model = DrawModel(m);
    CameraTop();
    D3D_DrawCylinder(8, 8, 0, 40, 40, 30, -1, 1, 1, true, 24);
    D3D_DrawBlock(50, 10, -5, 70, 30, 5, -1, 1, 1);
    D3D_DrawWall(80, 100, 0, 120, 110, 10, -1, 1, 1);
    D3D_DrawCone(90, 10, 0, 120, 40, 30, -1, 1, 1, true, 12);
    D3D_DrawEllipsoid(10, 60, -10, 40, 80, 10, -1, 1, 1, 16);
    D3D_DrawFloor(60, 50, 0, 80, 70, 0, -1, 1, 1);
    D3D_PrimitiveBegin(d3d_kind::kTriangleFan, -1);
    D3D_VertexColour(100.25f, 70.5f, 0, 0x00FF00, 1);
    D3D_VertexColour(90, 60, 0, 0x00FF00, 1);
    D3D_VertexNormalColour(110, 60, 0, 0, 0, -1, 0xFF0000, 1);
    D3D_VertexTextureColour(110, 80, 0, 0, 0, 0x0000FF, 1);
    D3D_VertexNormalTextureColour(90, 80, 0, 0, 0, -1, 0, 0, 255, 1);
    D3D_PrimitiveEnd();
    Picture direct = ReadBack();
    EXPECT_GT(CountColour(direct, 0xFFFFFFFEu), 1000);
    EXPECT_EQ(Diff(direct, model), "");

    // At (10, 0, 0) the picture moves 10 columns to the right.
    int32_t square = Create();
    Run(F_D3dModelFloor, {R(square), R(20), R(20), R(0), R(40), R(40), R(0), R(1), R(1)});
    EXPECT_EQ(CompareShape(DrawModel(square), Rect(20, 88, 40, 108), 0xFFFFFFFEu), "");
    EXPECT_EQ(CompareShape(DrawModel(square, 10, 0, 0), Rect(30, 88, 50, 108), 0xFFFFFFFEu), "");
    EXPECT_EQ(CompareShape(DrawModel(square, 0, 20, 0), Rect(20, 68, 40, 88), 0xFFFFFFFEu), "");
}

// One recording per texture; a new draw colour recolours only the vertices that took the draw
// colour; commands added after a draw show only once the model is cleared and built again.
TEST_F(D3DModelTest, RecordingsPerTextureAndDrawColour) {
    Picture plain(8, 8, 0xFF80FF00u);
    const int32_t plainId = MakeTexture(plain);
    int32_t m = Create();
    Run(F_D3dModelFloor, {R(m), R(20), R(20), R(0), R(60), R(60), R(0), R(1), R(1)});
    Run(F_D3dModelPrimitiveBegin, {R(m), R(d3d_kind::kTriangleList)});
    Run(F_D3dModelVertexColour, {R(m), R(80), R(20), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelVertexColour, {R(m), R(80), R(60), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelVertexColour, {R(m), R(120), R(60), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelPrimitiveEnd, {R(m)});
    const auto floor = Rect(20, 68, 60, 108);
    const auto triangle = Triangle(80, 108, 80, 68, 120, 68);

    Draw_SetColor(0x0000FF);  // red
    Picture red = DrawModel(m);
    EXPECT_EQ(CompareShape(red, floor, 0xFFFF0000u, false), "");
    EXPECT_EQ(CompareShape(red, triangle, 0xFF01FF00u, false), "");
    Draw_SetColor(0xFF0000);  // blue
    Picture blue = DrawModel(m);
    EXPECT_EQ(CompareShape(blue, floor, 0xFF0000FEu, false), "");
    EXPECT_EQ(CompareShape(blue, triangle, 0xFF01FF00u, false), "");
    EXPECT_EQ(Model_Get(m)->recordings.size(), 1u);

    // The texture modulated by white: a second recording.
    Draw_SetColor(0xFFFFFF);
    Picture textured = DrawModel(m, 0, 0, 0, plainId);
    EXPECT_EQ(CompareShape(textured, floor, 0xFF80FF00u, false), "");
    EXPECT_EQ(Model_Get(m)->recordings.size(), 2u);

    // A texture freed after the model was drawn with it is not used again: the draw is untextured.
    Texture_Free(plainId);
    EXPECT_EQ(CompareShape(DrawModel(m, 0, 0, 0, plainId), floor, 0xFFFFFFFEu, false), "");
    EXPECT_EQ(Model_Get(m)->recordings.size(), 2u);

    // A vertex-only model keeps its own colours whatever the draw colour.
    int32_t own = Create();
    Run(F_D3dModelPrimitiveBegin, {R(own), R(d3d_kind::kTriangleList)});
    Run(F_D3dModelVertexColour, {R(own), R(80), R(20), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelVertexColour, {R(own), R(80), R(60), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelVertexColour, {R(own), R(120), R(60), R(0), R(0x00FF00), R(1)});
    Run(F_D3dModelPrimitiveEnd, {R(own)});
    for (uint32_t colour : {0x0000FFu, 0x000000u, 0x00FF00u}) {
        Draw_SetColor(colour);
        EXPECT_EQ(CompareShape(DrawModel(own), triangle, 0xFF01FF00u), "");
    }

    // Added after drawing with -1: not in later draws with -1 until cleared and rebuilt.
    Draw_SetColor(0xFFFFFF);
    Run(F_D3dModelFloor, {R(m), R(20), R(80), R(0), R(60), R(120), R(0), R(1), R(1)});
    const auto added = Rect(20, 8, 60, 48);
    EXPECT_EQ(CompareShape(DrawModel(m), added, kBackground, false), "");
    Run(F_D3dModelClear, {R(m)});
    EXPECT_TRUE(Model_Get(m)->recordings.empty());
    Run(F_D3dModelFloor, {R(m), R(20), R(80), R(0), R(60), R(120), R(0), R(1), R(1)});
    EXPECT_EQ(CompareShape(DrawModel(m), added, 0xFFFFFFFEu), "");
}

// A vertex's own colour can have the very word the draw colour had when the model was recorded (red
// with an odd red byte and an even blue one); a later draw colour still leaves it as it was.
TEST_F(D3DModelTest, AnOwnColourEqualToTheRecordedDrawColourKeepsIt) {
    int32_t m = Create();
    Run(F_D3dModelFloor, {R(m), R(20), R(20), R(0), R(60), R(60), R(0), R(1), R(1)});
    Run(F_D3dModelPrimitiveBegin, {R(m), R(d3d_kind::kTriangleList)});
    Run(F_D3dModelVertexColour, {R(m), R(80), R(20), R(0), R(0x0000FF), R(1)});
    Run(F_D3dModelVertexColour, {R(m), R(80), R(60), R(0), R(0x0000FF), R(1)});
    Run(F_D3dModelVertexColour, {R(m), R(120), R(60), R(0), R(0x0000FF), R(1)});
    Run(F_D3dModelPrimitiveEnd, {R(m)});
    const auto floor = Rect(20, 68, 60, 108);
    const auto triangle = Triangle(80, 108, 80, 68, 120, 68);

    // Each draw colour in turn, the first one the triangle's own red.
    const struct {
        uint32_t colour;  // as scripts give it: red in the low byte
        uint32_t floor;   // ARGB on screen
    } draws[] = {{0x0000FF, 0xFFFF0000u}, {0xFF0000, 0xFF0000FEu}, {0x0000FF, 0xFFFF0000u}, {0x00FF00, 0xFF00FF00u}};
    for (const auto& d : draws) {
        SCOPED_TRACE(d.colour);
        Draw_SetColor(d.colour);
        Picture picture = DrawModel(m);
        EXPECT_EQ(CompareShape(picture, floor, d.floor, false), "");
        EXPECT_EQ(CompareShape(picture, triangle, 0xFFFF0000u, false), "");
    }
    EXPECT_EQ(Model_Get(m)->recordings.size(), 1u);
}

// A strip or fan longer than the staging array is recorded in pieces; the vertices each piece starts
// again from still count as having taken the draw colour, so every part of it takes the next one.
TEST_F(D3DModelTest, LongPrimitivesRecolourAcrossTheirPieces) {
    constexpr int32_t kVertices = 1100;
    struct Case {
        const char* name;
        int32_t kind;
        std::function<float(float, float)> covered;
    } cases[] = {
        {"strip", d3d_kind::kTriangleStrip, Rect(20, 68, 100, 108)},
        {"fan", d3d_kind::kTriangleFan, Ellipse(64, 64, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t m = Create();
        Run(F_D3dModelPrimitiveBegin, {R(m), R(c.kind)});
        if (c.kind == d3d_kind::kTriangleFan) Run(F_D3dModelVertex, {R(m), R(64), R(64), R(0)});
        const int32_t rim = c.kind == d3d_kind::kTriangleFan ? kVertices - 1 : kVertices;
        for (int32_t i = 0; i < rim; ++i) {
            double x, y;
            if (c.kind == d3d_kind::kTriangleStrip) {
                x = 20.0 + (i / 2) * (80.0 / (kVertices / 2 - 1));
                y = i % 2 ? 20.0 : 60.0;
            } else {
                const double a = i * 2.0 * M_PI / (rim - 1);
                x = 64.0 + 30.0 * std::cos(a);
                y = 64.0 + 30.0 * std::sin(a);
            }
            Run(F_D3dModelVertex, {R(m), R(x), R(y), R(0)});
        }
        Run(F_D3dModelPrimitiveEnd, {R(m)});
        for (const auto& [colour, argb] : {std::pair{0x0000FFu, 0xFFFF0000u}, {0xFF0000u, 0xFF0000FEu}}) {
            Draw_SetColor(colour);
            EXPECT_EQ(CompareShape(DrawModel(m), c.covered, argb), "") << std::hex << colour;
        }
    }
}

class D3DModelFileTest : public D3DModelTest {
protected:
    SaveFolders folders;
};

// Saved, the model is "100", the count and one line per command with ten values of at least ten
// characters and four decimals, lines ended by CR LF; loaded again it draws the same pixels.
TEST_F(D3DModelFileTest, SavedAndLoadedDrawsTheSame) {
    int32_t m = Create();
    Build(m);
    EXPECT_EQ(RunReal(F_D3dModelSave, {R(m), scripttest::String("models/thing.mdl")}), -1);
    const std::string text = ReadModelFile(folders.save + "models/thing.mdl");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, 9), "100\r\n13\r\n");
    EXPECT_NE(text.find("\r\n11     8.0000     8.0000     0.0000    40.0000    40.0000    30.0000     1.0000"
                        "     1.0000     1.0000    24.0000\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n9    90.0000    80.0000     0.0000     0.0000     0.0000    -1.0000     0.0000"
                        "     0.0000   255.0000     1.0000\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n3   100.2500    70.5000     0.0000 65280.0000     1.0000     0.0000     0.0000"),
              std::string::npos)
        << text;
    EXPECT_EQ(Replace(text, "\r\n", "").find('\n'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    Picture before = DrawModel(m);
    int32_t loaded = Create();
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(loaded), scripttest::String("models/thing.mdl")}), 1);
    ASSERT_EQ(Commands(loaded), 13u);
    EXPECT_EQ(Model_Get(loaded)->commands[11].value[8].i, 255);
    EXPECT_EQ(Diff(before, DrawModel(loaded)), "");
}

// The same model read with either line end (and blank lines, a final line without one).
TEST_F(D3DModelFileTest, ReadsEitherLineEnd) {
    int32_t m = Create();
    Build(m);
    ASSERT_TRUE(Model_Save(m, "crlf.mdl"));
    const std::string crlf = ReadModelFile(folders.save + "crlf.mdl");
    const std::string lf = Replace(crlf, "\r\n", "\n");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"crlf", crlf},
        {"lf", lf},
        {"cr", Replace(crlf, "\r\n", "\r")},
        {"blank lines", Replace(lf, "\n", "\n\n\r\n")},
        {"no final line end", lf.substr(0, lf.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModelCommand> commands;
        ASSERT_TRUE(Model_ParseText(c.bytes.data(), c.bytes.size(), commands));
        ASSERT_EQ(commands.size(), Model_Get(m)->commands.size());
        EXPECT_EQ(memcmp(commands.data(), Model_Get(m)->commands.data(), commands.size() * sizeof(ModelCommand)), 0);
    }
    // Through the built-in, from the game folder when the save area has no such file.
    WriteModelFile(folders.game + "shipped.mdl", lf);
    int32_t shipped = Create();
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(shipped), scripttest::String("shipped.mdl")}), 1);
    EXPECT_EQ(Commands(shipped), 13u);
    EXPECT_EQ(Diff(DrawModel(m), DrawModel(shipped)), "");
}

// A damaged file loads nothing and leaves the model as it was; the built-in still answers 1 for a
// file that is there, 0 (and a console line) for one that is not, -1 for arguments of wrong kinds.
TEST_F(D3DModelFileTest, DamagedFilesLoadNothing) {
    const std::string good = "100\r\n2\r\n2 1.0 2.0 3.0 0 0 0 0 0 0 0\r\n1 0 0 0 0 0 0 0 0 0 0\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"version 101", Replace(good, "100\r\n", "101\r\n")},
        {"version with more", Replace(good, "100\r\n", "100 x\r\n")},
        {"no count", "100\r\n"},
        {"count not a number", Replace(good, "\r\n2\r\n", "\r\ntwo\r\n")},
        {"negative count", Replace(good, "\r\n2\r\n", "\r\n-1\r\n")},
        {"count past the lines", Replace(good, "\r\n2\r\n", "\r\n3\r\n")},
        {"huge count", Replace(good, "\r\n2\r\n", "\r\n2147483647\r\n")},
        {"count beyond int", Replace(good, "\r\n2\r\n", "\r\n99999999999999999999\r\n")},
        {"truncated line", good.substr(0, good.size() - 12)},
        {"nine values", Replace(good, "2 1.0 2.0 3.0 0 0 0 0 0 0 0", "2 1.0 2.0 3.0 0 0 0 0 0 0")},
        {"letters", Replace(good, "2 1.0 2.0", "2 1.0 abc")},
        {"infinite", Replace(good, "2 1.0 2.0", "2 1.0 1e99")},
        {"nan", Replace(good, "2 1.0 2.0", "2 1.0 nan")},
        {"hex number", Replace(good, "2 1.0 2.0", "2 1.0 0x2p1")},
        {"type beyond int", Replace(good, "2 1.0 2.0", "4294967298 1.0 2.0")},
        {"binary", std::string("100\r\n1\r\n\x01\x02\xff", 11)},
    };
    // A found file empties the model before it is read: a damaged one leaves it empty, drawing nothing.
    int32_t m = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(F_D3dModelVertex, {R(m), R(7), R(8), R(9)});
        WriteModelFile(folders.save + "bad.mdl", c.bytes);
        EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), scripttest::String("bad.mdl")}), 1);
        EXPECT_EQ(Commands(m), 0u);
    }
    // A name that is found nowhere leaves the model as it was.
    Run(F_D3dModelVertex, {R(m), R(7), R(8), R(9)});
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), scripttest::String("nowhere.mdl")}), 0);
    ASSERT_EQ(Commands(m), 1u);
    EXPECT_EQ(Model_Get(m)->commands[0].value[2].f, 9.0f);
    // The good file loads; a type no version knows is kept and draws nothing.
    WriteModelFile(folders.save + "good.mdl", Replace(good, "\r\n1 0 0", "\r\n77 0 0"));
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), scripttest::String("good.mdl")}), 1);
    ASSERT_EQ(Commands(m), 2u);
    EXPECT_EQ(Model_Get(m)->commands[1].type, 77);
    EXPECT_EQ(CountColour(DrawModel(m), kBackground), kW * kH);
    // "100" and a count of 0: an empty model.
    WriteModelFile(folders.save + "empty.mdl", "100\n0\n");
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), scripttest::String("empty.mdl")}), 1);
    EXPECT_EQ(Commands(m), 0u);

    folders.log.text.clear();
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), scripttest::String("missing.mdl")}), 0);
    EXPECT_NE(folders.log.text.find("d3d_model_load - unable to find file missing.mdl"), std::string::npos);
    EXPECT_EQ(RunReal(F_D3dModelLoad, {scripttest::String("0"), scripttest::String("good.mdl")}), -1);
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(m), R(3)}), -1);
    EXPECT_EQ(RunReal(F_D3dModelSave, {R(m), R(3)}), -1);
}

// A command line is read field by field as the C library's formatted scan reads it: text after the tenth
// value is not looked at, and each value is the longest decimal number where it starts.
TEST_F(D3DModelFileTest, LinesReadAsTheFormattedScanReadsThem) {
    struct Case {
        const char* name;
        const char* line;
        int32_t type;
        float values[10];
    } cases[] = {
        {"values after the tenth", "2 1 2 3 0 0 0 0 0 0 0 9 9", 2, {1, 2, 3}},
        {"letters after the tenth", "2 1 2 3 0 0 0 0 0 0 0abc", 2, {1, 2, 3}},
        {"numbers run together", "2 1.02.5 3 0 0 0 0 0 0 0", 2, {1.02f, 0.5f, 3}},
        {"a point in the type", "2.5 1 2 0 0 0 0 0 0 0", 2, {0.5f, 1, 2}},
        {"signs and exponents", "2 -1e1 +.5 2.E-1 7 0 0 0 0 0 0", 2, {-10, 0.5f, 0.2f, 7}},
        {"no blanks before a sign", "2 1-2-3 0 0 0 0 0 0 0", 2, {1, -2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("100\n1\n") + c.line + "\n";
        std::vector<ModelCommand> commands;
        ASSERT_TRUE(Model_ParseText(text.data(), text.size(), commands));
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].type, c.type);
        for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(commands[0].value[k].f, c.values[k]) << k;
    }
    // The count is the leading integer of its line.
    const std::string counted = "100\n2 commands\n1 0 0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n";
    std::vector<ModelCommand> commands;
    ASSERT_TRUE(Model_ParseText(counted.data(), counted.size(), commands));
    EXPECT_EQ(commands.size(), 2u);
}

// Models are written into the save area only: names that climb out are refused.
TEST_F(D3DModelFileTest, SavesStayInTheSaveArea) {
    int32_t m = Create();
    Run(F_D3dModelVertex, {R(m), R(1), R(2), R(3)});
    for (const char* name : {"../escape.mdl", "../../escape.mdl", "sub/../../escape.mdl"}) {
        SCOPED_TRACE(name);
        Run(F_D3dModelSave, {R(m), scripttest::String(name)});
    }
    EXPECT_FALSE(std::filesystem::exists(folders.root + "/xdg/craftloom/escape.mdl"));
    EXPECT_FALSE(std::filesystem::exists(folders.root + "/xdg/escape.mdl"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folders.root)) {
        if (entry.path().filename() == "escape.mdl") {
            EXPECT_EQ(entry.path().parent_path().string() + "/", folders.save) << entry.path();
        }
    }
    // A saved file shadows the shipped one when loading.
    WriteModelFile(folders.game + "both.mdl", "100\n0\n");
    ASSERT_TRUE(Model_Save(m, "both.mdl"));
    int32_t other = Create();
    EXPECT_EQ(RunReal(F_D3dModelLoad, {R(other), scripttest::String("both.mdl")}), 1);
    EXPECT_EQ(Commands(other), 1u);
}

// The first draw of a model replays its commands; a primitive the script is building meanwhile
// goes on afterwards with every vertex it had.
TEST_F(D3DModelTest, ReplayLeavesAnOpenPrimitiveAlone) {
    int32_t m = Create();
    Run(F_D3dModelBlock, {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(1), R(1)});
    CameraTop();
    D3D_PrimitiveBegin(d3d_kind::kTriangleList, -1);
    D3D_Vertex(20, 20, 0);
    D3D_Vertex(20, 60, 0);
    Run(F_D3dModelDraw, {R(m), R(100), R(100), R(0), R(-1)});
    D3D_Vertex(60, 60, 0);
    EXPECT_EQ(g_Graphics.d3dShapes.primitive.count, 3);
    EXPECT_EQ(g_Graphics.d3dShapes.primitive.recorder, nullptr);
    D3D_PrimitiveEnd();
    EXPECT_EQ(CompareShape(ReadBack(), Triangle(20, 108, 20, 68, 60, 68), 0xFFFFFFFEu, false), "");
}
