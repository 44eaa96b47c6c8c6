// Layers and their elements: pools, the depth-ordered list, the id maps, moving and merging layers,
// building and releasing elements, and keeping instances on layers.
#include "world/layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <strings.h>

#include "script/instance.h"
#include "script/instance_map.h"
#include "world/world_state.h"

namespace {

WorldLayerState& State() { return g_World.layers; }

// Pool indices: 0 layers, 1..5 element kinds, 6 tile blocks.
constexpr int32_t kBlockPool = 6;
// How many records each pool gets on its first fill: instance elements (index 2) start with 256,
// sprite elements (index 4) with 64, the others with 32. The running batch sizes are copied from
// here, since they grow.
constexpr int32_t kInitialCounts[7] = {32, 32, 256, 32, 64, 32, 32};

// Fills an empty pool with a whole batch and doubles the next one: the layer pool starts with 32
// records, then grows by 64, then by 128. Records are handed out as they lie in the pool, so
// whatever puts one back must have reset it to its defaults.
template <typename T>
T* TakeFrom(std::vector<T*>* pool, int32_t poolIndex) {
    if (!State().poolsReady) Layer_InitPools();
    if (pool->empty()) {
        int32_t& batch = State().batchSizes[poolIndex];
        for (int32_t i = 0; i < batch; i++) pool->push_back(new T());
        batch *= 2;
    }
    T* record = pool->back();
    pool->pop_back();
    return record;
}

// An instance put on or taken off a layer while a drawing pass runs: a depth change queued for it before
// gives way.
void NoteMoveDuringPass(const CInstance* instance) {
    // Moves and queued depth changes draw numbers from the same counter, so they can be put in
    // order later. A move numbered 6 overrides a depth change queued as 5, but not one queued as
    // 7.
    if (State().drawPasses > 0) State().movedDuringPass[instance->i_id] = ++State().passChanges;
}

// A layer or element without a name matches no text; a name matches the text ignoring case, an empty name
// the empty text.
bool SameText(const std::optional<std::string>& name, const char* text) {
    return text && name && strcasecmp(name->c_str(), text) == 0;
}

// A depth as a whole number toward zero. NaN gives the most negative depth, as the conversion does; a depth
// beyond int32 is held at its end, so a very deep instance stays at the back.
int32_t WholeDepth(float depth) {
    // The range is tested in double, where both int32 limits are exact, because casting an
    // out-of-range value is undefined in C++. So 3.9 gives 3, -3.9 gives -3 and 1e12 gives
    // 2147483647.
    double d = std::trunc(static_cast<double>(depth));
    if (std::isnan(d)) return INT32_MIN;
    if (d <= -2147483648.0) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(d);
}

// ---- List links ----------------------------------------------------------------------------------------

void UnlinkLayer(CRoom* room, RoomLayer* layer) {
    RoomLayerList& list = room->layers;
    if (layer->previous) layer->previous->next = layer->next;
    else list.first = layer->next;
    if (layer->next) layer->next->previous = layer->previous;
    else list.last = layer->previous;
    layer->next = layer->previous = nullptr;
    list.count--;
}

// A null `before` appends the layer at the end. Only links and count change here: the caller picks
// a place that keeps the depths ascending, and the layer must not be linked already.
void LinkLayerBefore(CRoom* room, RoomLayer* layer, RoomLayer* before) {
    RoomLayerList& list = room->layers;
    layer->next = before;
    layer->previous = before ? before->previous : list.last;
    if (layer->previous) layer->previous->next = layer;
    else list.first = layer;
    if (before) before->previous = layer;
    else list.last = layer;
    list.count++;
}

// A null `after` puts the layer at the front. The neighbour is read from the live list, so a layer
// being moved must be unlinked first, or it could end up linked before itself.
void LinkLayerAfter(CRoom* room, RoomLayer* layer, RoomLayer* after) {
    LinkLayerBefore(room, layer, after ? after->next : room->layers.first);
}

void AppendElement(RoomLayer* layer, LayerElement* element) {
    element->next = nullptr;
    element->previous = layer->lastElement;
    if (layer->lastElement) layer->lastElement->next = element;
    else layer->firstElement = element;
    layer->lastElement = element;
    layer->elementCount++;
}

void UnlinkElement(RoomLayer* layer, LayerElement* element) {
    if (element->previous) element->previous->next = element->next;
    else layer->firstElement = element->next;
    if (element->next) element->next->previous = element->previous;
    else layer->lastElement = element->previous;
    element->next = element->previous = nullptr;
    layer->elementCount--;
}

// Takes an element out of its layer and the map and gives the record back, owning nothing any more.
void DropElement(CRoom* room, RoomLayer* layer, LayerElement* element) {
    UnlinkElement(layer, element);
    auto found = room->layers.elementMap.find(element->id);
    // The map entry goes only if it points at this very record: ids wrap round after a very long
    // run, so the same id may by then belong to another element.
    if (found != room->layers.elementMap.end() && found->second == element) room->layers.elementMap.erase(found);
    // Whatever the element owns must be freed before this, because the reset discards the
    // pointers.
    LayerElement_Free(element);
}

// Matches the reference, not the id, so an element that is not built yet, with its null reference,
// is not found. LayerElement_Build relies on this to find the old element and not the one it is
// building.
LayerElement* InstanceElementOf(RoomLayer* layer, const CInstance* instance) {
    for (LayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind == LAYER_ELEMENT_INSTANCE && e->instance == instance) return e;
    }
    return nullptr;
}

RoomLayer* NewLayer(CRoom* room, int32_t depth, bool dynamic) {
    if (!room) return nullptr;
    RoomLayer* layer = Layer_New();
    WorldLayerState& s = State();
    // Run-time ids go on from the larger of the highest id in the data and the last one given
    // here: with 40 and 12 the new layer gets 41, and the next one 42.
    int32_t base = std::max(s.highestDataLayerId, s.lastRuntimeLayerId);
    if (base == INT32_MAX) base = INT32_MAX - 1;  // ids stay non-negative; the last one is reused
    layer->id = base + 1;
    s.lastRuntimeLayerId = layer->id;
    layer->depth = depth;
    layer->dynamic = dynamic;
    Layer_Insert(room, layer);
    return layer;
}

// Moves every element of `from` to the end of `into`, re-homing the instances; `from` goes.
void MergeLayer(CRoom* room, RoomLayer* from, RoomLayer* into) {
    while (LayerElement* element = from->firstElement) {
        UnlinkElement(from, element);
        // Only the layer id changes; the instance stays flagged as on a layer. The element map
        // needs no update, since the records and their ids stay the same.
        if (element->kind == LAYER_ELEMENT_INSTANCE && element->instance) element->instance->layerId = into->id;
        AppendElement(into, element);
    }
    UnlinkLayer(room, from);
    room->layers.layerMap.erase(from->id);
    Layer_Free(from);
}

}  // namespace

// ---- Pools -------------------------------------------------------------------------------------------------

void Layer_InitPools() {
    WorldLayerState& s = State();
    if (s.poolsReady) return;
    s.poolsReady = true;
    // The batch sizes restart from the initial counts, so pools refilled after Layer_FreePools do
    // not keep their grown sizes. After this first fill each stands at double, ready for the next
    // batch.
    for (int32_t i = 0; i < 7; i++) s.batchSizes[i] = kInitialCounts[i];
    for (int32_t i = 0; i < s.batchSizes[0]; i++) s.freeLayers.push_back(new RoomLayer());
    s.batchSizes[0] *= 2;
    for (int32_t kind = 1; kind < kLayerElementKinds; kind++) {
        std::vector<LayerElement*>& pool = s.freeElements[kind];
        for (int32_t i = 0; i < s.batchSizes[kind]; i++) pool.push_back(new LayerElement());
        s.batchSizes[kind] *= 2;
    }
    for (int32_t i = 0; i < s.batchSizes[kBlockPool]; i++) s.freeBlocks.push_back(new TileBlock());
    s.batchSizes[kBlockPool] *= 2;
}

// Leaves poolsReady false, so the next taker fills the pools afresh. Records waiting on the dead
// lists are not in the pools and are not freed here; Layer_FreeRunState moves them over first.
void Layer_FreePools() {
    WorldLayerState& s = State();
    for (RoomLayer* layer : s.freeLayers) delete layer;
    s.freeLayers.clear();
    for (auto& pool : s.freeElements) {
        for (LayerElement* element : pool) delete element;
        pool.clear();
    }
    for (TileBlock* block : s.freeBlocks) delete block;
    s.freeBlocks.clear();
    s.poolsReady = false;
}

RoomLayer* Layer_New() { return TakeFrom(&State().freeLayers, 0); }

void Layer_Free(RoomLayer* layer) {
    if (!layer) return;
    *layer = RoomLayer{};
    // During a pass the record is parked on the dead list instead of the pool, so Layer_New cannot
    // hand it out before the pass ends. The flag is set after the reset, which would have cleared
    // it.
    if (State().drawPasses > 0) {
        layer->dead = true;
        State().deadLayers.push_back(layer);
        return;
    }
    State().freeLayers.push_back(layer);
}

LayerElement* LayerElement_New(int32_t kind) {
    if (kind < 1 || kind >= kLayerElementKinds) return nullptr;
    LayerElement* element = TakeFrom(&State().freeElements[kind], kind);
    element->kind = kind;
    return element;
}

void LayerElement_Free(LayerElement* element) {
    if (!element) return;
    // Kept aside because the reset sets the kind back to undefined, and the kind decides which
    // pool the record belongs to.
    int32_t kind = element->kind;
    *element = LayerElement{};
    if (kind < 1 || kind >= kLayerElementKinds) {
        delete element;
        return;
    }
    if (State().drawPasses > 0) {
        element->kind = kind;
        element->dead = true;
        State().deadElements.push_back(element);
        return;
    }
    State().freeElements[kind].push_back(element);
}

TileBlock* TileBlock_New() { return TakeFrom(&State().freeBlocks, kBlockPool); }

// The reset clears `next` and `used`, so whoever walks a block chain must read the link before
// freeing the block.
void TileBlock_Free(TileBlock* block) {
    if (!block) return;
    *block = TileBlock{};
    if (State().drawPasses > 0) State().deadBlocks.push_back(block);
    else State().freeBlocks.push_back(block);
}

void Layer_FreeRunState() {
    WorldLayerState& s = State();
    delete s.scriptInstance;
    s.scriptInstance = nullptr;
    for (std::vector<uint32_t>* cells : s.dataCells) delete cells;
    s.dataCells.clear();
    s.drawPasses = 0;
    for (RoomLayer* layer : s.deadLayers) s.freeLayers.push_back(layer);
    for (LayerElement* element : s.deadElements) s.freeElements[element->kind].push_back(element);
    for (TileBlock* block : s.deadBlocks) s.freeBlocks.push_back(block);
    s.deadLayers.clear();
    s.deadElements.clear();
    s.deadBlocks.clear();
    s.deferred.clear();
    s.movedDuringPass.clear();
    Layer_FreePools();
}

// ---- Lookups -----------------------------------------------------------------------------------------------

RoomLayer* Layer_Find(CRoom* room, int32_t layerId) {
    if (!room) return nullptr;
    auto found = room->layers.layerMap.find(layerId);
    return found == room->layers.layerMap.end() ? nullptr : found->second;
}

RoomLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        if (SameText(layer->name, name)) return layer;
    }
    return nullptr;
}

RoomLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
    if (!room) return nullptr;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        if (layer->depth == depth && (!dynamicOnly || layer->dynamic)) return layer;
    }
    return nullptr;
}

// An element does not record its layer, so a caller that needs the layer pays for a walk through
// the room; without layerOut one map lookup is enough. When nothing is found, layerOut is left
// untouched.
LayerElement* LayerElement_Find(CRoom* room, int32_t elementId, RoomLayer** layerOut) {
    if (!room) return nullptr;
    if (!layerOut) {
        auto found = room->layers.elementMap.find(elementId);
        return found == room->layers.elementMap.end() ? nullptr : found->second;
    }
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        if (LayerElement* element = LayerElement_FindOnLayer(layer, elementId)) {
            *layerOut = layer;
            return element;
        }
    }
    return nullptr;
}

LayerElement* LayerElement_FindOnLayer(RoomLayer* layer, int32_t elementId) {
    if (!layer) return nullptr;
    for (LayerElement* element = layer->firstElement; element; element = element->next) {
        if (element->id == elementId) return element;
    }
    return nullptr;
}

LayerElement* LayerElement_FindByName(RoomLayer* layer, const char* name) {
    if (!layer || !name) return nullptr;
    for (LayerElement* element = layer->firstElement; element; element = element->next) {
        if (SameText(element->name, name)) return element;
    }
    return nullptr;
}

LayerElement* LayerElement_FindByNameInRoom(CRoom* room, const char* name, RoomLayer** layerOut) {
    if (!room || !name) return nullptr;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        if (LayerElement* element = LayerElement_FindByName(layer, name)) {
            if (layerOut) *layerOut = layer;
            return element;
        }
    }
    return nullptr;
}

int32_t Layer_FindInstanceLayer(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        for (LayerElement* e = layer->firstElement; e; e = e->next) {
            if (e->kind == LAYER_ELEMENT_INSTANCE && e->instanceId == instanceId) return layer->id;
        }
    }
    return -1;
}

int32_t Layer_GetDepthByID(CRoom* room, int32_t layerId) {
    RoomLayer* layer = Layer_Find(room, layerId);
    return layer ? layer->depth : -1;
}

void Layer_SetDepthByID(CRoom* room, int32_t layerId, int32_t depth, bool merge) {
    if (RoomLayer* layer = Layer_Find(room, layerId)) Layer_SetDepth(room, layer, depth, merge);
}

bool Layer_CheckOrder(CRoom* room) {
    if (!room) return false;
    int32_t count = 0;
    RoomLayer* previous = nullptr;
    for (RoomLayer* layer = room->layers.first; layer; layer = layer->next) {
        if (layer->previous != previous) return false;
        if (previous && previous->depth > layer->depth) return false;
        previous = layer;
        count++;
    }
    return previous == room->layers.last && count == room->layers.count;
}

// ---- Layers --------------------------------------------------------------------------------------------------

RoomLayer* Layer_Create(CRoom* room, int32_t depth) { return NewLayer(room, depth, false); }

RoomLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) { return NewLayer(room, depth, true); }

void Layer_Insert(CRoom* room, RoomLayer* layer) {
    if (!room || !layer) return;
    RoomLayer* before = room->layers.first;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layers.layerMap[layer->id] = layer;
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
    RoomLayer* layer = Layer_Find(room, layerId);
    if (!layer) return;
    while (layer->firstElement) Layer_DeleteElement(room, layer, layer->firstElement);
    UnlinkLayer(room, layer);
    room->layers.layerMap.erase(layerId);
    Layer_Free(layer);
}

// The new depth is stored first, and the layer is relinked only if its neighbours no longer fit.
// With `merge` the layer may be gone afterwards, its elements moved to another, so callers must
// not use the pointer again.
void Layer_SetDepth(CRoom* room, RoomLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->depth == depth) return;
    bool lower = depth < layer->depth;
    layer->depth = depth;
    if (lower) {
        // Stops at the nearest earlier layer of strictly smaller depth, so the layer lands in
        // front of those of equal depth: in 0, 5, 10, lowering the 10 to 5 puts it between the 0
        // and the old 5. Null means the front of the list.
        RoomLayer* q = layer->previous;
        while (q && q->depth >= depth) q = q->previous;
        if (q == layer->previous) return;
        UnlinkLayer(room, layer);
        LinkLayerAfter(room, layer, q);
        return;
    }
    // Going up, layers of equal depth are passed, so the layer lands behind them: in 0, 5, 10,
    // raising the 0 to 7 stops at the 10 and links the layer before it. If merging is allowed, a
    // dynamic layer of the same depth met on the way takes over a dynamic layer's elements
    // instead.
    for (RoomLayer* q = layer->next; q; q = q->next) {
        if (q->depth > depth) {
            if (q == layer->next) return;
            UnlinkLayer(room, layer);
            LinkLayerBefore(room, layer, q);
            return;
        }
        if (q->depth == depth && merge && q->dynamic && layer->dynamic) {
            MergeLayer(room, layer, q);
            return;
        }
    }
    if (layer->next) {
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, layer, nullptr);
    }
}

// ---- Elements ------------------------------------------------------------------------------------------------

namespace {

// Element ids count on in 32 bits for the whole run: a long run that makes and frees elements without end goes on
// past 2,147,483,647 to -2,147,483,648.
int32_t TakeElementId() {
    WorldLayerState& s = State();
    const int32_t id = s.nextElementId;
    s.nextElementId = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
    return id;
}

}  // namespace

void Layer_AddElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool build) {
    if (!room || !layer || !element) return;
    element->id = TakeElementId();
    AppendElement(layer, element);
    room->layers.elementMap[element->id] = element;
    if (build) LayerElement_Build(room, layer, element);
}

void LayerElement_Build(CRoom* room, RoomLayer* layer, LayerElement* element) {
    if (!room || !layer || !element || element->built) return;
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE: {
        CInstance* instance = InstanceIdMap_Find(element->instanceId);
        // The element stays unbuilt, so a later build can try again once the instance exists.
        if (!instance) return;
        if (instance->layerId != -1 && instance->onLayer) {
            // One element holds an instance at a time.
            if (RoomLayer* holder = Layer_Find(room, instance->layerId)) {
                if (LayerElement* old = InstanceElementOf(holder, instance)) DropElement(room, holder, old);
            }
        }
        // Set only after the search for an old element: when the old one sits on this same layer,
        // the new one must not match and be dropped in its place.
        element->instance = instance;
        instance->layerId = layer->id;
        instance->onLayer = true;
        break;
    }
    case LAYER_ELEMENT_TILE_LIST: {
        if (element->tileDefinitions) {
            const std::vector<TileDefinition>& definitions = *element->tileDefinitions;
            TileBlock* block = nullptr;
            for (size_t k = 0; k < definitions.size(); k++) {
                // A new block starts at every 32nd tile: 70 definitions give blocks of 32, 32 and
                // 6. `used` is both the fill count and the next free slot, which relies on
                // TileBlock_New giving an empty block.
                if (k % kTileBlockSlots == 0) {
                    block = TileBlock_New();
                    block->previous = element->lastBlock;
                    if (element->lastBlock) element->lastBlock->next = block;
                    else element->firstBlock = block;
                    element->lastBlock = block;
                    element->blockCount++;
                }
                block->tiles[block->used++] = RoomTile_FromDefinition(definitions[k]);
            }
        }
        break;
    }
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
        break;
    default:
        return;
    }
    element->built = true;
}

void LayerElement_Release(LayerElement* element) {
    if (!element) return;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        // Only the instance this element holds leaves; one held by another element stays put.
        CInstance* instance = InstanceIdMap_Find(element->instanceId);
        // Only the flag is cleared; the layer id stays, so Layer_AddInstance can put the instance
        // back on the same layer.
        if (instance && instance == element->instance) instance->onLayer = false;
        element->instance = nullptr;
    } else if (element->kind == LAYER_ELEMENT_TILE_LIST) {
        while (TileBlock* block = element->firstBlock) {
            element->firstBlock = block->next;
            TileBlock_Free(block);
        }
        element->lastBlock = nullptr;
        element->blockCount = 0;
    }
    element->built = false;
}

void Layer_DeleteElement(CRoom* room, RoomLayer* layer, LayerElement* element) {
    if (!room || !layer || !element) return;
    // Clears the flag through the reference, because LayerElement_Release does so only when the id
    // map still finds the instance. The reference must therefore still be valid when an element is
    // deleted.
    if (element->kind == LAYER_ELEMENT_INSTANCE && element->instance) element->instance->onLayer = false;
    LayerElement_Release(element);
    delete element->background;
    element->background = nullptr;
    delete element->tileDefinitions;
    element->tileDefinitions = nullptr;
    if (element->cellsOwned) delete[] element->cells;
    element->cells = nullptr;
    DropElement(room, layer, element);
}

void Layer_DestroyElement(CRoom* room, int32_t elementId) {
    RoomLayer* layer = nullptr;
    LayerElement* element = LayerElement_Find(room, elementId, &layer);
    if (element) Layer_DeleteElement(room, layer, element);
}

// ---- Instances -----------------------------------------------------------------------------------------------

void Layer_AttachInstance(CRoom* room, RoomLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || instance->onLayer) return;
    NoteMoveDuringPass(instance);
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_INSTANCE);
    element->id = TakeElementId();
    element->instanceId = instance->i_id;
    element->instance = instance;
    element->built = true;
    instance->layerId = layer->id;
    instance->onLayer = true;
    AppendElement(layer, element);
    room->layers.elementMap[element->id] = element;
}

void Layer_DetachInstance(CRoom* room, RoomLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || !instance->onLayer) return;
    LayerElement* element = InstanceElementOf(layer, instance);
    // With no element on this layer nothing changes, not even the flag; Layer_RemoveInstance looks
    // for the right layer before calling.
    if (!element) return;
    DropElement(room, layer, element);
    instance->onLayer = false;
    // The layer may be gone after this call, so callers must not touch it again. A layer that is
    // not dynamic stays, even when empty.
    if (layer->dynamic && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

void Layer_AddInstance(CRoom* room, CInstance* instance) {
    if (!room || !instance || !State().enabled || instance->onLayer) return;
    // Without a layer id the depth decides: 100.7 becomes 100, and the instance joins a dynamic
    // layer at 100, made if there is none. Layers that are not dynamic are not considered, even at
    // that depth.
    if (instance->layerId == -1) {
        int32_t depth = WholeDepth(instance->i_depth);
        RoomLayer* layer = Layer_FindByDepth(room, depth, true);
        if (!layer) layer = Layer_CreateDynamic(room, depth);
        Layer_AttachInstance(room, layer, instance);
        return;
    }
    if (RoomLayer* layer = Layer_Find(room, instance->layerId)) Layer_AttachInstance(room, layer, instance);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
    if (!room || !instance || !instance->onLayer) return;
    NoteMoveDuringPass(instance);
    RoomLayer* layer = Layer_Find(room, instance->layerId);
    if (!layer || !InstanceElementOf(layer, instance)) {
        // A copied instance may carry another instance's layer id: its element is found where it is,
        // so none is left pointing at it.
        layer = nullptr;
        for (RoomLayer* l = room->layers.first; l && !layer; l = l->next) {
            if (InstanceElementOf(l, instance)) layer = l;
        }
    }
    // If no layer of the room holds the instance, the flag alone is cleared, so that it can be
    // attached again.
    if (layer) Layer_DetachInstance(room, layer, instance);
    else instance->onLayer = false;
}

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance) {
    if (!room || !instance || !instance->onLayer) return;
    if (Layer_DrawPassRunning()) {
        // The layers being walked keep their order until the pass ends. A move of the instance to a layer
        // made later in the pass (its layer assigned) has the last word.
        int32_t id = instance->i_id;
        uint32_t queued = ++State().passChanges;
        // The instance is remembered by id and looked up again, since it may be gone when the pass
        // ends. The change is dropped if another room is current by then.
        State().deferred.push_back([room, id, queued] {
            if (g_World.room.current != room) return;
            auto moved = State().movedDuringPass.find(id);
            if (moved != State().movedDuringPass.end() && moved->second > queued) return;
            if (CInstance* later = InstanceIdMap_Find(id)) Layer_UpdateInstanceDepth(room, later);
        });
        return;
    }
    RoomLayer* layer = Layer_Find(room, instance->layerId);
    if (!layer) return;
    int32_t depth = WholeDepth(instance->i_depth);
    // Depths are compared as whole numbers, so a change from 10.2 to 10.8 moves nothing.
    if (depth == layer->depth) return;
    // An instance alone on its layer takes the layer along, and the layer keeps its id unless
    // Layer_SetDepth merges it into another dynamic layer.
    if (layer->elementCount == 1 && layer->firstElement->kind == LAYER_ELEMENT_INSTANCE &&
        layer->firstElement->instance == instance) {
        Layer_SetDepth(room, layer, depth, true);
        return;
    }
    Layer_RemoveInstance(room, instance);
    // Layer_RemoveInstance keeps the layer id; without this reset Layer_AddInstance would put the
    // instance straight back on the layer it just left.
    instance->layerId = -1;
    Layer_AddInstance(room, instance);
}

// ---- Drawing passes ----------------------------------------------------------------------------------------------

void Layer_BeginDrawPass() { State().drawPasses++; }

void Layer_EndDrawPass() {
    WorldLayerState& s = State();
    // Passes can nest: only the end that brings the count to 0 goes on to the work below.
    if (s.drawPasses > 0) s.drawPasses--;
    if (s.drawPasses > 0) return;
    for (RoomLayer* layer : s.deadLayers) {
        layer->dead = false;
        s.freeLayers.push_back(layer);
    }
    for (LayerElement* element : s.deadElements) {
        // Read before the reset wipes it; LayerElement_Free kept the kind on the record for this
        // step.
        int32_t kind = element->kind;
        *element = LayerElement{};
        s.freeElements[kind].push_back(element);
    }
    for (TileBlock* block : s.deadBlocks) s.freeBlocks.push_back(block);
    s.deadLayers.clear();
    s.deadElements.clear();
    s.deadBlocks.clear();
    // A change may queue another (it runs outside any pass now, so it does not).
    std::vector<std::function<void()>> changes;
    // Swapped out first, so the loop walks a list that the changes cannot alter. The pass count is
    // 0 by now, so each one acts at once.
    changes.swap(s.deferred);
    for (auto& change : changes) change();
    // Cleared only after the changes have run, because they look up the later moves here.
    s.movedDuringPass.clear();
}

bool Layer_DrawPassRunning() { return State().drawPasses > 0; }
