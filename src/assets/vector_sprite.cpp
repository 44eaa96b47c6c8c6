// Vector sprites: reading the vector data block (every count and index checked against the block),
// gradient textures, collision masks from runs, bitmap items, and freeing.
#include "assets/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "assets/sprite.h"
#include "graphics/image_gif.h"
#include "graphics/image_limits.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "graphics/texture_table.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

namespace {

// Box values are stored in twentieths of a pixel: 1100 in the block becomes 55 pixels.
constexpr float kTwip = 0.05f;
// Indices are kept as uint16_t, so 65536 points (0 to 65535) are the most they can name.
constexpr uint32_t kMaxPoints = 65536;

// A reader over the block that turns false at the first word past its end and stays false.
struct BlockReader {
    // Borrowed, not copied: pointers given out by Bytes are valid only while the caller's block
    // is.
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;

    // pos never passes size, so the subtraction cannot wrap. Comparing against what is left,
    // instead of adding to pos, also holds for huge byte counts.
    bool Has(uint64_t bytes) const { return ok && bytes <= size - pos; }
    // Gives 0 once the reader has failed, so callers can read several words in a row and test ok
    // once afterwards.
    uint32_t Word() {
        if (!Has(4)) {
            ok = false;
            return 0;
        }
        const uint8_t* p = data + pos;
        pos += 4;
        return LE_ReadU32(p);
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    float Float() {
        uint32_t w = Word();
        float f;
        memcpy(&f, &w, 4);
        // The word's bits are taken over unchanged, so a damaged block can yield NaN or infinity
        // here; TruncPixels deals with both for box values.
        return f;
    }
    const uint8_t* Bytes(uint64_t n) {
        if (!Has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = data + pos;
        pos += static_cast<size_t>(n);
        return p;
    }
    void Align() {
        // Pads to the next multiple of 4 counted from the start of the block: at pos 5 this is 3
        // bytes, at pos 8 none.
        const size_t pad = (4 - (pos & 3)) & 3;
        if (!Has(pad)) {
            ok = false;
            return;
        }
        pos += pad;
    }
    // A count of elements of at least `bytesEach` bytes that the rest of the block can hold.
    bool Count(uint32_t n, uint64_t bytesEach) {
        // The product is formed in 64 bits, so a large count cannot wrap to a small one. Callers
        // run this before they resize a vector, which keeps a damaged count from asking for far
        // more memory than the block could fill.
        if (!ok || static_cast<uint64_t>(n) * bytesEach > size - pos) ok = false;
        return ok;
    }
};

// Swaps the red and blue bytes and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
uint32_t ColourWord(uint32_t w) {
    const uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

// a, c, tx, b, d, ty as a row-vector affine matrix.
Matrix4 Affine(float a, float c, float tx, float b, float d, float ty) {
    // Gives x' = a*x + c*y + tx and y' = b*x + d*y + ty. The parameters come in the block's order,
    // with c before b.
    Matrix4 m{};
    m.m[0] = a;
    m.m[1] = b;
    m.m[4] = c;
    m.m[5] = d;
    m.m[10] = 1;
    m.m[12] = tx;
    m.m[13] = ty;
    m.m[15] = 1;
    return m;
}
Matrix4 ReadAffine(BlockReader& r) {
    // Separate declarators are evaluated from left to right. Reading the floats directly as
    // arguments of Affine would leave their order to the compiler and could mix up the matrix.
    const float a = r.Float(), c = r.Float(), tx = r.Float(), b = r.Float(), d = r.Float(), ty = r.Float();
    return Affine(a, c, tx, b, d, ty);
}

// Reads n pairs of floats, 8 bytes each. When the block cannot hold them, out stays as it was and
// the reader is marked failed.
void ReadPoints(BlockReader& r, uint32_t n, std::vector<float>& out) {
    if (!r.Count(n, 8)) return;
    out.resize(static_cast<size_t>(n) * 2);
    for (float& f : out) f = r.Float();
}
// n groups of `per` index words, each below `limit`.
void ReadIndices(BlockReader& r, uint32_t n, uint32_t per, uint32_t limit, std::vector<uint16_t>& out) {
    if (!r.Count(n, 4ull * per)) return;
    out.resize(static_cast<size_t>(n) * per);
    for (uint16_t& i : out) {
        i = static_cast<uint16_t>(r.Word() & 0xFFFF);
        // Reading goes on after a bad index; the caller sees the failure in r.ok. With a limit of
        // 0, a single index is enough to fail, so triangles without points are refused.
        if (i >= limit) r.ok = false;
    }
}

// The kind word decides how many words follow; for a kind not handled here nothing more is read.
// items holds just the items read before this one, so a bitmap fill can only refer backwards.
bool ReadFill(BlockReader& r, VectorFill& fill, const std::vector<VectorItem>& items) {
    fill.kind = r.Int();
    if (fill.kind == vector_fill::kSolid) {
        fill.colour = ColourWord(r.Word());
    } else if (fill.kind == vector_fill::kGradient) {
        fill.gradientKind = r.Int();
        fill.matrix = ReadAffine(r);
        // The matrix takes nine words in the block. ReadAffine used six, and these three must be
        // passed to keep the reader in step.
        for (int i = 0; i < 3; ++i) r.Word();
        const uint32_t n = r.Word();
        if (!r.Count(n, 8)) return false;
        fill.stops.resize(n);
        for (VectorStop& stop : fill.stops) {
            stop.ratio = static_cast<int32_t>(r.Word() & 0xFF);
            stop.colour = ColourWord(r.Word());
        }
        // The texture is made only from stops that were read completely. It belongs to the fill
        // from here on and is given back by FreeFillTextures.
        if (r.ok) VectorGradient_CreateTexture(fill);
    } else if (fill.kind == vector_fill::kBitmap) {
        fill.bitmapKind = r.Int();
        fill.bitmapId = r.Int();
        fill.matrix = ReadAffine(r);
        for (int i = 0; i < 3; ++i) r.Word();
        for (size_t i = 0; i < items.size(); ++i) {
            // The first item with this id wins. If none matches, bitmapItem keeps the value it
            // had.
            if (items[i].id == fill.bitmapId) {
                fill.bitmapItem = static_cast<int32_t>(i);
                break;
            }
        }
    }
    return r.ok;
}

bool ReadSubshape(BlockReader& r, VectorSubshape& s, uint32_t version) {
    // Words 1 to 7 mean the same in each version. Word 8 is the unused last word of the 9-word
    // header but a fringe count in the longer ones, hence the version tests below.
    const uint32_t headerWords = version >= 6 ? 13 : version >= 5 ? 11 : 9;
    uint32_t h[13] = {};
    for (uint32_t i = 0; i < headerWords; ++i) h[i] = r.Word();
    if (!r.ok) return false;
    s.fillStyle = static_cast<int32_t>(h[1]);
    s.lineStyle = static_cast<int32_t>(h[2]);
    // The header's last word is not used; fringes exist from version 5 (fills) and 6 (strokes).
    const uint32_t fp = h[3], ep = h[4], ft = h[5], sp = h[6], st = h[7];
    const uint32_t fr = version >= 5 ? h[8] : 0, fv = version >= 5 ? h[9] : 0;
    const uint32_t sr = version >= 6 ? h[10] : 0, sv = version >= 6 ? h[11] : 0;
    // Checked before the point counts serve as index limits, so that each point can be named by a
    // 16-bit index.
    if (fp > kMaxPoints || sp > kMaxPoints) return false;
    // A fringe vector belongs to a point: no more vectors than points.
    if (fv > fp || sv > sp) return false;
    ReadPoints(r, fp, s.fillPoints);
    // Edge pairs are never drawn: their words are passed over, whatever they name.
    std::vector<uint16_t> edges;
    // The edges still have to be read to move the reader to the triangles. The limit 0x10000
    // accepts every 16-bit value.
    ReadIndices(r, ep, 2, 0x10000, edges);
    ReadIndices(r, ft, 3, fp, s.fillTriangles);
    ReadPoints(r, sp, s.strokePoints);
    ReadIndices(r, st, 3, sp, s.strokeTriangles);
    ReadIndices(r, fr, 2, fp, s.fillFringes);
    ReadPoints(r, fv, s.fillVectors);
    ReadIndices(r, sr, 2, sp, s.strokeFringes);
    ReadPoints(r, sv, s.strokeVectors);
    return r.ok;
}

// Reads the shape's style groups, each with fills, line colours and subshapes in that order. On
// false the item may be partly filled and already own gradient textures, which the caller has to
// release.
bool ReadShape(BlockReader& r, VectorItem& item, const std::vector<VectorItem>& items, uint32_t version) {
    for (int i = 0; i < 4; ++i) r.Word();
    const uint32_t groups = r.Word();
    // 12 bytes are the three count words that open each group.
    if (!r.Count(groups, 12)) return false;
    item.groups.resize(groups);
    for (VectorStyleGroup& g : item.groups) {
        const uint32_t f = r.Word(), k = r.Word(), s = r.Word();
        // The smallest sizes are used: a fill has at least its kind word, a line colour is one
        // word, and the shortest subshape header has 9 words, or 36 bytes.
        if (!r.Count(f, 4) || !r.Count(k, 4) || !r.Count(s, 36)) return false;
        g.fills.resize(f);
        for (VectorFill& fill : g.fills)
            if (!ReadFill(r, fill, items)) return false;
        g.lineColours.resize(k);
        for (uint32_t& c : g.lineColours) c = ColourWord(r.Word());
        g.subshapes.resize(s);
        for (VectorSubshape& sub : g.subshapes)
            if (!ReadSubshape(r, sub, version)) return false;
    }
    return r.ok;
}

// A box coordinate as whole pixels; NaN from a damaged block gives 0.
int32_t TruncPixels(float f) {
    // NaN is the one value that differs from itself. It has to be caught first, because clamp
    // would pass it on to the cast.
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2^31; converting anything from 2^31 up to int32_t
    // would be undefined. Fractions are dropped towards zero, so -3.7 gives -3.
    return static_cast<int32_t>(std::clamp(f, -2147483520.0f, 2147483520.0f));
}

// Textures live in the texture table, so destroying an item does not free them. Setting the ids to
// -1 makes a second call on the same item do nothing.
void FreeFillTextures(VectorItem& item) {
    for (VectorStyleGroup& g : item.groups) {
        for (VectorFill& fill : g.fills) {
            if (fill.texture >= 0) Texture_Free(fill.texture);
            fill.texture = -1;
            fill.platformTexture = nullptr;
        }
    }
    if (item.texture >= 0) Texture_Free(item.texture);
    item.texture = -1;
    item.platformTexture = nullptr;
}

}  // namespace

// Finds the two stops around the ratio and mixes each channel of their colours. Ratios before the
// first stop or after the last take that stop's colour, and without stops the result is 0, fully
// transparent.
uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t ratio) {
    const std::vector<VectorStop>& stops = fill.stops;
    if (stops.empty()) return 0;
    const int32_t r = std::clamp(ratio, 0, 255);
    if (r < stops[0].ratio) return stops[0].colour;
    size_t k = 1;
    while (k < stops.size() && stops[k].ratio < r) ++k;
    if (k >= stops.size()) return stops.back().colour;
    const int32_t r0 = stops[k - 1].ratio, r1 = stops[k].ratio;
    const uint32_t c0 = stops[k - 1].colour, c1 = stops[k].colour;
    // The search leaves r0 <= r <= r1, so f runs from 0 to 256, and 256 gives exactly c1. Equal
    // ratios would divide by zero and take c0 instead. For stops at 0 and 255, ratio 128 gives 128
    // * 256 / 255 = 128.
    const int32_t f = r0 == r1 ? 0 : ((r - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((c0 >> shift) & 0xFF), b = static_cast<int32_t>((c1 >> shift) & 0xFF);
        // Each half is rounded down on its own: 0 and 255 mixed with f 128 give 127, and 255 with
        // 255 gives 127 + 127 = 254.
        const int32_t v = std::clamp((a * (256 - f)) / 256 + (b * f) / 256, 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// Samples the stops into a small texture: kind 0 as a strip of 256 by 1 with one pixel per ratio,
// kind 1 as a 64 by 64 disc. Other kinds leave the fill without a new texture.
void VectorGradient_CreateTexture(VectorFill& fill) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (fill.gradientKind == 0) {
        w = 256;
        h = 1;
        pixels.resize(256);
        for (int32_t i = 0; i < 256; ++i) pixels[static_cast<size_t>(i)] = VectorGradient_ColourAt(fill, i);
    } else if (fill.gradientKind == 1) {
        w = h = 64;
        pixels.resize(64 * 64);
        for (int32_t i = 0; i < 64; ++i) {
            for (int32_t j = 0; j < 64; ++j) {
                // The centre is pixel (31, 31), and ratio 255 is reached 31 pixels away. The
                // corner (63, 63) is about 45.3 pixels away, which gives 372;
                // VectorGradient_ColourAt clamps that to 255.
                const double d = std::sqrt(static_cast<double>((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                pixels[static_cast<size_t>(i * 64 + j)] =
                    VectorGradient_ColourAt(fill, static_cast<int32_t>(d / 31.0 * 255.0));
            }
        }
    } else {
        return;
    }
    fill.texture = Texture_CreateFromPixels(w, h, reinterpret_cast<uint8_t*>(pixels.data()), w * h * 4);
    fill.platformTexture = fill.texture >= 0 ? Texture_GetHandle(fill.texture) : nullptr;
}

// The box is stored as left, right, top, bottom, so the indices 0, 2, 1, 3 are not in the order of
// the outputs.
void VectorTimeline_BoxToPixels(const VectorTimeline& t, int32_t* left, int32_t* top, int32_t* right,
                                int32_t* bottom) {
    *left = TruncPixels(t.box[0]);
    *top = TruncPixels(t.box[2]);
    *right = TruncPixels(t.box[1]);
    *bottom = TruncPixels(t.box[3]);
}

namespace {

// The zlib-compressed alpha plane of a JPEG bitmap: one byte per pixel, in pixel order. Inflates into exactly
// the pixel count (a stream that would give more is cut there); a plane that gives fewer bytes or does not
// inflate fails the bitmap.
bool ApplyAlphaPlane(std::vector<uint32_t>& argb, const uint8_t* plane, uint32_t length) {
    std::vector<uint8_t> alpha(argb.size());
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<uint8_t*>(plane);
    z.avail_in = length;
    z.next_out = alpha.data();
    z.avail_out = static_cast<uInt>(alpha.size());
    const int result = inflate(&z, Z_FINISH);
    // A full output buffer is what counts. Z_BUF_ERROR is accepted because inflate reports it when
    // the stream still has data but the buffer has no room left.
    const bool full = z.avail_out == 0 && (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK);
    inflateEnd(&z);
    if (!full) return false;
    // Only the top byte is replaced. The pixels are not touched before the whole plane has been
    // inflated.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = (argb[i] & 0x00FFFFFFu) | static_cast<uint32_t>(alpha[i]) << 24;
    return true;
}

}  // namespace

// Brings each supported format to 32-bit ARGB pixels in argb, then makes one texture from them.
// Formats 0 to 2 go through the JPEG decoder, 3 is PNG, 4 is GIF, and 5 to 9 are raw pixels whose
// size comes from w and h. On false the item keeps width and height 0.
bool CSprite::DecodeVectorBitmap(VectorItem& item, int32_t format, int32_t w, int32_t h, const uint8_t* data,
                                 uint32_t length, const uint8_t* alpha, uint32_t alphaLength, const uint8_t* palette,
                                 uint32_t paletteLength, const uint8_t* table, uint32_t tableLength) {
    item.width = item.height = 0;
    std::vector<uint32_t> argb;
    uint8_t* decoded = nullptr;
    int32_t dw = 0, dh = 0;
    if (format >= 5 && format <= 9) {
        // The limit also keeps later sums in range: 8192 * 8192 * 4 is 268435456 bytes, which fits
        // an int32_t.
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || !data) return false;
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        argb.resize(pixels);
        if (format == 5 || format == 8) {
            // Rows of palette indices are padded to a multiple of 4 bytes: a width of 5 takes 8.
            const size_t stride = (static_cast<size_t>(w) + 3) & ~static_cast<size_t>(3);
            if (stride * static_cast<size_t>(h) > length || !palette) return false;
            const size_t entries = paletteLength / 4;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const size_t at = data[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
                    // An index past the end of the palette gives a transparent pixel and does not
                    // fail the bitmap.
                    uint32_t c = 0;
                    if (at < entries) {
                        const uint8_t* p = palette + at * 4;
                        c = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                            static_cast<uint32_t>(p[1]) << 8 | p[2];
                    }
                    argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
                }
            }
        } else {
            if (pixels * 4 > length) return false;
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* p = data + i * 4;
                // The bytes lie as red, green, blue, alpha and are packed with alpha on top, as in
                // the palette case.
                argb[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                          static_cast<uint32_t>(p[1]) << 8 | p[2];
            }
        }
        dw = w;
        dh = h;
    } else if (format >= 0 && format <= 2 && data) {
        // The shared table block goes before the image data of format 0.
        std::vector<uint8_t> joined;
        const uint8_t* jpeg = data;
        uint32_t jpegLength = length;
        if (format == 0 && table && tableLength > 0) {
            joined.assign(table, table + tableLength);
            joined.insert(joined.end(), data, data + length);
            jpeg = joined.data();
            jpegLength = static_cast<uint32_t>(joined.size());
        }
        if (jpegLength > INT32_MAX) return false;
        decoded = JPEG_Decode(jpeg, static_cast<int32_t>(jpegLength), &dw, &dh);
    } else if (format == 3 && data && length <= INT32_MAX) {
        uint8_t* held = PNG_DecodeFromMemory(data, static_cast<int32_t>(length), &dw, &dh, false);
        // The PNG decoder keeps hold of its picture, so the pixels are copied out before
        // PNG_FreeDecoded releases it. That call is made after a failed decode too, and the empty
        // argb then reports the failure.
        if (held && dw > 0 && dh > 0) argb.assign(reinterpret_cast<const uint32_t*>(held),
                                                  reinterpret_cast<const uint32_t*>(held) + static_cast<size_t>(dw) * static_cast<size_t>(dh));
        PNG_FreeDecoded();
        if (argb.empty()) return false;
    } else if (format == 4 && data && length <= INT32_MAX) {
        decoded = GIF_Decode(data, static_cast<int32_t>(length), &dw, &dh);
    } else {
        return false;
    }
    if (decoded) {
        if (dw > 0 && dh > 0) {
            const size_t n = static_cast<size_t>(dw) * static_cast<size_t>(dh);
            argb.resize(n);
            memcpy(argb.data(), decoded, n * 4);
        }
        // The JPEG and GIF buffers belong to this function and are released even when the reported
        // size is unusable.
        CL_FREE(decoded);
    }
    if (argb.empty() || dw <= 0 || dh <= 0) return false;
    if (format == 2 && alpha && alphaLength > 0 && !ApplyAlphaPlane(argb, alpha, alphaLength)) return false;
    item.texture = Texture_CreateFromPixels(dw, dh, reinterpret_cast<uint8_t*>(argb.data()), dw * dh * 4);
    if (item.texture < 0) return false;
    item.platformTexture = Texture_GetHandle(item.texture);
    item.width = dw;
    item.height = dh;
    return true;
}

// Expands one run list per mask into a byte per pixel. width, height and precise must be set
// before the call: the first two give the mask size, and without precise the old masks are freed
// and no new ones made.
void CSprite::DecodeVectorMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count) {
    if (masksExist || !masks.empty()) FreeMasks();
    if (!precise || count <= 0) return;
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    masks.resize(static_cast<size_t>(count));
    for (int32_t m = 0; m < count; ++m) {
        SpriteMask& mask = masks[static_cast<size_t>(m)];
        mask.size = static_cast<int32_t>(pixels);
        // Starting from 0 means that a run list that ends early leaves the rest of the mask empty.
        mask.data.assign(pixels, 0);
        size_t at = 0;
        for (uint32_t i = 0; i < lengths[m] && at < pixels; ++i) {
            const uint8_t run = runs[m][i];
            // The low 7 bits hold the run length minus 1 and the top bit the value: 0x83 sets 4
            // pixels to 1, 0x05 sets 6 pixels to 0. A run past the last pixel is cut there.
            const size_t n = std::min(static_cast<size_t>(run & 0x7F) + 1, pixels - at);
            std::fill_n(mask.data.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<uint8_t>(run >> 7));
            at += n;
        }
    }
    masksExist = true;
}

// Reads the block in its fixed order: head, shared table, items, frames, masks. Everything goes
// into a new VectorSpriteData that the sprite takes over only once all of it has been read. The
// previous vector data is freed first, so after a failed read the sprite has none.
bool CSprite::LoadVector(const uint8_t* data, size_t length, int32_t xorig, int32_t yorig) {
    if (!data) return false;
    FreeVector();
    auto* v = new VectorSpriteData();
    BlockReader r{data, length};

    // Head.
    const uint32_t head = r.Word();
    uint32_t tableLength = head, version = 4;
    // A set top bit means that a version word follows, and the other 31 bits are the table length.
    // 0x80000010 followed by 6 is a 16-byte table in version 6; a plain 16 is the same table in
    // version 4.
    if (head & 0x80000000u) {
        tableLength = head & 0x7FFFFFFFu;
        version = r.Word();
    }
    const uint8_t* table = r.Bytes(tableLength);
    r.Align();

    // Items.
    const uint32_t itemCount = r.Word();
    // Every item has at least its type and id words, 8 bytes.
    bool ok = r.Count(itemCount, 8);
    if (ok) v->items.reserve(itemCount);
    for (uint32_t i = 0; ok && i < itemCount; ++i) {
        VectorItem item;
        item.type = r.Int();
        item.id = r.Int();
        if (item.type == vector_item::kShape) {
            ok = ReadShape(r, item, v->items, version);
        } else if (item.type == vector_item::kBitmap) {
            const int32_t format = r.Int(), w = r.Int(), h = r.Int();
            // The three lengths belong to the image data, the alpha plane and the palette, whose
            // bytes follow in that order with padding only after the last.
            const uint32_t l1 = r.Word(), l2 = r.Word(), l3 = r.Word();
            const uint8_t* b1 = r.Bytes(l1);
            const uint8_t* b2 = r.Bytes(l2);
            const uint8_t* b3 = r.Bytes(l3);
            r.Align();
            ok = r.ok;
            // A bitmap that does not decode leaves an item that draws nothing.
            if (ok)
                DecodeVectorBitmap(item, format, w, h, l1 > 0 ? b1 : nullptr, l1, l2 > 0 ? b2 : nullptr, l2,
                                   l3 > 0 ? b3 : nullptr, l3, tableLength > 0 ? table : nullptr, tableLength);
        }
        // Pushed even when reading failed, so that the clean-up below also finds the gradient
        // textures of a half-read shape.
        v->items.push_back(std::move(item));
        ok = ok && r.ok;
    }

    // Frames.
    VectorTimeline& t = v->timeline;
    r.Word();
    const uint32_t frames = r.Word();
    for (float& f : t.box) f = r.Float() * kTwip;
    const uint32_t maskCount = r.Word();
    t.maskWidth = r.Int();
    t.maskHeight = r.Int();
    // 20 bytes are the entry count and the four box values of a frame without entries.
    ok = ok && r.ok && frames <= INT32_MAX && r.Count(frames, 20);
    if (ok) t.frames.resize(frames);
    for (uint32_t f = 0; ok && f < frames; ++f) {
        VectorFrame& frame = t.frames[f];
        const uint32_t entries = r.Word();
        for (float& b : frame.box) b = r.Float() * kTwip;
        ok = r.Count(entries, 100);
        if (!ok) break;
        frame.entries.resize(entries);
        for (VectorDisplayEntry& e : frame.entries) {
            e.drawn = r.Word() != 0;
            e.item = r.Int();
            e.depth = r.Int();
            e.clipDepth = r.Int();
            for (int32_t& m : e.multiply) m = r.Int();
            for (int32_t& o : e.offset) o = r.Int();
            for (float& x : e.extra) x = r.Float() * kTwip;
            e.matrix = ReadAffine(r);
            for (int i = 0; i < 3; ++i) r.Word();
        }
        ok = r.ok;
    }
    t.frameCount = static_cast<int32_t>(frames);

    // Masks.
    std::vector<const uint8_t*> runs;
    std::vector<uint32_t> runLengths;
    // Each mask has at least its length word.
    ok = ok && r.Count(maskCount, 4) && maskCount <= INT32_MAX;
    if (ok && maskCount > 0) {
        // The masks cover the sprite: a size the block cannot be believed for is damage. One mask is held
        // to the size of an image the runtime reads, and all of them to 256 MiB.
        if (!Image_SizeAllowed(t.maskWidth, t.maskHeight) ||
            static_cast<uint64_t>(t.maskWidth) * static_cast<uint64_t>(t.maskHeight) * maskCount > (1ull << 28))
            ok = false;
        for (uint32_t m = 0; ok && m < maskCount; ++m) {
            const uint32_t n = r.Word();
            // Points into the caller's block, so the runs must be expanded before this function
            // returns.
            runs.push_back(r.Bytes(n));
            runLengths.push_back(n);
            r.Align();
            ok = r.ok;
        }
    }
    if (!ok) {
        // Deleting v alone would leave its textures in the table, so they are freed first.
        for (VectorItem& item : v->items) FreeFillTextures(item);
        delete v;
        return false;
    }
    vector = v;

    if (maskCount > 0) {
        width = t.maskWidth;
        height = t.maskHeight;
        // Has to come before DecodeVectorMasks, which makes nothing for a sprite that is not
        // precise.
        if (!vectorFromFile) precise = true;
        DecodeVectorMasks(runs.data(), runLengths.data(), static_cast<int32_t>(maskCount));
    } else {
        // Without masks the size comes from the box's right and bottom edges; negative ones count
        // as 0.
        width = std::max(TruncPixels(t.box[1]), 0);
        height = std::max(TruncPixels(t.box[3]), 0);
        if (!vectorFromFile) precise = false;
    }
    if (!vectorFromFile) {
        bboxMode = 0;
        preload = true;
    }
    // The one case that keeps its bounding box and origin is a sprite with vectorFromFile set and
    // precise clear.
    if (!vectorFromFile || precise) {
        VectorTimeline_BoxToPixels(t, &bboxLeft, &bboxTop, &bboxRight, &bboxBottom);
        originX = xorig;
        originY = yorig;
    }
    frameCount = static_cast<int32_t>(frames);
    transparent = true;
    double largest = 0;
    const double xs[2] = {static_cast<double>(bboxLeft), static_cast<double>(bboxRight)};
    const double ys[2] = {static_cast<double>(bboxTop), static_cast<double>(bboxBottom)};
    for (double x : xs)
        for (double y : ys) largest = std::max(largest, std::hypot(x - originX, y - originY));
    // Distance from the origin to the farthest corner of the bounding box, so box and origin must
    // be final by now. A box from 0 to 30 and 0 to 40 with its origin at (0, 0) gives 50.
    cullRadius = largest < 2147483520.0 ? static_cast<int32_t>(largest) : 2147483647;
    return true;
}

// Does nothing without vector data, so it can be called repeatedly. Masks, size and frame count
// are left as they are.
void CSprite::FreeVector() {
    if (!vector) return;
    for (VectorItem& item : vector->items) FreeFillTextures(item);
    delete vector;
    vector = nullptr;
}
