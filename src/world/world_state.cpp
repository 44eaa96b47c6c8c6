/*
 * Holds the single global world record and the functions that reset it or replace values it owns.
 * Other parts read the record directly, so a pointer stored here is released before it is
 * overwritten. The three captions share one helper that swaps a record, while the start and
 * release functions handle them as a group.
 */
#include "world/world_state.h"

#include <cstring>

#include "data/async_requests.h"
#include "platform/memory.h"
#include "script/value.h"
#include "world/collision.h"
#include "world/layer.h"
#include "world/motion_planning.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room.h"
#include "world/step.h"
#include "world/timeline.h"
#include "world/variables.h"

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
    // These blocks are freed through the memory manager here, since the assignment below
    // overwrites the lists' pointers.
    for (PtrList* list : {&g_World.room.objectChangeList, &g_World.room.depthChangeList, &g_World.room.activationList}) {
        if (list->items) CL_FREE(list->items);
    }
    // The count of instance changes goes on rising: what others kept at an earlier count stays out of date.
    const uint64_t changes = g_World.room.instanceChanges;
    g_World = WorldState{};
    // A fresh record would restart the count at 1, where it could match an old stamp; after 41 it
    // becomes 42 instead.
    g_World.room.instanceChanges = changes + 1;
}

void World_SetKeyboardString(const std::string& text) {
    WorldVariablesState& vars = g_World.variables;
    if (vars.keyboardString && text == vars.keyboardString) return;
    if (vars.keyboardString) CL_FREE(vars.keyboardString);
    // The extra byte holds the terminator: "abc" takes 4 bytes, and an empty text still gets a
    // block of 1.
    vars.keyboardString = static_cast<char*>(CL_ALLOC(text.size() + 1));
    memcpy(vars.keyboardString, text.c_str(), text.size() + 1);
}

void World_StartVariables() {
    WorldVariablesState& vars = g_World.variables;
    // A default-built record supplies the start values, such as lives -1 and health 100, so they
    // stay defined in the struct alone. Only the fields listed are copied; captions and the
    // keyboard string are untouched.
    const WorldVariablesState start;
    vars.score = start.score;
    vars.showScore = start.showScore;
    vars.lives = start.lives;
    vars.showLives = start.showLives;
    vars.health = start.health;
    vars.showHealth = start.showHealth;
    vars.cursorSprite = start.cursorSprite;
    vars.transitionKind = start.transitionKind;
    vars.asyncLoad = start.asyncLoad;
}

void World_ReleaseCaptions() {
    WorldVariablesState& vars = g_World.variables;
    vars.captionScore = RValueString_ReleaseNull(vars.captionScore);
    vars.captionLives = RValueString_ReleaseNull(vars.captionLives);
    vars.captionHealth = RValueString_ReleaseNull(vars.captionHealth);
}

namespace {

// The field is passed by address so the old record can be released and the new one stored in its
// place.
void SetCaption(RValueString** caption, const std::string& text) {
    *caption = RValueString_ReleaseNull(*caption);
    *caption = new RValueString(text.c_str());
}

}  // namespace

void World_SetScore(int32_t score, bool show, const std::string& caption) {
    g_World.variables.score = score;
    g_World.variables.showScore = show;
    SetCaption(&g_World.variables.captionScore, caption);
}

void World_SetLives(int32_t lives, bool show, const std::string& caption) {
    g_World.variables.lives = lives;
    g_World.variables.showLives = show;
    SetCaption(&g_World.variables.captionLives, caption);
}

void World_SetHealth(double health, bool show, const std::string& caption) {
    g_World.variables.health = health;
    g_World.variables.showHealth = show;
    SetCaption(&g_World.variables.captionHealth, caption);
}

void World_StartCaptions() {
    // Overwrites the pointers without releasing them, so World_ReleaseCaptions has to come first
    // when captions are held.
    g_World.variables.captionScore = new RValueString("Score: ");
    g_World.variables.captionLives = new RValueString("Lives: ");
    g_World.variables.captionHealth = new RValueString("Health: ");
}

void World_ClearActivationList() {
    PtrList_Clear(&g_World.room.activationList);
    World_NoteInstancesChanged();
}

void World_ProcessAsyncRequests() { Async_ProcessRequests(World_FireAsyncEvent, &g_World.variables.asyncLoad); }
