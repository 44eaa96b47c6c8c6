#include "world/world_state.h"

#include "platform/memory.h"
#include "script/value.h"
#include "world/instance_services.h"
#include "world/object_type.h"

WorldState g_World;

void World_ResetState() {
    ObjectTypeTable_Clear();
    Sprite_ClearAll();
    for (PtrList* list : {&g_World.room.objectChangeList, &g_World.room.depthChangeList, &g_World.room.activationList}) {
        if (list->items) CL_FREE(list->items);
    }
    for (RValueString* caption : {g_World.run.captionScore, g_World.run.captionLives, g_World.run.captionHealth}) {
        RValueString_ReleaseNull(caption);
    }
    g_World = WorldState{};
}
