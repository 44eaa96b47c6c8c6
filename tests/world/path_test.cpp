// Paths: computed points, length, time and positions of straight and smooth paths against a Python
// reference of the same single-precision formulas; editing; the path list; the PATH chunk of built games
// and damaged chunks refused; and the path resource built-ins.
#include <cmath>
#include <limits>
#include <sstream>

#include "shell/game_data_fixture.h"
#include "path_reference.h"
#include "support/test_support.h"
#include "world/builtins_resource.h"
#include "world/path.h"
#include "world/resource_lookup.h"
#include "world_fixture.h"
#include "support/builtin_family.h"

namespace {

// One row of the reference table. The same values go to the Python side as JSON and to CPath
// through MakePath, so both compute from identical input; `why` only labels a failure.
struct PathCase {
    const char* why;
    // Handed over as it stands, including values that are no known kind: the row with 7 expects a
    // straight path.
    int32_t kind;
    bool closed;
    int32_t precision;
    std::vector<PathPoint> points;
};

// Writes the points as a JSON list of [x, y, speed] triples. An empty vector gives "[]".
std::string PointsJson(const std::vector<PathPoint>& points) {
    std::ostringstream out;
    // Nine significant digits are enough for a float to survive the trip through text. With the
    // stream's default of six, the reference could start from slightly different points.
    out.precision(9);
    out << "[";
    for (size_t i = 0; i < points.size(); ++i)
        out << (i ? ", " : "") << "[" << points[i].x << ", " << points[i].y << ", " << points[i].speed << "]";
    out << "]";
    return out.str();
}

// Builds the CPath for a row. Kind and closed flag go in together with the points, then the
// precision, so the path ends up computed from all four settings.
CPath MakePath(const PathCase& c) {
    CPath path;
    path.SetPoints(c.points, c.kind, c.closed);
    path.SetPrecision(c.precision);
    return path;
}

// Sends all rows to Python in one run and then reads back a flat stream of numbers: for each row
// the count, length and time, then x, y and speed for each fraction. The loops below must read in
// exactly that order.
TEST(PathShapes, StraightAndSmoothPathsMatchTheReference) {
    // Includes -1 and 1.5, outside the path, and values close to both ends, where choosing the
    // wrong segment would show.
    const std::vector<float> fractions = {-1.0f, 0.0f, 0.01f, 0.1f, 0.25f, 0.333f, 0.5f, 0.62f, 0.75f, 0.9f, 0.999f, 1.0f, 1.5f};
    const PathCase cases[] = {
        {"straight open segment", 0, false, 4, {{0, 0, 100}, {100, 0, 100}}},
        {"straight closed triangle with speeds", 0, true, 4, {{0, 0, 100}, {100, 0, 50}, {100, 100, 200}}},
        {"kind 7 is straight", 7, false, 4, {{10, 10, 100}, {40, 50, 100}, {-20, 90, 30}}},
        {"smooth open corner", 1, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}},
        {"smooth closed square", 1, true, 3, {{0, 0, 100}, {200, 0, 40}, {200, 200, 100}, {0, 200, 250}}},
        {"smooth of two points is the segment", 1, false, 4, {{5, 5, 100}, {105, 55, 80}}},
        {"smooth single point", 1, false, 4, {{7, 9, 100}}},
        {"smooth at precision 0 keeps its ends", 1, false, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}},
        {"smooth zigzag at full precision", 1, false, 8,
         {{0, 0, 100}, {300, 20, 150}, {40, 260, 60}, {330, 310, 100}, {-50, 400, 120}}},
        {"smooth closed with a short side", 1, true, 5, {{0, 0, 100}, {3, 1, 100}, {120, 80, 100}}},
        {"straight path whose speeds sum to zero", 0, false, 4, {{0, 0, 100}, {10, 0, -100}}},
    };
    std::ostringstream json;
    json << "[";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PathCase& c = cases[i];
        json << (i ? ", " : "") << "{\"kind\": " << c.kind << ", \"closed\": " << (c.closed ? "true" : "false")
             << ", \"precision\": " << c.precision << ", \"points\": " << PointsJson(c.points) << ", \"fractions\": [";
        // The default six digits suffice here, since no fraction has more than three decimals.
        for (size_t k = 0; k < fractions.size(); ++k) json << (k ? ", " : "") << fractions[k];
        json << "]}";
    }
    json << "]";
    // Starts at a failing value, so a run that never sets the status cannot pass the check for 0.
    int status = -1;
    std::istringstream reference(cltest::RunPython(std::string(kPathReference) + kPathReferenceMain, {json.str()}, &status));
    ASSERT_EQ(status, 0) << reference.str();

    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.why);
        CPath path = MakePath(c);
        size_t count = 0;
        double length = 0, time = 0;
        // Stops the test when the output runs short. Carrying on after a missing number would
        // compare leftover zeros and bury the real cause.
        ASSERT_TRUE(reference >> count >> length >> time);
        EXPECT_EQ(path.Computed().size(), count);
        EXPECT_NEAR(path.GetLength(), length, 1e-3);
        // Stream extraction cannot read "inf" into a double, so the reference needs a number to
        // stand for it. The row with speeds 100 and -100 is the one that leads here: its average
        // speed is 0.
        if (time == -1) EXPECT_TRUE(std::isinf(path.GetTime())) << "an infinite time reads -1 from the reference";
        else EXPECT_NEAR(path.GetTime(), time, 1e-3);
        for (float t : fractions) {
            double x = 0, y = 0, speed = 0;
            ASSERT_TRUE(reference >> x >> y >> speed);
            PathPosition at = path.GetPosition(t);
            EXPECT_NEAR(at.x, x, 1e-3) << "t " << t;
            EXPECT_NEAR(at.y, y, 1e-3) << "t " << t;
            EXPECT_NEAR(at.speed, speed, 1e-3) << "t " << t;
        }
    }
}

// Checks shapes small enough to work out by hand, the defaults of a new path, and how out-of-range
// settings are brought back into range.
TEST(PathShapes, KnownShapesAndDefaults) {
    CPath fresh;
    EXPECT_EQ(fresh.GetLength(), 0.0f);
    EXPECT_EQ(fresh.GetTime(), 0.0f);
    EXPECT_TRUE(fresh.GetClosed());
    EXPECT_EQ(fresh.GetKind(), kPathStraight);
    EXPECT_EQ(fresh.GetPrecision(), 4);
    EXPECT_EQ(fresh.GetPosition(0.5f).speed, 100.0f) << "no points: the normal speed";

    CPath line;
    // A new path is closed. Left so, these two points would also run back to the start, giving a
    // length of 200 and putting fraction 0.5 at x 100 instead of 50.
    line.SetClosed(false);
    line.AddPoint(0, 0, 100);
    line.AddPoint(100, 0, 100);
    EXPECT_EQ(line.GetX(0.5f), 50.0f);
    // Fractions past either end are held at the end points: 1.5 gives the last point and -1 the
    // first.
    EXPECT_EQ(line.GetX(1.5f), 100.0f);
    EXPECT_EQ(line.GetX(-1.0f), 0.0f);
    // A NaN fraction is neither before the start nor past the end: its position is NaN.
    const PathPosition nowhere = line.GetPosition(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nowhere.x) && std::isnan(nowhere.y) && std::isnan(nowhere.speed));
    EXPECT_EQ(line.GetLength(), 100.0f);
    EXPECT_EQ(line.GetTime(), 100.0f);
    // Changing the closed flag, kind or precision recomputes at once.
    line.AddPoint(100, 100, 100);
    line.SetClosed(true);
    EXPECT_EQ(line.Computed().size(), 4u) << "the first point repeated at the end";
    // Two sides of 100 and the closing diagonal of 141.42 make about 341.42.
    EXPECT_NEAR(line.GetLength(), 200 + std::sqrt(2.0) * 100, 1e-3);
    line.SetKind(kPathSmooth);
    EXPECT_GT(line.Computed().size(), 4u);
    line.SetPrecision(0);
    EXPECT_EQ(line.Computed().size(), 0u) << "closed at precision 0: no curve points, so nothing to repeat";
    EXPECT_EQ(line.GetLength(), 0.0f);
    // Precision is held to 0 through 8 and not refused: 20 becomes 8 and -3 becomes 0.
    line.SetPrecision(20);
    EXPECT_EQ(line.GetPrecision(), 8);
    line.SetPrecision(-3);
    EXPECT_EQ(line.GetPrecision(), 0);
    // The path is smooth at this point, so reading back straight shows that an unknown kind
    // replaces the old one and is not ignored.
    line.SetKind(2);
    EXPECT_EQ(line.GetKind(), kPathStraight);
    line.SetKind(-1);
    EXPECT_EQ(line.GetKind(), kPathStraight);
}

// Follows one point list through each edit. Indexes out of range must leave the list as it was, so
// the counts and positions below depend on every earlier step.
TEST(PathEditing, PointsAndTransformations) {
    CPath path;
    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
    // Pushes the old point 1 up to index 2. The list is now (0, 0), (5, 5), (10, 0), which makes 3
    // the only index that inserts at the end and 4 already too far.
    path.InsertPoint(1, 5, 5, 50);
    path.InsertPoint(4, 1, 1, 1);   // past the end: nothing
    path.InsertPoint(-1, 1, 1, 1);  // nothing
    path.InsertPoint(3, 20, 0, 100);  // at the end
    ASSERT_EQ(path.GetCount(), 4);
    EXPECT_EQ(path.GetPoint(1).y, 5.0f);
    EXPECT_EQ(path.GetPoint(3).x, 20.0f);
    path.ChangePoint(3, 30, 0, 100);
    // With four points, index 4 is out of range here, although InsertPoint would accept it as the
    // end.
    path.ChangePoint(4, 99, 99, 99);
    EXPECT_EQ(path.GetPoint(3).x, 30.0f);
    path.DeletePoint(1);
    path.DeletePoint(7);
    ASSERT_EQ(path.GetCount(), 3);
    // With (5, 5) gone the path runs 0 to 10 to 30 along the x axis. The length also shows that
    // deleting recomputes the path.
    EXPECT_EQ(path.GetLength(), 30.0f);
    // Reading past the end yields a point at 0, 0 with speed 1, not the normal speed of 100.
    PathPoint outside = path.GetPoint(3);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.speed, 1.0f);

    // The x values become 30, 10, 0, and the shift by 5 makes them 35, 15, 5.
    path.Reverse();
    EXPECT_EQ(path.GetPoint(0).x, 30.0f);
    path.Shift(5, -5);
    EXPECT_EQ(path.GetPoint(0).x, 35.0f);
    EXPECT_EQ(path.GetPoint(0).y, -5.0f);
    // Centre (20, -5): mirror keeps the span, flip keeps y here.
    path.Mirror();
    // Mirroring about x 20 maps x to 40 - x, so 35 becomes 5 and the last point, 5, becomes 35.
    EXPECT_EQ(path.GetPoint(0).x, 5.0f);
    // Scales about the same centre: 20 + 2 * (5 - 20) = -10 and 20 + 2 * (35 - 20) = 50.
    path.Rescale(2, 1);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f);
    EXPECT_EQ(path.GetPoint(2).x, 50.0f);

    CPath turn;
    turn.AddPoint(1, 0, 100);
    turn.AddPoint(-1, 0, 100);  // centre (0, 0)
    turn.Rotate(90);
    // Compared with a tolerance because a rotation through sine and cosine need not land exactly
    // on 0.
    EXPECT_NEAR(turn.GetPoint(0).x, 0.0f, 1e-6);
    EXPECT_NEAR(turn.GetPoint(0).y, -1.0f, 1e-6) << "(1, 0) turns up, y growing downwards";
    turn.Flip();
    EXPECT_NEAR(turn.GetPoint(0).y, 1.0f, 1e-6);

    // Appending a path to itself doubles its points.
    CPath twice;
    for (int i = 0; i < 5; ++i) twice.AddPoint(static_cast<float>(i), 0, 100);
    // Source and destination are the same list, so the append has to stop after the original five
    // points. A loop that checked the growing count would never end.
    twice.Append(&twice);
    ASSERT_EQ(twice.GetCount(), 10);
    // Index 9 is the copy of index 4, whose x is 4.
    EXPECT_EQ(twice.GetPoint(9).x, 4.0f);
    twice.Append(nullptr);
    EXPECT_EQ(twice.GetCount(), 10);
    twice.Clear();
    EXPECT_EQ(twice.GetCount(), 0);
    EXPECT_EQ(twice.GetLength(), 0.0f);
}

// Runs the path built-ins by name against the global path list, within a test world.
class PathListTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        int32_t id;
        // The family is registered only when path_add cannot be found, so a function table that
        // already holds it is not filled twice.
        if (!Code_Function_Find("path_add", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    }
    void TearDown() override {
        // The list is global. Without this, paths left by one test would shift the numbers the
        // next one expects, such as the 0 from its first path_add.
        Path_FreeAll();
        WorldTest::TearDown();
    }
    static double Number(const char* name, std::vector<double> args) { return CallReal(name, std::move(args)); }
    // Calls a built-in that should return a string. A result of another kind reads as "?", which
    // matches no expected name. The text is copied out before the result is freed.
    static std::string Text(const char* name, std::vector<double> args) {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Real(a));
        RValue r = Call(name, values);
        std::string text = RValue_Kind(&r) == VALUE_STRING ? RValue_GetCString(&r) : "?";
        RValue_Free(&r);
        return text;
    }
    static bool Reported(const char* text) { return LastError().find(text) != std::string::npos; }
};

// One long sequence over the same three slots: each step relies on the paths, points and error
// state left by those before it.
TEST_F(PathListTest, AddDuplicateAssignDeleteAndNames) {
    EXPECT_EQ(Number("path_add", {}), 0);
    EXPECT_EQ(Number("path_add", {}), 1);
    EXPECT_EQ(Text("path_get_name", {1}), "__newpath1");
    EXPECT_EQ(Text("path_name", {5}), "<undefined>");
    EXPECT_EQ(Path_FindByName("__newpath0"), 0);
    EXPECT_EQ(Resource_FindByKind(RESOURCE_PATH, "__newpath1"), 1);

    // The points (0, 0) and (30, 40) span a 3-4-5 triangle, so the open path is 50 long and its
    // middle is (15, 20).
    Number("path_add_point", {0, 0, 0, 100});
    Number("path_add_point", {0, 30, 40, 100});
    Number("path_set_closed", {0, 0});
    EXPECT_EQ(Number("path_get_length", {0}), 50);
    EXPECT_EQ(Number("path_get_time", {0, 2}), 100);
    EXPECT_EQ(Number("path_get_number", {0}), 2);
    EXPECT_EQ(Number("path_get_x", {0, 0.5}), 15);
    EXPECT_EQ(Number("path_get_y", {0, 0.5}), 20);
    EXPECT_EQ(Number("path_get_speed", {0, 0.5}), 100);
    EXPECT_EQ(Number("path_get_point_speed", {0, 9}), 1) << "beyond the last point";
    EXPECT_EQ(Number("path_get_point_x", {0, 9}), 0);
    EXPECT_EQ(Number("path_get_point_y", {0, 1}), 40);
    EXPECT_EQ(Number("path_get_closed", {0}), 0);
    Number("path_set_precision", {0, 20});
    EXPECT_EQ(Number("path_get_precision", {0}), 8);
    Number("path_set_kind", {0, 1});
    EXPECT_EQ(Number("path_get_kind", {0}), 1);
    Number("path_set_kind", {0, 2});
    EXPECT_EQ(Number("path_get_kind", {0}), 0);

    // The copy goes into the next new slot, 2. Its length of 50 shows that points and closed flag
    // came along.
    EXPECT_EQ(Number("path_duplicate", {0}), 2);
    EXPECT_EQ(Number("path_get_length", {2}), 50);
    EXPECT_EQ(Number("path_duplicate", {9}), 0) << "a missing path duplicates to 0, not -1";
    // 0 is also the number of a real path, so only the error tells this result from a successful
    // one.
    EXPECT_TRUE(Reported("Trying to duplicate non-existing path.")) << LastError();

    EXPECT_EQ(Number("path_delete", {1}), 1);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Number("path_exists", {1}), 0);
    EXPECT_EQ(Number("path_delete", {1}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing path.")) << LastError();
    // Slots are not closed up, so path 2 keeps its number after path 1 is deleted.
    EXPECT_EQ(Path_Count(), 3) << "deleting leaves the slot";
    for (const char* query : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"})
        EXPECT_EQ(Number(query, {1}), -1) << query;
    EXPECT_EQ(Number("path_get_time", {1, 1}), -1);
    EXPECT_EQ(Number("path_get_closed", {1}), 0) << "no path reads as open";
    EXPECT_EQ(Number("path_exists", {2}), 1);
    EXPECT_EQ(Number("path_get_x", {1, 0.5}), -1);
    EXPECT_EQ(Number("path_get_point_y", {1, 0}), -1);

    // Assigning into the empty slot makes a path there.
    Number("path_assign", {1, 0});
    EXPECT_EQ(Number("path_get_length", {1}), 50);
    // The new path is named after its slot, not after the source, which is "__newpath0".
    EXPECT_EQ(Text("path_get_name", {1}), "__newpath1");
    // Assigning a path to itself counts as an error, just like the missing source further down.
    Number("path_assign", {1, 1});
    EXPECT_TRUE(Reported("Error assigning a path.")) << LastError();
    Number("path_assign", {1, 7});
    EXPECT_TRUE(Reported("Error assigning a path.")) << LastError();

    // Appending: to itself doubles, from a missing source nothing, to a missing path two errors.
    Number("path_append", {0, 0});
    EXPECT_EQ(Number("path_get_number", {0}), 4);
    // Earlier steps have already raised this flag. It must be cleared for the check below to speak
    // for path_append alone.
    g_Script.errors.errorOccurred = false;
    Number("path_append", {0, 9});
    EXPECT_EQ(Number("path_get_number", {0}), 4);
    EXPECT_FALSE(g_Script.errors.errorOccurred) << "a missing source is not reported";
    Number("path_append", {9, 0});
    EXPECT_TRUE(Reported("Appending a non-existing path.")) << LastError();
    EXPECT_TRUE(g_Script.errors.errorOccurred);

    // Editing rows on a missing path do nothing.
    for (const char* edit : {"path_add_point", "path_clear_points", "path_reverse", "path_shift", "path_rotate"})
        Number(edit, {42, 1, 1, 1});
    // Still three slots: using number 42 did not extend the list.
    EXPECT_EQ(Path_Count(), 3);
}

// ---- The PATH chunk of built games

class PathChunkTest : public gamedata::LoadTest {
protected:
    void TearDown() override {
        Path_FreeAll();
        LoadTest::TearDown();
    }
    // Game recipe with three path slots, the middle one null. `damage` is a JSON operation, or
    // several separated by commas, applied to the built file; when empty the file stays intact.
    // pth_round leaves out "closed" and is expected to load as closed.
    static std::string Recipe(const std::string& damage = "") {
        return R"({"bytecode_version": 16,
            "paths": [{"name": "pth_line", "points": [[0, 0, 100], [100, 0, 50]], "closed": false},
                      null,
                      {"name": "pth_round", "kind": 1, "precision": 3,
                       "points": [[0, 0, 100], [64, 0, 100], [64, 64, 100]]}])" +
               (damage.empty() ? std::string() : ", \"damage\": [" + damage + "]") + "}";
    }
};

TEST_F(PathChunkTest, PathsComeFromTheFile) {
    ASSERT_TRUE(BuildAndLoad(Recipe())) << LoadErrorText();
    ASSERT_EQ(Path_Count(), 3);
    // The null entry keeps its slot, which is why pth_round is found at 2 and not at 1.
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetAssetName(0), "pth_line");
    EXPECT_STREQ(Path_GetAssetName(1), "<undefined>");
    EXPECT_EQ(Path_FindByName("pth_round"), 2);
    EXPECT_EQ(Resource_FindByKind(RESOURCE_PATH, "pth_round"), 2);
    const CPath* line = Path_Get(0);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_EQ(line->GetLength(), 100.0f);
    EXPECT_EQ(line->GetPoint(1).speed, 50.0f);
    const CPath* round = Path_Get(2);
    EXPECT_EQ(round->GetKind(), kPathSmooth);
    EXPECT_TRUE(round->GetClosed());
    EXPECT_EQ(round->GetPrecision(), 3);
    EXPECT_GT(round->Computed().size(), 4u);
}

// A stored precision beyond what path_set_precision allows is read as 8: one bend a billion pixels wide would
// otherwise subdivide into hundreds of millions of points before the room starts.
TEST_F(PathChunkTest, AStoredPrecisionAbove8IsReadAs8) {
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16,
        "paths": [{"name": "pth_wide", "kind": 1, "closed": false, "precision": 40,
                   "points": [[0, 0, 100], [1e9, 0, 100], [1e9, 1e9, 100]]}]})"))
        << LoadErrorText();
    const CPath* wide = Path_Get(0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->GetPrecision(), 8);
    // An open path of three points has one bend. Halving it to depth 8 adds 1 + 2 + 4 + ... + 128
    // = 255 points between the ends.
    EXPECT_EQ(wide->Computed().size(), 2u + 255u) << "the two ends and a full subdivision of depth 8";
}

// Covers damage at two levels: whole files that must fail to load with a message, then hand-made
// chunk bodies passed straight to Path_LoadAll.
TEST_F(PathChunkTest, DamagedChunksAreRefused) {
    const auto word = gamedata::SetRecordWord;
    // The body of PATH starts with the count; the layout gives the chunk's place.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"name outside the file", word("path:0", 0, 0x7FFFFFF0)},
        {"point count past the file", word("path:2", 16, 0x7FFFFFFF)},
        {"point count whose bytes wrap 32 bits", word("path:2", 16, 0x15555556)},
        {"truncated chunk", R"({"op": "truncate_chunk", "tag": "PATH", "keep": 30})"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    // Numbered names keep the files apart, since all of them are built in the same directory.
    for (const auto& [name, damage] : damages) recipes.push_back({"damaged" + std::to_string(recipes.size()) + ".win", Recipe(damage)});
    std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < damages.size(); i++) {
        SCOPED_TRACE(damages[i].first);
        ASSERT_FALSE(paths[i].empty());
        // Clears what the previous load left behind, so each file is judged from a fresh state.
        gamedata::Reset();
        Path_FreeAll();
        EXPECT_FALSE(Load(paths[i]));
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("The game file is damaged:"), std::string::npos)
            << GameFile_LoadErrorText();
    }
    // Path entries that lie past the file and a count the chunk cannot hold, read straight from a body.
    gamedata::Reset();
    // An intact game is loaded first because the direct calls below need a file base to resolve
    // offsets against.
    std::string good = gamedata::Build(m_dir, Recipe(), "good.win");
    ASSERT_TRUE(Load(good)) << LoadErrorText();
    // Little-endian count 0x0FFFFFFF. At four bytes an entry that needs about 1 GB of offsets,
    // while the body has room for one.
    const uint8_t tooMany[] = {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    EXPECT_FALSE(Path_LoadAll(tooMany, sizeof tooMany, GameFile_Base()));
    // The count of 1 fits the body, but the entry's offset, 0x7FFFFFF0, lies far past the end of
    // the file.
    const uint8_t farEntry[] = {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
    EXPECT_FALSE(Path_LoadAll(farEntry, sizeof farEntry, GameFile_Base()));
    // Two bytes are too few even for the four-byte count, so the size must be checked before the
    // count is read.
    const uint8_t shortBody[] = {1, 0};
    EXPECT_FALSE(Path_LoadAll(shortBody, sizeof shortBody, GameFile_Base()));
    EXPECT_NE(std::string(GameFile_LoadErrorText()).find("PATH"), std::string::npos) << GameFile_LoadErrorText();
}

}  // namespace
