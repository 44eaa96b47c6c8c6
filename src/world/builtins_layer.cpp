// The layer family: layers and the instances on them, background and sprite elements, and the
// registration of the whole family (the tilemap and tile word rows come last).
#include <iterator>
#include <string>

#include "platform/console.h"
#include "script/builtin.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/builtins_layer.h"
#include "world/builtins_tile.h"
#include "world/layer.h"
#include "world/world_state.h"

namespace {

// The default text Framed puts after the built-in's name when an argument has the wrong kind.
// F_LayerSpriteCreate passes its own wording instead, so changing this one does not change every
// message.
constexpr const char* kWrongType = "parameter wrong type";

// Read afresh on each call, so a handler works on the room that is current at that moment. The ids
// given by scripts are looked up in this room alone.
CRoom* Current() { return g_World.room.current; }

// The common frame: result -1; the count and the argument kinds checked (a string where `strings` has the
// argument's bit, reals elsewhere), reported under the built-in's name without stopping the script.
bool Framed(RValue& result, int32_t argc, const RValue* args, const char* name, int32_t count, uint32_t strings = 0,
            const char* kindMessage = kWrongType) {
    // Set before any check, so every early return in the handlers leaves -1. Handlers that never
    // write a result, such as the setters, therefore give -1 on success as well.
    Result_Real(result, -1.0);
    // The count must match exactly, and it is tested before any argument is read.
    if (argc != count) {
        Code_ShowError((std::string(name) + "() - wrong number of arguments").c_str(), false);
        return false;
    }
    // Bit i of `strings` stands for argument i. With strings = 2u (binary 10) argument 0 must be a
    // real and argument 1 a string; with the default 0 all of them must be reals. The check stops
    // at the first mismatch, so one call reports at most one error.
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t want = (strings >> i) & 1u ? VALUE_STRING : VALUE_REAL;
        // The kinds are compared for equality and nothing is converted: a string holding digits
        // does not pass as a real.
        if (RValue_Kind(Arg_Value(argc, args, i)) != want) {
            Code_ShowError((std::string(name) + "() - " + kindMessage).c_str(), false);
            return false;
        }
    }
    // From here on a handler can read its arguments by position without checking count or kind
    // again.
    return true;
}

// Call it after Framed has accepted the arguments. It gives null when the lookup finds no such
// layer, and the callers differ in how they answer that: an error, a console line or silence.
RoomLayer* LayerArg(int32_t argc, const RValue* args, int32_t i = 0) { return Layer_Find(Current(), Arg_Int32(argc, args, i)); }

// The element of argument 0 when it has that kind (a background also needs its picture).
LayerElement* ElementArg(int32_t argc, const RValue* args, int32_t kind) {
    // The search covers the whole room, which is why the element setters and getters take an
    // element id alone and no layer id.
    LayerElement* element = LayerElement_Find(Current(), Arg_Int32(argc, args, 0));
    // An element of another kind is treated like a missing one: a sprite element's id given to a
    // background setter changes nothing, and given to a background getter it yields the fallback.
    if (!element || element->kind != kind) return nullptr;
    // SetBackground, GetBackground and F_LayerBackgroundGetBlend dereference element->background
    // with no test of their own, so they depend on this line.
    if (kind == LAYER_ELEMENT_BACKGROUND && !element->background) return nullptr;
    return element;
}

// Uses the same flag as Framed's errors, so a missing layer or instance is reported in the same
// way as a bad argument. Several built-ins below write to the debug console instead.
void ShowMissing(const char* text) { Code_ShowError(text, false); }

// ---- Layers ------------------------------------------------------------------------------------------------

CL_BUILTIN(F_LayerGetIndex) {
    // The mask 1u marks argument 0, the layer's name, as a string.
    if (!Framed(result, argc, args, "layer_get_index", 1, 1u)) return;
    // An unknown name leaves the -1 from Framed, with no message.
    if (RoomLayer* layer = Layer_FindByName(Current(), Arg_StringOrNull(argc, args, 0))) Result_Real(result, layer->id);
}

CL_BUILTIN(F_LayerGetDepth) {
    if (!Framed(result, argc, args, "layer_get_depth", 1)) return;
    RoomLayer* layer = LayerArg(argc, args);
    // Here a missing layer is reported as an error and the result stays -1. As a layer's depth can
    // be any number the field holds, the message is what tells a missing layer from a depth of -1.
    if (!layer) {
        ShowMissing("layer_get_depth() - layer does not exist in current room");
        return;
    }
    Result_Real(result, layer->depth);
}

CL_BUILTIN(F_LayerCreate) {
    if (!Framed(result, argc, args, "layer_create", 1)) return;
    // The result is the new layer's id, or the -1 set by Framed if Layer_Create returns null.
    if (RoomLayer* layer = Layer_Create(Current(), Arg_Int32(argc, args, 0))) Result_Real(result, layer->id);
}

CL_BUILTIN(F_LayerDestroy) {
    if (!Framed(result, argc, args, "layer_destroy", 1)) return;
    // The id goes straight to Layer_Destroy and the result stays -1 either way, so a script cannot
    // learn from it whether such a layer existed.
    Layer_Destroy(Current(), Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_LayerAddInstance) {
    if (!Framed(result, argc, args, "layer_add_instance", 2)) return;
    CRoom* room = Current();
    RoomLayer* layer = LayerArg(argc, args);
    // The layer is checked before the instance, so when both are missing only the layer is
    // reported. Both checks come before any change, so a failed call leaves the instance on the
    // layer it had.
    if (!layer) {
        ShowMissing("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    CInstance* instance = Instance_Find(Arg_Int32(argc, args, 1));
    if (!instance) {
        ShowMissing("layer_add_instance() - could not find specified instance");
        return;
    }
    // Copied while `layer` is known to be valid. After Layer_RemoveInstance the pointer may refer
    // to a destroyed layer and must not be used, whereas the id can be looked up again.
    int32_t layerId = layer->id;
    // The instance has to leave its old layer before it joins the new one, otherwise it could be
    // listed on two layers while it has room for a single layerId.
    Layer_RemoveInstance(room, instance);
    // Taking it off may have destroyed the layer (a dynamic layer holding only this instance): then it stays
    // on no layer.
    if (RoomLayer* still = Layer_Find(room, layerId)) Layer_AttachInstance(room, still, instance);
}

CL_BUILTIN(F_LayerRemoveInstance) {
    if (!Framed(result, argc, args, "layer_remove_instance", 2)) return;
    CRoom* room = Current();
    RoomLayer* layer = LayerArg(argc, args);
    if (!layer) {
        ShowMissing("layer_remove_instance() - could not find specified layer in current room");
        return;
    }
    CInstance* instance = Instance_Find(Arg_Int32(argc, args, 1));
    if (!instance) {
        ShowMissing("layer_remove_instance() - could not find specified instance");
        return;
    }
    // layerId counts only while onLayer is set, so both are tested. Layer_DetachInstance below is
    // reached only when the instance really belongs to the given layer.
    if (!instance->onLayer || instance->layerId != layer->id) {
        // A mismatch is only noted on the console, while an unknown layer or instance above is an
        // error. In both cases nothing is changed.
        DebugConsole->Output("layer_remove_instance() - instance %d is %s\n", instance->i_id,
                             instance->onLayer ? "on another layer" : "on no layer");
        return;
    }
    // The layer is already known and confirmed, so it is passed along, unlike in
    // F_LayerAddInstance, where the instance may sit on any layer. The result remains -1 after a
    // successful removal.
    Layer_DetachInstance(room, layer, instance);
}

CL_BUILTIN(F_LayerHasInstance) {
    if (!Framed(result, argc, args, "layer_has_instance", 2)) return;
    RoomLayer* layer = LayerArg(argc, args);
    CInstance* instance = Instance_Find(Arg_Int32(argc, args, 1));
    // Both lookups are done before either is tested; if both fail, the console line names the
    // layer.
    if (!layer || !instance) {
        DebugConsole->Output("layer_has_instance() - could not find specified %s\n", layer ? "instance" : "layer");
        return;
    }
    // Yes is 1, but no is the -1 left by Framed rather than 0, the same value as for a missing
    // layer or instance.
    if (instance->onLayer && instance->layerId == layer->id) Result_Real(result, 1.0);
}

CL_BUILTIN(F_LayerSetVisible) {
    if (!Framed(result, argc, args, "layer_set_visible", 2)) return;
    RoomLayer* layer = LayerArg(argc, args);
    if (!layer) {
        DebugConsole->Output("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    // Only the layer's own flag changes; the visible flag of a background on it is a separate
    // field, set by F_LayerBackgroundVisible.
    layer->visible = Arg_Bool(argc, args, 1);
}

CL_BUILTIN(F_LayerGetVisible) {
    if (!Framed(result, argc, args, "layer_get_visible", 1)) return;
    RoomLayer* layer = LayerArg(argc, args);
    if (!layer) {
        DebugConsole->Output("layer_get_visible() - could not find specified layer in current room\n");
        // Overwrites the -1 from Framed, so a missing layer reads as not visible. Only a wrong
        // argument count or kind still gives -1 here.
        Result_Real(result, 0.0);
        return;
    }
    Result_Real(result, layer->visible ? 1.0 : 0.0);
}

// One body for the layer's script and shader fields. The member pointer is a template argument, so
// each built-in below picks its field at compile time. An unknown layer is ignored without a
// message, and the stored number is not checked to be an existing script or shader.
template <int32_t RoomLayer::*Field>
void SetLayerIndex(RValue& result, int32_t argc, RValue* args, const char* name) {
    if (!Framed(result, argc, args, name, 2)) return;
    if (RoomLayer* layer = LayerArg(argc, args)) layer->*Field = Arg_Int32(argc, args, 1);
}

template <int32_t RoomLayer::*Field>
void GetLayerIndex(RValue& result, int32_t argc, RValue* args, const char* name) {
    if (!Framed(result, argc, args, name, 1)) return;
    // An unknown layer leaves -1 without a message, which a script cannot tell from a field that
    // holds -1.
    if (RoomLayer* layer = LayerArg(argc, args)) Result_Real(result, layer->*Field);
}

// The name passed here serves only the error messages. The name scripts call is the one in
// kLayerFunctions, so a rename has to touch both places.
CL_BUILTIN(F_LayerScriptBegin) { SetLayerIndex<&RoomLayer::beginScript>(result, argc, args, "layer_script_begin"); }
CL_BUILTIN(F_LayerScriptEnd) { SetLayerIndex<&RoomLayer::endScript>(result, argc, args, "layer_script_end"); }
CL_BUILTIN(F_LayerShader) { SetLayerIndex<&RoomLayer::shader>(result, argc, args, "layer_shader"); }
CL_BUILTIN(F_LayerGetScriptBegin) {
    GetLayerIndex<&RoomLayer::beginScript>(result, argc, args, "layer_get_script_begin");
}
CL_BUILTIN(F_LayerGetScriptEnd) { GetLayerIndex<&RoomLayer::endScript>(result, argc, args, "layer_get_script_end"); }
CL_BUILTIN(F_LayerGetShader) { GetLayerIndex<&RoomLayer::shader>(result, argc, args, "layer_get_shader"); }

// ---- Background and sprite elements: creation, lookup, removal ----------------------------------------------

void GetIdByName(RValue& result, int32_t argc, RValue* args, const char* name, int32_t kind) {
    // The mask 2u makes argument 1, the element's name, a string, while argument 0 stays a real
    // layer id.
    if (!Framed(result, argc, args, name, 2, 2u)) return;
    // The result of LayerArg is handed on unchecked, so LayerElement_FindByName has to cope with a
    // null layer. The same holds for LayerElement_FindOnLayer in Exists.
    LayerElement* element = LayerElement_FindByName(LayerArg(argc, args), Arg_StringOrNull(argc, args, 1));
    // The kind is tested after the lookup, on the one element it returned. If the name belongs to
    // an element of another kind, the result stays -1.
    if (element && element->kind == kind) Result_Real(result, element->id);
}

void Exists(RValue& result, int32_t argc, RValue* args, const char* name, int32_t kind) {
    if (!Framed(result, argc, args, name, 2)) return;
    // Unlike ElementArg, this looks on the given layer only: an element that lives on another
    // layer of the room counts as absent.
    LayerElement* element = LayerElement_FindOnLayer(LayerArg(argc, args), Arg_Int32(argc, args, 1));
    // Absence is answered with 0 here, so -1 can only mean that Framed rejected the arguments.
    Result_Real(result, element && element->kind == kind ? 1.0 : 0.0);
}

// Needs only the element's id, because Layer_DestroyElement is given the room and not a layer. The
// result is -1 whatever happens.
void DestroyElement(RValue& result, int32_t argc, RValue* args, const char* name) {
    if (!Framed(result, argc, args, name, 1)) return;
    Layer_DestroyElement(Current(), Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_LayerBackgroundGetId) { GetIdByName(result, argc, args, "layer_background_get_id", LAYER_ELEMENT_BACKGROUND); }
CL_BUILTIN(F_LayerBackgroundExists) { Exists(result, argc, args, "layer_background_exists", LAYER_ELEMENT_BACKGROUND); }
CL_BUILTIN(F_LayerBackgroundDestroy) { DestroyElement(result, argc, args, "layer_background_destroy"); }
CL_BUILTIN(F_LayerSpriteGetId) { GetIdByName(result, argc, args, "layer_sprite_get_id", LAYER_ELEMENT_SPRITE); }
CL_BUILTIN(F_LayerSpriteExists) { Exists(result, argc, args, "layer_sprite_exists", LAYER_ELEMENT_SPRITE); }
CL_BUILTIN(F_LayerSpriteDestroy) { DestroyElement(result, argc, args, "layer_sprite_destroy"); }

CL_BUILTIN(F_LayerBackgroundCreate) {
    if (!Framed(result, argc, args, "layer_background_create", 2)) return;
    RoomLayer* layer = LayerArg(argc, args);
    // Tested before anything is allocated, so a failed call leaves no element behind that belongs
    // to no layer.
    if (!layer) {
        DebugConsole->Output("layer_background_create() - could not find specified layer in current room\n");
        return;
    }
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_BACKGROUND);
    // A background keeps its picture in a separate object, and ElementArg refuses a background
    // without one. It is attached and given its sprite before the element joins the layer, so
    // lookups never meet a half-built background.
    element->background = new LayerBackground();
    element->background->spriteIndex = Arg_Int32(argc, args, 1);
    Layer_AddElement(Current(), layer, element, true);
    Result_Real(result, element->id);
}

CL_BUILTIN(F_LayerSpriteCreate) {
    // The mask 0 equals the default and is written out only to reach the last parameter, the
    // message that replaces kWrongType.
    if (!Framed(result, argc, args, "layer_sprite_create", 4, 0, "argument type invalid")) return;
    RoomLayer* layer = LayerArg(argc, args);
    if (!layer) {
        DebugConsole->Output("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_SPRITE);
    // Position and sprite are fields of the element itself, so a sprite element needs no second
    // object as a background does. Both coordinates are narrowed to single precision.
    element->x = Arg_Float(argc, args, 1);
    element->y = Arg_Float(argc, args, 2);
    element->spriteIndex = Arg_Int32(argc, args, 3);
    Layer_AddElement(Current(), layer, element, true);
    Result_Real(result, element->id);
}

// ---- Setters and getters ----------------------------------------------------------------------------------------

enum class Read { kBool, kInt32, kFloat };

// Writes argument 1 into a field. `read` chooses how the script's number is converted, and the
// cast then fits it to the field's type T, so the two can differ: layer_sprite_blend with -1 is
// read as the signed number -1, stored as 0xFFFFFFFF in the unsigned field, and read back as
// 4294967295.
template <typename T>
void Store(T* field, int32_t argc, const RValue* args, Read read) {
    switch (read) {
    case Read::kBool:
        *field = static_cast<T>(Arg_Bool(argc, args, 1));
        break;
    case Read::kInt32:
        *field = static_cast<T>(Arg_Int32(argc, args, 1));
        break;
    // The value passes through single precision, so an alpha of 0.1 is read back as about
    // 0.1000000015. Scripts should not compare such fields for exact equality.
    case Read::kFloat:
        *field = static_cast<T>(Arg_Float(argc, args, 1));
        break;
    }
}

// `auto` lets fields of different types share this one template, since Store deduces the type from
// the field's address. An id that ElementArg refuses is ignored without a message.
template <auto Field>
void SetBackground(RValue& result, int32_t argc, RValue* args, const char* name, Read read) {
    if (!Framed(result, argc, args, name, 2)) return;
    if (LayerElement* element = ElementArg(argc, args, LAYER_ELEMENT_BACKGROUND)) Store(&(element->background->*Field), argc, args, read);
}

// There are two different failure values: a wrong count or kind gives -1, and an id with no
// matching element gives `fallback`. For example, layer_background_get_xscale gives -1 for a
// string argument but 1 for an unknown id.
template <auto Field>
void GetBackground(RValue& result, int32_t argc, RValue* args, const char* name, double fallback) {
    if (!Framed(result, argc, args, name, 1)) return;
    LayerElement* element = ElementArg(argc, args, LAYER_ELEMENT_BACKGROUND);
    Result_Real(result, element ? static_cast<double>(element->background->*Field) : fallback);
}

// The counterpart of SetBackground for sprite elements; the member pointer applies to the element
// itself, with no picture object in between.
template <auto Field>
void SetSprite(RValue& result, int32_t argc, RValue* args, const char* name, Read read) {
    if (!Framed(result, argc, args, name, 2)) return;
    if (LayerElement* element = ElementArg(argc, args, LAYER_ELEMENT_SPRITE)) Store(&(element->*Field), argc, args, read);
}

// Follows the same two failure values as GetBackground: -1 for bad arguments, `fallback` for an id
// that is not a sprite element.
template <auto Field>
void GetSprite(RValue& result, int32_t argc, RValue* args, const char* name, double fallback) {
    if (!Framed(result, argc, args, name, 1)) return;
    LayerElement* element = ElementArg(argc, args, LAYER_ELEMENT_SPRITE);
    Result_Real(result, element ? static_cast<double>(element->*Field) : fallback);
}

using LB = LayerBackground;
using LE = LayerElement;

CL_BUILTIN(F_LayerBackgroundVisible) { SetBackground<&LB::visible>(result, argc, args, "layer_background_visible", Read::kBool); }
// Replaces the sprite index alone; frame, speed, scales and blend keep their values. The new index
// is not checked to be an existing sprite.
CL_BUILTIN(F_LayerBackgroundChange) { SetBackground<&LB::spriteIndex>(result, argc, args, "layer_background_change", Read::kInt32); }
CL_BUILTIN(F_LayerBackgroundHtiled) { SetBackground<&LB::tileHorizontal>(result, argc, args, "layer_background_htiled", Read::kBool); }
CL_BUILTIN(F_LayerBackgroundVtiled) { SetBackground<&LB::tileVertical>(result, argc, args, "layer_background_vtiled", Read::kBool); }
CL_BUILTIN(F_LayerBackgroundXscale) { SetBackground<&LB::xscale>(result, argc, args, "layer_background_xscale", Read::kFloat); }
CL_BUILTIN(F_LayerBackgroundYscale) { SetBackground<&LB::yscale>(result, argc, args, "layer_background_yscale", Read::kFloat); }
CL_BUILTIN(F_LayerBackgroundBlend) { SetBackground<&LB::blend>(result, argc, args, "layer_background_blend", Read::kInt32); }
CL_BUILTIN(F_LayerBackgroundAlpha) { SetBackground<&LB::alpha>(result, argc, args, "layer_background_alpha", Read::kFloat); }
// Read as a float, so a fractional frame position is not cut to a whole number on the way in.
CL_BUILTIN(F_LayerBackgroundIndex) { SetBackground<&LB::imageIndex>(result, argc, args, "layer_background_index", Read::kFloat); }
CL_BUILTIN(F_LayerBackgroundSpeed) { SetBackground<&LB::imageSpeed>(result, argc, args, "layer_background_speed", Read::kFloat); }

// The last argument is the fallback for an unknown element. It varies from row to row: 1 for
// visible and the scales, -1 for sprite and frame index, 0 for the tiling flags, alpha and speed.
CL_BUILTIN(F_LayerBackgroundGetVisible) { GetBackground<&LB::visible>(result, argc, args, "layer_background_get_visible", 1); }
CL_BUILTIN(F_LayerBackgroundGetSprite) { GetBackground<&LB::spriteIndex>(result, argc, args, "layer_background_get_sprite", -1); }
CL_BUILTIN(F_LayerBackgroundGetHtiled) { GetBackground<&LB::tileHorizontal>(result, argc, args, "layer_background_get_htiled", 0); }
CL_BUILTIN(F_LayerBackgroundGetVtiled) { GetBackground<&LB::tileVertical>(result, argc, args, "layer_background_get_vtiled", 0); }
CL_BUILTIN(F_LayerBackgroundGetXscale) { GetBackground<&LB::xscale>(result, argc, args, "layer_background_get_xscale", 1); }
CL_BUILTIN(F_LayerBackgroundGetYscale) { GetBackground<&LB::yscale>(result, argc, args, "layer_background_get_yscale", 1); }
// Read back as a signed word, so the fresh 0xFFFFFFFF reads -1.
CL_BUILTIN(F_LayerBackgroundGetBlend) {
    // Written out instead of going through GetBackground, whose direct cast to double would skip
    // the signed conversion. The steps and failure values are otherwise the same: -1 for bad
    // arguments, 0 for an unknown element.
    if (!Framed(result, argc, args, "layer_background_get_blend", 1)) return;
    LayerElement* element = ElementArg(argc, args, LAYER_ELEMENT_BACKGROUND);
    Result_Real(result, element ? static_cast<int32_t>(element->background->blend) : 0);
}
CL_BUILTIN(F_LayerBackgroundGetAlpha) { GetBackground<&LB::alpha>(result, argc, args, "layer_background_get_alpha", 0); }
CL_BUILTIN(F_LayerBackgroundGetIndex) { GetBackground<&LB::imageIndex>(result, argc, args, "layer_background_get_index", -1); }
CL_BUILTIN(F_LayerBackgroundGetSpeed) { GetBackground<&LB::imageSpeed>(result, argc, args, "layer_background_get_speed", 0); }

CL_BUILTIN(F_LayerSpriteChange) { SetSprite<&LE::spriteIndex>(result, argc, args, "layer_sprite_change", Read::kInt32); }
// Sets the frame position only; layer_sprite_change above sets which sprite is shown, and neither
// resets the other.
CL_BUILTIN(F_LayerSpriteIndex) { SetSprite<&LE::imageIndex>(result, argc, args, "layer_sprite_index", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteSpeed) { SetSprite<&LE::imageSpeed>(result, argc, args, "layer_sprite_speed", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteXscale) { SetSprite<&LE::xscale>(result, argc, args, "layer_sprite_xscale", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteYscale) { SetSprite<&LE::yscale>(result, argc, args, "layer_sprite_yscale", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteAngle) { SetSprite<&LE::angle>(result, argc, args, "layer_sprite_angle", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteBlend) { SetSprite<&LE::blend>(result, argc, args, "layer_sprite_blend", Read::kInt32); }
CL_BUILTIN(F_LayerSpriteAlpha) { SetSprite<&LE::alpha>(result, argc, args, "layer_sprite_alpha", Read::kFloat); }
// Overwrites the position given to layer_sprite_create, with the same narrowing to single
// precision.
CL_BUILTIN(F_LayerSpriteX) { SetSprite<&LE::x>(result, argc, args, "layer_sprite_x", Read::kFloat); }
CL_BUILTIN(F_LayerSpriteY) { SetSprite<&LE::y>(result, argc, args, "layer_sprite_y", Read::kFloat); }

// The fallback -1 equals the value Framed leaves, so for this getter and the next one bad
// arguments and an unknown element look alike to a script.
CL_BUILTIN(F_LayerSpriteGetSprite) { GetSprite<&LE::spriteIndex>(result, argc, args, "layer_sprite_get_sprite", -1); }
CL_BUILTIN(F_LayerSpriteGetIndex) { GetSprite<&LE::imageIndex>(result, argc, args, "layer_sprite_get_index", -1); }
CL_BUILTIN(F_LayerSpriteGetSpeed) { GetSprite<&LE::imageSpeed>(result, argc, args, "layer_sprite_get_speed", 0); }
CL_BUILTIN(F_LayerSpriteGetXscale) { GetSprite<&LE::xscale>(result, argc, args, "layer_sprite_get_xscale", 1); }
CL_BUILTIN(F_LayerSpriteGetYscale) { GetSprite<&LE::yscale>(result, argc, args, "layer_sprite_get_yscale", 1); }
CL_BUILTIN(F_LayerSpriteGetAngle) { GetSprite<&LE::angle>(result, argc, args, "layer_sprite_get_angle", 0); }
// Read back unsigned, so the fresh 0xFFFFFFFF reads 4294967295.
CL_BUILTIN(F_LayerSpriteGetBlend) { GetSprite<&LE::blend>(result, argc, args, "layer_sprite_get_blend", 0); }
CL_BUILTIN(F_LayerSpriteGetAlpha) { GetSprite<&LE::alpha>(result, argc, args, "layer_sprite_get_alpha", 0); }
// An unknown element reads as position 0, the same as a sprite that really lies at 0.
CL_BUILTIN(F_LayerSpriteGetX) { GetSprite<&LE::x>(result, argc, args, "layer_sprite_get_x", 0); }
CL_BUILTIN(F_LayerSpriteGetY) { GetSprite<&LE::y>(result, argc, args, "layer_sprite_get_y", 0); }

// Binds each script name to its handler. For the handlers defined above, the first number repeats
// the count they pass to Framed, so the two must be changed together: layer_sprite_create has 4 in
// both places.
constexpr BuiltinEntry kLayerFunctions[] = {
    {"layer_get_index", F_LayerGetIndex, 1, 1},
    {"layer_get_depth", F_LayerGetDepth, 1, 1},
    {"layer_create", F_LayerCreate, 1, 1},
    {"layer_destroy", F_LayerDestroy, 1, 1},
    {"layer_add_instance", F_LayerAddInstance, 2, 1},
    {"layer_remove_instance", F_LayerRemoveInstance, 2, 1},
    {"layer_has_instance", F_LayerHasInstance, 2, 1},
    {"layer_set_visible", F_LayerSetVisible, 2, 1},
    {"layer_get_visible", F_LayerGetVisible, 1, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2, 1},
    {"layer_script_end", F_LayerScriptEnd, 2, 1},
    {"layer_shader", F_LayerShader, 2, 1},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1, 1},
    {"layer_get_shader", F_LayerGetShader, 1, 1},
    {"layer_background_get_id", F_LayerBackgroundGetId, 2, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2, 1},
    {"layer_background_create", F_LayerBackgroundCreate, 2, 1},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2, 1},
    {"layer_background_change", F_LayerBackgroundChange, 2, 1},
    {"layer_background_htiled", F_LayerBackgroundHtiled, 2, 1},
    {"layer_background_vtiled", F_LayerBackgroundVtiled, 2, 1},
    {"layer_background_xscale", F_LayerBackgroundXscale, 2, 1},
    {"layer_background_yscale", F_LayerBackgroundYscale, 2, 1},
    {"layer_background_blend", F_LayerBackgroundBlend, 2, 1},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2, 1},
    {"layer_background_index", F_LayerBackgroundIndex, 2, 1},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2, 1},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXscale, 1, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYscale, 1, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, 1},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2, 1},
    {"layer_sprite_exists", F_LayerSpriteExists, 2, 1},
    {"layer_sprite_create", F_LayerSpriteCreate, 4, 1},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2, 1},
    {"layer_sprite_index", F_LayerSpriteIndex, 2, 1},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2, 1},
    {"layer_sprite_xscale", F_LayerSpriteXscale, 2, 1},
    {"layer_sprite_yscale", F_LayerSpriteYscale, 2, 1},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2, 1},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2, 1},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2, 1},
    {"layer_sprite_x", F_LayerSpriteX, 2, 1},
    {"layer_sprite_y", F_LayerSpriteY, 2, 1},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1, 1},
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 2, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2, 1},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6, 1},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1, 1},
    {"tilemap_tileset", F_TilemapTileset, 2, 1},
    {"tilemap_x", F_TilemapX, 2, 1},
    {"tilemap_y", F_TilemapY, 2, 1},
    {"tilemap_set_tile", F_TilemapSetTile, 4, 1},
    {"tilemap_set_tile_at_pixel", F_TilemapSetTileAtPixel, 4, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1, 1},
    {"tilemap_get_x", F_TilemapGetX, 1, 1},
    {"tilemap_get_y", F_TilemapGetY, 1, 1},
    {"tilemap_get_tile", F_TilemapGetTile, 3, 1},
    {"tilemap_get_tile_at_pixel", F_TilemapGetTileAtPixel, 3, 1},
    {"tilemap_get_x_at_pixel", F_TilemapGetXAtPixel, 3, 1},
    {"tilemap_get_y_at_pixel", F_TilemapGetYAtPixel, 3, 1},
    {"tilemap_draw", F_TilemapDraw, 3, 1},
    {"tile_empty", F_TileEmpty, 1, 1},
    {"tile_index", F_TileIndex, 2, 1},
    {"tile_flip", F_TileFlip, 2, 1},
    {"tile_mirror", F_TileMirror, 2, 1},
    {"tile_rotate", F_TileRotate, 2, 1},
    {"tile_get_empty", F_TileGetEmpty, 1, 1},
    {"tile_get_index", F_TileGetIndex, 1, 1},
    {"tile_get_flip", F_TileGetFlip, 1, 1},
    {"tile_get_mirror", F_TileGetMirror, 1, 1},
    {"tile_get_rotate", F_TileGetRotate, 1, 1},
};
// Stops the build when a row is added or dropped without updating the total. The sum is 15 layer
// rows, 24 background, 24 sprite, 21 tilemap and 10 tile rows. It does not notice a duplicated
// name or a handler on the wrong row.
static_assert(std::size(kLayerFunctions) == 94);

}  // namespace

// The span points into the constant table without copying it. The table has static storage, so the
// span stays valid for the whole run of the program.
std::span<const BuiltinEntry> Layer_BuiltinRows() { return kLayerFunctions; }
