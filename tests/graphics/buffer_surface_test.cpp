// Pixels between buffers and surfaces on a real device: rows with gaps both ways, and the refusals of
// regions that do not fit.
#include <climits>

#include "data/buffer.h"
#include "draw_fixture.h"
#include "graphics/buffer_surface.h"

namespace {

using BufferSurfaces = DrawTest;

// A 3 x 2 surface: red, green and blue on the top row, white, black and grey below.
int32_t Painted() {
    const int32_t s = Surface_Create(3, 2, -1);
    EXPECT_TRUE(Surface_SetTarget(0, s));
    Draw_Clear(0xFF000000);
    const uint32_t colours[2][3] = {{0x0000FF, 0x00FF00, 0xFF0000}, {0xFFFFFF, 0x000000, 0x808080}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            Draw_SetColor(colours[y][x]);
            Draw_Rectangle(float(x), float(y), float(x), float(y), false);
        }
    }
    EXPECT_TRUE(Surface_ResetTarget());
    return s;
}

TEST_F(BufferSurfaces, RowsGoOutAndComeBackWithTheirGaps) {
    const int32_t s = Painted();
    const Picture painted = ReadSurface(s);
    // Offset 2, a gap of 3 bytes after each row: 2 + 12 + 3 + 12 bytes.
    Buffer_Standard buffer(29, buffer_fixed, 1);
    memset(buffer.data, 0xEE, 29);
    ASSERT_TRUE(BufferSurface_Get(&buffer, s, 2, 3));
    EXPECT_EQ(buffer.data[0], 0xEE);
    EXPECT_EQ(memcmp(buffer.data + 2, &painted.pixels[0], 12), 0);
    EXPECT_EQ(buffer.data[14], 0xEE);
    EXPECT_EQ(memcmp(buffer.data + 17, &painted.pixels[3], 12), 0);
    // Device order: blue, green, red, alpha.
    EXPECT_EQ(buffer.data[2 + 2], 0xFF);
    EXPECT_EQ(buffer.data[2 + 4 + 1], 0xFF);

    // Into a fresh surface through the same layout, then out again contiguously.
    const int32_t copy = Surface_Create(3, 2, -1);
    ASSERT_TRUE(BufferSurface_Set(&buffer, copy, 2, 3));
    EXPECT_EQ(Diff(painted, ReadSurface(copy)), "");
    Buffer_Standard plain(24, buffer_fixed, 1);
    ASSERT_TRUE(BufferSurface_Get(&plain, copy, 0, 0));
    EXPECT_EQ(memcmp(plain.data, painted.pixels.data(), 24), 0);
}

TEST_F(BufferSurfaces, RegionsThatDoNotFitAreRefusedUntouched) {
    const int32_t s = Painted();
    const Picture painted = ReadSurface(s);
    Buffer_Standard buffer(40, buffer_fixed, 1);
    struct Case {
        const char* name;
        int32_t surface, offset, gap;
    };
    const Case cases[] = {
        {"a missing surface", 99, 0, 0},
        {"a negative offset", s, -4, 0},
        {"a negative row gap that reaches before the start", s, 0, -13},
        {"a negative row gap that steps back past the start", s, 12, -37},
        {"one byte too many", s, 17, 0},
        {"gaps that pass the end", s, 0, 17},
        {"an offset whose extent passes 32 bits", s, INT32_MAX - 8, 0},
        {"a gap whose extent passes 32 bits", s, 0, INT32_MAX - 4},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BufferSurface_Get(&buffer, c.surface, c.offset, c.gap)) << c.name;
        EXPECT_FALSE(BufferSurface_Set(&buffer, c.surface, c.offset, c.gap)) << c.name;
        for (int i = 0; i < 40; ++i) ASSERT_EQ(buffer.data[i], 0) << c.name;
    }
    EXPECT_EQ(Diff(painted, ReadSurface(s)), "");  // no refused upload reached the surface
    // Exactly fitting rows are taken.
    EXPECT_TRUE(BufferSurface_Get(&buffer, s, 16, 0));
    EXPECT_TRUE(BufferSurface_Get(&buffer, s, 0, 16));
}

// A negative row gap steps back from each row to the next: rows may overlap or run backwards through the
// buffer, as long as every one lies inside it.
TEST_F(BufferSurfaces, NegativeRowGapsStepBackInsideTheBuffer) {
    const int32_t s = Painted();
    const Picture painted = ReadSurface(s);
    const struct Case {
        const char* name;
        int32_t offset, gap;
        int32_t rowAt[2];  // where each row lands
    } cases[] = {
        {"rows on top of each other", 4, -12, {4, 4}},
        {"the second row before the first", 12, -24, {12, 0}},
        {"rows overlapping by a pixel", 0, -4, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard buffer(24, buffer_fixed, 1);
        memset(buffer.data, 0xEE, 24);
        ASSERT_TRUE(BufferSurface_Get(&buffer, s, c.offset, c.gap));
        // The later row is written over the earlier one where they overlap.
        EXPECT_EQ(memcmp(buffer.data + c.rowAt[1], &painted.pixels[3], 12), 0);
        if (c.rowAt[0] + 12 <= c.rowAt[1] || c.rowAt[1] + 12 <= c.rowAt[0]) {
            EXPECT_EQ(memcmp(buffer.data + c.rowAt[0], &painted.pixels[0], 12), 0);
        }

        // The same layout read back into a surface gives each row from where it lies.
        Buffer_Standard rows(24, buffer_fixed, 1);
        memcpy(rows.data + c.rowAt[0], &painted.pixels[0], 12);
        memcpy(rows.data + c.rowAt[1], &painted.pixels[3], 12);
        const int32_t copy = Surface_Create(3, 2, -1);
        ASSERT_TRUE(BufferSurface_Set(&rows, copy, c.offset, c.gap));
        Picture expected(3, 2);
        for (int32_t x = 0; x < 3; ++x) {
            expected.at(x, 0) = reinterpret_cast<const uint32_t*>(rows.data + c.rowAt[0])[x];
            expected.at(x, 1) = reinterpret_cast<const uint32_t*>(rows.data + c.rowAt[1])[x];
        }
        EXPECT_EQ(Diff(expected, ReadSurface(copy)), "");
        Surface_Free(copy, false);
    }
}

}  // namespace
