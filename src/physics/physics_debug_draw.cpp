// Debug drawing: the library's debug drawer over the 2-D drawing primitives, and an instance's own shapes and
// joints drawn in the current drawing colour.
#include "physics/physics_debug_draw.h"

#include <box2d/box2d.h>

#include <cmath>

#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

uint32_t Physics_ColourFromLibrary(const b2Color& colour) {
    const auto byte = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 256.0f)) & 0xFFu; };
    return byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16;
}

uint32_t Physics_DebugDrawBits(int32_t flags) {
    uint32_t bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    return bits;
}

float PhysicsDebugRender::Reciprocal() const { return static_cast<float>(1.0 / static_cast<double>(world_->scale)); }

void PhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        const b2Vec2& b = v[(i + 1) % count];
        Draw_Line(a.x * r, a.y * r, b.x * r, b.y * r);
    }
}

void PhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    if (count < 3) return;
    const float r = Reciprocal();
    for (int32 i = 1; i + 1 < count; ++i) {
        Draw_Triangle(v[0].x * r, v[0].y * r, v[i].x * r, v[i].y * r, v[i + 1].x * r, v[i + 1].y * r, false);
    }
}

void PhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    Draw_Ellipse((c.x - radius) * r, (c.y - radius) * r, (c.x + radius) * r, (c.y + radius) * r, true);
}

void PhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    Draw_Ellipse((c.x - radius) * r, (c.y - radius) * r, (c.x + radius) * r, (c.y + radius) * r, false);
}

void PhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    Draw_Line(p1.x * r, p1.y * r, p2.x * r, p2.y * r);
}

void PhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float r = Reciprocal();
    const b2Vec2 p = xf.p;
    const b2Vec2 xAxis = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 yAxis = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
    Draw_SetColor(0x0000FFu);
    Draw_Line(p.x * r, p.y * r, xAxis.x * r, xAxis.y * r);
    Draw_SetColor(0xFF0000u);
    Draw_Line(p.x * r, p.y * r, yAxis.x * r, yAxis.y * r);
}

void PhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
    // Size is in pixels already.
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal(), h = size * 0.5f;
    Draw_Rectangle(p.x * r - h, p.y * r - h, p.x * r + h, p.y * r + h, false);
}

void CPhysicsWorld::DrawDebug(int32_t flags) {
    debugRender_->SetFlags(Physics_DebugDrawBits(flags));
    world_->DebugDraw();
    debugRender_->SetFlags(0);
}

void CPhysicsObject::DrawDebug(double factor) const {
    if (!body) return;
    DrawShapes(factor);
    DrawJoints(factor);
}

void CPhysicsObject::DrawShapes(double factor) const {
    const float f = static_cast<float>(factor);
    const b2Vec2 p = body->GetPosition();
    const float a = body->GetAngle(), c = std::cos(a), s = std::sin(a);
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float radius = shape->m_radius;
            Draw_Ellipse((p.x - radius) * f, (p.y - radius) * f, (p.x + radius) * f, (p.y + radius) * f, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            const auto place = [&](const b2Vec2& v) {
                return b2Vec2((v.x * c - v.y * s + p.x) * f, (v.x * s + v.y * c + p.y) * f);
            };
            for (int32 i = 0; i < n; ++i) {
                const b2Vec2 from = place(polygon->m_vertices[i]), to = place(polygon->m_vertices[(i + 1) % n]);
                Draw_Line(from.x, from.y, to.x, to.y);
            }
        }
    }
}

void CPhysicsObject::DrawJoints(double factor) const {
    const float f = static_cast<float>(factor);
    for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        const CPhysicsJoint* wrapper = PhysicsJoint_FindByLibraryJoint(edge->joint);
        if (!wrapper) continue;
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
        switch (wrapper->kind) {
            case PhysicsJointKind::kRevolute: {
                const float ax = a.x * f, ay = a.y * f;
                Draw_Line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
                Draw_Line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
                break;
            }
            case PhysicsJointKind::kPrismatic: {
                const b2Vec2 p = body->GetPosition();
                Draw_Line(a.x * f, a.y * f, p.x * f, p.y * f);
                break;
            }
            case PhysicsJointKind::kDistance:
                Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
                break;
            case PhysicsJointKind::kPulley: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
                const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
                if (joint->GetBodyA() == body) {
                    Draw_Line(a.x * f, a.y * f, ga.x * f, ga.y * f);
                } else {
                    Draw_Line(b.x * f, b.y * f, gb.x * f, gb.y * f);
                }
                Draw_Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
                break;
            }
            default:
                break;
        }
    }
}
