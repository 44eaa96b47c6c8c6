// An instance's geometry and motion: the bounding box, the setters that keep speed, direction and the
// motion vector in step, friction and gravity, alarms, path positions and the field dump.
#pragma once
#include <cstdint>

class CInstance;
struct InstanceBox;
struct tagIConsole;

// Alarms 0..11; -1 for any other index, and setting another index does nothing.
int32_t Instance_GetAlarm(const CInstance* self, int32_t alarm);
void Instance_SetAlarm(CInstance* self, int32_t alarm, int32_t steps);
// The box from the mask (or sprite), scale, angle and position; a one-pixel box without either.
void Instance_ComputeBoundingBox(CInstance* self);
const InstanceBox& Instance_GetBoundingBox(CInstance* self);
// The setters below do nothing when the value is unchanged; otherwise they store it and mark the
// instance moved (box dirty, collision structures told).
void Instance_SetPosition(CInstance* self, float x, float y);
void Instance_SetImageXScale(CInstance* self, float scale);
void Instance_SetImageYScale(CInstance* self, float scale);
void Instance_SetImageAngle(CInstance* self, float angle);
void Instance_SetMaskIndex(CInstance* self, int32_t mask);
void Instance_SetSpeed(CInstance* self, float speed);
void Instance_SetHspeed(CInstance* self, float hspeed);
void Instance_SetVspeed(CInstance* self, float vspeed);
// Normalised into 0..360 (360 itself becomes 0), then the motion vector follows.
void Instance_SetDirection(CInstance* self, float direction);
// Direction and speed from hspeed and vspeed, and the reverse; values within 0.0001 of a whole
// number snap to it.
void Instance_SetMotionFromVector(CInstance* self);
void Instance_SetVectorFromMotion(CInstance* self);
void Instance_AddMotion(CInstance* self, float direction, float amount);
// One step of friction, then gravity.
void Instance_ApplyFrictionAndGravity(CInstance* self);
// Clamped to 0..1.
void Instance_SetPathPosition(CInstance* self, float position);
void Instance_SetPathPositionPrevious(CInstance* self, float position);
void Instance_MarkMoved(CInstance* self);
void Instance_Dump(CInstance* self, tagIConsole* console);
