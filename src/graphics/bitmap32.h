// 32-bit images with alpha: the source of sprite and background textures and collision masks.
// Pixels are words alpha << 24 | red << 16 | green << 8 | blue (bytes blue, green, red, alpha in
// memory), rows from the top, packed. Colour values given to the builders have red in the low byte.
#pragma once
#include <cstdint>

class CStream;
class IBitmap;
class TBitmap;

// Opaque bounds: the smallest rectangle holding every pixel whose alpha is not 0.
struct Bitmap32Bounds {
    int32_t left, top, right, bottom;
};

// Gradient kinds of CreateGradient.
enum GradientKind : int32_t {
    kGradientHorizontal = 0,
    kGradientVertical = 1,
    kGradientRectangle = 2,
    kGradientEllipse = 3,
    kGradientDoubleHorizontal = 4,
    kGradientDoubleVertical = 5,
};

class CBitmap32 {
public:
    // Every builder returns a new bitmap (the caller deletes it); when it cannot build the image the
    // bitmap is invalid and holds no pixels. Sizes beyond the image limits give invalid bitmaps.
    static CBitmap32* CreateCopy(const CBitmap32* other);
    // Valid only when the rectangle lies inside the other bitmap.
    static CBitmap32* CreateSubImage(const CBitmap32* other, int32_t x, int32_t y, int32_t width, int32_t height);
    // Width and height below 1 become 1.
    static CBitmap32* CreateFilled(int32_t width, int32_t height, uint32_t colour);
    static CBitmap32* CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // From a 24- or 32-bit platform bitmap, alpha 255 everywhere.
    static CBitmap32* CreateFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
    // From a 32-bit platform bitmap, keeping its alpha.
    static CBitmap32* CreateFromBitmapRGBA(IBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* CreateFromBitmapEx(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // The serialised forms: version 540 (valid flag, size, zlib section) and 800 (size, sub-stream).
    static CBitmap32* CreateFromStream(CStream* stream);

    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The byte size and the pixels, in place (null for an invalid bitmap).
    uint8_t* GetPixelData(int32_t* byteSize) const;
    // The pixel word at (x, y); no checks.
    uint32_t Pixel(int32_t x, int32_t y) const { return m_pixels[static_cast<int64_t>(y) * m_width + x]; }

    // Replaces this bitmap by a copy of the other.
    void Assign(const CBitmap32* other);
    // Nearest-neighbour rescale in place; sizes below 1 or beyond the limits are ignored.
    void Resize(int32_t width, int32_t height);
    // Over the common area: alpha becomes min(alpha, (red + green + blue) / 3 of the other's pixel).
    void SetAlphaFromBitmap(const CBitmap32* other);
    // {0, 0, 0, 0} for an invalid or empty bitmap; left > right when no pixel has alpha.
    Bitmap32Bounds GetOpaqueBounds() const;
    // New platform bitmaps (the caller deletes them): 24-bit blue, green, red; 32-bit red, green,
    // blue, alpha (the byte order of a PNG row). Null for an invalid bitmap.
    TBitmap* ToBitmap24() const;
    TBitmap* ToBitmap32() const;
    // The bottom-left pixel's colour becomes transparent everywhere, then FillTransparentColours.
    void RemoveBackground();
    // Each fully transparent pixel takes the colour of its first non-transparent neighbour (left,
    // right, above, below), keeping alpha 0, so filtering shows no fringe of the removed colour.
    void FillTransparentColours();
    // Each fully transparent pixel takes 32 of alpha from every pixel of its 3 x 3 block that has
    // at least 32.
    void SmoothEdges();

private:
    CBitmap32();
    // Allocates zero-filled pixels and marks the bitmap valid; false beyond the image limits.
    bool Allocate(int32_t width, int32_t height);
    void Clear();
    uint32_t* Row(int32_t y) { return m_pixels + static_cast<int64_t>(y) * m_width; }
    static CBitmap32* CreateFromBitmapOpaque(IBitmap* bitmap);
    void Finish(bool removeBackground, bool smooth);

    bool m_valid;
    int32_t m_width;
    int32_t m_height;
    int32_t m_byteSize;
    uint32_t* m_pixels;
};
