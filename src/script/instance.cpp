// Game instances as script objects.
#include "script/instance.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/instance_map.h"
#include "script/save_record.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

namespace {

void EmptyLink(InstanceLink& link) {
    link.next = &link;
    link.previous = &link;
    link.owner = nullptr;
}


// The instance record's 63 fields as read, applied only once the whole record has been read.
struct InstanceRecord {
    int32_t id, deactivated, objectIndex, spriteIndex;
    float imageIndex, imageSpeed, imageScaleX, imageScaleY, imageAngle, imageAlpha;
    uint32_t imageBlend;
    int32_t maskIndex;
    float depth;
    int32_t precise;
    float x, y, xStart, yStart, xPrevious, yPrevious, direction, speed, friction, gravityDirection, gravity,
        hspeed, vspeed;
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
    for (int32_t i = 0; i < 12 && ok; i++) ok = r.ReadS32(&f.timer[i]);
    return ok && r.ReadS32(&f.marked) && r.ReadS32(&f.pathIndex) && r.ReadF32(&f.pathPosition) &&
           r.ReadF32(&f.pathPositionPrevious) && r.ReadF32(&f.pathSpeed) && r.ReadF32(&f.pathScale) &&
           r.ReadF32(&f.pathOrientation) && r.ReadS32(&f.pathEnd) && r.ReadF32(&f.pathXStart) &&
           r.ReadF32(&f.pathYStart) && r.ReadS32(&f.timelineIndex) && r.ReadF32(&f.timelinePrevious) &&
           r.ReadF32(&f.timelinePosition) && r.ReadF32(&f.timelineSpeed) && r.ReadS32(&f.timelineRunning) &&
           r.ReadS32(&f.timelineLoop) && r.ReadS32(&f.outsideRoom);
}

}  // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList)
    : KXObjectBase(g_Script.variables.instanceVariableCount, static_cast<int32_t>(VALUE_UNSET)) {
    // Without numbered slots the instance keeps its variables in its list, which must then exist from
    // the start: the saved record holds the list exactly when the instance has one.
    if (slotCount == 0 && !properties) properties = new CVariableList();
    EmptyLink(collisionCheckLink);
    EmptyLink(movedLink);
    EmptyLink(withLink);
    for (int32_t& timer : i_timer) timer = -1;
    JoinWorld(objectIndex, addToObjectList);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    tableIndex = ObjectTable_Add(this);
    if (g_Script.objects.objectLayerOn) g_ScriptSlots.addInstanceAccessors(this);
    objectKind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance() {
    LeaveWorld();
    if (tableIndex != -1) ObjectTable_Remove(tableIndex);
    tableIndex = -1;
}


void CInstance::CopyFrom(CInstance* source, bool addToObjectList) {
    if (source == this) return;
    roomStartFlag = false;

    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_precise = source->i_precise;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;

    boxDirty = source->boxDirty;
    i_bbox = source->i_bbox;
    i_visible = source->i_visible;
    i_solid = source->i_solid;
    i_persistent = source->i_persistent;

    i_objindex = source->i_objindex;

    memcpy(i_timer, source->i_timer, sizeof(i_timer));

    if (properties) {
        if (source->properties) properties->CopyFrom(*source->properties);
        else properties->Clear();
    }

    if (source->slotMap) {
        CreateSlotMap();
        const SlotMap& from = *source->slotMap;
        for (int32_t i = 0; i < from.size; i++) {
            if (!SlotMap::IsLive(from.entries[i].hash)) continue;
            RValue* value = ValuePool::Take(true);
            RValue_SetUndefined(value);
            RValue_CopyNew(value, from.entries[i].value);
            slotMap->Insert(from.entries[i].key, value);
        }
    }

    i_marked = source->i_marked;
    i_deactivated = source->i_deactivated;
    i_pathindex = source->i_pathindex;
    i_pathposition = source->i_pathposition;
    i_pathpositionprevious = source->i_pathpositionprevious;
    i_pathspeed = source->i_pathspeed;
    i_pathscale = source->i_pathscale;
    i_pathorientation = source->i_pathorientation;
    i_pathend = source->i_pathend;
    i_pathxstart = source->i_pathxstart;
    i_pathystart = source->i_pathystart;
    i_timelineindex = source->i_timelineindex;
    timelinePositionPrevious = source->timelinePositionPrevious;
    i_timelineposition = source->i_timelineposition;
    i_timelinespeed = source->i_timelinespeed;
    i_timelinerunning = source->i_timelinerunning;
    i_timelineloop = source->i_timelineloop;
    creationCode = source->creationCode;
    outsideRoom = source->outsideRoom;

    layerId = source->layerId;
    CopyWorldLinks(source, addToObjectList);
}

void CInstance::Serialise(IByteSink* sink) {
    SaveWriter w(sink);
    if (boxDirty) Compute_BoundingBox();
    w.WriteS32(i_id);
    w.WriteS32(i_deactivated ? 1 : 0);
    w.WriteS32(i_objindex);
    w.WriteS32(i_spriteindex);
    w.WriteF32(i_imageindex);
    w.WriteF32(i_imagespeed);
    w.WriteF32(i_imagescalex);
    w.WriteF32(i_imagescaley);
    w.WriteF32(i_imageangle);
    w.WriteF32(i_imagealpha);
    w.WriteU32(i_imageblend);
    w.WriteS32(i_maskindex);
    w.WriteF32(i_depth);
    w.WriteS32(i_precise ? 1 : 0);
    for (float field : {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                        i_gravitydir, i_gravity, i_hspeed, i_vspeed})
        w.WriteF32(field);
    w.WriteS32(i_bbox.left);
    w.WriteS32(i_bbox.right);
    w.WriteS32(i_bbox.top);
    w.WriteS32(i_bbox.bottom);
    w.WriteS32(i_visible ? 1 : 0);
    w.WriteS32(i_solid ? 1 : 0);
    w.WriteS32(i_persistent ? 1 : 0);
    for (int32_t timer : i_timer) w.WriteS32(timer);
    w.WriteS32(i_marked ? 1 : 0);
    w.WriteS32(i_pathindex);
    for (float field : {i_pathposition, i_pathpositionprevious, i_pathspeed, i_pathscale, i_pathorientation})
        w.WriteF32(field);
    w.WriteS32(i_pathend);
    w.WriteF32(i_pathxstart);
    w.WriteF32(i_pathystart);
    w.WriteS32(i_timelineindex);
    w.WriteF32(timelinePositionPrevious);
    w.WriteF32(i_timelineposition);
    w.WriteF32(i_timelinespeed);
    w.WriteS32(i_timelinerunning ? 1 : 0);
    w.WriteS32(i_timelineloop ? 1 : 0);
    w.WriteS32(outsideRoom ? 1 : 0);

    if (properties) properties->Save(sink);
    if (slotCount >= 1) {
        w.WriteS32(g_Script.variables.instanceVariableCount);
        for (int32_t i = 0; i < g_Script.variables.instanceVariableCount; i++) w.WriteValue(GetSlot(i));
    }
}

bool CInstance::Deserialise(IByteSource* source, bool addToObjectList) {
    SaveReader reader(source);
    // Everything is read first and stored only when the whole record was there.
    InstanceRecord f;
    if (!ReadRecord(reader, f)) return false;
    CVariableList loadedProperties;
    if (properties && !loadedProperties.Load(source)) return false;
    ValueRun slots;
    if (slotCount >= 1) {
        int32_t count;
        if (!reader.ReadS32(&count) || count < 0) return false;
        if (count != g_Script.variables.instanceVariableCount)
            DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        for (int32_t i = 0; i < count; i++) {
            if (!reader.ReadValue(slots.Add())) return false;
        }
    }

    i_id = f.id;
    i_deactivated = f.deactivated != 0;
    SetObject(f.objectIndex, addToObjectList && !i_deactivated);
    i_spriteindex = f.spriteIndex;
    i_imageindex = f.imageIndex;
    i_imagespeed = f.imageSpeed;
    i_imagescalex = f.imageScaleX;
    i_imagescaley = f.imageScaleY;
    i_imageangle = f.imageAngle;
    i_imagealpha = f.imageAlpha;
    i_imageblend = f.imageBlend;
    i_maskindex = f.maskIndex;
    i_depth = f.depth;
    i_precise = f.precise != 0;
    i_x = f.x;
    i_y = f.y;
    i_xstart = f.xStart;
    i_ystart = f.yStart;
    i_xprevious = f.xPrevious;
    i_yprevious = f.yPrevious;
    i_direction = f.direction;
    i_speed = f.speed;
    i_friction = f.friction;
    i_gravitydir = f.gravityDirection;
    i_gravity = f.gravity;
    i_hspeed = f.hspeed;
    i_vspeed = f.vspeed;
    i_bbox = {f.bboxLeft, f.bboxTop, f.bboxRight, f.bboxBottom};
    i_visible = f.visible != 0;
    i_solid = f.solid != 0;
    i_persistent = f.persistent != 0;
    memcpy(i_timer, f.timer, sizeof(i_timer));
    i_marked = f.marked != 0;
    i_pathindex = f.pathIndex;
    i_pathposition = f.pathPosition;
    i_pathpositionprevious = f.pathPositionPrevious;
    i_pathspeed = f.pathSpeed;
    i_pathscale = f.pathScale;
    i_pathorientation = f.pathOrientation;
    i_pathend = f.pathEnd;
    i_pathxstart = f.pathXStart;
    i_pathystart = f.pathYStart;
    i_timelineindex = f.timelineIndex;
    timelinePositionPrevious = f.timelinePrevious;
    i_timelineposition = f.timelinePosition;
    i_timelinespeed = f.timelineSpeed;
    i_timelinerunning = f.timelineRunning != 0;
    i_timelineloop = f.timelineLoop != 0;
    outsideRoom = f.outsideRoom != 0;

    if (properties) properties->TakeFrom(loadedProperties);
    for (int32_t i = 0; i < slots.count; i++) {
        // Copied, not moved: an array read back names its holder as owner. Slot flags are not saved.
        RValue* slot = GetSlot(i);
        uint32_t flags = slot->flags;
        RValue_Free(slot);
        RValue_SetUndefined(slot);
        RValue_CopyNew(slot, &slots.values[i]);
        slot->flags = flags;
    }
    return true;
}

void CInstance::SetId(int32_t id, bool updateMap) {
    if (updateMap) InstanceIdMap_Remove(this);
    i_id = id;
    if (updateMap) InstanceIdMap_Add(this);
}


void Instance_DeleteAll() { InstanceIdMap_DeleteAll(); }
