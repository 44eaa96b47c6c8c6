// The script runtime's module record: the interpreter, the script table, the object table and the global
// object, the collector's pass at the start of each step and at a game's end, and the tables freed at
// shut-down.
#include "script/module.h"

#include "script/builtins_runs.h"
#include <algorithm>

#include "platform/console.h"
#include "script/constants.h"
#include "script/globals.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/script.h"
#include "script/script_shutdown.h"
#include "script/slots.h"
#include "script/script_state.h"
#include "script/builtin_variables.h"
#include "script/value.h"
#include "script/vm.h"

namespace {

// A new load starts without scripts; the global variables live in the global object, the head of the
// scope chain, with as many slots as the larger of the global and instance counts.
void BeginChunks() {
    Script_Clear();
    ScriptGlobalsState& globals = g_Script.globals;
    if (globals.GlobalObject) KXObjectBase_Free(globals.GlobalObject);
    globals.GlobalObject = KXObjectBase_Alloc(
        std::max(g_Script.variables.globalVariableCount, g_Script.variables.instanceVariableCount),
        static_cast<int32_t>(VALUE_UNSET));
    globals.GlobalObject->outerScope = nullptr;
    globals.ScopeChain = globals.GlobalObject;
}

void ForgetImage() {
    g_Script.objects.objectLayerOn = false;
    g_Script.variables.newLayout = false;
}

// The global variables' flags start empty, the interpreter fresh; then the constants and the scripts.
const char* Start() {
    Variable_Global_InitFlags();
    VM_Init();
    DebugConsole->Output("Extension_Prepare() \n");
    if (!g_ScriptSlots.extensionPrepare()) return "Failed to prepare extension packages.";
    DebugConsole->Output("Code_Constant_Prepare() \n");
    if (!Code_Constant_Prepare()) return "Failed to define the constants.";
    DebugConsole->Output("Script_Prepare() \n");
    if (!Script_Prepare()) return "Failed to compile the scripts.";
    return nullptr;
}

// Instances still alive are deleted through the id map once the object table is gone, so their table
// entries are not touched; the tables themselves go at the reset, after the upper layers released the
// values they hold.
void Stop() {
    Script_FreeObjects();
    InstanceIdMap_DeleteAll();
    Variable_BuiltIn_Free();
}

void Reset() {
    Script_FreeTables();
    Script_ResetState();
}

void CollectGarbage() { VM_GarbageCollect(nullptr); }

const FrameHook kFrame[] = {
    {FramePoint::kStepBegin, CollectGarbage},
};

// The last of the game's values are collected once every module above has ended the game.
bool EndGame() {
    VM_GarbageCollect(nullptr);
    return true;
}

}  // namespace

extern const Module g_ScriptModule = {
    .name = "script",
    .init = ObjectTable_Init,
    .start = Start,
    .stop = Stop,
    .reset = Reset,
    .chunksBegin = BeginChunks,
    .forgetImage = ForgetImage,
    .builtins = Script_BuiltinRuns(),
    .constants = Code_Constant_Init,
    .frame = kFrame,
    .gameEnd = EndGame,
};
