// json_encode and json_decode of a 1 MB document against bare json-c parsing and printing of the same
// text (the decoder also builds the ds maps and lists, the encoder walks them).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>

#include "data/data_state.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/json.h"
#include "platform/memory.h"

namespace {

// About 1 MB of JSON: a list of records, each a map of numbers, a text and a small list.
std::string Document() {
    std::string text = "{ \"records\": [";
    for (int i = 0; text.size() < (1u << 20); i++) {
        if (i) text += ',';
        text += "{\"id\": " + std::to_string(i) + ", \"score\": " + std::to_string(i * 0.37) +
                ", \"name\": \"player number " + std::to_string(i) + "\", \"tags\": [1, 2, \"three\"], \"ok\": true}";
    }
    text += "] }";
    return text;
}

const std::string& Text() {
    static const std::string text = Document();
    return text;
}

void BM_json_decode(benchmark::State& state) {
    for (auto _ : state) {
        int32_t id = Json_Decode(Text().c_str());
        benchmark::DoNotOptimize(id);
        state.PauseTiming();
        Ds_Destroy(DS_TYPE_MAP, id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void BM_jsonc_parse(benchmark::State& state) {
    for (auto _ : state) {
        json_object* tree = json_tokener_parse(Text().c_str());
        benchmark::DoNotOptimize(tree);
        json_object_put(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void BM_json_encode(benchmark::State& state) {
    const int32_t id = Json_Decode(Text().c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        char* printed = Json_EncodeMap(id);
        bytes = strlen(printed);
        CL_FREE(printed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    Ds_Destroy(DS_TYPE_MAP, id);
}

void BM_jsonc_print(benchmark::State& state) {
    json_object* tree = json_tokener_parse(Text().c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh print each time: json-c caches the last printed text on the object.
        size_t length = 0;
        const char* printed = json_object_to_json_string_length(tree, JSON_C_TO_STRING_SPACED, &length);
        bytes = length;
        benchmark::DoNotOptimize(printed);
        json_object_set_serializer(tree, nullptr, nullptr, nullptr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    json_object_put(tree);
}

}  // namespace

BENCHMARK(BM_json_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jsonc_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_json_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jsonc_print)->Unit(benchmark::kMillisecond);
