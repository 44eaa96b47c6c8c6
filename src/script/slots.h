// Services of upper layers that the script layer calls (game world, shell, debugger and profiler,
// extensions, the object layer), and the run state those layers share with it.
//
// Each slot starts with a working default, the behaviour without that layer; the composition root
// (shell/composition_root.cpp) installs the real routines at start-up. Call sites call through the
// slots without testing them.
#pragma once
#include <cstdint>

#include "script/script_state.h"

struct RValue;
class CInstance;
class KXObjectBase;

// ---- Run state the upper layers write and the script layer reads: g_Script.run ----------------------
inline bool Debugger_IsConnected() { return g_Script.run.debuggerConnected != 0; }

// Defaults with a body of their own.
void ScriptSlots_DebuggerUpdate();
int32_t ScriptSlots_ToNumber(RValue* out, const RValue* value);

// Called for each instance a visit reaches; false stops the visit.
using InstanceVisit = bool (*)(CInstance* instance, void* context);
class CObject;

// Without a world an instance only records its object index (-1 reads as 0).
void ScriptSlots_InstanceJoinNoWorld(CInstance* self, int32_t objectIndex, bool addToObjectList);
// The first instance visitInstances(target, true, ...) reaches, taken from a visit.
CInstance* ScriptSlots_FirstInstanceByVisit(int32_t target);

struct ScriptSlots {
    // ---- Instances in the world
    // The world's side of making an instance: its creation stamp and its object (the object's settings
    // and list).
    void (*instanceJoinWorld)(CInstance* self, int32_t objectIndex, bool addToObjectList) =
        ScriptSlots_InstanceJoinNoWorld;
    // The world's side of destroying one: it leaves its object's list, its body, skeleton and collision
    // entries go.
    void (*instanceLeaveWorld)(CInstance* self) = [](CInstance*) {};

    // ---- Game world
    // The object of an index (0..99999), null when there is none.
    CObject* (*findObject)(int32_t index) = [](int32_t) { return static_cast<CObject*>(nullptr); };
    // Visits in order the instances a target names that are neither marked nor deactivated: for -3
    // (all) the current room's active list; for an object index the instances of the object and its
    // descendants, then those of that index waiting in the object-change queue and, with
    // withActivation, in the activation queue. A visit may destroy the instance it is given.
    void (*visitInstances)(int32_t target, bool withActivation, InstanceVisit visit, void* context) =
        [](int32_t, bool, InstanceVisit, void*) {};
    // The world's count of changes to what such visits reach (0: none counted; a count is never 0). While it
    // stands a visit reaches the same instances in the same order.
    uint64_t (*instanceChanges)() = [] { return uint64_t{0}; };
    // The first instance visitInstances(target, true, ...) would reach (null when none), without a visit: what a
    // read by target uses.
    CInstance* (*firstInstance)(int32_t target) = ScriptSlots_FirstInstanceByVisit;
    const char* (*eventName)(int32_t kind, int32_t number) = [](int32_t, int32_t) { return "<unknown event>"; };
    const char* (*timeLineName)(int32_t index) = [](int32_t) { return "<undefined>"; };
    const char* (*objectName)(int32_t index) = [](int32_t) { return "<undefined>"; };
    // Index of the resource of that kind and name (a ResourceKind), -1 none.
    int32_t (*findResource)(int32_t kind, const char* name) = [](int32_t, const char*) { return int32_t{-1}; };
    // The resources of a kind (a ResourceKind): how many indices there are, and the name of an index
    // whose resource exists (null for one that does not).
    int32_t (*resourceCount)(int32_t kind) = [](int32_t) { return int32_t{0}; };
    const char* (*resourceName)(int32_t kind, int32_t index) = [](int32_t, int32_t) {
        return static_cast<const char*>(nullptr);
    };
    // ---- Application shell
    void (*postQuitToMainWindow)() = [] {};
    void (*ioClear)() = [] {};
    // The running executable's path; "" when unknown.
    const char* (*executablePath)() = [] { return ""; };
    // The frame's step counter (the cursor sprite's frame).
    int64_t (*stepCounter)() = [] { return int64_t{0}; };

    // ---- Debugger and profiler
    // Holds the game at a break until the debugger resumes (0) or sets a step mode (1); without a
    // debugger the game goes on at once.
    int32_t (*debuggerWaitWhilePaused)() = [] { return int32_t{0}; };
    // The text the debugger shows in place of the error dialog; null clears it.
    void (*debuggerSetErrorText)(const char* text) = [](const char*) {};
    // The periodic debugger service; records its time in g_Script.run.debuggerLastService.
    void (*debuggerUpdate)() = ScriptSlots_DebuggerUpdate;
    // True while the debugger evaluates a watch expression.
    bool (*debuggerEvaluatingWatch)() = [] { return false; };
    // The string table the debugger sent with the code it evaluates; null outside an evaluation.
    const char* (*debuggerWatchString)(int32_t index) = [](int32_t) { return static_cast<const char*>(nullptr); };
    void (*profilerBegin)(int32_t kind, int32_t id) = [](int32_t, int32_t) {};
    void (*profilerEnd)() = [] {};
    void (*profilerSetSuspended)(bool suspended) = [](bool) {};

    // ---- Extensions and platform services
    // True when the command line turned external calls off (their constants are left out too).
    bool (*externalCallsDisabled)() = [] { return false; };
    // Prepares the extension packages the game file brought, first of all preparations (their
    // constants come before the game's own); false: the game cannot start.
    bool (*extensionPrepare)() = [] { return true; };
    int32_t (*extensionFindFunctionId)(const char* name) = [](const char*) { return int32_t{-1}; };
    int32_t (*extensionGetArgumentCount)(int32_t index) = [](int32_t) { return int32_t{-100}; };
    // Calls extension function index; false when there is none (the result is left as it was).
    bool (*extensionCallFunction)(int32_t index, int32_t argc, RValue* args, RValue* result) =
        [](int32_t, int32_t, RValue*, RValue*) { return false; };

    // ---- Object layer
    // Hands the collector every value an upper layer holds (containers, asynchronous maps) through visit.
    void (*visitGcRoots)(void (*visit)(const RValue* value, void* context), void* context) =
        [](void (*)(const RValue*, void*), void*) {};
    // Hands the collector every instance alive outside the instance-id map: those of persistent rooms kept
    // while another room runs, and copies of persistent instances on their way to the next room.
    void (*visitKeptInstances)(void (*visit)(KXObjectBase* object, void* context), void* context) =
        [](void (*)(KXObjectBase*, void*), void*) {};
};
extern ScriptSlots g_ScriptSlots;

// The resource kinds findResource takes, in the order name lookups try them (the script kind, the
// script layer's own, comes between time lines and rooms).
enum ResourceKind : int32_t {
    RESOURCE_SPRITE,
    RESOURCE_SOUND,
    RESOURCE_OBJECT,
    RESOURCE_AUDIO,
    RESOURCE_BACKGROUND,
    RESOURCE_PATH,
    RESOURCE_FONT,
    RESOURCE_TIMELINE,
    RESOURCE_ROOM,
    RESOURCE_SHADER,
    RESOURCE_KIND_COUNT,
};
