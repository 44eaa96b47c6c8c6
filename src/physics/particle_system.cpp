// The particle solver: neighbours through a hashed uniform grid with cells one diameter wide, pressure from
// how crowded each particle is, damping of approaching pairs, the per-flag forces and constraints, and
// collision with the Box2D world's fixtures (points kept out of the shapes, impulses given back to bodies).
#include "physics/particle_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace {

// Strengths, each a fraction of what one step could do at most. Chosen so that water at rest sits near
// the lattice spacing and every constraint converges without overshoot at 60 steps per second.
constexpr float kPressureStrength = 0.4f;
constexpr float kMaxPressure = 0.5f;  // of the critical pressure
constexpr float kMinWeight = 1.0f;     // crowding below which a particle feels no pressure
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
constexpr float kMaxForce = 0.5f;  // of the critical velocity
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.25f;
constexpr float kEjectionStrength = 0.5f;
constexpr float kRepulsiveStrength = 1.0f;
constexpr float kColourMixingStrength = 0.5f;
constexpr float kStaticPressureStrength = 0.2f;
constexpr float kStaticPressureRelaxation = 0.2f;
constexpr int32_t kStaticPressureIterations = 8;
constexpr float kTriadDistance = 1.5f;  // in strides
// CreateGroup compares its whole bounding lattice with this number before filling, so a huge shape
// yields a group without particles instead of an endless loop.
constexpr int64_t kMaxLatticePoints = 16 * 1024 * 1024;
// Cell numbers stay within plus or minus 2^29, so the cast to int32_t is defined and adding one to
// reach a neighbouring cell can't overflow.
constexpr int32_t kCellLimit = 1 << 29;

using Clock = std::chrono::steady_clock;

inline float Dot(ParticleVec a, ParticleVec b) { return a.x * b.x + a.y * b.y; }
inline float Cross(ParticleVec a, ParticleVec b) { return a.x * b.y - a.y * b.x; }
inline ParticleVec Sub(ParticleVec a, ParticleVec b) { return {a.x - b.x, a.y - b.y}; }
inline ParticleVec Add(ParticleVec a, ParticleVec b) { return {a.x + b.x, a.y + b.y}; }
inline ParticleVec Mul(float s, ParticleVec a) { return {s * a.x, s * a.y}; }
inline ParticleVec Rotate(float c, float s, ParticleVec v) { return {c * v.x - s * v.y, s * v.x + c * v.y}; }
inline bool Finite(float v) { return std::isfinite(v); }

// Floors rather than truncates, so the cells on both sides of zero stay distinct: v = -0.3 with
// inverseCell = 2 gives -0.6 and cell -1, not 0. The negated comparisons also catch NaN, which
// fails the first test and lands in -kCellLimit.
int32_t CellOf(float v, float inverseCell) {
    const float c = std::floor(v * inverseCell);
    if (!(c > -static_cast<float>(kCellLimit))) return -kCellLimit;
    if (!(c < static_cast<float>(kCellLimit))) return kCellLimit;
    return static_cast<int32_t>(c);
}

// The multiplications run on unsigned values, so negative cells and wrap-around are well defined.
// The mask has to be a power of two minus one for the result to be a bucket number.
uint32_t CellHash(int32_t x, int32_t y, uint32_t mask) {
    return (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) & mask;
}

// A hashed uniform grid over a set of points: the points sorted by the bucket their cell hashes to, each
// with its cell, so a cell's points are read from one stretch of memory (the cell is compared, so a
// shared bucket never joins distant cells).
struct Grid {
    // Both vectors are borrowed from the caller and must outlive the grid. FindContacts lends the
    // system's own vectors, which lets FindBodyContacts wrap the same data again without sorting
    // it twice.
    std::vector<ParticleGridEntry>* entries;
    std::vector<int32_t>* start;
    uint32_t mask = 0;
    float inverseCell = 1.0f;

    // A counting sort: count the points per bucket, turn the counts into start offsets, then drop
    // each point into its bucket's stretch. Points in one bucket keep their ascending index order.
    void Build(const ParticleVec* p, int32_t n, float cell) {
        inverseCell = 1.0f / cell;
        // Doubles until there are at least two buckets per point, up to 2^26. For n = 100 it goes
        // 64, 128, 256, since 128 is still below 200.
        uint32_t buckets = 64;
        while (buckets < static_cast<uint32_t>(n) * 2u && buckets < (1u << 26)) buckets <<= 1;
        mask = buckets - 1;
        start->assign(buckets + 1, 0);
        std::vector<ParticleGridEntry> unsorted(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            ParticleGridEntry& e = unsorted[static_cast<size_t>(i)];
            e = {CellOf(p[i].x, inverseCell), CellOf(p[i].y, inverseCell), p[i].x, p[i].y, i};
            // Counted one slot up, so that after the running sum start[h] is where bucket h begins
            // and start[h + 1] is where it ends. That is why the array holds one entry more than
            // there are buckets.
            ++(*start)[CellHash(e.cx, e.cy, mask) + 1];
        }
        std::partial_sum(start->begin(), start->end(), start->begin());
        entries->resize(static_cast<size_t>(n));
        // A separate copy serves as the write positions, because start itself must keep the bucket
        // offsets that ForCell reads.
        std::vector<int32_t> fill(start->begin(), start->end() - 1);
        for (const ParticleGridEntry& e : unsorted) (*entries)[static_cast<size_t>(fill[CellHash(e.cx, e.cy, mask)]++)] = e;
    }
    // Calls visit(entry) for every point in cell (x, y).
    template <typename Visit>
    void ForCell(int32_t x, int32_t y, Visit&& visit) const {
        const uint32_t h = CellHash(x, y, mask);
        const ParticleGridEntry* e = entries->data();
        for (int32_t k = (*start)[h], end = (*start)[h + 1]; k < end; ++k) {
            if (e[k].cx == x && e[k].cy == y) visit(e[k]);
        }
    }
    // Calls visit(i, j, d, d2) once for each pair closer than the cell size, with i < j; only the cell
    // itself and the four cells ahead of it are searched, which meets every pair once.
    template <typename Visit>
    void ForPairs(float cell, Visit&& visit) const {
        // The distance passed here must not exceed the cell size given to Build, or close pairs
        // more than one cell apart would be missed.
        const float limit = cell * cell;
        // These are half of the eight neighbours; the other half is met from the other point. With
        // a in cell (2, 3) and b in (1, 4), a finds b through (-1, 1), while b would need (1, -1),
        // which isn't listed.
        static constexpr int32_t kAhead[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (const ParticleGridEntry& a : *entries) {
            auto test = [&](const ParticleGridEntry& b) {
                const ParticleVec d = {b.x - a.x, b.y - a.y};
                const float d2 = Dot(d, d);
                if (d2 >= limit) return;
                // Swapping the indices also flips d, so the offset passed on points from the first
                // index to the second, and contact normals rely on that.
                if (a.index < b.index) {
                    visit(a.index, b.index, d, d2);
                } else {
                    visit(b.index, a.index, ParticleVec{-d.x, -d.y}, d2);
                }
            };
            ForCell(a.cx, a.cy, [&](const ParticleGridEntry& b) {
                // Within one cell both points see each other, so the index test keeps the pair
                // from being met twice and a point from meeting itself.
                if (b.index > a.index) test(b);
            });
            for (const auto& step : kAhead) ForCell(a.cx + step[0], a.cy + step[1], test);
        }
    }
};

// Distance from a point to a segment; the closest point goes to *closest.
float SegmentDistance(b2Vec2 p, b2Vec2 a, b2Vec2 b, b2Vec2* closest) {
    // Projects p onto the segment and clamps to its ends. For a = (0, 0), b = (4, 0), p = (5, 3),
    // t is 1.25, clamped to 1, so the closest point is (4, 0). A segment of no length uses t = 0
    // and measures to a.
    const b2Vec2 e = b - a;
    const float len2 = b2Dot(e, e);
    float t = len2 > 0.0f ? b2Dot(p - a, e) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    *closest = a + t * e;
    return (p - *closest).Length();
}

// Signed distance from a fixture child's surface to a point (negative inside) and the outward normal
// at the nearest surface point.
bool FixtureDistance(const b2Fixture* fixture, int32_t child, b2Vec2 point, float* distance, b2Vec2* normal) {
    // All the work is done in the body's local frame, where the shape's vertices are given. A
    // rigid transform keeps lengths, so afterwards the normal alone has to be rotated back to
    // world axes.
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Vec2 p = b2MulT(xf, point);
    const b2Shape* shape = fixture->GetShape();
    // This direction stands when the point sits on a circle's centre, where no outward direction
    // can be derived.
    b2Vec2 n(0.0f, -1.0f);
    float d = 0.0f;
    // Writes d and n through the capture, so a caller that tries several segments has to save the
    // best result before the next call.
    auto segment = [&](b2Vec2 a, b2Vec2 b) {
        b2Vec2 c;
        d = SegmentDistance(p, a, b, &c);
        if (d > 1e-6f) {
            n = (1.0f / d) * (p - c);
        } else {
            // With the point on the segment there is no offset to normalise, so the right-hand
            // perpendicular is used. For vertices in anticlockwise order that is the outward side.
            n = b2Cross(b - a, 1.0f);
            n.Normalize();
        }
    };
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 r = p - circle->m_p;
            const float len = r.Length();
            d = len - circle->m_radius;
            if (len > 1e-6f) n = (1.0f / len) * r;
            break;
        }
        case b2Shape::e_polygon: {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            // Takes the face plane with the largest signed distance. In a box of half-size 1, the
            // point (0.5, 0) has -0.5 to the right face and -1 or less to the others, so it leaves
            // through the right face.
            float best = -b2_maxFloat;
            int32_t face = 0;
            for (int32_t i = 0; i < polygon->m_count; ++i) {
                const float s = b2Dot(polygon->m_normals[i], p - polygon->m_vertices[i]);
                if (s > best) best = s, face = i;
            }
            if (best <= 0.0f) {
                d = best;
                n = polygon->m_normals[face];
            } else {
                // Outside, the plane distance is too small near corners: (2, 2) is 1 from the
                // planes of a half-size 1 box but about 1.41 from its corner. So the edges are
                // measured one by one.
                float nearest = b2_maxFloat;
                b2Vec2 nearestNormal = n;
                for (int32_t i = 0; i < polygon->m_count; ++i) {
                    segment(polygon->m_vertices[i], polygon->m_vertices[(i + 1) % polygon->m_count]);
                    if (d < nearest) nearest = d, nearestNormal = n;
                }
                d = nearest;
                n = nearestNormal;
            }
            // The shape's skin radius is taken off last, so a point within the skin already counts
            // as inside.
            d -= polygon->m_radius;
            break;
        }
        case b2Shape::e_edge: {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            // Distance to a line has no inside: the normal points to whichever side the particle
            // is on, so an edge pushes out on both sides, and d can't go below minus the radius.
            segment(edge->m_vertex1, edge->m_vertex2);
            d -= edge->m_radius;
            break;
        }
        case b2Shape::e_chain: {
            const auto* chain = static_cast<const b2ChainShape*>(shape);
            b2EdgeShape edge;
            // A chain reports one child per segment, and the child number picks which segment is
            // measured here.
            chain->GetChildEdge(&edge, child);
            segment(edge.m_vertex1, edge.m_vertex2);
            d -= edge.m_radius;
            break;
        }
        // For an unknown shape type the outputs are left unwritten, so callers must test the
        // result before they read them.
        default:
            return false;
    }
    *distance = d;
    *normal = b2Mul(xf.q, n);
    return true;
}

// Gathers the solid fixtures that a world query touches. Sensors are left out because particles
// pass through them, and returning true keeps the query going to the end.
class FixtureCollector : public b2QueryCallback {
public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) fixtures.push_back(fixture);
        return true;
    }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

// ---- shapes ----

void ParticleShape::Prepare() {
    // Turns arbitrary vertices into the convex, anticlockwise hull that Contains depends on. It
    // has to run before a polygon is tested, and other kinds are left as they are.
    if (kind != kPolygon) return;
    // Gift wrapping from the lowest-leftmost vertex, anticlockwise (y up in the shape's frame).
    ParticleVec in[8];
    const int32_t n = std::clamp(count, 0, 8);
    std::copy(vertices, vertices + n, in);
    int32_t hull[9];
    int32_t m = 0;
    if (n >= 3) {
        int32_t startIndex = 0;
        for (int32_t i = 1; i < n; ++i) {
            if (in[i].x < in[startIndex].x || (in[i].x == in[startIndex].x && in[i].y < in[startIndex].y)) startIndex = i;
        }
        int32_t current = startIndex;
        for (;;) {
            hull[m++] = current;
            // Any index other than current will do as the first candidate, since the loop below
            // replaces it whenever a better one turns up.
            int32_t next = current == 0 ? 1 : 0;
            for (int32_t j = 0; j < n; ++j) {
                if (j == current) continue;
                const float c = Cross(Sub(in[next], in[current]), Sub(in[j], in[current]));
                const ParticleVec dj = Sub(in[j], in[current]), dn = Sub(in[next], in[current]);
                // A negative cross product means j lies to the right of the candidate edge, so j
                // takes over. On a tie the farther point wins, which drops points along a side:
                // from (0, 0), (2, 0) beats (1, 0).
                if (c < 0.0f || (c == 0.0f && Dot(dj, dj) > Dot(dn, dn))) next = j;
            }
            current = next;
            // The cap of 8 bounds the writes to hull even when repeated vertices keep the walk
            // from returning to its starting index.
            if (current == startIndex || m == 8) break;
        }
    }
    // This sum is twice the signed area; the square from -1 to 1 gives 8. Fewer than three
    // corners, an almost flat outline or a NaN leads to the replacement square below.
    float area = 0.0f;
    for (int32_t i = 0; i < m; ++i) area += Cross(in[hull[i]], in[hull[(i + 1) % m]]);
    if (m < 3 || !(std::fabs(area) > 1e-12f)) {
        count = 4;
        vertices[0] = {-1.0f, -1.0f};
        vertices[1] = {1.0f, -1.0f};
        vertices[2] = {1.0f, 1.0f};
        vertices[3] = {-1.0f, 1.0f};
        return;
    }
    // Copies from the saved input, not from vertices, because the hull order would otherwise
    // overwrite corners still to be read.
    for (int32_t i = 0; i < m; ++i) vertices[i] = in[hull[i]];
    count = m;
}

// A point is inside when it is on or to the left of every edge, so the boundary counts as inside.
// The vertices must be convex and anticlockwise, and a shape that is neither circle nor polygon
// contains nothing.
bool ParticleShape::Contains(float x, float y) const {
    if (kind == kCircle) return x * x + y * y <= radius * radius;
    if (kind != kPolygon || count < 3) return false;
    for (int32_t i = 0; i < count; ++i) {
        const ParticleVec a = vertices[i], b = vertices[(i + 1) % count];
        if (Cross(Sub(b, a), Sub({x, y}, a)) < 0.0f) return false;
    }
    return true;
}

// The box is in the shape's own frame, before any rotation or placement. With no vertices it
// collapses to the origin.
void ParticleShape::Bounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (kind == kCircle) {
        *minX = *minY = -radius;
        *maxX = *maxY = radius;
        return;
    }
    *minX = *minY = 0.0f;
    *maxX = *maxY = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        if (i == 0 || vertices[i].x < *minX) *minX = vertices[i].x;
        if (i == 0 || vertices[i].y < *minY) *minY = vertices[i].y;
        if (i == 0 || vertices[i].x > *maxX) *maxX = vertices[i].x;
        if (i == 0 || vertices[i].y > *maxY) *maxY = vertices[i].y;
    }
}

// ---- particles and groups ----

ParticleSystem::ParticleSystem(b2World* world) : world_(world) {}
ParticleSystem::~ParticleSystem() = default;

// Each particle stands for a square of material one stride wide: with density 1 and a stride of
// 0.5 the mass is 0.25. All particles share this mass, which lets the pair solvers exchange
// velocities directly.
float ParticleSystem::ParticleMass() const {
    const float stride = Stride();
    return density_ * stride * stride;
}

// A maxCount_ of zero sets no limit of its own, but kHardLimit holds in either case. Particles
// marked as zombies still take up room until the next step removes them.
bool ParticleSystem::Room() const {
    const int32_t n = Count();
    if (n >= kHardLimit) return false;
    return maxCount_ <= 0 || n < maxCount_;
}

// Returns the new index, or -1 when a value isn't finite or there is no room. The index holds
// until RemoveZombies or JoinGroups renumbers the particles.
int32_t ParticleSystem::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, ParticleColour colour,
                                       int32_t userData) {
    if (!Finite(x) || !Finite(y) || !Finite(vx) || !Finite(vy) || !Room()) return -1;
    // These arrays run in parallel, one entry per particle, so each creation must append to all of
    // them. Reorder has the matching list.
    pos_.push_back({x, y});
    vel_.push_back({vx, vy});
    rest_.push_back({});
    flags_.push_back(flags);
    colour_.push_back(colour);
    userData_.push_back(userData);
    group_.push_back(nullptr);
    quiet_.push_back(0);
    return Count() - 1;
}

// Sets a mark and leaves the arrays alone, so indices, pairs and group runs stay valid during a
// loop. RemoveZombies does the removal at the start of the next step.
void ParticleSystem::DestroyParticle(int32_t index, bool quiet) {
    if (index < 0 || index >= Count()) return;
    flags_[index] |= particle_flag::kZombie;
    // Suppresses the destruction callback for this particle.
    if (quiet) quiet_[index] = 1;
}

int32_t ParticleSystem::DestroyParticlesInShape(const ParticleShape& shape, float x, float y, float angle,
                                                bool quiet) {
    // Returns how many particles this call marked. Those already marked are passed over, so
    // overlapping calls don't count a particle twice.
    const float c = std::cos(angle), s = std::sin(angle);
    int32_t marked = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (flags_[i] & particle_flag::kZombie) continue;
        // Undoes the shape's placement by rotating with -s. At an angle of 90 degrees, a world
        // offset of (0, 1) becomes (1, 0) in the shape's frame.
        const ParticleVec local = Rotate(c, -s, Sub(pos_[i], {x, y}));
        if (!shape.Contains(local.x, local.y)) continue;
        DestroyParticle(i, quiet);
        ++marked;
    }
    return marked;
}

// Replaces the whole mask, including a pending kZombie mark. The combined allFlags_ picks up the
// change at the next step's RemoveZombies.
void ParticleSystem::SetFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < Count()) flags_[index] = flags;
}
// Values that aren't finite are ignored, since one NaN would spread to the neighbours through the
// pair forces.
void ParticleSystem::SetVelocity(int32_t index, float vx, float vy) {
    if (index >= 0 && index < Count() && Finite(vx) && Finite(vy)) vel_[index] = {vx, vy};
}
// Moves the particle at once, but contacts aren't refreshed until the next step rebuilds the grid.
void ParticleSystem::SetPosition(int32_t index, float x, float y) {
    if (index >= 0 && index < Count() && Finite(x) && Finite(y)) pos_[index] = {x, y};
}

// Fills the shape with particles on a square lattice, then links them with springs, triangles or a
// rest shape as the flags ask. Input is checked before anything is stored, so a null result leaves
// the system unchanged.
ParticleGroup* ParticleSystem::CreateGroup(const ParticleGroupDef& def, const ParticleShape& shape) {
    const float values[] = {def.x, def.y, def.angle, def.vx, def.vy, def.angularVelocity, def.strength, shape.radius};
    for (float v : values) {
        if (!Finite(v)) return nullptr;
    }
    for (int32_t i = 0; i < shape.count && i < 8; ++i) {
        if (!Finite(shape.vertices[i].x) || !Finite(shape.vertices[i].y)) return nullptr;
    }
    auto owned = std::make_unique<ParticleGroup>();
    ParticleGroup* group = owned.get();
    // The system owns the group. The returned pointer stays good until the group is joined into
    // another or removed once empty.
    groups_.push_back(std::move(owned));
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->userData = def.userData;
    group->destroyAutomatically = def.destroyAutomatically;
    group->x = def.x;
    group->y = def.y;
    group->angle = def.angle;
    group->first = group->last = Count();

    const float stride = Stride();
    float minX, minY, maxX, maxY;
    shape.Bounds(&minX, &minY, &maxX, &maxY);
    // Lattice points are multiples of the stride in the shape's own frame. With minX = -1 and a
    // stride of 0.3, the start is floor(-3.33) * 0.3 = -1.2, and for maxX = 1 that gives
    // ceil(7.33) = 8 columns.
    const double startX = std::floor(static_cast<double>(minX) / stride) * stride;
    const double startY = std::floor(static_cast<double>(minY) / stride) * stride;
    const double columns = std::ceil((maxX - startX) / stride), rows = std::ceil((maxY - startY) / stride);
    const float c = std::cos(def.angle), s = std::sin(def.angle);
    // A shape without a kind or with too large a lattice skips the filling, and the caller still
    // gets an empty group.
    if (shape.kind != ParticleShape::kNone && columns * rows <= static_cast<double>(kMaxLatticePoints)) {
        for (int64_t row = 0; row < static_cast<int64_t>(rows) && Room(); ++row) {
            const float ly = static_cast<float>(startY + static_cast<double>(row) * stride);
            // Rounding to float can lift the last row onto the top bound, and such a row is
            // dropped. The first row is exempt.
            if (ly >= maxY && row > 0) break;
            for (int64_t col = 0; col < static_cast<int64_t>(columns) && Room(); ++col) {
                const float lx = static_cast<float>(startX + static_cast<double>(col) * stride);
                if (!shape.Contains(lx, ly)) continue;
                const ParticleVec p = Add({def.x, def.y}, Rotate(c, s, {lx, ly}));
                // Adds the spin about the group's origin: with an angular velocity of 2, a
                // particle one unit above the origin gets -2 along x.
                const float vx = def.vx - def.angularVelocity * (p.y - def.y);
                const float vy = def.vy + def.angularVelocity * (p.x - def.x);
                const int32_t index = CreateParticle(def.flags, p.x, p.y, vx, vy, def.colour, def.userData);
                if (index >= 0) group_[index] = group;
            }
        }
    }
    // New particles are appended with nothing else in between, so the group is the unbroken run
    // from first up to, but not including, last.
    group->last = Count();
    MakeConstraints(group->first, group->last, -1, group->strength);
    if (group->groupFlags & particle_group_flag::kRigid) TakeRestShape(group);
    return group;
}

// Builds spring pairs and elastic triangles for the run [first, last). A seam of -1 links the
// whole run; otherwise links are made just where they straddle the seam, so those already inside
// either half aren't duplicated.
void ParticleSystem::MakeConstraints(int32_t first, int32_t last, int32_t seam, float strength) {
    uint32_t any = 0;
    for (int32_t i = first; i < last; ++i) any |= flags_[i];
    if (!(any & (particle_flag::kSpring | particle_flag::kElastic)) || last - first < 2) return;
    const int32_t n = last - first;
    const float diameter = 2.0f * radius_;
    const float triadLimit = kTriadDistance * Stride();
    // One grid serves both searches, so its cells must cover the longer of the two distances; the
    // callback then applies each limit itself.
    const float reach = std::max(diameter, triadLimit);
    std::vector<ParticleGridEntry> entries;
    std::vector<int32_t> start;
    Grid grid{&entries, &start};
    // The grid sees the run as starting at 0, so its indices are local and need first added before
    // they touch the system's arrays.
    const ParticleVec* p = pos_.data() + first;
    grid.Build(p, n, reach);
    // Neighbours within the triangle reach, as lists per particle (local indices, larger index only).
    std::vector<std::vector<int32_t>> near(static_cast<size_t>(n));
    // True when the two lie on different sides of the seam. With first = 10 and seam = 15, local 3
    // and 7 are 13 and 17, so they straddle it, while 6 and 7 don't.
    auto across = [&](int32_t a, int32_t b) { return seam < 0 || ((a + first < seam) != (b + first < seam)); };
    grid.ForPairs(reach, [&](int32_t i, int32_t j, ParticleVec, float d2) {
        // One flagged end is enough to make a spring.
        const uint32_t f = flags_[first + i] | flags_[first + j];
        if ((f & particle_flag::kSpring) && d2 < diameter * diameter && across(i, j)) {
            pairs_.push_back({first + i, first + j, std::sqrt(d2), strength});
        }
        if (d2 < triadLimit * triadLimit) near[i].push_back(j);
    });
    for (int32_t a = 0; a < n; ++a) {
        std::vector<int32_t>& list = near[a];
        // The list holds larger indices than a, and sorting makes b smaller than c. Each triangle
        // is thus found once, from its lowest corner.
        std::sort(list.begin(), list.end());
        for (size_t u = 0; u < list.size(); ++u) {
            for (size_t v = u + 1; v < list.size(); ++v) {
                const int32_t b = list[u], c = list[v];
                const uint32_t f = flags_[first + a] | flags_[first + b] | flags_[first + c];
                if (!(f & particle_flag::kElastic)) continue;
                // A triangle spans the seam exactly when a is on the other side from b or from c.
                if (seam >= 0 && !(across(a, b) || across(a, c))) continue;
                // The sides from a are already within reach through the neighbour list, so the
                // third side is what remains to be checked.
                const ParticleVec bc = Sub(p[c], p[b]);
                if (Dot(bc, bc) >= triadLimit * triadLimit) continue;
                const ParticleVec mid = Mul(1.0f / 3.0f, Add(Add(p[a], p[b]), p[c]));
                // Stores the rest corners relative to their centroid, the form SolveElastic
                // compares with the centred current corners.
                triads_.push_back({first + a, first + b, first + c, strength, Sub(p[a], mid), Sub(p[b], mid),
                                   Sub(p[c], mid)});
            }
        }
    }
}

// Records where each particle sits relative to the centre of mass, with the current rest angle
// turned back out. SolveRigid applies that same angle again, so taking the shape afresh doesn't
// make the group jump.
void ParticleSystem::TakeRestShape(ParticleGroup* group) {
    const ParticleGroupStats stats = GroupStats(group);
    const float c = std::cos(group->restAngle_), s = std::sin(group->restAngle_);
    for (int32_t i = group->first; i < group->last; ++i) {
        rest_[i] = Rotate(c, -s, Sub(pos_[i], {stats.centreX, stats.centreY}));
    }
    group->restDirty_ = false;
}

// Merges b into a and deletes b without calling groupDestroyed, so the caller must drop its
// pointer to b. Both groups have to belong to this system.
void ParticleSystem::JoinGroups(ParticleGroup* a, ParticleGroup* b) {
    if (!a || !b || a == b) return;
    const int32_t n = Count();
    std::vector<int32_t> oldAt(static_cast<size_t>(n));
    std::iota(oldAt.begin(), oldAt.end(), 0);
    // Bring b's run next to a's: rotate the stretch between them past b.
    if (b->first >= a->last) {
        // With a at 0-1, a loose particle at 2 and b at 3-4, the order becomes 0, 1, 3, 4, 2.
        std::rotate(oldAt.begin() + a->last, oldAt.begin() + b->first, oldAt.begin() + b->last);
    } else {
        // With b at 0-1, a loose particle at 2 and a at 3-4, the order becomes 2, 3, 4, 0, 1, so
        // a's run still comes before b's.
        std::rotate(oldAt.begin() + b->first, oldAt.begin() + b->last, oldAt.begin() + a->last);
    }
    std::vector<int32_t> newIndex(static_cast<size_t>(n));
    // oldAt tells which particle goes to each place; Reorder needs the inverse, the new place of
    // each particle.
    for (int32_t k = 0; k < n; ++k) newIndex[oldAt[k]] = k;
    const int32_t countA = a->Count();
    Reorder(newIndex, n);
    // Reorder has recomputed both runs. An empty a was reset to 0 and says nothing about the
    // position, so b's start is used then.
    const int32_t begin = countA > 0 ? a->first : b->first;
    const int32_t seam = begin + countA;
    a->first = begin;
    a->last = seam + b->Count();
    // The particles must stop pointing at b before it is erased below.
    for (int32_t i = a->first; i < a->last; ++i) group_[i] = a;
    a->groupFlags |= b->groupFlags;
    // Springs and triangles inside each half came through Reorder, so just the links across the
    // seam are added, with a's strength.
    MakeConstraints(a->first, a->last, seam, a->strength);
    if (a->groupFlags & particle_group_flag::kRigid) TakeRestShape(a);
    groups_.erase(std::find_if(groups_.begin(), groups_.end(), [b](const auto& g) { return g.get() == b; }));
}

// Marks the particles alone. The group goes in the next RemoveZombies, if its settings let an
// empty group be removed.
void ParticleSystem::DestroyGroupParticles(ParticleGroup* group, bool quiet) {
    if (!group) return;
    for (int32_t i = group->first; i < group->last; ++i) DestroyParticle(i, quiet);
}

// Equal masses make the plain average the centre of mass. Sums are kept in double so that large
// groups don't lose precision, and a null or empty group returns the default statistics.
ParticleGroupStats ParticleSystem::GroupStats(const ParticleGroup* group) const {
    ParticleGroupStats out;
    if (!group || group->Count() <= 0) return out;
    const float m = ParticleMass();
    double sx = 0, sy = 0, vx = 0, vy = 0;
    for (int32_t i = group->first; i < group->last; ++i) {
        sx += pos_[i].x;
        sy += pos_[i].y;
        vx += vel_[i].x;
        vy += vel_[i].y;
    }
    const double count = group->Count();
    out.mass = static_cast<float>(m * count);
    out.centreX = static_cast<float>(sx / count);
    out.centreY = static_cast<float>(sy / count);
    out.velX = static_cast<float>(vx / count);
    out.velY = static_cast<float>(vy / count);
    // A second pass, because spin is measured about the centre and relative to the mean velocity.
    // Unit masses at x = 1 and -1 moving at 2 and -2 along y give inertia 2, momentum 4 and a spin
    // of 2.
    double inertia = 0, momentum = 0;
    for (int32_t i = group->first; i < group->last; ++i) {
        const ParticleVec r = Sub(pos_[i], {out.centreX, out.centreY});
        const ParticleVec v = Sub(vel_[i], {out.velX, out.velY});
        inertia += m * Dot(r, r);
        momentum += m * Cross(r, v);
    }
    out.inertia = static_cast<float>(inertia);
    // A lone particle has no inertia, so its spin is reported as zero instead of dividing by it.
    out.angularVelocity = inertia > 0 ? static_cast<float>(momentum / inertia) : 0.0f;
    return out;
}

// Moves each particle from i to newIndex[i] and drops those with -1; the kept values must be
// distinct and below newCount. Lists a step rebuilds, such as contacts_ and weight_, aren't
// touched.
void ParticleSystem::Reorder(const std::vector<int32_t>& newIndex, int32_t newCount) {
    const int32_t n = Count();
    auto move = [&](auto& array) {
        std::remove_reference_t<decltype(array)> out(static_cast<size_t>(newCount));
        for (int32_t i = 0; i < n; ++i) {
            if (newIndex[i] >= 0) out[newIndex[i]] = array[i];
        }
        array.swap(out);
    };
    // A new per-particle array that outlives a step must be added here and in CreateParticle, or
    // its entries would drift away from their particles.
    move(pos_);
    move(vel_);
    move(rest_);
    move(flags_);
    move(colour_);
    move(userData_);
    move(group_);
    move(quiet_);
    auto mapped = [&](int32_t i) { return newIndex[i]; };
    // A spring goes as soon as either end is gone, and a triangle likewise when it loses a corner.
    std::erase_if(pairs_, [&](Pair& p) {
        p.a = mapped(p.a), p.b = mapped(p.b);
        return p.a < 0 || p.b < 0;
    });
    std::erase_if(triads_, [&](Triad& t) {
        t.a = mapped(t.a), t.b = mapped(t.b), t.c = mapped(t.c);
        return t.a < 0 || t.b < 0 || t.c < 0;
    });
    // The runs are rebuilt from the owner of each particle, with -1 meaning not seen yet. This
    // relies on a group's particles staying next to each other in the new order.
    for (auto& g : groups_) g->first = g->last = -1;
    for (int32_t i = 0; i < newCount; ++i) {
        ParticleGroup* g = group_[i];
        if (!g) continue;
        if (g->first < 0) g->first = i;
        g->last = i + 1;
    }
    for (auto& g : groups_) {
        if (g->first < 0) g->first = g->last = 0;
        // Indices or membership may have changed, so stored rest positions count as stale until
        // TakeRestShape runs.
        g->restDirty_ = true;
    }
}

// Runs first in a step, so the solvers see neither marked particles nor outdated indices. It also
// refreshes allFlags_, whose union of all flags lets whole passes be skipped.
void ParticleSystem::RemoveZombies() {
    const int32_t n = Count();
    uint32_t all = 0;
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        all |= flags_[i];
        any = any || (flags_[i] & particle_flag::kZombie);
    }
    allFlags_ = all & ~particle_flag::kZombie;
    if (any) {
        std::vector<int32_t> newIndex(static_cast<size_t>(n));
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (flags_[i] & particle_flag::kZombie) {
                // The callback gets the old index before anything has moved, so that index still
                // refers to the dying particle in every array.
                if ((flags_[i] & particle_flag::kDestructionListener) && !quiet_[i] && particleDestroyed) {
                    particleDestroyed(context, i);
                }
                newIndex[i] = -1;
            } else {
                newIndex[i] = kept++;
            }
        }
        Reorder(newIndex, kept);
    }
    // Groups left empty go, unless they may stay empty.
    for (size_t k = 0; k < groups_.size();) {
        ParticleGroup* g = groups_[k].get();
        if (g->Count() == 0 && g->destroyAutomatically && !(g->groupFlags & particle_group_flag::kCanBeEmpty)) {
            // Called before the erase, while the group pointer is still valid.
            if (groupDestroyed) groupDestroyed(context, g);
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    for (auto& g : groups_) {
        // Done after the compaction, since the rest positions are taken from the final runs.
        if ((g->groupFlags & particle_group_flag::kRigid) && g->restDirty_) TakeRestShape(g.get());
    }
}

// ---- the step ----

void ParticleSystem::FindContacts() {
    // Leaves the sorted grid in cells_ and bucketStart_ for FindBodyContacts, so it has to run
    // first and positions must not change between the two.
    const int32_t n = Count();
    const float diameter = 2.0f * radius_;
    Grid grid{&cells_, &bucketStart_};
    grid.Build(pos_.data(), n, diameter);
    contacts_.clear();
    const float inverseDiameter = 1.0f / diameter;
    grid.ForPairs(diameter, [&](int32_t i, int32_t j, ParticleVec d, float d2) {
        // Two wall particles don't move, so a contact between them would have no effect.
        if (flags_[i] & flags_[j] & particle_flag::kWall) return;
        const float dist = std::sqrt(d2);
        // Particles at the same spot have no direction between them; a fixed one still lets the
        // pressure drive them apart.
        const ParticleVec normal = dist > 1e-9f ? Mul(1.0f / dist, d) : ParticleVec{1.0f, 0.0f};
        // The weight falls from 1 at the same spot to 0 at one diameter: with radius 0.5 and a
        // distance of 0.25 it is 0.75. The normal points from a to b.
        contacts_.push_back({i, j, 1.0f - dist * inverseDiameter, normal});
    });
}

// Clears the list before the early return, so no contact with a fixture from an earlier step is
// left behind.
void ParticleSystem::FindBodyContacts() {
    bodyContacts_.clear();
    const int32_t n = Count();
    if (!world_ || n == 0 || world_->GetBodyCount() == 0) return;
    const float diameter = 2.0f * radius_;
    b2AABB all;
    all.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    all.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    for (const ParticleVec& p : pos_) {
        all.lowerBound.x = std::min(all.lowerBound.x, p.x);
        all.lowerBound.y = std::min(all.lowerBound.y, p.y);
        all.upperBound.x = std::max(all.upperBound.x, p.x);
        all.upperBound.y = std::max(all.upperBound.y, p.y);
    }
    all.lowerBound -= b2Vec2(diameter, diameter);
    all.upperBound += b2Vec2(diameter, diameter);
    FixtureCollector collector;
    world_->QueryAABB(&collector, all);
    // The query can report a chain once per segment. Since the loop below goes through all
    // children itself, repeats would double those contacts.
    std::sort(collector.fixtures.begin(), collector.fixtures.end());
    collector.fixtures.erase(std::unique(collector.fixtures.begin(), collector.fixtures.end()),
                             collector.fixtures.end());
    Grid grid{&cells_, &bucketStart_};
    // Wraps the grid FindContacts built, so the cell size must be the same diameter. bucketStart_
    // has one entry more than there are buckets: 65 entries mean 64 buckets and a mask of 63.
    grid.inverseCell = 1.0f / diameter;
    grid.mask = static_cast<uint32_t>(bucketStart_.size() - 2);
    const float particleInverseMass = 1.0f / ParticleMass();
    for (b2Fixture* fixture : collector.fixtures) {
        b2Body* body = fixture->GetBody();
        // Static and kinematic bodies get mass 0, which below means they can't be pushed.
        const float bodyMass = body->GetType() == b2_dynamicBody ? body->GetMass() : 0.0f;
        // Box2D gives the inertia about the body's origin; subtracting mass times the squared
        // centre offset moves it to the centre of mass, which the lever arm is measured from.
        const float bodyInertia = bodyMass > 0.0f ? body->GetInertia() - bodyMass * b2Dot(body->GetLocalCenter(),
                                                                                          body->GetLocalCenter())
                                                  : 0.0f;
        const b2Vec2 centre = body->GetWorldCenter();
        const int32_t children = fixture->GetShape()->GetChildCount();
        for (int32_t child = 0; child < children; ++child) {
            b2AABB box;
            fixture->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
            auto visit = [&](int32_t i) {
                const ParticleVec p = pos_[i];
                // A cheap box test first, because the exact distance is costly and the cells reach
                // beyond the box.
                if (p.x < box.lowerBound.x - diameter || p.x > box.upperBound.x + diameter ||
                    p.y < box.lowerBound.y - diameter || p.y > box.upperBound.y + diameter) {
                    return;
                }
                float d;
                b2Vec2 outward;
                if (!FixtureDistance(fixture, child, b2Vec2(p.x, p.y), &d, &outward) || d >= diameter) return;
                const float invA = (flags_[i] & particle_flag::kWall) ? 0.0f : particleInverseMass;
                float invB = 0.0f;
                if (bodyMass > 0.0f) {
                    const float rn = b2Cross(b2Vec2(p.x, p.y) - centre, -outward);
                    // The body gives way by moving and by turning: with mass 2, inertia 1 and a
                    // lever arm of 0.5, this is 0.5 + 0.25 = 0.75.
                    invB = 1.0f / bodyMass + (bodyInertia > 0.0f ? rn * rn / bodyInertia : 0.0f);
                }
                // The effective mass of the contact. When neither side can move it is 0, so the
                // solvers apply no impulse instead of dividing by zero.
                const float mass = invA + invB > 0.0f ? 1.0f / (invA + invB) : 0.0f;
                // Inside a shape d is negative and the weight exceeds 1: half a diameter deep
                // gives 1.5. The normal points from the particle into the body, in line with a to
                // b in particle contacts.
                bodyContacts_.push_back(
                    {i, fixture, child, 1.0f - d / diameter, {-outward.x, -outward.y}, mass});
            };
            const int32_t x0 = CellOf(box.lowerBound.x - diameter, grid.inverseCell);
            const int32_t x1 = CellOf(box.upperBound.x + diameter, grid.inverseCell);
            const int32_t y0 = CellOf(box.lowerBound.y - diameter, grid.inverseCell);
            const int32_t y1 = CellOf(box.upperBound.y + diameter, grid.inverseCell);
            // Counted in double because the product can exceed int32_t. For a large shape covering
            // more cells than there are particles, testing the particles one by one is cheaper.
            const double cells = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(y1) - y0 + 1);
            if (cells > n) {
                for (int32_t i = 0; i < n; ++i) visit(i);
            } else {
                for (int32_t y = y0; y <= y1; ++y) {
                    for (int32_t x = x0; x <= x1; ++x) {
                        grid.ForCell(x, y, [&](const ParticleGridEntry& e) { visit(e.index); });
                    }
                }
            }
        }
    }
}

// Sums how crowded each particle is by particles and fixtures together, so both contact lists must
// be complete before this runs.
void ParticleSystem::ComputeWeights() {
    weight_.assign(pos_.size(), 0.0f);
    for (const Contact& c : contacts_) {
        weight_[c.a] += c.weight;
        weight_[c.b] += c.weight;
    }
    for (const BodyContact& c : bodyContacts_) weight_[c.particle] += c.weight;
}

void ParticleSystem::SolvePressure(float dt) {
    const int32_t n = Count();
    const float diameter = 2.0f * radius_;
    // The critical velocity crosses one diameter in a step. Pressure is scaled by it so that the
    // strengths act alike for different radii and step lengths.
    const float criticalVelocity = diameter / dt;
    const float criticalPressure = density_ * criticalVelocity * criticalVelocity;
    const float perWeight = kPressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    pressure_.assign(static_cast<size_t>(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        if (flags_[i] & particle_flag::kPowder) continue;
        // Crowding of 1.5 gives 0.4 * 0.5 = 0.2 of the critical pressure; the cap of 0.5 is
        // reached at 2.25.
        pressure_[i] = std::min(perWeight * std::max(0.0f, weight_[i] - kMinWeight), maxPressure);
    }
    if (allFlags_ & particle_flag::kStaticPressure) {
        // Relaxed over several passes so that a still stack carries its weight down evenly.
        const float staticPerWeight = kStaticPressureStrength * criticalPressure;
        staticPressure_.assign(static_cast<size_t>(n), 0.0f);
        std::vector<float> sum(static_cast<size_t>(n));
        for (int32_t t = 0; t < kStaticPressureIterations; ++t) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (const Contact& c : contacts_) {
                // One flagged particle is enough to count the contact, but unflagged ones keep a
                // static pressure of 0, as the loop below skips them.
                if (!((flags_[c.a] | flags_[c.b]) & particle_flag::kStaticPressure)) continue;
                sum[c.a] += c.weight * staticPressure_[c.b];
                sum[c.b] += c.weight * staticPressure_[c.a];
            }
            for (int32_t i = 0; i < n; ++i) {
                if (!(flags_[i] & particle_flag::kStaticPressure)) continue;
                const float w = weight_[i];
                // Uses the neighbours' values from the previous pass. The added relaxation keeps
                // the divisor above zero for a particle with no contacts, whose result is then
                // clamped to 0.
                const float h = (sum[i] + staticPerWeight * (w - kMinWeight)) / (w + kStaticPressureRelaxation);
                staticPressure_[i] = std::clamp(h, 0.0f, maxPressure);
            }
        }
        for (int32_t i = 0; i < n; ++i) pressure_[i] += staticPressure_[i];
    }
    const float velocityPerPressure = dt / (density_ * diameter);
    const float inverseMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        const int32_t a = c.particle;
        // The fixture has no pressure of its own, so the contact's depth stands in for it. Powder,
        // whose own pressure is 0, is thus still pushed out of shapes.
        const float h = pressure_[a] + perWeight * c.weight;
        const ParticleVec f = Mul(velocityPerPressure * c.weight * c.mass * h, c.normal);
        vel_[a] = Sub(vel_[a], Mul(inverseMass, f));
        b2Body* body = c.fixture->GetBody();
        // The body receives the opposite of what the particle gets, so momentum is kept, and it is
        // woken so that the push takes effect.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(b2Vec2(f.x, f.y), b2Vec2(pos_[a].x, pos_[a].y), true);
    }
    for (const Contact& c : contacts_) {
        const float h = pressure_[c.a] + pressure_[c.b];
        // Equal masses let the same velocity change be taken from a and given to b.
        const ParticleVec f = Mul(velocityPerPressure * c.weight * h, c.normal);
        vel_[c.a] = Sub(vel_[c.a], f);
        vel_[c.b] = Add(vel_[c.b], f);
    }
}

// Acts on approaching contacts alone, so particles that are already parting aren't held back.
void ParticleSystem::SolveDamping(float dt) {
    const float linear = damping_;
    const float quadratic = dt / (2.0f * radius_);
    const float inverseMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        const int32_t a = c.particle;
        b2Body* body = c.fixture->GetBody();
        const b2Vec2 bv = body->GetLinearVelocityFromWorldPoint(b2Vec2(pos_[a].x, pos_[a].y));
        const ParticleVec v = Sub({bv.x, bv.y}, vel_[a]);
        const float vn = Dot(v, c.normal);
        if (vn >= 0.0f) continue;
        // The larger of a linear part and one that grows with closing speed. Closing at 0.3 of the
        // critical velocity gives 0.3, and the second part stops at 0.5.
        const float k = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const ParticleVec f = Mul(k * c.mass * vn, c.normal);
        vel_[a] = Add(vel_[a], Mul(inverseMass, f));
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(b2Vec2(-f.x, -f.y), b2Vec2(pos_[a].x, pos_[a].y), true);
    }
    for (const Contact& c : contacts_) {
        const ParticleVec v = Sub(vel_[c.b], vel_[c.a]);
        const float vn = Dot(v, c.normal);
        if (vn >= 0.0f) continue;
        const float k = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        // Both particles change by k times the closing speed, so k = 0.5 stops the approach
        // entirely: at vn = -4 each changes by 2. Later contacts see the velocities already
        // updated here.
        const ParticleVec f = Mul(k * vn, c.normal);
        vel_[c.a] = Add(vel_[c.a], f);
        vel_[c.b] = Sub(vel_[c.b], f);
    }
}

// The forces that act along particle pairs: viscosity, powder, surface tension, solid and repulsive groups.
void ParticleSystem::SolvePairForces(float dt) {
    using namespace particle_flag;
    const float criticalVelocity = 2.0f * radius_ / dt;
    if (allFlags_ & kViscous) {
        for (const Contact& c : contacts_) {
            if (!((flags_[c.a] | flags_[c.b]) & kViscous)) continue;
            // Draws both velocities towards each other by at most a quarter of their difference,
            // which can't overshoot within one contact.
            const ParticleVec f = Mul(kViscousStrength * c.weight, Sub(vel_[c.b], vel_[c.a]));
            vel_[c.a] = Add(vel_[c.a], f);
            vel_[c.b] = Sub(vel_[c.b], f);
        }
    }
    if (allFlags_ & kPowder) {
        // Pushed apart when closer than the lattice spacing; never pulled together.
        const float strength = kPowderStrength * criticalVelocity;
        // The weight equals 1 - kStride at a distance of kStride diameters, so the push starts
        // from zero there and grows as particles get closer.
        const float minWeight = 1.0f - kStride;
        for (const Contact& c : contacts_) {
            if (!((flags_[c.a] | flags_[c.b]) & kPowder) || c.weight <= minWeight) continue;
            const ParticleVec f = Mul(strength * (c.weight - minWeight), c.normal);
            vel_[c.a] = Sub(vel_[c.a], f);
            vel_[c.b] = Add(vel_[c.b], f);
        }
    }
    if (allFlags_ & kTensile) {
        tension_.assign(pos_.size(), {});
        for (const Contact& c : contacts_) {
            if (!((flags_[c.a] | flags_[c.b]) & kTensile)) continue;
            // The factor is zero both at full overlap and at one diameter, with its peak of 0.25
            // halfway. Contributions from opposite sides cancel, so the sum is large mainly at the
            // edge of the liquid.
            const ParticleVec wn = Mul((1.0f - c.weight) * c.weight, c.normal);
            tension_[c.a] = Sub(tension_[c.a], wn);
            tension_[c.b] = Add(tension_[c.b], wn);
        }
        const float pressure = kTensionPressure * criticalVelocity;
        const float normal = kTensionNormal * criticalVelocity;
        const float maxChange = kMaxForce * criticalVelocity;
        for (const Contact& c : contacts_) {
            if (!((flags_[c.a] | flags_[c.b]) & kTensile)) continue;
            const float h = weight_[c.a] + weight_[c.b];
            const ParticleVec s = Sub(tension_[c.b], tension_[c.a]);
            // Needs the finished sums of the loop above. A pair with little crowding is drawn
            // together: h = 1.5 with no surface term gives -0.1 of the critical velocity times the
            // weight. The cap limits pushing apart, not pulling.
            const float fn = std::min(pressure * (h - 2.0f) + normal * Dot(s, c.normal), maxChange) * c.weight;
            const ParticleVec f = Mul(fn, c.normal);
            vel_[c.a] = Sub(vel_[c.a], f);
            vel_[c.b] = Add(vel_[c.b], f);
        }
    }
    bool solid = false;
    // Group flags aren't part of allFlags_, so the groups have to be searched for a solid one.
    for (const auto& g : groups_) solid = solid || (g->groupFlags & particle_group_flag::kSolid);
    if (solid || (allFlags_ & kRepulsive)) {
        for (const Contact& c : contacts_) {
            ParticleGroup* ga = group_[c.a];
            ParticleGroup* gb = group_[c.b];
            // Also skips two particles without a group, since both pointers are then null.
            if (ga == gb) continue;
            float strength = 0.0f;
            if ((flags_[c.a] | flags_[c.b]) & kRepulsive) strength += kRepulsiveStrength;
            if ((ga && (ga->groupFlags & particle_group_flag::kSolid)) ||
                (gb && (gb->groupFlags & particle_group_flag::kSolid))) {
                strength += kEjectionStrength;
            }
            if (strength == 0.0f) continue;
            // With both causes present the strength is 1.5, so each side changes by 0.375 of the
            // critical velocity times the weight.
            const ParticleVec f = Mul(0.25f * strength * criticalVelocity * c.weight, c.normal);
            vel_[c.a] = Sub(vel_[c.a], f);
            vel_[c.b] = Add(vel_[c.b], f);
        }
    }
}

// Works on the positions the particles would reach this step. A spring of rest length 1 stretched
// to 1.2 with strength 1 moves each end 0.05, closing half of the error.
void ParticleSystem::SolveSprings(float dt) {
    const float strength = kSpringStrength / dt;
    for (const Pair& pair : pairs_) {
        // Flags are tested afresh each step, so clearing them suspends the spring while the pair
        // itself remains.
        if (!((flags_[pair.a] | flags_[pair.b]) & particle_flag::kSpring)) continue;
        const ParticleVec pa = Add(pos_[pair.a], Mul(dt, vel_[pair.a]));
        const ParticleVec pb = Add(pos_[pair.b], Mul(dt, vel_[pair.b]));
        const ParticleVec d = Sub(pb, pa);
        const float length = std::sqrt(Dot(d, d));
        // Ends that coincide give no direction to push along and would divide by zero.
        if (length < 1e-9f) continue;
        const ParticleVec f = Mul(strength * pair.strength * (pair.distance - length) / length, d);
        vel_[pair.a] = Sub(vel_[pair.a], f);
        vel_[pair.b] = Add(vel_[pair.b], f);
    }
}

void ParticleSystem::SolveElastic(float dt) {
    const float strength = kElasticStrength / dt;
    for (const Triad& t : triads_) {
        if (!((flags_[t.a] | flags_[t.b] | flags_[t.c]) & particle_flag::kElastic)) continue;
        ParticleVec pa = Add(pos_[t.a], Mul(dt, vel_[t.a]));
        ParticleVec pb = Add(pos_[t.b], Mul(dt, vel_[t.b]));
        ParticleVec pc = Add(pos_[t.c], Mul(dt, vel_[t.c]));
        const ParticleVec mid = Mul(1.0f / 3.0f, Add(Add(pa, pb), pc));
        pa = Sub(pa, mid), pb = Sub(pb, mid), pc = Sub(pc, mid);
        // The rotation that best lays the rest triangle over the current one.
        float s = Cross(t.pa, pa) + Cross(t.pb, pb) + Cross(t.pc, pc);
        // Before scaling, s and c are proportional to the sine and cosine of the wanted turn;
        // dividing by their joint length makes them a proper rotation.
        float c = Dot(t.pa, pa) + Dot(t.pb, pb) + Dot(t.pc, pc);
        const float r2 = s * s + c * c;
        // A triangle with no usable turn, such as all corners on one point, is skipped; the
        // negated test also covers NaN.
        if (!(r2 > 0.0f)) continue;
        const float inverse = 1.0f / std::sqrt(r2);
        s *= inverse, c *= inverse;
        const float k = strength * t.strength;
        // Pulls each corner towards its place in the turned rest triangle. Both triangles are
        // centred, so the three changes add up to zero and the group's momentum isn't altered.
        vel_[t.a] = Add(vel_[t.a], Mul(k, Sub(Rotate(c, s, t.pa), pa)));
        vel_[t.b] = Add(vel_[t.b], Mul(k, Sub(Rotate(c, s, t.pb), pb)));
        vel_[t.c] = Add(vel_[t.c], Mul(k, Sub(Rotate(c, s, t.pc), pc)));
    }
}

void ParticleSystem::SolveColourMixing() {
    const int32_t strength = static_cast<int32_t>(256 * kColourMixingStrength);
    auto mix = [=](uint8_t& a, uint8_t& b) {
        // Moves both channels to the middle: 100 and 200 differ by 100, so d = 50 and both become
        // 150. The results lie between the inputs, so they fit a byte, and a difference of 1
        // rounds to no change.
        const int32_t d = (strength * (static_cast<int32_t>(b) - static_cast<int32_t>(a))) / 256;
        a = static_cast<uint8_t>(a + d);
        b = static_cast<uint8_t>(b - d);
    };
    for (const Contact& c : contacts_) {
        // Unlike the pair forces, mixing requires the flag on both particles.
        if (!(flags_[c.a] & flags_[c.b] & particle_flag::kColourMixing)) continue;
        ParticleColour& a = colour_[c.a];
        ParticleColour& b = colour_[c.b];
        mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a);
    }
}

// Adds springs between touching particles when one end carries kReactive and one end kSpring. It
// reads this step's contacts and must precede SolveSprings for the new links to act at once.
void ParticleSystem::ReactiveSprings() {
    using namespace particle_flag;
    std::vector<uint64_t> known;
    bool built = false;
    for (const Contact& c : contacts_) {
        const uint32_t f = flags_[c.a] | flags_[c.b];
        if (!(f & kReactive) || !(f & kSpring)) continue;
        // The sorted key list is built at the first contact that qualifies, so a step without one
        // doesn't pay for it.
        if (!built) {
            for (const Pair& p : pairs_) known.push_back(static_cast<uint64_t>(p.a) << 32 | static_cast<uint32_t>(p.b));
            std::sort(known.begin(), known.end());
            built = true;
        }
        // Packs both indices into one number, the smaller in the upper half, as contacts list the
        // smaller index first.
        const uint64_t key = static_cast<uint64_t>(c.a) << 32 | static_cast<uint32_t>(c.b);
        if (std::binary_search(known.begin(), known.end(), key)) continue;
        // Recovers the distance from the contact weight: a weight of 0.25 with radius 0.5 gives
        // 0.75, so the new spring starts out at rest.
        const float distance = (1.0f - c.weight) * 2.0f * radius_;
        pairs_.push_back({c.a, c.b, distance, 1.0f});
        // Inserted in order, because the binary search above needs a sorted list.
        known.insert(std::upper_bound(known.begin(), known.end(), key), key);
    }
}

// Limits travel to one diameter per step. FindBodyContacts collects fixtures within that distance,
// so a particle can't reach one that SolveCollision doesn't know about.
void ParticleSystem::LimitVelocity(float dt) {
    const float limit = 2.0f * radius_ / dt;
    const float limit2 = limit * limit;
    for (ParticleVec& v : vel_) {
        const float v2 = Dot(v, v);
        if (v2 > limit2) v = Mul(limit / std::sqrt(v2), v);
    }
}

// Changes velocities so that the move at the end of Step lands particles outside the shapes. It
// has to follow the force passes, whose results it corrects.
void ParticleSystem::SolveCollision(float dt) {
    const float mass = ParticleMass();
    // Barrier particles: others may not close in on them.
    if (allFlags_ & particle_flag::kBarrier) {
        for (const Contact& c : contacts_) {
            const bool ba = flags_[c.a] & particle_flag::kBarrier, bb = flags_[c.b] & particle_flag::kBarrier;
            if (ba == bb) continue;
            const float vn = Dot(Sub(vel_[c.b], vel_[c.a]), c.normal);
            if (vn >= 0.0f) continue;
            if (ba) {
                // Takes the whole closing speed from the ordinary particle and leaves the
                // barrier's velocity unchanged.
                vel_[c.b] = Sub(vel_[c.b], Mul(vn, c.normal));
            } else {
                vel_[c.a] = Add(vel_[c.a], Mul(vn, c.normal));
            }
        }
    }
    for (const BodyContact& c : bodyContacts_) {
        const int32_t i = c.particle;
        if (flags_[i] & particle_flag::kWall) continue;
        const b2Vec2 p1(pos_[i].x, pos_[i].y);
        const b2Vec2 p2 = p1 + dt * b2Vec2(vel_[i].x, vel_[i].y);
        b2Vec2 target;
        b2RayCastInput input;
        input.p1 = p1;
        input.p2 = p2;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        float d;
        b2Vec2 outward;
        // The ray runs from the present to the coming position, so a particle that would pass
        // right through a thin shape is caught as well.
        if (c.fixture->RayCast(&output, input, c.child)) {
            target = (1.0f - output.fraction) * p1 + output.fraction * p2 + b2_linearSlop * output.normal;
        } else if (FixtureDistance(c.fixture, c.child, p2, &d, &outward) && d < 0.0f) {
            // Handles a path the ray misses, such as one that begins inside the shape. With a slop
            // of 0.005 and d = -0.02, the target is moved out by 0.025.
            target = p2 + (b2_linearSlop - d) * outward;
        } else {
            continue;
        }
        // The velocity that brings the particle to the target in exactly one step. A further
        // contact of the same particle starts from this corrected value.
        const ParticleVec v = {(target.x - p1.x) / dt, (target.y - p1.y) / dt};
        b2Body* body = c.fixture->GetBody();
        if (body->GetType() == b2_dynamicBody) {
            // The momentum the particle loses goes to the body at the point of contact.
            body->ApplyLinearImpulse(mass * b2Vec2(vel_[i].x - v.x, vel_[i].y - v.y), target, true);
        }
        vel_[i] = v;
    }
}

// Replaces the velocities in a rigid group by those of one moving body. The statistics are read
// after collisions, so a hit on a few particles turns and slows the whole group.
void ParticleSystem::SolveRigid(float dt) {
    for (auto& owned : groups_) {
        ParticleGroup* g = owned.get();
        if (!(g->groupFlags & particle_group_flag::kRigid) || g->Count() == 0) continue;
        if (g->restDirty_) TakeRestShape(g);
        const ParticleGroupStats s = GroupStats(g);
        // Move as one body with the group's momentum: the rest shape placed at the advanced centre and angle.
        const float turn = s.angularVelocity * dt;
        const ParticleVec centre = {s.centreX + s.velX * dt, s.centreY + s.velY * dt};
        const float oc = std::cos(turn), os = std::sin(turn);
        // The group's origin need not be its centre of mass, so it is swung around the centre
        // along with the particles.
        const ParticleVec origin = Add(centre, Rotate(oc, os, Sub({g->x, g->y}, {s.centreX, s.centreY})));
        g->x = origin.x, g->y = origin.y;
        g->angle += turn;
        g->restAngle_ += turn;
        const float c = std::cos(g->restAngle_), sn = std::sin(g->restAngle_);
        for (int32_t i = g->first; i < g->last; ++i) {
            const ParticleVec target = Add(centre, Rotate(c, sn, rest_[i]));
            // Velocities are set, not positions, because Step still moves the particles; each one
            // then arrives at its target.
            vel_[i] = Mul(1.0f / dt, Sub(target, pos_[i]));
        }
    }
}

// Gathers contacts, applies forces to the velocities, limits and corrects them, and moves the
// particles last. Contacts and weights are found once and reused by all passes, so positions must
// stay put until the final loop.
void ParticleSystem::Step(float dt) {
    // The negated comparison rejects zero, negative and NaN steps before anything divides by dt.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    const Clock::time_point t0 = Clock::now();
    RemoveZombies();
    // Read after the removal, since the count may have dropped.
    const int32_t n = Count();
    if (n == 0) {
        times_ = {};
        return;
    }
    FindContacts();
    FindBodyContacts();
    ComputeWeights();
    const Clock::time_point t1 = Clock::now();

    using namespace particle_flag;
    if (world_) {
        const b2Vec2 g = world_->GetGravity();
        const ParticleVec dv = {dt * gravityScale_ * g.x, dt * gravityScale_ * g.y};
        // Gravity comes before the solvers, so that pressure and collisions work against it within
        // the same step.
        for (ParticleVec& v : vel_) v = Add(v, dv);
    }
    if (allFlags_ & kReactive) ReactiveSprings();
    SolvePressure(dt);
    SolveDamping(dt);
    SolvePairForces(dt);
    if (!pairs_.empty()) SolveSprings(dt);
    if (!triads_.empty()) SolveElastic(dt);
    if (allFlags_ & kColourMixing) SolveColourMixing();
    // Must come after the forces and before the collision pass, which depends on the limited
    // travel.
    LimitVelocity(dt);
    SolveCollision(dt);
    SolveRigid(dt);
    for (int32_t i = 0; i < n; ++i) {
        // Wall particles may have collected velocity from the passes above; it is discarded here,
        // so they stay where they are.
        if (flags_[i] & kWall) {
            vel_[i] = {};
            continue;
        }
        pos_[i] = Add(pos_[i], Mul(dt, vel_[i]));
    }
    const Clock::time_point t2 = Clock::now();
    times_.neighbours = Seconds(t0, t1);
    times_.solver = Seconds(t1, t2);
}

// ---- settings ----

bool ParticleSystem::SetRadius(float radius) {
    // The negated test refuses zero and negatives, which would break the divisions by the
    // diameter. Particles already placed keep their spacing.
    if (!Finite(radius) || !(radius > 0.0f)) return false;
    radius_ = radius;
    return true;
}
bool ParticleSystem::SetDensity(float density) {
    // Zero is refused because the solvers divide by the particle mass, which is proportional to
    // the density.
    if (!Finite(density) || !(density > 0.0f)) return false;
    density_ = density;
    return true;
}
bool ParticleSystem::SetDamping(float damping) {
    // Zero is allowed and switches off the linear part; the part that grows with closing speed
    // remains.
    if (!Finite(damping) || damping < 0.0f) return false;
    damping_ = damping;
    return true;
}
bool ParticleSystem::SetGravityScale(float scale) {
    // Zero switches gravity off for particles, and a negative value reverses it.
    if (!Finite(scale)) return false;
    gravityScale_ = scale;
    return true;
}
bool ParticleSystem::SetMaxCount(int32_t count) {
    // Zero removes this limit. A value below the present count deletes nothing and just blocks new
    // particles.
    if (count < 0) return false;
    maxCount_ = count;
    return true;
}
