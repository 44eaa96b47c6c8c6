#include "world/world_state.h"

#include "platform/memory.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/pending_world.h"
#include "world/variables.h"

WorldState g_World;

void World_ResetState() {
    PendingWorld_Clear();
    ObjectTypeTable_Clear();
    Sprite_ClearAll();
    Variable_BuiltIn_FreeGlobals();
    for (PtrList* list : {&g_World.room.objectChangeList, &g_World.room.depthChangeList, &g_World.room.activationList}) {
        if (list->items) CL_FREE(list->items);
    }
    g_World = WorldState{};
}
