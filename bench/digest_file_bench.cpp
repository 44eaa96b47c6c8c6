// md5_file and sha1_file over a 100 MB file of the save area against md5sum and sha1sum on the same file
// (the goal: within 1.2x of md5sum). The file sits in a temporary folder; the page cache holds it for
// both sides after the first round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "services/builtins_digest.h"

extern char** environ;

namespace {

constexpr size_t kFileSize = 100u << 20;

// A game folder and a save area under a fresh temporary folder, with "big.bin" in the save area.
struct Folders {
    std::string root, savePath;
    Folders() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cl_digest_bench_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data())) abort();
        root = buffer.data();
        const std::string game = root + "/game/";
        std::filesystem::create_directories(game);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        GamePaths_Reset();
        PermittedPaths_Reset();
        GamePaths_SetGameFile((game + "data.win").c_str());
        GamePaths_SetGameName("DigestBench", false);
        GamePaths_SetStartFolder(game.c_str());
        const std::string save = GetSavePrePend();
        std::filesystem::create_directories(save);
        savePath = save + "big.bin";
        std::mt19937_64 gen(7);
        std::vector<uint64_t> words(kFileSize / 8);
        for (uint64_t& w : words) w = gen();
        FILE* f = fopen(savePath.c_str(), "wb");
        if (!f || fwrite(words.data(), 8, words.size(), f) != words.size()) abort();
        fclose(f);
    }
    ~Folders() { std::filesystem::remove_all(root); }
};

Folders& Shared() {
    static Folders folders;
    return folders;
}

// Runs the tool on the file with its output thrown away; no shell in between.
void RunTool(const char* tool, const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(tool), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) != 0) abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) abort();
}

void BM_Md5File(benchmark::State& state) {
    Shared();
    char hex[33];
    for (auto _ : state) {
        if (!Digest_FileMD5("big.bin", hex)) abort();
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_md5sum(benchmark::State& state) {
    const std::string path = Shared().savePath;
    for (auto _ : state) RunTool("md5sum", path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_Sha1File(benchmark::State& state) {
    Shared();
    char hex[41];
    for (auto _ : state) {
        if (!Digest_FileSHA1("big.bin", hex)) abort();
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_sha1sum(benchmark::State& state) {
    const std::string path = Shared().savePath;
    for (auto _ : state) RunTool("sha1sum", path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

}  // namespace

BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sha1sum)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The digests alone over 100 MB already in memory: what the file reads add is the difference.
void BM_Md5Memory(benchmark::State& state) {
    std::vector<uint8_t> data(kFileSize, 0x5A);
    for (auto _ : state) {
        MD5Context context;
        MD5_Init(&context);
        MD5_Update(&context, data.data(), data.size());
        MD5_Final(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_Sha1Memory(benchmark::State& state) {
    std::vector<uint8_t> data(kFileSize, 0x5A);
    for (auto _ : state) {
        SHA1Context context;
        SHA1_Init(&context);
        SHA1_Update(&context, data.data(), data.size());
        SHA1_Final(&context);
        benchmark::DoNotOptimize(context.hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

}  // namespace

BENCHMARK(BM_Md5Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Memory)->Unit(benchmark::kMillisecond);
