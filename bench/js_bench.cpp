// The object layer on its hot paths: property get and set on plain objects, a method looked up and
// called, array push and pop through the element storage, and one collection over 10^6 live objects.
// The same operations on Lua 5.4 tables (bench/lua/js_tables.lua). One run on a loaded 8-core machine:
// get 95 ns (Lua 6.3), put 155 ns (Lua 5.2), method call 210-420 ns (Lua 21), push/pop 165-320 ns per
// element (Lua 23); a collection over 10^6 live objects pauses 245-380 ms of CPU.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/js_object.h"
#include "script/variable_list.h"

namespace {

// The object layer on, with a plain Object.prototype, for the length of one benchmark.
struct Layer {
    Layer() {
        saved = g_Script.objects.objectLayerOn;
        g_Script.objects.objectLayerOn = true;
        if (!g_Script.objects.ObjectTable.objects) ObjectTable_Init();
        g_Script.js.objectPrototype = JS_NewObjectWithPrototype(nullptr, "Object");
        g_Script.js.functionPrototype = JS_NewObjectWithPrototype(g_Script.js.objectPrototype, "Function");
        g_Script.js.clObject = JS_NewObject();
    }
    ~Layer() {
        g_Script.js.objectPrototype = nullptr;
        g_Script.js.functionPrototype = nullptr;
        g_Script.js.clObject = nullptr;
        g_Script.js.arrayLengthAccessor = nullptr;
        JS_Collect();
        g_Script.objects.objectLayerOn = saved;
    }
    bool saved;
};

KXObjectBase* ObjectWithFields(int32_t n) {
    KXObjectBase* object = JS_NewObject();
    for (int32_t i = 0; i < n; i++) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_InitReal(&v, i);
        JS_SetOwn(object, ("f" + std::to_string(i)).c_str(), &v, kJsAttrAll);
    }
    return object;
}

void BM_JsPropertyGet(benchmark::State& state) {
    Layer layer;
    KXObjectBase* object = ObjectWithFields(8);
    double sum = 0;
    for (auto _ : state) {
        RValue v;
        JS_Get(object, &v, "f5");
        sum += v.val.real;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_JsPropertyGet);

void BM_JsPropertyPut(benchmark::State& state) {
    Layer layer;
    KXObjectBase* object = ObjectWithFields(8);
    RValue v;
    RValue_SetUndefined(&v);
    double i = 0;
    for (auto _ : state) {
        RValue_InitReal(&v, i++);
        JS_Put(object, &v, "f5", false);
    }
}
BENCHMARK(BM_JsPropertyPut);

CL_BUILTIN(AddOne) { Result_Real(result, (argc > 0 ? args[0].val.real : 0) + 1); }

void BM_JsMethodCall(benchmark::State& state) {
    Layer layer;
    KXObjectBase* object = ObjectWithFields(8);
    JS_AddMethod(object, "inc", AddOne, 1);
    RValue argument, out;
    RValue_SetUndefined(&argument);
    RValue_InitReal(&argument, 1);
    for (auto _ : state) {
        RValue method;
        JS_Get(object, &method, "inc");
        RValue_SetUndefined(&out);
        JS_CallValue(object, &out, &method, 1, &argument);
        argument.val.real = out.val.real;
    }
    benchmark::DoNotOptimize(argument.val.real);
}
BENCHMARK(BM_JsMethodCall);

void BM_JsArrayPushPop(benchmark::State& state) {
    Layer layer;
    KXObjectBase* array = JS_NewArray(0);
    KXObjectBase* storage = JS_ArrayStorage(array);
    RValue arrayValue, key, v, length;
    JS_MakeObjectValue(&arrayValue, array);
    RValue_SetUndefined(&key);
    RValue_SetUndefined(&v);
    RValue_SetUndefined(&length);
    RValue_InitReal(&v, 1);
    for (auto _ : state) {
        // push 16, then pop 16 (read the last element, then length - 1)
        for (int i = 0; i < 16; i++) {
            RValue_InitReal(&key, storage->slotCount);
            JS_PutByValue(&arrayValue, &key, &v);
        }
        for (int i = 0; i < 16; i++) {
            RValue out;
            RValue_InitReal(&key, storage->slotCount - 1);
            JS_GetByValue(&arrayValue, &key, &out);
            RValue_InitReal(&length, storage->slotCount - 1);
            JS_Put(array, &length, "length", false);
        }
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_JsArrayPushPop);

// One collection with 10^6 live objects held by an array rooted on a root object: the pause of a step.
void BM_JsCollectMillionLive(benchmark::State& state) {
    Layer layer;
    KXObjectBase* array = JS_NewArray(0);
    KXObjectBase* storage = JS_ArrayStorage(array);
    RValue root;
    JS_MakeObjectValue(&root, array);
    JS_SetOwn(g_Script.js.clObject, "live", &root, kJsAttrAll);
    for (int64_t i = 0; i < 1000000; i++) {
        RValue element;
        JS_MakeObjectValue(&element, KXObjectBase_Alloc(2, VALUE_UNSET));
        JS_ArrayStorage_Put(storage, i, &element);
    }
    for (auto _ : state) benchmark::DoNotOptimize(JS_Collect());
}
BENCHMARK(BM_JsCollectMillionLive)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
