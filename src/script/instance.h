// Game instances as script objects: construction with their start values, attaching to an object and
// changing object, the sprite frame rules, copying, and the instance record of a saved game. The game
// world gives the fields their behaviour; this class holds them.
#pragma once
#include <cstdint>

#include "script/object.h"

class CCode;
class CObject;
class CRoom;
class CPhysicsObject;
class CSkeletonInstance;
class IByteSink;
class IByteSource;
struct tagIConsole;
struct InstanceList;

// A link of one of the instance lists kept outside the room (collision check list, moved list, the
// interpreter's with-list): empty when it points at itself and has no owner.
struct InstanceLink {
    InstanceLink* next;
    InstanceLink* previous;
    void* owner;
};

struct InstanceBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Fields of the saved instance record, 63 four-byte fields.
constexpr int32_t kInstanceRecordBytes = 252;

class CInstance : public KXObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList);
    ~CInstance() override;

    void SetObject(int32_t objectIndex, bool addToObjectList);
    void SetSpriteIndex(int32_t spriteIndex);
    int32_t GetImageNumber();
    // instance_change: takes the new object's settings at once; the move between object lists waits for
    // ApplyObjectChange between event passes.
    void ChangeObject(int32_t objectIndex);
    void ApplyObjectChange();
    void RecreatePhysicsFixture(CRoom* room);
    // Makes this instance a copy of the source, id included.
    void CopyFrom(CInstance* source, bool addToObjectList);
    void Serialise(IByteSink* sink);
    // False when the record is damaged; the instance is then left as it was.
    bool Deserialise(IByteSource* source, bool addToObjectList);
    void SetId(int32_t id, bool updateMap);
    void SetBoxDirty(bool dirty) { boxDirty = dirty; }
    CInstance* GetNext() const { return next; }
    CInstance* GetPrevious() const { return previous; }
    void SetNext(CInstance* instance) { next = instance; }
    void SetPrevious(CInstance* instance) { previous = instance; }

    // Owned by the game world (world/instance_geometry.cpp and instance_services.cpp).
    // Alarms 0..11; -1 for any other index, and setting another index does nothing.
    int32_t GetAlarm(int32_t alarm) const;
    void SetAlarm(int32_t alarm, int32_t steps);
    CSkeletonInstance* GetSkeleton();
    void CreatePhysicsFixture(CRoom* room);
    // The box from the mask (or sprite), scale, angle and position; a one-pixel box without either.
    void Compute_BoundingBox();
    const InstanceBox& GetBoundingBox();
    // The setters below do nothing when the value is unchanged; otherwise they store it and mark the
    // instance moved (box dirty, collision structures told).
    void SetPosition(float x, float y);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void SetMaskIndex(int32_t mask);
    void SetSpeed(float speed);
    void SetHspeed(float hspeed);
    void SetVspeed(float vspeed);
    // Normalised into 0..360 (360 itself becomes 0), then the motion vector follows.
    void SetDirection(float direction);
    // Direction and speed from hspeed and vspeed, and the reverse; values within 0.0001 of a whole
    // number snap to it.
    void SetMotionFromVector();
    void SetVectorFromMotion();
    void AddMotion(float direction, float amount);
    // One step of friction, then gravity.
    void ApplyFrictionAndGravity();
    // Clamped to 0..1.
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    void SetPathSpeed(float speed) { i_pathspeed = speed; }
    void MarkMoved();
    void Dump(tagIConsole* console);

    // ---- collision tests (world/instance_collision.cpp): the bounding box first, then, when precise
    // checking is asked for and applies, the sprite's masks or the skeleton's shapes. Ellipses are
    // inscribed in the rectangle given by two corners.
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool precise);
    // The form used when this instance has a skeleton.
    bool CollisionSkeleton(CInstance* other, bool precise);

    // ---- paths (world/path_follow.cpp). A negative path stops following; a missing or empty path or a
    // negative scale leaves the instance without one. Relative starts where the instance is, absolute
    // moves it onto the path.
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path; true when the path ended in this step with a speed other than 0.
    bool AdvancePath();
    bool carried = false;  // room start: filled from a persistent instance carried into the room

    bool boxDirty = false;
    bool i_visible = false;
    bool i_solid = false;
    bool i_persistent = false;
    bool i_marked = false;
    bool i_deactivated = false;
    bool destroyEventDone = false;
    bool roomStartFlag = false;
    bool createEventDone = false;
    int64_t creationStamp = 0;
    int32_t i_id = 0;
    int32_t i_objindex = 0;
    CObject* object = nullptr;
    CPhysicsObject* physicsObject = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    int32_t i_spriteindex = -1;
    float i_imageindex = 0.0f;
    float i_imagespeed = 1.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
    int32_t i_maskindex = -1;
    bool i_precise = false;
    float i_x = 0.0f;
    float i_y = 0.0f;
    float i_xstart = 0.0f;
    float i_ystart = 0.0f;
    float i_xprevious = 0.0f;
    float i_yprevious = 0.0f;
    float i_direction = 0.0f;
    float i_speed = 0.0f;
    float i_friction = 0.0f;
    float i_gravitydir = 270.0f;
    float i_gravity = 0.0f;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    InstanceBox i_bbox = {0, 0, 0, 0};
    int32_t i_timer[12];
    int32_t i_pathindex = -1;
    float i_pathposition = 0.0f;
    float i_pathpositionprevious = 0.0f;
    float i_pathspeed = 0.0f;
    float i_pathscale = 1.0f;
    float i_pathorientation = 0.0f;
    int32_t i_pathend = 0;
    float i_pathxstart = 0.0f;
    float i_pathystart = 0.0f;
    int32_t i_timelineindex = -1;
    float timelinePositionPrevious = 0.0f;
    float i_timelineposition = 0.0f;
    float i_timelinespeed = 1.0f;
    bool i_timelinerunning = false;
    bool i_timelineloop = false;
    bool outsideRoom = false;
    CCode* creationCode = nullptr;
    CObject* pendingOldObject = nullptr;
    int32_t mouseOverState = 2;
    int32_t layerId = -1;
    bool onLayer = false;
    CInstance* next = nullptr;
    CInstance* previous = nullptr;
    float i_depth = 0.0f;
    float sortDepth = 0.0f;
    int32_t collisionStamp = -1;
    InstanceLink collisionCheckLink;
    InstanceLink movedLink;
    InstanceLink withLink;

private:
    // The world's side of construction, destruction and copying (world/instance_object.cpp): the
    // creation stamp and the object, then leaving every world list; CopyWorldLinks ends CopyFrom.
    void JoinWorld(int32_t objectIndex, bool addToObjectList);
    void LeaveWorld();
    void CopyWorldLinks(CInstance* source, bool addToObjectList);
    void TakeObjectSettings();
};

// Unlinks an instance from a room list; nothing when it is not in the list.
void InstanceList_Remove(InstanceList* list, CInstance* instance);
// Destroys every instance of the instance-id map (shut-down).
void Instance_DeleteAll();
