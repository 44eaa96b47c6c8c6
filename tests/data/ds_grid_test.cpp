// The grid: cell operations, rectangles and disks, grid-region copies, resize, queries, sort, shuffle
// and the text form.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_grid.h"
#include "platform/random.h"

using namespace dstest;

namespace {

// The grid's cells as rows of shown values, "y0: a b c", for comparisons.
std::vector<std::string> Rows(const CDS_Grid& g) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < g.Height(); y++) {
        std::string row;
        // Values are joined by single spaces with none before the first, so row 1 of a numbered
        // 2-wide grid reads "10 11"; a grid of width 0 gives one empty text per row.
        for (int32_t x = 0; x < g.Width(); x++) row += (x ? " " : "") + Show(g.Cell(x, y));
        rows.push_back(row);
    }
    return rows;
}

// Cell (x, y) holds 10 * y + x.
void Number(CDS_Grid* g) {
    // The number tells where a moved cell came from: 23 was at x 3, y 2. This is unambiguous while
    // the grid is at most 10 wide.
    for (int32_t y = 0; y < g->Height(); y++) {
        for (int32_t x = 0; x < g->Width(); x++) {
            Val v = R(10 * y + x);
            g->SetCell(x, y, &v);
        }
    }
}

// Cells an operation touched: add 1 everywhere it goes on a grid of zeros.
std::set<std::pair<int32_t, int32_t>> Touched(const CDS_Grid& g) {
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t y = 0; y < g.Height(); y++) {
        for (int32_t x = 0; x < g.Width(); x++) {
            // The real is read without a look at the kind, so this suits only grids that hold
            // reals. A cell that was added to twice still appears once.
            if (g.Cell(x, y)->val.real != 0) cells.insert({x, y});
        }
    }
    return cells;
}

// One operation on one cell: the cell's starting value, the operation code, the operand and the
// Show text of the cell afterwards.
struct OpCase {
    const char* name;
    Val cell;
    int32_t op;
    Val value;
    const char* expected;
};

TEST_F(DsTest, CellOperationsByKindPair) {
    const OpCase cases[] = {
        {"set", R(1), DS_GRID_SET, S("s"), "\"s\""},
        {"add reals", R(1), DS_GRID_ADD, R(2.5), "3.5"},
        {"add joins strings", S("a"), DS_GRID_ADD, S("b"), "\"ab\""},
        {"add a real to a string replaces", S("a"), DS_GRID_ADD, R(2), "2"},
        {"add an int32 to a real replaces", R(1), DS_GRID_ADD, I32(2), "i32:2"},
        {"multiply reals", R(3), DS_GRID_MULTIPLY, R(2), "6"},
        {"multiply leaves a string", S("a"), DS_GRID_MULTIPLY, R(2), "\"a\""},
        {"multiply leaves a marked real", Marked(3, kDsMarkList), DS_GRID_MULTIPLY, R(2), "marked64:3"},
        {"unknown code", R(1), 9, R(2), "1"},
    };
    // Two plain reals add or multiply and two strings join. When the kinds differ, add stores the
    // operand with its own kind, so real 1 plus int32 2 shows as i32:2, while multiply leaves the
    // cell alone. Mark bits also stop a multiply, and an unknown code changes nothing.
    for (const OpCase& c : cases) {
        // The operation changes its cell in place, so it works on a copy of the constant table's
        // value.
        Val cell = c.cell;
        DsGrid_ApplyOp(c.op, &cell, &c.value);
        EXPECT_EQ(Show(cell), c.expected) << c.name;
    }
    // A cell added to itself.
    Val self = S("ab");
    // Cell and operand are the same value here, so both texts must be read before the cell's old
    // string is replaced.
    DsGrid_ApplyOp(DS_GRID_ADD, &self, &self);
    EXPECT_EQ(Show(self), "\"abab\"");
}

TEST_F(DsTest, JoinedTextsStopAt1023BytesOnACharacterBoundary) {
    // 1020 bytes leave room for 3 more. The first accented character ends at byte 1022 and the
    // second would need bytes 1023 and 1024, so it is dropped whole instead of being split.
    const std::string a(1020, 'a');
    Val cell = S(a.c_str()), accent = S("\xC3\xA9\xC3\xA9");  // two 2-byte characters
    DsGrid_ApplyOp(DS_GRID_ADD, &cell, &accent);
    const std::string joined = RValue_GetCString(&cell);
    EXPECT_EQ(joined.size(), 1022u) << "the second character would cross byte 1023";
    EXPECT_EQ(joined.substr(1020), "\xC3\xA9");
    // One-byte characters can fill the limit exactly: 1020 + 3 = 1023, so "bcd" is kept and "efg"
    // is cut.
    Val plain = S(a.c_str()), tail = S("bcdefg");
    DsGrid_ApplyOp(DS_GRID_ADD, &plain, &tail);
    EXPECT_EQ(std::string(RValue_GetCString(&plain)), a + "bcd");
}

TEST_F(DsTest, DisksAndRectanglesClipToTheGrid) {
    using Cells = std::set<std::pair<int32_t, int32_t>>;
    Val one = R(1);
    struct DiskCase {
        double xm, ym, r;
        Cells expected;
    } disks[] = {
        {2, 3, 0, {{2, 3}}},
        {2, 3, 1, {{2, 3}, {1, 3}, {3, 3}, {2, 2}, {2, 4}}},
        {2.5, 2.5, 0.5, {}},
        {0, 0, 1.5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {1e300, 0, 1, {}},
        {0, 0, std::nan(""), {}},
        {2, 3, -1, {}},
    };
    // A cell belongs to the disk when its integer coordinates lie within the radius, edge
    // included. Around (2.5, 2.5) the nearest cells are about 0.71 away, so radius 0.5 finds none;
    // around (0, 0) radius 1.5 takes (1, 1) at about 1.41 but not (2, 0). A huge centre, a NaN and
    // a negative radius must touch nothing: comparing squares alone would make -1 act like 1.
    for (const DiskCase& d : disks) {
        CDS_Grid g(6, 6);
        g.OperateDisk(DS_GRID_ADD, d.xm, d.ym, d.r, &one);
        EXPECT_EQ(Touched(g), d.expected) << d.xm << "," << d.ym << " r " << d.r;
    }
    // Both corners are inclusive and may come in either order: 2 to 5 on each axis is 4 x 4 = 16
    // cells.
    CDS_Grid forward(6, 6), backward(6, 6), outside(6, 6);
    forward.OperateRegion(DS_GRID_ADD, 2, 2, 5, 5, &one);
    backward.OperateRegion(DS_GRID_ADD, 5, 5, 2, 2, &one);
    EXPECT_EQ(Touched(forward), Touched(backward));
    EXPECT_EQ(Touched(forward).size(), 16u);
    // The area must be cut to the grid before it is walked: x 4 to INT32_MAX becomes 4 to 5, and y
    // -3 to 1 becomes 0 to 1.
    outside.OperateRegion(DS_GRID_ADD, 4, -3, INT32_MAX, 1, &one);
    EXPECT_EQ(Touched(outside), (Cells{{4, 0}, {5, 0}, {4, 1}, {5, 1}}));
}

TEST_F(DsTest, OutOfBoundsCellWriteIsLoggedAndRefused) {
    CDS_Grid g(10, 10);
    Val v = R(5);
    // Each axis has to be checked by itself. In storage order x + y * width, [10,0] would be slot
    // 10 and [-1,2] slot 19, both inside the 100 slots. The first argument is only the grid number
    // that the message prints.
    g.OperateCell(0, DS_GRID_ADD, 10, 0, &v);
    g.OperateCell(3, DS_GRID_SET, -1, 2, &v);
    EXPECT_EQ(output.text,
              "Grid 0, index out of bounds writing [10,0] - size is [10,10]\n"
              "Grid 3, index out of bounds writing [-1,2] - size is [10,10]\n");
    EXPECT_TRUE(Touched(g).empty());
    g.OperateCell(0, DS_GRID_ADD, 9, 9, &v);
    EXPECT_EQ(Show(g.Cell(9, 9)), "5");
}

// A copy within a 4 x 4 grid: two inclusive source corners, the destination of the source's top
// left cell, and the rows expected afterwards.
struct RegionCase {
    const char* name;
    int32_t x1, y1, x2, y2, x, y;
    std::vector<std::string> expected;
};

TEST_F(DsTest, GridRegionCopiesReadBeforeTheyWrite) {
    const RegionCase cases[] = {
        {"onto itself, one cell right and down", 0, 0, 2, 2, 1, 1,
         {"0 1 2 3", "10 0 1 2", "20 10 11 12", "30 20 21 22"}},
        {"onto itself, one cell left and up", 1, 1, 3, 3, 0, 0,
         {"11 12 13 3", "21 22 23 13", "31 32 33 23", "30 31 32 33"}},
        {"destination x -2 skips two source columns", 0, 0, 3, 0, -2, 2,
         {"0 1 2 3", "10 11 12 13", "2 3 22 23", "30 31 32 33"}},
        {"runs off the bottom", 0, 0, 0, 3, 3, 2, {"0 1 2 3", "10 11 12 13", "20 21 22 0", "30 31 32 10"}},
        {"corners in any order", 1, 3, 0, 2, 2, 0, {"0 1 20 21", "10 11 30 31", "20 21 22 23", "30 31 32 33"}},
        {"entirely outside", 0, 0, 3, 3, 4, 0, {"0 1 2 3", "10 11 12 13", "20 21 22 23", "30 31 32 33"}},
        {"far negative position", 0, 0, 3, 3, INT32_MIN, INT32_MIN,
         {"0 1 2 3", "10 11 12 13", "20 21 22 23", "30 31 32 33"}},
    };
    for (const RegionCase& c : cases) {
        CDS_Grid g(4, 4);
        Number(&g);
        // Source and destination are the same grid, so every source value must be read before it
        // can be overwritten. In the first case (1, 1) receives 0 and (2, 2) must still receive
        // the old 11, not that 0. The opposite shift catches a copy that merely runs backwards.
        // With a destination of INT32_MIN, the count of columns to skip does not fit in an int32.
        g.OperateGridRegion(DS_GRID_SET, &g, c.x1, c.y1, c.x2, c.y2, c.x, c.y);
        EXPECT_EQ(Rows(g), c.expected) << c.name;
    }
    // From another grid, adding.
    CDS_Grid source(2, 2), target(3, 3);
    Number(&source);
    Number(&target);
    // The source cells 0, 1, 10 and 11 are added to the target's 11, 12, 21 and 22, which gives
    // 11, 13, 31 and 33.
    target.OperateGridRegion(DS_GRID_ADD, &source, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(Rows(target), (std::vector<std::string>{"0 1 2", "10 11 13", "20 31 33"}));
}

TEST_F(DsTest, ResizeKeepsTheOverlap) {
    CDS_Grid g(3, 3);
    Number(&g);
    // A new width changes the slot of a cell, (0, 1) going from slot 3 to slot 2, so cells must be
    // moved by coordinates. Column 2 is lost and the new row 3 holds real zeros.
    g.Resize(2, 4);
    EXPECT_EQ(Rows(g), (std::vector<std::string>{"0 1", "10 11", "20 21", "0 0"}));
    CDS_Grid copy(1, 1);
    // Assign takes over the size as well as the cells: the 1 x 1 grid becomes 2 x 4.
    copy.Assign(&g);
    EXPECT_EQ(Rows(copy), Rows(g));
    g.SetSize(0, 3);
    EXPECT_EQ(g.Width(), 0);
    EXPECT_EQ(g.Height(), 3);
    // A grid without cells still writes its header, and the height of 3 survives beside the width
    // of 0.
    EXPECT_EQ(Take(g.WriteToString()), "59020000" "00000000" "03000000");
}

TEST_F(DsTest, SizesAreCheckedIn64Bits) {
    EXPECT_TRUE(CDS_Grid::ValidSize(0, 0));
    EXPECT_TRUE(CDS_Grid::ValidSize(1000, 1000));
    EXPECT_FALSE(CDS_Grid::ValidSize(-1, 5));
    EXPECT_FALSE(CDS_Grid::ValidSize(5, -1));
    // The product is 2^32, which would wrap to 0 in 32 bits and pass as an empty grid.
    EXPECT_FALSE(CDS_Grid::ValidSize(65536, 65536)) << "the product overflows int32";
    EXPECT_FALSE(CDS_Grid::ValidSize(INT32_MAX, 2));
    // The product decides, not the single side: a huge width is accepted when there are no rows.
    EXPECT_TRUE(CDS_Grid::ValidSize(INT32_MAX, 0));
}

TEST_F(DsTest, GridTextFormIsColumnByColumn) {
    CDS_Grid g(2, 1);
    Val one = R(1), two = R(2);
    g.SetCell(0, 0, &one);
    g.SetCell(1, 0, &two);
    // Width and height follow the first word, low byte first. Each cell then takes 24 digits and
    // ends with the eight bytes of its real, so the 1 ends in F03F.
    EXPECT_EQ(Take(g.WriteToString()),
              "59020000" "02000000" "01000000" "00000000000000000000F03F" "000000000000000000000040");
    CDS_Grid tall(2, 3);
    Number(&tall);
    Val s = S("s");
    tall.SetCell(1, 2, &s);
    CDS_Grid back(0, 0);
    // The text returned by Take lives until the end of this statement, which keeps the pointer
    // valid during the read. The 0 x 0 grid takes its size from the text.
    ASSERT_TRUE(back.ReadFromString(Take(tall.WriteToString()).c_str(), false));
    EXPECT_EQ(Rows(back), Rows(tall));
}

TEST_F(DsTest, SumsAndMeansCountPlainRealsOnly) {
    CDS_Grid g(4, 1);
    Val cells[] = {R(1), R(2), I32(3), S("4")};
    for (int32_t x = 0; x < 4; x++) g.SetCell(x, 0, &cells[x]);
    Val result;
    g.GetSum(&result, 0, 0, 3, 0);
    EXPECT_EQ(Show(result), "3");
    // The divisor counts only the plain reals: (1 + 2) / 2 = 1.5, not a quarter of the sum. Where
    // there are none, as in columns 2 and 3, the mean is 0 instead of a division by zero.
    g.GetMean(&result, 0, 0, 3, 0);
    EXPECT_EQ(Show(result), "1.5");
    g.GetMean(&result, 2, 0, 3, 0);
    EXPECT_EQ(Show(result), "0");
    g.GetDiskSum(&result, 0.5, 0, 0.5);
    EXPECT_EQ(Show(result), "3");
    g.GetDiskMean(&result, 3, 0, 0);
    EXPECT_EQ(Show(result), "0");
}

TEST_F(DsTest, MaximumAndMinimumCompareOnlyTheFirstCellsKind) {
    struct Case {
        std::vector<Val> column;
        const char* max;
        const char* min;
    } cases[] = {
        {{S("b"), R(9), S("c")}, "\"c\"", "\"b\""},
        {{R(9), S("c"), R(1)}, "9", "1"},
        {{I32(4), I32(9), R(1)}, "i32:4", "i32:4"},
        {{R(2), R(2), R(-1)}, "2", "-1"},
    };
    // The first cell fixes which kind takes part. After "b" the real 9 is skipped and "c" wins. A
    // first int32 is simply kept, so 4 is the maximum even with 9 below it. The row limit of 100
    // is clipped to the column.
    for (const Case& c : cases) {
        CDS_Grid g(1, int32_t(c.column.size()));
        for (size_t y = 0; y < c.column.size(); y++) g.SetCell(0, int32_t(y), &c.column[y]);
        Val result;
        g.GetMax(&result, 0, 0, 0, 100);
        EXPECT_EQ(Show(result), c.max);
        g.GetMin(&result, 0, 0, 0, 100);
        EXPECT_EQ(Show(result), c.min);
        Val untouched = S("kept");
        g.GetMax(&untouched, 5, 5, 9, 9);
        EXPECT_EQ(Show(untouched), "\"kept\"") << "an area without cells leaves the result";
        g.GetDiskMin(&untouched, -5, -5, 1);
        EXPECT_EQ(Show(untouched), "\"kept\"");
    }
}

TEST_F(DsTest, ValueSearchVisitsColumnByColumn) {
    CDS_Grid g(3, 6);
    Val two = I32(2), realTwo = R(2), other = R(2.5);
    g.SetCell(2, 0, &two);
    g.SetCell(1, 5, &two);
    Val result;
    // Going down the columns meets (1, 5) before (2, 0); going along the rows would answer x 2.
    // The real 2 also matches the stored int32 2.
    g.ValueX(&result, 0, 0, 2, 5, &realTwo);
    EXPECT_EQ(Show(result), "1");
    g.ValueY(&result, 0, 0, 2, 5, &realTwo);
    EXPECT_EQ(Show(result), "5");
    // The answer is a real 1 or 0; a bool would show as true or false.
    g.ValueExists(&result, 0, 0, 2, 5, &realTwo);
    EXPECT_EQ(Show(result), "1");
    g.ValueExists(&result, 0, 0, 2, 5, &other);
    EXPECT_EQ(Show(result), "0");
    g.ValueX(&result, 0, 0, 2, 5, &other);
    EXPECT_EQ(Show(result), "-1");
    g.ValueDiskExists(&result, 1, 5, 0, &realTwo);
    EXPECT_EQ(Show(result), "1");
    g.ValueDiskExists(&result, 1, 4, 0, &realTwo);
    EXPECT_EQ(Show(result), "0") << "radius 0 tests one cell";
    g.ValueDiskX(&result, 2, 0, 1, &realTwo);
    EXPECT_EQ(Show(result), "2");
    g.ValueDiskY(&result, 2, 0, 1, &realTwo);
    EXPECT_EQ(Show(result), "0");
}

TEST_F(DsTest, SortColumnMovesWholeRows) {
    // Column 1 tags each row with 100 plus its original position, which proves that the whole row
    // moved with its sort key. The caller deletes the grid.
    auto column = [](const std::vector<Val>& cells) {
        auto* g = new CDS_Grid(2, int32_t(cells.size()));
        int32_t y = 0;
        for (const Val& v : cells) {
            g->SetCell(0, y, &v);
            Val tag = R(100 + y);
            g->SetCell(1, y++, &tag);
        }
        return g;
    };
    struct Case {
        const char* name;
        std::vector<Val> cells;
        int32_t direction;
        std::vector<std::string> expected;
    };
    // Strings come before reals in ascending order and after them in descending order. Capitals
    // sort first among strings, so "B" precedes "a".
    const std::vector<Case> cases = {
        {"ascending", {R(3), R(1), R(2)}, 1, {"1 101", "2 102", "3 100"}},
        {"descending", {R(3), R(1), R(2)}, -1, {"3 100", "2 102", "1 101"}},
        {"string before real ascending", {R(1), S("s")}, 1, {"\"s\" 101", "1 100"}},
        {"real before string descending", {S("s"), R(1)}, -1, {"1 101", "\"s\" 100"}},
        {"strings", {S("b"), S("a"), S("B")}, 1, {"\"B\" 102", "\"a\" 101", "\"b\" 100"}},
    };
    for (const Case& c : cases) {
        CDS_Grid* g = column(c.cells);
        g->SortColumn(0, c.direction);
        EXPECT_EQ(Rows(*g), c.expected) << c.name;
        const std::vector<std::string> before = Rows(*g);
        g->SortColumn(2, 1);
        g->SortColumn(-1, 1);
        EXPECT_EQ(Rows(*g), before) << "a column outside the grid changes nothing";
        delete g;
    }
}

TEST_F(DsTest, SortColumnIsDefinedForInconsistentComparisons) {
    // Strings, undefined and reals: string against undefined compares "less" both ways.
    Random_Seed(3);
    const int32_t height = 2000;
    CDS_Grid g(2, height);
    for (int32_t y = 0; y < height; y++) {
        const int32_t pick = Random_Int(3);
        Val cell = pick == 0 ? R(Random_Int(50)) : pick == 1 ? S(std::string(1, char('a' + Random_Int(5))).c_str()) : U();
        g.SetCell(0, y, &cell);
        Val tag = R(y);
        g.SetCell(1, y, &tag);
    }
    // No order is checked, because inconsistent comparisons define none. What must hold is that
    // both sorts finish and lose or repeat no row; handing such a comparison to std::sort would be
    // undefined behaviour.
    g.SortColumn(0, 1);
    g.SortColumn(0, -1);
    std::vector<int32_t> tags;
    for (int32_t y = 0; y < height; y++) tags.push_back(int32_t(g.Cell(1, y)->val.real));
    // The tags are distinct, so once sorted they must read 0 to 1999; a lost or doubled row breaks
    // the sequence.
    std::sort(tags.begin(), tags.end());
    for (int32_t y = 0; y < height; y++) ASSERT_EQ(tags[size_t(y)], y) << "every row is kept once";
}

TEST_F(DsTest, ShuffleExchangesCellsWithFourDraws) {
    CDS_Grid one(1, 1);
    Val v = S("only");
    one.SetCell(0, 0, &v);
    // Both positions are slot 0 here, so the cell is exchanged with itself and its string must
    // survive.
    one.Shuffle();
    EXPECT_EQ(Show(one.Cell(0, 0)), "\"only\"");

    CDS_Grid g(3, 2);
    Number(&g);
    Random_Seed(11);
    g.Shuffle();
    Random_Seed(11);
    std::vector<int32_t> expected = {0, 1, 2, 10, 11, 12};  // storage order x + 3 y
    for (int32_t k = 0; k < 48; k++) {
        // Reseeding replays the same draws, so their order matters: both x values, then both y
        // values. Separate declarators are evaluated left to right, which function arguments would
        // not guarantee.
        const int32_t x1 = Random_Int(3), x2 = Random_Int(3), y1 = Random_Int(2), y2 = Random_Int(2);
        std::swap(expected[size_t(x1 + 3 * y1)], expected[size_t(x2 + 3 * y2)]);
    }
    // Slot i is cell (i % 3, i / 3): slot 4 is (1, 1), which held 11 before the shuffle.
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(g.Cell(i % 3, i / 3)->val.real, expected[size_t(i)]);
}

}  // namespace
