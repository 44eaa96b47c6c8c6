// The fourteen built-in particle shapes as textures: each is a 64 x 64 picture from the program's
// own embedded image table (images 1..14), made the first time it is drawn.
//
// The shapes are our own pictures, drawn in code.
#pragma once
#include <cstdint>

struct GRTexture;

// Makes the shape textures that are not made yet; a shape whose image cannot be decoded or
// uploaded stays without a texture. Needs a device.
void ParticleShapes_CreateTextures();
// The texture of shape 0..13 (pt_shape_pixel .. pt_shape_snow), made on first use when a device exists; null for
// another number or a shape without a texture.
GRTexture* ParticleShapes_Texture(int32_t shape);
// Frees the textures (before the device goes); safe to call again.
void ParticleShapes_FreeTextures();
