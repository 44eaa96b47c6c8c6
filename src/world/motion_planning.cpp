// Motion-planning grids, their search, and the linear and potential-field planners.
#include "world/motion_planning.h"

#include <algorithm>
#include <cmath>

#include "graphics/draw_shapes.h"
#include "platform/pi.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/runtime_error.h"
#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/path.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

// Finds ways around obstacles in two forms. Grids live in a table of owned pointers addressed by
// id, and a search writes its step counts into the grid's own cells, follows them back from the
// goal and turns them back into free cells at the end. The planners work on a live instance
// instead: a step tests the place ahead and moves the instance, and a path run repeats that step,
// collects the positions and then puts the instance back. Grids, search queue and steering
// settings share one state object, so one search must finish before another begins.
constexpr uint32_t kGridDrawForbidden = 255;
constexpr uint32_t kGridDrawFree = 32768;
// A planner that keeps moving without reaching its goal or giving up stops after this many steps.
constexpr int32_t kPlannerMaxSteps = 1 << 20;

WorldPathState& State() { return g_World.paths; }

// ---- The search queue: one ring of cell indices, doubled when it would fill.
void Queue_Reset() {
    // The vector keeps its size between searches; the three counters alone decide what is queued.
    // Anything a search left behind when it stopped at its goal is dropped here.
    WorldPathState& s = State();
    s.queueRead = s.queueWrite = s.queueCount = 0;
}

// Appends at the write end of the ring. Between calls queueWrite equals (queueRead + queueCount)
// modulo the size, and growing has to restore that relation.
void Queue_Push(int32_t cell) {
    WorldPathState& s = State();
    if (s.queue.empty()) s.queue.assign(4096, 0);
    const int32_t capacity = static_cast<int32_t>(s.queue.size());
    // Growth starts one slot before the ring is full, so after a push the two positions coincide
    // only when the queue is empty. With 4096 slots, the push that finds 4095 cells waiting
    // doubles the ring to 8192.
    if (s.queueCount >= capacity - 1) {
        std::vector<int32_t> grown(static_cast<size_t>(capacity) * 2, 0);
        // Copies in queue order rather than slot order, which unwraps the ring: the oldest cell
        // lands in slot 0. The positions below depend on this, with reading restarting at 0 and
        // writing right after the last copied cell.
        for (int32_t i = 0; i < s.queueCount; ++i) grown[static_cast<size_t>(i)] = s.queue[static_cast<size_t>((s.queueRead + i) % capacity)];
        s.queue.swap(grown);
        s.queueRead = 0;
        s.queueWrite = s.queueCount;
    }
    s.queue[static_cast<size_t>(s.queueWrite)] = cell;
    s.queueWrite = (s.queueWrite + 1) % static_cast<int32_t>(s.queue.size());
    ++s.queueCount;
}

int32_t Queue_Pop() {
    WorldPathState& s = State();
    // -1 cannot be confused with a cell, since cell indices start at 0. FindPath checks the count
    // before popping and so does not test for it.
    if (s.queueCount == 0) return -1;
    int32_t cell = s.queue[static_cast<size_t>(s.queueRead)];
    s.queueRead = (s.queueRead + 1) % static_cast<int32_t>(s.queue.size());
    --s.queueCount;
    return cell;
}

// A coordinate truncated to a whole number that fits 64-bit arithmetic on grid sizes.
int64_t Whole(double value) {
    // NaN has no integer value and converting it is undefined, so it counts as 0. The clamp below
    // does the same job for infinities and huge values, and leaves room to subtract a grid's
    // origin afterwards.
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(value), -1e15, 1e15));
}

float Distance(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// How far the tried direction turns away from the current one, in degrees (0..180).
float AngleDifference(float current, float tried) {
    // 360 is more than any real difference, which is at most 180, so TryDirection refuses a
    // non-finite direction as long as the turn limit is below 360.
    if (!std::isfinite(current) || !std::isfinite(tried)) return 360.0f;
    tried = std::fmod(tried, 360.0f);
    while (tried <= 0.0f) tried += 360.0f;
    while (tried >= 360.0f) tried -= 360.0f;
    while (current < 0.0f) current += 360.0f;
    // Takes the shorter way round the circle. For 350 against 10 the plain difference is 340, so
    // the result is 20.
    auto difference = [&] {
        float d = std::fabs(current - tried);
        return d > 180.0f ? 360.0f - d : d;
    };
    float d = difference();
    // Brings current below 360 and measures again after each subtraction, so the value returned
    // belongs to the reduced angle. For 370 against 10 the first measurement is dropped and the
    // result is 0.
    while (current >= 360.0f) {
        current -= 360.0f;
        d = difference();
    }
    return d;
}

// Moves the instance one step in direction d when the look-ahead point and the step point are free.
bool TryDirection(CInstance* instance, float d, float stepSize, int32_t object, bool checkAll) {
    const WorldPathState& s = State();
    // The turn is measured from the direction the instance has now, not from the direction of the
    // goal. This is what makes it steer gradually, and it also spares the collision tests for
    // refused directions.
    if (AngleDifference(instance->i_direction, d) > s.potentialMaxTurn) return false;
    const double radians = d * (kPiFloat / 180.0f);
    const float c = static_cast<float>(std::cos(radians)), sn = static_cast<float>(std::sin(radians));
    const float x = instance->i_x, y = instance->i_y;
    // The far point is tested first, so an obstacle ahead turns the instance before it touches it.
    // With a step of 4 and a look-ahead of 3, direction 90 tests 12 above and then 4 above; the
    // sine is subtracted because y grows downwards. The points between are not tested.
    if (!MP_PlaceFree(instance, x + c * s.potentialLookAhead * stepSize, y - sn * s.potentialLookAhead * stepSize,
                      object, checkAll))
        return false;
    const float nx = x + c * stepSize, ny = y - sn * stepSize;
    if (!MP_PlaceFree(instance, nx, ny, object, checkAll)) return false;
    Instance_SetDirection(instance, d);
    Instance_SetPosition(instance, nx, ny);
    return true;
}

// Remembers where an instance stood so that a path run can move it for real, collision tests
// included, and undo that afterwards. It must be built before the first step.
struct SavedPlace {
    float x, y, direction;
    explicit SavedPlace(const CInstance* i) : x(i->i_x), y(i->i_y), direction(i->i_direction) {}
    void Restore(CInstance* i) const {
        Instance_SetPosition(i, x, y);
        Instance_SetDirection(i, direction);
    }
};

// A plan's points, kept aside and handed to the path once, with the length the path will compute.
struct Plan {
    std::vector<PathPoint> points;
    float length = 0.0f;
    void Add(float x, float y) {
        // The first point adds no length. Adding (0, 0) and then (3, 4) gives 5; adding (3, 4)
        // once more leaves it at 5, which is how MP_PotentialPath notices that the instance stands
        // still.
        if (!points.empty()) length += Distance(points.back().x, points.back().y, x, y);
        points.push_back({x, y, 100.0f});
    }
};

}  // namespace

// ---- Grids --------------------------------------------------------------------------------------------------

CGrid::CGrid(int32_t left_, int32_t top_, int32_t hCells_, int32_t vCells_, int32_t cellWidth_, int32_t cellHeight_)
    : left(left_), top(top_), cellWidth(cellWidth_), cellHeight(cellHeight_), hCells(hCells_), vCells(vCells_),
      cells(static_cast<size_t>(hCells_) * static_cast<size_t>(vCells_), kGridFree) {}

int32_t CGrid::GetCell(int32_t h, int32_t v) const {
    if (!InGrid(h, v)) return kGridForbidden;
    return cells[static_cast<size_t>(h) * static_cast<size_t>(vCells) + static_cast<size_t>(v)];
}

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
    if (InGrid(h, v)) Cell(h, v) = value;
}

void CGrid::SetAll(int32_t value) { std::fill(cells.begin(), cells.end(), value); }

// The 64-bit result may lie far outside the grid, so callers clamp it before using it as an index.
// With left 32 and cells 16 wide, x 79.9 becomes 79, then 47 / 16, column 2.
int64_t CGrid::Column(double x) const { return (Whole(x) - left) / cellWidth; }
int64_t CGrid::Row(double y) const { return (Whole(y) - top) / cellHeight; }

void CGrid::SetRange(int64_t h1, int64_t v1, int64_t h2, int64_t v2, int32_t value) {
    // Clamping comes before the loops because Cell does not check its arguments. With 10 columns,
    // 8 to 12 becomes 8 to 9; a range wholly outside ends up with its end before its start and
    // sets nothing.
    h1 = std::max<int64_t>(h1, 0);
    v1 = std::max<int64_t>(v1, 0);
    h2 = std::min<int64_t>(h2, hCells - 1);
    v2 = std::min<int64_t>(v2, vCells - 1);
    for (int64_t h = h1; h <= h2; ++h)
        for (int64_t v = v1; v <= v2; ++v) Cell(static_cast<int32_t>(h), static_cast<int32_t>(v)) = value;
}

void CGrid::SetRectangle(float x1, float y1, float x2, float y2, int32_t value) {
    SetRange(Column(std::min(x1, x2)), Row(std::min(y1, y2)), Column(std::max(x1, x2)), Row(std::max(y1, y2)), value);
}

void CGrid::AddInstances(CInstance* self, CInstance* other, int32_t selection, bool precise) {
    auto add = [&](CInstance* instance) {
        if (!instance) return true;
        const InstanceBox& box = Instance_GetBoundingBox(instance);
        // Clamped here as well as in SetRange, because the precise branch below calls Cell
        // directly.
        int64_t h1 = std::max<int64_t>(Column(box.left), 0), v1 = std::max<int64_t>(Row(box.top), 0);
        int64_t h2 = std::min<int64_t>(Column(box.right), hCells - 1), v2 = std::min<int64_t>(Row(box.bottom), vCells - 1);
        if (!precise) {
            SetRange(h1, v1, h2, v2, kGridForbidden);
            return true;
        }
        for (int64_t h = h1; h <= h2; ++h) {
            for (int64_t v = v1; v <= v2; ++v) {
                int32_t& cell = Cell(static_cast<int32_t>(h), static_cast<int32_t>(v));
                // A cell that is already forbidden cannot change, so the shape test is skipped for
                // it. This pays off when many instances overlap.
                if (cell == kGridForbidden) continue;
                const double x1 = left + static_cast<double>(h) * cellWidth, y1 = top + static_cast<double>(v) * cellHeight;
                // The tested rectangle stops one short of the next cell. A cell 16 wide starting
                // at 32 is tested from 32 to 47, so a shape touching 48 does not block it through
                // a shared edge.
                if (Instance_CollisionRectangle(instance, static_cast<float>(x1), static_cast<float>(y1),
                                                 static_cast<float>(x1 + cellWidth - 1),
                                                 static_cast<float>(y1 + cellHeight - 1), true))
                    cell = kGridForbidden;
            }
        }
        return true;
    };
    if (selection == kSelectSelf) add(self);
    else if (selection == kSelectOther) add(other);
    else if (selection >= kFirstInstanceId) {
        // An instance named by id is skipped when it is missing, marked or deactivated. The self
        // and other selections above go through without that check, apart from null.
        CInstance* instance = Instance_Find(selection);
        if (instance && !instance->i_marked && !instance->i_deactivated) add(instance);
    } else Command_ForEachSelected(selection, add);
}

// Works in three stages: flood outwards from the start writing step counts into the cells, walk
// back from the goal along falling counts, then clear the counts. The refusals at the top return
// before any cell is written, so they need no clearing.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    if (!path) return false;
    Queue_Reset();
    // The sums are 64-bit because the far edge of a grid can exceed 32 bits. The far edge itself
    // is outside: ten cells of 16 from 0 accept 0 to 159. Passing this test also makes the offsets
    // below non-negative, so the divisions give valid cells.
    auto inside = [this](int64_t x, int64_t y) {
        return x >= left && x < left + int64_t{cellWidth} * hCells && y >= top && y < top + int64_t{cellHeight} * vCells;
    };
    if (!inside(xs, ys) || !inside(xg, yg)) return false;
    const int32_t hs = static_cast<int32_t>((int64_t{xs} - left) / cellWidth), vs = static_cast<int32_t>((int64_t{ys} - top) / cellHeight);
    const int32_t hg = static_cast<int32_t>((int64_t{xg} - left) / cellWidth), vg = static_cast<int32_t>((int64_t{yg} - top) / cellHeight);
    if (Cell(hs, vs) == kGridForbidden || Cell(hg, vg) == kGridForbidden) return false;

    // The index uses the same column-by-column layout as Cell, and fits 32 bits because of the
    // cell limit checked in MPGrid_Create.
    const int32_t goal = hg * vCells + vg;
    // Counts start at 1 because 0 means free; a marked start would otherwise be entered again. A
    // cell reached after k steps holds k + 1.
    Cell(hs, vs) = 1;
    Queue_Push(hs * vCells + vs);
    bool found = false;
    while (State().queueCount > 0) {
        const int32_t index = Queue_Pop();
        // If start and goal share a cell, the first pop ends the search and the path is just the
        // two given positions.
        if (index == goal) {
            found = true;
            break;
        }
        // Reverses the index layout: with 10 rows, index 37 is column 3, row 7.
        const int32_t h = index / vCells, v = index % vCells;
        const int32_t n = cells[static_cast<size_t>(index)] + 1;
        // Open means free and not yet reached, since a reached cell holds a positive count. The
        // bounds test must come first because Cell does not check.
        auto open = [&](int32_t ch, int32_t cv) { return InGrid(ch, cv) && Cell(ch, cv) == kGridFree; };
        // All eight neighbours are examined before any is entered. Entering a side cell marks it,
        // and the diagonal conditions below would then see it as closed.
        const bool l = open(h - 1, v), r = open(h + 1, v), u = open(h, v - 1), d = open(h, v + 1);
        const bool dl = open(h - 1, v + 1), ul = open(h - 1, v - 1), dr = open(h + 1, v + 1), ur = open(h + 1, v - 1);
        auto enter = [&](int32_t ch, int32_t cv) {
            Cell(ch, cv) = n;
            Queue_Push(ch * vCells + cv);
        };
        if (l) enter(h - 1, v);
        if (r) enter(h + 1, v);
        if (u) enter(h, v - 1);
        if (d) enter(h, v + 1);
        if (allowDiagonal) {
            // A diagonal move needs both side cells it passes between to be open too, which keeps
            // it from cutting a blocked corner. It costs one step, the same as a straight move.
            if (dl && d && l) enter(h - 1, v + 1);
            if (ul && u && l) enter(h - 1, v - 1);
            if (dr && d && r) enter(h + 1, v + 1);
            if (ur && u && r) enter(h + 1, v - 1);
        }
    }

    if (found) {
        std::vector<PathPoint> points;
        points.push_back({static_cast<float>(xg), static_cast<float>(yg), 100.0f});
        int32_t h = hg, v = vg;
        // Walks from goal to start by looking for a neighbour whose count is one lower. For three
        // cells in a row counted 1, 2, 3 it wants 2 and then 1.
        while (h != hs || v != vs) {
            const int32_t want = Cell(h, v) - 1;
            auto holds = [&](int32_t ch, int32_t cv) { return InGrid(ch, cv) && Cell(ch, cv) == want; };
            // Straight neighbours are tried before diagonal ones, so where both are one step
            // nearer the straight one is taken.
            static constexpr int32_t kOrthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            static constexpr int32_t kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            bool stepped = false;
            for (const auto& o : kOrthogonal) {
                if (holds(h + o[0], v + o[1])) {
                    h += o[0], v += o[1], stepped = true;
                    break;
                }
            }
            if (!stepped && allowDiagonal) {
                for (const auto& o : kDiagonal) {
                    if (holds(h + o[0], v + o[1])) {
                        h += o[0], v += o[1], stepped = true;
                        break;
                    }
                }
            }
            if (!stepped) break;  // cannot happen: every reached cell has a neighbour one nearer the start
            // The start cell's centre is left out because the exact start position is added after
            // the loop.
            if (h == hs && v == vs) break;
            // The middle of the cell, with halves rounded down: left 32, column 2 and width 16
            // give 32 + 32 + 8 = 72.
            points.push_back({static_cast<float>(left + int64_t{h} * cellWidth + cellWidth / 2),
                              static_cast<float>(top + int64_t{v} * cellHeight + cellHeight / 2), 100.0f});
        }
        points.push_back({static_cast<float>(xs), static_cast<float>(ys), 100.0f});
        // The points were gathered from the goal backwards, and the path has to run from the
        // start.
        std::reverse(points.begin(), points.end());
        path->SetPoints(std::move(points), kPathStraight, false);
    }
    // Runs after a failed search too. Counts left in place would look like closed cells to the
    // next search.
    for (int32_t& cell : cells)
        if (cell > 0) cell = kGridFree;
    return found;
}

void CGrid::Draw() const {
    for (int32_t h = 0; h < hCells; ++h) {
        for (int32_t v = 0; v < vCells; ++v) {
            const uint32_t colour = GetCell(h, v) == kGridForbidden ? kGridDrawForbidden : kGridDrawFree;
            // Computed in doubles so that column times width cannot overflow. Unlike the collision
            // rectangles in AddInstances, the drawn ones reach the next cell's edge.
            const double x1 = left + static_cast<double>(h) * cellWidth, y1 = top + static_cast<double>(v) * cellHeight;
            Draw_RectangleColor(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x1 + cellWidth),
                                static_cast<float>(y1 + cellHeight), colour, colour, colour, colour, false);
        }
    }
}

// ---- The grid table -------------------------------------------------------------------------------------------

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hCells, int32_t vCells, int32_t cellWidth, int32_t cellHeight) {
    // Cell sizes are divisors in Column, Row and FindPath, so zero has to be refused here; the
    // grid itself does not check again.
    if (cellWidth <= 0 || cellHeight <= 0) {
        Code_RuntimeError("mp_grid_create: the cell width and height must be above 0", false);
        return -1;
    }
    if (hCells <= 0 || vCells <= 0) {
        Code_RuntimeError("mp_grid_create: the numbers of cells must be above 0", false);
        return -1;
    }
    // Multiplied in 64 bits, since two large counts could overflow 32 bits and slip under the
    // limit.
    if (int64_t{hCells} * vCells > kGridMaxCells) {
        Code_RuntimeError("mp_grid_create: the grid holds too many cells", false);
        return -1;
    }
    std::vector<CGrid*>& grids = State().grids;
    auto grid = new CGrid(left, top, hCells, vCells, cellWidth, cellHeight);
    // The lowest freed id is used again: with grids 0, 1 and 2, destroying 1 makes the next grid
    // 1. An id kept after destruction can therefore come to name a different grid.
    auto empty = std::find(grids.begin(), grids.end(), nullptr);
    if (empty != grids.end()) {
        *empty = grid;
        return static_cast<int32_t>(empty - grids.begin());
    }
    grids.push_back(grid);
    return static_cast<int32_t>(grids.size()) - 1;
}

CGrid* MPGrid_Get(int32_t id) {
    const std::vector<CGrid*>& grids = State().grids;
    // A destroyed grid's slot holds null, so its id gives the same answer as one out of range.
    return id >= 0 && static_cast<size_t>(id) < grids.size() ? grids[static_cast<size_t>(id)] : nullptr;
}

void MPGrid_Destroy(int32_t id) {
    CGrid* grid = MPGrid_Get(id);
    if (!grid) return;
    delete grid;
    // The slot is emptied rather than removed, because erasing it would shift the ids of all later
    // grids.
    State().grids[static_cast<size_t>(id)] = nullptr;
}

void MPGrid_FreeAll() {
    for (CGrid* grid : State().grids) delete grid;
    State().grids.clear();
    State().grids.shrink_to_fit();
    State().queue.clear();
    State().queue.shrink_to_fit();
    // The positions must go back to 0 along with the storage. The next push allocates a fresh ring
    // of 4096, and an old write position could lie beyond it.
    Queue_Reset();
}

// ---- Planners -------------------------------------------------------------------------------------------------

float MP_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    // Vertical directions are settled without the arctangent: downwards is 270, upwards 90, and
    // two equal points give 0.
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const float d = static_cast<float>(std::atan2(dy, dx) * 180.0 / kPiFloat);
    // With y growing downwards the arctangent turns the other way, so it is mirrored. A step of
    // (1, 1) yields 45 and becomes 315; (1, -1) yields -45 and becomes 45.
    return d <= 0.0f ? -d : 360.0f - d;
}

bool MP_PlaceFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    if (object == kSelectAll) return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
    // checkAll has no influence once a particular object is named.
    return !Command_PlaceMeeting(instance, object, x, y);
}

bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll) {
    if (!instance) return false;
    const float ix = instance->i_x, iy = instance->i_y;
    if (ix == x && iy == y) return true;
    const float dist = Distance(ix, iy, x, y);
    float tx = x, ty = y;
    bool reached = true;
    // A step that covers the distance lands exactly on the goal, so no rounding is left over.
    // Otherwise the move is scaled: from (0, 0) to (30, 40) with step 10 the distance is 50 and
    // the target is (6, 8).
    if (!(stepSize >= dist)) {
        tx = ix + (x - ix) * stepSize / dist;
        ty = iy + (y - iy) * stepSize / dist;
        reached = false;
    }
    // A blocked step changes neither position nor direction. The return value depends on distance
    // alone, so true can come back without a move when the goal is in reach but not free.
    if (MP_PlaceFree(instance, tx, ty, object, checkAll)) {
        Instance_SetDirection(instance, MP_PointDirection(ix, iy, tx, ty));
        Instance_SetPosition(instance, tx, ty);
    }
    return reached;
}

bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll) {
    if (!instance) return false;
    const float ix = instance->i_x, iy = instance->i_y;
    if (ix == x && iy == y) return true;
    const float dist = Distance(ix, iy, x, y);
    // In the last step the turn limit and look-ahead are not applied; the goal's own place is all
    // that is tested.
    if (stepSize >= dist) {
        if (MP_PlaceFree(instance, x, y, object, checkAll)) {
            Instance_SetDirection(instance, MP_PointDirection(ix, iy, x, y));
            Instance_SetPosition(instance, x, y);
        }
        return true;
    }
    const WorldPathState& s = State();
    const float goal = MP_PointDirection(ix, iy, x, y);
    // Fans out from the goal direction on alternate sides and takes the first direction that
    // works, so the smallest detour wins. With a turn step of 10 it tries goal, goal - 10, goal +
    // 10, goal - 20 and so on up to 170 either way.
    for (float m = 0.0f; m < 180.0f; m += s.potentialTurnStep) {
        if (TryDirection(instance, goal - m, stepSize, object, checkAll)) return false;
        if (TryDirection(instance, goal + m, stepSize, object, checkAll)) return false;
    }
    // With no usable direction the instance may turn where it stands. The next call then measures
    // the turn limit from the new direction and can reach others.
    if (s.potentialOnSpot) Instance_SetDirection(instance, instance->i_direction + s.potentialMaxTurn);
    return false;
}

bool MP_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t object, bool checkAll) {
    // Written as a negated comparison so that a NaN step is refused too. The path is left
    // untouched in this case.
    if (!instance || !path || !(stepSize > 0.0f)) return false;
    const SavedPlace saved(instance);
    Plan plan;
    bool reached = false;
    for (int32_t step = 0; step < kPlannerMaxSteps; ++step) {
        const float px = instance->i_x, py = instance->i_y;
        // Records the position before each step, so the start is the first point and a blocked run
        // still holds the last place reached.
        plan.Add(px, py);
        if (MP_LinearStep(instance, x, y, stepSize, object, checkAll)) {
            plan.Add(x, y);
            reached = true;
            break;
        }
        // No movement means the straight way is blocked, and repeating the same step would give
        // the same result.
        if (instance->i_x == px && instance->i_y == py) break;
    }
    // The path is replaced on failure as well, with the part that could be walked.
    path->SetPoints(std::move(plan.points), kPathStraight, false);
    saved.Restore(instance);
    return reached;
}

bool MP_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor,
                      int32_t object, bool checkAll) {
    if (!instance || !path || !(factor >= 1.0f) || !(stepSize > 0.0f)) return false;
    const SavedPlace saved(instance);
    Plan plan;
    plan.Add(instance->i_x, instance->i_y);
    // Limits the detour: 100 away with a factor of 4 allows 400 of travel before the planner gives
    // up.
    const float limit = Distance(instance->i_x, instance->i_y, x, y) * factor;
    float previousLength = plan.length;
    int32_t unchanged = 0;
    bool reached = false;
    for (int32_t step = 0; step < kPlannerMaxSteps; ++step) {
        if (MP_PotentialStep(instance, x, y, stepSize, object, checkAll)) {
            plan.Add(x, y);
            reached = true;
            break;
        }
        plan.Add(instance->i_x, instance->i_y);
        if (plan.length > limit) break;
        // Counts steps in a row that added no length, such as turns on the spot. These must be
        // tolerated for a while: with a maximum turn of 30 a full circle takes 12 of them. The run
        // ends at the 101st.
        unchanged = plan.length == previousLength ? unchanged + 1 : 0;
        previousLength = plan.length;
        if (unchanged > 100) break;
    }
    path->SetPoints(std::move(plan.points), kPathStraight, false);
    saved.Restore(instance);
    return reached;
}

void MP_PotentialSettings(float maxTurn, float turnStep, float lookAhead, bool turnOnSpot) {
    // NaN is raised too: a turn step of NaN would never end the fan of directions.
    WorldPathState& s = State();
    s.potentialMaxTurn = maxTurn >= 1.0f ? maxTurn : 1.0f;
    s.potentialTurnStep = turnStep >= 1.0f ? turnStep : 1.0f;
    // At 1 or more the look-ahead point lies at or beyond the step itself, so the far test is not
    // nearer than the near one. There is no upper limit on any of the three numbers.
    s.potentialLookAhead = lookAhead >= 1.0f ? lookAhead : 1.0f;
    s.potentialOnSpot = turnOnSpot;
}
