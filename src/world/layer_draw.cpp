// Drawing a room's layers and their elements.
#include "world/layer_draw.h"

#include <algorithm>
#include <vector>

#include "assets/background.h"
#include "assets/particle.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/batch.h"
#include "graphics/d3d_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "script/instance.h"
#include "script/js_object.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "world/event_perform.h"
#include "world/tilemap.h"
#include "world/world_state.h"

namespace {

// The 2-D drawing depth only counts in 3-D mode.
void SetDrawDepth(float depth) { Graphics3D_SetDepth(depth); }

// Particle systems lying deeper than `depth`, from *next downward; *next is left at the first not drawn.
void DrawParticlesDeeperThan(float* next, float depth) {
    // The comparison is strict, so systems at exactly a layer's depth are drawn after that layer.
    // With layers at 100 and 50 and systems at 100 and 70, the layer at 100 stops the loop at
    // once, and the layer at 50 then lets both systems through before it draws itself.
    while (*next != kParticleNoDepth && *next > depth) {
        // Only the drawing depth is capped; the systems are still looked up by their true depth on
        // the next line.
        SetDrawDepth(std::min(*next, 11000.0f));
        ParticleSystem_DrawAtDepth(*next);
        *next = ParticleSystem_NextDepthBelow(*next);
    }
}

// The room's layers in drawing order, deepest first. The walk goes over this copy: scripts run by a pass
// may add or take out layers.
std::vector<RoomLayer*> DrawingOrder(const CRoom* room) {
    // Dead and hidden layers are listed too, so the passes test those flags when they reach each
    // layer, after earlier scripts may have changed them.
    std::vector<RoomLayer*> layers;
    layers.reserve(static_cast<size_t>(std::max(room->layers.count, 0)));
    for (RoomLayer* layer = room->layers.last; layer; layer = layer->previous) layers.push_back(layer);
    return layers;
}

// Callers take this copy after the layer's begin script, so elements that script adds are drawn in
// the same pass, while those added during the element loop wait for the next one. The vector is
// handed in so that its storage is reused from layer to layer.
void ElementsOf(const RoomLayer* layer, std::vector<LayerElement*>* elements) {
    elements->clear();
    for (LayerElement* element = layer->firstElement; element; element = element->next) elements->push_back(element);
}

// Flushing first makes sure that what is already batched is drawn with the shader it was queued
// under. A null shader goes back to drawing without a requested one.
void ApplyRequestedShader(CShader* shader) {
    Graphics_FlushBatch();
    Shader_SetRequested(shader);
    if (g_Graphics.shaders.pending) Shader_Apply();
}

// Everything a layer draws, its scripts' drawing included, goes through the layer's shader; true when it has
// one that was set.
bool SetLayerShader(const RoomLayer* layer) {
    CShader* shader = Shader_Get(layer->shader);
    if (!shader) return false;
    ApplyRequestedShader(shader);
    return true;
}

// The caller passes what SetLayerShader returned instead of the layer being asked again, because a
// script may have changed the layer's shader in between. The request is cleared, not put back to
// an earlier shader.
void ResetLayerShader(bool wasSet) {
    if (wasSet) ApplyRequestedShader(nullptr);
}

// The corners may come in either order, since a negative scale puts the second one left of or
// above the first. A 32 wide tile at x 100 with xscale -1 spans 68 to 100 and still meets a view
// whose left is 80. Touching edges count as meeting.
bool Meets(double x1, double y1, double x2, double y2, ViewRect view) {
    return std::max(x1, x2) >= view.left && std::min(x1, x2) <= view.right && std::max(y1, y2) >= view.top &&
           std::min(y1, y2) <= view.bottom;
}

}  // namespace

void Layer_RunScript(int32_t layerId, int32_t script, int32_t kind, int32_t number) {
    if (script == -1) return;
    // With the object layer on, layer scripts belong to the global object rather than to an instance.
    CInstance* instance = g_Script.objects.objectLayerOn ? JS_AsSelf(g_Script.globals.GlobalObject)
                                                         : g_World.layers.scriptInstance;
    if (!instance) return;
    // This is a reference to the live state, so the three values are copied out before
    // Script_SetEvent overwrites them; nested calls thus unwind to the right event.
    const ScriptRunState& run = g_Script.run;
    int32_t savedObject = run.eventObject, savedType = run.eventType, savedNumber = run.eventNumber;
    Script_SetEvent(kind, number, layerId);
    RValue result{};
    Script_Call(script, instance, instance, 0, &result, nullptr);
    // The script's return value is not used, but it may hold something that has to be released.
    RValue_Free(&result);
    Script_SetEvent(savedType, savedNumber, savedObject);
}

// Foreground backgrounds are passed over here along with hidden ones. With a sprite, the image is
// tiled from the layer's offset as its flags say; without one, a flat colour is drawn and the
// offset plays no part.
void Layer_DrawBackgroundElement(ViewRect view, const RoomLayer* layer, const LayerElement* element) {
    const LayerBackground* background = element->background;
    if (!background || !background->visible || background->foreground) return;
    if (CSprite* sprite = Sprite_Get(background->spriteIndex)) {
        // The cast drops the fraction of the running image index, so 2.75 shows image 2. The mask
        // keeps the 24 colour bits, as the alpha travels separately.
        sprite->DrawTiled(static_cast<int32_t>(background->imageIndex), layer->xOffset, layer->yOffset,
                          background->xscale, background->yscale, background->tileHorizontal,
                          background->tileVertical, static_cast<float>(view.left), static_cast<float>(view.top),
                          static_cast<float>(view.right - view.left), static_cast<float>(view.bottom - view.top),
                          background->blend & 0xFFFFFFu, background->alpha);
        return;
    }
    // Without a sprite the colour covers everything the view shows.
    float alpha = Draw_GetAlpha();
    // The drawing alpha is shared state, so it is set for this rectangle only and put back below;
    // otherwise everything drawn later would take on the background's alpha.
    Draw_SetAlpha(background->alpha);
    uint32_t colour = background->blend & 0xFFFFFFu;
    // The rectangle reaches one unit past the view on each side, so a view from 0 to 640 is
    // covered from -1 to 641 and no edge shows through.
    Draw_RectangleColor(static_cast<float>(view.left) - 1.0f, static_cast<float>(view.top) - 1.0f,
                        static_cast<float>(view.right) + 1.0f, static_cast<float>(view.bottom) + 1.0f, colour, colour,
                        colour, colour, false);
    Draw_SetAlpha(alpha);
}

// The layer's offset is not applied: instances draw at their own position, unlike tiles and
// sprites. An element whose instance is not there, not drawable or without an object draws
// nothing.
void Layer_DrawInstanceElement(ViewRect, const RoomLayer*, const LayerElement* element) {
    CInstance* instance = element->instance;
    if (!instance || !Instance_IsDrawable(instance) || !instance->object) return;
    Instance_DrawDefault(instance, true);
}

void Layer_DrawTileElement(ViewRect view, const RoomLayer* layer, const LayerElement* element) {
    for (const TileBlock* block = element->firstBlock; block; block = block->next) {
        // The slot limit keeps the walk inside the block's array whatever the used count says.
        for (int32_t i = 0; i < block->used && i < kTileBlockSlots; i++) {
            const RoomTile& tile = block->tiles[i];
            if (!tile.visible) continue;
            CBackground* background = Background_Data(tile.background);
            if (!background) continue;
            // The layer's offset is added before the test against the view, so a scrolled layer is
            // culled by where its tiles really appear.
            double x = static_cast<double>(tile.x) + layer->xOffset, y = static_cast<double>(tile.y) + layer->yOffset;
            if (!Meets(x, y, x + tile.width * static_cast<double>(tile.xscale),
                       y + tile.height * static_cast<double>(tile.yscale), view))
                continue;
            background->DrawPartExt(static_cast<float>(tile.left), static_cast<float>(tile.top),
                                    static_cast<float>(tile.width), static_cast<float>(tile.height),
                                    static_cast<float>(x), static_cast<float>(y), tile.xscale, tile.yscale,
                                    tile.blend & 0xFFFFFFu, tile.alpha);
        }
    }
}

// The view is not consulted, so the sprite is submitted even when it lies outside. An index that
// names no sprite draws nothing.
void Layer_DrawSpriteElement(ViewRect, const RoomLayer* layer, const LayerElement* element) {
    CSprite* sprite = Sprite_Get(element->spriteIndex);
    if (!sprite) return;
    sprite->Draw(static_cast<int32_t>(element->imageIndex), element->x + layer->xOffset, element->y + layer->yOffset,
                 element->xscale, element->yscale, element->angle, element->blend & 0xFFFFFFu, element->alpha);
}

void Room_DrawLayers(ViewRect view) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    // From here until Layer_EndDrawPass, layers and elements removed by scripts stay allocated.
    // The copied pointer lists and the dead flags read below depend on that, so every path after
    // this line has to reach the matching end.
    Layer_BeginDrawPass();
    std::vector<LayerElement*> elements;
    float particles = ParticleSystem_MaxDepth();
    for (RoomLayer* layer : DrawingOrder(room)) {
        // Particle systems near a skipped layer are not lost: they are drawn before the next
        // visible layer, or after the last one.
        if (layer->dead || !layer->visible) continue;
        auto depth = static_cast<float>(layer->depth);
        // Particles go before the layer's shader is set, so they are not drawn through it.
        DrawParticlesDeeperThan(&particles, depth);
        SetDrawDepth(depth);
        bool shaded = SetLayerShader(layer);
        Layer_RunScript(layer->id, layer->beginScript, EVENT_DRAW, 0);
        ElementsOf(layer, &elements);
        for (LayerElement* element : elements) {
            // A script run for an earlier element may have removed this one or the whole layer, so
            // both flags are read again each time.
            if (element->dead || layer->dead) continue;
            switch (element->kind) {
            case LAYER_ELEMENT_BACKGROUND:
                Layer_DrawBackgroundElement(view, layer, element);
                break;
            case LAYER_ELEMENT_INSTANCE:
                Layer_DrawInstanceElement(view, layer, element);
                break;
            case LAYER_ELEMENT_TILE_LIST:
                Layer_DrawTileElement(view, layer, element);
                break;
            case LAYER_ELEMENT_SPRITE:
                Layer_DrawSpriteElement(view, layer, element);
                break;
            case LAYER_ELEMENT_TILEMAP:
                Layer_DrawTilemapElement(view, layer, element, 0.0f, 0.0f, 0.0f);
                break;
            default:
                break;
            }
        }
        if (!layer->dead) Layer_RunScript(layer->id, layer->endScript, EVENT_DRAW, 0);
        ResetLayerShader(shaded);
    }
    // No real depth is left to compare with, so this draws all the remaining systems, those nearer
    // than the last visible layer; in a room without visible layers it draws every one.
    DrawParticlesDeeperThan(&particles, kParticleNoDepth);
    Graphics_FlushBatch();
    Layer_EndDrawPass();
}

// The dead and visible tests match those of Layer_DrawEventPass, so a script on a hidden layer
// does not count. The room must not be null.
bool Layer_AnyDrawScripts(const CRoom* room) {
    for (const RoomLayer* layer = room->layers.last; layer; layer = layer->previous) {
        if (!layer->dead && layer->visible && (layer->beginScript != -1 || layer->endScript != -1)) return true;
    }
    return false;
}

// Unlike Room_DrawLayers, this draws no particles and sets no depth; elements other than instances
// are passed over. The room is used unchecked, so it must not be null.
void Layer_DrawEventPass(CRoom* room, int32_t number, const std::function<void(CInstance*)>& perform) {
    Layer_BeginDrawPass();
    std::vector<LayerElement*> elements;
    for (RoomLayer* layer : DrawingOrder(room)) {
        if (layer->dead || !layer->visible) continue;
        bool shaded = SetLayerShader(layer);
        Layer_RunScript(layer->id, layer->beginScript, EVENT_DRAW, number);
        ElementsOf(layer, &elements);
        for (LayerElement* element : elements) {
            if (element->dead || layer->dead) continue;
            // What perform runs may remove later elements or the layer itself, which is why the
            // flags above are tested before each call.
            if (element->kind == LAYER_ELEMENT_INSTANCE && element->instance) perform(element->instance);
        }
        if (!layer->dead) Layer_RunScript(layer->id, layer->endScript, EVENT_DRAW, number);
        ResetLayerShader(shaded);
    }
    Layer_EndDrawPass();
}
