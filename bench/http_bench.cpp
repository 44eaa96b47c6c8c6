// A 100 MB HTTP download from a local server (tests/net/http_peer.py on 127.0.0.1): the HTTP client from
// the request to its completion, polled once per 16 ms frame, against the curl program fetching the same
// address into memory (a file in /dev/shm) and into /dev/null. The goal is the client within 1.2x of curl,
// in processor time and in wall time. The counter cpu_ms is the processor time (user and system) of one
// download: every thread of this process for the client, the curl process alone for curl; faults counts its
// minor page faults, which do not depend on the machine's load. Run the program under `taskset -c N` to pin
// the client and curl to one core; the server is left free of the pin, so it competes with neither.
//   announced: downloads one after another, each started as the one before ends (a large answer's block
//     serves the next one); alone: an idle frame between downloads, so each starts in fresh memory;
//     chunked, chunked_alone: the same size sent in 64 KiB chunks without an announced length, one after
//     another and with an idle frame between (curl fetches it too).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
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
            // Any core: a pin given to the benchmark measures the client and curl only.
            cpu_set_t all;
            CPU_ZERO(&all);
            const long cores = sysconf(_SC_NPROCESSORS_CONF);
            for (long i = 0; i < cores && i < CPU_SETSIZE; ++i) CPU_SET(i, &all);
            sched_setaffinity(0, sizeof all, &all);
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

std::string Address(const char* path = "big") {
    return "http://127.0.0.1:" + std::to_string(ServerPort()) + "/" + path + "?n=" + std::to_string(kSize);
}

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

double ProcessorMs(const rusage& usage) { return Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime); }

double OwnProcessorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return ProcessorMs(usage);
}

// Page faults that found the page in memory: what touching fresh memory costs, counted alike on any load.
double OwnMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

int32_t s_received = 0;

int Done(HTTP_REQ_CONTEXT* context, void*, int*) {
    s_received = context->dataLength;
    return 0;
}

void AsyncPass(int32_t) {}

void BM_HttpClient(benchmark::State& state, const char* path, bool idleFrame) {
    const std::string url = Address(path);
    int32_t asyncLoad = -1;
    double processor = 0, faults = 0;
    for (auto _ : state) {
        const double before = OwnProcessorMs();
        const double faultsBefore = OwnMinorFaults();
        const int32_t id = Async_NextRequestId();
        Http_Get(url.c_str(), Done, nullptr, nullptr);
        while (Async_FindRequest(id)) {
            Http_PollThreads();
            Async_ProcessRequests(AsyncPass, &asyncLoad);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        if (idleFrame) {
            Http_PollThreads();
            Async_ProcessRequests(AsyncPass, &asyncLoad);
        }
        processor += OwnProcessorMs() - before;
        faults += OwnMinorFaults() - faultsBefore;
        if (s_received != kSize) state.SkipWithError("the download was short");
    }
    state.counters["cpu_ms"] = benchmark::Counter(processor, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * int64_t{kSize});
    Data_ResetState();
}

// One run of curl; its processor time from its own accounting, without a shell's.
bool RunCurl(const std::string& url, const char* output, double* processor, double* faults) {
    const pid_t child = fork();
    if (child == 0) {
        execlp("curl", "curl", "-s", "-o", output, url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return false;
    *processor += ProcessorMs(usage);
    *faults += static_cast<double>(usage.ru_minflt);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CurlProgram(benchmark::State& state, const char* path, const char* output) {
    const std::string url = Address(path);
    double processor = 0, faults = 0;
    for (auto _ : state) {
        if (!RunCurl(url, output, &processor, &faults)) state.SkipWithError("curl failed");
    }
    state.counters["cpu_ms"] = benchmark::Counter(processor, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * int64_t{kSize});
    unlink("/dev/shm/cl_http_bench_body");
}

}  // namespace

BENCHMARK_CAPTURE(BM_HttpClient, announced, "big", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(1)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_HttpClient, alone, "big", true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_HttpClient, chunked, "chunked", false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_HttpClient, chunked_alone, "chunked", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, into_memory, "big", "/dev/shm/cl_http_bench_body")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, discarded, "big", "/dev/null")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, chunked_into_memory, "chunked", "/dev/shm/cl_http_bench_body")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_CurlProgram, chunked_discarded, "chunked", "/dev/null")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
