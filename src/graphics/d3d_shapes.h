// Ready-made 3-D shapes: block, cylinder, cone, ellipsoid, wall and floor, built from primitives
// with the draw colour and texture repeat on (hrepeat and vrepeat repeat the texture).
#pragma once
#include <cstdint>

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
// Vertical: from (x1, y1) to (x2, y2), z1 to z2. Nothing when the two corners share x and y.
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
// Sloped along x: z1 at x1, z2 at x2. Nothing when the two corners share x and z.
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
