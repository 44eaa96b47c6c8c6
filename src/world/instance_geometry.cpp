// An instance's geometry and motion: the bounding box, the setters that keep speed, direction and the
// motion vector in step, friction and gravity, alarms, path positions and the field dump.
#include "world/instance_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "assets/sprite_list.h"
#include "graphics/profile_section.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "script/instance.h"
#include "script/variable_list.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/world_state.h"

namespace {

// The single-precision pi the motion maths uses, widened.
// Values this close to a whole number snap to it (the float nearest 0.0001, widened).
constexpr double kSnap = static_cast<double>(0.0001f);

// 2.00005 becomes 2, while 2.0002 is left alone. A NaN fails the comparison and is returned
// unchanged.
double Snap(double value) {
    double nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < kSnap ? nearest : value;
}

// The box's conversion: truncation with the collision tree, nearest (ties to even) without it.
int32_t ToBoxInt(double value) {
    return g_World.variables.collisionTreeOption ? Crt_DoubleToInt32(value) : Crt_RoundToInt32(value);
}

// The inclusive right or bottom edge one pixel in; the lowest value (a NaN or out-of-range edge)
// stays as it is instead of wrapping.
int32_t InnerEdge(int32_t edge) { return edge == INT32_MIN ? edge : edge - 1; }

// Repeated steps of 360 as long as that stays cheap; a value past that is brought into range at once
// (stepping 360 at a time would never finish for huge values).
double WrapDirection(double d) {
    // Results lie from 0 up to but not including 360: -90 gives 270 and 450 gives 90. The limit is
    // 1474560, so the loops take at most 4096 turns. Infinity must be kept out by the caller.
    constexpr double kStepLimit = 360.0 * 4096.0;
    // fmod keeps the sign, so a huge negative value is still negative here and needs the first
    // loop below.
    if (std::fabs(d) > kStepLimit) d = std::fmod(d, 360.0);
    while (d < 0.0) d += 360.0;
    while (d > 360.0) d -= 360.0;
    // Turns an exact 360, which the second loop leaves alone, into 0.
    return std::fmod(d, 360.0);
}

// The sprite list's name; "<undefined>" for none.
const char* SpriteName(int32_t index) { return Sprite_Get(index) ? Sprite_GetName(index) : "<undefined>"; }

}  // namespace

// Call this after the fields have changed. The box is not computed here but at the next request,
// so several changes in a row cost one computation.
void Instance_MarkMoved(CInstance* self) {
    self->boxDirty = true;
    Collision_MarkMoved(self);
}

void Instance_ComputeBoundingBox(CInstance* self) {
    ProfileSection section(profile_section::kComputeBoundingBox);
    // Kept for Collision_UpdateInstance at the end, which needs to know where the instance was as
    // well as where it is now.
    InstanceBox old = self->i_bbox;
    CSprite* sprite = Sprite_Get(self->i_maskindex >= 0 ? self->i_maskindex : self->i_spriteindex);
    if (!sprite) {
        // Without a sprite the box is the single pixel at the truncated position, whichever way
        // the collision tree option is set.
        int32_t x = Crt_DoubleToInt32(self->i_x);
        int32_t y = Crt_DoubleToInt32(self->i_y);
        self->i_bbox = {x, y, x, y};
        self->i_precise = false;
    } else if (self->i_imageangle == 0.0f) {
        double w = static_cast<double>(sprite->bboxRight) - sprite->bboxLeft + 1;
        double h = static_cast<double>(sprite->bboxBottom) - sprite->bboxTop + 1;
        // Take sprite columns 0 to 15, origin 8, scale 2 and x 100: left is -8 * 2 + 100 = 84,
        // right is 16 * 2 + 84 = 116, stored as 115, so 32 columns in all.
        int32_t left =
            ToBoxInt((static_cast<double>(sprite->bboxLeft) - sprite->originX) * self->i_imagescalex + self->i_x);
        // Measured from the already rounded left edge, so a whole scaled width stays the same
        // while x moves by fractions.
        int32_t right = ToBoxInt(w * self->i_imagescalex + left);
        // A negative scale puts the edges the wrong way round. With scale -1 in the example above,
        // left is 108 and right 92; they are swapped and stored as 92 to 107. The swap must come
        // before InnerEdge, which takes one pixel off the larger edge.
        if (left > right) std::swap(left, right);
        int32_t top =
            ToBoxInt((static_cast<double>(sprite->bboxTop) - sprite->originY) * self->i_imagescaley + self->i_y);
        int32_t bottom = ToBoxInt(h * self->i_imagescaley + top);
        if (top > bottom) std::swap(top, bottom);
        self->i_bbox = {left, top, InnerEdge(right), InnerEdge(bottom)};
        self->i_precise = sprite->precise;
    } else {
        double originX = sprite->originX;
        double originY = sprite->originY;
        // Edges relative to the origin, scaled but not yet turned. The + 1 makes the far edge
        // exclusive before scaling, and InnerEdge takes the pixel off again once the turned edge
        // is rounded.
        auto x0 = static_cast<float>((std::min(sprite->bboxLeft, sprite->bboxRight) - originX) * self->i_imagescalex);
        auto x1 =
            static_cast<float>((std::max(sprite->bboxLeft, sprite->bboxRight) - originX + 1) * self->i_imagescalex);
        auto y0 = static_cast<float>((std::min(sprite->bboxTop, sprite->bboxBottom) - originY) * self->i_imagescaley);
        auto y1 =
            static_cast<float>((std::max(sprite->bboxTop, sprite->bboxBottom) - originY + 1) * self->i_imagescaley);
        auto a = static_cast<float>(static_cast<double>(self->i_imageangle) * kPiFloatWidened / 180.0);
        double c = std::cos(static_cast<double>(a));
        double s = std::sin(static_cast<double>(a));
        double x = self->i_x;
        double y = self->i_y;
        // A turned corner is at (c * x + s * y, c * y - s * x), with y growing downwards. The x
        // and y parts vary independently, so adding their separate extremes gives the extreme of
        // all four corners without computing each one.
        int32_t left = ToBoxInt(x + std::min(c * x0, c * x1) + std::min(s * y0, s * y1));
        int32_t right = InnerEdge(ToBoxInt(x + std::max(c * x0, c * x1) + std::max(s * y0, s * y1)));
        // The s * x part is subtracted, so the smallest y takes its maximum and the largest y its
        // minimum. A 32 by 16 sprite with origin 0 at (100, 100), turned by 90 degrees and rounded
        // to nearest, covers columns 100 to 115 and rows 68 to 99.
        int32_t top = ToBoxInt(y + std::min(c * y0, c * y1) - std::max(s * x0, s * x1));
        int32_t bottom = InnerEdge(ToBoxInt(y + std::max(c * y0, c * y1) - std::min(s * x0, s * x1)));
        self->i_bbox = {left, top, right, bottom};
        self->i_precise = sprite->precise;
    }
    // Cleared before the collision update, so a request for the box made from there returns the
    // new one instead of computing it again.
    self->boxDirty = false;
    Collision_UpdateInstance(self, old);
}

// Returns a reference to the live field, which the next computation overwrites; copy it to compare
// before and after a move. Skeleton boxes are not asked for here.
const InstanceBox& Instance_GetBoundingBox(CInstance* self) {
    if (self->boxDirty) Instance_ComputeBoundingBox(self);
    return self->i_bbox;
}

void Instance_SetPosition(CInstance* self, float x, float y) {
    // Setting the same position again leaves the box valid, so an instance that stands still costs
    // no new box. The other geometry setters compare first for the same reason.
    if (x == self->i_x && y == self->i_y) return;
    self->i_x = x;
    self->i_y = y;
    Instance_MarkMoved(self);
}

void Instance_SetImageXScale(CInstance* self, float scale) {
    if (scale == self->i_imagescalex) return;
    self->i_imagescalex = scale;
    Instance_MarkMoved(self);
}

void Instance_SetImageYScale(CInstance* self, float scale) {
    if (scale == self->i_imagescaley) return;
    self->i_imagescaley = scale;
    Instance_MarkMoved(self);
}

void Instance_SetImageAngle(CInstance* self, float angle) {
    if (angle == self->i_imageangle) return;
    self->i_imageangle = angle;
    Instance_MarkMoved(self);
}

// A negative mask makes the box and the precise tests use the sprite instead.
void Instance_SetMaskIndex(CInstance* self, int32_t mask) {
    if (mask == self->i_maskindex) return;
    self->i_maskindex = mask;
    Instance_MarkMoved(self);
}

// Direction stays and the vector is rebuilt from it. A negative speed is kept as given: -5 at
// direction 0 makes hspeed -5.
void Instance_SetSpeed(CInstance* self, float speed) {
    if (speed == self->i_speed) return;
    self->i_speed = speed;
    Instance_SetVectorFromMotion(self);
}

// The vector leads here: vspeed stays and both speed and direction are derived again.
// Instance_SetVspeed mirrors this.
void Instance_SetHspeed(CInstance* self, float hspeed) {
    if (hspeed == self->i_hspeed) return;
    self->i_hspeed = hspeed;
    Instance_SetMotionFromVector(self);
}

void Instance_SetVspeed(CInstance* self, float vspeed) {
    if (vspeed == self->i_vspeed) return;
    self->i_vspeed = vspeed;
    Instance_SetMotionFromVector(self);
}

// An infinite direction is refused: no number of turns brings it into range. NaN passes through, and the
// motion vector becomes NaN with it.
void Instance_SetDirection(CInstance* self, float direction) {
    if (std::isinf(direction)) return;
    // There is no comparison with the old direction, so the vector is rebuilt and the box marked
    // even when the direction is unchanged.
    self->i_direction = static_cast<float>(WrapDirection(direction));
    Instance_SetVectorFromMotion(self);
}

// The speed comes from a square root, so it is never negative: speed -5 at direction 0 turns into
// speed 5 at 180 once it passes through here. A vector of zero resets the direction to 0.
void Instance_SetMotionFromVector(CInstance* self) {
    double h = self->i_hspeed;
    double v = self->i_vspeed;
    double direction;
    if (h == 0.0) {
        direction = v > 0.0 ? 270.0 : (v < 0.0 ? 90.0 : 0.0);
    } else {
        // Screen y grows downwards, so a positive vspeed points at 270.
        double d = std::atan2(v, h) * 180.0 / kPiFloatWidened;
        // atan2 gives -180 to 180 with y downwards, while directions run from 0 to 360 with y
        // upwards. For (3, -4) d is about -53.13, giving 53.13; for (3, 4) it gives 306.87. The
        // speed is 5 in both cases.
        direction = d <= 0.0 ? -d : 360.0 - d;
    }
    // Snapping can round 359.99995 up to 360, so the remainder is taken afterwards to turn that
    // into 0.
    self->i_direction = static_cast<float>(std::fmod(Snap(direction), 360.0));
    self->i_speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    Instance_MarkMoved(self);
}

void Instance_SetVectorFromMotion(CInstance* self) {
    auto r = static_cast<float>(static_cast<double>(self->i_direction) * kPiFloatWidened / 180.0);
    double speed = self->i_speed;
    // The cosine of 90 degrees comes out as a tiny non-zero number in this precision. Snapping
    // makes it zero, so an instance moving straight up at speed 4 gets hspeed 0 and vspeed -4 and
    // does not drift sideways.
    self->i_hspeed = static_cast<float>(Snap(speed * std::cos(static_cast<double>(r))));
    self->i_vspeed = static_cast<float>(Snap(-speed * std::sin(static_cast<double>(r))));
    Instance_MarkMoved(self);
}

// Any direction is taken: a NaN or infinite one has no cosine, so the motion vector becomes NaN.
void Instance_AddMotion(CInstance* self, float direction, float amount) {
    // Adds to the vector, then derives speed and direction from the sum. With hspeed 3 and a push
    // of 4 towards 90, vspeed becomes about -4, the speed 5 and the direction 53.13. The vector
    // itself is not snapped here.
    double r = static_cast<double>(direction) * kPiFloatWidened / 180.0;
    self->i_hspeed = static_cast<float>(self->i_hspeed + std::cos(r) * amount);
    self->i_vspeed = static_cast<float>(self->i_vspeed - amount * std::sin(r));
    Instance_SetMotionFromVector(self);
}

void Instance_ApplyFrictionAndGravity(CInstance* self) {
    // Friction cannot set a resting instance in motion, so a zero speed skips the step.
    if (self->i_friction != 0.0f && self->i_speed != 0.0f) {
        double speed = self->i_speed;
        // Friction works against the sign of the speed. Speed 2 with friction 0.5 gives 1.5, speed
        // -2 gives -1.5, and speed 0.3 would give -0.2 and is set to 0 below. Negative friction
        // speeds the instance up.
        double next = speed > 0.0 ? speed - self->i_friction : speed + self->i_friction;
        // Friction stops an instance; it never turns it round.
        if ((speed > 0.0 && next < 0.0) || (speed < 0.0 && next > 0.0)) self->i_speed = 0.0f;
        else if (next != speed) self->i_speed = static_cast<float>(next);
        // Must come before gravity: Instance_AddMotion adds to the vector and derives the speed
        // from it, so a stale vector would undo the friction just applied.
        Instance_SetVectorFromMotion(self);
    }
    if (self->i_gravity != 0.0f) Instance_AddMotion(self, self->i_gravitydir, self->i_gravity);
}

int32_t Instance_GetAlarm(const CInstance* self, int32_t alarm) {
    // Alarms are numbered 0 to 11. An index outside that range reads as -1, and Instance_SetAlarm
    // ignores it.
    return alarm >= 0 && alarm < 12 ? self->i_timer[alarm] : -1;
}

void Instance_SetAlarm(CInstance* self, int32_t alarm, int32_t steps) {
    if (alarm >= 0 && alarm < 12) self->i_timer[alarm] = steps;
}

void Instance_SetPathPosition(CInstance* self, float position) {
    // Clamped, not wrapped: 1.2 becomes 1 and does not start the path again at 0.2.
    self->i_pathposition = std::clamp(position, 0.0f, 1.0f);
}

void Instance_SetPathPositionPrevious(CInstance* self, float position) {
    self->i_pathpositionprevious = std::clamp(position, 0.0f, 1.0f);
}

// Prints the fields as they are stored and computes nothing. While the box is dirty, the i_bbox
// values shown are those of the last computation.
void Instance_Dump(CInstance* self, tagIConsole* console) {
    auto real = [console](const char* label, double value) { console->Output("%-22s = %f\n", label, value); };
    auto integer = [console](const char* label, int32_t value) { console->Output("%-22s = %d\n", label, value); };
    integer("i_id", self->i_id);
    console->Output("%-22s = %d(%s)\n", "i_spriteindex", self->i_spriteindex, SpriteName(self->i_spriteindex));
    real("i_imageindex", self->i_imageindex);
    real("i_imagespeed", self->i_imagespeed);
    real("i_imagescalex", self->i_imagescalex);
    real("i_imagescaley", self->i_imagescaley);
    real("i_imageangle", self->i_imageangle);
    real("i_imagealpha", self->i_imagealpha);
    // Converted to a signed number for the %d format, so a blend value with the top bit set prints
    // as negative.
    integer("i_imageblend", static_cast<int32_t>(self->i_imageblend));
    integer("i_maskindex", self->i_maskindex);
    real("i_depth", self->i_depth);
    integer("i_precise", self->i_precise);
    real("i_x", self->i_x);
    real("i_y", self->i_y);
    real("i_xstart", self->i_xstart);
    real("i_ystart", self->i_ystart);
    real("i_xprevious", self->i_xprevious);
    real("i_yprevious", self->i_yprevious);
    real("i_direction", self->i_direction);
    real("i_speed", self->i_speed);
    real("i_friction", self->i_friction);
    real("i_gravitydir", self->i_gravitydir);
    real("i_gravity", self->i_gravity);
    real("i_hspeed", self->i_hspeed);
    real("i_vspeed", self->i_vspeed);
    integer("i_bbox.left", self->i_bbox.left);
    integer("i_bbox.right", self->i_bbox.right);
    integer("i_bbox.top", self->i_bbox.top);
    integer("i_bbox.bottom", self->i_bbox.bottom);
    integer("i_visible", self->i_visible);
    integer("i_solid", self->i_solid);
    integer("i_persistent", self->i_persistent);
    integer("i_objindex", self->i_objindex);
    for (int32_t i = 0; i < 12; i++) console->Output("i_timer[%d]           = %d\n", i, self->i_timer[i]);
    integer("i_marked", self->i_marked);
    integer("i_deactivated", self->i_deactivated);
    integer("i_pathindex", self->i_pathindex);
    real("i_pathposition", self->i_pathposition);
    real("i_pathpositionprevious", self->i_pathpositionprevious);
    real("i_pathspeed", self->i_pathspeed);
    real("i_pathscale", self->i_pathscale);
    real("i_pathorientation", self->i_pathorientation);
    integer("i_pathend", self->i_pathend);
    real("i_pathxstart", self->i_pathxstart);
    real("i_pathystart", self->i_pathystart);
    integer("i_timelineindex", self->i_timelineindex);
    real("i_timelineposition", self->i_timelineposition);
    real("i_timelinespeed", self->i_timelinespeed);
    integer("i_timelinerunning", self->i_timelinerunning);
    integer("i_timelineloop", self->i_timelineloop);
    // The variable list is optional; an instance without one ends its dump with the built-in
    // fields.
    if (self->properties) self->properties->Dump(console);
}
