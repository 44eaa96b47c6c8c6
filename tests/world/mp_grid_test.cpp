// Motion-planning grids through their built-ins: mp_grid_path against a breadth-first search written here
// on random grids, with and without diagonals; rectangles, cells and instances marked; refused sizes;
// copying into a ds grid.
#include <deque>
#include <random>

#include "collision_queries_fixture.h"
#include "data/data_state.h"
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "world/builtins_resource.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "support/builtin_family.h"

namespace {

using namespace worldtest;

class MpGrid : public QueryWorld {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        int32_t id;
        // Registers the resource built-ins only when path_add is still unknown, so tests sharing a
        // process do not register them again. The id is just the lookup's output and is not used.
        if (!Code_Function_Find("path_add", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    }
    void TearDown() override {
        // Grids and paths sit in global tables that outlast a test. Emptying them lets the next
        // test expect its first grid to get id 0, as several here do.
        MPGrid_FreeAll();
        Path_FreeAll();
        QueryWorld::TearDown();
    }
    // Gives the new grid's id, or -1 when the size is refused.
    static double Grid(double left, double top, double h, double v, double w, double ht) {
        return CallReal("mp_grid_create", {left, top, h, v, w, ht});
    }
    // Reads the grid through mp_grid_get_cell into [column][row] order, the same order as Blocked:
    // 0 is free and -1 forbidden.
    static std::vector<std::vector<int32_t>> Cells(double grid, int32_t h, int32_t v) {
        std::vector<std::vector<int32_t>> cells(static_cast<size_t>(h), std::vector<int32_t>(static_cast<size_t>(v)));
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < v; ++j) cells[static_cast<size_t>(i)][static_cast<size_t>(j)] = static_cast<int32_t>(CallReal("mp_grid_get_cell", {grid, double(i), double(j)}));
        return cells;
    }
    // Copies the points out, so the result stays as it was when a later search changes the path.
    // The path must exist, since the lookup is used without a check.
    static std::vector<PathPoint> Points(int32_t path) {
        std::vector<PathPoint> points;
        for (int32_t k = 0; k < Path_Get(path)->GetCount(); ++k) points.push_back(Path_Get(path)->GetPoint(k));
        return points;
    }
    // Looks for the text anywhere in the last error, so words around the message do not matter.
    static bool Reported(const char* text) { return LastError().find(text) != std::string::npos; }
};

using Blocked = std::vector<std::vector<bool>>;  // [column][row]

// Distances in cells from the start by breadth-first search; -1 where unreachable. With diagonals a
// diagonal step needs both cells beside it free and not reached before the step is taken, as the
// runtime's search does; `cornerSafe` instead allows any diagonal whose flanking cells are free.
std::vector<std::vector<int32_t>> Distances(const Blocked& blocked, int32_t hs, int32_t vs, bool diagonal, bool cornerSafe = false) {
    // Needs at least one column, because the height is read from the first one.
    const int32_t w = static_cast<int32_t>(blocked.size()), h = static_cast<int32_t>(blocked[0].size());
    std::vector<std::vector<int32_t>> dist(static_cast<size_t>(w), std::vector<int32_t>(static_cast<size_t>(h), -1));
    // The range checks come first and stop the evaluation, so the table is never read outside its
    // bounds.
    auto freeCell = [&](int32_t x, int32_t y) { return x >= 0 && x < w && y >= 0 && y < h && !blocked[size_t(x)][size_t(y)]; };
    auto unreached = [&](int32_t x, int32_t y) { return freeCell(x, y) && dist[size_t(x)][size_t(y)] < 0; };
    std::deque<std::pair<int32_t, int32_t>> queue{{hs, vs}};
    // The start counts as reached even if it is blocked; the caller must rule that case out before
    // asking.
    dist[size_t(hs)][size_t(vs)] = 0;
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        const int32_t next = dist[size_t(x)][size_t(y)] + 1;
        // A snapshot taken before the straight visits below, which mark these same cells as
        // reached. Read afterwards, the cells beside a diagonal would never be open and no
        // diagonal step could pass. The index is [dx + 1][dy + 1]; the middle column is kept in up
        // and down instead.
        const bool open[3][3] = {{unreached(x - 1, y - 1), unreached(x - 1, y), unreached(x - 1, y + 1)},
                                 {false, false, false},
                                 {unreached(x + 1, y - 1), unreached(x + 1, y), unreached(x + 1, y + 1)}};
        const bool up = unreached(x, y - 1), down = unreached(x, y + 1);
        auto visit = [&](int32_t nx, int32_t ny) {
            // Checked again at the moment of the visit, so a cell gets one distance and enters the
            // queue once.
            if (!unreached(nx, ny)) return;
            dist[size_t(nx)][size_t(ny)] = next;
            queue.push_back({nx, ny});
        };
        // With the runtime's rule the order matters: whether a diagonal is allowed depends on
        // which cells were reached before, so straight neighbours come first and in a fixed order.
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
        if (!diagonal) continue;
        for (int32_t dx : {-1, 1}) {
            for (int32_t dy : {-1, 1}) {
                // An example of the difference: if the cell at (x + 1, y) is free but was reached
                // from elsewhere earlier, the runtime's rule refuses the diagonals on that side,
                // while the corner-safe rule still takes them. The runtime's path can therefore be
                // longer than the shortest one.
                bool allowed = cornerSafe ? freeCell(x + dx, y) && freeCell(x, y + dy)
                                          : open[dx + 1][1] && (dy < 0 ? up : down) && open[dx + 1][dy + 1];
                if (allowed) visit(x + dx, y + dy);
            }
        }
    }
    return dist;
}

TEST_F(MpGrid, PathsMatchABreadthFirstSearchOnRandomGrids) {
    // A fixed seed gives the same 60 grids on each run, so a failing round named in the trace can
    // be repeated.
    std::mt19937 rng(11);
    const int32_t path = Path_Add();
    int32_t found = 0, refused = 0;
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 24), h = 1 + static_cast<int32_t>(rng() % 24);
        const int32_t cellW = 4 + static_cast<int32_t>(rng() % 13), cellH = 4 + static_cast<int32_t>(rng() % 13);
        // Origins run from -20 to 29, so grids that start at negative coordinates are covered too.
        const int32_t left = static_cast<int32_t>(rng() % 50) - 20, top = static_cast<int32_t>(rng() % 50) - 20;
        const bool diagonal = rng() % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + (diagonal ? " with diagonals" : ""));
        const double grid = Grid(left, top, w, h, cellW, cellH);
        ASSERT_GE(grid, 0);
        Blocked blocked(static_cast<size_t>(w), std::vector<bool>(static_cast<size_t>(h)));
        // Between 15 and 44 percent of the cells become forbidden, which leaves some goals
        // reachable and cuts others off.
        const uint32_t density = 15 + rng() % 30;
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                if (rng() % 100 < density) {
                    blocked[size_t(x)][size_t(y)] = true;
                    CallReal("mp_grid_add_cell", {grid, double(x), double(y)});
                }
        // Start and goal are drawn without regard to the forbidden cells, so a blocked start, a
        // blocked goal and both in one cell can all come up.
        const int32_t hs = static_cast<int32_t>(rng() % uint32_t(w)), vs = static_cast<int32_t>(rng() % uint32_t(h));
        const int32_t hg = static_cast<int32_t>(rng() % uint32_t(w)), vg = static_cast<int32_t>(rng() % uint32_t(h));
        // A random pixel inside the cell, usually not its centre, so the end points can be told
        // apart from the cell centres between them.
        const int32_t xs = left + hs * cellW + static_cast<int32_t>(rng() % uint32_t(cellW));
        const int32_t ys = top + vs * cellH + static_cast<int32_t>(rng() % uint32_t(cellH));
        const int32_t xg = left + hg * cellW + static_cast<int32_t>(rng() % uint32_t(cellW));
        const int32_t yg = top + vg * cellH + static_cast<int32_t>(rng() % uint32_t(cellH));
        const auto before = Cells(grid, w, h);
        // Puts a recognisable path in place: one point, smooth and closed. A failed search must
        // leave it, and a successful one must replace the points, the kind and the closed flag.
        Path_Get(path)->SetPoints({{-1, -1, 5}}, kPathSmooth, true);

        const bool ok = CallReal("mp_grid_path", {grid, double(path), double(xs), double(ys), double(xg), double(yg), diagonal ? 1.0 : 0.0}) == 1;
        EXPECT_EQ(Cells(grid, w, h), before) << "the search leaves only free and forbidden cells";
        int32_t expected = -1;
        // A blocked start is settled here, because Distances would count outwards from it as if it
        // were free.
        if (!blocked[size_t(hs)][size_t(vs)]) expected = Distances(blocked, hs, vs, diagonal)[size_t(hg)][size_t(vg)];
        ASSERT_EQ(ok, expected >= 0);
        if (!ok) {
            ++refused;
            ASSERT_EQ(Path_Get(path)->GetCount(), 1) << "a failed search leaves the path";
            EXPECT_EQ(Path_Get(path)->GetKind(), kPathSmooth);
            // Skips the destroy at the end of the loop, so this round's grid stays until TearDown
            // frees it.
            continue;
        }
        ++found;
        const std::vector<PathPoint> points = Points(path);
        // At distance 3 the path has the start, two cell centres and the goal, so 4 points. At
        // distance 0 the start and goal positions are still both stored, hence the minimum of 1.
        ASSERT_EQ(static_cast<int32_t>(points.size()), std::max(expected, 1) + 1) << "start, the cells between, goal";
        EXPECT_FALSE(Path_Get(path)->GetClosed());
        EXPECT_EQ(Path_Get(path)->GetKind(), kPathStraight);
        EXPECT_EQ(points.front().x, xs);
        EXPECT_EQ(points.front().y, ys);
        EXPECT_EQ(points.back().x, xg);
        EXPECT_EQ(points.back().y, yg);
        // The cells on the way: free, each next to the one before, diagonals never cutting a corner.
        int32_t px = hs, py = vs;
        for (size_t k = 1; k < points.size(); ++k) {
            // The last point is the goal position itself and not a centre, so its cell is taken
            // from the draw instead of from its coordinates.
            int32_t cx = hg, cy = vg;
            if (k + 1 < points.size()) {
                EXPECT_EQ(points[k].speed, 100);
                // Turns a centre back into its cell. With left -20, width 7 and column 2 the
                // centre is -20 + 14 + 3 = -3, and (-3 + 20) / 7 is 2 again.
                cx = (static_cast<int32_t>(points[k].x) - left) / cellW;
                cy = (static_cast<int32_t>(points[k].y) - top) / cellH;
                EXPECT_EQ(points[k].x, left + cx * cellW + cellW / 2) << "a cell centre";
                EXPECT_EQ(points[k].y, top + cy * cellH + cellH / 2);
            }
            ASSERT_TRUE(cx >= 0 && cx < w && cy >= 0 && cy < h);
            EXPECT_FALSE(blocked[size_t(cx)][size_t(cy)]);
            EXPECT_LE(std::abs(cx - px), 1);
            EXPECT_LE(std::abs(cy - py), 1);
            // A diagonal step from (px, py) to (cx, cy) passes between (cx, py) and (px, cy); both
            // must be free or the path would cut a corner.
            if (cx != px && cy != py) {
                EXPECT_TRUE(diagonal);
                EXPECT_FALSE(blocked[size_t(cx)][size_t(py)] || blocked[size_t(px)][size_t(cy)]) << "a corner cut";
            }
            px = cx, py = cy;
        }
        if (diagonal) {
            // Brackets the length: never shorter than the corner-safe optimum and never longer
            // than the route without diagonals. A straight distance of -1 means no such route and
            // gives no upper bound.
            const int32_t shortest = Distances(blocked, hs, vs, true, true)[size_t(hg)][size_t(vg)];
            const int32_t orthogonal = Distances(blocked, hs, vs, false)[size_t(hg)][size_t(vg)];
            EXPECT_GE(expected, shortest);
            EXPECT_TRUE(orthogonal < 0 || expected <= orthogonal);
        }
        CallReal("mp_grid_destroy", {grid});
    }
    // Guards the test itself: without enough rounds of both outcomes, the checks above would prove
    // little.
    EXPECT_GT(found, 20);
    EXPECT_GT(refused, 3);
}

TEST_F(MpGrid, SearchEdgeCases) {
    const int32_t path = Path_Add();
    const double grid = Grid(0, 0, 4, 3, 10, 10);
    CallReal("mp_grid_add_cell", {grid, 1, 0});
    // With (1, 0) forbidden, (0, 0) to (1, 1) goes down first, never across the corner.
    ASSERT_EQ(CallReal("mp_grid_path", {grid, double(path), 5, 5, 15, 15, 1}), 1);
    std::vector<PathPoint> points = Points(path);
    // Start, the centre (5, 15) of cell (0, 1), and the goal.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 5);
    EXPECT_EQ(points[1].y, 15);

    struct Case {
        const char* why;
        // The grid covers 0..39 by 0..29, so 40 and 30 are the first coordinates outside. -1 must
        // be refused although -1 / 10 truncates to column 0.
        double xs, ys, xg, yg;
    } refused[] = {
        {"goal in a forbidden cell", 5, 5, 15, 5},
        {"goal left of the grid", 5, 5, -1, 5},
        {"goal past the right edge", 5, 5, 40, 5},
        {"goal below the grid", 5, 5, 5, 30},
        {"start outside", -5, 5, 5, 5},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(CallReal("mp_grid_path", {grid, double(path), c.xs, c.ys, c.xg, c.yg, 1}), 0) << c.why;
        // The three points are those of the successful search above; the path is shared by all the
        // refused cases.
        EXPECT_EQ(Points(path).size(), 3u) << c.why << ": the path keeps its points";
    }
    // Start and goal in one cell: two points.
    ASSERT_EQ(CallReal("mp_grid_path", {grid, double(path), 31, 21, 38, 29, 0}), 1);
    points = Points(path);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 31);
    EXPECT_EQ(points[1].y, 29);

    // A missing grid answers false; a missing path is reported and gives no result.
    EXPECT_EQ(CallReal("mp_grid_path", {grid + 5, double(path), 5, 5, 15, 15, 1}), 0);
    RValue r = Call("mp_grid_path", {Real(grid), Real(77), Real(5), Real(5), Real(15), Real(15), Real(1)});
    EXPECT_EQ(r.val.real, 0);
    EXPECT_TRUE(Reported("Trying to assign to a non-existing path.")) << LastError();
}

TEST_F(MpGrid, CellsRectanglesAndTheTable) {
    const double grid = Grid(100, 50, 5, 4, 20, 10);
    EXPECT_EQ(grid, 0);
    EXPECT_EQ(Grid(0, 0, 1, 1, 1, 1), 1);
    // (125 - 100) / 20 is column 1 and (179 - 100) / 20 column 3; (55 - 50) / 10 is row 0 and (79
    // - 50) / 10 row 2. Both end cells are included.
    CallReal("mp_grid_add_rectangle", {grid, 179, 79, 125, 55});  // corners in either order
    auto cells = Cells(grid, 5, 4);
    for (int32_t h = 0; h < 5; ++h)
        for (int32_t v = 0; v < 4; ++v)
            EXPECT_EQ(cells[size_t(h)][size_t(v)], h >= 1 && h <= 3 && v <= 2 ? -1 : 0) << h << "," << v;
    // Clamped to the grid; a rectangle left of it truncates towards the first column.
    CallReal("mp_grid_clear_rectangle", {grid, -1000, -1000, 145, 2000});
    cells = Cells(grid, 5, 4);
    EXPECT_EQ(cells[1][0], 0);
    EXPECT_EQ(cells[2][0], 0);
    EXPECT_EQ(cells[3][0], -1);
    CallReal("mp_grid_add_rectangle", {grid, 85, 50, 99, 55});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 0, 0}), -1) << "(85 - 100) / 20 truncates to column 0";
    CallReal("mp_grid_clear_all", {grid});
    CallReal("mp_grid_add_cell", {grid, 4, 3});
    CallReal("mp_grid_add_cell", {grid, 5, 3});  // outside: nothing
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 4, 3}), -1);
    CallReal("mp_grid_clear_cell", {grid, 4, 3});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 4, 3}), 0);
    // Outside the grid a cell reads as forbidden, the same answer that a grid id not in use gives
    // below.
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 5, 0}), -1) << "outside the grid";
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 0, -1}), -1);
    // Ids 0 and 1 exist at this point, so 2 is the first one past the end of the table.
    for (double missing : {-1.0, 2.0, 1e9}) EXPECT_EQ(CallReal("mp_grid_get_cell", {missing, 0, 0}), -1);

    // Destroyed ids are handed out again; built-ins on them do nothing.
    CallReal("mp_grid_destroy", {grid});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 0, 0}), -1);
    CallReal("mp_grid_add_cell", {grid, 0, 0});
    CallReal("mp_grid_draw", {grid});
    EXPECT_EQ(Grid(0, 0, 2, 2, 8, 8), 0);
}

TEST_F(MpGrid, SizesThatCannotWorkAreRefused) {
    struct Case {
        const char* why;
        double h, v, w, ht;
    } cases[] = {
        {"cell width 0", 4, 4, 0, 8},
        {"cell height below 1 truncates to 0", 4, 4, 8, 0.5},
        {"negative cell size", 4, 4, -8, 8},
        {"no columns", 0, 4, 8, 8},
        {"negative rows", 4, -3, 8, 8},
        {"a product past 32 bits", 100000, 100000, 1, 1},
        {"past the cell cap", 65536, 65536, 1, 1},
    };
    for (const Case& c : cases) {
        // Reset for each row, otherwise the error of an earlier row would satisfy the check for
        // this one.
        g_Script.errors.errorOccurred = false;
        EXPECT_EQ(Grid(0, 0, c.h, c.v, c.w, c.ht), -1) << c.why;
        EXPECT_TRUE(g_Script.errors.errorOccurred) << c.why << ": a runtime error";
    }
    // 4096 x 4096 is 16777216 cells. The id 0 also shows that the refused attempts above used up
    // no ids.
    EXPECT_EQ(Grid(0, 0, 4096, 4096, 1, 1), 0) << "the largest grid allowed";
    // Coordinates far outside a grid with a large reach: no overflow in the cell arithmetic.
    const double wide = Grid(2000000000, 2000000000, 2, 2, 1000000000, 1000000000);
    CallReal("mp_grid_add_rectangle", {wide, -3e9, -3e9, 3e38, 3e38});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {wide, 1, 1}), -1);
    const int32_t path = Path_Add();
    // (2147483647 - 2000000000) / 1000000000 truncates to 0, so the start lies in cell (0, 0),
    // which the rectangle has just marked.
    EXPECT_EQ(CallReal("mp_grid_path", {wide, double(path), 2147483647, 2147483647, 2000000000, 2000000000, 1}), 0)
        << "the start cell is forbidden";
}

TEST_F(MpGrid, InstancesMarkTheCellsTheyCover) {
    BoxSprite(0, 12, 12);
    MaskSprite(1, 20, 20, [](int32_t x, int32_t y) { return x == y; });  // a diagonal line
    Put(kThing, 5, 5, 0);    // covers 5..16: cells (0..1, 0..1) of 10-pixel cells
    CInstance* line = Put(kWall, 40, 0, 1, true);  // covers 40..59 x 0..19, set only on its diagonal
    const double grid = Grid(0, 0, 8, 3, 10, 10);
    CallReal("mp_grid_add_instances", {grid, double(kThing), 0});
    auto cells = Cells(grid, 8, 3);
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(cells[size_t(h)][size_t(v)], h <= 1 && v <= 1 ? -1 : 0) << h << "," << v;

    CallReal("mp_grid_clear_all", {grid});
    // Precise this time: the line's pixels run from (40, 0) to (59, 19), so they fall in cell (4,
    // 0) for the first ten and in cell (5, 1) for the rest.
    CallReal("mp_grid_add_instances", {grid, double(line->i_id), 1});
    cells = Cells(grid, 8, 3);
    EXPECT_EQ(cells[4][0], -1);
    EXPECT_EQ(cells[5][1], -1);
    EXPECT_EQ(cells[5][0], 0) << "precise: the mask misses that cell";
    EXPECT_EQ(cells[4][1], 0);
    // The grid is not cleared first, so the cell to watch is (5, 0), which the precise pass left
    // free.
    CallReal("mp_grid_add_instances", {grid, double(line->i_id), 0});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 5, 0}), -1) << "the whole box without precise";

    // Self, and every instance; a deactivated instance named by id is skipped.
    CallReal("mp_grid_clear_all", {grid});
    CInstance* self = Put(kPlayer, 71, 21, 0);
    // -1 needs a self, which is why this goes through Call with an instance. Its box 71..82 by
    // 21..32 reaches past the grid's right and bottom edges; the part inside still marks (7, 2).
    Call("mp_grid_add_instances", {Real(grid), Real(-1), Real(0)}, self);
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 7, 2}), -1);
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 0, 0}), 0);
    CallReal("mp_grid_clear_all", {grid});
    line->i_deactivated = true;
    CallReal("mp_grid_add_instances", {grid, double(line->i_id), 0});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 4, 0}), 0);
    // Active again so that -3 finds it. The three cells checked next belong to three different
    // instances: the thing, the line and self.
    line->i_deactivated = false;
    CallReal("mp_grid_add_instances", {grid, -3, 0});
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 0, 0}), -1);
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 5, 0}), -1);
    EXPECT_EQ(CallReal("mp_grid_get_cell", {grid, 7, 2}), -1);
}

TEST_F(MpGrid, CopiesIntoADsGrid) {
    const double grid = Grid(0, 0, 3, 2, 8, 8);
    CallReal("mp_grid_add_cell", {grid, 2, 1});
    const int32_t target = DsGrid_Create(3, 2);
    CDS_Grid* ds = DsGrid_FromIndex(target);
    ASSERT_NE(ds, nullptr);
    RValue seven{};
    RValue_InitReal(&seven, 7);
    // Filled with 7, a value no grid cell has, so a 0 found afterwards was written by the copy and
    // not left over.
    ds->SetAll(&seven);
    Call("mp_grid_to_ds_grid", {Real(grid), Real(target)});
    for (int32_t h = 0; h < 3; ++h)
        for (int32_t v = 0; v < 2; ++v) EXPECT_EQ(ds->Cell(h, v)->val.real, h == 2 && v == 1 ? -1 : 0) << h << "," << v;

    // 2 x 3 has the same number of cells as 3 x 2, so comparing the totals would not be enough to
    // refuse it.
    const int32_t other = DsGrid_Create(2, 3);
    Call("mp_grid_to_ds_grid", {Real(grid), Real(other)});
    EXPECT_TRUE(Reported("Error, grid sizes do not match (mp_grid_to_ds_grid) ")) << LastError();
    Call("mp_grid_to_ds_grid", {Real(grid), Real(99)});
    EXPECT_TRUE(Reported("Invalid source or destination grid")) << LastError();
    Call("mp_grid_to_ds_grid", {Real(grid + 3), Real(target)});
    EXPECT_TRUE(Reported("Invalid source or destination grid")) << LastError();
    // The ds grids belong to the global data state, which this fixture's own TearDown code does
    // not empty, so the test clears it itself.
    Data_ResetState();
}

}  // namespace
