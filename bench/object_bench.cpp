// Script objects and variables on their hot paths: slot access of an existing slot (no allocation),
// a locals object's life in the steady state (taken from and returned to the free pool), and
// variable-list lookups by id and by name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/array.h"
#include "script/object.h"
#include "script/variable_list.h"

namespace {

void BM_GetSlot_Existing(benchmark::State& state) {
    KXObjectBase* object = KXObjectBase_Alloc(64, VALUE_UNSET);
    const int32_t slots = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < slots; i++) RValue_InitReal(object->GetSlot(i), i);
    int32_t slot = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object->GetSlot(slot));
        if (++slot == slots) slot = 0;
    }
    KXObjectBase_Free(object);
}
BENCHMARK(BM_GetSlot_Existing)->Arg(8)->Arg(64)->Arg(1024);

void BM_LocalsObjectLife(benchmark::State& state) {
    KXObjectBase_Free(KXObjectBase_Alloc(16, VALUE_UNSET));  // warm the pool
    for (auto _ : state) {
        KXObjectBase* locals = KXObjectBase_Alloc(16, VALUE_UNSET);
        RValue_InitReal(locals->GetSlot(0), 1.0);
        RValue_InitReal(locals->GetSlot(1), 2.0);
        KXObjectBase_Free(locals);
    }
}
BENCHMARK(BM_LocalsObjectLife);

void BM_VariableList_FindById(benchmark::State& state) {
    CVariableList list;
    for (int32_t id = 100000; id < 100000 + state.range(0); id++) list.AddIfMissing(id);
    int32_t id = 100000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.Find(id));
        if (++id == 100000 + state.range(0)) id = 100000;
    }
}
BENCHMARK(BM_VariableList_FindById)->Arg(16)->Arg(256);

void BM_VariableList_FindByName(benchmark::State& state) {
    CVariableList list;
    std::vector<std::string> names;
    for (int32_t i = 0; i < state.range(0); i++) {
        names.push_back("property_" + std::to_string(i));
        list.Insert(VariableNode_NewByName(names.back().c_str()));
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.FindByName(names[i].c_str()));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_VariableList_FindByName)->Arg(16)->Arg(256);

}  // namespace
