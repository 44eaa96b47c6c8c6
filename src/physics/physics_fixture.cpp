// Fixture templates and the checks that keep every shape the library is given within what it accepts.
#include "physics/physics_fixture.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "physics/physics_state.h"
#include "script/runtime_error.h"

namespace {

constexpr int32_t kMaxPolygonPoints = 8;

bool Finite(float v) { return std::isfinite(v); }
bool FinitePoints(const std::vector<PhysicsPoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const PhysicsPoint& p) { return Finite(p.x) && Finite(p.y); });
}
float DistanceSquared(const PhysicsPoint& a, const PhysicsPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Why the library would refuse a polygon of these points, or null when it takes them. This follows the
// library's own construction step by step in its single-precision arithmetic (welding points closer than
// half the linear slop, the gift-wrapped hull, the edge lengths and the centroid's area), because its
// refusals are assertions that end the process: a check in exact arithmetic passes slivers whose rounded
// area is no area at all, and near-collinear points on which the rounded wrap never closes within the
// vertex limit.
const char* PolygonFault(const std::vector<PhysicsPoint>& in) {
    const size_t count = std::min(in.size(), static_cast<size_t>(b2_maxPolygonVertices));
    if (count < 3) return "has fewer than 3 points";
    b2Vec2 ps[b2_maxPolygonVertices];
    int32 n = 0;
    for (size_t i = 0; i < count; ++i) {
        const b2Vec2 v(in[i].x, in[i].y);
        if (!v.IsValid()) return "has a point that is not a finite number";
        bool unique = true;
        for (int32 j = 0; j < n && unique; ++j) {
            unique = !(b2DistanceSquared(v, ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop));
        }
        if (unique) ps[n++] = v;
    }
    if (n < 3) return "has fewer than 3 points apart from each other";
    // The rightmost point (the lowest of those) starts the wrap.
    int32 i0 = 0;
    float x0 = ps[0].x;
    for (int32 i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32 hull[b2_maxPolygonVertices];
    int32 m = 0;
    for (int32 ih = i0;;) {
        if (m >= b2_maxPolygonVertices) return "wraps into more hull points than a polygon may have";
        hull[m] = ih;
        int32 ie = 0;
        for (int32 j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return "has no area";
    b2Vec2 vs[b2_maxPolygonVertices];
    for (int32 i = 0; i < m; ++i) vs[i] = ps[hull[i]];
    for (int32 i = 0; i < m; ++i) {
        const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return "has an edge of no length";
    }
    // The centroid's area, from the first hull point (the mass computation sums the same terms).
    const b2Vec2 s = vs[0];
    float area = 0.0f;
    b2Vec2 c(0.0f, 0.0f);
    const float inv3 = 1.0f / 3.0f;
    for (int32 i = 0; i < m; ++i) {
        const b2Vec2 p1 = vs[0] - s;
        const b2Vec2 p2 = vs[i] - s;
        const b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
        const float triangleArea = 0.5f * b2Cross(p2 - p1, p3 - p1);
        area += triangleArea;
        c += triangleArea * inv3 * (p1 + p2 + p3);
    }
    if (!(area > b2_epsilon)) return "has no area";
    if (!c.IsValid() || !std::isfinite(1.0f / area)) return "is too large to measure";
    return nullptr;
}

void Refuse(const char* format, const char* name) {
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    Code_RuntimeError(text, false);
}

}  // namespace

void CPhysicsFixture::SetCircleShape(float r) {
    points.clear();
    pointCapacity = 0;
    hasPointList = false;
    shape = PhysicsShapeKind::kCircle;
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh) {
    points.clear();
    pointCapacity = 0;
    hasPointList = false;
    shape = PhysicsShapeKind::kPolygon;
    halfWidth = hw;
    halfHeight = hh;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    points = {{x1, y1}, {x2, y2}};
    pointCapacity = 2;
    hasPointList = true;
    shape = PhysicsShapeKind::kEdge;
}

void CPhysicsFixture::SetPolygonShape() {
    points.clear();
    points.reserve(kMaxPolygonPoints);
    pointCapacity = kMaxPolygonPoints;
    hasPointList = true;
    shape = PhysicsShapeKind::kPolygon;
}

void CPhysicsFixture::SetChainShape(bool closed) {
    points.clear();
    points.reserve(kMaxPolygonPoints);
    pointCapacity = kMaxPolygonPoints;
    hasPointList = true;
    closedChain = closed;
    shape = PhysicsShapeKind::kChain;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    // A box is a polygon without a point list: it takes no points.
    if (shape == PhysicsShapeKind::kPolygon && hasPointList) {
        if (static_cast<int32_t>(points.size()) >= kMaxPolygonPoints) return false;
        points.push_back({x, y});
        return CheckConvexClockwise();
    }
    if (shape == PhysicsShapeKind::kChain) {
        const int32_t count = static_cast<int32_t>(points.size());
        if (count >= pointCapacity) {
            pointCapacity = std::max(count * 3 / 2, count + 1);
            points.reserve(static_cast<size_t>(pointCapacity));
        }
        points.push_back({x, y});
        return true;
    }
    return false;
}

bool CPhysicsFixture::CheckConvexClockwise() const {
    const size_t n = points.size();
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const float ex = static_cast<float>(static_cast<double>(points[j].x) - points[i].x);
        const float ey = static_cast<float>(static_cast<double>(points[j].y) - points[i].y);
        for (size_t k = 0; k < n; ++k) {
            if (k == i || k == j) continue;
            const float dx = static_cast<float>(static_cast<double>(points[k].x) - points[i].x);
            const float dy = static_cast<float>(static_cast<double>(points[k].y) - points[i].y);
            const float c = static_cast<float>(static_cast<double>(ex) * dy - static_cast<double>(ey) * dx);
            // A side a point that is no number makes has no sign: only a point on or right of it fails.
            if (c <= 0.0f) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                Code_RuntimeError(text, false);
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<b2Shape> CPhysicsFixture::BuildShape(const char* objectName) const {
    switch (shape) {
        case PhysicsShapeKind::kNone:
            return nullptr;
        case PhysicsShapeKind::kCircle: {
            // The library takes a circle of any finite radius: one of radius 0 is a point with no mass, one
            // of negative radius has the mass of its size and touches only what comes inside it.
            if (!Finite(radius)) {
                Refuse("The circle shape of a fixture for %s needs a finite radius", objectName);
                return nullptr;
            }
            auto circle = std::make_unique<b2CircleShape>();
            circle->m_radius = radius;
            return circle;
        }
        case PhysicsShapeKind::kEdge: {
            if (!FinitePoints(points) || !(DistanceSquared(points[0], points[1]) > b2_linearSlop * b2_linearSlop)) {
                Refuse("The edge shape of a fixture for %s needs two distinct points", objectName);
                return nullptr;
            }
            auto edge = std::make_unique<b2EdgeShape>();
            edge->SetTwoSided(b2Vec2(points[0].x, points[0].y), b2Vec2(points[1].x, points[1].y));
            return edge;
        }
        case PhysicsShapeKind::kPolygon: {
            auto polygon = std::make_unique<b2PolygonShape>();
            if (!hasPointList) {
                if (!Finite(halfWidth) || !Finite(halfHeight) || !(halfWidth > 0.0f) || !(halfHeight > 0.0f)) {
                    Refuse("The box shape of a fixture for %s needs a width and height above 0", objectName);
                    return nullptr;
                }
                polygon->SetAsBox(halfWidth, halfHeight);
                return polygon;
            }
            if (points.size() < 3) {
                char text[512];
                std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", objectName);
                Code_RuntimeError(text, true);
                return nullptr;
            }
            if (const char* fault = PolygonFault(points)) {
                char text[512];
                std::snprintf(text, sizeof text, "The polygon shape of a fixture for %s %s", objectName, fault);
                Code_RuntimeError(text, false);
                return nullptr;
            }
            b2Vec2 vertices[kMaxPolygonPoints];
            const int32_t count = std::min(static_cast<int32_t>(points.size()), kMaxPolygonPoints);
            for (int32_t i = 0; i < count; ++i) vertices[i].Set(points[i].x, points[i].y);
            polygon->Set(vertices, count);
            return polygon;
        }
        case PhysicsShapeKind::kChain: {
            const size_t n = points.size();
            const size_t least = closedChain ? 3 : 2;
            bool sound = n >= least && FinitePoints(points);
            for (size_t i = 1; sound && i < n; ++i) {
                sound = DistanceSquared(points[i - 1], points[i]) > b2_linearSlop * b2_linearSlop;
            }
            if (sound && closedChain) {
                sound = DistanceSquared(points[n - 1], points[0]) > b2_linearSlop * b2_linearSlop;
            }
            if (!sound) {
                Refuse("The chain shape of a fixture for %s needs more points, each apart from the next", objectName);
                return nullptr;
            }
            std::vector<b2Vec2> vertices(n);
            for (size_t i = 0; i < n; ++i) vertices[i].Set(points[i].x, points[i].y);
            auto chain = std::make_unique<b2ChainShape>();
            if (closedChain) {
                chain->CreateLoop(vertices.data(), static_cast<int32>(n));
            } else {
                // Without neighbours the ends extend the end segments, as a two-sided open chain does.
                const b2Vec2 prev = vertices[0] + (vertices[0] - vertices[1]);
                const b2Vec2 next = vertices[n - 1] + (vertices[n - 1] - vertices[n - 2]);
                chain->CreateChain(vertices.data(), static_cast<int32>(n), prev, next);
            }
            return chain;
        }
    }
    return nullptr;
}

bool PhysicsMass_ResetWouldFail(const b2Body* body, const b2Fixture* changed, float changedDensity,
                                const b2Shape* extra, float extraDensity, bool fixedRotation) {
    // The library's own sums in its order: a new fixture goes to the front of the body's list.
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    auto add = [&](const b2Shape& shape, float density) {
        if (density == 0.0f) return;
        b2MassData data;
        shape.ComputeMass(&data, density);
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    };
    if (extra) add(*extra, extraDensity);
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
        add(*f->GetShape(), f == changed ? changedDensity : f->GetDensity());
    }
    if (mass > 0.0f) centre *= 1.0f / mass;
    if (!(inertia > 0.0f) || fixedRotation) return false;
    inertia -= mass * b2Dot(centre, centre);
    return !(inertia > 0.0f);
}

CPhysicsFixture* PhysicsFixture_Create() {
    const int32_t id = ++g_Physics.lastFixtureId;
    auto fixture = std::make_unique<CPhysicsFixture>(id);
    CPhysicsFixture* raw = fixture.get();
    g_Physics.fixtures[id] = std::move(fixture);
    return raw;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto found = g_Physics.fixtures.find(id);
    return found == g_Physics.fixtures.end() ? nullptr : found->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return g_Physics.fixtures.erase(id) != 0; }

void PhysicsFixture_DeleteAll() { g_Physics.fixtures.clear(); }
