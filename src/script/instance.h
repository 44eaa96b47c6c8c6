// Game instances as script objects: construction with their start values and the instance's fields.
// The game world gives the fields their behaviour (world/instance_object.h, instance_geometry.h,
// instance_collision.h, path_follow.h, instance_save.h); this class holds them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/object.h"

class CCode;
class CObject;
class CPhysicsObject;
class CSkeletonInstance;

// A link of one of the instance lists kept outside the room (collision check list, moved list, the
// interpreter's with-list): empty when it points at itself and has no owner.
struct InstanceLink {
    InstanceLink* next;
    InstanceLink* previous;
    void* owner;
};

// Where the collision tree filed the instance (the world's collision code keeps it): the tree's leaf that
// holds its entry, null while it has none, the rectangle it is filed under, and the tree that was.
struct InstanceTreeFiling {
    void* leaf = nullptr;
    int32_t min[2] = {0, 0};
    int32_t max[2] = {0, 0};
    uint32_t tree = 0;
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

    // Instances come from a pool of blocks of their size that is kept for the whole process: a room
    // that makes and destroys many instances reuses warm blocks instead of going to the allocator.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    void SetId(int32_t id, bool updateMap);
    void SetBoxDirty(bool dirty) { boxDirty = dirty; }
    CInstance* GetNext() const { return next; }
    CInstance* GetPrevious() const { return previous; }
    void SetNext(CInstance* instance) { next = instance; }
    void SetPrevious(CInstance* instance) { previous = instance; }

    void SetPathSpeed(float speed) { i_pathspeed = speed; }

    // The fields a collision test reads of every instance the tree finds come first: with the base's
    // object kind they share the record's first two cache lines (the pool starts every record on a
    // line). Then what a place query reads and writes of the instance asking: its geometry, its filing
    // and its links in the collision lists.
    bool boxDirty = false;
    bool i_marked = false;
    bool i_deactivated = false;
    bool i_solid = false;
    int32_t i_spriteindex = -1;
    CSkeletonInstance* skeleton = nullptr;
    int32_t i_maskindex = -1;
    int32_t i_objindex = 0;
    InstanceBox i_bbox = {0, 0, 0, 0};
    CObject* object = nullptr;
    int32_t i_id = 0;
    float i_depth = 0.0f;
    float i_x = 0.0f;
    float i_y = 0.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imageindex = 0.0f;
    bool i_precise = false;
    int32_t collisionStamp = -1;
    InstanceTreeFiling treeFiling;
    InstanceLink movedLink;
    InstanceLink collisionCheckLink;

    bool carried = false;  // room start: filled from a persistent instance carried into the room
    bool i_visible = false;
    bool i_persistent = false;
    bool destroyEventDone = false;
    bool roomStartFlag = false;
    bool createEventDone = false;
    int64_t creationStamp = 0;
    CPhysicsObject* physicsObject = nullptr;
    float i_imagespeed = 1.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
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
    float sortDepth = 0.0f;
    InstanceLink withLink;
};


// Destroys every of the instance-id map (shut-down).
void Instance_DeleteAll();
// Blocks of the instance pool holding no instance (diagnostics and tests).
int64_t Instance_PooledFreeBlocks();
