// The debugger link's state: connection, pause and step, the frame statistics, the pending error text,
// and holding the game while it is paused.
#include "services/debugger_link.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "services/debug_server.h"
#include "services/debugger_views.h"
#include "services/debugger_watch.h"
#include "services/debugger_world.h"
#include "services/services_state.h"
#include "services/slots.h"
#include "services/profiler.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/timing.h"
#include "port/slots.h"
#include "script/breakpoints.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/vm.h"
#include "world/world_state.h"

namespace {

DebuggerLinkState& Link() { return g_Services.debugger; }

// Set on the keep-alive thread only.
thread_local bool t_keepAliveThread = false;

void ClearStep() {
    Script_SetDebugBreakRequest(false);
    Script_SetDebugStep(-1, -1, nullptr, 0);
}

}  // namespace

void Debugger_SetConnected(bool connected) {
    Link().connected = connected;
    Script_SetDebuggerConnected(connected);
    OutputConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        Link().sleep = true;
        Profiler_SetEnabled(false);
        VM_ClearBreakpoints();
        Debugger_SetPaused(false);
        Debug_ClearReferences();
    }
}

bool Debugger_LinkConnected() { return Link().connected; }

void Debugger_SetPaused(bool paused) {
    Profiler_SetSuspended(paused);
    Link().paused = paused;
    ClearStep();
    if (!paused) {
        Debug_ClearReferences();
        // The window belongs to the main thread: during a dialog it comes to the front when the dialog ends.
        if (t_keepAliveThread) Link().raiseWhenDialogEnds = true;
        else g_ServicesSlots.bringToFront();
    }
}

bool Debugger_IsPaused() { return Link().paused; }

bool Debugger_SleepEnabled() { return Link().sleep; }

void Debugger_Step(int32_t mode) {
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (context && context->codeBytes) {
        const char* source = context->running ? context->running->errorText : context->sourceText;
        const VMBuffer* lines = context->running ? context->running->lineTable : context->lineTable;
        // Held code stands at the start of its next instruction; lines are keyed by the offset just past an
        // instruction's word, as the debug loop looks them up, so a step from a line's first instruction
        // leaves that line rather than stopping again inside it.
        int32_t line = source ? Code_LineFromPC(Code_FindLineEntry(lines, context->pc + 4), source, nullptr) : -1;
        Script_SetDebugStep(mode, line, source, context->callDepth);
    } else {
        Script_SetDebugStep(mode, -1, nullptr, 0);
    }
    Link().paused = false;
}

int32_t Debugger_WaitWhilePaused() {
    // A break inside a watch expression does not hold the game: the debugger is waiting for its answer.
    if (Debug_EvaluatingWatch()) return 0;
    // A step still under way when a breakpoint holds the game ends here.
    ClearStep();
    Link().paused = true;
    while (Link().connected) {
        if (int32_t picked = Debugger_PickInstance(); picked != -2) Link().pickedInstance = picked;
        Script_SetDebuggerLastService(Timing_Microseconds());
        ProcessMessages();
        Debugger_Poll();
        if (g_Script.run.debugStepMode >= 0) return 1;
        if (!Link().paused) return 0;
        Timing_Sleep(1000);
    }
    // The debugger went away: the game goes on.
    Link().paused = false;
    return 0;
}

void Debugger_SetPendingMessage(const char* text) {
    CL_FREE(Link().pendingMessage);
    Link().pendingMessage = nullptr;
    if (text) {
        size_t n = strlen(text) + 1;
        Link().pendingMessage = static_cast<char*>(CL_ALLOC(n));
        memcpy(Link().pendingMessage, text, n);
    }
}

void Debugger_CountFrame(float fpsReal) {
    if (Link().paused) return;
    Link().fpsSum += fpsReal;
    Link().fpsFrames++;
}

int32_t Debugger_TakeAverageFps() {
    DebuggerLinkState& link = Link();
    int32_t average = link.fpsFrames > 0 ? static_cast<int32_t>(link.fpsSum / static_cast<float>(link.fpsFrames)) : 0;
    link.fpsSum = 0;
    link.fpsFrames = 0;
    return average;
}

void Debugger_Poll() { DebugServer_Poll(); }

void Debugger_Update() {
    Script_SetDebuggerLastService(Timing_Microseconds());
    // A watch expression runs inside a command: the link is not serviced again from within it.
    if (!Link().serverRunning || Debug_EvaluatingWatch()) return;
    VM_DisarmBreakpoints();
    Debugger_Poll();
    VM_ArmBreakpoints();
    DebugServer_ReleaseIfNoDebugger();
    PingIP();
    if (!Link().paused) g_ServicesSlots.startFirstRoom();
    if (Link().paused) {
        if (int32_t picked = Debugger_PickInstance(); picked != -2) Link().pickedInstance = picked;
        return;
    }
    Debugger_CountFrame(g_World.variables.fpsReal);
}

struct DebuggerKeepAlive {
    std::thread thread;
    std::atomic<bool> stop{false};
};

void Debugger_StartKeepAlive() {
    Profiler_SetSuspended(true);
    if (!Link().connected || Link().keepAlive) return;
    Script_SetDebugBreakRequest(false);
    auto* keepAlive = new DebuggerKeepAlive;
    keepAlive->thread = std::thread([keepAlive] {
        t_keepAliveThread = true;
        while (!keepAlive->stop.load()) {
            Debugger_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    Link().keepAlive = keepAlive;
}

void Debugger_StopKeepAlive() {
    Profiler_SetSuspended(false);
    DebuggerKeepAlive* keepAlive = Link().keepAlive;
    if (!keepAlive) return;
    keepAlive->stop.store(true);
    keepAlive->thread.join();
    delete keepAlive;
    Link().keepAlive = nullptr;
    if (Link().raiseWhenDialogEnds) {
        Link().raiseWhenDialogEnds = false;
        g_ServicesSlots.bringToFront();
    }
}

bool Debugger_OnKeepAliveThread() { return t_keepAliveThread; }

void Debugger_Free() {
    if (Link().keepAlive) Debugger_StopKeepAlive();
    Debug_ClearReferences();
    Debug_FreeWatchState();
    Debugger_SetPendingMessage(nullptr);
}
