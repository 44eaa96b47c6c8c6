// Layer drawing on a real device: layers drawn from the deepest, a background without a sprite filling
// the view with its colour, invisible layers skipped, and a depth changed by a draw event taking effect
// after the pass.
#include <map>

#include "views_fixture.h"
#include "world/layer.h"
#include "world/world_state.h"

namespace viewstest {
namespace {

class LayerDraw : public RoomDrawTest {
protected:
    void SetUp() override {
        RoomDrawTest::SetUp();
        Layer_FreeRunState();
        g_World.layers = WorldLayerState{};
        g_World.layers.enabled = true;
    }
    void TearDown() override {
        RoomDrawTest::TearDown();
        Layer_FreeRunState();
        g_World.layers = WorldLayerState{};
    }
    static Picture Expected(const std::vector<std::pair<const CInstance*, int32_t>>& squaresInOrder) {
        Picture p(kW, kH, Argb(0x00FF00));
        for (auto [instance, object] : squaresInOrder) {
            auto x = static_cast<int32_t>(instance->i_x), y = static_cast<int32_t>(instance->i_y);
            p.Fill(x, y, x + kSquareSize, y + kSquareSize, Argb(kSquareColours[object]));
        }
        return p;
    }
};

// The depth the mover's layer had while its own draw event ran, after it asked to move.
int32_t g_DepthDuringPass = 0;

void DrawThenRise(CInstance* self, CInstance* other) {
    DrawSquare(self, other);
    self->i_depth = -50;
    Layer_UpdateInstanceDepth(g_World.room.current, self);
    g_DepthDuringPass = Layer_Find(g_World.room.current, self->layerId)->depth;
}

TEST_F(LayerDraw, LayersDrawFromTheDeepestAndDepthChangesWaitForThePass) {
    CRoom* room = MakeDrawnRoom(kW, kH, 0x404040);
    ObjectEvents_Set(3, EVENT_DRAW, kDrawNormal, DrawThenRise);
    // A background element without a sprite covers the view in its colour.
    RoomLayer* back = Layer_Create(room, 1000);
    LayerElement* fill = LayerElement_New(LAYER_ELEMENT_BACKGROUND);
    fill->background = new LayerBackground();
    fill->background->blend = 0x00FF00;
    Layer_AddElement(room, back, fill, true);

    CInstance* a = Place(room, 0, 10, 10, 10);
    CInstance* b = Place(room, 2, 14, 12, 5);
    CInstance* mover = Place(room, 3, 18, 14, 20);
    ASSERT_TRUE(a->onLayer && b->onLayer && mover->onLayer);

    DrawFrame();
    EXPECT_EQ(g_DepthDuringPass, 20) << "the layer stays put while the pass walks it";
    EXPECT_EQ(Diff(Expected({{mover, 3}, {a, 0}, {b, 2}}), ReadBack()), "");
    EXPECT_EQ(Layer_Find(room, mover->layerId)->depth, -50) << "moved once the pass ended";
    EXPECT_TRUE(Layer_CheckOrder(room));

    DrawFrame();
    EXPECT_EQ(Diff(Expected({{a, 0}, {b, 2}, {mover, 3}}), ReadBack()), "");

    // An invisible layer draws nothing.
    Layer_Find(room, b->layerId)->visible = false;
    DrawFrame();
    EXPECT_EQ(Diff(Expected({{a, 0}, {mover, 3}}), ReadBack()), "");
}

// The 2-D drawing depth each instance's draw event saw, by instance id.
std::map<int32_t, float> g_DrawDepths;

void NoteDrawDepth(CInstance* self, CInstance*) { g_DrawDepths[self->i_id] = g_Graphics.view3D.depth2D; }

// In 3-D mode a layer draws at its own depth, held only to the depth range, not to the legacy drawer's 11000.
TEST_F(LayerDraw, InThreeDModeEachLayerDrawsAtItsOwnDepth) {
    CRoom* room = MakeDrawnRoom(kW, kH, 0x404040);
    ObjectEvents_Set(0, EVENT_DRAW, kDrawNormal, NoteDrawDepth);
    const struct {
        float depth;
        float drawnAt;
    } cases[] = {{500, 500}, {12000, 12000}, {20000, 16000}, {-300, -300}};
    std::vector<CInstance*> placed;
    for (const auto& c : cases) placed.push_back(Place(room, 0, 10, 10, c.depth));
    g_DrawDepths.clear();
    g_Graphics.view3D.mode3D = true;
    DrawFrame();
    g_Graphics.view3D.mode3D = false;
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(cases[i].depth);
        ASSERT_EQ(g_DrawDepths.count(placed[i]->i_id), 1u);
        EXPECT_EQ(g_DrawDepths[placed[i]->i_id], cases[i].drawnAt);
    }
}

}  // namespace
}  // namespace viewstest
