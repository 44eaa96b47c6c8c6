// The instance built-in variables: the names through which scripts read and change an instance's
// position, motion, alarms, flags, depth, box, sprite, path, timeline and layer.
#include <cstring>

#include "graphics/device_state.h"
#include "script/builtin_variables.h"
#include "script/instance.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/layer.h"
#include "world/variables.h"
#include "world/variables_convert.h"
#include "world/variables_physics.h"
#include "world/world_state.h"

using namespace variables;

namespace {

// ---- plain fields: read widened to a real, set as the field's own type

template <float CInstance::*Field>
bool GetFloatField(CInstance* self, int32_t, RValue* out) {
    // Without an instance the && stops before GetReal, so the read fails and out is not touched.
    return self && GetReal(out, self->*Field);
}
template <float CInstance::*Field>
bool SetFloatField(CInstance* self, int32_t, RValue* value) {
    double v;
    // SetterReal must succeed before v is used, because v has no initial value. On failure the
    // field keeps what it held and the caller gets false.
    if (!self || !SetterReal(value, &v)) return false;
    self->*Field = static_cast<float>(v);
    return true;
}
template <int32_t CInstance::*Field>
bool GetIntField(CInstance* self, int32_t, RValue* out) {
    return self && GetReal(out, self->*Field);
}
// round(f): narrowed to single precision, then to the nearest integer.
template <int32_t CInstance::*Field>
bool SetIntField(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // The step through single precision shows on large numbers: 16777217 has no float of its own
    // and is stored as 16777216. path_endaction and timeline_index are written this way.
    self->*Field = RoundFloat(v);
    return true;
}
template <bool CInstance::*Field>
bool GetFlagField(CInstance* self, int32_t, RValue* out) {
    return self && GetReal(out, self->*Field ? 1.0 : 0.0);
}
// solid, visible, persistent: any value that rounds to a non-zero integer sets the flag (-1 too).
template <bool CInstance::*Field>
bool SetNonZeroFlag(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    self->*Field = RoundFloat(v) != 0;
    return true;
}
// timeline_running, timeline_loop: the value rounded (not narrowed) must exceed 0.5.
template <bool CInstance::*Field>
bool SetRoundedFlag(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // Negative numbers part this setter from SetNonZeroFlag: -1 clears the flag here and sets it
    // there, so swapping the two would change what scripts see.
    self->*Field = RoundedFlag(v);
    return true;
}

// ---- fields whose setters keep others in step

// A setter through one of the instance's float setters.
template <void (*Setter)(CInstance*, float)>
bool SetThrough(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // FloatThrough puts this same Setter in the entry's floatSetter, so both ways of writing the
    // variable run the same function and have the same side effects.
    Setter(self, static_cast<float>(v));
    return true;
}

// SetThrough takes a pointer to a free function, which a member function is not, hence this
// wrapper.
void SetPathSpeed(CInstance* self, float speed) { self->SetPathSpeed(speed); }

// Instance_SetPosition takes both coordinates, so each of these two setters passes the other one
// as the instance holds it. Storing i_x directly would leave out whatever else that function does
// for a move.
void SetX(CInstance* self, float x) { Instance_SetPosition(self, x, self->i_y); }
void SetY(CInstance* self, float y) { Instance_SetPosition(self, self->i_x, y); }

// An index outside 0..11, and a plain access, select alarm 0.
int32_t AlarmIndex(int32_t arrayIndex) { return arrayIndex < 0 || arrayIndex > 11 ? 0 : arrayIndex; }
bool GV_Alarm(CInstance* self, int32_t arrayIndex, RValue* out) {
    return self && GetReal(out, Instance_GetAlarm(self, AlarmIndex(arrayIndex)));
}
bool SV_Alarm(CInstance* self, int32_t arrayIndex, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // The index mapping holds for writing too, so alarm[12] = 30 overwrites alarm 0 instead of
    // failing. A fraction is rounded, not cut off: 29.7 becomes 30.
    Instance_SetAlarm(self, AlarmIndex(arrayIndex), RoundFloat(v));
    return true;
}

bool SV_Depth(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // Narrowed before the comparison so that both sides are floats. Compared as a double, 0.1
    // would never equal the float stored for it, and assigning the same depth again would repeat
    // the layer and list work.
    auto depth = static_cast<float>(v);
    if (depth == self->i_depth) return true;
    // The new depth is stored first because Layer_UpdateInstanceDepth is given no depth, only the
    // room and the instance.
    self->i_depth = depth;
    Layer_UpdateInstanceDepth(g_World.room.current, self);
    // The room's list is re-sorted between event passes.
    PtrList_AddUnique(&g_World.room.depthChangeList, self);
    return true;
}

template <int32_t InstanceBox::*Side>
bool GetBoxSide(CInstance* self, int32_t, RValue* out) {
    return self && GetReal(out, Instance_GetBoundingBox(self).*Side);
}

bool SV_SpriteIndex(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    Instance_SetSpriteIndex(self, Crt_DoubleToInt32(v));
    return true;
}

bool GV_ImageSingle(CInstance* self, int32_t, RValue* out) {
    // One variable stands for two fields: with image_speed 0 and image_index 3 it reads 3, and
    // with any other speed it reads -1, meaning that the image is not held on one frame.
    return self && GetReal(out, self->i_imagespeed == 0.0f ? static_cast<double>(self->i_imageindex) : -1.0);
}
bool SV_ImageSingle(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // A negative number starts the animation at speed 1, whatever the speed was before, and leaves
    // image_index alone. Zero counts as a frame: assigning 0 holds the image on frame 0, and the
    // getter then reads 0.
    if (v < 0.0) {
        self->i_imagespeed = 1.0f;
    } else {
        self->i_imageindex = static_cast<float>(v);
        self->i_imagespeed = 0.0f;
    }
    return true;
}

bool GV_ImageNumber(CInstance* self, int32_t, RValue* out) {
    return self && GetReal(out, Instance_GetImageNumber(self));
}

// A sprite measure times the instance's scale; 0 without a sprite.
template <int32_t CSprite::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(CInstance* self, int32_t, RValue* out) {
    if (!self) return false;
    CSprite* sprite = Sprite_Get(self->i_spriteindex);
    // The scale keeps its sign and the product is not rounded: a sprite 32 wide with image_xscale
    // -1.5 reads a sprite_width of -48.
    return GetReal(out, sprite ? (sprite->*Measure) * static_cast<double>(self->*Scale) : 0.0);
}

bool GV_ImageBlend(CInstance* self, int32_t, RValue* out) { return self && GetReal(out, self->i_imageblend); }
bool SV_ImageBlend(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // Whole numbers up to 16777216 survive the narrowing in RoundFloat, so a 24-bit colour such as
    // 16777215 is stored exactly. The cast turns -1 into 4294967295.
    self->i_imageblend = static_cast<uint32_t>(RoundFloat(v));
    return true;
}

bool SV_MaskIndex(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    Instance_SetMaskIndex(self, RoundFloat(v));
    return true;
}

// The getters from here to GV_WebglEnabled ignore the instance and do not test it, so a null one
// does not make the read fail.
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return GetReal(out, g_World.variables.asyncLoad); }
bool GV_IapData(CInstance*, int32_t, RValue* out) { return GetReal(out, g_World.variables.iapData); }
bool GV_DisplayAa(CInstance*, int32_t, RValue* out) { return GetReal(out, Graphics_MultisampleMask()); }
bool GV_DeltaTime(CInstance*, int32_t, RValue* out) {
    return GetReal(out, static_cast<double>(g_World.variables.deltaTime));
}
bool GV_WebglEnabled(CInstance*, int32_t, RValue* out) { return GetReal(out, 1.0); }

// Marks the places of the phy_ variables, whose accessors come from their own table.
bool PhysicsWithoutBody(CInstance*, int32_t, RValue*) { return false; }

// Layers made for one depth stay hidden: they read as no layer.
bool GV_Layer(CInstance* self, int32_t, RValue* out) {
    if (!self) return false;
    // layerId alone proves nothing: SV_Layer stores an id even when no layer has it, so onLayer is
    // tested first and the lookup may still give null.
    RoomLayer* layer = self->onLayer ? Layer_Find(g_World.room.current, self->layerId) : nullptr;
    return GetReal(out, layer && !layer->dynamic ? layer->id : -1.0);
}
bool SV_Layer(CInstance* self, int32_t, RValue* value) {
    double v;
    if (!self || !SetterReal(value, &v)) return false;
    // At once, also in a draw event: the drawing pass walks copies of the layer and element lists and
    // keeps the records it gives back until it ends.
    CRoom* room = g_World.room.current;
    // Comes before layerId is overwritten, so the removal still sees the instance with its old
    // layer id.
    Layer_RemoveInstance(room, self);
    self->layerId = Crt_DoubleToInt32(v);
    // When no layer has the id, the instance is attached to nothing, yet the assignment succeeds
    // and the id stays stored. The variable then reads -1 for as long as the room has no such
    // layer.
    if (RoomLayer* layer = Layer_Find(room, self->layerId)) Layer_AttachInstance(room, layer, self);
    return true;
}

// A row with only three values leaves the last three members at their defaults, and the null field
// tells the registration that there is nothing to mark. The helpers below never set both
// setterStores and floatSetter.
struct VariableEntry {
    const char* name;
    BuiltinVariableAccessor getter;
    BuiltinVariableAccessor setter;
    float CInstance::*field = nullptr;  // the float field the getter reads, for the interpreter to read straight
    bool setterStores = false;          // the setter only narrows a number into that field
    void (*floatSetter)(CInstance*, float) = nullptr;  // the setter narrows a number and gives it to this
};

// A variable that is a float field of the instance, written by a plain store, or by `setter`, which does more.
// (Which one is told by the overload: comparing function addresses is no constant expression in every build.)
template <float CInstance::*Field>
constexpr VariableEntry FloatField(const char* name) {
    // The true is a promise that SetFloatField does nothing beyond the store; a variable that
    // gains side effects has to move to one of the other two forms.
    return {name, GetFloatField<Field>, SetFloatField<Field>, Field, true};
}
template <float CInstance::*Field>
constexpr VariableEntry FloatField(const char* name, BuiltinVariableAccessor setter) {
    // With setterStores false and no floatSetter, only the read can take the short way. depth uses
    // this form, because its writes have to go through SV_Depth.
    return {name, GetFloatField<Field>, setter, Field, false};
}
// ... or by one of the instance's float setters.
template <float CInstance::*Field, void (*Setter)(CInstance*, float)>
constexpr VariableEntry FloatThrough(const char* name) {
    return {name, GetFloatField<Field>, SetThrough<Setter>, Field, false, Setter};
}

// A marker that is compared, not called: Variable_BuiltIn_AddInstanceVars recognises a phy_ row by
// this getter and registers the physics table's accessors instead.
constexpr BuiltinVariableAccessor kPhy = PhysicsWithoutBody;

// Row order is registration order. In the phy_ rows the setter column is not read, because the
// physics table supplies both accessors, so whether such a variable can be written is decided
// there. A phy_ name without a match in that table would be left out with no error.
constexpr VariableEntry kInstanceVariables[] = {
    FloatThrough<&CInstance::i_x, SetX>("x"),
    FloatThrough<&CInstance::i_y, SetY>("y"),
    FloatField<&CInstance::i_xprevious>("xprevious"),
    FloatField<&CInstance::i_yprevious>("yprevious"),
    FloatField<&CInstance::i_xstart>("xstart"),
    FloatField<&CInstance::i_ystart>("ystart"),
    FloatThrough<&CInstance::i_hspeed, Instance_SetHspeed>("hspeed"),
    FloatThrough<&CInstance::i_vspeed, Instance_SetVspeed>("vspeed"),
    FloatThrough<&CInstance::i_direction, Instance_SetDirection>("direction"),
    FloatThrough<&CInstance::i_speed, Instance_SetSpeed>("speed"),
    FloatField<&CInstance::i_friction>("friction"),
    FloatField<&CInstance::i_gravity>("gravity"),
    FloatField<&CInstance::i_gravitydir>("gravity_direction"),
    {"object_index", GetIntField<&CInstance::i_objindex>, nullptr},
    {"id", GetIntField<&CInstance::i_id>, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GetFlagField<&CInstance::i_solid>, SetNonZeroFlag<&CInstance::i_solid>},
    {"visible", GetFlagField<&CInstance::i_visible>, SetNonZeroFlag<&CInstance::i_visible>},
    {"persistent", GetFlagField<&CInstance::i_persistent>, SetNonZeroFlag<&CInstance::i_persistent>},
    FloatField<&CInstance::i_depth>("depth", SV_Depth),
    {"bbox_left", GetBoxSide<&InstanceBox::left>, nullptr},
    {"bbox_right", GetBoxSide<&InstanceBox::right>, nullptr},
    {"bbox_top", GetBoxSide<&InstanceBox::top>, nullptr},
    {"bbox_bottom", GetBoxSide<&InstanceBox::bottom>, nullptr},
    {"sprite_index", GetIntField<&CInstance::i_spriteindex>, SV_SpriteIndex},
    FloatField<&CInstance::i_imageindex>("image_index"),
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<&CSprite::width, &CInstance::i_imagescalex>, nullptr},
    {"sprite_height", GetSpriteMeasure<&CSprite::height, &CInstance::i_imagescaley>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<&CSprite::originX, &CInstance::i_imagescalex>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<&CSprite::originY, &CInstance::i_imagescaley>, nullptr},
    FloatThrough<&CInstance::i_imagescalex, Instance_SetImageXScale>("image_xscale"),
    FloatThrough<&CInstance::i_imagescaley, Instance_SetImageYScale>("image_yscale"),
    FloatThrough<&CInstance::i_imageangle, Instance_SetImageAngle>("image_angle"),
    FloatField<&CInstance::i_imagealpha>("image_alpha"),
    {"image_blend", GV_ImageBlend, SV_ImageBlend},
    FloatField<&CInstance::i_imagespeed>("image_speed"),
    {"mask_index", GetIntField<&CInstance::i_maskindex>, SV_MaskIndex},
    {"path_index", GetIntField<&CInstance::i_pathindex>, nullptr},
    FloatThrough<&CInstance::i_pathposition, Instance_SetPathPosition>("path_position"),
    FloatThrough<&CInstance::i_pathpositionprevious, Instance_SetPathPositionPrevious>("path_positionprevious"),
    FloatThrough<&CInstance::i_pathspeed, SetPathSpeed>("path_speed"),
    FloatField<&CInstance::i_pathscale>("path_scale"),
    FloatField<&CInstance::i_pathorientation>("path_orientation"),
    {"path_endaction", GetIntField<&CInstance::i_pathend>, SetIntField<&CInstance::i_pathend>},
    {"timeline_index", GetIntField<&CInstance::i_timelineindex>, SetIntField<&CInstance::i_timelineindex>},
    FloatField<&CInstance::i_timelineposition>("timeline_position"),
    FloatField<&CInstance::i_timelinespeed>("timeline_speed"),
    {"timeline_running", GetFlagField<&CInstance::i_timelinerunning>, SetRoundedFlag<&CInstance::i_timelinerunning>},
    {"timeline_loop", GetFlagField<&CInstance::i_timelineloop>, SetRoundedFlag<&CInstance::i_timelineloop>},
    {"async_load", GV_AsyncLoad, nullptr},
    {"iap_data", GV_IapData, nullptr},
    {"phy_rotation", kPhy, kPhy},
    {"phy_position_x", kPhy, kPhy},
    {"phy_position_y", kPhy, kPhy},
    {"phy_angular_velocity", kPhy, kPhy},
    {"phy_linear_velocity_x", kPhy, kPhy},
    {"phy_linear_velocity_y", kPhy, kPhy},
    {"phy_speed_x", kPhy, kPhy},
    {"phy_speed_y", kPhy, kPhy},
    {"phy_angular_damping", kPhy, kPhy},
    {"phy_linear_damping", kPhy, kPhy},
    {"phy_bullet", kPhy, kPhy},
    {"phy_fixed_rotation", kPhy, kPhy},
    {"phy_active", kPhy, kPhy},
    {"phy_mass", kPhy, nullptr},
    {"phy_inertia", kPhy, nullptr},
    {"phy_com_x", kPhy, nullptr},
    {"phy_com_y", kPhy, nullptr},
    {"phy_speed", kPhy, nullptr},
    {"phy_dynamic", kPhy, nullptr},
    {"phy_kinematic", kPhy, nullptr},
    {"phy_sleeping", kPhy, nullptr},
    {"phy_position_xprevious", kPhy, nullptr},
    {"phy_position_yprevious", kPhy, nullptr},
    {"phy_collision_points", kPhy, nullptr},
    {"phy_collision_x", kPhy, nullptr},
    {"phy_collision_y", kPhy, nullptr},
    {"phy_col_normal_x", kPhy, nullptr},
    {"phy_col_normal_y", kPhy, nullptr},
    {"display_aa", GV_DisplayAa, nullptr},
    {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"layer", GV_Layer, SV_Layer},
};
// Adding or removing a row means changing this number too, so a row lost by accident stops the
// build.
static_assert(sizeof(kInstanceVariables) / sizeof(kInstanceVariables[0]) == 85);

}  // namespace

void Variable_BuiltIn_AddInstanceVars() {
    int32_t physicsCount = 0;
    const PhysicsVariable* physics = PhysicsVariables_Table(&physicsCount);
    for (const VariableEntry& entry : kInstanceVariables) {
        if (entry.getter != kPhy) {
            Variable_BuiltIn_Add(entry.name, entry.getter, entry.setter);
            // MarkFloatField is given no variable name, so it has to follow directly on the Add of
            // the variable it describes.
            if (entry.field) Variable_BuiltIn_MarkFloatField(entry.field, entry.setterStores, entry.floatSetter);
            continue;
        }
        for (int32_t i = 0; i < physicsCount; ++i) {
            // Rows are joined by name, so the two tables may differ in order. The loop goes on
            // after a match and relies on names being unique in the physics table.
            if (std::strcmp(physics[i].name, entry.name) == 0) {
                Variable_BuiltIn_Add(entry.name, physics[i].getter, physics[i].setter);
            }
        }
    }
}
