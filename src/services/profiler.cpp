// The instrumenting profiler: the call tree, the per-frame stream for the debugger and the report file.
#include "services/profiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "services/debugger_packet.h"
#include "services/services_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/os_type.h"
#include "platform/sandbox.h"
#include "platform/timing.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/state_setters.h"

namespace {

// The record is reset in place, so this reference stays valid across Profiler_Init and
// Profiler_Free; the blocks it points to do not.
ProfilerState& P() { return g_Services.profiler; }

// Indexed by section id, so the order is fixed: entry 21, "DoAStep", must stay at
// kProfileSectionDoAStep.
constexpr const char* kSectionLabels[kProfileSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// Indexed by the OS type number, for instance 6 for "Linux". Profiler_Dump checks the range before
// it looks here.
constexpr const char* kOsNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                    "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                    "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};

// Section 21 gives 0x60000015. The mask keeps an id from running into the kind bits. Built-in 0
// has key 0 just like the root, but ChildOf compares only children and the report skips node 0, so
// the two are not confused there.
uint32_t MakeKey(int32_t kind, int32_t id) {
    return (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}
int32_t KeyKind(uint32_t key) { return static_cast<int32_t>(key >> 28); }
int32_t KeyId(uint32_t key) { return static_cast<int32_t>(key & 0x0FFFFFFFu); }

// The caller owns the copy; Profiler_Free releases the ones kept in the record.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(CL_ALLOC(n));
    memcpy(copy, text, n);
    return copy;
}

// Empties the table and makes the root again.
void ResetNodes() {
    // Only the counts go back; the blocks keep their size for the next tree. The node block must
    // already exist, because the root is written into it.
    P().nodeCount = 1;
    P().nodes[0] = ProfilerNode{0, 0, 0, -1, -1, 0};
    P().currentNode = 0;
    P().markCount = 0;
}

// Index of a new node, or -1 when the table holds all the nodes the stream can name.
int32_t AddNode(uint32_t key) {
    ProfilerState& p = P();
    // The highest index handed out is 0xFFFE, which leaves 0xFFFF free to mean none in the stream.
    if (p.nodeCount >= kProfilerMaxNodes) return -1;
    if (p.nodeCount == p.nodeCapacity) {
        // Doubles from 128 up to 32768, then stops at 65535 instead of 65536.
        p.nodeCapacity = std::min(p.nodeCapacity * 2, kProfilerMaxNodes);
        // The block may move here, so a node reference taken before this call is stale afterwards.
        // That is why nodes are linked by index.
        p.nodes = static_cast<ProfilerNode*>(
            CL_REALLOC(p.nodes, static_cast<size_t>(p.nodeCapacity) * sizeof(ProfilerNode)));
    }
    // The new node is not linked to anything yet; ChildOf does that.
    p.nodes[p.nodeCount] = ProfilerNode{key, 0, 0, -1, -1, 0};
    return p.nodeCount++;
}

// The child of the current node with the key, made (and linked last) when missing.
int32_t ChildOf(int32_t parent, uint32_t key) {
    ProfilerState& p = P();
    int32_t last = -1;
    // A linear walk over the siblings. It runs inside the span Profiler_Begin books as overhead,
    // so a wide node does not inflate the measured times.
    for (int32_t child = p.nodes[parent].firstChild; child >= 0; child = p.nodes[child].nextSibling) {
        if (p.nodes[child].key == key) return child;
        last = child;
    }
    int32_t made = AddNode(key);
    // With the table full the tree is left as it was, and Profiler_Begin records a mark without a
    // node.
    if (made < 0) return -1;
    if (last < 0) p.nodes[parent].firstChild = made;
    else p.nodes[last].nextSibling = made;
    return made;
}

// Makes sure the given number of words fits, without claiming them; the caller advances
// streamCount. The capacity must be above zero for the doubling to end, which Profiler_Init sees
// to when streaming.
bool StreamRoom(int64_t words) {
    ProfilerState& p = P();
    int64_t needed = p.streamCount + words;
    if (needed > kProfilerMaxStreamWords) return false;
    if (needed > p.streamCapacity) {
        int64_t capacity = p.streamCapacity;
        while (capacity < needed) capacity *= 2;
        p.streamCapacity = static_cast<int32_t>(std::min<int64_t>(capacity, kProfilerMaxStreamWords));
        p.stream = static_cast<int32_t*>(CL_REALLOC(p.stream, static_cast<size_t>(p.streamCapacity) * 4));
    }
    return true;
}

// Appends one frame: frame time, step time and node count, then three words per node for its id,
// its time and its links. The per-frame times are cleared on every path.
void StreamFrame(int64_t frameTime) {
    ProfilerState& p = P();
    // Three words of header plus three per node, so a tree of 10 nodes needs 33. Checked up front,
    // so a frame goes in whole or not at all.
    if (!StreamRoom(3 * static_cast<int64_t>(p.nodeCount) + 3)) {
        // A frame that is left out must still clear its times, or they would be added to the next
        // one streamed.
        for (int32_t i = 0; i < p.nodeCount; ++i) p.nodes[i].timeThisFrame = 0;
        return;
    }
    p.stream[p.streamCount++] = static_cast<int32_t>(frameTime);
    p.stream[p.streamCount++] = static_cast<int32_t>(p.lastStepTime);
    p.stream[p.streamCount++] = p.nodeCount;
    // A lone root gets no node words, so a reader must take a count of 1 to mean that none follow.
    // Profiler_WriteToDebugger treats its tree the same way.
    if (p.nodeCount <= 1) {
        p.nodes[0].timeThisFrame = 0;
        return;
    }
    for (int32_t i = 0; i < p.nodeCount; ++i) {
        ProfilerNode& node = p.nodes[i];
        // Kind and id in decimal: section 21 is sent as 600021.
        p.stream[p.streamCount++] = KeyKind(node.key) * 100000 + KeyId(node.key);
        p.stream[p.streamCount++] = node.timeThisFrame;
        node.timeThisFrame = 0;
        // Indices are below 0xFFFF, so -1 alone fills a field with ones.
        uint32_t packed = (static_cast<uint32_t>(node.nextSibling) << 16) | (static_cast<uint32_t>(node.firstChild) & 0xFFFFu);
        // With next sibling 5 and no child the word is 0x0005FFFF.
        p.stream[p.streamCount++] = static_cast<int32_t>(packed);
    }
}

__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so it is limited to the 511
    // characters that line can hold. A longer piece is cut, and a failed format adds nothing.
    if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// Gives null when a key has no name, which the report prints as "<?>". The text stays owned by the
// table it came from.
const char* EntryName(uint32_t key) {
    int32_t kind = KeyKind(key), id = KeyId(key);
    if (kind == kProfileKindSection) return id < kProfileSectionCount ? kSectionLabels[id] : nullptr;
    if (kind == kProfileKindCode) {
        // Marks name codes by their code index, which the list of all codes carries.
        for (const CCode* code = g_Script.code.firstCode; code; code = code->next) {
            if (code->index == id) return code->name;
        }
        return nullptr;
    }
    if (kind == kProfileKindBuiltin) {
        BuiltinFunction* function = Code_Function_Get(id);
        return function ? function->name : nullptr;
    }
    return nullptr;
}

}  // namespace

void Profiler_Init(const char* dumpFile, int32_t intervalSeconds, const char* gamePath) {
    // Releases the blocks of an earlier start; resetting the record first would lose their
    // pointers.
    Profiler_Free();
    ProfilerState& p = P();
    p = ProfilerState{};
    p.hasDumpFile = dumpFile != nullptr;
    p.initialised = true;
    // Streaming and the report file exclude each other: the dump file alone decides which one this
    // run uses.
    p.streaming = dumpFile == nullptr;
    p.dumpInterval = intervalSeconds;
    p.markCapacity = 10;
    p.marks = static_cast<ProfilerMark*>(CL_ALLOC(static_cast<size_t>(p.markCapacity) * sizeof(ProfilerMark)));
    p.nodeCapacity = 128;
    p.nodes = static_cast<ProfilerNode*>(CL_ALLOC(static_cast<size_t>(p.nodeCapacity) * sizeof(ProfilerNode)));
    ResetNodes();
    p.gamePath = CopyText(gamePath ? gamePath : "");
    Script_SetProfilerOn(false);
    if (p.streaming) {
        p.streamCapacity = 32768;
        p.stream = static_cast<int32_t*>(CL_ALLOC(static_cast<size_t>(p.streamCapacity) * 4));
    } else {
        p.enabled = true;
        // "out.txt" goes to the save area, while "./out.txt" has a slash and is used as it stands.
        p.dumpInSaveArea = strchr(dumpFile, '/') == nullptr;
        p.dumpFile = CopyText(dumpFile);
    }
}

void Profiler_Free() {
    ProfilerState& p = P();
    CL_FREE(p.marks);
    CL_FREE(p.nodes);
    CL_FREE(p.stream);
    CL_FREE(p.dumpFile);
    CL_FREE(p.gamePath);
    // Clears the freed pointers along with the flags, so a second call does not release the same
    // blocks again.
    p = ProfilerState{};
    Script_SetProfilerOn(false);
}

void Profiler_SetEnabled(bool enabled) {
    P().enabled = enabled;
    // Switching off works at once, even inside a frame. Switching on waits for
    // Profiler_FrameBegin, so measuring does not start halfway through a frame.
    if (!enabled) Script_SetProfilerOn(false);
}

// Kept apart from enabled, so ending a suspension does not turn on a profiler that was off.
void Profiler_SetSuspended(bool suspended) {
    P().suspended = suspended;
    if (suspended) Script_SetProfilerOn(false);
}

bool Profiler_IsEnabled() { return P().initialised && P().enabled; }

int64_t Profiler_LastOverhead() { return P().lastOverhead; }

void Profiler_FrameBegin() {
    ProfilerState& p = P();
    if (!p.initialised || !p.enabled || p.suspended) {
        Script_SetProfilerOn(false);
        // Forgets the last start, so the time spent switched off is not counted as a frame period.
        p.frameStart = 0;
        return;
    }
    Script_SetProfilerOn(true);
    p.inFrame = true;
    // Saved before the counter is cleared, since Profiler_LastOverhead reports the finished frame.
    p.lastOverhead = p.overhead;
    p.overhead = 0;
    // Drops marks left over when profiling was switched off in mid-frame, because
    // Profiler_FrameEnd returns early in that case.
    p.markCount = 0;
    p.currentNode = 0;
    int64_t now = Timing_Microseconds();
    // Measured from start to start, so it includes waiting between frames. The first frame after a
    // pause has no earlier start and adds nothing.
    if (p.frameStart) p.framePeriodTotal += now - p.frameStart;
    p.frameStart = now;
}

// Steps down to the child of the current node and remembers the way back. The time spent here is
// added to overhead, which Profiler_End later takes out of every mark still open around this one.
void Profiler_Begin(int32_t kind, int32_t id) {
    if (!g_Script.run.profilerOn) return;
    ProfilerState& p = P();
    int64_t t0 = Timing_Microseconds();
    int32_t node = ChildOf(p.currentNode, MakeKey(kind, id));
    if (p.markCount == p.markCapacity) {
        // Doubled, not grown by a fixed step: deep recursion copies the list a few times, not once per level.
        p.markCapacity = p.markCapacity > 0 ? p.markCapacity * 2 : 10;
        p.marks = static_cast<ProfilerMark*>(
            CL_REALLOC(p.marks, static_cast<size_t>(p.markCapacity) * sizeof(ProfilerMark)));
    }
    // Pushed even when no node could be made, so that each Profiler_End still pops its own mark.
    ProfilerMark& mark = p.marks[p.markCount++];
    mark.node = node;
    mark.previous = p.currentNode;
    // With the table full the current node stays, and marks nested inside are looked up under it
    // instead.
    if (node >= 0) p.currentNode = node;
    int64_t t1 = Timing_Microseconds();
    p.overhead += t1 - t0;
    // With t1 = 1000 and 10 of overhead so far, start is 990. If nested marks add 5 and the end
    // comes at 1100, Profiler_End gets 1100 - (15 + 990) = 95: the 100 that passed less those 5.
    mark.start = t1 - p.overhead;
}

void Profiler_End() {
    if (!g_Script.run.profilerOn) return;
    ProfilerState& p = P();
    int64_t t = Timing_Microseconds();
    // An end without an open mark is ignored, so an unmatched call cannot push the count below
    // zero.
    if (p.markCount == 0) return;
    const ProfilerMark& mark = p.marks[--p.markCount];
    if (mark.node >= 0) {
        ProfilerNode& node = p.nodes[mark.node];
        int64_t elapsed = t - (p.overhead + mark.start);
        node.calls++;
        // Includes the time of nested marks. A recursive call has its own node below the outer
        // one, so its time is in both.
        node.totalTime += elapsed;
        node.timeThisFrame += static_cast<int32_t>(elapsed);
    }
    p.currentNode = mark.previous;
}

void Profiler_StepBegin() {
    if (!g_Script.run.profilerOn) return;
    ProfilerState& p = P();
    // Overhead is taken off here and again at the end, so only what marks cost during the step is
    // left out.
    p.stepStart = Timing_Microseconds() - p.overhead;
    p.lastStepTime = 0;
    Profiler_Begin(kProfileKindSection, kProfileSectionDoAStep);
}

void Profiler_StepEnd() {
    if (!g_Script.run.profilerOn) return;
    ProfilerState& p = P();
    // Pops the newest open mark, so marks begun inside the step must have ended by now for this to
    // close the step's own section.
    Profiler_End();
    p.lastStepTime = Timing_Microseconds() - p.overhead - p.stepStart;
    p.stepTimeTotal += p.lastStepTime;
}

void Profiler_FrameEnd() {
    ProfilerState& p = P();
    // Cleared before the early return; otherwise a frame switched off halfway would keep
    // Profiler_WriteToDebugger answering 0.
    p.inFrame = false;
    if (!g_Script.run.profilerOn) return;
    // Marks left open by an early return close here, so the next frame starts at the root.
    while (p.markCount > 0) Profiler_End();
    p.frames++;
    int64_t now = Timing_Microseconds();
    int64_t frameTime = now - p.frameStart - p.overhead;
    p.frameTimeTotal += frameTime;
    if (p.streaming) StreamFrame(frameTime);
    else for (int32_t i = 0; i < p.nodeCount; ++i) p.nodes[i].timeThisFrame = 0;
    // An interval of 0 or less turns off the periodic report; Profiler_DumpIfDue can still write
    // one.
    if (p.hasDumpFile && p.dumpInterval > 0) {
        // The first profiled frame only starts the clock, so the first report comes a full
        // interval later.
        if (p.lastDumpTime == 0) p.lastDumpTime = now;
        if (now - p.lastDumpTime > static_cast<int64_t>(p.dumpInterval) * 1000000) {
            Profiler_Dump();
            // Read again after the report, so the time spent writing does not count towards the
            // next interval.
            p.lastDumpTime = Timing_Microseconds();
        }
    }
    // Off between frames, so marks made outside a frame are not recorded.
    Script_SetProfilerOn(false);
}

void Profiler_WriteToDebugger(DebugWriter& out) {
    ProfilerState& p = P();
    // A single 0 is the whole answer when there is nothing to send or a frame is still open. The
    // reset below would otherwise pull the tree from under its open marks.
    if (!p.initialised || p.inFrame || p.frames == 0) {
        out.I32(0);
        return;
    }
    out.I32(p.frames);
    out.F32(static_cast<float>(p.frameTimeTotal) / 1000.0f);
    out.F32(static_cast<float>(p.stepTimeTotal) / 1000.0f);
    out.F32(static_cast<float>(p.framePeriodTotal) / 1000.0f);
    out.I32(p.nodeCount);
    if (p.nodeCount > 1) {
        for (int32_t i = 0; i < p.nodeCount; ++i) {
            const ProfilerNode& node = p.nodes[i];
            out.U32(static_cast<uint32_t>(KeyKind(node.key) * 100000 + KeyId(node.key)));
            out.U32(static_cast<uint32_t>(node.calls));
            out.U32(static_cast<uint32_t>(node.totalTime));
            out.I32(node.firstChild);
            out.I32(node.nextSibling);
        }
    }
    if (p.streaming) {
        out.U32(1);
        out.Raw(p.stream, static_cast<size_t>(p.streamCount) * 4);
        // The streamed links are indices into the current tree, so stream and tree are emptied in
        // the same call.
        p.streamCount = 0;
    } else {
        out.U32(0);
    }
    p.frames = 0;
    p.frameTimeTotal = p.stepTimeTotal = p.framePeriodTotal = 0;
    ResetNodes();
}

// Does not look at the interval; Profiler_FrameEnd handles that.
void Profiler_DumpIfDue() {
    if (P().initialised && P().hasDumpFile && P().dumpFile) Profiler_Dump();
}

// Nothing is reset here, so each report covers the whole run so far and replaces the one before
// it.
void Profiler_Dump() {
    ProfilerState& p = P();
    if (!p.dumpFile) return;
    // A bare name is kept in the save area: the log names the file there.
    char savePath[kLoadSavePathSize] = {};
    if (p.dumpInSaveArea) LoadSave_ResolveWritePath(savePath, sizeof savePath, p.dumpFile);
    DebugConsole->Output("Dumping profile data to %s\n", savePath[0] ? savePath : p.dumpFile);
    struct Entry {
        uint32_t key;
        int64_t calls;
        int64_t total;
    };
    // Flattens the tree: a function called from several places has several nodes but gets one row,
    // with calls and times added up.
    std::vector<Entry> merged;
    for (int32_t i = 1; i < p.nodeCount; ++i) {
        const ProfilerNode& node = p.nodes[i];
        auto found = std::find_if(merged.begin(), merged.end(), [&](const Entry& e) { return e.key == node.key; });
        if (found == merged.end()) {
            merged.push_back({node.key, node.calls, node.totalTime});
        } else {
            found->calls += node.calls;
            found->total += node.totalTime;
        }
    }
    // Longest total first; equal totals keep the order in which their keys were first met in the
    // node table.
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    int32_t os = KuvoFunctions_GetOSType();
    const char* osName = os >= 0 && os < static_cast<int32_t>(std::size(kOsNames)) ? kOsNames[os] : "?";
    // With no frame profiled yet the averages are 0 rather than a division by zero.
    double frames = p.frames;
    double frameMs = static_cast<double>(p.frameTimeTotal) / 1000.0;
    double stepMs = static_cast<double>(p.stepTimeTotal) / 1000.0;
    std::string report;
    Append(report, "%s (%s)\n\n", p.gamePath ? p.gamePath : "", osName);
    Append(report, "%-30s %d\n", "Frame Count:", p.frames);
    Append(report, "%-30s %d\n", "Frame total ms:", static_cast<int32_t>(frameMs));
    Append(report, "%-30s %.2f\n", "Average frame time(ms):", frames > 0 ? frameMs / frames : 0.0);
    Append(report, "%-30s %.2f\n", "Average step time(ms):", frames > 0 ? stepMs / frames : 0.0);
    Append(report, "\n");
    Append(report, "%-50s %-12s %-12s %s\n", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Entry& entry : merged) {
        const char* name = EntryName(entry.key);
        char label[96];
        // Brackets set engine sections apart from built-ins and code.
        if (KeyKind(entry.key) == kProfileKindSection && name) {
            snprintf(label, sizeof label, "[%s]", name);
            name = label;
        }
        double total = static_cast<double>(entry.total);
        // Totals are in microseconds, hence the 0.001. With 30000 over 10 frames and 60 calls the
        // row shows 3.000 ms a frame, 0.500 ms a call and 6.000 calls a frame.
        Append(report, "%-50s %-12.3f %-12.3f %.3f\n", name ? name : "<?>", frames > 0 ? total / frames * 0.001 : 0.0,
               entry.calls > 0 ? total / static_cast<double>(entry.calls) * 0.001 : 0.0,
               frames > 0 ? static_cast<double>(entry.calls) / frames : 0.0);
    }
    // A bare name is written into the save area through the sandbox; a path the command line gave, as it
    // stands. A report that cannot be written is named on standard error with the reason, each time.
    constexpr const char* kWhat = "craftloom: the -profiledump report ";
    if (p.dumpInSaveArea) {
        if (!LoadSave_WriteWholeFileOrLog(kWhat, p.dumpFile, report.data(), static_cast<int>(report.size()))) {
            DebugConsole->Output("...FAILED to open file\n");
        }
        return;
    }
    FILE* file = fopen(p.dumpFile, "w");
    bool written = file && fwrite(report.data(), 1, report.size(), file) == report.size();
    // Saved now, because fclose may change errno.
    int error = errno;
    // Closing flushes what is still buffered, so it can fail, on a full disk for instance, after
    // fwrite took every byte. An earlier error keeps its own reason.
    if (file && fclose(file) != 0) {
        if (written) error = errno;
        written = false;
    }
    if (!written) {
        DebugConsole->Output("...FAILED to open file\n");
        Console_Tell("%s%s could not be written: %s\n", kWhat, p.dumpFile, strerror(error ? error : EIO));
    }
}

// The script layer calls the profiler through these slots, so its marks reach this code only after
// this has run.
void Profiler_Install() {
    g_ScriptSlots.profilerBegin = Profiler_Begin;
    g_ScriptSlots.profilerEnd = Profiler_End;
    g_ScriptSlots.profilerSetSuspended = Profiler_SetSuspended;
}
