// Drawing a room's layers: from the deepest layer to the nearest, each visible layer's begin script,
// its elements in order, its end script.
#pragma once
#include <cstdint>
#include <functional>

#include "world/layer.h"
#include "world/room_draw.h"

// Every visible layer of the current room. Layers and elements changed by scripts during the pass stay
// valid until it ends; depth and layer changes wait for it.
void Room_DrawLayers(ViewRect view);
// One draw-kind event pass (draw begin and end, pre- and post-draw, the GUI passes) over a room drawn by
// layers: each visible layer in drawing order runs its begin script, hands its instances to `perform` in
// element order and runs its end script, all under the layer's shader.
void Layer_DrawEventPass(CRoom* room, int32_t number, const std::function<void(CInstance*)>& perform);
// Whether a visible layer of the room has a begin or end script, which the draw-event passes run.
bool Layer_AnyDrawScripts(const CRoom* room);
// A layer's begin or end script with event_object, event_type and event_number set to (layer id, kind,
// number) and put back after; nothing for script -1. Its self and other are the global object while the
// object layer is on, else the layer script instance.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t kind, int32_t number);
void Layer_DrawBackgroundElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawInstanceElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawTileElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawSpriteElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
