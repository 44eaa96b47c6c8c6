// The instance operations on skeletons and physics bodies that the game world owns.
#include "world/instance_services.h"

#include <cmath>
#include <cstdio>

#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/slots.h"
#include "world/room.h"
#include "world/instance_object.h"
#include "world/object_type.h"

CSkeletonInstance* Instance_GetSkeleton(CInstance* self) {
    if (self->skeleton && self->skeleton->DataGone()) {
        // Its sprite was deleted or replaced: a skeleton of what the sprite now holds, if anything, takes over.
        delete self->skeleton;
        self->skeleton = nullptr;
    }
    if (self->skeleton) return self->skeleton;
    CSprite* sprite = Sprite_Get(self->i_spriteindex);
    CSkeletonSprite* resource = sprite ? sprite->GetSkeleton() : nullptr;
    if (resource && resource->IsValid()) self->skeleton = new CSkeletonInstance(resource);
    return self->skeleton;
}

void Instance_CreatePhysicsFixture(CInstance* self, CRoom* room) {
    CObject* object = self->object;
    if (!object || !object->usesPhysics || !room || !room->physicsWorld || !Sprite_Get(self->i_spriteindex)) return;
    CPhysicsWorld* world = room->physicsWorld;
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    const float k = world->scale;
    const float xscale = self->i_imagescalex, yscale = self->i_imagescaley;
    float offsetX = 0.0f, offsetY = 0.0f;
    const char* name = g_ScriptSlots.objectName(self->i_objindex);
    char text[512];
    if (object->shape == 0) {
        // A circle needs its centre and a point on its rim; a damaged object with fewer is reported and still
        // gets its fixture, the missing points read as the origin (a circle of radius 0 that adds no mass).
        if (object->pointCount < 2) {
            std::snprintf(text, sizeof text, "Corrupt shape data for %s\n", name);
            Code_ShowError(text, false);
        }
        float s = xscale;
        if (!(std::fabs(xscale - yscale) < 0.0001f)) {
            std::snprintf(text, sizeof text,
                          "Image scale for physics object using circle collision should not vary across axes: %s\n",
                          name);
            Code_ShowError(text, false);
            s = 1.0f;
        }
        const ObjectPoint origin{};
        const ObjectPoint& centre = object->pointCount > 0 ? object->points[0] : origin;
        const ObjectPoint& rim = object->pointCount > 1 ? object->points[1] : origin;
        offsetX = -centre.x * s;
        offsetY = -centre.y * s;
        fixture->SetCircleShape(rim.x * k * s);
    } else {
        fixture->SetPolygonShape();
        const bool mirrored = xscale * yscale < 0.0f;
        for (int32_t i = 0; i < object->pointCount; ++i) {
            const ObjectPoint& p = object->points[mirrored ? object->pointCount - 1 - i : i];
            fixture->AddPoint(p.x * k * xscale, p.y * k * yscale);
        }
    }
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->sensor = object->sensor;
    fixture->group = static_cast<int16_t>(object->group);
    fixture->density = object->density;
    fixture->restitution = object->restitution;
    fixture->friction = object->friction;
    fixture->awake = object->awake;
    if (object->kinematic) fixture->kinematic = true;
    world->BindFixture(*fixture, self, offsetX, offsetY);
    PhysicsFixture_Delete(fixture->id);
}
