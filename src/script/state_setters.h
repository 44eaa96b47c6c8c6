// The functions through which other layers set fields of g_Script; they read the record directly.
#pragma once
#include <cstdint>

#include "script/script_state.h"

// The running event: its kind, number or time step, and object or time-line index.
inline void Script_SetEvent(int32_t type, int32_t number, int32_t object) {
    g_Script.run.eventType = type;
    g_Script.run.eventNumber = number;
    g_Script.run.eventObject = object;
}
inline void Script_SetEventType(int32_t type) { g_Script.run.eventType = type; }
inline void Script_SetEventNumber(int32_t number) { g_Script.run.eventNumber = number; }
inline void Script_SetEventObject(int32_t object) { g_Script.run.eventObject = object; }
// The frame loop's pending run command (a room index or one of the negative commands).
inline void Script_SetPendingRoom(int32_t room) { g_Script.run.PendingRoom = room; }
// The built-in being called, which the argument helpers read.
inline void Script_SetCurrentBuiltin(BuiltinFunction* function) { g_Script.builtins.CurrentBuiltin = function; }
inline void Script_SetErrorOccurred(bool occurred) { g_Script.errors.errorOccurred = occurred; }
// error_last takes a new reference to the text's record and releases the one it held.
inline void Script_SetErrorLast(RValueString* record) {
    RValueString_AddRef(record);
    RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast);
    g_Script.errors.Code_ErrorLast = record;
}
// Raised by the interpreter's errors; a debugger watch or a service callback clears it before its run and reads
// it after.
inline void Script_SetVmErrorFlag(bool flagged) { g_Script.errors.vmErrorFlag = flagged; }
// The context the interpreter runs in, given back to a paused run after a debugger watch ran in its place.
inline void Script_SetCurrentContext(VMExecContext* context) { g_Script.vm.VMCurrentContext = context; }
// The shader whose failed compile is being reported (null: none) and whether its fragment stage failed.
inline void Script_SetShaderError(const char* name, bool fragment) {
    g_Script.errors.shaderName = name;
    g_Script.errors.shaderFragment = fragment;
}
inline void Script_SetTrace(bool trace) { g_Script.vm.trace = trace; }
// Profiling this frame: every mark site tests it before calling the profiler.
inline void Script_SetProfilerOn(bool on) { g_Script.run.profilerOn = on; }
// The debugger link's state the interpreter's debug loop reads.
inline void Script_SetDebuggerConnected(bool connected) { g_Script.run.debuggerConnected = connected ? 1 : 0; }
inline void Script_SetDebugStep(int32_t mode, int32_t line, const char* source, int32_t depth) {
    g_Script.run.debugStepMode = mode;
    g_Script.run.debugStepLine = line;
    g_Script.run.debugStepSource = source;
    g_Script.run.debugStepDepth = depth;
}
inline void Script_SetDebugBreakRequest(bool request) { g_Script.run.debugBreakRequest = request ? 1 : 0; }
inline void Script_SetDebuggerLastService(int64_t time) { g_Script.run.debuggerLastService = time; }
inline void Script_SetObjectLayerOn(bool on) { g_Script.objects.objectLayerOn = on; }
// The loaded game's settings, set by the chunk readers before any code runs.
inline void Script_SetNewLayout(bool newLayout) { g_Script.variables.newLayout = newLayout; }
inline void Script_SetVariableCounts(int32_t globals, int32_t instances, int32_t locals) {
    g_Script.variables.globalVariableCount = globals;
    g_Script.variables.instanceVariableCount = instances;
    g_Script.variables.localVariableMax = locals;
}
inline void Script_SetUninitialisedVariableOption(bool isError) {
    g_Script.variables.uninitialisedVariableOption = isError;
}
// The global object, which holds the global variables and heads the scope chain (null: none).
inline void Script_SetGlobalObject(KXObjectBase* global) {
    g_Script.globals.GlobalObject = global;
    g_Script.globals.ScopeChain = global;
}
// The loaded file's code entries (whether it holds compiled code at all) and its string table's texts,
// handed down by the chunk readers; the blocks stay the reader's.
inline void Script_SetCodeTable(const CodeChunkEntry* entries, int32_t count, bool present) {
    g_Script.loaded.codeEntries = entries;
    g_Script.loaded.codeCount = count;
    g_Script.loaded.codePresent = present;
}
inline void Script_SetStringTable(const char* const* texts, int32_t count) {
    g_Script.loaded.strings = texts;
    g_Script.loaded.stringCount = count;
}
// The debug-information file's code table and the file it points into, handed down by its reader; the
// file stays the reader's.
inline void Script_SetDebugCodeTable(uint8_t* image, uint32_t size, const uint8_t* entries, uint32_t count) {
    g_Script.loaded.debugImage = image;
    g_Script.loaded.debugSize = size;
    g_Script.loaded.debugCodes = entries;
    g_Script.loaded.debugCodeCount = count;
}
// What the general header and the options say, handed down again whenever either changes.
inline void Script_SetLoadedGame(const LoadedGameInfo& game) { g_Script.loaded.game = game; }
