// The instrumenting profiler: marks around engine sections, built-in calls and code build a call tree with
// call counts and microsecond times, fetched by the remote debugger or written as a report file.
#pragma once
#include <cstdint>

class DebugWriter;

// Mark kinds: the id is a built-in function index, a code index or an engine section label.
constexpr int32_t kProfileKindBuiltin = 0;
constexpr int32_t kProfileKindCode = 1;
constexpr int32_t kProfileKindSection = 6;
constexpr int32_t kProfileSectionCount = 27;
constexpr int32_t kProfileSectionDoAStep = 21;

// The stream packs the sibling and child indices of a node into 16 bits each, with 0xFFFF for none, so the
// tree never holds more nodes than that; a mark that would need another node is timed nowhere.
constexpr int32_t kProfilerMaxNodes = 0xFFFF;
// The stream stops taking frames past this many words until the debugger fetches it.
constexpr int32_t kProfilerMaxStreamWords = 1 << 24;

// One node of the call tree; node 0 is the root (key 0).
struct ProfilerNode {
    uint32_t key;  // kind in the top 4 bits, id in the low 28
    int64_t calls;
    int64_t totalTime;
    int32_t firstChild;   // -1 none
    int32_t nextSibling;  // -1 none
    int32_t timeThisFrame;
};

struct ProfilerMark {
    int32_t node;      // -1: the table was full, the mark is timed nowhere
    int32_t previous;  // the node that was current when the mark began
    int64_t start;     // overhead-adjusted
};

// The profiler's record, kept in g_Services.profiler (plain fields and memory-manager blocks).
struct ProfilerState {
    int64_t overhead = 0;  // microseconds spent inside Profiler_Begin this frame
    int64_t lastOverhead = 0;
    ProfilerMark* marks = nullptr;
    int32_t markCount = 0;
    int32_t markCapacity = 0;
    ProfilerNode* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t nodeCapacity = 0;
    bool initialised = false;
    bool enabled = false;
    bool suspended = false;
    bool inFrame = false;
    bool streaming = false;
    bool hasDumpFile = false;
    char* dumpFile = nullptr;
    bool dumpInSaveArea = false;  // a bare name: written into the save area
    char* gamePath = nullptr;
    int64_t lastDumpTime = 0;
    int32_t dumpInterval = 0;
    int32_t frames = 0;
    int64_t frameStart = 0;
    int64_t frameTimeTotal = 0;
    int64_t framePeriodTotal = 0;
    int64_t stepStart = 0;
    int64_t stepTimeTotal = 0;
    int64_t lastStepTime = 0;
    int32_t currentNode = 0;
    int32_t* stream = nullptr;
    int32_t streamCount = 0;
    int32_t streamCapacity = 0;
};

// Starts the profiler. With a dump file it is enabled at once and reports there (a name without a folder
// is written into the save area); without one it streams frames for the debugger and waits to be enabled.
// gamePath is the data file the report names.
void Profiler_Init(const char* dumpFile, int32_t intervalSeconds, const char* gamePath);
void Profiler_Free();
void Profiler_SetEnabled(bool enabled);
void Profiler_SetSuspended(bool suspended);
bool Profiler_IsEnabled();

void Profiler_FrameBegin();
void Profiler_FrameEnd();
void Profiler_StepBegin();
void Profiler_StepEnd();
// Only while a frame is profiled (g_Script.run.profilerOn); otherwise they do nothing.
void Profiler_Begin(int32_t kind, int32_t id);
void Profiler_End();
// The overhead of the last profiled frame, which the frame leaves out of the time it used.
int64_t Profiler_LastOverhead();

// Writes the accumulated tree and stream for the debugger's status answer; then everything is reset.
void Profiler_WriteToDebugger(DebugWriter& out);
// Writes the report when the profiler has a dump file; Profiler_Dump writes it now.
void Profiler_DumpIfDue();
void Profiler_Dump();

// Fills the script and graphics layers' profiler slots.
void Profiler_Install();
