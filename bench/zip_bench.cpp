// zip_unzip of a 50 MB archive made at run time (half random, half compressible data in 50 files)
// against the unzip tool extracting the same archive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "data/zip.h"
#include "platform/game_paths.h"
#include "platform/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Builds a temporary game folder with 50 source files and their archive, then times two ways of
// unpacking it. Both benchmarks reach one shared fixture through Bench(), so the files are made
// once, outside the timed loops. An empty archive path marks a failed zip command, and each
// benchmark checks it before its loop and skips.
struct Setup {
    std::string root, game, archive;
    Setup() {
        char pattern[] = "/tmp/cl_zip_bench_XXXXXX";
        root = mkdtemp(pattern);
        game = root + "/game/";
        fs::create_directories(game + "src");
        std::mt19937 gen(7);
        for (int i = 0; i < 50; i++) {
            std::string bytes(1 << 20, '\0');
            // Odd files get generator output; even ones get runs of 64 equal letters, so file 2
            // starts with 64 'c', then 64 'd'.
            for (size_t k = 0; k < bytes.size(); k++)
                bytes[k] = (i & 1) ? static_cast<char>(gen()) : static_cast<char>('a' + (k / 64 + i) % 26);
            FILE* f = fopen((game + "src/file" + std::to_string(i) + ".bin").c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        archive = game + "bench.zip";
        // Zipping from inside src keeps "src/" out of the entry names.
        if (system(("cd " + game + "src && zip -q -r ../bench.zip .").c_str()) != 0) archive.clear();
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        GamePaths_SetGameFile((game + "data.win").c_str());
        GamePaths_SetGameName("ZipBench", false);
        GamePaths_SetStartFolder(game.c_str());
        fs::current_path(game);
    }
    ~Setup() { fs::remove_all(root); }
};

// Built on the first call; the static's destructor removes the folder at exit.
Setup& Bench() {
    static Setup setup;
    return setup;
}

void BM_zip_unzip(benchmark::State& state) {
    if (Bench().archive.empty()) return state.SkipWithError("zip is needed");
    char folder[kLoadSavePathSize];
    LoadSave_ResolveWritePath(folder, sizeof folder, "out");
    for (auto _ : state) benchmark::DoNotOptimize(Command_Unzip("bench.zip", folder));
    // 50 files of 1 MiB: the unpacked size, not the archive's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (50 << 20));
}

void BM_unzip_tool(benchmark::State& state) {
    if (Bench().archive.empty()) return state.SkipWithError("zip is needed");
    // -o overwrites without asking, since later iterations meet the first one's files.
    const std::string command = "unzip -qq -o " + Bench().archive + " -d " + Bench().root + "/tool-out";
    for (auto _ : state) benchmark::DoNotOptimize(system(command.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (50 << 20));
}

}  // namespace

BENCHMARK(BM_zip_unzip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_unzip_tool)->Unit(benchmark::kMillisecond)->Iterations(5);
