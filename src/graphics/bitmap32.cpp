// 32-bit images with alpha: builders, scaling, alpha operations and conversions to platform bitmaps.
#include "graphics/bitmap32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/colour.h"
#include "graphics/image_limits.h"
#include "platform/memory.h"
#include "platform/stream.h"

// Pixel words are stored natively; their bytes must be blue, green, red, alpha in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int32_t kStreamVersionZlib = 540;
constexpr int32_t kStreamVersionPlain = 800;

// An alpha of 0 in the top byte means the whole word is below 0x1000000, whatever colour it still
// carries: 0x00FFFFFF is transparent and 0x01000000 is not.
bool Transparent(uint32_t word) { return word < 0x1000000u; }
uint32_t Alpha(uint32_t word) { return word >> 24; }

// A colour value (red in the low byte) as an opaque pixel word.
uint32_t OpaqueWord(uint32_t colour) {
    // Swaps the red and blue bytes and leaves green in place, because colour values and pixel
    // words order them oppositely: 0x112233 becomes 0xFF332211. The top byte of the colour is
    // dropped.
    return kOpaqueBlack | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

CBitmap32::CBitmap32() : m_valid(false), m_width(0), m_height(0), m_byteSize(0), m_pixels(nullptr) {}

CBitmap32::~CBitmap32() { Clear(); }

// Returns the object to its constructed state, so an invalid bitmap has zero sizes and null pixels
// as well as a false flag.
void CBitmap32::Clear() {
    CL_FREE(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
}

// Drops the old pixels before the size is checked, so a refused size leaves the bitmap invalid
// rather than unchanged. The check has to precede the int32 byte-size product, which is formed
// only for accepted sizes.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
    Clear();
    if (!Image_SizeAllowed(width, height)) return false;
    m_width = width;
    m_height = height;
    m_byteSize = width * height * 4;
    m_pixels = static_cast<uint32_t*>(CL_CALLOC(static_cast<size_t>(m_byteSize)));
    m_valid = true;
    return true;
}

// The pointer is the live buffer, not a copy: Assign, a Resize that changes the size, or deletion
// of the bitmap frees it.
uint8_t* CBitmap32::GetPixelData(int32_t* byteSize) const {
    if (byteSize) *byteSize = m_byteSize;
    return reinterpret_cast<uint8_t*>(m_pixels);
}

CBitmap32* CBitmap32::CreateCopy(const CBitmap32* other) {
    auto* bitmap = new CBitmap32();
    bitmap->Assign(other);
    return bitmap;
}

CBitmap32* CBitmap32::CreateSubImage(const CBitmap32* other, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto* bitmap = new CBitmap32();
    // The sums are made in 64 bits so that a large x plus width cannot wrap and pass as inside.
    // Allocate stands last, so it runs only for a rectangle within the source; it also judges
    // widths and heights below 1.
    if (!other || !other->m_valid || x < 0 || y < 0 || static_cast<int64_t>(x) + width > other->m_width ||
        static_cast<int64_t>(y) + height > other->m_height || !bitmap->Allocate(width, height))
        return bitmap;
    // Rows are packed, so a source row begins at (y + row) * source width + x: with x 2, y 1 and a
    // source 10 wide, the first copied row starts at word 12.
    for (int32_t row = 0; row < height; row++)
        memcpy(bitmap->Row(row), other->m_pixels + static_cast<int64_t>(y + row) * other->m_width + x,
               static_cast<size_t>(width) * 4);
    return bitmap;
}

CBitmap32* CBitmap32::CreateFilled(int32_t width, int32_t height, uint32_t colour) {
    auto* bitmap = new CBitmap32();
    if (bitmap->Allocate(std::max(width, 1), std::max(height, 1)))
        std::fill_n(bitmap->m_pixels, static_cast<size_t>(bitmap->m_width) * bitmap->m_height, OpaqueWord(colour));
    return bitmap;
}

CBitmap32* CBitmap32::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    auto* bitmap = new CBitmap32();
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!bitmap->Allocate(width, height)) return bitmap;
    // This test must stay ahead of the table below, where kind is used as an index without a
    // check. An unknown kind still gives a valid bitmap.
    if (kind < kGradientHorizontal || kind > kGradientDoubleVertical) {
        std::fill_n(bitmap->m_pixels, static_cast<size_t>(width) * height, kOpaqueBlack);  // nothing painted
        return bitmap;
    }
    const double halfMin = std::min(width, height) / 2.0;
    const double halfWidth = width / 2.0, halfHeight = height / 2.0;

    // Every kind blends by t = k / d for a whole number k below the larger side and a divisor d
    // of its own, so the colours are worked out once per k.
    const double divisor[] = {
        static_cast<double>(width), static_cast<double>(height), halfMin, halfMin, halfWidth, halfHeight};
    // One entry per possible k, sized by the larger side to serve all kinds. The k that pixels use
    // keeps t below 1: a horizontal gradient 4 wide uses 0, 0.25, 0.5 and 0.75. For the kinds
    // dividing by a half, later entries have t of 1 or more, but no pixel reads them.
    std::vector<uint32_t> colours(static_cast<size_t>(std::max(width, height)));
    for (size_t k = 0; k < colours.size(); k++)
        colours[k] = OpaqueWord(Colour_MergeDouble(colour1, colour2, static_cast<double>(k) / divisor[kind]));

    // Ellipse: nested ellipses shrink one pixel per side each step and later steps paint over
    // earlier ones, so a pixel ends with the last step that covers it; coverage only shrinks as
    // the step grows, so that step is found by bisection.
    const int32_t steps = (std::min(width, height) + 1) / 2;  // the i with i < min(width, height) / 2
    // Tells whether the ellipse of step i reaches the pixel. Since i stays below half the smaller
    // side, a and b are above 0 and the divisions are sound. In a 10 x 10 image at step 0, (0, 5)
    // gives 25 / 25 + 0 = 1 and is covered, while (0, 0) gives 2 and is not.
    auto covers = [&](int32_t i, int32_t x, int32_t y) {
        if (x < i || x >= width - i || y < i || y >= height - i) return false;
        const double a = (width - 2.0 * i) / 2.0, b = (height - 2.0 * i) / 2.0;
        const double dx = x - halfWidth, dy = y - halfHeight;
        return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0;
    };
    auto lastStep = [&](int32_t x, int32_t y) {
        if (!covers(0, x, y)) return 0;  // left in colour 1, as step 0 paints it
        int32_t low = 0, high = steps - 1;
        while (low < high) {
            // Rounding up is what ends the loop: with low 0 and high 1, rounding down would give
            // mid 0 and low = mid would change nothing. Step low is covered throughout. For the
            // centre (5, 5) of a 10 x 10 image mid runs 2, 3, 4, giving step 4 and t = 4 / 5.
            const int32_t mid = low + (high - low + 1) / 2;
            if (covers(mid, x, y)) low = mid;
            else high = mid - 1;
        }
        return low;
    };

    for (int32_t y = 0; y < height; y++) {
        uint32_t* row = bitmap->Row(y);
        for (int32_t x = 0; x < width; x++) {
            int32_t k;
            switch (kind) {
                case kGradientHorizontal: k = x; break;
                case kGradientVertical: k = y; break;
                // Distance to the nearest edge, which forms nested frames. A 6 x 4 image has k of
                // 0 on the border and 1 inside, so t is 0 and 0.5.
                case kGradientRectangle: k = std::min({x, width - 1 - x, y, height - 1 - y}); break;
                case kGradientEllipse: k = lastStep(x, y); break;
                case kGradientDoubleHorizontal: k = std::min(x, width - 1 - x); break;
                // Only the double vertical kind arrives here, as kinds out of range returned
                // earlier.
                default: k = std::min(y, height - 1 - y); break;
            }
            row[x] = colours[static_cast<size_t>(k)];
        }
    }
    return bitmap;
}

CBitmap32* CBitmap32::CreateFromBitmapOpaque(IBitmap* source) {
    auto* bitmap = new CBitmap32();
    if (!source) return bitmap;
    const int32_t format = source->GetPixelFormat();
    if ((format != kBitmapFormat24 && format != kBitmapFormat32) ||
        !bitmap->Allocate(source->GetWidth(), source->GetHeight()))
        return bitmap;
    // Both formats start with blue, green, red; the 4-byte step passes over the source's alpha,
    // which is replaced by 255.
    const int32_t step = format == kBitmapFormat24 ? 3 : 4;
    for (int32_t y = 0; y < bitmap->m_height; y++) {
        uint8_t* in = nullptr;
        source->GetScanline(y, &in, nullptr);
        // A missing row invalidates the whole result, so callers do not receive a half-filled
        // image marked valid.
        if (!in) {
            bitmap->Clear();
            return bitmap;
        }
        uint32_t* out = bitmap->Row(y);
        for (int32_t x = 0; x < bitmap->m_width; x++, in += step)
            out[x] = kOpaqueBlack | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
    }
    return bitmap;
}

// The smooth flag counts only together with removeBackground. Removal comes first because
// SmoothEdges works outwards from pixels whose alpha is already 0. On an invalid bitmap both steps
// return at once.
void CBitmap32::Finish(bool removeBackground, bool smooth) {
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

CBitmap32* CBitmap32::CreateFromBitmap(IBitmap* source, bool removeBackground, bool smooth) {
    CBitmap32* bitmap = CreateFromBitmapOpaque(source);
    bitmap->Finish(removeBackground, smooth);
    return bitmap;
}

CBitmap32* CBitmap32::CreateFromBitmapRGBA(IBitmap* source, bool removeBackground, bool smooth) {
    auto* bitmap = new CBitmap32();
    // Only 32-bit sources carry alpha to keep, so a 24-bit one gives an invalid bitmap here,
    // unlike in CreateFromBitmapOpaque.
    if (!source || source->GetPixelFormat() != kBitmapFormat32 ||
        !bitmap->Allocate(source->GetWidth(), source->GetHeight()))
        return bitmap;
    for (int32_t y = 0; y < bitmap->m_height; y++) {
        uint8_t* in = nullptr;
        source->GetScanline(y, &in, nullptr);
        if (!in) {
            bitmap->Clear();
            return bitmap;
        }
        // Rows can be copied whole because blue, green, red, alpha bytes read as a little-endian
        // word are exactly this class's pixel layout.
        memcpy(bitmap->Row(y), in, static_cast<size_t>(bitmap->m_width) * 4);
    }
    bitmap->Finish(removeBackground, smooth);
    return bitmap;
}

// With keepAlpha the source must be 32-bit; without it, 24-bit is accepted too and any source
// alpha is ignored.
CBitmap32* CBitmap32::CreateFromBitmapEx(IBitmap* source, bool removeBackground, bool smooth, bool keepAlpha) {
    return keepAlpha ? CreateFromBitmapRGBA(source, removeBackground, smooth)
                     : CreateFromBitmap(source, removeBackground, smooth);
}

CBitmap32* CBitmap32::CreateFromStream(CStream* stream) {
    auto* bitmap = new CBitmap32();
    if (!stream) return bitmap;
    const int32_t version = stream->ReadInteger();
    // The version decides how the rest is read. Any other number gives an invalid bitmap, with
    // nothing read beyond the version itself.
    if (version == kStreamVersionZlib) {
        if (stream->ReadInteger() == 0) return bitmap;
        const int32_t width = stream->ReadInteger(), height = stream->ReadInteger();
        if (!Image_SizeAllowed(width, height)) {
            stream->SkipBlock();  // never inflate data for a size that will be refused
            return bitmap;
        }
        CStream* pixels = ZDecompressStream(stream);
        // Testing pixels first keeps the bitmap invalid when there is no inflated data. The copy
        // is limited to the smaller of the two sizes: surplus data is ignored, and missing pixels
        // stay 0, that is, transparent black.
        if (pixels && bitmap->Allocate(width, height))
            memcpy(bitmap->m_pixels, pixels->GetBuffer(),
                   static_cast<size_t>(std::min<int64_t>(pixels->GetSize(), bitmap->m_byteSize)));
        CStream_Delete(pixels);
    } else if (version == kStreamVersionPlain) {
        const int32_t width = stream->ReadInteger(), height = stream->ReadInteger();
        // The sub-stream is read before the size is judged, so its data is consumed from the
        // stream even when Allocate refuses the image. An empty sub-stream with an accepted size
        // gives a valid, fully transparent bitmap.
        CStream* pixels = stream->ReadSubStream();
        if (bitmap->Allocate(width, height) && pixels->GetSize() > 0)
            memcpy(bitmap->m_pixels, pixels->GetBuffer(),
                   static_cast<size_t>(std::min<int64_t>(pixels->GetSize(), bitmap->m_byteSize)));
        CStream_Delete(pixels);
    }
    return bitmap;
}

void CBitmap32::Assign(const CBitmap32* other) {
    // Without this test, assigning a bitmap to itself would free the pixels that are about to be
    // copied.
    if (other == this) return;
    Clear();
    if (!other || !other->m_valid || !Allocate(other->m_width, other->m_height)) return;
    memcpy(m_pixels, other->m_pixels, static_cast<size_t>(m_byteSize));
}

// Each target position maps to source index i * old / new, rounded down: going from 4 to 2 pixels
// takes 0 and 2, and from 2 to 4 takes 0, 0, 1, 1. The 64-bit products avoid overflow, and the
// index stays below the old size.
void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height) || !Image_SizeAllowed(width, height)) return;
    auto* pixels = static_cast<uint32_t*>(CL_CALLOC(static_cast<size_t>(width) * height * 4));
    for (int32_t i = 0; i < height; i++) {
        const uint32_t* source = Row(static_cast<int32_t>(static_cast<int64_t>(i) * m_height / height));
        for (int32_t j = 0; j < width; j++)
            pixels[static_cast<int64_t>(i) * width + j] = source[static_cast<int64_t>(j) * m_width / width];
    }
    // The old buffer and sizes must survive until the loops end, because Row and the index
    // arithmetic read them.
    CL_FREE(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_byteSize = width * height * 4;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
    if (!m_valid || !other || !other->m_valid) return;
    const int32_t width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < height; y++) {
        uint32_t* row = Row(y);
        for (int32_t x = 0; x < width; x++) {
            const uint32_t mask = other->Pixel(x, y);
            // The mask counts by its brightness; its own alpha plays no part. A mask pixel of 30,
            // 60, 90 gives level 60, so an alpha of 200 drops to 60 and one of 40 stays. The mask
            // can only lower alpha, and pixels outside the common area keep theirs.
            const uint32_t level = ((mask >> 16 & 0xFF) + (mask >> 8 & 0xFF) + (mask & 0xFF)) / 3;
            row[x] = (row[x] & 0xFFFFFF) | std::min(Alpha(row[x]), level) << 24;
        }
    }
}

Bitmap32Bounds CBitmap32::GetOpaqueBounds() const {
    if (!m_valid || m_width <= 0 || m_height <= 0) return {0, 0, 0, 0};
    // Starts inverted so that the first pixel with alpha sets all four sides. Right and bottom are
    // inclusive: the width of the bounds is right - left + 1. A fully transparent 10 x 10 image
    // returns {9, 9, 0, 0}.
    Bitmap32Bounds bounds = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; y++)
        for (int32_t x = 0; x < m_width; x++) {
            if (Alpha(Pixel(x, y)) == 0) continue;
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    return bounds;
}

TBitmap* CBitmap32::ToBitmap24() const {
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    // Format and size are set before the first GetScanline call, which creates the pixel block
    // when there is none.
    bitmap->SetPixelFormat(kBitmapFormat24);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    for (int32_t y = 0; y < m_height; y++) {
        uint8_t* out = nullptr;
        bitmap->GetScanline(y, &out, nullptr);
        for (int32_t x = 0; x < m_width; x++, out += 3) {
            const uint32_t word = Pixel(x, y);
            out[0] = static_cast<uint8_t>(word);
            out[1] = static_cast<uint8_t>(word >> 8);
            out[2] = static_cast<uint8_t>(word >> 16);
        }
        bitmap->PixelsChanged(y);
    }
    return bitmap;
}

TBitmap* CBitmap32::ToBitmap32() const {
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetPixelFormat(kBitmapFormat32);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    for (int32_t y = 0; y < m_height; y++) {
        uint8_t* out = nullptr;
        bitmap->GetScanline(y, &out, nullptr);
        for (int32_t x = 0; x < m_width; x++, out += 4) {
            const uint32_t word = Pixel(x, y);
            // Red goes first here, the reverse of this class's memory order, so the rows cannot be
            // copied whole. Feeding the result to CreateFromBitmapRGBA, which copies bytes
            // unchanged, would exchange red and blue.
            out[0] = static_cast<uint8_t>(word >> 16);
            out[1] = static_cast<uint8_t>(word >> 8);
            out[2] = static_cast<uint8_t>(word);
            out[3] = static_cast<uint8_t>(word >> 24);
        }
        bitmap->PixelsChanged(y);
    }
    return bitmap;
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    // The key is the colour alone, so pixels match whatever their alpha, and matching areas inside
    // the picture go transparent as well as those around it.
    const uint32_t key = Pixel(0, m_height - 1) & 0xFFFFFF;
    const size_t count = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < count; i++)
        if ((m_pixels[i] & 0xFFFFFF) == key) m_pixels[i] &= 0xFFFFFF;
    // Cleared pixels still hold the key colour at this point; those touching a visible pixel now
    // take its colour instead.
    FillTransparentColours();
}

void CBitmap32::FillTransparentColours() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; y++) {
        uint32_t* row = Row(y);
        for (int32_t x = 0; x < m_width; x++) {
            // Filled pixels keep alpha 0 and so never serve as a source for others, although the
            // pass works in place. Colour therefore spreads just one pixel out from the visible
            // area, and transparent pixels with no visible neighbour on the four sides are left
            // alone.
            if (!Transparent(row[x])) continue;
            const uint32_t* neighbours[] = {
                x > 0 ? &row[x - 1] : nullptr,
                x + 1 < m_width ? &row[x + 1] : nullptr,
                y > 0 ? &row[x - m_width] : nullptr,
                y + 1 < m_height ? &row[x + m_width] : nullptr,
            };
            for (const uint32_t* n : neighbours) {
                if (n && !Transparent(*n)) {
                    row[x] = *n & 0xFFFFFF;
                    break;
                }
            }
        }
    }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; y++)
        for (int32_t x = 0; x < m_width; x++) {
            if (!Transparent(Pixel(x, y))) continue;
            // The block is clamped to the image, so border pixels have fewer neighbours.
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ny++)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); nx++) {
                    uint32_t& p = Row(ny)[nx];
                    // Reductions add up, one for each transparent pixel nearby: an opaque pixel
                    // beside three of them goes 255, 223, 191, 159. The test prevents a borrow
                    // below 0 and stops an opaque pixel at 31 after seven reductions. Subtracting
                    // in the top byte leaves the colour untouched.
                    if (Alpha(p) >= 32) p -= 32u << 24;
                }
        }
}
