#include "world/world_state.h"

#include "platform/memory.h"
#include "script/value.h"
#include "world/collision.h"
#include "world/motion_planning.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/state_setters.h"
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
    Path_FreeAll();
    MPGrid_FreeAll();
    Collision_Free();
    Variable_BuiltIn_FreeGlobals();
    for (PtrList* list : {&g_World.room.objectChangeList, &g_World.room.depthChangeList, &g_World.room.activationList}) {
        if (list->items) CL_FREE(list->items);
    }
    g_World = WorldState{};
}

void World_StartCaptions() {
    g_World.variables.captionScore = new RValueString("Score: ");
    g_World.variables.captionLives = new RValueString("Lives: ");
    g_World.variables.captionHealth = new RValueString("Health: ");
}
