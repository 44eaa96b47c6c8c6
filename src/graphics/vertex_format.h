// Vertex formats: the layout of one vertex of a script vertex buffer, an ordered list of elements
// packed without padding. A finished format takes a slot of the format table; its id is the slot
// with kVertexFormatBit, so the batch can tell format ids from its built-in layouts.
//
// An element's usage index counts the earlier elements of its usage code, and elements reach shader inputs
// through GLDecl_AttributeLocation (the first element to reach an input feeds it). Deleting a format
// detaches its buffers and drops the pooled device buffers laid out by its id.
#pragma once
#include <cstdint>
#include <vector>

struct GLVertexDecl;

// Element types: 1 float1, 2 float2, 3 float3, 4 float4, 5 colour (B, G, R, A bytes), 6 ubyte4.
namespace vertex_type {
constexpr int32_t kFloat1 = 1, kFloat2 = 2, kFloat3 = 3, kFloat4 = 4, kColour = 5, kUByte4 = 6;
}
// Usage codes 1..14; the fixed built-ins use these four.
namespace vertex_usage {
constexpr int32_t kPosition = 1, kColour = 2, kNormal = 3, kTexCoord = 4, kLast = 14;
}
constexpr int32_t kVertexFormatMaxElements = 32;

struct SVertexElement {
    int32_t offset = 0;
    int32_t type = 0;
    int32_t usage = 0;
    uint32_t bit = 0;
};

struct CVertexFormat {
    int32_t id = 0;  // slot | kVertexFormatBit once registered; 0 while being built
    std::vector<SVertexElement> elements;
    GLVertexDecl* declaration = nullptr;
    uint32_t elementBits = 0;
    uint32_t stride = 0;

    // Appends an element after the existing ones; the new stride.
    uint32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
    int32_t ElementCount() const { return static_cast<int32_t>(elements.size()); }
};

// The format table and the builder (g_Graphics.vertex.formats).
struct VertexFormatTable {
    std::vector<CVertexFormat*> slots;  // null: empty; grows by one when none is empty
    CVertexFormat* building = nullptr;
    uint32_t nextBit = 0;  // 1 at begin, shifted after every element: 0 once 32 are added
};

// Bytes of an element type (4 for an unknown one).
int32_t VertexElement_Size(int32_t type);

// Null for an id without kVertexFormatBit or whose slot is outside the table or empty.
CVertexFormat* VertexFormat_Get(int32_t id);
// Takes the lowest empty slot and gives the format its id.
CVertexFormat* VertexFormat_Register(CVertexFormat* format);
// Frees a format (its declaration first), empties every slot that holds it and detaches the vertex
// buffers that use it.
void VertexFormat_Delete(CVertexFormat* format);
// Every format, the one being built included, and the table.
void VertexFormat_FreeAll();

// The device declaration of a format: one element per format element, usage indices counted per
// declaration usage. Without a device the format keeps none.
void VertexFormat_CreateDeclaration(CVertexFormat* format);
void VertexFormat_ReleaseDeclaration(CVertexFormat* format);
// For the batch: the stride of a format id (0 for none) and its declaration, made on first use
// when the format was finished before the device existed.
int32_t VertexFormat_Stride(int32_t id);
GLVertexDecl* VertexFormat_Declaration(int32_t id);

// Reverses the bytes of every 4-byte component of `count` vertices starting at byte `start` of a
// block of `length` bytes (wrapping round it when `wraps`). Only big-endian hosts need it.
void VertexFormat_EndianSwap(const CVertexFormat* format, uint8_t* data, int32_t count, int64_t start,
                             int64_t length, bool wraps);
