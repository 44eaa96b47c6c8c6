// The geometry built-ins against tables of cases: corners and edges exactly on the boundary, corners
// given in reverse, degenerate triangles and rectangles that only touch.
#include "world_fixture.h"

namespace {

using namespace worldtest;

// Calls the geometry built-ins by name with plain numbers and compares the result with the one
// each table row expects. A row holds the built-in's name, its arguments in call order, the result
// and the reason, which is printed when the row fails. Check plays a table through CallReal, and
// each test covers one built-in, mostly at its boundaries, where an inclusive and a strict
// comparison differ. The point tests give 0 or 1; the rectangle tests give 0 for apart, 1 for
// wholly within and 2 for a partial hit.
struct GeometryCase {
    const char* name;
    std::vector<double> args;
    double expected;
    const char* why;
};

class GeometryBuiltins : public WorldTest {
protected:
    // Uses EXPECT and not ASSERT, so one failing row does not hide those after it. Exact
    // comparison of doubles is fine because the results are the whole numbers 0, 1 and 2.
    void Check(const std::vector<GeometryCase>& cases) {
        for (const GeometryCase& c : cases) EXPECT_EQ(CallReal(c.name, c.args), c.expected) << c.name << ": " << c.why;
    }
};

// All four edges belong to the rectangle, and the corners are not sorted first. With corners
// (10,10) and (0,0), x = 5 would have to be at least 10 and at most 0, so nothing can match.
TEST_F(GeometryBuiltins, PointInRectangleTakesTheCornersAsGiven) {
    Check({
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1, "inside"},
        {"point_in_rectangle", {0, 0, 0, 0, 10, 10}, 1, "on the first corner"},
        {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1, "on the second corner"},
        {"point_in_rectangle", {10, 5, 0, 0, 10, 10}, 1, "on the right edge"},
        {"point_in_rectangle", {10.001, 5, 0, 0, 10, 10}, 0, "just past the right edge"},
        {"point_in_rectangle", {5, -0.001, 0, 0, 10, 10}, 0, "just above"},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0, "corners in reverse: nothing is inside"},
        {"point_in_rectangle", {3, 3, 3, 3, 3, 3}, 1, "a rectangle of one point holds that point"},
    });
}

// Write the point as the first vertex plus a share of each edge leaving it: both shares may be 0,
// but their sum must stay below 1. The point (2,2) has shares 0.2 and 0.2 and is inside; (5,5) has
// 0.5 and 0.5, and the second vertex has 1 and 0, so both reach 1 and fail.
TEST_F(GeometryBuiltins, PointInTriangleAcceptsTwoEdgesAndRejectsTheThird) {
    // Vertices (0,0), (10,0), (0,10): the edge from (10,0) to (0,10) is the one that fails.
    Check({
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1, "inside"},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1, "on the first vertex"},
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1, "on the edge from the first to the second vertex"},
        {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1, "on the edge from the first to the third vertex"},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0, "on the edge between the second and third vertices"},
        {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0, "on the second vertex"},
        {"point_in_triangle", {6, 6, 0, 0, 10, 0, 0, 10}, 0, "outside the long edge"},
        {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0, "left of the triangle"},
        {"point_in_triangle", {2, 2, 0, 0, 0, 10, 10, 0}, 1, "the other winding"},
        // Collinear vertices: k is infinite and every point fails, on the line or off it.
        {"point_in_triangle", {0, 0, 0, 0, 5, 5, 10, 10}, 0, "degenerate, on a vertex"},
        {"point_in_triangle", {3, 3, 0, 0, 5, 5, 10, 10}, 0, "degenerate, on the line"},
        {"point_in_triangle", {3, 4, 0, 0, 5, 5, 10, 10}, 0, "degenerate, off the line"},
        {"point_in_triangle", {1, 1, 1, 1, 1, 1, 1, 1}, 0, "all vertices at one point"},
    });
}

// The rim counts: (3,4) lies at distance 5 exactly, since 9 + 16 = 25, while (3,4.01) gives
// 25.0801. The row with radius -1 guards the sign: comparing squares alone would accept the
// centre, as 0 is less than 1.
TEST_F(GeometryBuiltins, PointInCircleIncludesItsRim) {
    Check({
        {"point_in_circle", {3, 4, 0, 0, 5}, 1, "exactly at the radius"},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0, "just past the radius"},
        {"point_in_circle", {0, 0, 0, 0, 0}, 1, "a circle of radius 0 holds its centre"},
        {"point_in_circle", {0, 0, 0, 0, -1}, 0, "a negative radius holds nothing"},
    });
}

// The first four arguments are the source and the last four the destination, and the order
// matters: 1 means the source lies within the destination, while the opposite nesting gives 2.
// Unlike in point_in_rectangle, reversed corners still work here. Touching counts as overlapping.
TEST_F(GeometryBuiltins, RectangleInRectangleTellsWithinFromOverlapping) {
    Check({
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1, "a rectangle with itself"},
        {"rectangle_in_rectangle", {2, 2, 8, 8, 0, 0, 10, 10}, 1, "within"},
        {"rectangle_in_rectangle", {8, 8, 2, 2, 10, 10, 0, 0}, 1, "within, both given in reverse"},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 8, 8}, 2, "the destination within the source"},
        {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2, "sharing only an edge"},
        {"rectangle_in_rectangle", {10, 10, 20, 20, 0, 0, 10, 10}, 2, "sharing only a corner"},
        {"rectangle_in_rectangle", {-5, 4, 15, 6, 0, 0, 10, 10}, 2, "a bar crossing with no corner inside either"},
        {"rectangle_in_rectangle", {10.5, 0, 20, 10, 0, 0, 10, 10}, 0, "apart by half a pixel"},
        {"rectangle_in_rectangle", {0, 11, 10, 20, 0, 0, 10, 10}, 0, "apart vertically"},
    });
}

// Four corners inside give 1, one to three give 2 and none gives 0, even where the shapes overlap.
// For the rectangle (1,1) to (8,8), three corners have x + y below 10 and the fourth has 16, so
// the result is 2. The flat rectangle has each of its two points twice, all on an accepted edge,
// which makes four.
TEST_F(GeometryBuiltins, RectangleInTriangleCountsOnlyCorners) {
    Check({
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1, "all four corners inside"},
        {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2, "some corners inside"},
        {"rectangle_in_triangle", {0, 0, 100, 100, 40, 40, 60, 40, 40, 60}, 0, "a small triangle inside a large rectangle"},
        {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0, "apart"},
        {"rectangle_in_triangle", {0, 0, 5, 0, 0, 0, 10, 0, 0, 10}, 1, "a flat rectangle along the first edge"},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 5, 5, 10, 10}, 0, "a degenerate triangle holds no corner"},
    });
}

// The point of the rectangle nearest the centre decides between 0 and a hit; the corners then
// decide between 1 and 2. For x from 5 to 20 the nearest point is (5,0), exactly at the radius, so
// it is a hit, but the corners lie outside and the result is 2. For the box starting at (4,4) the
// squared distance is 32, above 25, so it is 0.
TEST_F(GeometryBuiltins, RectangleInCircleUsesTheNearestPointThenTheCorners) {
    Check({
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1, "wholly inside"},
        {"rectangle_in_circle", {-3, -4, 3, 4, 0, 0, 5}, 1, "corners exactly on the rim"},
        {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 5}, 2, "the circle inside the rectangle"},
        {"rectangle_in_circle", {5, -10, 20, 10, 0, 0, 5}, 2, "nearest point exactly at the radius, corners outside"},
        {"rectangle_in_circle", {5.01, -10, 20, 10, 0, 0, 5}, 0, "just apart"},
        {"rectangle_in_circle", {4, 4, 10, 10, 0, 0, 5}, 0, "the corner nearest the centre outside"},
        // Reversed x: the nearest x is always the second x (10), so the box seems 10 away.
        {"rectangle_in_circle", {-10, -1, 10, 1, 0, 0, 5}, 2, "x in order"},
        {"rectangle_in_circle", {10, -1, -10, 1, 0, 0, 5}, 0, "x in reverse"},
    });
}

// Floats near 0.1 are about 7.5e-9 apart, so adding 1e-9 does not reach the next one. If the
// arguments were compared as doubles, the first check would give 0.
TEST_F(GeometryBuiltins, ArgumentsAreSinglePrecision) {
    // 0.1 + 1e-9 lies past 0.1 in double precision but reads as the same float: on the edge, inside.
    EXPECT_EQ(CallReal("point_in_rectangle", {0.1 + 1e-9, 0, 0, 0, 0.1, 0}), 1);
    // Missing arguments read as 0: the point (0, 0) lies in the circle of radius 0 at (0, 0).
    EXPECT_EQ(CallReal("point_in_circle", {}), 1);
}

}  // namespace
