// The voice engine's tick with every voice busy on the loopback device: 112 WAV voices looping and 16
// voices of an Ogg sound held in memory (streamed through the streaming channels where they start), in
// processor time per tick. A replaced operator new counts the allocations the ticks make: the counter
// "allocs_per_tick" has to stay 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/startup.h"
#include "audio/tick.h"
#include "audio/voice.h"
#include "port/audio_device.h"

namespace {

std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(CL_BENCH_DIR) + "/../tests/fixtures/audio/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Audio data entries: a length word, then the file's bytes.
std::vector<uint8_t> Entry(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> entry(4 + file.size());
    const auto length = static_cast<uint32_t>(file.size());
    memcpy(entry.data(), &length, 4);
    memcpy(entry.data() + 4, file.data(), file.size());
    return entry;
}

char* Copy(const char* text) {
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

void BM_AudioTickFullVoices(benchmark::State& state) {
    static const std::vector<uint8_t> wav = Entry(Fixture("tone441_mono16.wav"));
    static const std::vector<uint8_t> ogg = Entry(Fixture("tone_mono.ogg"));
    Audio_ResetState();
    Audio_ChooseEngine(true);
    g_Audio.loopbackRate = 44100;
    Audio_Start();
    if (!g_Audio.started) {
        state.SkipWithError("no loopback device");
        return;
    }
    Audio_Init();
    g_Audio.sounds.items = new AudioSound*[2]();
    g_Audio.names = new char*[2]{Copy("snd_wav"), Copy("snd_ogg")};
    g_Audio.sounds.count = 2;
    for (int i = 0; i < 2; ++i) {
        auto* sound = new AudioSound;
        AudioSound_SetKind(sound, i == 0 ? 0 : 102);
        sound->dataEntry = (i == 0 ? wav : ogg).data();
        g_Audio.sounds.items[i] = sound;
    }
    Audio_PrepareSounds();
    for (int i = 0; i < 112; ++i) Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    for (int i = 0; i < 16; ++i) Audio_Play(kAudioWithListener, 1, 1.0f, 1);
    // Fades keep the gain arithmetic busy in every tick.
    Audio_SetGain(0, 0.5f, 100000);
    int32_t active = 0, streaming = 0;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i) {
        active += g_Audio.voices.items[i]->active;
        streaming += g_Audio.voices.items[i]->active && g_Audio.voices.items[i]->streamed;
    }
    Audio_Tick();  // the first tick may settle what the plays left
    const int64_t before = g_allocations.load();
    for (auto _ : state) Audio_Tick();
    const int64_t allocations = g_allocations.load() - before;
    state.counters["voices"] = active;
    state.counters["streaming_voices"] = streaming;
    state.counters["allocs_per_tick"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    Audio_ResetState();
}
BENCHMARK(BM_AudioTickFullVoices);

}  // namespace

