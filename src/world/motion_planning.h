// Motion planning: grids of free and forbidden cells with a breadth-first search between two cells, a
// straight-line planner and a potential-field planner that steers around obstacles. The planners move an
// instance one step, or run the steps in advance into a path while the instance is put back. The grid
// table, the search queue and the potential settings live in g_World.paths.
//
// Grids need positive cell sizes and counts and hold at most 16,777,216 cells (a runtime error and -1
// otherwise); planning a whole path stops after 1,048,576 steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

constexpr int32_t kGridFree = 0;
constexpr int32_t kGridForbidden = -1;
// Grids larger than this many cells are refused: the cells are one block and a search touches them all.
constexpr int64_t kGridMaxCells = int64_t{1} << 24;

class CGrid {
public:
    // Sizes must have passed MPGrid_Create's checks; every cell starts free.
    CGrid(int32_t left, int32_t top, int32_t hCells, int32_t vCells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    bool InGrid(int64_t h, int64_t v) const { return h >= 0 && h < hCells && v >= 0 && v < vCells; }
    int32_t& Cell(int32_t h, int32_t v) { return cells[static_cast<size_t>(h) * static_cast<size_t>(vCells) + static_cast<size_t>(v)]; }
    // -1 outside the grid.
    int32_t GetCell(int32_t h, int32_t v) const;
    // Nothing outside the grid.
    void SetCell(int32_t h, int32_t v, int32_t value);
    void SetAll(int32_t value);
    // Every cell under the rectangle (corners in either order), clamped to the grid.
    void SetRectangle(float x1, float y1, float x2, float y2, int32_t value);
    // Cells under the bounding boxes of the selected instances become forbidden; with precise, only
    // cells the instance's shape meets.
    void AddInstances(CInstance* self, CInstance* other, int32_t selection, bool precise);
    // The breadth-first search from the start position's cell to the goal's; on success the path becomes
    // start, the cell centres on the way, goal. Untouched when the search fails.
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
    void Draw() const;

    int32_t left;
    int32_t top;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t hCells;
    int32_t vCells;
    std::vector<int32_t> cells;  // column by column: cell (h, v) is h * vCells + v

private:
    // The column or row of a coordinate (truncating division), before any clamping.
    int64_t Column(double x) const;
    int64_t Row(double y) const;
    void SetRange(int64_t h1, int64_t v1, int64_t h2, int64_t v2, int32_t value);
};

// ---- The grid table
// A new grid's id, or -1 after a runtime error when a cell size or count is not positive or the grid
// would be too large.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hCells, int32_t vCells, int32_t cellWidth, int32_t cellHeight);
// Null for an id that names no grid.
CGrid* MPGrid_Get(int32_t id);
void MPGrid_Destroy(int32_t id);
void MPGrid_FreeAll();

// ---- Planners. object -3 with checkAll means every instance is an obstacle, -3 without it solid ones;
// any other object (an object index or an instance id) makes its instances the obstacles.
bool MP_PlaceFree(CInstance* instance, float x, float y, int32_t object, bool checkAll);
// One step towards the goal; true when the goal was reached (or is within the step).
bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll);
bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll);
// The steps run in advance into the path (straight and open), the instance put back; true when the
// goal was reached.
bool MP_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t object, bool checkAll);
bool MP_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor,
                      int32_t object, bool checkAll);
// Each number raised to 1 when below it.
void MP_PotentialSettings(float maxTurn, float turnStep, float lookAhead, bool turnOnSpot);
// The direction from one point to another in degrees, 0 right and 90 up.
float MP_PointDirection(float x1, float y1, float x2, float y2);
