// The runner's side of the remote debugger around its commands: the connection, the paused game and the
// step state, the frame statistics the status answer averages, and holding the game while it is paused.
#pragma once
#include <cstdint>

class CInstance;

// The link's record, kept in g_Services.debugger.
struct DebuggerLinkState {
    bool serverRunning = false;  // the debug server is open
    class kxServer* server = nullptr;  // debug_server.cpp
    bool waitingForDebugger = false;   // a fresh game is held until a debugger comes, or the wait ends
    int64_t waitSince = 0;             // microseconds
    int32_t pingSocket = -1;           // the socket-table slot that pings a configured debugger address
    int64_t lastPing = 0;              // microseconds
    bool connected = false;
    bool paused = false;
    bool sleep = true;            // the frame sleeps between frames (status flags bit 1 clears it)
    int32_t pickedInstance = -1;  // id of the instance last clicked while paused
    bool pickButtonDown = false;  // the left button as the last pick saw it
    float fpsSum = 0;
    int32_t fpsFrames = 0;
    char* pendingMessage = nullptr;  // the last runtime error report, sent once while paused
    CInstance* watchSelf = nullptr;  // the private instance watches run on when no code is paused
    struct DebuggerKeepAlive* keepAlive = nullptr;  // the thread that answers the debugger during a dialog
    // A resume the keep-alive thread took: the main window comes to the front once the thread has ended
    // (written by that thread, read by the main thread after joining it).
    bool raiseWhenDialogEnds = false;
    // Answers the debugger was given references in (arrays and script objects), by handle.
    struct Reference* references = nullptr;
    int32_t referenceCount = 0;
    int32_t referenceCapacity = 0;
    uint32_t referenceGeneration = 1;
};

void Debugger_SetConnected(bool connected);
bool Debugger_LinkConnected();
void Debugger_SetPaused(bool paused);
bool Debugger_IsPaused();
// Whether the frame waits for its due time: the debugger can switch the wait off.
bool Debugger_SleepEnabled();
// The step command: stops again where the interpreter's step mode says (0 into, 1 over, 2 out).
void Debugger_Step(int32_t mode);
// Holds the game at a break or an error while a debugger is connected: 1 when a step was asked for,
// 0 when the game was resumed.
int32_t Debugger_WaitWhilePaused();
// The text of the last runtime error report; null clears it.
void Debugger_SetPendingMessage(const char* text);
// The frame's share of the status answer's average (not counted while paused).
void Debugger_CountFrame(float fpsReal);
// The frame statistics' average since the last call (0 with no frame), then reset.
int32_t Debugger_TakeAverageFps();
// Reads and answers the debugger's packets waiting on its connection (nothing while no server runs).
void Debugger_Poll();
// The per-frame service: the debugger's packets with the breakpoints taken out of the code, the release
// of a game that waited for the debugger, the frame statistics.
void Debugger_Update();
// Around a dialog that holds the main thread: a thread answers the debugger every 16 milliseconds until
// the dialog ends. The main thread touches nothing of the link in between; Stop joins the thread. What
// only the main thread may do waits for it: the window raised by a resume comes to the front when the
// dialog ends, while images (the device's context) and watches (game code) are answered as unavailable.
void Debugger_StartKeepAlive();
void Debugger_StopKeepAlive();
// Whether the caller is the keep-alive thread.
bool Debugger_OnKeepAliveThread();
// Frees the link's blocks and references.
void Debugger_Free();
