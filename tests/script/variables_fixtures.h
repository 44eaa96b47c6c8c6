// Shared set-up of the tests of script objects, variables and instances: every process-wide table
// emptied before and after each test, and small makers of objects, rooms and name tables.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "platform/switches.h"
#include "assets/assets_state.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/script_shutdown.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "shell/composition_root.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace scripttest {

inline void ResetScriptState() {
    Room_FreeAll();  // rooms delete their own instances; the id map then holds the rest
    Instance_DeleteAll();
    World_ResetState();
    Assets_ResetState();
    Script_FreeObjects();
    KXObjectBase_FreePool();
    Variable_BuiltIn_Free();
    Script_FreeTables();
    Script_ResetState();
    g_ScriptSlots = ScriptSlots{};
    CompositionRoot_Install();
    g_Platform.switches.headless = true;
}

class ScriptStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScriptState(); }
    void TearDown() override { ResetScriptState(); }

    // The VARI tables of a game of the newer layout.
    static void LoadNames(const std::vector<std::string>& globals, const std::vector<std::string>& instances) {
        g_Script.variables.newLayout = true;
        Code_Variable_Init(static_cast<int32_t>(globals.size()), static_cast<int32_t>(instances.size()), 0);
        for (size_t i = 0; i < globals.size(); i++) Code_Variable_Add(globals[i].c_str(), TARGET_GLOBAL, int32_t(i));
        for (size_t i = 0; i < instances.size(); i++) Code_Variable_Add(instances[i].c_str(), TARGET_SELF, int32_t(i));
        g_Script.variables.globalVariableCount = static_cast<int32_t>(globals.size());
        g_Script.variables.instanceVariableCount = static_cast<int32_t>(instances.size());
    }

    // The global object as the game-file loader makes it.
    static void MakeGlobalObject() {
        int32_t slots = g_Script.variables.globalVariableCount > g_Script.variables.instanceVariableCount ? g_Script.variables.globalVariableCount : g_Script.variables.instanceVariableCount;
        g_Script.globals.GlobalObject = KXObjectBase_Alloc(slots, static_cast<int32_t>(VALUE_UNSET));
        g_Script.globals.GlobalObject->outerScope = nullptr;
        g_Script.globals.ScopeChain = g_Script.globals.GlobalObject;
    }

    static CObject* AddObject(int32_t index, const char* name, int32_t parent = -1) {
        auto* object = new CObject(index);
        object->SetName(name);
        object->parent = parent;
        object->parentObject = parent >= 0 ? ObjectTypeTable_Find(parent) : nullptr;
        ObjectTypeTable_Insert(index, object);
        return object;
    }

    // An instance registered in the id map and, when a room is current, in its active list.
    static CInstance* AddInstance(int32_t id, int32_t objectIndex) {
        auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, true);
        InstanceIdMap_Add(instance);
        if (g_World.room.current) InstanceList_InsertByDepth(&g_World.room.current->activeInstances, instance);
        return instance;
    }
};

}  // namespace scripttest
