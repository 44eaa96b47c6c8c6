// Paths: control points with speed factors, run through as a polyline or a smooth curve. A path keeps the
// points it actually runs through (computed points) with their distances, so positions along it are
// looked up by fraction of its length. The path list (g_World.paths) holds them by index with their
// names; the PATH chunk fills it.
//
// PATH entries, names and point blocks are checked against the file (sizes in 64 bits); a stored precision
// above 8 is read as 8. Appending a path to itself copies first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

struct PathComputedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
    float distance = 0.0f;  // along the path from the first computed point
};

struct PathPosition {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
};

constexpr int32_t kPathStraight = 0;
constexpr int32_t kPathSmooth = 1;
constexpr int32_t kPathMaxPrecision = 8;

class CPath {
public:
    // Reads a PATH entry at a file offset; false (the file reported damaged) when the entry or its points
    // do not lie inside the file.
    bool LoadFromChunk(uint32_t entryOffset, uint32_t index);

    // The point at a fraction of the length: below 0 the first computed point, from 1 on the last.
    PathPosition GetPosition(float t) const;
    float GetX(float t) const { return GetPosition(t).x; }
    float GetY(float t) const { return GetPosition(t).y; }
    float GetSpeed(float t) const { return GetPosition(t).speed; }
    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    // Control point k; (0, 0, speed 1) outside the points.
    PathPoint GetPoint(int32_t k) const;
    const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

    // Every change recomputes the computed points, length and time.
    void SetKind(int32_t kind);  // 0 or 1; any other value stores 0
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);  // clamped to 0..8
    int32_t AddPoint(float x, float y, float speed);
    // Nothing when k < 0 or k > count.
    void InsertPoint(int32_t k, float x, float y, float speed);
    // Nothing when k is not a point's index.
    void ChangePoint(int32_t k, float x, float y, float speed);
    void DeletePoint(int32_t k);
    void Clear();
    // The control points, kind and closed flag at once, computed once (the planners' results).
    void SetPoints(std::vector<PathPoint> points, int32_t kind, bool closed);
    void Assign(const CPath* other);
    // The other's control points after this path's; the other may be this path.
    void Append(const CPath* other);
    void Reverse();
    void Shift(float dx, float dy);
    // Mirror (x), flip (y), rotate and rescale work around the centre of the points' bounding box.
    void Mirror();
    void Flip();
    void Rotate(float angle);
    void Rescale(float sx, float sy);
    // A line strip in the draw colour, moved so its start lies at (x, y) unless absolute (then shifted by
    // (x, y)); one vertex per 4 pixels of length, at most one primitive's worth.
    void Draw(float x, float y, bool absolute) const;

private:
    void Recompute();
    void ComputeStraight();
    void ComputeSmooth();
    void Subdivide(const PathComputedPoint& s, const PathComputedPoint& k, const PathComputedPoint& e, int32_t depth);
    void AddComputed(float x, float y, float speed);
    void ComputeLength();
    void Centre(float* cx, float* cy) const;

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = kPathStraight;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
    float m_time = 0.0f;
};

// ---- The path list
void Path_PreInit();
// Empties the list (a data file is about to be read).
void Path_Init();
void Path_FreeAll();
// The PATH chunk body: a count and that many entry offsets (0 an empty slot). False (the file reported
// damaged) when the count, an entry, its name or its points do not fit in the file.
bool Path_LoadAll(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Get(int32_t index);
// "<undefined>" for an empty or absent slot.
const char* Path_GetAssetName(int32_t index);
// The lowest index of a path of exactly that name; -1 when none.
int32_t Path_FindByName(const char* name);
// A new empty path appended to the list, named "__newpath<index>"; its index.
int32_t Path_Add();
// Deletes the path and its name, leaving the slot empty; false when there is none.
bool Path_Delete(int32_t index);
// A new path copying the source; -1 when the source does not exist.
int32_t Path_Duplicate(int32_t index);
// Copies the source into the destination slot (made when empty). False when the source does not exist,
// the destination is out of range, or both are one path (reported).
bool Path_Assign(int32_t destination, int32_t source);
// draw_path: false when the path does not exist.
bool Path_DrawIndex(int32_t index, float x, float y, bool absolute);
