// The instance record of a saved game: written field by field, and read back whole before any field
// of the instance changes.
#include "world/instance_save.h"

#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "script/instance.h"
#include "script/save_record.h"
#include "script/variable_list.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/world_state.h"

namespace {

// The instance record's 63 fields as read, applied only once the whole record has been read.
struct InstanceRecord {
    // Yes/no fields are kept as whole int32 values, the way they are saved; zero means false and
    // anything else true.
    int32_t id, deactivated, objectIndex, spriteIndex;
    float imageIndex, imageSpeed, imageScaleX, imageScaleY, imageAngle, imageAlpha;
    uint32_t imageBlend;
    int32_t maskIndex;
    float depth;
    int32_t precise;
    float x, y, xStart, yStart, xPrevious, yPrevious, direction, speed, friction, gravityDirection, gravity,
        hspeed, vspeed;
    // Left, right, top, bottom is the order in the saved record, not the order in which the
    // instance's box is initialised.
    int32_t bboxLeft, bboxRight, bboxTop, bboxBottom;
    int32_t visible, solid, persistent;
    int32_t timer[12];
    int32_t marked, pathIndex;
    float pathPosition, pathPositionPrevious, pathSpeed, pathScale, pathOrientation;
    int32_t pathEnd;
    float pathXStart, pathYStart;
    int32_t timelineIndex;
    float timelinePrevious, timelinePosition, timelineSpeed;
    int32_t timelineRunning, timelineLoop, outsideRoom;
};

// Reads the fields in exactly the order Instance_Serialise writes them. The fields carry no tags,
// so a field added, dropped or moved on one side alone shifts everything after it. The chain stops
// at the first failed read, leaving the rest of the record unset, so the caller must not use it
// after false.
bool ReadRecord(SaveReader& r, InstanceRecord& f) {
    bool ok = r.ReadS32(&f.id) && r.ReadS32(&f.deactivated) && r.ReadS32(&f.objectIndex) && r.ReadS32(&f.spriteIndex) &&
              r.ReadF32(&f.imageIndex) && r.ReadF32(&f.imageSpeed) && r.ReadF32(&f.imageScaleX) &&
              r.ReadF32(&f.imageScaleY) && r.ReadF32(&f.imageAngle) && r.ReadF32(&f.imageAlpha) &&
              r.ReadU32(&f.imageBlend) && r.ReadS32(&f.maskIndex) && r.ReadF32(&f.depth) && r.ReadS32(&f.precise) &&
              r.ReadF32(&f.x) && r.ReadF32(&f.y) && r.ReadF32(&f.xStart) && r.ReadF32(&f.yStart) &&
              r.ReadF32(&f.xPrevious) && r.ReadF32(&f.yPrevious) && r.ReadF32(&f.direction) && r.ReadF32(&f.speed) &&
              r.ReadF32(&f.friction) && r.ReadF32(&f.gravityDirection) && r.ReadF32(&f.gravity) &&
              r.ReadF32(&f.hspeed) && r.ReadF32(&f.vspeed) && r.ReadS32(&f.bboxLeft) && r.ReadS32(&f.bboxRight) &&
              r.ReadS32(&f.bboxTop) && r.ReadS32(&f.bboxBottom) && r.ReadS32(&f.visible) && r.ReadS32(&f.solid) &&
              r.ReadS32(&f.persistent);
    // Testing ok in the condition skips the alarms when an earlier field failed and ends the loop
    // at the first alarm that does.
    for (int32_t i = 0; i < 12 && ok; i++) ok = r.ReadS32(&f.timer[i]);
    return ok && r.ReadS32(&f.marked) && r.ReadS32(&f.pathIndex) && r.ReadF32(&f.pathPosition) &&
           r.ReadF32(&f.pathPositionPrevious) && r.ReadF32(&f.pathSpeed) && r.ReadF32(&f.pathScale) &&
           r.ReadF32(&f.pathOrientation) && r.ReadS32(&f.pathEnd) && r.ReadF32(&f.pathXStart) &&
           r.ReadF32(&f.pathYStart) && r.ReadS32(&f.timelineIndex) && r.ReadF32(&f.timelinePrevious) &&
           r.ReadF32(&f.timelinePosition) && r.ReadF32(&f.timelineSpeed) && r.ReadS32(&f.timelineRunning) &&
           r.ReadS32(&f.timelineLoop) && r.ReadS32(&f.outsideRoom);
}

}  // namespace

// Writes the fixed fields first, then two optional parts: the properties, and the variable slots
// with their count.
void Instance_Serialise(CInstance* self, IByteSink* sink) {
    SaveWriter w(sink);
    // A box still waiting to be recomputed is brought up to date first, so the saved edges match
    // the saved position, scale and angle.
    if (self->boxDirty) Instance_ComputeBoundingBox(self);
    w.WriteS32(self->i_id);
    w.WriteS32(self->i_deactivated ? 1 : 0);
    w.WriteS32(self->i_objindex);
    w.WriteS32(self->i_spriteindex);
    w.WriteF32(self->i_imageindex);
    w.WriteF32(self->i_imagespeed);
    w.WriteF32(self->i_imagescalex);
    w.WriteF32(self->i_imagescaley);
    w.WriteF32(self->i_imageangle);
    w.WriteF32(self->i_imagealpha);
    w.WriteU32(self->i_imageblend);
    w.WriteS32(self->i_maskindex);
    w.WriteF32(self->i_depth);
    w.WriteS32(self->i_precise ? 1 : 0);
    // These 13 floats go out in the order ReadRecord expects, from x to vspeed.
    for (float field : {self->i_x, self->i_y, self->i_xstart, self->i_ystart, self->i_xprevious, self->i_yprevious,
                        self->i_direction, self->i_speed, self->i_friction, self->i_gravitydir, self->i_gravity,
                        self->i_hspeed, self->i_vspeed})
        w.WriteF32(field);
    w.WriteS32(self->i_bbox.left);
    w.WriteS32(self->i_bbox.right);
    w.WriteS32(self->i_bbox.top);
    w.WriteS32(self->i_bbox.bottom);
    w.WriteS32(self->i_visible ? 1 : 0);
    w.WriteS32(self->i_solid ? 1 : 0);
    w.WriteS32(self->i_persistent ? 1 : 0);
    // The reader takes exactly 12 alarms, so the array's length is part of the save format.
    for (int32_t timer : self->i_timer) w.WriteS32(timer);
    w.WriteS32(self->i_marked ? 1 : 0);
    w.WriteS32(self->i_pathindex);
    for (float field : {self->i_pathposition, self->i_pathpositionprevious, self->i_pathspeed, self->i_pathscale,
                        self->i_pathorientation})
        w.WriteF32(field);
    w.WriteS32(self->i_pathend);
    w.WriteF32(self->i_pathxstart);
    w.WriteF32(self->i_pathystart);
    w.WriteS32(self->i_timelineindex);
    w.WriteF32(self->timelinePositionPrevious);
    w.WriteF32(self->i_timelineposition);
    w.WriteF32(self->i_timelinespeed);
    w.WriteS32(self->i_timelinerunning ? 1 : 0);
    w.WriteS32(self->i_timelineloop ? 1 : 0);
    w.WriteS32(self->outsideRoom ? 1 : 0);

    // Nothing in the record says whether this part or the next is present. The loading side
    // decides by its own instance, which therefore has to have properties and slots in the same
    // cases.
    if (self->properties) self->properties->Save(sink);
    if (self->slotCount >= 1) {
        // The count written is the number of instance variables known to the script, not
        // slotCount, so that loading can compare it with its own.
        w.WriteS32(g_Script.variables.instanceVariableCount);
        for (int32_t i = 0; i < g_Script.variables.instanceVariableCount; i++) w.WriteValue(self->GetSlot(i));
    }
}

// Works in two halves. The first reads into locals and may return false with the instance
// untouched; the second stores the values and has no failure return. A new read that can fail
// belongs in the first half.
bool Instance_Deserialise(CInstance* self, IByteSource* source, bool addToObjectList) {
    SaveReader reader(source);
    // Everything is read first and stored only when the whole record was there.
    InstanceRecord f;
    if (!ReadRecord(reader, f)) return false;
    // Loaded into a local list, so a failure halfway leaves the instance's own properties as they
    // were.
    CVariableList loadedProperties;
    if (self->properties && !loadedProperties.Load(source)) return false;
    ValueRun slots;
    if (self->slotCount >= 1) {
        int32_t count;
        // A negative count cannot come from a valid record and is treated as a failed read.
        if (!reader.ReadS32(&count) || count < 0) return false;
        // A different count only brings a warning and loading goes on. With 12 values saved and 15
        // variables now, the first 12 slots are filled and the last 3 keep what they had.
        if (count != g_Script.variables.instanceVariableCount)
            DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        for (int32_t i = 0; i < count; i++) {
            if (!reader.ReadValue(slots.Add())) return false;
        }
    }

    self->i_id = f.id;
    // Set before Instance_SetObject, whose last argument depends on it: a deactivated instance is
    // kept out of its object's lists.
    self->i_deactivated = f.deactivated != 0;
    World_NoteInstancesChanged();
    // Must come before the fields below. It overwrites mask, depth, solid, visible, persistent and
    // sprite with the object's defaults and may reset the image index; the saved values then
    // replace those.
    Instance_SetObject(self, f.objectIndex, addToObjectList && !self->i_deactivated);
    // Stored directly, because Instance_SetSpriteIndex could send the image index back to 0.
    self->i_spriteindex = f.spriteIndex;
    self->i_imageindex = f.imageIndex;
    self->i_imagespeed = f.imageSpeed;
    self->i_imagescalex = f.imageScaleX;
    self->i_imagescaley = f.imageScaleY;
    self->i_imageangle = f.imageAngle;
    self->i_imagealpha = f.imageAlpha;
    self->i_imageblend = f.imageBlend;
    self->i_maskindex = f.maskIndex;
    self->i_depth = f.depth;
    self->i_precise = f.precise != 0;
    self->i_x = f.x;
    self->i_y = f.y;
    self->i_xstart = f.xStart;
    self->i_ystart = f.yStart;
    self->i_xprevious = f.xPrevious;
    self->i_yprevious = f.yPrevious;
    self->i_direction = f.direction;
    self->i_speed = f.speed;
    self->i_friction = f.friction;
    self->i_gravitydir = f.gravityDirection;
    self->i_gravity = f.gravity;
    self->i_hspeed = f.hspeed;
    self->i_vspeed = f.vspeed;
    // The record holds left, right, top, bottom, while the box is initialised as left, top, right,
    // bottom, so the middle two change places.
    self->i_bbox = {f.bboxLeft, f.bboxTop, f.bboxRight, f.bboxBottom};
    self->i_visible = f.visible != 0;
    self->i_solid = f.solid != 0;
    self->i_persistent = f.persistent != 0;
    // The size is taken from the instance's array, so that array must not be longer than the 12
    // alarms in the record.
    memcpy(self->i_timer, f.timer, sizeof(self->i_timer));
    self->i_marked = f.marked != 0;
    // Told a second time because i_marked has changed since the first call.
    World_NoteInstancesChanged();
    self->i_pathindex = f.pathIndex;
    self->i_pathposition = f.pathPosition;
    self->i_pathpositionprevious = f.pathPositionPrevious;
    self->i_pathspeed = f.pathSpeed;
    self->i_pathscale = f.pathScale;
    self->i_pathorientation = f.pathOrientation;
    self->i_pathend = f.pathEnd;
    self->i_pathxstart = f.pathXStart;
    self->i_pathystart = f.pathYStart;
    self->i_timelineindex = f.timelineIndex;
    self->timelinePositionPrevious = f.timelinePrevious;
    self->i_timelineposition = f.timelinePosition;
    self->i_timelinespeed = f.timelineSpeed;
    self->i_timelinerunning = f.timelineRunning != 0;
    self->i_timelineloop = f.timelineLoop != 0;
    self->outsideRoom = f.outsideRoom != 0;

    // Reached only after a successful load; the contents of the local list are handed over here.
    if (self->properties) self->properties->TakeFrom(loadedProperties);
    // For an instance without slots nothing was read, so the count is 0 and the loop does not run.
    for (int32_t i = 0; i < slots.count; i++) {
        // Copied, not moved: an array read back names its holder as owner. Slot flags are not saved.
        RValue* slot = self->GetSlot(i);
        // Kept aside because freeing and refilling the slot may change its flags, and the saved
        // value has none to restore.
        uint32_t flags = slot->flags;
        // The old value is released first, then the slot is made undefined, so that the copy
        // starts from an empty slot and nothing the old value held is left behind.
        RValue_Free(slot);
        RValue_SetUndefined(slot);
        RValue_CopyNew(slot, &slots.values[i]);
        slot->flags = flags;
    }
    return true;
}
