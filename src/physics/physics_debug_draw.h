// Debug drawing of a physics world and of one instance's body and joints, with the 2-D drawing primitives in
// room coordinates.
#pragma once
#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

// The library's debug drawer: each primitive takes its colour as the drawing colour and draws in pixels.
class PhysicsDebugRender : public b2Draw {
public:
    explicit PhysicsDebugRender(const CPhysicsWorld* world) : world_(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& transform) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    float Reciprocal() const;
    const CPhysicsWorld* world_;
};

// A library colour as a colour value (red in the low byte): each component times 256, truncated, low 8 bits.
uint32_t Physics_ColourFromLibrary(const b2Color& colour);
// The library's draw bits for the script's debug flags.
uint32_t Physics_DebugDrawBits(int32_t flags);
