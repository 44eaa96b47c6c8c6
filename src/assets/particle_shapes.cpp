// The built-in particle shapes' textures, decoded from the embedded image table.
#include "assets/particle_shapes.h"

#include <vector>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "graphics/embedded_images.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "platform/console.h"

namespace {

// Decodes and uploads one shape's picture, once: a shape that could not be made is not tried again.
void MakeShapeTexture(int32_t shape) {
    GRTexture*& texture = g_Assets.particles.shapeTextures[shape];
    bool& tried = g_Assets.particles.shapeTried[shape];
    if (texture || tried) return;
    tried = true;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!EmbeddedImages_Find(kEmbeddedFirstParticleShape + shape, &data, &size) || size <= 0) {
        DebugConsole->Output("Particle shape %d has no image\n", shape);
        return;
    }
    // The loader may convert a raw block in place: hand it a copy, never the shared table. The texture keeps
    // pointing at the copy (textures made on first use decode it then), so the copy stays with the texture.
    std::vector<uint8_t>& copy = g_Assets.particles.shapeImages[shape];
    copy.assign(data, data + size);
    STextureLoadInfo info;
    texture = GRTexture_CreateFromData(copy.data(), size, &info, tex_format::kA8R8G8B8);
    if (!texture) {
        DebugConsole->Output("Particle shape %d could not be made into a texture\n", shape);
        copy = {};
    }
}

}  // namespace

void ParticleShapes_CreateTextures() {
    for (int32_t shape = 0; shape < kParticleShapeCount; shape++) MakeShapeTexture(shape);
}

GRTexture* ParticleShapes_Texture(int32_t shape) {
    if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
    if (!g_Assets.particles.shapeTextures[shape] && g_Graphics.device.device) MakeShapeTexture(shape);
    return g_Assets.particles.shapeTextures[shape];
}

void ParticleShapes_FreeTextures() {
    for (GRTexture*& texture : g_Assets.particles.shapeTextures) {
        if (texture) GRTexture_Free(texture);
        texture = nullptr;
    }
    for (bool& tried : g_Assets.particles.shapeTried) tried = false;
    for (std::vector<uint8_t>& image : g_Assets.particles.shapeImages) image = {};
}
