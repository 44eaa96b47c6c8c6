// Vertex formats, their table and their device declarations.
#include "graphics/vertex_format.h"

#include <utility>

#include "graphics/batch.h"
#include "graphics/graphics_state.h"
#include "graphics/vertex_buffer.h"
#include "port/gl_device.h"

namespace {

// Describes the layout of a vertex as elements at packed offsets and turns it into a device
// declaration. AddElement fills a format, VertexFormat_Register gives it a table slot and an id
// built from that slot, and VertexFormat_Get finds it again by that id. The declaration is derived
// from the elements and kept in the format, made on demand by VertexFormat_Declaration. Vertex
// buffers hold plain pointers to formats, so the functions that free a format detach those buffers
// first.
VertexFormatTable& Table() { return g_Graphics.vertex.formats; }

GLDeclType DeclarationType(int32_t type) {
    // An unknown type becomes Float1, which is 4 bytes, matching the default of
    // VertexElement_Size. A type added to one switch must be added to the other, or the offsets
    // and the declaration disagree.
    switch (type) {
        case vertex_type::kFloat2: return GLDeclType::Float2;
        case vertex_type::kFloat3: return GLDeclType::Float3;
        case vertex_type::kFloat4: return GLDeclType::Float4;
        case vertex_type::kColour: return GLDeclType::Colour;
        case vertex_type::kUByte4: return GLDeclType::UByte4;
        default: return GLDeclType::Float1;
    }
}

GLDeclUsage DeclarationUsage(int32_t usage) {
    switch (usage) {
        case 2: return GLDeclUsage::Colour;
        case 3: return GLDeclUsage::Normal;
        case 4: return GLDeclUsage::TexCoord;
        case 5:
        case 6: return GLDeclUsage::BlendWeight;
        case 7:
        case 8: return GLDeclUsage::Tangent;
        case 9: return GLDeclUsage::Binormal;
        case 10: return GLDeclUsage::TessFactor;
        case 11: return GLDeclUsage::PositionT;
        case 12: return GLDeclUsage::Fog;
        case 13: return GLDeclUsage::Depth;
        case 14: return GLDeclUsage::Sample;
        default: return GLDeclUsage::Position;
    }
}

}  // namespace

int32_t VertexElement_Size(int32_t type) {
    // Colour and ubyte4 are four packed bytes, so they share the 4-byte default with float1.
    switch (type) {
        case vertex_type::kFloat2: return 8;
        case vertex_type::kFloat3: return 12;
        case vertex_type::kFloat4: return 16;
        default: return 4;
    }
}

// Each offset is the stride before the element is added: a float3, a colour and a float2 land at
// 0, 12 and 16 and leave a stride of 24. A declaration already made does not follow such a change
// until VertexFormat_CreateDeclaration runs again.
uint32_t CVertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
    SVertexElement e;
    e.offset = static_cast<int32_t>(stride);
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    elements.push_back(e);
    elementBits |= bit;
    stride = static_cast<uint32_t>(e.offset + VertexElement_Size(type));
    return stride;
}

CVertexFormat* VertexFormat_Get(int32_t id) {
    // Smaller values are layouts that have no slot in this table.
    if (id < kVertexFormatBit) return nullptr;
    int64_t slot = id & ~kVertexFormatBit;
    const VertexFormatTable& t = Table();
    if (slot >= static_cast<int64_t>(t.slots.size())) return nullptr;
    return t.slots[static_cast<size_t>(slot)];
}

// The table keeps the pointer and frees it later, so the format must come from new. With slots 0
// and 2 taken the new format gets slot 1, which means the id of a deleted format can come back for
// a different layout.
CVertexFormat* VertexFormat_Register(CVertexFormat* format) {
    VertexFormatTable& t = Table();
    size_t slot = 0;
    while (slot < t.slots.size() && t.slots[slot]) ++slot;
    if (slot == t.slots.size()) t.slots.push_back(nullptr);
    t.slots[slot] = format;
    format->id = static_cast<int32_t>(slot) | kVertexFormatBit;
    return format;
}

void VertexFormat_Delete(CVertexFormat* format) {
    if (!format) return;
    // Nothing drawn or pooled may keep the id: a later format can take it with another stride.
    if (format->id) {
        Graphics_FlushBatch();
        VertexBuffer_ReleasePoolLayout(format->id);
    }
    VertexFormatTable& t = Table();
    for (CVertexFormat*& slot : t.slots) {
        if (slot == format) slot = nullptr;
    }
    if (t.building == format) t.building = nullptr;
    // A buffer never keeps a freed layout: it is left without a format, as if never ended.
    VertexBuffer_ForgetFormat(format);
    // The format holds the declaration as a plain pointer, so deleting the format alone would leak
    // the device object.
    VertexFormat_ReleaseDeclaration(format);
    delete format;
}

void VertexFormat_FreeAll() {
    VertexFormatTable& t = Table();
    // Taking the slots out first means lookups by id find nothing while the formats are being
    // freed.
    std::vector<CVertexFormat*> slots = std::move(t.slots);
    t.slots.clear();
    for (CVertexFormat* format : slots) {
        if (!format) continue;
        VertexBuffer_ForgetFormat(format);
        VertexFormat_ReleaseDeclaration(format);
        delete format;
    }
    // The format being built is freed apart from the slots; it must not hold a slot as well, or it
    // would be deleted twice.
    if (t.building) {
        VertexBuffer_ForgetFormat(t.building);
        delete t.building;
        t.building = nullptr;
    }
    t.nextBit = 0;
}

void VertexFormat_CreateDeclaration(CVertexFormat* format) {
    if (!format) return;
    // Dropping the old declaration first lets this be called again after elements change without
    // leaking.
    VertexFormat_ReleaseDeclaration(format);
    GLDevice* device = g_Graphics.device.device;
    // The declaration stays null here, so VertexFormat_Declaration tries again on its next call.
    if (!device || format->elements.empty()) return;
    std::vector<GLVertexElement> out;
    out.reserve(format->elements.size());
    // An element's usage index counts the earlier elements of its usage code: codes that share a declaration
    // usage (5 and 6, 7 and 8) each count on their own, so a 5 and a 6 are both index 0.
    uint8_t counts[vertex_usage::kLast + 1] = {};
    for (const SVertexElement& e : format->elements) {
        // Codes outside 0 to 14 are counted in entry 0, which keeps the index inside the array.
        // Elements with usages 4, 2 and 4 get indices 0, 0 and 1.
        uint8_t& count = counts[e.usage >= 0 && e.usage <= vertex_usage::kLast ? e.usage : 0];
        out.push_back({static_cast<uint16_t>(e.offset), DeclarationType(e.type), DeclarationUsage(e.usage), count});
        ++count;
    }
    format->declaration = GLDevice_CreateVertexDeclaration(device, out.data(), static_cast<int32_t>(out.size()));
}

void VertexFormat_ReleaseDeclaration(CVertexFormat* format) {
    if (!format || !format->declaration) return;
    GLVertexDecl_Release(format->declaration);
    // Null tells VertexFormat_Declaration to build a new one when it is next asked.
    format->declaration = nullptr;
}

int32_t VertexFormat_Stride(int32_t id) {
    const CVertexFormat* format = VertexFormat_Get(id);
    return format ? static_cast<int32_t>(format->stride) : 0;
}

GLVertexDecl* VertexFormat_Declaration(int32_t id) {
    CVertexFormat* format = VertexFormat_Get(id);
    if (!format) return nullptr;
    if (!format->declaration) VertexFormat_CreateDeclaration(format);
    // Can still be null, when there is no device or the format has no elements.
    return format->declaration;
}

void VertexFormat_EndianSwap(const CVertexFormat* format, uint8_t* data, int32_t count, int64_t start, int64_t length,
                             bool wraps) {
    if (!format || !data || count <= 0 || length <= 0 || format->stride == 0) return;
    for (int64_t v = 0; v < count; ++v) {
        int64_t base = start + v * format->stride;
        for (const SVertexElement& e : format->elements) {
            // A float3 has three components to swap, a colour one.
            int32_t components = VertexElement_Size(e.type) / 4;
            for (int32_t c = 0; c < components; ++c) {
                // The four positions are worked out one by one because a wrapping component can be
                // split: in a block of 16 bytes, one starting at 14 uses bytes 14, 15, 0 and 1.
                int64_t at[4];
                bool inside = true;
                for (int32_t b = 0; b < 4; ++b) {
                    int64_t position = base + e.offset + c * 4 + b;
                    // The remainder of a negative number is negative in C++, so the length is
                    // added and the remainder taken again: -3 in a block of 16 becomes 13.
                    if (wraps) position = ((position % length) + length) % length;
                    if (position < 0 || position >= length) inside = false;
                    at[b] = position;
                }
                // A component that is partly outside the block is left whole instead of being half
                // swapped.
                if (!inside) continue;
                std::swap(data[at[0]], data[at[3]]);
                std::swap(data[at[1]], data[at[2]]);
            }
        }
    }
}
