// A room's layers over its life: made from the ROOM reader's layer records, built at room start,
// released at room end, copied into a live room and freed with the room.
#include <cstring>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "world/layer.h"
#include "world/world_state.h"

namespace {

WorldLayerState& State() { return g_World.layers; }

// Turns a background record into the layer's single background element. The scales keep their
// defaults unless the record asks for stretching and names a valid sprite.
void AddBackground(CRoom* room, RoomLayer* layer, const RoomLayerData& data) {
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_BACKGROUND);
    auto* background = new LayerBackground();
    background->visible = data.background.visible;
    background->foreground = data.background.foreground;
    background->spriteIndex = data.backgroundSprite;
    background->tileHorizontal = data.background.tileHorizontal;
    background->tileVertical = data.background.tileVertical;
    background->blend = static_cast<uint32_t>(data.background.blend) & 0xFFFFFFu;
    background->alpha = data.background.alpha;
    background->imageIndex = data.imageIndex;
    background->imageSpeed = data.imageSpeed;
    if (data.stretch && Sprite_IsValid(data.backgroundSprite)) {
        const CSprite* sprite = Sprite_Get(data.backgroundSprite);
        // The scale makes one sprite span the room: a room 1024 wide with a sprite 256 wide gives
        // 4. Each axis is tested for zero on its own, so an empty dimension keeps its default
        // scale instead of dividing by zero.
        if (sprite->width > 0) background->xscale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
        if (sprite->height > 0) background->yscale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
    }
    element->background = background;
    element->name = data.name;
    Layer_AddElement(room, layer, element, false);
}

// All the tiles of the layer share one element, while each sprite record gets its own. The tile
// element comes first, and a layer without tiles gets none.
void AddAssets(CRoom* room, RoomLayer* layer, const RoomLayerData& data) {
    if (!data.tiles.empty()) {
        LayerElement* element = LayerElement_New(LAYER_ELEMENT_TILE_LIST);
        // The element gets its own copy of the definitions, so it does not depend on the room's
        // records staying as they are.
        element->tileDefinitions = new std::vector<TileDefinition>(data.tiles);
        Layer_AddElement(room, layer, element, false);
    }
    for (const LayerSpriteRecord& record : data.sprites) {
        LayerElement* element = LayerElement_New(LAYER_ELEMENT_SPRITE);
        element->spriteIndex = record.sprite;
        element->x = record.x;
        element->y = record.y;
        element->xscale = record.xscale;
        element->yscale = record.yscale;
        element->blend = static_cast<uint32_t>(record.blend) & 0xFFFFFFu;
        element->alpha = record.alpha;
        element->imageSpeed = record.imageSpeed;
        element->imageIndex = record.imageIndex;
        element->angle = record.angle;
        element->name = record.name;
        Layer_AddElement(room, layer, element, false);
    }
}

void AddTilemap(CRoom* room, RoomLayer* layer, const RoomLayerData& data) {
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_TILEMAP);
    element->tileSet = data.tileSet;
    element->width = data.cellsWide;
    element->height = data.cellsHigh;
    if (!data.cells.empty()) {
        // The data file's words live for the run and every copy of the room shares them.
        auto* cells = new std::vector<uint32_t>(data.cells);
        // The element points straight into this vector's storage, so the vector must be neither
        // resized nor freed while an element or a copy of one still uses it. Keeping it in the
        // world's state gives it that lifetime.
        State().dataCells.push_back(cells);
        element->cells = cells->data();
    }
    // This flag is what makes CopyElement share the pointer instead of duplicating the cells.
    element->cellsOwned = false;
    element->name = data.name;
    Layer_AddElement(room, layer, element, false);
}

// Makes an unlinked copy; AppendCopy puts it into a layer. The result is null when the source has
// no content to copy, such as a background element without its background, and the half-made copy
// is freed first.
LayerElement* CopyElement(const LayerElement* source) {
    LayerElement* copy = LayerElement_New(source->kind);
    if (!copy) return nullptr;
    // The copy takes the source's id in place of its own, so an id refers to the matching element
    // in the copied room as well.
    copy->id = source->id;
    copy->name = source->name;
    switch (source->kind) {
    case LAYER_ELEMENT_BACKGROUND:
        if (!source->background) {
            LayerElement_Free(copy);
            return nullptr;
        }
        copy->background = new LayerBackground(*source->background);
        break;
    case LAYER_ELEMENT_INSTANCE:
        // Only the id is carried over, not the instance pointer; finding the instance is left to
        // the build at room start.
        copy->instanceId = source->instanceId;
        break;
    case LAYER_ELEMENT_TILE_LIST:
        // A tile list may hold definitions, finished blocks or both; only one with neither is
        // dropped.
        if (!source->tileDefinitions && !source->firstBlock) {
            LayerElement_Free(copy);
            return nullptr;
        }
        if (source->tileDefinitions) copy->tileDefinitions = new std::vector<TileDefinition>(*source->tileDefinitions);
        for (const TileBlock* block = source->firstBlock; block; block = block->next) {
            TileBlock* made = TileBlock_New();
            // The whole slot array is copied, and the used count on the next line tells which
            // slots matter.
            std::copy(block->tiles, block->tiles + kTileBlockSlots, made->tiles);
            made->used = block->used;
            // Each block is added at the tail, so the tiles keep their order and therefore draw
            // over one another as in the source.
            made->previous = copy->lastBlock;
            if (copy->lastBlock) copy->lastBlock->next = made;
            else copy->firstBlock = made;
            copy->lastBlock = made;
            copy->blockCount++;
        }
        // Copied blocks count as built, so Layer_CreateRoomLayers does not build them a second
        // time. A copy with definitions only stays unbuilt and gets its blocks there.
        copy->built = copy->firstBlock != nullptr;
        break;
    case LAYER_ELEMENT_SPRITE:
        copy->spriteIndex = source->spriteIndex;
        copy->imageIndex = source->imageIndex;
        copy->imageSpeed = source->imageSpeed;
        copy->xscale = source->xscale;
        copy->yscale = source->yscale;
        copy->angle = source->angle;
        copy->blend = source->blend;
        copy->alpha = source->alpha;
        copy->x = source->x;
        copy->y = source->y;
        break;
    case LAYER_ELEMENT_TILEMAP:
        copy->tileSet = source->tileSet;
        copy->x = source->x;
        copy->y = source->y;
        copy->width = source->width;
        copy->height = source->height;
        // Owned cells can be changed for one room alone, so the copy needs its own array: a 40 by
        // 30 map copies 1200 words. The sizes are widened before multiplying so that the product
        // is not computed in 32-bit integers.
        if (source->cellsOwned && source->cells) {
            size_t count = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
            copy->cells = new uint32_t[count];
            std::memcpy(copy->cells, source->cells, count * sizeof(uint32_t));
            copy->cellsOwned = true;
        } else {
            // Cells that are not owned are shared, and the copy does not claim them either.
            copy->cells = source->cells;
        }
        break;
    default:
        break;
    }
    return copy;
}

// Adding at the tail keeps the source's element order, which is also the drawing order. The room's
// element map is not touched here; the caller fills it.
void AppendCopy(RoomLayer* layer, LayerElement* element) {
    element->next = nullptr;
    element->previous = layer->lastElement;
    if (layer->lastElement) layer->lastElement->next = element;
    else layer->firstElement = element;
    layer->lastElement = element;
    layer->elementCount++;
}

}  // namespace

void Layer_BuildFromRoomData(CRoom* room) {
    if (!room) return;
    // The pools are set up before the first layer or element is taken from them.
    Layer_InitPools();
    for (RoomLayerData& data : room->layerData) {
        RoomLayer* layer = Layer_New();
        layer->name = data.name;
        layer->id = data.id;
        layer->depth = data.depth;
        layer->xOffset = data.x;
        layer->yOffset = data.y;
        layer->hspeed = data.hspeed;
        layer->vspeed = data.vspeed;
        layer->visible = data.visible;
        // The layer is filled before it enters the room's list. An unknown type still gives a
        // layer, only without elements.
        switch (data.type) {
        case ROOM_LAYER_BACKGROUND:
            AddBackground(room, layer, data);
            break;
        case ROOM_LAYER_INSTANCES:
            for (int32_t id : data.instanceIds) {
                LayerElement* element = LayerElement_New(LAYER_ELEMENT_INSTANCE);
                element->instanceId = id;
                Layer_AddElement(room, layer, element, false);
            }
            break;
        case ROOM_LAYER_ASSETS:
            AddAssets(room, layer, data);
            break;
        case ROOM_LAYER_TILEMAP:
            AddTilemap(room, layer, data);
            break;
        default:
            break;
        }
        // A second layer of one id in a room would leave the map naming only one of them.
        if (Layer_Find(room, layer->id)) {
            while (layer->firstElement) Layer_DeleteElement(room, layer, layer->firstElement);
            // The first layer of an id wins. The duplicate was never inserted, but its elements
            // were added through the room, so they are deleted through it too before the layer is
            // freed.
            Layer_Free(layer);
            continue;
        }
        Layer_Insert(room, layer);
        // The mark is shared by all rooms built and only ever rises; a layer dropped as a
        // duplicate does not reach this line.
        State().highestDataLayerId = std::max(State().highestDataLayerId, layer->id);
    }
}

// Runs in three steps: unfinished elements are built, then every instance in the id map is handed
// to the layers, then the instance for layer scripts is made. Nothing happens while layers are
// switched off.
void Layer_CreateRoomLayers(CRoom* room) {
    if (!room || !State().enabled) return;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        for (LayerElement* element = layer->firstElement; element;) {
            // Building an instance element may drop the instance's older element.
            LayerElement* next = element->next;
            if (!element->built) LayerElement_Build(room, layer, element);
            element = next;
        }
    }
    InstanceIdMapIterator walk;
    // The instances are gathered before any is added, so changes made while adding them cannot
    // disturb the walk over the map.
    std::vector<CInstance*> instances;
    while (CInstance* instance = InstanceIdMap_Next(&walk)) instances.push_back(instance);
    for (CInstance* instance : instances) Layer_AddInstance(room, instance);
    // Layer_RunScript uses this instance as self and other while the object layer is off, and runs
    // nothing without it. One that already exists is kept.
    if (!State().scriptInstance) State().scriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
}

// The elements are released but stay linked in their layers; taking the lists apart is the work of
// Layer_FreeRoomLayers.
void Layer_ReleaseRoomLayers(CRoom* room) {
    if (!room) return;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        for (LayerElement* element = layer->firstElement; element; element = element->next) LayerElement_Release(element);
    }
    delete State().scriptInstance;
    // Clearing the pointer lets the next room start make a new instance and keeps Layer_RunScript
    // from using the deleted one.
    State().scriptInstance = nullptr;
}

// Replaces all of the target's layers with copies under the same ids. Copying a room onto itself
// is refused, because freeing the target first would destroy the source.
void Layer_CopyRoomLayers(CRoom* target, CRoom* source) {
    if (!target || !source || target == source) return;
    Layer_FreeRoomLayers(target);
    for (RoomLayer* from = source->layers.first; from; from = from->next) {
        RoomLayer* layer = Layer_New();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->xOffset = from->xOffset;
        layer->yOffset = from->yOffset;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->name = from->name;
        layer->beginScript = from->beginScript;
        layer->endScript = from->endScript;
        layer->shader = from->shader;
        for (const LayerElement* element = from->firstElement; element; element = element->next) {
            LayerElement* copy = CopyElement(element);
            // An element without content is left out, and the rest of the layer is still copied.
            if (!copy) continue;
            AppendCopy(layer, copy);
            target->layers.elementMap[copy->id] = copy;
        }
        // The source list is already in depth order, so each layer is simply added at the tail and
        // no sorted insert is needed.
        layer->previous = target->layers.last;
        if (target->layers.last) target->layers.last->next = layer;
        else target->layers.first = layer;
        target->layers.last = layer;
        target->layers.count++;
        target->layers.layerMap[layer->id] = layer;
    }
}

// Takes the head layer again and again until the list is empty. Elements go first, while their
// layer still exists, and the layer is unlinked from the list and the map before it is freed.
void Layer_FreeRoomLayers(CRoom* room) {
    if (!room) return;
    while (RoomLayer* layer = room->layers.first) {
        while (layer->firstElement) Layer_DeleteElement(room, layer, layer->firstElement);
        room->layers.first = layer->next;
        if (layer->next) layer->next->previous = nullptr;
        else room->layers.last = nullptr;
        room->layers.count--;
        room->layers.layerMap.erase(layer->id);
        Layer_Free(layer);
    }
    // The whole list is reset as well, so nothing left in the element map or the other fields
    // carries over to layers added later.
    room->layers = RoomLayerList{};
}

// Moves every layer by its speed once per call, hidden ones included, so a layer shown again later
// has kept scrolling. An hspeed of 0.5 shifts it 30 units in 60 calls.
void Layer_ScrollRoomLayers(CRoom* room) {
    if (!room) return;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        layer->xOffset += layer->hspeed;
        layer->yOffset += layer->vspeed;
        for (LayerElement* element = layer->firstElement; element; element = element->next) {
            if (element->kind == LAYER_ELEMENT_BACKGROUND && element->background) {
                // The index grows without wrapping here and keeps its fraction, so a speed of 0.25
                // moves to the next image every fourth call once the drawing code cuts the
                // fraction off.
                element->background->imageIndex += element->background->imageSpeed;
            } else if (element->kind == LAYER_ELEMENT_SPRITE) {
                element->imageIndex += element->imageSpeed;
            }
        }
    }
}
