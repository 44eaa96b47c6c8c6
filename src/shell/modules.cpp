// The list of modules and its walks.
#include "shell/modules.h"

// Calls the optional hooks of a list of module records, one walk per event in the life of the
// program. Set-up and per-frame walks go from the lowest layer up, so a module can rely on those
// below it; stop, reset, run end, game end and image forgetting go down, so a module lets go
// before what it stands on does. A null hook is skipped. Walks whose hooks can fail end at the
// first failure and leave the remaining modules uncalled.
extern const Module g_ScriptModule;
extern const Module g_DataModule;
extern const Module g_GraphicsModule;
extern const Module g_AudioModule;
extern const Module g_PhysicsModule;
extern const Module g_NetModule;
extern const Module g_SkeletonModule;
extern const Module g_AssetsModule;
extern const Module g_WorldModule;
extern const Module g_ServicesModule;
extern const Module g_ShellModule;

namespace {

// Lowest layer first. A new subsystem adds its record here, at its layer's place.
const Module* const kModules[] = {
    &g_ScriptModule,
    &g_DataModule,
    &g_GraphicsModule,
    &g_AudioModule,
    &g_PhysicsModule,
    &g_NetModule,
    &g_SkeletonModule,
    &g_AssetsModule,
    &g_WorldModule,
    &g_ServicesModule,
    &g_ShellModule,
};

// Only a view: the array behind it must live as long as the list is in use.
std::span<const Module* const> s_testList;

template <typename Visit>
void Upward(Visit visit) {
    for (const Module* module : Modules_List()) visit(*module);
}
// The test comes before the decrement, so three modules are visited as 2, 1, 0 and an empty list
// not at all, although the index is unsigned.
template <typename Visit>
void Downward(Visit visit) {
    std::span<const Module* const> list = Modules_List();
    for (size_t i = list.size(); i-- > 0;) visit(*list[i]);
}

}  // namespace

std::span<const Module* const> Modules_RuntimeList() { return kModules; }
std::span<const Module* const> Modules_List() { return s_testList.empty() ? Modules_RuntimeList() : s_testList; }
// An empty span brings the runtime list back, so it cannot stand for a list without modules.
void Modules_UseList(std::span<const Module* const> list) { s_testList = list; }

void Modules_Init() {
    Upward([](const Module& m) { if (m.init) m.init(); });
}

void Modules_Install() {
    Upward([](const Module& m) { if (m.install) m.install(); });
}

// Two full passes: every content-stage start runs before the first media-stage one, whatever the
// layers, so a low module of the media stage starts after a high one of the content stage. The
// first failure text is returned as it is, and modules already started are not stopped here.
const char* Modules_Start() {
    for (StartStage stage : {StartStage::kContent, StartStage::kMedia}) {
        for (const Module* module : Modules_List()) {
            if (!module->start || module->startStage != stage) continue;
            if (const char* failure = module->start()) return failure;
        }
    }
    return nullptr;
}

void Modules_Stop() {
    Downward([](const Module& m) { if (m.stop) m.stop(); });
}

void Modules_Reset() {
    Downward([](const Module& m) { if (m.reset) m.reset(); });
}

void Modules_RegisterVariables() {
    Upward([](const Module& m) { if (m.variables) m.variables(); });
}

void Modules_RegisterConstants() {
    Upward([](const Module& m) { if (m.constants) m.constants(); });
}

// Hooks of one point run in module order, then in the order of the module's own table. Unlike the
// module's hooks, an entry's function is called without a null test, so each entry needs one.
void Modules_RunFrame(FramePoint point) {
    for (const Module* module : Modules_List()) {
        for (const FrameHook& hook : module->frame) {
            if (hook.point == point) hook.run();
        }
    }
}

// One record is handed through all the modules, lowest first, and returned after the last.
FrameBegin Modules_BeginFrame() {
    FrameBegin frame;
    Upward([&](const Module& m) { if (m.frameBegin) m.frameBegin(frame); });
    return frame;
}

void Modules_EndFrame(bool stepped) {
    Upward([=](const Module& m) { if (m.frameEnd) m.frameEnd(stepped); });
}

bool Modules_StartGame() {
    for (const Module* module : Modules_List()) {
        if (module->gameStart && !module->gameStart()) return false;
    }
    return true;
}

// Walked by hand because Downward cannot stop early: a false from a high module keeps the end
// hooks of all lower ones from running.
bool Modules_EndGame() {
    std::span<const Module* const> list = Modules_List();
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i]->gameEnd && !list[i]->gameEnd()) return false;
    }
    return true;
}

void Modules_Modal(bool held) {
    Upward([=](const Module& m) { if (m.modal) m.modal(held); });
}

void Modules_DeviceReady() {
    Upward([](const Module& m) { if (m.deviceReady) m.deviceReady(); });
}

void Modules_BeforeContent() {
    Upward([](const Module& m) { if (m.beforeContent) m.beforeContent(); });
}

void Modules_BeginRun() {
    Upward([](const Module& m) { if (m.runBegin) m.runBegin(); });
}

void Modules_EndRun() {
    Downward([](const Module& m) { if (m.runEnd) m.runEnd(); });
}

void Modules_ApplySwitches() {
    Upward([](const Module& m) { if (m.switches) m.switches(); });
}

void Modules_ApplyHeader(const HeaderSettings& header) {
    Upward([&](const Module& m) { if (m.header) m.header(header); });
}

void Modules_ApplyOptions(const OptionSettings& options) {
    Upward([&](const Module& m) { if (m.options) m.options(options); });
}

void Modules_WindowFocus(bool gained) {
    Upward([=](const Module& m) { if (m.windowFocus) m.windowFocus(gained); });
}

void Modules_DrawOverlay(uint32_t overlaySwitches) {
    Upward([=](const Module& m) { if (m.drawOverlay) m.drawOverlay(overlaySwitches); });
}

// The order matters: the shell comes last in the runtime list, and its pass walks the pending
// requests that the modules below have just queued.
void Modules_RunAsyncPass() {
    Upward([](const Module& m) { if (m.asyncPass) m.asyncPass(); });
}

// Tag and pass must both match, since one tag may be bound once per pass, as the shell does with
// GEN8. If two modules bind the same pair, the lower one wins. The result points into the module's
// own table.
const ModuleChunk* Modules_FindChunk(uint32_t tag, ChunkPass pass) {
    for (const Module* module : Modules_List()) {
        for (const ModuleChunk& chunk : module->chunks) {
            if (chunk.tag == tag && chunk.pass == pass) return &chunk;
        }
    }
    return nullptr;
}

void Modules_BeginChunks() {
    Upward([](const Module& m) { if (m.chunksBegin) m.chunksBegin(); });
}

// The shell's check of the code's calls relies on coming last here, after the lower modules have
// finished their chunks.
bool Modules_EndChunks() {
    for (const Module* module : Modules_List()) {
        if (module->chunksEnd && !module->chunksEnd()) return false;
    }
    return true;
}

void Modules_ForgetImage() {
    Downward([](const Module& m) { if (m.forgetImage) m.forgetImage(); });
}

// The pointers lead into the modules' own tables, so nothing is copied and those tables must
// outlive the result.
std::vector<const BuiltinRun*> Modules_BuiltinRuns() {
    std::vector<const BuiltinRun*> runs;
    Upward([&](const Module& m) {
        for (const BuiltinRun& run : m.builtins) runs.push_back(&run);
    });
    return runs;
}
