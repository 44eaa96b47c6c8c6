// A model's recording for one texture: the primitives it was built from, turned into plain
// triangle, line and point lists, each drawn from its own static vertex buffer.
//
// A recording looks its texture up at each draw, and marks the vertices that took the draw colour: only those
// are recoloured, since a vertex's own colour can be the same word.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/d3d_primitive.h"

struct GLVertexBuffer;

struct RecorderList {
    D3DVertex* vertices = nullptr;
    GLVertexBuffer* buffer = nullptr;  // made at the first draw
    int32_t count = 0;
    int32_t capacity = 0;
    // One mark per vertex: 1 where it took the draw colour, the only vertices a recolour changes.
    std::vector<uint8_t> tookDrawColour;
};

// A recording holds at most this many vertices per list; primitives past it are dropped.
constexpr int32_t kRecorderMaxVertices = 1 << 24;

struct GraphicsRecorder {
    // The draw colour (bit 0 cleared) the recording was made with; 0 when no vertex took it.
    int32_t colour = -2;
    // No vertex took the draw colour: a change of draw colour has nothing to recolour.
    bool ownColoursOnly = false;
    // The texture handle it was made for; looked up at each draw, so a texture freed since draws
    // nothing in its place.
    int64_t texture = -1;
    RecorderList triangles, lines, points;
};

// Appends a finished primitive: strips and fans become lists. A list piece is kept whole, an unfinished
// triangle or segment included, so pieces added one after the other join into one list (drawn as
// count / 3 triangles, count / 2 segments). tookDrawColour marks each vertex that took the draw colour.
void GraphicsRecorder_Record(GraphicsRecorder* recorder, int32_t kind, int32_t count, const D3DVertex* vertices,
                             const bool* tookDrawColour);
// The vertices that took the draw colour take the new one (bit 0 cleared); buffers are rebuilt.
void GraphicsRecorder_Recolour(GraphicsRecorder* recorder, uint32_t colour);
void GraphicsRecorder_ReleaseDevice(GraphicsRecorder* recorder);
// Releases the buffers and frees the lists; the record itself stays the caller's.
void GraphicsRecorder_Destroy(GraphicsRecorder* recorder);
// Draws the recording moved by (x, y, z) before the world transform, with texture repeat on.
void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z);
