// The built-in particle shapes' textures, decoded from the embedded image table.
#include "assets/particle_shapes.h"

#include <vector>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "graphics/embedded_images.h"
#include "graphics/texture_device.h"
#include "platform/console.h"

void ParticleShapes_CreateTextures() {
    // The table is normally registered at pre-initialisation; a start without it still gets shapes.
    if (EmbeddedImages_Count() == 0) EmbeddedImages_Register(EmbeddedImages_Table());
    GRTexture** textures = g_Assets.particles.shapeTextures;
    for (int32_t shape = 0; shape < kParticleShapeCount; shape++) {
        if (textures[shape]) continue;
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (!EmbeddedImages_Get(kEmbeddedFirstParticleShape + shape, &data, &size) || size <= 0) {
            DebugConsole->Output("Particle shape %d has no image\n", shape);
            continue;
        }
        // The loader may convert a raw block in place: hand it a copy, never the shared table.
        std::vector<uint8_t> copy(data, data + size);
        STextureLoadInfo info;
        textures[shape] = GRTexture_CreateFromData(copy.data(), size, &info, tex_format::kA8R8G8B8);
        if (!textures[shape]) DebugConsole->Output("Particle shape %d could not be made into a texture\n", shape);
    }
}

GRTexture* ParticleShapes_Texture(int32_t shape) {
    if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
    return g_Assets.particles.shapeTextures[shape];
}

void ParticleShapes_FreeTextures() {
    for (GRTexture*& texture : g_Assets.particles.shapeTextures) {
        if (texture) GRTexture_Free(texture);
        texture = nullptr;
    }
}
