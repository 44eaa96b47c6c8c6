// Game instances as script objects.
#include "script/instance.h"
#include "script/slots.h"

#include <cmath>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/instance_map.h"
#include "script/js_setup.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

namespace {

void EmptyLink(InstanceLink& link) {
    link.next = &link;
    link.previous = &link;
    link.owner = nullptr;
}

}  // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList)
    : KXObjectBase(g_Script.variables.instanceVariableCount, static_cast<int32_t>(VALUE_UNSET)) {
    // Without numbered slots the instance keeps its variables in its list, which must then exist from
    // the start: the saved record holds the list exactly when the instance has one.
    if (slotCount == 0 && !properties) properties = new CVariableList();
    EmptyLink(collisionCheckLink);
    EmptyLink(movedLink);
    EmptyLink(withLink);
    for (int32_t& timer : i_timer) timer = -1;
    g_ScriptSlots.instanceJoinWorld(this, objectIndex, addToObjectList);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    tableIndex = ObjectTable_Add(this);
    if (g_Script.objects.objectLayerOn) JS_AddInstanceAccessors(this);
    objectKind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance() {
    g_ScriptSlots.instanceLeaveWorld(this);
    if (tableIndex != -1) ObjectTable_Remove(tableIndex);
    tableIndex = -1;
}

void CInstance::SetId(int32_t id, bool updateMap) {
    if (updateMap) InstanceIdMap_Remove(this);
    i_id = id;
    if (updateMap) InstanceIdMap_Add(this);
}

void Instance_DeleteAll() { InstanceIdMap_DeleteAll(); }
