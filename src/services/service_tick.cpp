/*
 * Raises a pause event that lasts one step per request, and carries script calls from their
 * posters to the place that runs them. Both halves keep their state in g_Services.kuvo: two pause
 * flags, and a queue id that stays negative until the first post. A posted call lies flat in the
 * queue as script index, argument count, then the arguments, so poster and reader must keep to the
 * same order.
 */
#include "services/service_tick.h"

#include <mutex>
#include <vector>

#include "data/ds_services.h"
#include "graphics/graphics_state.h"
#include "platform/console.h"
#include "port/window.h"
#include "script/runtime_error.h"
#include "services/achievement_cache.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "services/service_positions.h"
#include "services/services_state.h"

namespace {

// Guards both ends of the script-call queue: posters may run on other threads.
std::mutex s_callbackLock;

ServicesKuvoState& State() { return g_Services.kuvo; }

constexpr BuiltinEntry kPauseFocus[] = {
    {"Kuvo_OSPauseEvent", F_OsIsPaused, 0, 0},
    {"os_is_paused", F_OsIsPaused, 0, 0},
    {"window_has_focus", F_WindowHasFocus, 0, 0},
};
// A row added without raising the declared count stops the build here.
static_assert(std::size(kPauseFocus) == kuvo::kPauseFocusCount);

}  // namespace

void KuvoFunctions_Tick() {
    AchievementCache_Process();
    ServicesKuvoState& state = State();
    // The request is tested first, so a new one keeps the event active for another step. Without
    // one, a request raised by tick 1 is ended by tick 2.
    if (state.pauseRequested) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        state.pauseActive = true;
        state.pauseRequested = false;
    } else if (state.pauseActive) {
        DebugConsole->Output("Pause event has been unregistered\n");
        state.pauseActive = false;
    }
}

void PauseEvent_Request() { State().pauseRequested = true; }

void PauseEvent_Set(bool paused) {
    if (paused) {
        State().pauseRequested = true;
        return;
    }
    // Both flags go, since a request left pending would raise the event at the next tick.
    State().pauseRequested = false;
    State().pauseActive = false;
}

bool PauseEvent_Active() { return State().pauseActive; }

void ScriptCallbacks_Post(int32_t script, int32_t argc, const RValue* args) {
    if (script < 0) return;  // the reader takes a negative index for a stray value
    if (argc < 0) argc = 0;
    std::lock_guard<std::mutex> lock(s_callbackLock);
    int32_t& queue = State().callbackQueue;
    // Made under the lock, so two first posters cannot each create a queue.
    if (queue < 0) queue = DsQueue_Create();
    // Each value is a number and a text, where a null text marks a real: script 7 with 3.5 and "a"
    // queues as 7, 2, 3.5, "a".
    DsQueue_EnqueueValues(queue, 2, static_cast<double>(script), static_cast<const char*>(nullptr),
                          static_cast<double>(argc), static_cast<const char*>(nullptr));
    for (int32_t i = 0; i < argc; ++i) {
        const RValue* arg = &args[i];
        if (RValue_Kind(arg) == VALUE_STRING) {
            const char* text = RValue_GetCString(arg);
            // A null text would queue a real 0 instead, so it becomes an empty string.
            DsQueue_EnqueueValues(queue, 1, 0.0, text ? text : "");
        } else {
            DsQueue_EnqueueValues(queue, 1, arg->val.real, static_cast<const char*>(nullptr));
        }
    }
}

void ScriptCallbacks_Process() {
    std::lock_guard<std::mutex> lock(s_callbackLock);
    const int32_t queue = State().callbackQueue;
    if (queue < 0) return;
    while (DsQueue_Size(queue) > 0) {
        RValue head = {};
        DsQueue_Dequeue(queue, &head);
        // A stray value is dropped alone and the next one is tried as an index.
        const bool isIndex = RValue_Kind(&head) == VALUE_REAL && head.val.real >= 0.0;
        const int32_t script = isIndex ? static_cast<int32_t>(head.val.real) : -1;
        RValue_Free(&head);
        if (!isIndex) continue;

        RValue countValue = {};
        DsQueue_Dequeue(queue, &countValue);
        int32_t count = RValue_Kind(&countValue) == VALUE_REAL ? static_cast<int32_t>(countValue.val.real) : 0;
        RValue_Free(&countValue);
        if (count < 0) count = 0;
        std::vector<RValue> arguments(static_cast<size_t>(count));
        for (RValue& argument : arguments) {
            RValue_SetUndefined(&argument);
            DsQueue_Dequeue(queue, &argument);
        }

        RValue result = {};
        RValue_SetUndefined(&result);
        // Cleared for each call so that an earlier error is not reported as this script's, then
        // put back afterwards.
        const bool wasFlagged = g_Script.errors.vmErrorFlag;
        Script_SetVmErrorFlag(false);
        // The arguments are freed here only when the call reports failure.
        if (!Script_Call(script, nullptr, nullptr, count, &result, arguments.empty() ? nullptr : arguments.data())) {
            for (RValue& argument : arguments) RValue_Free(&argument);
        }
        RValue_Free(&result);
        if (g_Script.errors.vmErrorFlag) {
            const RValueString* text = g_Script.errors.Code_LastVMError;
            Code_RuntimeError(text && text->text ? text->text : "", false);
        }
        Script_SetVmErrorFlag(wasFlagged);
    }
}

CL_BUILTIN(F_OsIsPaused) { Result_Real(result, State().pauseActive ? 1.0 : 0.0); }

CL_BUILTIN(F_WindowHasFocus) {
    PortWindow* window = g_Graphics.device.window;
    Result_Real(result, PortWindow_IsActive(window) ? 1.0 : 0.0);
}

std::span<const BuiltinEntry> ServiceTick_PauseFocusRows() { return kPauseFocus; }
