// Soak: the built soak game (bench/soak) run headless through the runner's own start-up, frame loop and
// shut-down for 100,000 frames. Every frame it creates and destroys sixteen instances, each with a text, an
// array and one of each ds container, and replaces a text and an array of its own. Resident memory
// (VmRSS, and the peak VmHWM) is read from /proc at 1k, 10k and 100k frames and must stay flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/composition_root.h"
#include "shell/frame.h"
#include "shell/room_switch.h"
#include "shell/run_state.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
int64_t StatusKilobytes(const char* field) {
    FILE* file = fopen("/proc/self/status", "r");
    if (!file) return -1;
    char line[256];
    int64_t value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtoll(line + length + 1, nullptr, 10);
            break;
        }
    }
    fclose(file);
    return value;
}

void BM_Soak(benchmark::State& state) {
    const int64_t kCheckpoints[] = {1000, 10000, 100000};
    for (auto _ : state) {
        std::vector<std::string> arguments = {"soak_bench", "-headless", "-noaudio", "-game", CL_SOAK_GAME};
        CompositionRoot_Start();
        if (!Runner_ParseArguments(arguments)) {
            state.SkipWithError("the arguments were refused");
            return;
        }
        std::string gamePath = g_Shell.run.gamePath;
        CommandLine_ApplySwitches();
        g_Shell.run.gamePath = gamePath;
        PreInitRunner();
        if (!StartupRunner()) {
            state.SkipWithError("the soak game did not start");
            return;
        }
        int64_t frames = 0;
        size_t next = 0;
        while (g_Shell.run.running && next < std::size(kCheckpoints)) {
            Run_DoFrame();
            Runner_ProcessMessages();
            if (++frames == kCheckpoints[next]) {
                std::string name = std::to_string(frames / 1000) + "k";
                int64_t rss = StatusKilobytes("VmRSS"), hwm = StatusKilobytes("VmHWM");
                state.counters["VmRSS_kB_" + name] = static_cast<double>(rss);
                state.counters["VmHWM_kB_" + name] = static_cast<double>(hwm);
                fprintf(stderr, "soak: %7lld frames  VmRSS %lld kB  VmHWM %lld kB  instances %d\n",
                        static_cast<long long>(frames), static_cast<long long>(rss), static_cast<long long>(hwm),
                        g_World.room.current ? g_World.room.current->activeInstances.count : -1);
                ++next;
            }
        }
        if (next < std::size(kCheckpoints)) state.SkipWithError("the soak game ended early");
        state.counters["frames"] = static_cast<double>(frames);
        g_Shell.run.running = false;
        Run_EndGame();
        EndRun();
        ShutdownRunner();
        Run_ResetGlobals();
        CommandLine_Free();
    }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
