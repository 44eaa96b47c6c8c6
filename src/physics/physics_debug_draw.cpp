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

// Draws physics in the 2-D primitives by two separate routes. For a whole world,
// CPhysicsWorld::DrawDebug turns script flags into library bits and lets the library call back
// into PhysicsDebugRender, while joints go through DrawJointPlain instead. Those callbacks convert
// the library's colour, make it the current drawing colour and multiply metres by the reciprocal
// of the world's scale. For one instance, CPhysicsObject walks its own body's fixtures and joints,
// multiplies by the caller's factor and leaves the drawing colour as it finds it.
uint32_t Physics_ColourFromLibrary(const b2Color& colour) {
    const auto byte = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 256.0f)) & 0xFFu; };
    return byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16;
}

// The two numberings differ, so flags can't be passed straight on: script flags 5 (shapes and
// centres of mass) become library bits 0x11. Flags not tested here are dropped.
uint32_t Physics_DebugDrawBits(int32_t flags) {
    uint32_t bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    return bits;
}

// With a scale of 0.1 metres per pixel this gives 10, so a point at 2 metres lands on pixel 20. It
// is worked out on each call, so a changed scale applies from the next primitive.
float PhysicsDebugRender::Reciprocal() const { return static_cast<float>(1.0 / static_cast<double>(world_->scale)); }

void PhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        const b2Vec2& b = v[(i + 1) % count];
        // The modulo above closes the outline: with 4 vertices the last edge runs from vertex 3
        // back to vertex 0.
        Draw_Line(a.x * r, a.y * r, b.x * r, b.y * r);
    }
}

void PhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    if (count < 3) return;
    const float r = Reciprocal();
    // A fan around vertex 0, which fills the polygon properly because the library's polygons are
    // convex. Five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4.
    for (int32 i = 1; i + 1 < count; ++i) {
        Draw_Triangle(v[0].x * r, v[0].y * r, v[i].x * r, v[i].y * r, v[i + 1].x * r, v[i + 1].y * r, false);
    }
}

void PhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    Draw_SetColor(Physics_ColourFromLibrary(colour));
    const float r = Reciprocal();
    // The ellipse is given by its bounding box, so the radius is applied in metres before scaling.
    // The last argument asks for an outline; DrawSolidCircle passes false to fill.
    Draw_Ellipse((c.x - radius) * r, (c.y - radius) * r, (c.x + radius) * r, (c.y + radius) * r, true);
}

// The axis is ignored, so a filled circle doesn't show the body's rotation.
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
    // Each axis is 0.4 metres long, so its length on screen follows the world's scale. The y axis
    // is the x axis turned by a quarter turn.
    const b2Vec2 xAxis = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 yAxis = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
    // Red is in the low byte, so the x axis is red and the y axis below is blue.
    Draw_SetColor(0x0000FFu);
    Draw_Line(p.x * r, p.y * r, xAxis.x * r, xAxis.y * r);
    Draw_SetColor(0xFF0000u);
    Draw_Line(p.x * r, p.y * r, yAxis.x * r, yAxis.y * r);
}

// The debug view has no point primitive: the library's marks at the ends of two-sided edges are not drawn.
void PhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void CPhysicsWorld::DrawJointPlain(b2Joint* joint) {
    // Becomes bytes 128, 204 and 204, which is the colour value 0xCCCC80.
    const b2Color colour(0.5f, 0.8f, 0.8f);
    const b2Vec2 x1 = joint->GetBodyA()->GetTransform().p, x2 = joint->GetBodyB()->GetTransform().p;
    const b2Vec2 p1 = joint->GetAnchorA(), p2 = joint->GetAnchorB();
    const CPhysicsJoint* wrapper = PhysicsJoint_FindByLibraryJoint(joint);
    // A joint without a wrapper takes the general form in the last branch. The pulley cast below
    // is unchecked and relies on the wrapper's kind matching the library joint.
    const PhysicsJointKind kind = wrapper ? wrapper->kind : PhysicsJointKind::kRevolute;
    if (kind == PhysicsJointKind::kDistance) {
        debugRender_->DrawSegment(p1, p2, colour);
    } else if (kind == PhysicsJointKind::kPulley) {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 s1 = pulley->GetGroundAnchorA(), s2 = pulley->GetGroundAnchorB();
        debugRender_->DrawSegment(s1, p1, colour);
        debugRender_->DrawSegment(s2, p2, colour);
        debugRender_->DrawSegment(s1, s2, colour);
    } else {
        debugRender_->DrawSegment(x1, p1, colour);
        debugRender_->DrawSegment(p1, p2, colour);
        debugRender_->DrawSegment(x2, p2, colour);
    }
}

// Shapes, then joints, then pairs, bounding boxes and centres of mass. Every joint is drawn in the plain form
// of DrawJointPlain: segments from each body to its anchor and between the anchors (between the anchors only
// for distance joints, through the ground anchors for pulleys), all in (0.5, 0.8, 0.8); a rope draws as the
// other kinds do. The library's own joint drawings (limit marks, rest lengths, coloured axes) are left out.
void CPhysicsWorld::DrawDebug(int32_t flags) {
    const uint32_t bits = Physics_DebugDrawBits(flags);
    if (bits & b2Draw::e_shapeBit) {
        // Limiting the drawer to one bit makes this pass paint shapes alone, which puts them
        // beneath the joints.
        debugRender_->SetFlags(b2Draw::e_shapeBit);
        world_->DebugDraw();
    }
    if (bits & b2Draw::e_jointBit) {
        for (b2Joint* joint = world_->GetJointList(); joint; joint = joint->GetNext()) DrawJointPlain(joint);
    }
    // The joint bit must stay out of this second pass, or the library would add its own joint
    // drawings.
    const uint32_t rest = bits & ~(b2Draw::e_shapeBit | b2Draw::e_jointBit);
    if (rest) {
        debugRender_->SetFlags(rest);
        world_->DebugDraw();
    }
    // With no bits left set, a later DebugDraw call draws nothing through this drawer until flags
    // are set again.
    debugRender_->SetFlags(0);
}

void CPhysicsObject::DrawDebug(double factor) const {
    // DrawShapes and DrawJoints use the body without testing it, so this check has to come first.
    if (!body) return;
    DrawShapes(factor);
    DrawJoints(factor);
}

void CPhysicsObject::DrawShapes(double factor) const {
    const float f = static_cast<float>(factor);
    // The body's origin, not its centre of mass, because shape vertices are stored relative to the
    // origin.
    const b2Vec2 p = body->GetPosition();
    const float a = body->GetAngle(), c = std::cos(a), s = std::sin(a);
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        // BuildShape sets only a circle's radius, so its centre stays on the body's origin and
        // needs no rotation. Edge and chain shapes match neither branch and aren't drawn.
        if (shape->GetType() == b2Shape::e_circle) {
            const float radius = shape->m_radius;
            Draw_Ellipse((p.x - radius) * f, (p.y - radius) * f, (p.x + radius) * f, (p.y + radius) * f, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            const auto place = [&](const b2Vec2& v) {
                // Rotates, then moves, then scales. For a body at (2, 3) turned 90 degrees and a
                // factor of 10, vertex (1, 0) goes to (2, 4) and is drawn at (20, 40).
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
    // A joint is listed by both of its bodies, so drawing both instances visits it twice.
    for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        const CPhysicsJoint* wrapper = PhysicsJoint_FindByLibraryJoint(edge->joint);
        // Unlike DrawJointPlain, a joint without a wrapper is skipped here.
        if (!wrapper) continue;
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
        switch (wrapper->kind) {
            case PhysicsJointKind::kRevolute: {
                const float ax = a.x * f, ay = a.y * f;
                // The cross reaches 2 drawing units each way from the anchor and isn't multiplied
                // by the factor, so it keeps its size at any scale.
                Draw_Line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
                Draw_Line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
                break;
            }
            case PhysicsJointKind::kPrismatic: {
                const b2Vec2 p = body->GetPosition();
                // Runs from anchor A to this body's position, even when this body is the joint's
                // body B.
                Draw_Line(a.x * f, a.y * f, p.x * f, p.y * f);
                break;
            }
            case PhysicsJointKind::kDistance:
                Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
                break;
            case PhysicsJointKind::kPulley: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
                const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
                // Only this body's side of the rope is drawn, along with the line between the
                // ground anchors; the other body's instance draws the other side.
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
