// Frame pacing against the room speed (frames per second reached, and the CPU an idle game uses per
// second of wall time), and start-up: reading the data file alone against reading it, running both
// passes and starting a first room of 1,000 instances.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/timing.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"
#include "shell/datafile.h"
#include "shell/frame.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "world/event_perform.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void Started() {
    static bool started = false;
    if (started) return;
    started = true;
    CompositionRoot_Start();
    Timing_Init();
}

// An event with nothing to run: what the frame costs besides the events' code.
class EmptyEvent : public CEvent {
public:
    EmptyEvent() { name = ""; }
    bool Execute(CInstance*, CInstance*) override { return true; }
};

// A room of `count` instances of object 0, which has a create and a step event.
void MakeWorld(int32_t speed, int32_t count) {
    auto* object = new CObject(0);
    object->events[EVENT_CREATE].push_back(new EmptyEvent());
    object->events[EVENT_STEP].push_back(new EmptyEvent());
    ObjectTypeTable_Insert(0, object);
    ObjectLists_Build();
    Room_Init();
    CRoom* room = Room_Get(Room_Add());
    room->speed = speed;
    room->hasDefinitions = room->instanceMarker = true;
    for (int32_t i = 0; i < count; ++i)
        room->instanceDefinitions.push_back({i, 0, 0, 100000 + i, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f});
    g_World.room.order = {0};
}

void ClearWorld() {
    Run_EndGame();
    InstanceIdMap_DeleteAll();
    World_ResetState();
    g_Shell.run = ShellRunControl();
}

// Frames for two seconds at the room speed: the frames per second reached and the CPU time per second.
void BM_FramePacing(benchmark::State& state) {
    Started();
    MakeWorld(static_cast<int32_t>(state.range(0)), 1);
    g_Shell.run.running = true;
    StartGame();
    int64_t frames = 0;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        int64_t start = Timing_Microseconds();
        double cpuStart = ProcessCpuSeconds();
        g_Shell.run.dueTime = start;
        while (Timing_Microseconds() - start < 2000000) {
            Run_DoFrame();
            ++frames;
        }
        wall += (Timing_Microseconds() - start) / 1e6;
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["fps"] = static_cast<double>(frames) / wall;
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    ClearWorld();
}
BENCHMARK(BM_FramePacing)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

void Put(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// A FORM file with a version-16 general header whose room order is [0], padded by a chunk of filler.
std::string WriteGame() {
    std::vector<uint8_t> gen8(128, 0);
    gen8[1] = 16;
    Put(gen8, 1);
    Put(gen8, 0);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'G', 'E', 'N', '8'};
    Put(file, static_cast<uint32_t>(gen8.size()));
    file.insert(file.end(), gen8.begin(), gen8.end());
    const uint8_t dafl[] = {'D', 'A', 'F', 'L'};
    file.insert(file.end(), dafl, dafl + 4);
    Put(file, 1 << 20);
    file.resize(file.size() + (1 << 20), 0);
    uint32_t rest = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(rest >> (8 * i));
    std::string path = "/tmp/craftloom_frame_bench_" + std::to_string(getpid()) + ".win";
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
    return path;
}

void BM_ReadFileAlone(benchmark::State& state) {
    Started();
    std::string path = WriteGame();
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        benchmark::DoNotOptimize(image);
        CL_FREE(image);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_ReadFileAlone)->Unit(benchmark::kMicrosecond);

// Reading, both passes and the first room's start with 1,000 instances and their create events.
void BM_StartUpTo1000Instances(benchmark::State& state) {
    Started();
    std::string path = WriteGame();
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        GameFile_SetImage(image, size);
        GameFile_ReadHeaderChunks(image, size);
        GameFile_ProcessChunks(image, size);
        MakeWorld(60, 1000);
        g_Shell.run.running = true;
        StartGame();
        state.PauseTiming();
        ClearWorld();
        GameFile_Free();
        state.ResumeTiming();
    }
    unlink(path.c_str());
}
BENCHMARK(BM_StartUpTo1000Instances)->Unit(benchmark::kMicrosecond);

}  // namespace
