// The images compiled into the program, drawn here in code: fourteen particle shapes, a bitmap
// font for the debug overlay and a splash picture. Each is encoded as a PNG into one table.
#include "graphics/embedded_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "graphics/graphics_state.h"
#include "graphics/image_png_writer.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/pi.h"

namespace {

// ---- drawing ----

// A picture in PNG row order (red, green, blue, alpha).
struct Canvas {
    // Rows run top to bottom with no padding, four bytes to a pixel, so rgba can go to the encoder
    // as it stands.
    int32_t width, height;
    std::vector<uint8_t> rgba;
    // Pixels start as transparent black, and whatever a drawer leaves alone stays so. The cast
    // comes first so that the size is multiplied out in size_t, not in 32 bits.
    Canvas(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    // Takes channels as fractions from 0 to 1 and does not check the position: x and y must lie
    // within the canvas. Out-of-range channels are clamped before rounding to the nearest byte, so
    // 0.5 becomes 128 and 1.3 becomes 255.
    void Set(int32_t x, int32_t y, float r, float g, float b, float a) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        const float c[4] = {r, g, b, a};
        for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
};

// What a shape function returns for one point. The luminance is not premultiplied: Paint weights
// it by alpha itself.
struct Sample {
    float luminance, alpha;
};

// Fills a canvas from a shape function of the continuous position, averaged over n x n points
// per pixel: hard edges need several, soft shapes one.
template <typename Shape>
void Paint(Canvas& canvas, Shape shape, int n = 4) {
    const float step = 1.0f / static_cast<float>(n);
    for (int32_t y = 0; y < canvas.height; y++)
        for (int32_t x = 0; x < canvas.width; x++) {
            float alpha = 0.0f, light = 0.0f;
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++) {
                    // Points sit at the middles of an n x n grid inside the pixel: for n = 4 at
                    // offsets 0.125, 0.375, 0.625 and 0.875.
                    const Sample s = shape(x + (sx + 0.5f) * step, y + (sy + 0.5f) * step);
                    alpha += s.alpha;
                    // Weighting by alpha keeps points outside the shape from darkening its edge.
                    // With n = 2, one point of luminance 0.8 and alpha 1 beside three empty ones
                    // gives grey 0.8 at alpha 0.25, not grey 0.2.
                    light += s.luminance * s.alpha;
                }
            // A pixel with no coverage would divide zero by zero; it is stored as transparent
            // white instead.
            const float grey = alpha > 0.0f ? light / alpha : 1.0f;
            canvas.Set(x, y, grey, grey, grey, alpha * step * step);
        }
}

// Eased step from 0 at edge0 to 1 at edge1, flat at both ends. The edges may be given in falling
// order, which most shapes use to fade outwards: Smooth(1.8, 0.8, 1.3) has t = 0.5 and returns
// 0.5. They must differ, or the division has a zero divisor.
float Smooth(float edge0, float edge1, float v) {
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Lattice noise from an integer hash, smoothly interpolated; a few octaves make clouds and smoke.
float Lattice(int32_t x, int32_t y, uint32_t seed) {
    // Multiplication binds tighter than xor, so three separate products are mixed. Unsigned
    // arithmetic wraps by definition, which makes negative coordinates valid too and the result
    // the same on every run.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // Only the low 16 bits are kept, giving a value from 0 to 1 with both ends possible.
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Blends the four lattice values around the point, first along x on the upper and lower rows, then
// along y between them. The result stays between the smallest and largest of the four, hence
// within 0 to 1.
float Noise(float x, float y, uint32_t seed) {
    // Floor, not a plain cast, picks the cell: a cast rounds towards zero and would give cells -1
    // and 0 the same corner.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    // Easing the fractions makes the slope zero at the lattice lines, so neighbouring cells join
    // without visible creases.
    const float tx = Smooth(0.0f, 1.0f, x - fx), ty = Smooth(0.0f, 1.0f, y - fy);
    const float top = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * tx;
    const float bottom = Lattice(ix, iy + 1, seed) + (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// Sums four octaves of Noise, each at twice the frequency and half the weight of the one before.
// Octaves use seed to seed + 3, so two patterns meant to be unrelated need seeds at least four
// apart.
float Fractal(float x, float y, uint32_t seed) {
    float sum = 0.0f, scale = 1.0f, weight = 0.5f;
    for (int octave = 0; octave < 4; octave++, scale *= 2.0f, weight *= 0.5f)
        sum += Noise(x * scale, y * scale, seed + static_cast<uint32_t>(octave)) * weight;
    // The weights add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that brings the
    // range back to 0 to 1.
    return sum / 0.9375f;
}

// Distance from p to the nearest point of the segment a-b. Clamping t to 0 to 1 makes points
// beyond an end measure to that end, which rounds the stroke's tips. The ends must not coincide,
// since the squared length is the divisor.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Middle of the 64-pixel shape canvas in continuous coordinates. It falls on the border between
// pixels 31 and 32, whose centres at 31.5 and 32.5 are equally far from it, so shapes come out
// symmetrical.
constexpr float kCentre = 32.0f;

// The hard-edged shapes pass a comparison here: true converts to alpha 1 and false to 0, and
// Paint's averaging then smooths the edge.
Sample White(float alpha) { return {1.0f, alpha}; }

bool InsideStar(float x, float y) {
    // A five-pointed star with a point upwards: ten corners alternating between two radii.
    float px[10], py[10];
    for (int i = 0; i < 10; i++) {
        // Angles start at -90 degrees, which is upwards because y grows downwards. Corner 0 is the
        // tip at (32, 2); corner 1 lies 36 degrees on at the inner radius, near (39.3, 21.9).
        const float radius = i % 2 ? 12.5f : 30.0f, angle = -kPiFloat / 2 + i * kPiFloat / 5;
        px[i] = kCentre + radius * std::cos(angle);
        py[i] = kCentre + radius * std::sin(angle);
    }
    bool inside = false;
    // Even-odd test: each edge crossed by a ray from the point towards larger x flips the answer.
    // Here j trails i and starts at 9, which closes the outline. The first comparison also rules
    // out horizontal edges, so the slope never divides by zero.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
    return inside;
}

// Shades a ball of radius 30 by treating the position on the disc as the x and y of a unit surface
// normal.
Sample Sphere(float x, float y) {
    const float dx = (x - kCentre) / 30.0f, dy = (y - kCentre) / 30.0f, d2 = dx * dx + dy * dy;
    // Leaving early outside the disc also keeps the square root below from getting a negative
    // argument.
    if (d2 >= 1.0f) return {0.0f, 0.0f};
    const float nz = std::sqrt(1.0f - d2);
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;  // light from the upper left
    const float diffuse = std::max(0.0f, dx * lx + dy * ly + nz * lz);
    // The vector halfway between the light and a viewer looking straight along z, with its length
    // for normalising. The highlight is brightest where the surface normal points along it.
    const float hx = lx, hy = ly, hz = lz + 1.0f, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    const float specular = std::pow(std::max(0.0f, (dx * hx + dy * hy + nz * hz) / hl), 24.0f);
    // Ambient, diffuse and highlight can add up to more than 1, hence the limit. At the centre of
    // the ball diffuse is 0.7 and the highlight about 0.145, giving 0.2 + 0.49 + 0.07, or about
    // 0.76.
    return {std::min(1.0f, 0.2f + 0.7f * diffuse + 0.5f * specular), 1.0f};
}

// Keeps only the distance to the nearest of 30 strokes, six arms with four twigs apiece, and turns
// it into alpha once at the end. Strokes that meet therefore merge without a brighter joint.
Sample Snowflake(float x, float y) {
    float nearest = 1e9f;
    for (int arm = 0; arm < 6; arm++) {
        const float angle = arm * kPiFloat / 3 - kPiFloat / 2, cx = std::cos(angle), cy = std::sin(angle);
        nearest = std::min(nearest, SegmentDistance(x, y, kCentre, kCentre, kCentre + 28 * cx, kCentre + 28 * cy));
        for (float at : {0.45f, 0.7f}) {
            // Twigs branch off at 45 and 70 percent of the arm and shorten towards its tip: 9 x
            // 0.75 = 6.75 pixels, then 9 x 0.5 = 4.5.
            const float bx = kCentre + 28 * at * cx, by = kCentre + 28 * at * cy, length = 9.0f * (1.2f - at);
            for (float turn : {-kPiFloat / 4, kPiFloat / 4}) {
                const float ex = bx + length * std::cos(angle + turn), ey = by + length * std::sin(angle + turn);
                nearest = std::min(nearest, SegmentDistance(x, y, bx, by, ex, ey));
            }
        }
    }
    // Opaque up to 0.8 pixels from a stroke's middle line and gone at 1.8, so the lines are soft
    // even with few points per pixel.
    return White(Smooth(1.8f, 0.8f, nearest));
}

// Shape s of the particle shapes (0 pixel ... 13 snow), 64 x 64, white with alpha.
Canvas ParticleShape(int32_t s) {
    Canvas canvas(kEmbeddedParticleShapeSize, kEmbeddedParticleShapeSize);
    // Returns the distance from the centre and writes the direction through the pointer.
    auto polar = [](float x, float y, float* angle) {
        *angle = std::atan2(y - kCentre, x - kCentre);
        return std::hypot(x - kCentre, y - kCentre);
    };
    switch (s) {
        case 0:  // pixel: a small square dot
            Paint(canvas,
                  [](float x, float y) { return White(std::fabs(x - kCentre) < 2 && std::fabs(y - kCentre) < 2); });
            break;
        case 1:  // disk
            // Radius 30 on a half-width of 32 leaves two clear pixels between the disk and the
            // canvas border.
            Paint(canvas, [](float x, float y) { return White(std::hypot(x - kCentre, y - kCentre) < 30.0f); });
            break;
        case 2:  // square
            Paint(canvas,
                  [](float x, float y) { return White(std::fabs(x - kCentre) < 30 && std::fabs(y - kCentre) < 30); });
            break;
        case 3:  // line
            Paint(canvas, [](float x, float y) {
                // Six pixels thick; the ends fade out between 26 and 31 pixels from the centre.
                return White(std::fabs(y - kCentre) < 3 ? Smooth(31.0f, 26.0f, std::fabs(x - kCentre)) : 0.0f);
            });
            break;
        case 4: Paint(canvas, [](float x, float y) { return White(InsideStar(x, y)); }); break;
        case 5:  // circle: a thin outline
            Paint(canvas,
                  [](float x, float y) { return White(std::fabs(std::hypot(x - kCentre, y - kCentre) - 28) < 1.5f); });
            break;
        case 6:  // ring: a soft band
            Paint(
                canvas,
                [](float x, float y) {
                    // A bell curve around radius 22: full alpha there, and about 0.37 six pixels
                    // to either side.
                    const float d = (std::hypot(x - kCentre, y - kCentre) - 22.0f) / 6.0f;
                    return White(std::exp(-d * d));
                },
                1);
            break;
        case 7: Paint(canvas, Sphere, 2); break;
        case 8:  // flare: a glow with a cross of rays
            Paint(
                canvas,
                [](float x, float y) {
                    const float dx = std::fabs(x - kCentre), dy = std::fabs(y - kCentre), d = std::hypot(dx, dy);
                    const float glow = std::pow(std::max(0.0f, 1.0f - d / 31.0f), 3.0f);
                    // Each ray falls off exponentially across its width and linearly along its
                    // length, reaching zero 31 pixels out. At the centre the glow and both rays
                    // sum to 3, which is why the total is limited to 1.
                    const float rays = std::exp(-dy / 1.2f) * std::max(0.0f, 1.0f - dx / 31.0f) +
                                       std::exp(-dx / 1.2f) * std::max(0.0f, 1.0f - dy / 31.0f);
                    return White(std::min(1.0f, glow + rays));
                },
                2);
            break;
        case 9:  // spark: long straight rays, short diagonal ones and a bright core
            Paint(
                canvas,
                [](float x, float y) {
                    const float dx = x - kCentre, dy = y - kCentre, d = std::hypot(dx, dy);
                    // The same offset in axes turned by 45 degrees. The factor 0.7071, one over
                    // the root of two, keeps lengths unchanged, so ray works for the diagonals as
                    // it does for the straight rays.
                    const float u = (dx + dy) * 0.7071f, v = (dx - dy) * 0.7071f;
                    auto ray = [](float along, float across, float length) {
                        return std::exp(-std::fabs(across) / 0.8f) * std::max(0.0f, 1.0f - std::fabs(along) / length);
                    };
                    const float value =
                        ray(dx, dy, 30) + ray(dy, dx, 30) + ray(u, v, 18) + ray(v, u, 18) + std::exp(-d / 3.0f);
                    return White(std::min(1.0f, value));
                },
                2);
            break;
        case 10:  // explosion: a ragged blob
            Paint(
                canvas,
                [&](float x, float y) {
                    float angle;
                    // The noise below moves the edge between radius 20 and 29. With the 2-pixel
                    // outer part of the fade the blob reaches at most 31 pixels, just inside the
                    // canvas.
                    const float d = polar(x, y, &angle);
                    // Noise along a circle, so that the edge closes without a seam.
                    const float edge =
                        20.0f + 9.0f * Noise(2.5f * std::cos(angle) + 10.0f, 2.5f * std::sin(angle) + 10.0f, 11);
                    // The rim fades over five pixels, and the second factor mottles the inside
                    // between 0.55 and full opacity.
                    return White(Smooth(edge + 2.0f, edge - 3.0f, d) *
                                 (0.55f + 0.45f * Fractal(x / 9.0f, y / 9.0f, 12)));
                },
                1);
            break;
        case 11:  // cloud: overlapping soft puffs
            Paint(
                canvas,
                [](float x, float y) {
                    // Each row is a puff's centre x, centre y and outer radius; a puff is solid
                    // within 0.4 of that radius.
                    static const float puffs[][3] = {{32, 34, 16}, {20, 36, 11}, {44, 36, 12},
                                                     {26, 25, 11}, {39, 26, 10}, {32, 43, 10}};
                    // The share of background still showing through. Multiplying the puffs'
                    // transparencies lets overlaps thicken without passing 1: two puffs of alpha
                    // 0.5 leave 0.25 clear, hence alpha 0.75.
                    float clear = 1.0f;
                    for (const auto& p : puffs)
                        clear *= 1.0f - Smooth(p[2], p[2] * 0.4f, std::hypot(x - p[0], y - p[1]));
                    return White((1.0f - clear) * (0.75f + 0.25f * Fractal(x / 12.0f, y / 12.0f, 21)));
                },
                1);
            break;
        case 12:  // smoke: a faint noisy puff
            Paint(
                canvas,
                [](float x, float y) {
                    const float d = std::hypot(x - kCentre, y - kCentre);
                    // Fades from 6 to 31 pixels out, and the 0.85 keeps even the densest spot
                    // slightly transparent.
                    return White(0.85f * Smooth(31.0f, 6.0f, d) * Fractal(x / 10.0f, y / 10.0f, 31));
                },
                1);
            break;
        case 13: Paint(canvas, Snowflake, 2); break;
        default: break;  // image 0 is not used: left transparent
    }
    return canvas;
}

// ---- the debug font ----

// 5 x 7 glyphs for the codes 32 to 126, one row per byte, bit 4 the leftmost column.
const uint8_t kGlyphRows[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // space !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // " #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // $ %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // & '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ( )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // * +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // , -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // . /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 0 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 2 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 4 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 6 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 8 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // : ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // < =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // > ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // @ A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // B C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // D E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // F G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // H I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // J K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // L M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // N O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // P Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // R S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // T U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // V W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // X Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // Z [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // backslash ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // ^ _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // ` a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // b c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // d e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // f g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // h i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // j k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // l m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // n o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // p q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // r s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // t u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // v w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // x y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // z {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // | }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},                                              // ~
};

// Glyphs sit in 16 x 16 cells, 16 to a row, drawn at twice their size one pixel in from the
// cell's corner; each advances 12 pixels.
constexpr int32_t kFontWidth = 256, kFontHeight = 128, kCell = 16, kGlyphScale = 2, kAdvance = 12;

// Places each glyph by its code alone, so the two cell rows for codes 0 to 31 stay empty.
// EmbeddedImages_DebugFontGlyphs computes the same cell positions; a change of layout must be made
// in both.
Canvas DebugFont() {
    Canvas canvas(kFontWidth, kFontHeight);
    for (int32_t code = 32; code < 127; code++) {
        // Code 65, the letter A, goes to column 1 and row 4, so its cell starts at (16, 64).
        const int32_t cellX = (code % 16) * kCell, cellY = (code / 16) * kCell;
        for (int32_t row = 0; row < 7; row++)
            for (int32_t column = 0; column < 5; column++) {
                // The mask starts at bit 4 and moves right with the column, so a row byte of 0x10
                // lights only the leftmost dot.
                if (!(kGlyphRows[code - 32][row] & (0x10 >> column))) continue;
                // Each dot becomes a 2 x 2 block. A glyph thus covers 10 x 14 pixels, from 1 to 10
                // across and 1 to 14 down, leaving a clear border inside its cell.
                for (int32_t dy = 0; dy < kGlyphScale; dy++)
                    for (int32_t dx = 0; dx < kGlyphScale; dx++)
                        canvas.Set(cellX + 1 + column * kGlyphScale + dx, cellY + 1 + row * kGlyphScale + dy, 1, 1, 1,
                                   1);
            }
    }
    return canvas;
}

// ---- the splash ----

// A woven disc of warm and cool threads on a dark ground, in flat colours.
Canvas Splash() {
    constexpr int32_t kSize = 1024;
    constexpr float kRadius = 330.0f, kBand = 44.0f, kGap = 4.0f;
    const float ground[3] = {0.10f, 0.10f, 0.18f}, warm[3] = {0.92f, 0.60f, 0.24f}, cool[3] = {0.24f, 0.68f, 0.72f};
    Canvas canvas(kSize, kSize);
    for (int32_t y = 0; y < kSize; y++)
        for (int32_t x = 0; x < kSize; x++) {
            const float cx = x + 0.5f - kSize / 2.0f, cy = y + 0.5f - kSize / 2.0f;
            // Falls from 1 to 0 over three pixels around the radius and serves as the blend weight
            // below, which smooths the rim of the disc.
            const float inside = Smooth(kRadius + 1.5f, kRadius - 1.5f, std::hypot(cx, cy));
            const float* colour = ground;
            if (inside > 0.0f) {
                // Threads run both ways; at each crossing one lies on top, two over and two under in
                // a twill, with a thin gap of ground along the edges of the top thread.
                const float u = (cx + kRadius) / kBand, w = (cy + kRadius) / kBand;
                // On the soft rim a position can lie just outside the radius and give cell -1. The
                // mask on the next line still yields 0 to 3 for a negative sum, so the weave goes
                // on unbroken.
                const int32_t column = static_cast<int32_t>(std::floor(u)), row = static_cast<int32_t>(std::floor(w));
                // Along a row the top thread runs across for two cells, then down for two. Each
                // further row shifts the pattern by one cell, which forms the diagonal of the
                // twill.
                const bool across = ((column + row) & 3) < 2;
                // Position across the width of the top thread, 0 to 44 pixels: measured in y for a
                // thread running across, in x for one running down.
                const float t = (across ? w - std::floor(w) : u - std::floor(u)) * kBand;
                // Two pixels of ground at either edge of a thread make a four-pixel gap between
                // neighbours.
                colour = t < kGap / 2 || t > kBand - kGap / 2 ? ground : across ? warm : cool;
            }
            canvas.Set(x, y, ground[0] + (colour[0] - ground[0]) * inside, ground[1] + (colour[1] - ground[1]) * inside,
                       ground[2] + (colour[2] - ground[2]) * inside, 1.0f);
        }
    return canvas;
}

// ---- the table ----

void Store32(uint8_t* p, uint32_t v) {
    // Writes the lowest byte first whatever the machine's own byte order, matching the LE_ReadU32
    // calls that read the table back.
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Image i of the program's own table drawn and encoded alone; the table holds exactly these bytes.
EncodedPNG BuildImage(int32_t i) {
    // An index that is neither the font nor the splash counts as a particle shape; one outside the
    // fourteen shapes gives a fully transparent 64 x 64 image.
    Canvas canvas = i == kEmbeddedDebugFont ? DebugFont()
                    : i == kEmbeddedSplash  ? Splash()
                                            : ParticleShape(i - kEmbeddedFirstParticleShape);
    // Starts out empty because EmbeddedImages_Find takes null data to mean that there is no image.
    // The encoded buffer passes to the caller: BuildTable frees it after copying,
    // EmbeddedImages_Find keeps it.
    EncodedPNG png = {nullptr, 0};
    Image_EncodePNG(canvas.rgba.data(), canvas.width, canvas.height, kPNGFast, &png);
    return png;
}

// Lays out a count, then a size and an offset for each image, then the PNG data back to back, the
// numbers being 32-bit little-endian. Images are encoded first because their sizes decide the
// single allocation.
uint8_t* BuildTable() {
    std::vector<EncodedPNG> images;
    for (int32_t i = 0; i < kEmbeddedImageCount; i++) images.push_back(BuildImage(i));
    size_t total = 4 + 8 * images.size();
    for (const EncodedPNG& png : images) total += static_cast<size_t>(png.size);
    auto* table = static_cast<uint8_t*>(CL_ALLOC(total));
    Store32(table, static_cast<uint32_t>(images.size()));
    // Offsets count from the start of the table, not from the end of the header. With three images
    // the header takes 4 + 24 bytes, so the first image would start at 28.
    uint32_t offset = static_cast<uint32_t>(4 + 8 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        Store32(table + 4 + 8 * i, static_cast<uint32_t>(images[i].size));
        Store32(table + 8 + 8 * i, offset);
        // An empty image may have a null data pointer, which memcpy must not be given even for
        // zero bytes; its entry simply records size 0.
        if (images[i].size > 0) memcpy(table + offset, images[i].data, static_cast<size_t>(images[i].size));
        offset += static_cast<uint32_t>(images[i].size);
        CL_FREE(images[i].data);
    }
    return table;
}

}  // namespace

const uint8_t* EmbeddedImages_Table() {
    // The first call draws and encodes the whole set, which takes time; later calls return the
    // same pointer. The language makes this initialisation run once even when threads race to it.
    static const uint8_t* table = BuildTable();
    return table;
}

// Makes a table the source for the lookups below. Only the pointer is stored, so the table must
// stay in memory while registered. Passing null unregisters it and leaves a count of 0, which
// sends EmbeddedImages_Find back to drawing images itself.
void EmbeddedImages_Register(const uint8_t* table) {
    g_Graphics.embeddedImages.table = table;
    // A count with its top bit set turns negative in the cast and is then treated as 0.
    g_Graphics.embeddedImages.count = table ? std::max(0, static_cast<int32_t>(LE_ReadU32(table))) : 0;
    g_Graphics.embeddedImages.totalSize = 0;
    for (int32_t i = 0; i < g_Graphics.embeddedImages.count; i++) {
        g_Graphics.embeddedImages.totalSize += static_cast<int32_t>(LE_ReadU32(table + 4 + 8 * i));
    }
}

// Counts the registered table only: it is 0 while none is registered, even though
// EmbeddedImages_Find can still deliver images.
int32_t EmbeddedImages_Count() { return g_Graphics.embeddedImages.count; }

// Sum of the PNG sizes in the registered table, without its header.
int64_t EmbeddedImages_TotalSize() { return g_Graphics.embeddedImages.totalSize; }

// A registered table with images takes full precedence: an index outside it fails and does not
// fall back to the built-in drawings. Without one, the image is drawn on demand, sparing the cost
// of building the whole set.
bool EmbeddedImages_Find(int32_t index, const uint8_t** data, int32_t* size) {
    if (g_Graphics.embeddedImages.count > 0) return EmbeddedImages_Get(index, data, size);
    if (index < 0 || index >= kEmbeddedImageCount) return false;
    // Each image is drawn once for the whole run, when first asked for, and kept.
    static EncodedPNG built[kEmbeddedImageCount] = {};
    static std::mutex lock;
    // Held while drawing as well, so two threads cannot build the same slot twice or see it half
    // written. A thread asking for another image waits too.
    std::lock_guard<std::mutex> hold(lock);
    // Null data marks a slot not built yet. A filled slot is not replaced, so pointers handed out
    // earlier stay valid; a slot that came out empty is tried again on the next request.
    if (!built[index].data) built[index] = BuildImage(index);
    *data = built[index].data;
    *size = built[index].size;
    return built[index].data != nullptr;
}

// Looks only in the registered table and leaves both outputs untouched when it returns false. The
// data pointer leads into the table itself, so the caller must not free it.
bool EmbeddedImages_Get(int32_t index, const uint8_t** data, int32_t* size) {
    if (!g_Graphics.embeddedImages.table || index < 0 || index >= g_Graphics.embeddedImages.count) return false;
    *size = static_cast<int32_t>(LE_ReadU32(g_Graphics.embeddedImages.table + 4 + 8 * index));
    *data = g_Graphics.embeddedImages.table + LE_ReadU32(g_Graphics.embeddedImages.table + 8 + 8 * index);
    return true;
}

// Four bytes for each character code: the cell's x and y in the font image, the advance and the
// cell height. Code 65 gives 16, 64, 12, 16. Codes without a drawn glyph get an entry too, so the
// code indexes the array directly.
const uint8_t* EmbeddedImages_DebugFontGlyphs() {
    // Computed at compile time into static storage, so the returned pointer stays valid and needs
    // no locking.
    static constexpr std::array<uint8_t, kDebugFontGlyphCount* 4> kGlyphs = [] {
        std::array<uint8_t, kDebugFontGlyphCount * 4> out{};
        for (int32_t code = 0; code < kDebugFontGlyphCount; code++) {
            out[code * 4 + 0] = static_cast<uint8_t>((code % 16) * kCell);
            out[code * 4 + 1] = static_cast<uint8_t>((code / 16) * kCell);
            out[code * 4 + 2] = kAdvance;
            out[code * 4 + 3] = kCell;
        }
        return out;
    }();
    return kGlyphs.data();
}
