// Ogg Vorbis decoding throughput: a whole file decoded from memory, in seconds of sound per second.
// The file is tests/fixtures/audio/tone_stereo.ogg, or the one CL_OGG_BENCH_FILE names (to compare with
// another decoder on a longer file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/ogg_decoder.h"

namespace {

std::vector<uint8_t> LoadBenchFile() {
    const char* named = std::getenv("CL_OGG_BENCH_FILE");
    const std::string path =
        named && *named ? named : std::string(CL_BENCH_DIR) + "/../tests/fixtures/audio/tone_stereo.ogg";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_OggDecodeAll(benchmark::State& state) {
    const std::vector<uint8_t> bytes = LoadBenchFile();
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        OggPcm pcm;
        std::string error;
        if (!Ogg_DecodeAll(bytes.data(), bytes.size(), &pcm, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        frames = pcm.FrameCount();
        seconds = static_cast<double>(frames) / pcm.sampleRate;
        benchmark::DoNotOptimize(pcm.samples.data());
    }
    state.counters["sound_s_per_s"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_OggDecodeAll)->Unit(benchmark::kMillisecond);

}  // namespace
