// Drawing particle systems: sprite particles through the sprite drawer, shape particles as textured
// quads straight into the primitive batch, and the depth walk room drawing uses.
#include <cmath>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "assets/particle_shapes.h"
#include "assets/particle_wave.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/batch.h"
#include "graphics/draw_colour.h"
#include "graphics/matrices.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "platform/pi.h"

namespace {

constexpr int32_t kTriangleList = 4;

struct ShapeVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ShapeVertex) == kLayoutTextured);

// Sprite frame of a particle; the drawer takes it modulo the frame count, so reduce it here first to
// keep the arithmetic inside 32 bits.
int32_t SpriteFrame(const CParticle& p, const CParticleType& t, int32_t frameCount) {
    int64_t frame;
    if (!t.animate) {
        frame = p.frameOffset;
    } else if (t.stretch) {
        frame = static_cast<int64_t>(frameCount) * p.age / p.life + p.frameOffset;
    } else {
        frame = static_cast<int64_t>(p.frameOffset) + p.age;
    }
    frame %= frameCount;
    if (frame < 0) frame += frameCount;
    return static_cast<int32_t>(frame);
}

// False when the batch could not take the quad.
bool DrawShape(GRTexture* texture, float x, float y, float xScale, float yScale, float angle, uint32_t argb) {
    GLTexture* device = GRTexture_DeviceTexture(texture);
    auto* v = static_cast<ShapeVertex*>(Graphics_AllocVerts(kTriangleList, device, kLayoutTextured, 6));
    if (!v) return false;
    const float cx = std::trunc(x), cy = std::trunc(y);
    const float hx = 32.0f * xScale, hy = 32.0f * yScale;
    const float dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    float px[4], py[4];
    if (std::fabs(angle) < 0.01f) {
        for (int i = 0; i < 4; ++i) {
            px[i] = cx + dx[i];
            py[i] = cy + dy[i];
        }
    } else {
        const float r = angle * kDegToRadFloat;
        const float c = std::cos(r), s = std::sin(r);
        for (int i = 0; i < 4; ++i) {
            px[i] = cx + dx[i] * c + dy[i] * s;
            py[i] = cy - dx[i] * s + dy[i] * c;
        }
    }
    const float z = g_Graphics.view3D.depth2D;
    static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = kCorner[i];
        v[i] = {px[k], py[k], z, argb, kU[k], kV[k]};
    }
    return true;
}

// Draws particles first..last (step +1 or -1). A particle of life below 1 (made since the last
// update), a sprite without frames or a shape outside the built-in ones ends the system's drawing.
void DrawRange(const CParticleSystem& s, int64_t first, int64_t last, int64_t step) {
    bool additive = false;
    for (int64_t i = first; i != last + step; i += step) {
        const CParticle& p = s.particles[static_cast<size_t>(i)];
        if (p.life < 1) break;
        const CParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        CSprite* sprite = Sprite_IsValid(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
        if (sprite && sprite->frameCount <= 0) break;
        if (!sprite && (t->shape < 0 || t->shape >= kParticleShapeCount)) break;

        float angle = p.angle + t->orientationWiggle * ParticleWave(16, static_cast<int64_t>(p.age) + 2 * p.seed);
        if (t->orientationRelative) angle += p.direction;
        const float size = p.size + t->sizeWiggle * ParticleWave(16, static_cast<int64_t>(p.age) + p.seed);
        if (t->additive != additive) {
            additive = t->additive;
            Graphics_SetBlendMode(additive ? 1 : 0);
        }
        const float x = p.x + s.x, y = p.y + s.y;
        const uint32_t colour = static_cast<uint32_t>(p.colour);
        if (sprite) {
            sprite->Draw(SpriteFrame(p, *t, sprite->frameCount), x, y, t->xScale * size, t->yScale * size, angle,
                         colour, p.alpha);
        } else if (GRTexture* texture = ParticleShapes_Texture(t->shape)) {
            if (!DrawShape(texture, x, y, t->xScale * size, t->yScale * size, angle, Colour_ToARGB(colour, p.alpha))) {
                break;
            }
        }
        // A shape whose texture could not be made draws nothing.
    }
    // Normal blending also after an early end, so a later drawer never inherits additive blending.
    Graphics_SetBlendMode(0);
}

}  // namespace

void ParticleSystem_Draw(int32_t system) {
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    const bool interpolation = Graphics_GetInterpolation();
    // An empty system still ends in normal blending: the range is then empty in either direction.
    const int64_t count = static_cast<int64_t>(s->particles.size());
    if (s->oldToNew) {
        DrawRange(*s, 0, count - 1, 1);
    } else {
        DrawRange(*s, count - 1, 0, -1);
    }
    Graphics_SetInterpolation(interpolation ? 1 : 0);
}

float ParticleSystem_MaxDepth() {
    float best = kParticleNoDepth;
    bool any = false;
    for (const CParticleSystem* s : g_Assets.particles.systems) {
        if (s && s->automaticDraw && (!any || s->depth > best)) {
            best = s->depth;
            any = true;
        }
    }
    return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
    float best = kParticleNoDepth;
    bool any = false;
    for (const CParticleSystem* s : g_Assets.particles.systems) {
        if (s && s->automaticDraw && s->depth < depth && (!any || s->depth > best)) {
            best = s->depth;
            any = true;
        }
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (size_t i = 0; i < g_Assets.particles.systems.size(); ++i) {
        const CParticleSystem* s = g_Assets.particles.systems[i];
        if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(static_cast<int32_t>(i));
    }
}
