// A room's instances: creating and deleting them, the removal pass, activation changes, copying a
// room and scrolling its backgrounds and layers.
#include "physics/physics_world.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// More destructions than this since the last removal pass rebuild the collision tree.
constexpr int32_t kManyDestroyed = 250;

// Deleted instances must not stay behind in the queues that later passes walk.
void ForgetQueued(CInstance* instance) {
    PtrList_Remove(&g_World.room.objectChangeList, instance);
    World_NoteInstancesChanged();
    PtrList_Remove(&g_World.room.depthChangeList, instance);
    PtrList_Remove(&g_World.room.activationList, instance);
}

// The object whose lists an active instance is in: the one it is leaving while its object change waits.
CObject* FiledUnder(CInstance* instance) {
    return instance->pendingOldObject ? instance->pendingOldObject : instance->object;
}

CInstance* CopyInstance(CInstance* source, bool addToObjectList) {
    auto* copy = new CInstance(source->i_x, source->i_y, source->i_id, source->i_objindex, false);
    Instance_CopyFrom(copy, source, addToObjectList);  // flags, creation code and layer id included
    return copy;
}

}  // namespace

CInstance* CRoom::NewInstance(float x, float y, int32_t objectIndex, bool setDepth, float depth, int32_t layerId) {
    int32_t id = Room_TakeInstanceID();
    if (id < 0) return nullptr;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    if (setDepth) instance->i_depth = depth;
    Instance_CreatePhysicsFixture(instance, this);
    InstanceList_InsertByDepth(&activeInstances, instance);
    InstanceIdMap_Add(instance);
    Collision_AddInstance(instance);
    instance->layerId = layerId;
    Layer_AddInstance(this, instance);
    return instance;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    return NewInstance(x, y, objectIndex, false, 0.0f, -1);
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex, int32_t layerId) {
    return NewInstance(x, y, objectIndex, true, static_cast<float>(depth), layerId);
}

void CRoom::AddInstance(CInstance* instance) {
    InstanceList_InsertByDepth(&activeInstances, instance);
    InstanceIdMap_Add(instance);
    Collision_AddInstance(instance);
    Layer_AddInstance(this, instance);
}

void CRoom::DeleteFrom(InstanceList* list, CInstance* instance) {
    // No layer element may keep pointing at it.
    Layer_RemoveInstance(this, instance);
    InstanceIdMap_RemoveInstance(instance);
    ForgetQueued(instance);
    if (list) InstanceList_Remove(list, instance);
    delete instance;
}

void CRoom::DeleteInstance(CInstance* instance) {
    // The flag may have changed since the last activation update: the links say where it is.
    DeleteFrom(InstanceList_Holding(&activeInstances, &deactivatedInstances, instance), instance);
}

void CRoom::DeleteAllActive() {
    while (activeInstances.head) DeleteFrom(&activeInstances, activeInstances.head);
}

void CRoom::DeleteAllDeactivated() {
    while (deactivatedInstances.head) DeleteFrom(&deactivatedInstances, deactivatedInstances.head);
}

void CRoom::RemoveDestroyedInstances() {
    // Removing many entries one by one costs more than building the tree again.
    bool rebuild = g_World.variables.collisionTreeOption && g_World.room.destroyedCount > kManyDestroyed;
    if (rebuild) Collision_DropTree();
    for (CInstance* instance = activeInstances.head; instance;) {
        CInstance* next = instance->next;
        if (instance->i_marked) DeleteFrom(&activeInstances, instance);
        instance = next;
    }
    if (rebuild) Collision_RebuildTree();
    g_World.room.destroyedCount = 0;
}

void CRoom::UpdateActivation() {
    for (CInstance* instance = deactivatedInstances.head; instance;) {
        CInstance* next = instance->next;
        if (!instance->i_deactivated) {
            InstanceList_Remove(&deactivatedInstances, instance);
            InstanceList_InsertByDepth(&activeInstances, instance);
            if (CObject* object = FiledUnder(instance)) object->AddInstance(instance);
            // It may have moved while switched off, when its tree entry was left alone.
            Instance_MarkMoved(instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeInstances.head; instance;) {
        CInstance* next = instance->next;
        if (instance->i_deactivated) {
            InstanceList_Remove(&activeInstances, instance);
            InstanceList_Append(&deactivatedInstances, instance);
            if (CObject* object = FiledUnder(instance)) object->RemoveInstance(instance);
        }
        instance = next;
    }
    PtrList_Clear(&g_World.room.activationList);
    World_NoteInstancesChanged();
}

void CRoom::CopyFrom(CRoom* source, bool create) {
    Clear();
    if (!source || source == this) return;
    roomIndex = source->roomIndex;
    caption = source->caption;
    hasCaption = source->hasCaption;
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    showColour = source->showColour;
    creationCodeText = source->creationCodeText;
    creationCode = source->creationCode;
    physicsWorldFlag = source->physicsWorldFlag;
    delete physicsWorld;
    physicsWorld = source->physicsWorld ? CPhysicsWorld::InitFromWorld(*source->physicsWorld) : nullptr;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    for (int32_t i = 0; i < 8; i++) backgrounds[i] = source->backgrounds[i];
    viewsEnabled = source->viewsEnabled;
    clearWithWindowColour = source->clearWithWindowColour;
    clearDisplay = source->clearDisplay;
    for (int32_t i = 0; i < 8; i++) {
        views[i] = source->views[i];
        views[i].surfaceId = -1;
    }

    // Every room keeps its own copy of the definitions, so a shared record never outlives its owner. A room
    // that owns its definitions (a duplicate) has both lists, as a room made at run time has, so what is added
    // to it later is placed when it starts; a room that shares them has the source's lists or none.
    if (ownsDefinitions) {
        InitOwnedDefinitions();
        definitionSpeed = source->definitionSpeed;
    } else {
        hasDefinitions = source->hasDefinitions;
        definitionSpeed = source->definitionSpeed;
        instanceMarker = source->instanceMarker;
        tileMarker = source->tileMarker;
    }
    if (source->instanceMarker) instanceDefinitions = source->instanceDefinitions;
    if (source->tileMarker) tileDefinitions = source->tileDefinitions;

    if (create && source->hasDefinitions) {
        if (source->instanceMarker && !source->instanceDefinitions.empty()) {
            creationOrder.reserve(source->instanceDefinitions.size());
            for (const InstanceDefinition& definition : source->instanceDefinitions) {
                if (definition.objectIndex < 0) continue;
                auto* instance = new CInstance(static_cast<float>(definition.x), static_cast<float>(definition.y),
                                               definition.id, definition.objectIndex, true);
                instance->creationCode = definition.creationCode >= 0 ? Code_GetCCode(definition.creationCode) : nullptr;
                instance->i_imagescalex = definition.scaleX;
                instance->i_imagescaley = definition.scaleY;
                instance->i_imageblend = definition.colour & 0xFFFFFF;
                instance->i_imagealpha = static_cast<float>(static_cast<double>(definition.colour >> 24) / 255.0);
                instance->i_imageangle = definition.angle;
                Instance_CreatePhysicsFixture(instance, this);
                // The layers come with the copy below; the source's are the same.
                instance->layerId = Layer_FindInstanceLayer(source, definition.id);
                InstanceList_InsertByDepth(&activeInstances, instance);
                InstanceIdMap_Add(instance);
                Collision_AddInstance(instance);
                creationOrder.push_back(definition.id);
            }
        }
        if (source->tileMarker) {
            for (const TileDefinition& definition : source->tileDefinitions) tiles.push_back(RoomTile_FromDefinition(definition));
        }
    } else if (!ownsDefinitions) {
        tiles = source->tiles;
    }

    for (CInstance* instance = source->activeInstances.head; instance; instance = instance->next) {
        CInstance* copy = CopyInstance(instance, true);
        copy->onLayer = false;  // the copied layers are built when the room starts
        InstanceList_InsertByDepth(&activeInstances, copy);
        InstanceIdMap_Add(copy);
    }
    for (CInstance* instance = source->deactivatedInstances.head; instance; instance = instance->next) {
        CInstance* copy = CopyInstance(instance, false);
        copy->onLayer = false;
        InstanceList_Append(&deactivatedInstances, copy);
        InstanceIdMap_Add(copy);
    }
    layerData = source->layerData;
    Layer_CopyRoomLayers(this, source);
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
    Layer_ScrollRoomLayers(this);
}
