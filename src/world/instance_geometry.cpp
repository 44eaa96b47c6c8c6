// An instance's geometry and motion: the bounding box, the setters that keep speed, direction and the
// motion vector in step, friction and gravity, alarms, path positions and the field dump.
#include <algorithm>
#include <climits>
#include <cmath>

#include "assets/sprite_list.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "script/instance.h"
#include "script/variable_list.h"
#include "world/instance_services.h"
#include "world/world_state.h"

namespace {

// The single-precision pi the motion maths uses, widened.
constexpr double kPi = 3.1415927410125732;
// Values this close to a whole number snap to it (the float nearest 0.0001, widened).
constexpr double kSnap = static_cast<double>(0.0001f);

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
    constexpr double kStepLimit = 360.0 * 4096.0;
    if (std::fabs(d) > kStepLimit) d = std::fmod(d, 360.0);
    while (d < 0.0) d += 360.0;
    while (d > 360.0) d -= 360.0;
    return std::fmod(d, 360.0);
}

// The sprite list's name; "<undefined>" for none.
const char* SpriteName(int32_t index) { return Sprite_Get(index) ? Sprite_GetName(index) : "<undefined>"; }

}  // namespace

void CInstance::MarkMoved() {
    boxDirty = true;
    Collision_MarkMoved(this);
}

void CInstance::Compute_BoundingBox() {
    InstanceBox old = i_bbox;
    CSprite* sprite = Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    if (!sprite) {
        int32_t x = Crt_DoubleToInt32(i_x);
        int32_t y = Crt_DoubleToInt32(i_y);
        i_bbox = {x, y, x, y};
        i_precise = false;
    } else if (i_imageangle == 0.0f) {
        double w = static_cast<double>(sprite->bboxRight) - sprite->bboxLeft + 1;
        double h = static_cast<double>(sprite->bboxBottom) - sprite->bboxTop + 1;
        int32_t left = ToBoxInt((static_cast<double>(sprite->bboxLeft) - sprite->originX) * i_imagescalex + i_x);
        int32_t right = ToBoxInt(w * i_imagescalex + left);
        if (left > right) std::swap(left, right);
        int32_t top = ToBoxInt((static_cast<double>(sprite->bboxTop) - sprite->originY) * i_imagescaley + i_y);
        int32_t bottom = ToBoxInt(h * i_imagescaley + top);
        if (top > bottom) std::swap(top, bottom);
        i_bbox = {left, top, InnerEdge(right), InnerEdge(bottom)};
        i_precise = sprite->precise;
    } else {
        double originX = sprite->originX;
        double originY = sprite->originY;
        auto x0 = static_cast<float>((std::min(sprite->bboxLeft, sprite->bboxRight) - originX) * i_imagescalex);
        auto x1 = static_cast<float>((std::max(sprite->bboxLeft, sprite->bboxRight) - originX + 1) * i_imagescalex);
        auto y0 = static_cast<float>((std::min(sprite->bboxTop, sprite->bboxBottom) - originY) * i_imagescaley);
        auto y1 = static_cast<float>((std::max(sprite->bboxTop, sprite->bboxBottom) - originY + 1) * i_imagescaley);
        auto a = static_cast<float>(static_cast<double>(i_imageangle) * kPi / 180.0);
        double c = std::cos(static_cast<double>(a));
        double s = std::sin(static_cast<double>(a));
        double x = i_x;
        double y = i_y;
        int32_t left = ToBoxInt(x + std::min(c * x0, c * x1) + std::min(s * y0, s * y1));
        int32_t right = InnerEdge(ToBoxInt(x + std::max(c * x0, c * x1) + std::max(s * y0, s * y1)));
        int32_t top = ToBoxInt(y + std::min(c * y0, c * y1) - std::max(s * x0, s * x1));
        int32_t bottom = InnerEdge(ToBoxInt(y + std::max(c * y0, c * y1) - std::min(s * x0, s * x1)));
        i_bbox = {left, top, right, bottom};
        i_precise = sprite->precise;
    }
    boxDirty = false;
    Collision_UpdateInstance(this, old);
}

const InstanceBox& CInstance::GetBoundingBox() {
    if (boxDirty) Compute_BoundingBox();
    return i_bbox;
}

void CInstance::SetPosition(float x, float y) {
    if (x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    MarkMoved();
}

void CInstance::SetImageXScale(float scale) {
    if (scale == i_imagescalex) return;
    i_imagescalex = scale;
    MarkMoved();
}

void CInstance::SetImageYScale(float scale) {
    if (scale == i_imagescaley) return;
    i_imagescaley = scale;
    MarkMoved();
}

void CInstance::SetImageAngle(float angle) {
    if (angle == i_imageangle) return;
    i_imageangle = angle;
    MarkMoved();
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask == i_maskindex) return;
    i_maskindex = mask;
    MarkMoved();
}

void CInstance::SetSpeed(float speed) {
    if (speed == i_speed) return;
    i_speed = speed;
    SetVectorFromMotion();
}

void CInstance::SetHspeed(float hspeed) {
    if (hspeed == i_hspeed) return;
    i_hspeed = hspeed;
    SetMotionFromVector();
}

void CInstance::SetVspeed(float vspeed) {
    if (vspeed == i_vspeed) return;
    i_vspeed = vspeed;
    SetMotionFromVector();
}

// A NaN or infinite direction is refused: it would turn the motion vector into NaN for good.
void CInstance::SetDirection(float direction) {
    if (!std::isfinite(direction)) return;
    i_direction = static_cast<float>(WrapDirection(direction));
    SetVectorFromMotion();
}

void CInstance::SetMotionFromVector() {
    double h = i_hspeed;
    double v = i_vspeed;
    double direction;
    if (h == 0.0) {
        direction = v > 0.0 ? 270.0 : (v < 0.0 ? 90.0 : 0.0);
    } else {
        // Screen y grows downwards, so a positive vspeed points at 270.
        double d = std::atan2(v, h) * 180.0 / kPi;
        direction = d <= 0.0 ? -d : 360.0 - d;
    }
    i_direction = static_cast<float>(std::fmod(Snap(direction), 360.0));
    i_speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    MarkMoved();
}

void CInstance::SetVectorFromMotion() {
    auto r = static_cast<float>(static_cast<double>(i_direction) * kPi / 180.0);
    double speed = i_speed;
    i_hspeed = static_cast<float>(Snap(speed * std::cos(static_cast<double>(r))));
    i_vspeed = static_cast<float>(Snap(-speed * std::sin(static_cast<double>(r))));
    MarkMoved();
}

// Refused for a NaN or infinite direction, like SetDirection (gravity_direction takes any value).
void CInstance::AddMotion(float direction, float amount) {
    if (!std::isfinite(direction)) return;
    double r = static_cast<double>(direction) * kPi / 180.0;
    i_hspeed = static_cast<float>(i_hspeed + std::cos(r) * amount);
    i_vspeed = static_cast<float>(i_vspeed - amount * std::sin(r));
    SetMotionFromVector();
}

void CInstance::ApplyFrictionAndGravity() {
    if (i_friction != 0.0f && i_speed != 0.0f) {
        double speed = i_speed;
        double next = speed > 0.0 ? speed - i_friction : speed + i_friction;
        // Friction stops an instance; it never turns it round.
        if ((speed > 0.0 && next < 0.0) || (speed < 0.0 && next > 0.0)) i_speed = 0.0f;
        else if (next != speed) i_speed = static_cast<float>(next);
        SetVectorFromMotion();
    }
    if (i_gravity != 0.0f) AddMotion(i_gravitydir, i_gravity);
}

int32_t CInstance::GetAlarm(int32_t alarm) const { return alarm >= 0 && alarm < 12 ? i_timer[alarm] : -1; }

void CInstance::SetAlarm(int32_t alarm, int32_t steps) {
    if (alarm >= 0 && alarm < 12) i_timer[alarm] = steps;
}

void CInstance::SetPathPosition(float position) { i_pathposition = std::clamp(position, 0.0f, 1.0f); }

void CInstance::SetPathPositionPrevious(float position) {
    i_pathpositionprevious = std::clamp(position, 0.0f, 1.0f);
}

void CInstance::Dump(tagIConsole* console) {
    auto real = [console](const char* label, double value) { console->Output("%-22s = %f\n", label, value); };
    auto integer = [console](const char* label, int32_t value) { console->Output("%-22s = %d\n", label, value); };
    integer("i_id", i_id);
    console->Output("%-22s = %d(%s)\n", "i_spriteindex", i_spriteindex, SpriteName(i_spriteindex));
    real("i_imageindex", i_imageindex);
    real("i_imagespeed", i_imagespeed);
    real("i_imagescalex", i_imagescalex);
    real("i_imagescaley", i_imagescaley);
    real("i_imageangle", i_imageangle);
    real("i_imagealpha", i_imagealpha);
    integer("i_imageblend", static_cast<int32_t>(i_imageblend));
    integer("i_maskindex", i_maskindex);
    real("i_depth", i_depth);
    integer("i_precise", i_precise);
    real("i_x", i_x);
    real("i_y", i_y);
    real("i_xstart", i_xstart);
    real("i_ystart", i_ystart);
    real("i_xprevious", i_xprevious);
    real("i_yprevious", i_yprevious);
    real("i_direction", i_direction);
    real("i_speed", i_speed);
    real("i_friction", i_friction);
    real("i_gravitydir", i_gravitydir);
    real("i_gravity", i_gravity);
    real("i_hspeed", i_hspeed);
    real("i_vspeed", i_vspeed);
    integer("i_bbox.left", i_bbox.left);
    integer("i_bbox.right", i_bbox.right);
    integer("i_bbox.top", i_bbox.top);
    integer("i_bbox.bottom", i_bbox.bottom);
    integer("i_visible", i_visible);
    integer("i_solid", i_solid);
    integer("i_persistent", i_persistent);
    integer("i_objindex", i_objindex);
    for (int32_t i = 0; i < 12; i++) console->Output("i_timer[%d]           = %d\n", i, i_timer[i]);
    integer("i_marked", i_marked);
    integer("i_deactivated", i_deactivated);
    integer("i_pathindex", i_pathindex);
    real("i_pathposition", i_pathposition);
    real("i_pathpositionprevious", i_pathpositionprevious);
    real("i_pathspeed", i_pathspeed);
    real("i_pathscale", i_pathscale);
    real("i_pathorientation", i_pathorientation);
    integer("i_pathend", i_pathend);
    real("i_pathxstart", i_pathxstart);
    real("i_pathystart", i_pathystart);
    integer("i_timelineindex", i_timelineindex);
    real("i_timelineposition", i_timelineposition);
    real("i_timelinespeed", i_timelinespeed);
    integer("i_timelinerunning", i_timelinerunning);
    integer("i_timelineloop", i_timelineloop);
    if (properties) properties->Dump(console);
}
