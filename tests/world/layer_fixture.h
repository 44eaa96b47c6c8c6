// Shared set-up of the layer tests: layers switched on, the layer family registered, a live room and
// fresh id counters; and a summary of a room's layers to compare against.
#pragma once
#include <string>
#include <vector>

#include "world/builtins_layer.h"
#include "world/layer.h"
#include "world/world_state.h"
#include "world_fixture.h"
#include "support/builtin_family.h"

namespace layertest {

class LayerTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetLayerState();
        g_World.layers.enabled = true;
        int32_t id;
        if (!Code_Function_Find("layer_create", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kLayers);
        MakeObjects(2);
        MakeLiveRoom();
    }
    void TearDown() override {
        WorldTest::TearDown();
        ResetLayerState();
    }
    static void ResetLayerState() {
        Layer_FreeRunState();
        g_World.layers = WorldLayerState{};
    }
    CInstance* Make(float depth, int32_t object = 0) {
        return m_live->CreateInstanceDepth(0, 0, static_cast<int32_t>(depth), object);
    }
    // "id@depth" per layer in list order, with a 'd' after a dynamic layer's depth.
    static std::vector<std::string> Summary(CRoom* room) {
        std::vector<std::string> out;
        for (RoomLayer* l = room->layers.first; l; l = l->next) {
            out.push_back(std::to_string(l->id) + "@" + std::to_string(l->depth) + (l->dynamic ? "d" : ""));
        }
        return out;
    }
    static std::vector<int32_t> ElementIds(const RoomLayer* layer) {
        std::vector<int32_t> ids;
        for (LayerElement* e = layer->firstElement; e; e = e->next) ids.push_back(e->id);
        return ids;
    }
};

}  // namespace layertest
