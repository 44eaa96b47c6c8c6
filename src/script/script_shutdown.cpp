#include "script/script_shutdown.h"

#include "platform/memory.h"
#include "script/code.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/game_constants.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/script_state.h"
#include "script/vm_handlers.h"
#include "script/script.h"
#include "script/string_handles.h"
#include "script/text_positions.h"
#include "script/variable_names.h"
#include "script/vm.h"

void Script_FreeObjects() {
    JS_Shutdown();
    // The interpreter's kept frame locals (objects outside the table) and array rows.
    VM_Shutdown();
    // The global variables' object goes while the object table that lists it still exists.
    KXObjectBase_Free(g_Script.globals.GlobalObject);
    g_Script.globals.GlobalObject = g_Script.globals.ScopeChain = nullptr;
    // The object layer's objects hold no count of the references to them, so nothing else frees them.
    ObjectTableState& table = g_Script.objects.ObjectTable;
    for (int32_t i = 0; i < table.capacity && table.objects; i++) {
        KXObjectBase* object = table.objects[i];
        if (object && object->objectKind != OBJECT_KIND_INSTANCE) KXObjectBase_Free(object);
    }
    ObjectTable_Free();
}

void Script_FreeTables() {
    Code_Function_Clear();
    Code_Constant_FreeAll();
    Options_FreeConstants();
    Script_Free();
    Code_FreeAll();
    Code_Variable_Shutdown();
    StringHandle_FreeTable();
    StringHandle_FreeConstants();
    TextPositions_Free();
    Code_ClearErrors();
    CL_FREE(g_Script.vm.withList.items);
    g_Script.vm.withList = {nullptr, 0, 0};
    VM_DropKeptWithArray();
}
