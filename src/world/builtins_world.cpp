// The world's built-ins of the miscellaneous family: performing events and the calling instance's
// alarms.
#include "world/builtins_world.h"

#include <climits>
#include <cstdint>

#include "script/instance.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"

namespace {

// Hands script requests for events and alarms on to the event and alarm functions, with the
// arguments read as integers. The event calls leave the result untouched; only reading an alarm
// writes it, with -1 when there is no calling instance.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventUserBase = 10;

}  // namespace

// ---- Events ------------------------------------------------------------------------------------

CL_BUILTIN(F_EventInherited) {
    // Starts from the object whose event is running, not from self's own type, which would lead to
    // the same parent again from inside the parent's event.
    CObject* running = ObjectTypeTable_Find(g_Script.run.eventObject);
    if (!running || !Object_Exists(running->parent)) return;
    PerformEvent_Object(self, other, running->parent, g_Script.run.eventType, g_Script.run.eventNumber);
}

CL_BUILTIN(F_EventPerform) {
    PerformEvent_Instance(self, other, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_EventUser) {
    int32_t user = Arg_Int32(argc, args, 0);
    // Tested before the addition, which would overflow a signed integer. User event 3 becomes
    // number 13 of event type 7.
    if (user > INT32_MAX - kEventUserBase) return;  // no event has such a number
    PerformEvent_Instance(self, other, kEventOther, user + kEventUserBase);
}

CL_BUILTIN(F_EventPerformObject) {
    PerformEvent_Object(self, other, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                        Arg_Int32(argc, args, 2));
}

// ---- Alarms ------------------------------------------------------------------------------------

CL_BUILTIN(F_AlarmSet) {
    if (self) Instance_SetAlarm(self, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_AlarmGet) {
    Result_Real(result, self ? Instance_GetAlarm(self, Arg_Int32(argc, args, 0)) : -1);
}
