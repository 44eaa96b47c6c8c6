// Fixture templates and the checks that keep every shape the library is given within what it accepts.
#include "physics/physics_fixture.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "script/runtime_error.h"

namespace {

struct FixtureTable {
    std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> byId;
    int32_t lastId = 0;
};
FixtureTable& Table() {
    static FixtureTable table;
    return table;
}

constexpr int32_t kMaxPolygonPoints = 8;

bool Finite(float v) { return std::isfinite(v); }
bool FinitePoints(const std::vector<PhysicsPoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const PhysicsPoint& p) { return Finite(p.x) && Finite(p.y); });
}
float DistanceSquared(const PhysicsPoint& a, const PhysicsPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Twice the area of the convex hull of the points after the library merges points closer than half its
// linear slop: the library asserts on a hull of fewer than three points or no area.
double HullArea(const std::vector<PhysicsPoint>& in) {
    std::vector<PhysicsPoint> pts;
    const float weld = 0.5f * b2_linearSlop;
    for (const PhysicsPoint& p : in) {
        bool unique = std::none_of(pts.begin(), pts.end(),
                                   [&](const PhysicsPoint& q) { return DistanceSquared(p, q) < weld * weld; });
        if (unique) pts.push_back(p);
    }
    if (pts.size() < 3) return 0.0;
    std::sort(pts.begin(), pts.end(), [](const PhysicsPoint& a, const PhysicsPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [](const PhysicsPoint& o, const PhysicsPoint& a, const PhysicsPoint& b) {
        return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
               (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
    };
    std::vector<PhysicsPoint> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    if (k < 4) return 0.0;  // the first point closes the hull
    double area = 0.0;
    for (size_t i = 0; i + 1 < k; ++i) area += cross(hull[0], hull[i], hull[i + 1]);
    return area;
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
            if (!(c > 0.0f)) {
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
            if (!Finite(radius) || !(radius > 0.0f)) {
                Refuse("The circle shape of a fixture for %s needs a radius above 0", objectName);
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
            if (!FinitePoints(points) || !(HullArea(points) > 2.0 * b2_epsilon)) {
                Refuse("The polygon shape of a fixture for %s has no area", objectName);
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

CPhysicsFixture* PhysicsFixture_Create() {
    FixtureTable& table = Table();
    const int32_t id = ++table.lastId;
    auto fixture = std::make_unique<CPhysicsFixture>(id);
    CPhysicsFixture* raw = fixture.get();
    table.byId[id] = std::move(fixture);
    return raw;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto found = Table().byId.find(id);
    return found == Table().byId.end() ? nullptr : found->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return Table().byId.erase(id) != 0; }

void PhysicsFixture_DeleteAll() { Table().byId.clear(); }
