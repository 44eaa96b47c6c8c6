// Paths, their computed points and the path list with the PATH chunk.
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "graphics/primitive_builder.h"
#include "platform/little_endian.h"
#include "platform/pi.h"
#include "script/runtime_error.h"
#include "world/world_file.h"
#include "world/world_state.h"

namespace {

// The primitive kind Draw hands to Draw_PrimitiveBegin, so that each vertex joins to the one
// before it.
constexpr int32_t kLineStrip = 3;

std::vector<CPath*>& Paths() { return g_World.paths.paths; }
// Parallel to Paths(): one name per slot, so whatever grows, clears or resizes one list must do
// the same to the other.
std::vector<std::string>& Names() { return g_World.paths.names; }

float DistanceSquared(const PathComputedPoint& a, const PathComputedPoint& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Averages the speed as well as the position, so speed blends along a smoothed corner. The
// distance stays 0 until ComputeLength fills it in.
PathComputedPoint Mid(const PathComputedPoint& a, const PathComputedPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

PathComputedPoint FromControl(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

}  // namespace

// ---- Computed points ----------------------------------------------------------------------------------------

void CPath::AddComputed(float x, float y, float speed) { m_computed.push_back({x, y, speed, 0.0f}); }

// A closed path repeats its first point at the end, which gives the closing side its own segment
// and its share of the length.
void CPath::ComputeStraight() {
    for (const PathPoint& p : m_points) AddComputed(p.x, p.y, p.speed);
    if (m_closed && !m_points.empty()) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Halves the quadratic curve from s to e with control point k, adding points in travel order: left
// half, middle, right half. ComputeLength needs that order. The ends s and e are never added here,
// and a depth of d yields at most 2^d - 1 points.
void CPath::Subdivide(const PathComputedPoint& s, const PathComputedPoint& k, const PathComputedPoint& e,
                      int32_t depth) {
    if (depth <= 0) return;
    // The curve's point at its halfway parameter. For s (0, 0), k (10, 0), e (10, 10) it is (7.5,
    // 2.5).
    PathComputedPoint m{(s.x + 2.0f * k.x + e.x) / 4.0f, (s.y + 2.0f * k.y + e.y) / 4.0f,
                        (s.speed + 2.0f * k.speed + e.speed) / 4.0f, 0.0f};
    // Compares squared distances: a half is split further only while its end lies more than 4
    // units from the control point. In the left half, the midpoint of s and k becomes the new
    // control point.
    if (DistanceSquared(k, s) > 16.0f) Subdivide(s, Mid(s, k), m, depth - 1);
    AddComputed(m.x, m.y, m.speed);
    if (DistanceSquared(k, e) > 16.0f) Subdivide(m, Mid(k, e), e, depth - 1);
}

// Each corner point becomes the control point of a curve between the midpoints of its two sides,
// so a smooth path bends towards its inner points without passing through them. An open path still
// starts and ends exactly on its first and last points.
void CPath::ComputeSmooth() {
    const int32_t n = GetCount();
    if (n == 0) return;
    if (!m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    // An open path curves only around inner points: 5 points give corners 1 to 3, and 2 points
    // give none, just the two ends. A closed path curves around all n, with the modulo wrapping i
    // = n back to point 0.
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        PathComputedPoint q0 = FromControl(m_points[static_cast<size_t>((i - 1) % n)]);
        PathComputedPoint q1 = FromControl(m_points[static_cast<size_t>(i % n)]);
        PathComputedPoint q2 = FromControl(m_points[static_cast<size_t>((i + 1) % n)]);
        Subdivide(Mid(q0, q1), q1, Mid(q1, q2), m_precision);
    }
    if (!m_closed) {
        AddComputed(m_points[static_cast<size_t>(n - 1)].x, m_points[static_cast<size_t>(n - 1)].y,
                    m_points[static_cast<size_t>(n - 1)].speed);
    } else if (!m_computed.empty()) {
        // Closes the loop on the first computed point, not on point 0, which the curve does not
        // touch. With precision 0 a closed path has no computed points, hence the empty check. The
        // copy is needed because AddComputed may reallocate the array.
        PathComputedPoint first = m_computed[0];
        AddComputed(first.x, first.y, first.speed);
    }
}

// Stores in each computed point the running distance from the start, which GetPosition searches.
// Fewer than two points leave length and time at 0.
void CPath::ComputeLength() {
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computed.size() < 2) return;
    m_computed[0].distance = 0.0f;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        float segment = std::sqrt(dx * dx + dy * dy);
        m_length += segment;
        b.distance = m_length;
        // Speed is a percentage, averaged over the segment's ends: 30 units between speeds 100 and
        // 50 count as 30 / 0.75 = 40.
        m_time += segment / ((a.speed + b.speed) * 0.5f / 100.0f);
    }
}

// Rebuilds everything derived from the points, kind, closed flag and precision. Each edit of those
// must end here, or GetPosition and Draw keep using the old curve. Any kind other than kPathSmooth
// is computed as straight.
void CPath::Recompute() {
    m_computed.clear();
    if (m_kind == kPathSmooth) ComputeSmooth();
    else ComputeStraight();
    ComputeLength();
}

// Maps a fraction of the length, not of the point count, to a position and speed. Fractions
// outside 0 to 1 clamp to the ends, and a path without computed points gives the origin at speed
// 100.
PathPosition CPath::GetPosition(float t) const {
    if (m_computed.empty()) return {0.0f, 0.0f, 100.0f};
    const PathComputedPoint& first = m_computed.front();
    if (m_computed.size() == 1 || m_length == 0.0f || t <= 0.0f) return {first.x, first.y, first.speed};
    if (t >= 1.0f) {
        const PathComputedPoint& last = m_computed.back();
        return {last.x, last.y, last.speed};
    }
    const float a = m_length * t;
    const size_t n = m_computed.size();
    // The smallest i with a below point i + 1's distance, at most n - 2 (also for a NaN fraction, whose
    // position is then NaN).
    auto above = std::upper_bound(m_computed.begin() + 1, m_computed.end(), a,
                                  [](float value, const PathComputedPoint& p) { return value < p.distance; });
    // The search starts at the second point, so the subtraction cannot go below 0. With distances
    // 0, 10, 30 and t = 0.5, a is 15, the first larger distance is at index 2, and i is 1.
    size_t i = std::min(static_cast<size_t>(above - m_computed.begin()) - 1, n - 2);
    const PathComputedPoint& p = m_computed[i];
    const PathComputedPoint& q = m_computed[i + 1];
    // Two points at the same distance would make the division below 0 / 0.
    if (p.distance == q.distance) return {p.x, p.y, p.speed};
    // Continuing the example, f = (15 - 10) / (30 - 10) = 0.25, a quarter of the way along the
    // second segment.
    float f = (a - p.distance) / (q.distance - p.distance);
    return {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.speed + (q.speed - p.speed) * f};
}

PathPoint CPath::GetPoint(int32_t k) const {
    if (k < 0 || k >= GetCount()) return {0.0f, 0.0f, 1.0f};
    return m_points[static_cast<size_t>(k)];
}

// ---- Editing -----------------------------------------------------------------------------------------------

void CPath::SetKind(int32_t kind) {
    m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, kPathMaxPrecision);
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Recompute();
    return GetCount() - 1;
}

// The new point goes before point k; k equal to the count appends, and any other index outside the
// list is ignored.
void CPath::InsertPoint(int32_t k, float x, float y, float speed) {
    if (k < 0 || k > GetCount()) return;
    m_points.insert(m_points.begin() + k, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int32_t k, float x, float y, float speed) {
    if (k < 0 || k >= GetCount()) return;
    m_points[static_cast<size_t>(k)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t k) {
    if (k < 0 || k >= GetCount()) return;
    m_points.erase(m_points.begin() + k);
    Recompute();
}

// Kind, closed flag and precision survive. Recompute has to run before the second shrink, since it
// is what empties the computed points.
void CPath::Clear() {
    m_points.clear();
    m_points.shrink_to_fit();
    Recompute();
    m_computed.shrink_to_fit();
}

// Replaces points, kind and closed flag together with a single recompute; the precision is kept.
void CPath::SetPoints(std::vector<PathPoint> points, int32_t kind, bool closed) {
    m_points = std::move(points);
    m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
    m_closed = closed;
    Recompute();
}

// Copies the defining data and derives the computed points afresh, so the two paths share nothing
// afterwards. Null or the path itself changes nothing.
void CPath::Assign(const CPath* other) {
    if (!other || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    Recompute();
}

// Takes only the other path's points; this path keeps its own kind, closed flag and precision.
void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    // A copy first: appending a path to itself would otherwise read the array it grows.
    std::vector<PathPoint> added = other->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    Recompute();
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) p.x += dx, p.y += dy;
    Recompute();
}

// The middle of the bounding box, not the average of the points: x values 0, 0 and 10 give 5.
// Without points the starting bounds cancel out to (0, 0).
void CPath::Centre(float* cx, float* cy) const {
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *cx = (minX + maxX) / 2.0f;
    *cy = (minY + maxY) / 2.0f;
}

void CPath::Mirror() {
    float cx, cy;
    Centre(&cx, &cy);
    // Reflects about the vertical line through the centre: with cx = 50, x = 20 becomes 80.
    for (PathPoint& p : m_points) p.x = 2.0f * cx - p.x;
    Recompute();
}

void CPath::Flip() {
    float cx, cy;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) p.y = 2.0f * cy - p.y;
    Recompute();
}

// Turns the points about the bounding box centre by an angle in degrees. At 90 an offset of (10,
// 0) becomes (0, -10), which is counterclockwise where y grows downwards.
void CPath::Rotate(float angle) {
    float cx, cy;
    Centre(&cx, &cy);
    const float theta = angle * kDegToRadFloat;
    const float c = std::cos(theta), s = std::sin(theta);
    for (PathPoint& p : m_points) {
        // Both offsets are taken before p changes, because the new y still needs the old x.
        float x = p.x - cx, y = p.y - cy;
        p.x = c * x + s * y + cx;
        p.y = c * y - s * x + cy;
    }
    Recompute();
}

void CPath::Rescale(float sx, float sy) {
    float cx, cy;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = sx * (p.x - cx) + cx;
        p.y = sy * (p.y - cy) + cy;
    }
    Recompute();
}

// When absolute, x and y are simply added to every position; otherwise the path is moved so that
// its start lands on (x, y).
void CPath::Draw(float x, float y, bool absolute) const {
    float offsetX = x, offsetY = y;
    if (!absolute) {
        PathPosition start = GetPosition(0.0f);
        offsetX = x - start.x;
        offsetY = y - start.y;
    }
    // About one segment for every 4 units of length: a length of 100 gives 25 segments and 26
    // vertices.
    const double segments = std::nearbyint(static_cast<double>(m_length) * 0.25);
    // Written as a negation so that a NaN length also draws nothing.
    if (!(segments >= 1.0)) return;
    // Vertices past one primitive's capacity would not be drawn; the loop stops there.
    const int32_t count = static_cast<int32_t>(std::min(segments, static_cast<double>(kPrimitiveMaxVertices - 1)));
    Draw_PrimitiveBegin(kLineStrip, -1);
    for (int32_t i = 0; i <= count; ++i) {
        // Divides by the uncapped segment count, so a path too long for one primitive keeps its
        // spacing and is cut short instead of being drawn coarser.
        PathPosition p = GetPosition(static_cast<float>(i / segments));
        Draw_Vertex(p.x + offsetX, p.y + offsetY);
    }
    Draw_PrimitiveEnd();
}

// ---- The PATH chunk ----------------------------------------------------------------------------------------

bool CPath::LoadFromChunk(uint32_t entryOffset, uint32_t index) {
    // An entry is a 20-byte header, with kind at 4, closed flag at 8, precision at 12 and point
    // count at 16, followed by 12 bytes per point.
    const uint8_t* entry = WorldFile_Span(entryOffset, 20);
    if (!entry) {
        GameFile_Damaged("path %u's entry lies outside the file", index);
        return false;
    }
    const uint32_t count = LE_ReadU32(entry + 16);
    // The size is computed in 64 bits: 400,000,000 points need 4,800,000,000 bytes, which would
    // wrap in 32 bits and pass as a smaller span. Checking before the resize below also keeps a
    // damaged count from allocating memory.
    const uint8_t* points = WorldFile_Span(uint64_t{entryOffset} + 20, uint64_t{count} * 12);
    if (!points) {
        GameFile_Damaged("path %u's %u points do not fit in the file", index, count);
        return false;
    }
    m_kind = static_cast<int32_t>(LE_ReadU32(entry + 4));
    m_closed = LE_ReadU32(entry + 8) != 0;
    // Deeper subdivision than the editors allow could make billions of points from a few.
    m_precision = static_cast<int32_t>(std::min<uint32_t>(LE_ReadU32(entry + 12), kPathMaxPrecision));
    m_points.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* p = points + 12 * static_cast<size_t>(k);
        // The words are read as little-endian integers and their bits then copied into the floats,
        // so neither alignment nor host byte order matters.
        uint32_t words[3] = {LE_ReadU32(p), LE_ReadU32(p + 4), LE_ReadU32(p + 8)};
        memcpy(&m_points[k].x, &words[0], 4);
        memcpy(&m_points[k].y, &words[1], 4);
        memcpy(&m_points[k].speed, &words[2], 4);
    }
    Recompute();
    return true;
}

// ---- The path list ------------------------------------------------------------------------------------------

void Path_PreInit() { Path_FreeAll(); }

void Path_Init() { Path_FreeAll(); }

// The list owns its paths, so pointers obtained from Path_Get dangle after this. Deleted slots
// hold null, which delete accepts.
void Path_FreeAll() {
    for (CPath* path : Paths()) delete path;
    Paths().clear();
    Paths().shrink_to_fit();
    Names().clear();
    Names().shrink_to_fit();
}

bool Path_LoadAll(const uint8_t* body, uint32_t length, const uint8_t*) {
    Path_Init();
    if (length < 4) {
        GameFile_Damaged("the PATH chunk is too short");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // Dividing the space left after the count avoids overflow in count * 4. The length check above
    // keeps length - 4 from wrapping. A 24-byte chunk can list at most 5 paths.
    if (count > (length - 4) / 4) {
        GameFile_Damaged("the PATH chunk lists %u paths in %u bytes", count, length);
        return false;
    }
    // A second PATH chunk replaces the paths of the first.
    Path_FreeAll();
    Paths().assign(count, nullptr);
    Names().assign(count, std::string());
    // What was read before a damaged entry stays until the next reset.
    return ChunkEntries_LoadNamed(body, count, "path", [] {}, [](uint32_t i, uint32_t entry, const char* name) {
        auto* path = new CPath();
        // Stored before loading, so the list already owns the path if its entry turns out to be
        // damaged.
        Paths()[i] = path;
        Names()[i] = name ? name : "";
        return path->LoadFromChunk(entry, i);
    });
}

// Counts slots, including those of deleted paths, so an index below it may still have no path.
int32_t Path_Count() { return static_cast<int32_t>(Paths().size()); }

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

CPath* Path_Get(int32_t index) {
    return index >= 0 && index < Path_Count() ? Paths()[static_cast<size_t>(index)] : nullptr;
}

// The returned text belongs to the name list and is valid only until that name changes or the list
// grows or is cleared.
const char* Path_GetAssetName(int32_t index) {
    return Path_Exists(index) ? Names()[static_cast<size_t>(index)].c_str() : "<undefined>";
}

// The lowest matching index wins. Deleted slots are skipped first, as their cleared names would
// otherwise match an empty text.
int32_t Path_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < Paths().size(); ++i)
        if (Paths()[i] && Names()[i] == name) return static_cast<int32_t>(i);
    return -1;
}

// Always appends; the slots of deleted paths are not reused, so an old index never comes to mean a
// path added later.
int32_t Path_Add() {
    const int32_t index = Path_Count();
    char name[32];
    snprintf(name, sizeof name, "__newpath%d", index);
    Paths().push_back(new CPath());
    Names().emplace_back(name);
    return index;
}

bool Path_Delete(int32_t index) {
    CPath* path = Path_Get(index);
    if (!path) return false;
    delete path;
    // The slot stays as null instead of being erased, so the indices of later paths do not shift.
    Paths()[static_cast<size_t>(index)] = nullptr;
    Names()[static_cast<size_t>(index)].clear();
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    CPath* source = Path_Get(index);
    if (!source) return -1;
    const int32_t copy = Path_Add();
    // The source pointer is still good after Path_Add: growing the list moves the pointers, not
    // the paths. The copy keeps its generated name.
    Path_Get(copy)->Assign(source);
    return copy;
}

bool Path_Assign(int32_t destination, int32_t source) {
    CPath* from = Path_Get(source);
    // The destination only has to be a slot in range; one whose path was deleted is accepted and
    // gets a new path below.
    if (!from || destination < 0 || destination >= Path_Count()) return false;
    if (destination == source) {
        Code_RuntimeError("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    // A reference into the list, so nothing may add or remove slots before its last use.
    CPath*& slot = Paths()[static_cast<size_t>(destination)];
    if (!slot) {
        slot = new CPath();
        Names()[static_cast<size_t>(destination)] = "__newpath" + std::to_string(destination);
    }
    slot->Assign(from);
    return true;
}

bool Path_DrawIndex(int32_t index, float x, float y, bool absolute) {
    CPath* path = Path_Get(index);
    if (!path) return false;
    // In absolute mode the caller's x and y are ignored and the path is drawn at its own
    // coordinates.
    if (absolute) path->Draw(0.0f, 0.0f, true);
    else path->Draw(x, y, false);
    return true;
}
