// Drawing a room's layers: from the deepest layer to the nearest, each visible layer's begin script,
// its elements in order, its end script.
#pragma once
#include <cstdint>

#include "world/layer.h"
#include "world/room_draw.h"

// Every visible layer of the current room. Layers and elements changed by scripts during the pass stay
// valid until it ends; depth and layer changes wait for it.
void Room_DrawLayers(ViewRect view);
// A layer's begin or end script with event_object, event_type and event_number set to (layer id, kind,
// number) and put back after; nothing for script -1.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t kind, int32_t number);
void Layer_DrawBackgroundElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawInstanceElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawTileElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
void Layer_DrawSpriteElement(ViewRect view, const RoomLayer* layer, const LayerElement* element);
