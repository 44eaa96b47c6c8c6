// Instances without a draw event drawn by their sprites through two views, against golden pictures that a
// Python reference computes from the same sprite pixels.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "support/test_support.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

// The reference: a two-frame sprite strip with transparent texels, and what the window shows of a room
// whose instances draw it (deepest first) through the views (the last view holding a pixel wins).
constexpr const char* kReference = R"PY(
import json, sys
case = json.loads(sys.argv[1])
W, H, FW, FH, FRAMES = 64, 48, 6, 5, 2
XORIG, YORIG = 2, 1
ROOM = 0xFF404040
def texel(f, x, y):
    if (x + 2 * y + f) % 5 == 0:
        return 0
    return 0xFF000000 | ((40 * x + 70 * f + 20) & 0xFF) << 16 | ((45 * y + 10) & 0xFF) << 8 | ((x * y * 13 + f * 90 + 7) & 0xFF)
strip = [[texel(x // FW, x % FW, y) for x in range(FW * FRAMES)] for y in range(FH)]
print(' '.join('%08X' % strip[y][x] for y in range(FH) for x in range(FW * FRAMES)))
def room_pixel(rx, ry):
    colour = ROOM
    for x, y, frame, scale, depth in sorted(case['instances'], key=lambda i: -i[4]):
        u = (rx - x) / scale + XORIG
        v = (ry - y) / scale + YORIG
        if 0 <= u < FW and 0 <= v < FH:
            t = strip[int(v)][frame % FRAMES * FW + int(u)]
            if t >> 24:
                colour = t
    return colour
golden = []
for py in range(H):
    for px in range(W):
        rx, ry = px + 0.5, py + 0.5
        for vx, vy, vw, vh, ox, oy, pw, ph in case['views']:
            if ox <= px < ox + pw and oy <= py < oy + ph:
                rx = vx + (px - ox + 0.5) * vw / pw
                ry = vy + (py - oy + 0.5) * vh / ph
        golden.append(room_pixel(rx, ry))
print(' '.join('%08X' % g for g in golden))
)PY";

// One instance as both sides of the test use it. CaseJson writes the fields in this order and the
// Python reference unpacks them by position, sorting on the fifth, so a field moved or added here
// must change there too.
struct Placed {
    float x, y;
    int32_t frame;
    float scale;
    int32_t depth;
};
// A view's place in the list is its slot, and each view needs exactly eight numbers: the reference
// unpacks eight and the test reads v[0] to v[7].
struct SpriteCase {
    const char* name;
    std::vector<std::vector<float>> views;  // vx, vy, vw, vh, px, py, pw, ph
    std::vector<Placed> instances;
};

// Words run to FFFFFFFF, past what a signed 32-bit parse accepts, hence stoul. An empty line gives
// an empty vector, which the size checks in the test catch.
std::vector<uint32_t> HexWords(const std::string& line) {
    std::vector<uint32_t> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    return words;
}

// The stream prints floats with six significant digits, so a case value needing more would reach
// the reference rounded but the room exact. The frame stays an integer because Python uses it in a
// list index.
std::string CaseJson(const SpriteCase& c) {
    std::ostringstream out;
    out << "{\"views\": [";
    for (size_t i = 0; i < c.views.size(); ++i) {
        out << (i ? ", [" : "[");
        for (size_t j = 0; j < c.views[i].size(); ++j) out << (j ? ", " : "") << c.views[i][j];
        out << "]";
    }
    out << "], \"instances\": [";
    for (size_t i = 0; i < c.instances.size(); ++i) {
        const Placed& p = c.instances[i];
        out << (i ? ", " : "") << "[" << p.x << ", " << p.y << ", " << p.frame << ", " << p.scale << ", " << p.depth
            << "]";
    }
    out << "]}";
    return out.str();
}

// In the first case the instance at (8, 7) overlaps the one at (5, 5) and covers it, being
// shallower. The one at (66, 4) spans room x 62 to 74 at scale 2 (66 - 2 * 2, then 6 * 2 wide), so
// the second view cuts it at 64. In the second case the one at (40, 30) spans x 36 to 48 and y 28
// to 38, wholly under the later view's port, and must not show. Instances of equal depth do not
// overlap here, so their order among themselves is not tested.
const std::vector<SpriteCase> kSpriteCases = {
    {"two views side by side",
     {{0, 0, 32, 48, 0, 0, 32, 48}, {64, 0, 32, 48, 32, 0, 32, 48}},
     {{5, 5, 0, 1, 0}, {8, 7, 1, 1, -5}, {70, 20, 1, 1, 0}, {93, 40, 0, 1, 0}, {20, 30, 1, 2, 3}, {66, 4, 0, 2, 0}}},
    {"one view at twice the size over one at its own size",
     {{0, 0, 64, 48, 0, 0, 64, 48}, {8, 8, 16, 12, 32, 24, 32, 24}},
     {{10, 10, 0, 1, 0}, {14, 12, 1, 1, 2}, {40, 30, 0, 2, 0}}},
};

TEST_F(RoomDrawTest, InstancesWithoutADrawEventShowTheirSpriteFramesThroughEachView) {
    for (const SpriteCase& c : kSpriteCases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        // The reference prints the strip first and the picture second. The room's sprite is loaded
        // from that same strip, so both sides start from identical texels.
        std::istringstream lines(cltest::RunPython(kReference, {CaseJson(c)}, &status));
        ASSERT_EQ(status, 0);
        std::string stripLine, goldenLine;
        std::getline(lines, stripLine);
        std::getline(lines, goldenLine);
        std::vector<uint32_t> strip = HexWords(stripLine), golden = HexWords(goldenLine);
        // Two 6 x 5 frames side by side make rows of 12 words.
        ASSERT_EQ(strip.size(), 12u * 5u);
        ASSERT_EQ(golden.size(), static_cast<size_t>(kW * kH));

        MakeObjects(1);
        CRoom* room = MakeLiveRoom();
        // Wider than the 64-pixel window, so that the second view of the first case can look at
        // room x 64 to 96.
        room->width = 128;
        room->height = 48;
        // Must match ROOM in the reference; its three channels are equal, so colour order plays no
        // part.
        room->colour = 0x404040;
        room->viewsEnabled = true;
        for (size_t i = 0; i < c.views.size(); ++i) {
            const std::vector<float>& v = c.views[i];
            SetView(room, static_cast<int32_t>(i), v[0], v[1], v[2], v[3], static_cast<int32_t>(v[4]),
                    static_cast<int32_t>(v[5]), static_cast<int32_t>(v[6]), static_cast<int32_t>(v[7]));
        }
        int32_t sprite = Sprite_AddEmpty();
        // The origin (2, 1) must equal XORIG and YORIG in the reference, which scales it with the
        // sprite.
        ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), 12, 5, 2, false,
                                                       false, false, 2, 1, true));
        for (const Placed& p : c.instances) {
            CInstance* instance = Place(room, 0, p.x, p.y, static_cast<float>(p.depth));
            instance->i_spriteindex = sprite;
            instance->i_imageindex = static_cast<float>(p.frame);
            // The reference has one scale for both axes.
            instance->i_imagescalex = instance->i_imagescaley = p.scale;
        }
        DrawFrame();
        Picture expected(kW, kH);
        expected.pixels = golden;
        EXPECT_EQ(Diff(expected, ReadBack()), "");

        // Each case builds its own room and sprite, so nothing of this one may remain, including
        // pointers to the deleted room.
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        Sprite_Clear();
        World_ResetState();
    }
}

}  // namespace
}  // namespace viewstest
