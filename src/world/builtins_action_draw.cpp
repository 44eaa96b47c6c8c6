// The second half of the actions: score, lives and health with their captions, the drawing actions, the
// action particle system, CD audio and the settings actions. Drawing actions always add self's position
// to their coordinates when the relative flag is set.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/background.h"
#include "assets/particle.h"
#include "assets/particle_effects.h"
#include "assets/sprite.h"
#include "assets/sprite_draw.h"
#include "assets/sprite_list.h"
#include "assets/text.h"
#include "audio/actions.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "graphics/graphics_state.h"
#include "graphics/image_readback.h"
#include "graphics/state_setters.h"
#include "graphics/window_mapping.h"
#include "platform/open_address.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/action.h"
#include "world/builtins_action.h"
#include "world/event_perform.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// The event numbers under EVENT_OTHER that F_ActionSetLife raises through PerformEvent_All when
// the lives run out.
constexpr int32_t kEventNoMoreLives = 6;
// The counterpart for health, raised by F_ActionSetHealth.
constexpr int32_t kEventNoMoreHealth = 9;
// Copies drawn by action_draw_life_images at most: a huge lives count must not stall the frame.
constexpr int32_t kLifeImagesMax = 10000;

// Short names for the argument readers, so that each action reads as a list of argument positions.
float F(int32_t argc, RValue* args, int32_t i) { return Arg_Float(argc, args, i); }
int32_t I(int32_t argc, RValue* args, int32_t i) { return Arg_Int32(argc, args, i); }
// Colours arrive as signed integers; the cast keeps the bits and only changes the type to what the
// drawing calls take.
uint32_t C(int32_t argc, RValue* args, int32_t i) { return static_cast<uint32_t>(Arg_Int32(argc, args, i)); }
// Conditions answer with the real values 1.0 and 0.0, not with a bool value.
void YesNo(RValue& result, bool yes) { Result_Real(result, yes ? 1.0 : 0.0); }
// Returns a reference into the world state, so assignments through it change the running game's
// score, lives, health and captions.
WorldVariablesState& Vars() { return g_World.variables; }
WorldActionState& Actions() { return g_World.actions; }

// Adds in 64 bits and then clamps, since a signed 32-bit overflow would be undefined: 2147483647 +
// 1 stays at 2147483647 instead of turning negative.
int32_t AddClamped(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// Operation 1: below, 2: above, anything else: equal.
bool Compare(double value, double against, int32_t operation) {
    // Integers passed as value convert to double exactly, so a score of 10 counts as below 10.5
    // and equals nothing but 10.
    if (operation == 1) return value < against;
    if (operation == 2) return value > against;
    return value == against;
}

// Two coordinate pairs from argument first on, each relative to self when asked.
void Box(CInstance* self, int32_t argc, RValue* args, int32_t first, float* x1, float* y1, float* x2, float* y2) {
    *x1 = F(argc, args, first);
    *y1 = F(argc, args, first + 1);
    *x2 = F(argc, args, first + 2);
    *y2 = F(argc, args, first + 3);
    // Both corners get the same offset, which moves the box without changing its size: with self
    // at (100, 50) and the relative flag set, the box 0, 0, 32, 16 becomes 100, 50, 132, 66.
    Action_Position(self, x1, y1);
    Action_Position(self, x2, y2);
}

// A caption followed by a number at (x, y), with '#' breaking lines.
void DrawCaptioned(CInstance* self, int32_t argc, RValue* args, int32_t number) {
    // The arguments are x, y and the caption; the number comes from the caller, which picks score
    // or lives.
    float x = F(argc, args, 0), y = F(argc, args, 1);
    Action_Position(self, &x, &y);
    // Nothing is put between caption and number, so any space must be part of the caption: "Lives:
    // " and 3 give "Lives: 3".
    std::string text = Action_ValueText(Arg_Value(argc, args, 2));
    text += std::to_string(number);
    Text_Draw(x, y, text.c_str(), -1, -1);
}

// Replaces the caption held in a world variable, which owns its string.
void SetCaption(RValueString** held, const RValue* value) {
    // The new string is built before the old one is released, so a value that shares the held text
    // can still be read while it is copied.
    auto* copy = new RValueString(Action_ValueText(value).c_str());
    RValueString_ReleaseNull(*held);
    *held = copy;
}

}  // namespace

// ---- Score, lives, health and caption -----------------------------------------------------------------

CL_BUILTIN(F_ActionSetScore) {
    // With the relative flag the argument is a change to the score, otherwise the new score
    // itself. Only the relative form needs the clamp, as a plain value already fits.
    const int32_t value = I(argc, args, 0);
    Vars().score = Action_Relative() ? AddClamped(Vars().score, value) : value;
}
CL_BUILTIN(F_ActionIfScore) {
    // The operation is rounded to the nearest whole number, with halves going to the even one in
    // the default rounding mode: 1.5 becomes 2 (above), while 0.5 becomes 0 (equal). The score is
    // compared with the unrounded argument.
    YesNo(result, Compare(Vars().score, Arg_Real(argc, args, 0), static_cast<int32_t>(std::nearbyint(Arg_Real(argc, args, 1)))));
}
// Reads the score at the moment of drawing, so a change made earlier in the same event already
// shows.
CL_BUILTIN(F_ActionDrawScore) { DrawCaptioned(self, argc, args, Vars().score); }

CL_BUILTIN(F_ActionSetLife) {
    // The old count is kept to detect the crossing below; after the assignment it could no longer
    // be told.
    const int32_t previous = Vars().lives;
    const int32_t value = I(argc, args, 0);
    Vars().lives = Action_Relative() ? AddClamped(previous, value) : value;
    // Fires only on the step from above zero to zero or less. Going from 3 by -3 raises the event,
    // and a further -1 from 0 does not raise it again. The new count is stored first, so the
    // event's code sees it and may set lives once more.
    if (previous > 0 && Vars().lives <= 0) PerformEvent_All(EVENT_OTHER, kEventNoMoreLives);
}
// Both the count and the operation are read as integers here, unlike the score test, which
// compares with a real number.
CL_BUILTIN(F_ActionIfLife) { YesNo(result, Compare(Vars().lives, I(argc, args, 0), I(argc, args, 1))); }
CL_BUILTIN(F_ActionDrawLife) { DrawCaptioned(self, argc, args, Vars().lives); }
// Draws one copy of the sprite for each life in a row to the right, starting at (x, y).
CL_BUILTIN(F_ActionDrawLifeImages) {
    CSprite* sprite = Sprite_Get(I(argc, args, 2));
    // A missing sprite draws nothing and raises no error, whereas F_ActionDrawSprite reports it.
    if (!sprite) return;
    float x = F(argc, args, 0), y = F(argc, args, 1);
    Action_Position(self, &x, &y);
    // Zero or negative lives need no test of their own, as the loop then runs no times; 50000
    // lives draw 10000 copies.
    const int32_t copies = std::min(Vars().lives, kLifeImagesMax);
    for (int32_t i = 0; i < copies; ++i) {
        // Each position is worked out from x rather than from the previous copy, so rounding does
        // not build up along the row. With x 100 and a width of 16, copy 3 lands at 148.
        sprite->Draw(0, static_cast<float>(x + static_cast<double>(i) * sprite->width), y, 1.0f, 1.0f, 0.0f, 0xFFFFFF,
                     1.0f);
    }
}

// The same pattern as F_ActionSetLife, but in doubles and without limits: health may go above 100
// or below 0 and is stored that way.
CL_BUILTIN(F_ActionSetHealth) {
    const double previous = Vars().health;
    const double value = Arg_Real(argc, args, 0);
    Vars().health = Action_Relative() ? previous + value : value;
    // Raised once on the crossing from positive to zero or less, after the new health is stored; 5
    // changed by -10 leaves -5 and fires.
    if (previous > 0.0 && Vars().health <= 0.0) PerformEvent_All(EVENT_OTHER, kEventNoMoreHealth);
}
// Operation 0 is an exact comparison of doubles, so a health of 99.5 does not equal 100.
CL_BUILTIN(F_ActionIfHealth) { YesNo(result, Compare(Vars().health, Arg_Real(argc, args, 0), I(argc, args, 1))); }

// Draws the health as a bar: arguments 0 to 3 are the box, 4 the back's number and 5 the bar's
// number.
CL_BUILTIN(F_ActionDrawHealth) {
    // Back colours by number, and the bar colours (empty, half, full) by number.
    static constexpr uint32_t kBack[] = {0,        0,        8421504,  12632256, 16777215, 128,
                                         32768,    32896,    8388608,  8388736,  8421376,  255,
                                         65280,    65535,    16711680, 16711935, 16776960};
    // The same values as kBack without its first entry, and bar numbers start two above their
    // index. A colour therefore has a bar number one higher than its back number: 255 is back
    // number 11 and bar number 12. Change both tables together.
    static constexpr uint32_t kBar[] = {0,        8421504,  12632256, 16777215, 128,      32768,
                                        32896,    8388608,  8388736,  8421376,  255,      65280,
                                        65535,    16711680, 16711935, 16776960};
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    const int32_t backNumber = I(argc, args, 4);
    const int32_t barNumber = I(argc, args, 5);
    // Back number 0 means no back at all, which is why kBack has an entry for 0 that is not seen.
    // The test uses the real argument, not the integer read above.
    const bool showBack = Arg_Real(argc, args, 4) > 0.5;
    // The bounds match the 17 entries of kBack; a number beyond them falls back to 0 instead of
    // reading past the table.
    const uint32_t back = backNumber >= 0 && backNumber <= 16 ? kBack[backNumber] : 0;
    uint32_t empty = 0, half = 0, full = 0;
    // Numbers 0 and 1 are blends with a separate colour for empty, half and full; from 2 on the
    // bar has a single colour whatever the health is.
    if (barNumber == 0) {
        empty = 255, half = 65535, full = 65280;
    } else if (barNumber == 1) {
        empty = 0, half = 8421504, full = 16777215;
    } else if (barNumber >= 2 && barNumber <= 17) {
        // Number 2 takes entry 0 and number 17 takes entry 15, the last one. Any number outside 0
        // to 17 leaves all three colours at 0.
        empty = half = full = kBar[barNumber - 2];
    }
    // Health is kept as a double and narrowed to float only for this call.
    Draw_Healthbar(x1, y1, x2, y2, static_cast<float>(Vars().health), back, empty, half, full, 0, showBack, true);
}

// The arguments come in pairs of a show flag and a caption, for score, lives and health in that
// order. All three pairs are overwritten on each call, so a caller must pass the ones it wants to
// keep.
CL_BUILTIN(F_ActionSetCaption) {
    Vars().showScore = Arg_Bool(argc, args, 0);
    SetCaption(&Vars().captionScore, Arg_Value(argc, args, 1));
    Vars().showLives = Arg_Bool(argc, args, 2);
    SetCaption(&Vars().captionLives, Arg_Value(argc, args, 3));
    Vars().showHealth = Arg_Bool(argc, args, 4);
    SetCaption(&Vars().captionHealth, Arg_Value(argc, args, 5));
    Vars().captionSettings = true;
}

// ---- Drawing --------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionDrawVariable) {
    // The value is argument 0 and the position follows it, the reverse of the caption actions,
    // where the position comes first.
    float x = F(argc, args, 1), y = F(argc, args, 2);
    Action_Position(self, &x, &y);
    // The '#' characters of the value are escaped, so they show as text instead of breaking the
    // line as they do in F_ActionDrawText.
    Text_Draw(x, y, Action_EscapeHashes(Action_ValueText(Arg_Value(argc, args, 0))).c_str(), -1, -1);
}
CL_BUILTIN(F_ActionDrawText) {
    float x = F(argc, args, 1), y = F(argc, args, 2);
    Action_Position(self, &x, &y);
    // The text goes out unescaped, which lets the author of an event break lines with '#'.
    Text_Draw(x, y, Action_ValueText(Arg_Value(argc, args, 0)).c_str(), -1, -1);
}
CL_BUILTIN(F_ActionDrawTextTransformed) {
    float x = F(argc, args, 1), y = F(argc, args, 2);
    Action_Position(self, &x, &y);
    // Arguments 3 to 5 are handed on in their given order after the text; only the position is
    // subject to the relative flag.
    Text_DrawTransformed(x, y, Action_ValueText(Arg_Value(argc, args, 0)).c_str(), -1, -1, F(argc, args, 3),
                         F(argc, args, 4), F(argc, args, 5));
}
CL_BUILTIN(F_ActionDrawSprite) {
    CSprite* sprite = Sprite_Get(I(argc, args, 0));
    // Must return after the error, because the sprite is null and would be used below.
    if (!sprite) {
        Code_RuntimeError("Trying to draw a non-existing sprite.", false);
        return;
    }
    float x = F(argc, args, 1), y = F(argc, args, 2);
    Action_Position(self, &x, &y);
    int32_t frame = I(argc, args, 3);
    // A negative frame means the image self is showing now. Without a self there is no image index
    // to ask, so frame 0 is drawn.
    if (frame < 0) frame = self ? Sprite_FrameOfImageIndex(self->i_imageindex) : 0;
    sprite->Draw(frame, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}
CL_BUILTIN(F_ActionDrawBackground) {
    const int32_t index = I(argc, args, 0);
    // The data is asked for only once the index is known to exist; a missing background and one
    // without data end in the same error.
    CBackground* background = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (!background) {
        Code_RuntimeError("Trying to draw a non-existing background.", false);
        return;
    }
    float x = F(argc, args, 1), y = F(argc, args, 2);
    Action_Position(self, &x, &y);
    // Argument 3 asks for tiling in both directions over the size of the current room. Without a
    // room that size is 0 by 0.
    if (Arg_Real(argc, args, 3) > 0) {
        const CRoom* room = g_World.room.current;
        const float width = room ? static_cast<float>(room->width) : 0.0f;
        const float height = room ? static_cast<float>(room->height) : 0.0f;
        background->DrawTiled(x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, width, height, 0xFFFFFF, 1.0f);
    } else {
        background->DrawExt(x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    }
}
CL_BUILTIN(F_ActionDrawRectangle) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    // The flag counts as set when it is above zero, so 0.3 sets it and -1 does not.
    Draw_Rectangle(x1, y1, x2, y2, Arg_Real(argc, args, 4) > 0);
}
CL_BUILTIN(F_ActionDrawGradientHor) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    const uint32_t c1 = C(argc, args, 4), c2 = C(argc, args, 5);
    // The corner colours are paired first with last and second with third, which makes the colour
    // run from side to side. F_ActionDrawGradientVert pairs first with second and third with
    // fourth instead, so the order of these four arguments is all that tells the two actions
    // apart.
    Draw_RectangleColor(x1, y1, x2, y2, c1, c2, c2, c1, false);
}
CL_BUILTIN(F_ActionDrawGradientVert) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    const uint32_t c1 = C(argc, args, 4), c2 = C(argc, args, 5);
    Draw_RectangleColor(x1, y1, x2, y2, c1, c1, c2, c2, false);
}
CL_BUILTIN(F_ActionDrawEllipse) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    Draw_Ellipse(x1, y1, x2, y2, Arg_Bool(argc, args, 4));
}
CL_BUILTIN(F_ActionDrawEllipseGradient) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    Draw_EllipseColor(x1, y1, x2, y2, C(argc, args, 4), C(argc, args, 5), false);
}
CL_BUILTIN(F_ActionDrawLine) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    Draw_Line(x1, y1, x2, y2);
}
CL_BUILTIN(F_ActionDrawArrow) {
    float x1, y1, x2, y2;
    Box(self, argc, args, 0, &x1, &y1, &x2, &y2);
    // The size in argument 4 is a plain length and is not touched by the relative flag; only the
    // end points are.
    Draw_Arrow(x1, y1, x2, y2, F(argc, args, 4));
}
CL_BUILTIN(F_ActionColour) { Draw_SetColor(C(argc, args, 0)); }
CL_BUILTIN(F_ActionFont) {
    // Font and alignment are drawing state rather than part of one call, so they also affect text
    // drawn afterwards by other actions.
    Text_SetFont(I(argc, args, 0));
    Text_SetHAlign(I(argc, args, 1));
}

// ---- The action particle system -------------------------------------------------------------------------

namespace {

// Slot numbers come from event code: one outside the slots is a runtime error, never a stray write.
bool SlotInRange(int32_t slot, const char* what) {
    // Every action that takes a slot number must pass this test before it indexes the slot arrays;
    // the arrays themselves are not checked.
    if (slot >= 0 && slot < kActionParticleSlots) return true;
    // The longest message, for an emitter and the lowest 32-bit number, takes 70 characters with
    // its terminator, and snprintf would cut anything longer.
    char message[96];
    snprintf(message, sizeof message, "Particle %s slot %d does not exist (slots are 0 to 15).", what, slot);
    Code_RuntimeError(message, false);
    return false;
}

// Returns the one particle system the actions share, creating it on first use. Event code can
// therefore set up types and emitters without creating the system first.
int32_t EnsureSystem() {
    int32_t& system = Actions().particleSystem;
    // A held index may outlive its system, for example when the system is destroyed by other
    // means, so its existence is tested as well as its sign. The reference writes the new index
    // straight into the world state.
    if (system < 0 || !ParticleSystem_Exists(system)) system = ParticleSystem_Create();
    return system;
}

// The particle type of the slot, made when the slot is empty; -1 (after the error) for a bad slot.
int32_t EnsureType(int32_t slot) {
    // The slot is tested before the system is made, so a bad number changes nothing. Callers must
    // stop on -1.
    if (!SlotInRange(slot, "type")) return -1;
    EnsureSystem();
    int32_t& type = Actions().particleTypes[slot];
    // Only an empty slot gets a new type; later actions on the same slot refine the type made by
    // the first one.
    if (type < 0) type = ParticleType_Create();
    return type;
}

}  // namespace

// Starts over with the shared system: it is emptied and given the depth in argument 0, and all
// slots become empty. Types must be set up again after this call, as the next type action on a
// slot makes a fresh one.
CL_BUILTIN(F_ActionPartSystCreate) {
    const int32_t system = EnsureSystem();
    ParticleSystem_Clear(system);
    ParticleSystem_SetDepth(system, F(argc, args, 0));
    // Types made before stay; the slots forget them.
    for (int32_t i = 0; i < kActionParticleSlots; ++i) Actions().particleTypes[i] = Actions().particleEmitters[i] = -1;
}
CL_BUILTIN(F_ActionPartSystDestroy) {
    if (Actions().particleSystem >= 0) ParticleSystem_Destroy(Actions().particleSystem);
    // The -1 makes EnsureSystem create a new system when one is next needed.
    Actions().particleSystem = -1;
}
CL_BUILTIN(F_ActionPartSystClear) {
    // Unlike the two actions above, this leaves the system and the slots as they are, and does
    // nothing when there is no system.
    if (Actions().particleSystem >= 0) ParticleSystem_ClearParticles(Actions().particleSystem);
}
// The older form of the type action: shape, smallest and largest size and two colours in one call.
// F_ActionPartTypeCreate takes a sprite and a size change instead and leaves colours to
// F_ActionPartTypeColour.
CL_BUILTIN(F_ActionPartTypeCreateOld) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type < 0) return;
    ParticleType_SetShape(type, I(argc, args, 1));
    ParticleType_SetSize(type, F(argc, args, 2), F(argc, args, 3), 0.0f, 0.0f);
    ParticleType_SetColour2(type, I(argc, args, 4), I(argc, args, 5));
}
CL_BUILTIN(F_ActionPartTypeCreate) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type < 0) return;
    ParticleType_SetShape(type, I(argc, args, 1));
    ParticleType_SetSprite(type, I(argc, args, 2), true, false, false);
    // Argument 5 is the change of size, which the older form fixes at 0.
    ParticleType_SetSize(type, F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), 0.0f);
}
CL_BUILTIN(F_ActionPartTypeColour) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type < 0) return;
    // Argument 1 selects how the two colours are used: nonzero sets them as a pair through
    // SetColour2, zero as a mix. The alpha pair applies in both cases.
    if (I(argc, args, 1) != 0) ParticleType_SetColour2(type, I(argc, args, 2), I(argc, args, 3));
    else ParticleType_SetColourMix(type, I(argc, args, 2), I(argc, args, 3));
    ParticleType_SetAlpha2(type, F(argc, args, 4), F(argc, args, 5));
}
CL_BUILTIN(F_ActionPartTypeLife) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type >= 0) ParticleType_SetLife(type, I(argc, args, 1), I(argc, args, 2));
}
CL_BUILTIN(F_ActionPartTypeSpeed) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type < 0) return;
    // Argument 5 is a slowing and goes on with its sign changed: 0.1 is passed as -0.1. It stands
    // last in the argument list, after the direction range in 3 and 4, although it belongs to the
    // speed.
    ParticleType_SetSpeed(type, F(argc, args, 1), F(argc, args, 2), -F(argc, args, 5), 0.0f);
    ParticleType_SetDirection(type, F(argc, args, 3), F(argc, args, 4), 0.0f, 0.0f);
}
CL_BUILTIN(F_ActionPartTypeGravity) {
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type >= 0) ParticleType_SetGravity(type, F(argc, args, 1), F(argc, args, 2));
}
CL_BUILTIN(F_ActionPartTypeSecondary) {
    const int32_t stepSlot = I(argc, args, 1), deathSlot = I(argc, args, 3);
    // Both referenced slots are tested before EnsureType, so a bad number leaves no
    // half-configured type behind.
    if (!SlotInRange(stepSlot, "type") || !SlotInRange(deathSlot, "type")) return;
    const int32_t type = EnsureType(I(argc, args, 0));
    if (type < 0) return;
    // The step and death slots are read, not filled, so their types should be made beforehand.
    // They are read after EnsureType, which lets a type name its own slot and get the index just
    // created. Arguments 2 and 4 are the counts that go with them.
    ParticleType_SetStep(type, I(argc, args, 2), Actions().particleTypes[stepSlot]);
    ParticleType_SetDeath(type, I(argc, args, 4), Actions().particleTypes[deathSlot]);
}
CL_BUILTIN(F_ActionPartEmitCreate) {
    const int32_t slot = I(argc, args, 0);
    if (!SlotInRange(slot, "emitter")) return;
    const int32_t system = EnsureSystem();
    int32_t& emitter = Actions().particleEmitters[slot];
    // An emitter is made only for an empty slot; calling the action again on a used slot gives the
    // existing emitter a new region.
    if (emitter < 0) emitter = ParticleEmitter_Create(system);
    // The shape is argument 1 but follows the four region values in this call.
    ParticleEmitter_SetRegion(system, emitter, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                              I(argc, args, 1), 0);
}
CL_BUILTIN(F_ActionPartEmitDestroy) {
    const int32_t slot = I(argc, args, 0);
    if (!SlotInRange(slot, "emitter")) return;
    const int32_t system = EnsureSystem();
    const int32_t emitter = Actions().particleEmitters[slot];
    if (emitter >= 0) ParticleEmitter_Destroy(system, emitter);
}

namespace {

// The emitter and particle type of a burst or stream; false after the error.
bool EmitterAndType(int32_t argc, RValue* args, int32_t* system, int32_t* emitter, int32_t* type) {
    // On false the outputs may not have been written, so callers must not use them.
    const int32_t emitterSlot = I(argc, args, 0), typeSlot = I(argc, args, 1);
    if (!SlotInRange(emitterSlot, "emitter") || !SlotInRange(typeSlot, "type")) return false;
    *system = EnsureSystem();
    *emitter = Actions().particleEmitters[emitterSlot];
    // No region comes with a burst or stream, so an empty emitter slot cannot be filled here as a
    // type slot is by EnsureType.
    if (*emitter < 0) {
        Code_RuntimeError("The particle emitter must first be created.", false);
        return false;
    }
    *type = Actions().particleTypes[typeSlot];
    return true;
}

}  // namespace

CL_BUILTIN(F_ActionPartEmitBurst) {
    int32_t system, emitter, type;
    // The count in argument 2 is read only after both slots have passed.
    if (EmitterAndType(argc, args, &system, &emitter, &type)) ParticleEmitter_Burst(system, emitter, type, I(argc, args, 2));
}
CL_BUILTIN(F_ActionPartEmitStream) {
    int32_t system, emitter, type;
    if (EmitterAndType(argc, args, &system, &emitter, &type)) ParticleEmitter_SetStream(system, emitter, type, I(argc, args, 2));
}

// ---- CD audio -------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionCdPlay) { AudioAction_CdPlay(I(argc, args, 0), I(argc, args, 1)); }
CL_BUILTIN(F_ActionCdStop) { AudioAction_CdStop(); }
CL_BUILTIN(F_ActionCdPause) { AudioAction_CdPause(); }
CL_BUILTIN(F_ActionCdResume) { AudioAction_CdResume(); }
// The two CD queries turn the audio side's answer into 1 or 0, so they can serve as conditions.
CL_BUILTIN(F_ActionCdPresent) { YesNo(result, AudioAction_CdPresent()); }
CL_BUILTIN(F_ActionCdPlaying) { YesNo(result, AudioAction_CdPlaying()); }

// ---- Settings -------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionFullscreen) {
    // 1 selects the window and 2 the full screen; any other number, 0 included, switches to the
    // opposite of the current mode.
    const int32_t choice = I(argc, args, 0);
    if (choice == 1) Window_SetFullscreen(false);
    else if (choice == 2) Window_SetFullscreen(true);
    else Window_SetFullscreen(!Window_GetFullscreen());
}
CL_BUILTIN(F_ActionSnapshot) {
    const char* file = Arg_StringOrNull(argc, args, 0);
    // The null test must come first, since the second one reads the first character.
    if (!file || !*file) {
        Code_RuntimeError("Trying to save screen to empty image file name.", false);
        return;
    }
    Screen_Save(file);
}
CL_BUILTIN(F_ActionEffect) {
    float x = F(argc, args, 1), y = F(argc, args, 2);
    // Does not use Action_Position, because the rule differs. With self at x 100 and an argument
    // of 20, the effect appears at 120 when relative and at 100 otherwise. Without a self the
    // arguments are used as they are.
    if (self) {
        // Relative: offset from self; otherwise at self, the position arguments unused.
        const bool relative = Action_Relative();
        x = relative ? static_cast<float>(static_cast<double>(self->i_x) + x) : self->i_x;
        y = relative ? static_cast<float>(static_cast<double>(self->i_y) + y) : self->i_y;
    }
    // The flag comes last in the action's arguments but first in this call, and the kind in
    // argument 0 comes second.
    Effect_Create(Arg_Bool(argc, args, 5), I(argc, args, 0), x, y, I(argc, args, 3), I(argc, args, 4));
}
CL_BUILTIN(F_ActionSetCursor) {
    // The cursor sprite is stored without a test for its existence, and independently of whether
    // the window's own cursor is shown.
    Vars().cursorSprite = I(argc, args, 0);
    const bool show = Arg_Real(argc, args, 1) > 0;
    Graphics_SetShowCursorOption(show);
    // The window cursor follows the same flag: 0 when it is shown, -1 when it is not.
    Window_SetCursor(show ? 0 : -1);
}
// The rule url_open follows: web and mail addresses, or a file of the save area or the game's folder.
CL_BUILTIN(F_ActionWebpage) {
    const char* address = Arg_StringOrNull(argc, args, 0);
    // A null address goes straight to the error without an attempt to open it. Every result other
    // than kOpened gives the same message, so the event cannot tell a refused address from a
    // failed one.
    if (!address || OpenAddress_ForGame(address) != OpenAddressResult::kOpened) {
        Code_RuntimeError("Failed to open the webpage.", false);
    }
}
