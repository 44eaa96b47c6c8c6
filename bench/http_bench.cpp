// A 100 MB HTTP download from a local server (tests/net/http_peer.py on 127.0.0.1): the HTTP client from
// the request to its completion, polled once per 16 ms frame, against the curl program fetching the same
// address into memory (a file in /dev/shm) and into /dev/null. The goal is the client within 1.2x of curl.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "data/async_requests.h"
#include "data/data_state.h"
#include "net/http_client.h"

namespace {

constexpr int kSize = 100 * 1000 * 1000;

// The server, started once and kept for every run; it ends when its input closes at exit.
int ServerPort() {
    static int port = [] {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return -1;
        if (fork() == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            const std::string peer = std::string(CL_BENCH_DIR) + "/../tests/net/http_peer.py";
            execlp("python3", "python3", peer.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        std::string line;
        char c;
        while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
        close(output[0]);
        if (line.empty()) return -1;
        // The server builds the body on the first request: that is not part of either measurement.
        const std::string warm = "curl -s -o /dev/null 'http://127.0.0.1:" + line + "/big?n=" + std::to_string(kSize) + "'";
        if (system(warm.c_str()) != 0) return -1;
        return std::stoi(line);
    }();
    return port;
}

std::string Address() { return "http://127.0.0.1:" + std::to_string(ServerPort()) + "/big?n=" + std::to_string(kSize); }

int32_t s_received = 0;

int Done(HTTP_REQ_CONTEXT* context, void*, int*) {
    s_received = context->dataLength;
    return 0;
}

void AsyncPass(int32_t) {}

void BM_HttpClient(benchmark::State& state) {
    const std::string url = Address();
    int32_t asyncLoad = -1;
    for (auto _ : state) {
        const int32_t id = Async_NextRequestId();
        Http_Get(url.c_str(), Done, nullptr, nullptr);
        while (Async_FindRequest(id)) {
            Http_PollThreads();
            Async_ProcessRequests(AsyncPass, &asyncLoad);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        if (s_received != kSize) state.SkipWithError("the download was short");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kSize});
    Data_ResetState();
}

void BM_CurlProgram(benchmark::State& state, const char* output) {
    const std::string command = std::string("curl -s -o ") + output + " '" + Address() + "'";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kSize});
    unlink("/dev/shm/cl_http_bench_body");
}

}  // namespace

BENCHMARK(BM_HttpClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, into_memory, "/dev/shm/cl_http_bench_body")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, discarded, "/dev/null")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
