// The interpreter against Lua 5.4 on equivalent programs: each benchmark runs our bytecode, and the same
// workload in lua5.4 (bench/lua/, timed inside Lua, best of a few runs); the counter "x_lua" is our time
// over Lua's, both in processor time. Also instance-variable access against a local array.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "script/array.h"
#include "script/instance.h"
#include "script/object.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/code.h"
#include "script/script.h"
#include "script/vm_handlers.h"
#include "script/script_state.h"
#include "platform/switches.h"
#include "script_game.h"

namespace {

constexpr uint32_t kNoIndex = 1u << 31;
constexpr uint32_t kImmediate = 1u << 29;
constexpr uint32_t kPlain = kNoIndex | kImmediate;
constexpr int32_t kLocal = -7;
constexpr int32_t kSelf = -1;
constexpr int32_t kS = 100000, kI = 100001, kA = 100002, kJ = 100003;

uint32_t Word(uint32_t op, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t sub = 0, int32_t imm = 0) {
    return op << 24 | t2 << 20 | t1 << 16 | sub << 8 | (static_cast<uint32_t>(imm) & 0xFFFF);
}

class Asm {
public:
    Asm& Op(uint32_t w) { words.push_back(w); return *this; }
    Asm& PushD(double d) {
        Op(Word(VM_OP_PUSH, VM_TYPE_DOUBLE));
        uint32_t h[2];
        memcpy(h, &d, 8);
        return Op(h[0]).Op(h[1]);
    }
    Asm& PushI(int32_t v) { return Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(static_cast<uint32_t>(v)); }
    Asm& PushE(int16_t v) { return Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, v)); }
    Asm& PushL(int32_t id) { return Op(Word(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, 0, kLocal)).Op(kPlain | id); }
    Asm& PushV(int32_t scope, uint32_t ref) { return Op(Word(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, 0, scope)).Op(ref); }
    Asm& Pop(int32_t scope, uint32_t valueType, uint32_t ref) {
        return Op(Word(VM_OP_POP, VM_TYPE_VARIABLE, valueType, 0, scope)).Op(ref);
    }
    size_t Here() const { return words.size(); }
    Asm& Branch(uint32_t op, size_t target) {
        int32_t offset = static_cast<int32_t>(target) - static_cast<int32_t>(words.size());
        return Op(op << 24 | (static_cast<uint32_t>(offset) & 0x7FFFFF));
    }
    void Patch(size_t at, size_t target) {
        int32_t offset = static_cast<int32_t>(target) - static_cast<int32_t>(at);
        words[at] = (words[at] & 0xFF800000u) | (static_cast<uint32_t>(offset) & 0x7FFFFF);
    }
    RValue Run(CInstance* self = nullptr) {
        VMCodeView view{};
        view.bytes = reinterpret_cast<const uint8_t*>(words.data());
        view.size = static_cast<int32_t>(words.size() * 4);
        view.name = "bench";
        RValue result{};
        VM_RunView(view, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
        return result;
    }
    std::vector<uint32_t> words;
};

// for (i = 0; i < n; i++) { body }, with i in local kI; the body is emitted by the callback.
template <typename Body>
void CountedLoop(Asm& a, int32_t n, Body body) {
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kI);
    size_t top = a.Here();
    a.PushL(kI).PushI(n).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
    size_t exit = a.Here();
    a.Branch(VM_OP_BF, 0);
    body(a);
    a.PushL(kI).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kI);
    a.Branch(VM_OP_B, top);
    a.Patch(exit, a.Here());
}

using bench_script::BenchDir;
using bench_script::CallScript;

double LuaSeconds(const char* program, int64_t n) {
    std::string dir = BenchDir() + "/lua/";
    std::string command = "lua5.4 " + dir + program + " " + std::to_string(n) + " 5";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double seconds = 0;
    if (fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    pclose(pipe);
    return seconds;
}

// x_lua: our time over the Lua program that does the same steps (loops written as compare, branch and
// increment, as the bytecode has them); x_lua_for, where given: over the same loop as Lua's numeric for,
// whose single loop instruction has no counterpart in the bytecode. Both sides count their best run, as
// the Lua harness does (ours_ms gives it; the reported time is the mean).
template <typename Work>
void Measure(benchmark::State& state, const char* luaProgram, int64_t n, Work work, const char* luaForProgram = nullptr) {
    double lua = LuaSeconds(luaProgram, n);
    double luaFor = luaForProgram ? LuaSeconds(luaForProgram, n) : 0;
    // Processor time, as Lua's os.clock gives it.
    const double best = bench_script::BestCpuSeconds(state, work);
    if (lua > 0 && best > 0) state.counters["x_lua"] = best / lua;
    if (luaFor > 0 && best > 0) state.counters["x_lua_for"] = best / luaFor;
    state.counters["ours_ms"] = best * 1000;
    state.counters["lua_ms"] = lua * 1000;
}

void SetUpGame() {
    static bool done = false;
    if (done) return;
    done = true;
    g_Script.variables.localVariableMax = 4;
    g_Script.variables.instanceVariableCount = 4;
}

void BM_LoopInt(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    Asm a;
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        b.PushL(kS).PushL(kI).Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    });
    a.PushL(kS);
    Measure(state, "loop_int.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); }, "loop_int_for.lua");
}
BENCHMARK(BM_LoopInt)->Unit(benchmark::kMillisecond);

void BM_LoopReal(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    Asm a;
    a.PushD(0).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        b.PushL(kS).PushL(kI).PushD(0.5).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    });
    a.PushL(kS);
    Measure(state, "loop_real.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); });
}
BENCHMARK(BM_LoopReal)->Unit(benchmark::kMillisecond);

void BM_StringBuilding(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 20000;
    Asm a;
    // s = "" via conversion of an empty text: an int32 0 as text is "0"; use a conversion of a bool false
    // to text and then replace it by the repetition of "" zero times.
    a.PushE(0).PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING));  // 0, "0"
    a.Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));               // 0, "0"(v)
    a.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_INT32));                 // "" (repeated 0 times)
    a.Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        // "x": the text of the bool true's first letter is not at hand without a string table; use "1".
        b.PushL(kS).PushE(1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING));
        b.Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    });
    a.PushL(kS);
    Measure(
        state, "strings.lua", n,
        [&] {
            RValue r = a.Run();
            benchmark::DoNotOptimize(r);
            RValue_Free(&r);
        },
        "strings_for.lua");
}
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);

void BM_ArrayFillAndRead(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 100000;
    Asm a;
    CountedLoop(a, n, [](Asm& b) {
        // a[i] = i (the index converted to int32 for the element position)
        b.PushL(kI).PushL(kI).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).Pop(kLocal, VM_TYPE_VARIABLE, kImmediate | kA);
    });
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        b.PushL(kS).PushL(kI).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).PushV(kLocal, kImmediate | kA);
        b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    });
    a.PushL(kS);
    Measure(state, "array.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); }, "array_for.lua");
}
BENCHMARK(BM_ArrayFillAndRead)->Unit(benchmark::kMillisecond);

// self.hp = self.hp + 1, n times, on an instance; against the same loop on a local array element.
void BM_InstanceVariable(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    CInstance* self = new CInstance(0, 0, 100001, 0, false);
    RValue zero{};
    Variable_SetValue_Direct(self, kS, ARRAY_NO_INDEX, &zero);
    Asm a;
    CountedLoop(a, n, [](Asm& b) {
        b.PushV(kSelf, kPlain | kS).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        b.Pop(kSelf, VM_TYPE_VARIABLE, kPlain | kS);
    });
    Measure(state, "field.lua", n, [&] { benchmark::DoNotOptimize(a.Run(self)); }, "field_for.lua");
}
BENCHMARK(BM_InstanceVariable)->Unit(benchmark::kMillisecond);

void BM_LocalArrayElement(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    Asm a;
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushE(0).Pop(kLocal, VM_TYPE_VARIABLE, kImmediate | kA);
    CountedLoop(a, n, [](Asm& b) {
        b.PushE(0).PushV(kLocal, kImmediate | kA).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        b.PushE(0).Pop(kLocal, VM_TYPE_VARIABLE, kImmediate | kA);
    });
    Measure(state, "field.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); }, "field_for.lua");
}
BENCHMARK(BM_LocalArrayElement)->Unit(benchmark::kMillisecond);

// Primes below n by trial division over reals: nested loops, mod of reals against zero, a conditional break.
void BM_Primes(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 40000;
    Asm a;
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    a.PushE(2).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kI);
    size_t top = a.Here();
    a.PushL(kI).PushI(n).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
    size_t done = a.Here();
    a.Branch(VM_OP_BF, 0);
    a.PushE(2).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kJ);
    size_t inner = a.Here();
    a.PushL(kJ).PushL(kJ).Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    a.PushL(kI).Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2));  // j * j <= i
    size_t isPrime = a.Here();
    a.Branch(VM_OP_BF, 0);
    a.PushL(kI).PushL(kJ).Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    a.PushE(0).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));  // i mod j == 0: not a prime
    size_t notPrime = a.Here();
    a.Branch(VM_OP_BT, 0);
    a.PushL(kJ).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kJ);
    a.Branch(VM_OP_B, inner);
    a.Patch(isPrime, a.Here());
    a.PushL(kS).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    a.Patch(notPrime, a.Here());
    a.PushL(kI).PushE(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kI);
    a.Branch(VM_OP_B, top);
    a.Patch(done, a.Here());
    a.PushL(kS);
    Measure(state, "primes.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); });
}
BENCHMARK(BM_Primes)->Unit(benchmark::kMillisecond);

// s = s + i mod 7 + i div 3 over reals, with the divisors as int32 and double constants.
void BM_ModDiv(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    Asm a;
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        b.PushL(kS).PushL(kI).PushI(7).Op(Word(VM_OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        b.PushL(kI).PushD(3).Op(Word(VM_OP_REM, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    });
    a.PushL(kS);
    Measure(state, "moddiv.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); });
}
BENCHMARK(BM_ModDiv)->Unit(benchmark::kMillisecond);

// Comparisons against a double and an int64 constant steering mixed-type arithmetic: s = s + 2 while
// i < n / 2 + 0.5, else s = s - 3 (an int64), then s = s * 1 (a double).
void BM_MixedTypes(benchmark::State& state) {
    SetUpGame();
    const int32_t n = 1000000;
    Asm a;
    a.PushE(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
    CountedLoop(a, n, [](Asm& b) {
        b.PushL(kI).PushD(n / 2 + 0.5).Op(Word(VM_OP_SET, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, 1));
        size_t otherwise = b.Here();
        b.Branch(VM_OP_BF, 0);
        b.PushL(kS).PushE(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
        size_t join = b.Here();
        b.Branch(VM_OP_B, 0);
        b.Patch(otherwise, b.Here());
        b.PushL(kS).Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(VM_OP_SUB, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        b.PushD(1).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Pop(kLocal, VM_TYPE_VARIABLE, kPlain | kS);
        b.Patch(join, b.Here());
    });
    a.PushL(kS);
    Measure(state, "mixed.lua", n, [&] { benchmark::DoNotOptimize(a.Run()); });
}
BENCHMARK(BM_MixedTypes)->Unit(benchmark::kMillisecond);

// fib(n), recursively, through script calls.
constexpr bench_script::Script kFib = {"fib", R"("args": 1, "asm": [
    "push.v self.argument0", "push.i 2", "set.i.v lt", "bf rec", "push.v self.argument0", "ret.v",
    "rec:", "push.v self.argument0", "push.i 1", "sub.i.v", "call.i fib, 1",
    "push.v self.argument0", "push.i 2", "sub.i.v", "call.i fib, 1", "add.v.v", "ret.v"])"};

bool LoadBenchGame() { return bench_script::LoadGame("vm_bench", {kFib, bench_script::kCalls}); }

void BM_Fib27(benchmark::State& state) {
    if (!LoadBenchGame()) {
        state.SkipWithError("the bench game did not load");
        return;
    }
    Measure(state, "fib.lua", 27, [] { benchmark::DoNotOptimize(CallScript("fib", 27)); });
}
BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);

void BM_BuiltinCall(benchmark::State& state) {
    if (!LoadBenchGame()) {
        state.SkipWithError("the bench game did not load");
        return;
    }
    Measure(
        state, "builtin.lua", 1000000, [] { benchmark::DoNotOptimize(CallScript("calls", 1000000)); }, "builtin_for.lua");
}
BENCHMARK(BM_BuiltinCall)->Unit(benchmark::kMillisecond);

}  // namespace
