// In-memory platform bitmaps and the bitmap loader.
#include "graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "graphics/image_limits.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/stream.h"

namespace {

// Offsets inside a block (a BMP file less its first two bytes).
constexpr int kPixelOffsetField = 8;
// A BMP info header starts at byte 14 of the file, hence 12 here; the other offsets are two lower
// in the same way.
constexpr int kHeaderSizeField = 12;
constexpr int kWidthField = 16;
constexpr int kHeightField = 20;
constexpr int kPlanesField = 24;
constexpr int kBitsField = 26;
constexpr int kCompressionField = 28;
constexpr int kColoursUsedField = 44;
constexpr int kInfoHeaderSize = 40;
// Directly after a 40-byte info header: 12 + 40.
constexpr int kMasksField = 52;  // red, green, blue masks of a bit-field image

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

// Writes the low byte first whatever the host's byte order, to match LE_ReadU32.
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The reverse of Bitmap_FormatOfBits; an unknown format counts as 32 bits.
int32_t BitsOfFormat(int32_t format) {
    switch (format) {
        case kBitmapFormat1: return 1;
        case kBitmapFormat4: return 4;
        case kBitmapFormat8: return 8;
        case kBitmapFormat15: return 15;
        case kBitmapFormat16: return 16;
        case kBitmapFormat24: return 24;
        default: return 32;
    }
}

// Header of a block built in memory: pixels at 52, rows top to bottom.
void WriteHeader(uint8_t* block, int32_t width, int32_t height, int32_t bits) {
    // Clearing first leaves the fields not set below, such as the colour count, at zero.
    memset(block, 0, kBitmapHeaderSize);
    Store32(block + kPixelOffsetField, kBitmapHeaderSize);
    Store32(block + kHeaderSizeField, kInfoHeaderSize);
    Store32(block + kWidthField, static_cast<uint32_t>(width));
    // Stored as a positive number although the rows run from the top. In a BMP file a positive
    // height means rows from the bottom, so a finished block must not be passed to NormaliseFile
    // again.
    Store32(block + kHeightField, static_cast<uint32_t>(height));
    Store16(block + kPlanesField, 1);
    Store16(block + kBitsField, static_cast<uint16_t>(bits));
    Store32(block + kCompressionField, kCompressionNone);
}

// Reads a palette sample of bits 1, 4 or 8 from a file row.
uint32_t PaletteIndex(const uint8_t* row, int32_t x, int32_t bits) {
    if (bits == 8) return row[x];
    const int32_t perByte = 8 / bits;
    // The leftmost pixel is in the highest bits. With 1 bit per pixel, x = 10 lies in byte 1 with
    // shift 8 - 3 = 5; with 4 bits, x = 0 takes the high half and x = 1 the low half.
    const int32_t shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// Rebuilds a BMP file (block = the file less "BM") as a block of rows from the top, no padding,
// with pixel offset 52; palette images become 32-bit. Null, with the reason in *why, when the file
// is damaged or of a kind not handled.
uint8_t* NormaliseFile(const uint8_t* file, int64_t length, int32_t* sizeOut, const char** why) {
    // Covers the fixed header fields read below; the colour masks lie beyond this length and get
    // their own check.
    if (length < kBitmapHeaderSize) return *why = "header cut short", nullptr;
    const uint32_t pixelOffset = LE_ReadU32(file + kPixelOffsetField);
    const uint32_t headerSize = LE_ReadU32(file + kHeaderSizeField);
    const int32_t width = static_cast<int32_t>(LE_ReadU32(file + kWidthField));
    const int32_t rawHeight = static_cast<int32_t>(LE_ReadU32(file + kHeightField));
    const int32_t bits = LE_ReadU16(file + kBitsField);
    const uint32_t compression = LE_ReadU32(file + kCompressionField);
    const bool bottomUp = rawHeight > 0;
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart.
    const int64_t height = bottomUp ? rawHeight : -static_cast<int64_t>(rawHeight);

    // Refuses the old 12-byte header kind, and keeps the palette start inside the file. The
    // subtraction cannot wrap, since length has been checked above.
    if (headerSize < kInfoHeaderSize || headerSize > static_cast<uint64_t>(length) - kHeaderSizeField)
        return *why = "bad header size", nullptr;
    // Has to pass before the row and block sizes are computed from these dimensions.
    if (!Image_SizeAllowed(width, height)) return *why = "bad or too large dimensions", nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return *why = "unsupported bits per pixel", nullptr;
    // Only the masks that match plain 32-bit pixels are accepted, because the rows are copied
    // without rearranging the channels.
    if (compression == kCompressionBitFields && bits == 32) {
        if (length < kMasksField + 12 || LE_ReadU32(file + kMasksField) != 0x00FF0000 ||
            LE_ReadU32(file + kMasksField + 4) != 0x0000FF00 || LE_ReadU32(file + kMasksField + 8) != 0x000000FF)
            return *why = "unsupported colour masks", nullptr;
    } else if (compression != kCompressionNone && !(compression == kCompressionBitFields && bits == 16)) {
        return *why = "compressed BMP", nullptr;
    }

    // File rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 +
    // 31) / 32 * 4 gives 12 bytes for 9 bytes of pixels.
    const int64_t fileRow = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    // The stored offset counts the "BM" that file no longer includes.
    const int64_t dataStart = static_cast<int64_t>(pixelOffset) - 2;
    // The tests run in this order so that length - dataStart is not negative when the pixel size
    // is compared with it.
    if (dataStart < kHeaderSizeField + static_cast<int64_t>(headerSize) || dataStart > length ||
        fileRow * height > length - dataStart)
        return *why = "pixel data outside the file", nullptr;

    const bool palette = bits <= 8;
    uint32_t entries = 0;
    const uint8_t* colours = file + kHeaderSizeField + headerSize;
    if (palette) {
        entries = LE_ReadU32(file + kColoursUsedField);
        // Zero means a full palette in the BMP format, for example 256 colours at 8 bits; larger
        // counts are cut to what an index can reach.
        if (entries == 0 || entries > (1u << bits)) entries = 1u << bits;
        // Some writers leave the palette shorter than they say; use what lies before the pixels.
        const int64_t room = (dataStart - (kHeaderSizeField + static_cast<int64_t>(headerSize))) / 4;
        entries = static_cast<uint32_t>(std::min<int64_t>(entries, room));
    }
    const int32_t format = palette ? kBitmapFormat32 : Bitmap_FormatOfBits(bits);
    const int32_t stride = Bitmap_Stride(format, width);
    const int64_t size = kBitmapHeaderSize + static_cast<int64_t>(stride) * height;
    auto* block = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(size)));
    WriteHeader(block, width, static_cast<int32_t>(height), palette ? 32 : bits);
    for (int64_t y = 0; y < height; y++) {
        // For a bottom-up image of 3 rows, output row 0 comes from file row 2.
        const uint8_t* in = file + dataStart + fileRow * (bottomUp ? height - 1 - y : y);
        uint8_t* out = block + kBitmapHeaderSize + stride * y;
        if (!palette) {
            // The block's stride has no padding, so copying that many bytes drops the file's
            // padding.
            memcpy(out, in, static_cast<size_t>(stride));
            continue;
        }
        for (int32_t x = 0; x < width; x++, out += 4) {
            const uint32_t index = PaletteIndex(in, x, bits);
            // An index beyond the palette gives opaque black instead of reading past the table.
            const uint8_t* entry = index < entries ? colours + index * 4 : nullptr;
            out[0] = entry ? entry[0] : 0;
            out[1] = entry ? entry[1] : 0;
            out[2] = entry ? entry[2] : 0;
            out[3] = 0xFF;  // the palette's fourth byte is reserved, not alpha
        }
    }
    *sizeOut = static_cast<int32_t>(size);
    return block;
}

}  // namespace

IBitmap::~IBitmap() = default;
IBitmapLoader::~IBitmapLoader() = default;

// Depths not listed count as 32 bits, so a caller that must refuse odd depths has to check first,
// as NormaliseFile does.
int32_t Bitmap_FormatOfBits(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return kBitmapFormat1;
        case 4: return kBitmapFormat4;
        case 8: return kBitmapFormat8;
        case 15: return kBitmapFormat15;
        case 16: return kBitmapFormat16;
        case 24: return kBitmapFormat24;
        default: return kBitmapFormat32;
    }
}

int32_t Bitmap_Stride(int32_t format, int32_t width) {
    switch (format) {
        case kBitmapFormat1: return width / 8;
        case kBitmapFormat4: return width / 2;
        case kBitmapFormat8: return width;
        case kBitmapFormat15:
        case kBitmapFormat16: return width * 2;
        case kBitmapFormat24: return width * 3;
        default: return width * 4;
    }
}

TBitmap::TBitmap()
    : m_block(nullptr),
      m_auxiliary(nullptr),
      m_pixels(nullptr),
      m_blockSize(0),
      m_format(kBitmapFormat32),
      m_width(0),
      m_height(0),
      m_stride(0),
      m_unused(-1),
      m_changeCount(-1) {}

TBitmap::~TBitmap() {
    ReleaseBlock();
    m_changeCount++;
}

TBitmap* TBitmap_Create() { return new TBitmap(); }

// The setters only record the shape; GetScanline then makes the block. Pixels must be width *
// height * 4 bytes without row padding. With null pixels the bitmap stays zeroed. Returns null
// when the size is refused, and otherwise the caller owns the result.
TBitmap* Bitmap_FromPixelRows(const void* pixels, int32_t width, int32_t height) {
    if (!Image_SizeAllowed(width, height)) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetPixelFormat(kBitmapFormat32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* rows = bitmap->GetScanline(0, nullptr, nullptr);
    if (!rows) {
        delete bitmap;
        return nullptr;
    }
    if (pixels) memcpy(rows, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return bitmap;
}

// m_pixels points into the block, so the two are cleared together. Width, height and format stay,
// so a later GetScanline makes a fresh zeroed block of the same shape.
void TBitmap::ReleaseBlock() {
    CL_FREE(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
}

void TBitmap::Recompute() {
    // Widths large enough to overflow the stride are refused when pixels are made.
    const int64_t stride = static_cast<int64_t>(Bitmap_Stride(m_format, std::min(m_width, kImageMaxSide * 8)));
    m_stride = static_cast<int32_t>(stride);
}

// Takes the shape from the block and sets m_pixels only when every row fits inside it. On failure
// the shape fields may already have changed while m_pixels stays null.
bool TBitmap::ReadHeader() {
    m_pixels = nullptr;
    if (!m_block || m_blockSize < kBitmapHeaderSize) return false;
    const uint32_t offset = LE_ReadU32(m_block + kPixelOffsetField);
    m_width = static_cast<int32_t>(LE_ReadU32(m_block + kWidthField));
    m_height = static_cast<int32_t>(LE_ReadU32(m_block + kHeightField));
    m_format = Bitmap_FormatOfBits(LE_ReadU16(m_block + kBitsField));
    Recompute();
    // The row total is computed in 64 bits, so a large height in the header cannot wrap and appear
    // to fit.
    if (offset < kBitmapHeaderSize || m_width < 0 || m_height < 0 || offset > static_cast<uint32_t>(m_blockSize) ||
        static_cast<int64_t>(m_stride) * m_height > m_blockSize - static_cast<int64_t>(offset))
        return false;
    m_pixels = m_block + offset;
    return true;
}

// The old pixels are freed first, so a failed load leaves the bitmap without a block rather than
// with the previous image.
void TBitmap::LoadFromStream(CStream* stream) {
    ReleaseBlock();
    if (!stream) return;
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left < 2 || stream->GetPosition() < 0) return;
    const uint8_t* file = stream->GetBuffer() + stream->GetPosition();
    if (file[0] != 'B' || file[1] != 'M') return;
    // Moves on before decoding, so the stream ends at the same place whether or not the image is
    // accepted. A stream without the "BM" mark is not moved.
    stream->Seek(left, 1);

    const char* why = "";
    int32_t size = 0;
    // Skips the two signature bytes, since the field offsets are counted from after them.
    uint8_t* block = NormaliseFile(file + 2, left - 2, &size, &why);
    if (!block) {
        DebugConsole->Output("TBitmap::LoadFromStream :: %s\n", why);
        return;
    }
    m_block = block;
    m_blockSize = size;
    ReadHeader();
}

// Changes the recorded shape and stride but not an existing block, so the shape should be set
// before the first GetScanline, or after FreePixels.
void TBitmap::SetWidth(int32_t width) {
    m_changeCount++;
    m_width = width;
    Recompute();
}

void TBitmap::SetHeight(int32_t height) {
    m_changeCount++;
    m_height = height;
    Recompute();
}

void TBitmap::SetPixelFormat(int32_t format) {
    m_changeCount++;
    m_format = format;
    Recompute();
}

// Makes a zeroed block on first use. The return value is the start of the pixels whatever row is
// asked for; the address of that row comes through rowOut and is null when the row is out of
// range.
uint8_t* TBitmap::GetScanline(int32_t row, uint8_t** rowOut, int32_t* strideOut) {
    if (!m_block) {
        const int64_t bytes = static_cast<int64_t>(std::max(m_stride, 0)) * std::max(m_height, 0);
        // An oversized shape gets no block, and the call then returns null. A shape of 0 by 0 gets
        // a block with a header alone, so the result is not null but there is no row to write.
        if (bytes <= kImageMaxPixels * 4) {
            m_blockSize = static_cast<int32_t>(bytes + kBitmapHeaderSize);
            m_block = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(m_blockSize)));
            WriteHeader(m_block, std::max(m_width, 0), std::max(m_height, 0), BitsOfFormat(m_format));
            m_pixels = m_block + kBitmapHeaderSize;
        }
    }
    if (strideOut) *strideOut = m_stride;
    if (rowOut) {
        // A stride changed after the block was made may leave rows outside it.
        const int64_t available = m_pixels ? m_blockSize - (m_pixels - m_block) : 0;
        const bool inside =
            row >= 0 && row < m_height && m_stride > 0 && (static_cast<int64_t>(row) + 1) * m_stride <= available;
        *rowOut = inside ? m_pixels + static_cast<int64_t>(row) * m_stride : nullptr;
    }
    return m_pixels;
}

void TBitmap::Assign(const IBitmap* other) {
    ReleaseBlock();
    if (other) {
        m_width = other->GetWidth();
        m_height = other->GetHeight();
        Recompute();
        // Pixels are copied only from another TBitmap that has a block. From any other source just
        // the size is taken over, and GetScanline later supplies zeroed pixels.
        const auto* source = dynamic_cast<const TBitmap*>(other);
        if (source && source->m_block) {
            m_block = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(source->m_blockSize)));
            memcpy(m_block, source->m_block, static_cast<size_t>(source->m_blockSize));
            m_blockSize = source->m_blockSize;
            // Restores m_pixels and the format from the copied header; a block that fails the
            // check is not kept.
            if (!ReadHeader()) ReleaseBlock();
        }
    }
    m_changeCount++;
}

void TBitmap::FreePixels() {
    ReleaseBlock();
    m_changeCount++;
}

// Takes ownership: the block is freed with CL_FREE later, or at once if it is refused, so it must
// come from the matching allocator and the caller must not use it afterwards.
void TBitmap::Attach(uint8_t* block, int32_t size) {
    ReleaseBlock();
    m_block = block;
    m_blockSize = block ? size : 0;
    const bool ok = ReadHeader();
    m_format = kBitmapFormat32;
    Recompute();
    // The format was just forced to 32 bits, so the rows are measured again at 4 bytes per pixel.
    // A 100 by 100 block of 24-bit pixels holds 30000 bytes and passes ReadHeader, but 40000 are
    // needed here and it is freed. Testing ok first avoids using a null m_pixels.
    if (!ok || static_cast<int64_t>(m_stride) * m_height > m_blockSize - (m_pixels - m_block)) ReleaseBlock();
}

BitmapLoader::~BitmapLoader() { CL_FREE(m_block); }

// Each call returns a new bitmap with its own copy, so the caller may change or delete it without
// affecting the loader. The index is only checked against the count; every accepted index gives
// the same image.
TBitmap* BitmapLoader::GetBitmap(int32_t index) const {
    if (index < 0 || index >= m_count || !m_block) return nullptr;
    const int32_t width = static_cast<int32_t>(LE_ReadU32(m_block + kWidthField));
    const int32_t height = static_cast<int32_t>(LE_ReadU32(m_block + kHeightField));
    // Assumes 32-bit pixels, which is how BitmapLoader_CreateFromPixels builds the block.
    const int32_t size = width * height * 4 + kBitmapHeaderSize;
    auto* copy = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(size)));
    memcpy(copy, m_block, static_cast<size_t>(size));
    TBitmap* bitmap = TBitmap_Create();
    bitmap->Attach(copy, size);
    return bitmap;
}

// Copies the pixels, so the caller keeps its buffer. Missing pixels or a refused size give an
// empty loader rather than null, and GetBitmap on it returns null.
BitmapLoader* BitmapLoader_CreateFromPixels(const void* pixels, int32_t width, int32_t height) {
    if (!pixels || !Image_SizeAllowed(width, height)) return new BitmapLoader(nullptr, 0);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* block = static_cast<uint8_t*>(CL_ALLOC(bytes + kBitmapHeaderSize));
    WriteHeader(block, width, height, 32);
    memcpy(block + kBitmapHeaderSize, pixels, bytes);
    auto* loader = new BitmapLoader(block, 1);
    loader->m_frames = 1;
    return loader;
}

// A leading integer of 0 stands for no bitmap and gives null, as does a section that cannot be
// decompressed. A section that is not a usable BMP still gives a bitmap, but one without a block,
// so a non-null result does not prove that an image was read.
TBitmap* CStream_ReadBitmap(CStream* stream) {
    if (stream->ReadInteger() == 0) return nullptr;
    CStream* section = ZDecompressStream(stream);
    if (!section) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->LoadFromStream(section);
    // The section can go now, because LoadFromStream has built its own block from the data.
    CStream_Delete(section);
    return bitmap;
}
