// Calls of the compiled-code modules into subsystems that are not built yet, under their given names.
// Each section is replaced by an include of its owner's header once that owner exists; the minimal
// stand-ins live in pending_links.cpp, one section per owner, and go with it.
#pragma once
#include <cstdint>

struct RValue;
class CInstance;
class KXObjectBase;
class CCode;
class VMBuffer;

// ---- Landed owners: their own headers -------------------------------------------------------------
#include "script/variable_names.h"  // Code_Variable_Init, _Add, _Lookup, _LoadLocals, _Name and the counts
#include "script/vm.h"              // VM_Run, VMArgs, VMArgCount, VMCodePosition and the running positions
#include "world/object_type.h"      // Object_GetName

// ---- Game world (owner: events, time lines, run commands) ------------------------------------------
// The running event: kind (-1 shader compilation, 100000 time-line moment), number or time step,
// object or time-line index, and action number.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;
const char* Event_GetName(int32_t kind, int32_t number);
const char* TimeLine_GetName(int32_t index);
// Asks the frame loop to end the game (pending run command -100) and returns at once.
void Game_End();

// ---- Application shell ---------------------------------------------------------------------------
// The frame loop's pending run command; -400 stops after an error.
extern int32_t PendingRoom;
void PostQuitToMainWindow();
void IO_Clear();
// The game option that makes every runtime error fatal.
bool Options_AllErrorsFatal();

// ---- Debugger and profiler (owner: networking and debugging) -------------------------------------
// The debugger-connected flag: non-zero while the debugger link is up.
extern int32_t g_DebuggerConnected;
bool Debugger_IsConnected();
// Holds the game at a break until the debugger resumes (0) or sets a step mode (1). Until the link
// exists the pause is g_DebuggerPauseHandler's (null: the game goes on at once).
int32_t Debugger_WaitWhilePaused();
extern int32_t (*g_DebuggerPauseHandler)();
// The debugger's error slot: the text it shows in place of the error dialog; null clears it.
void Debugger_SetErrorText(const char* text);
// The periodic debugger service; records its time in g_DebuggerLastService.
void Debugger_Update();
// True while the debugger evaluates a watch expression.
bool Debugger_EvaluatingWatch();
// The string table the debugger sent with the code it evaluates; null outside an evaluation.
const char* Debugger_WatchString(int32_t index);
// Step state the debug loop reads: mode -1 none, 0 into, 1 over, 2 out; the step's start line,
// source text and call depth; the break request set by the pause command.
extern int64_t g_DebuggerLastService;
extern int32_t g_DebugStepMode;
extern int32_t g_DebugStepLine;
extern const char* g_DebugStepSource;
extern int32_t g_DebugStepDepth;
extern uint8_t g_DebugBreakRequest;

extern bool g_ProfilerOn;
void Profiler_Begin(int32_t kind, int32_t id);
void Profiler_End();
void Profiler_SetSuspended(bool suspended);

// ---- Extensions (owner: platform services) -------------------------------------------------------
int32_t Extension_FindFunctionId(const char* name);
int32_t Extension_GetArgumentCount(int32_t index);

// ---- Object layer (owner: script objects) --------------------------------------------------------
// The object layer's number of a value into out (a real); 0 done, 1 no primitive, 2 exception pending.
int32_t JS_ToNumber(RValue* out, const RValue* value);
// Adds a function object for the function id to the global object as a property of that name.
void JS_AddScriptFunctionToGlobal(const char* name, int32_t functionId);
