// In-memory platform bitmaps: TBitmap holds a BMP image (a BMP file without its "BM" magic) with
// rows from top to bottom and no row padding; BitmapLoader holds one 32-bit image and hands out
// copies. Sprites, backgrounds, 32-bit bitmaps and screen read-back exchange pixels through them.
#pragma once
#include <cstdint>

class CStream;

// Block layout (little-endian): 0 file size, 4 reserved, 8 pixel data offset (52 in every block
// this module holds), 12 header size (40), 16 int32 width, 20 int32 height, 24 planes (1),
// 26 bits per pixel, 28 compression (0), 32 the rest of the BMP information header, 52 pixels.
constexpr int32_t kBitmapHeaderSize = 52;

// Pixel formats by bits per pixel: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6, 32 -> 7
// (any other count gives 7). 32-bit pixels are the bytes blue, green, red, alpha.
enum BitmapFormat : int32_t {
    kBitmapFormat1 = 1,
    kBitmapFormat4 = 2,
    kBitmapFormat8 = 3,
    kBitmapFormat15 = 4,
    kBitmapFormat16 = 5,
    kBitmapFormat24 = 6,
    kBitmapFormat32 = 7,
};

class IBitmap {
public:
    virtual ~IBitmap();
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // Creates a zero-filled block when there is none; stores the address of the row (null when the
    // row is outside the block) and the stride into the outputs that are given; returns the pixels.
    virtual uint8_t* GetScanline(int32_t row, uint8_t** rowOut, int32_t* strideOut) = 0;
    // Called after writing pixels; nothing to do in memory.
    virtual void PixelsChanged(int32_t row) = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual void* GetAuxiliary() const = 0;
    // Takes ownership of a memory-manager block built in memory (pixel offset 52, 32-bit pixels).
    virtual void Attach(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Reads a BMP file from the stream's position: uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit
    // images (bit-field 16- and 32-bit too), bottom-up or top-down. Palette images become 32-bit;
    // rows are stored top to bottom without padding. A stream without "BM" leaves the bitmap empty;
    // a damaged or unsupported file leaves it empty too, with a line on the engine console.
    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return m_format; }
    uint8_t* GetScanline(int32_t row, uint8_t** rowOut, int32_t* strideOut) override;
    void PixelsChanged(int32_t) override {}
    void Assign(const IBitmap* other) override;
    void FreePixels() override;
    void* GetAuxiliary() const override { return m_auxiliary; }
    void Attach(uint8_t* block, int32_t size) override;

    int32_t GetStride() const { return m_stride; }
    int32_t GetBlockSize() const { return m_blockSize; }
    const uint8_t* GetBlock() const { return m_block; }
    int32_t GetChangeCount() const { return m_changeCount; }

private:
    void Recompute();
    void ReleaseBlock();
    // Reads width, height, format and stride from the block's header; false when the header does
    // not describe pixels that fit in the block.
    bool ReadHeader();

    uint8_t* m_block;
    void* m_auxiliary;
    uint8_t* m_pixels;
    int32_t m_blockSize;
    int32_t m_format;
    int32_t m_width;
    int32_t m_height;
    int32_t m_stride;
    int32_t m_unused;
    int32_t m_changeCount;
};

// Bytes per row of a format (no padding): 1-bit width / 8 and 4-bit width / 2, both truncated.
int32_t Bitmap_Stride(int32_t format, int32_t width);
// The format of a bits-per-pixel count.
int32_t Bitmap_FormatOfBits(int32_t bitsPerPixel);

// A new empty bitmap: no block, width and height 0, format 7.
TBitmap* TBitmap_Create();
// A new 32-bit bitmap of width x height holding a copy of the pixel rows (bytes blue, green, red,
// alpha; rows from the top, packed), or zero-filled for null pixels. Null for a size outside the
// image limits.
TBitmap* Bitmap_FromPixelRows(const void* pixels, int32_t width, int32_t height);

// Reads a bitmap saved in a stream: an integer flag (0: no bitmap, null), then a compressed section
// holding a BMP file. A section that does not inflate gives null; the caller deletes the bitmap.
TBitmap* CStream_ReadBitmap(CStream* stream);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader();
    virtual bool Slot1() = 0;
    virtual int32_t GetCount() const = 0;
    // A new bitmap (the caller deletes it), or null for an index outside the loader.
    virtual TBitmap* GetBitmap(int32_t index) const = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, int32_t count) : m_block(block), m_count(count), m_unused(0), m_frames(0) {}
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Slot1() override { return false; }
    int32_t GetCount() const override { return m_count; }
    TBitmap* GetBitmap(int32_t index) const override;

private:
    friend BitmapLoader* BitmapLoader_CreateFromPixels(const void* pixels, int32_t width, int32_t height);
    uint8_t* m_block;
    int32_t m_count;
    int32_t m_unused;
    int32_t m_frames;
};

// A loader holding one 32-bit bitmap: a copy of width x height pixels (bytes blue, green, red,
// alpha) behind a BMP header. A size outside the image limits gives a loader holding none.
BitmapLoader* BitmapLoader_CreateFromPixels(const void* pixels, int32_t width, int32_t height);
