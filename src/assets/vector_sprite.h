// Vector sprite data: shapes already cut into triangles, filled with colours, gradients or bitmaps,
// placed per frame by display lists whose entries may clip the ones above them. Coordinates are in
// twentieths of a pixel.
//
// A damaged block (a count or index that does not fit, too many points) leaves the sprite empty. Clipping
// entries count up in the stencil and are drawn again to count back down.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/maths.h"

struct GRTexture;

namespace vector_item {
constexpr int32_t kShape = 1, kBitmap = 2;
}
namespace vector_fill {
constexpr int32_t kSolid = 1, kGradient = 2, kBitmap = 3;
}

struct VectorStop {
    int32_t ratio = 0;
    uint32_t colour = 0;  // ARGB
};

struct VectorFill {
    int32_t kind = 0;  // any other kind than solid, gradient or bitmap draws nothing
    uint32_t colour = 0;
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    std::vector<VectorStop> stops;
    int32_t texture = -1;
    GRTexture* platformTexture = nullptr;
    int32_t bitmapKind = 0;  // 0 and 2 repeat
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // the first earlier item with that id
    Matrix4 matrix{};         // shape point to gradient space or bitmap pixels
};

struct VectorSubshape {
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints, strokePoints, fillVectors, strokeVectors;  // x, y pairs
    std::vector<uint16_t> fillTriangles, strokeTriangles, fillFringes, strokeFringes;
};

struct VectorStyleGroup {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;  // ARGB
    std::vector<VectorSubshape> subshapes;
};

struct VectorItem {
    int32_t type = 0, id = 0;
    std::vector<VectorStyleGroup> groups;  // shapes
    // Bitmap items, once decoded.
    int32_t texture = -1;
    GRTexture* platformTexture = nullptr;
    int32_t width = 0, height = 0;
};

struct VectorDisplayEntry {
    bool drawn = false;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t offset[4] = {};
    float extra[4] = {};
    Matrix4 matrix{};
};

struct VectorFrame {
    float box[4] = {};  // left, right, top, bottom
    std::vector<VectorDisplayEntry> entries;
};

struct VectorTimeline {
    int32_t frameCount = 0;
    float box[4] = {};  // left, right, top, bottom
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorFrame> frames;
};

struct VectorSpriteData {
    std::vector<VectorItem> items;
    VectorTimeline timeline;
};

// The gradient's colour at a ratio 0..255 (ARGB); 0 without stops.
uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t ratio);
// The 256 x 1 (linear) or 64 x 64 (radial) texture of a gradient fill; other kinds make none.
void VectorGradient_CreateTexture(VectorFill& fill);
// The timeline's box (left, right, top, bottom) truncated to whole pixels.
void VectorTimeline_BoxToPixels(const VectorTimeline& t, int32_t* left, int32_t* top, int32_t* right,
                                int32_t* bottom);
