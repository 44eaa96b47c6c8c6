#include "world/world_state.h"

#include "platform/memory.h"
#include "world/collision.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "world/variables.h"
#include "world/room.h"

WorldState g_World;

void World_ResetState() {
    Room_FreeAll();
    Layer_FreeRunState();
    ObjectLists_Free();
    Object_Shutdown();
    TimeLine_FreeAll();
    Collision_Free();
    Variable_BuiltIn_FreeGlobals();
    for (PtrList* list : {&g_World.room.objectChangeList, &g_World.room.depthChangeList, &g_World.room.activationList}) {
        if (list->items) CL_FREE(list->items);
    }
    g_World = WorldState{};
}
