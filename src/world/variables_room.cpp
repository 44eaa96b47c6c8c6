// The room's background and view slot variables. Setters store the field and nothing else (room
// drawing reads the fields every frame, and no range is checked), except that what the mouse mapping
// reads of the views is told to it at once.
#include "world/variables_room.h"

#include <cmath>
#include <type_traits>

#include "assets/background.h"
#include "world/room.h"
#include "world/variables_convert.h"
#include "world/views.h"
#include "world/world_state.h"

using namespace variables;

namespace {

// Both slot arrays of the room are indexed up to this number, so it must not exceed the size of
// either.
constexpr int32_t kSlotCount = 8;

// A bad index is not an error: background_x[8] and background_x[-1] both mean slot 0.
int32_t SlotIndex(int32_t arrayIndex) { return arrayIndex < 0 || arrayIndex >= kSlotCount ? 0 : arrayIndex; }

CRoom* Current() { return g_World.room.current; }

// ---- Room-wide

bool GV_BackgroundColour(CInstance*, int32_t, RValue* out) {
    return Current() && GetReal(out, static_cast<double>(Current()->colour));
}
bool SV_BackgroundColour(CInstance*, int32_t, RValue* value) {
    double v;
    if (!Current() || !SetterReal(value, &v)) return false;
    // An unsigned word: the whole 32-bit range stores as given, halves rounding to even.
    const double rounded = std::nearbyint(v);
    // The cast goes through int64_t because converting a negative double straight to an unsigned
    // type is undefined. Thus -1 becomes 4294967295, the same word that assigning 4294967295
    // gives. Numbers outside the range, and NaN, which fails the comparison, go to Round.
    Current()->colour = rounded >= -2147483648.0 && rounded < 4294967296.0
                            ? static_cast<uint32_t>(static_cast<int64_t>(rounded))
                            : static_cast<uint32_t>(Round(v));
    return true;
}
bool GV_BackgroundShowColour(CInstance*, int32_t, RValue* out) {
    return Current() && GetReal(out, Current()->showColour ? 1.0 : 0.0);
}
bool SV_BackgroundShowColour(CInstance*, int32_t, RValue* value) {
    double v;
    if (!Current() || !SetterReal(value, &v)) return false;
    Current()->showColour = RoundedFlag(v);
    return true;
}
bool GV_ViewEnabled(CInstance*, int32_t, RValue* out) { return Current() && GetReal(out, Current()->viewsEnabled ? 1.0 : 0.0); }
bool SV_ViewEnabled(CInstance*, int32_t, RValue* value) {
    double v;
    if (!Current() || !SetterReal(value, &v)) return false;
    Current()->viewsEnabled = RoundedFlag(v);
    // Must follow the store, or the mouse mapping would be told the old value.
    Views_PublishRoom();
    return true;
}
// Comes from the run state and not from the room, so it can be read without a current room.
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out) { return GetReal(out, g_World.run.viewCurrent); }

// ---- Slot fields, one accessor pair per field type

template <typename Slot>
Slot* SlotOf(int32_t arrayIndex);
template <>
RoomBackground* SlotOf<RoomBackground>(int32_t arrayIndex) {
    // Null means only that there is no current room, since SlotIndex brings any index into range.
    // The caller's slot type alone picks this array or the views.
    return Current() ? &Current()->backgrounds[SlotIndex(arrayIndex)] : nullptr;
}
template <>
RoomView* SlotOf<RoomView>(int32_t arrayIndex) {
    return Current() ? &Current()->views[SlotIndex(arrayIndex)] : nullptr;
}

template <typename Slot, typename Field, Field Slot::*Member>
bool GetField(CInstance*, int32_t arrayIndex, RValue* out) {
    Slot* slot = SlotOf<Slot>(arrayIndex);
    if (!slot) return false;
    const Field value = slot->*Member;
    if constexpr (std::is_same_v<Field, bool>) return GetReal(out, value ? 1.0 : 0.0);
    else return GetReal(out, static_cast<double>(value));
}

template <typename Slot, typename Field, Field Slot::*Member>
bool SetField(CInstance*, int32_t arrayIndex, RValue* value) {
    Slot* slot = SlotOf<Slot>(arrayIndex);
    double v;
    if (!slot || !SetterReal(value, &v)) return false;
    // The field's type decides the conversion at compile time: assigned 0.7, a bool field becomes
    // true, a float field keeps 0.7 in single precision and an integer field goes through Round.
    if constexpr (std::is_same_v<Field, bool>) slot->*Member = RoundedFlag(v);
    else if constexpr (std::is_same_v<Field, float>) slot->*Member = static_cast<float>(v);
    else slot->*Member = Round(v);
    // Background slots skip this, as they are no part of the mouse mapping. For views it runs
    // after any field is stored, with no test of whether the value changed.
    if constexpr (std::is_same_v<Slot, RoomView>) Views_PublishRoom();
    return true;
}

// The size of the background asset shown in the slot; 0 when the slot names none.
template <int32_t CBackground::*Member>
bool GetBackgroundSize(CInstance*, int32_t arrayIndex, RValue* out) {
    RoomBackground* slot = SlotOf<RoomBackground>(arrayIndex);
    if (!slot) return false;
    // background_index is stored without a check, so the slot may name a background that does not
    // exist; Background_Exists has to be asked before the data is fetched.
    const CBackground* background = Background_Exists(slot->index) ? Background_Data(slot->index) : nullptr;
    // This is the asset's own size: background_xscale is not applied, so a background 640 wide at
    // scale 2 still reads 640, whereas sprite_width does include its scale.
    return GetReal(out, background ? background->*Member : 0);
}

// The type must be exactly the member's declared type, or the pointer to member does not fit the
// template and the row will not compile. That type also picks the conversion in GetField and
// SetField.
#define CL_BG(name, type, member) \
    {name, GetField<RoomBackground, type, &RoomBackground::member>, SetField<RoomBackground, type, &RoomBackground::member>}
#define CL_VIEW(name, type, member) \
    {name, GetField<RoomView, type, &RoomView::member>, SetField<RoomView, type, &RoomView::member>}

// The two spellings of colour share one pair of accessors, so they cannot drift apart.
constexpr RoomVariableEntry kRoomVariables[] = {
    {"background_color", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
    {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},
    CL_BG("background_visible", bool, visible),
    CL_BG("background_foreground", bool, foreground),
    CL_BG("background_index", int32_t, index),
    CL_BG("background_x", float, x),
    CL_BG("background_y", float, y),
    {"background_width", GetBackgroundSize<&CBackground::width>, nullptr},
    {"background_height", GetBackgroundSize<&CBackground::height>, nullptr},
    CL_BG("background_htiled", bool, tileHorizontal),
    CL_BG("background_vtiled", bool, tileVertical),
    CL_BG("background_xscale", float, xscale),
    CL_BG("background_yscale", float, yscale),
    CL_BG("background_hspeed", float, hspeed),
    CL_BG("background_vspeed", float, vspeed),
    CL_BG("background_blend", int32_t, blend),
    CL_BG("background_alpha", float, alpha),
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"view_current", GV_ViewCurrent, nullptr},
    CL_VIEW("view_visible", bool, visible),
    CL_VIEW("view_xview", float, viewX),
    CL_VIEW("view_yview", float, viewY),
    CL_VIEW("view_wview", float, viewWidth),
    CL_VIEW("view_hview", float, viewHeight),
    CL_VIEW("view_xport", int32_t, portX),
    CL_VIEW("view_yport", int32_t, portY),
    CL_VIEW("view_wport", int32_t, portWidth),
    CL_VIEW("view_hport", int32_t, portHeight),
    CL_VIEW("view_angle", float, angle),
    CL_VIEW("view_hborder", int32_t, borderHorizontal),
    CL_VIEW("view_vborder", int32_t, borderVertical),
    CL_VIEW("view_hspeed", int32_t, speedHorizontal),
    CL_VIEW("view_vspeed", int32_t, speedVertical),
    CL_VIEW("view_object", int32_t, followObject),
    CL_VIEW("view_surface_id", int32_t, surfaceId),
};
static_assert(sizeof(kRoomVariables) / sizeof(kRoomVariables[0]) == 37);

#undef CL_BG
#undef CL_VIEW

}  // namespace

// Hands out the constant table itself, which the caller must not free; count must not be null.
const RoomVariableEntry* RoomVariables_Table(int32_t* count) {
    *count = static_cast<int32_t>(sizeof(kRoomVariables) / sizeof(kRoomVariables[0]));
    return kRoomVariables;
}
