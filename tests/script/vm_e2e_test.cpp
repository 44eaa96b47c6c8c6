// Programs assembled by the project's tools, loaded by the real chunk readers and run over real instances:
// instance variables of self, other and an instance id, locals of each call, with-blocks over three
// instances, and the trace lines of runs and script calls.
#include "script/disasm.h"
#include "vm_fixture.h"
#include "vm_game_fixture.h"

namespace {

constexpr int32_t kHp = 100000;     // instance variable 0
constexpr int32_t kTotal = 100000;  // global 0
constexpr int32_t kOrder = 100001;  // global 1

class VmEndToEnd : public vmgame::GameTest {
protected:
    CInstance* Make(int32_t id, int32_t object, double hp) {
        CInstance* instance = AddInstance(id, object);
        RValue v = Real(hp);
        Variable_SetValue_Direct(instance, kHp, ARRAY_NO_INDEX, &v);
        return instance;
    }
};

TEST_F(VmEndToEnd, InstanceVariablesOfSelfOtherAndAnInstanceId) {
    // heal(n): self.hp += n; return other.hp  (a script runs with its caller's self and other)
    // event:   n = other.hp * 2; other.hp -= 1; total = heal(n); (100003).hp = 7; return self.hp + n
    LoadGame(R"("globals": ["total", "order"], "instance_vars": ["hp"], "codes": [
        {"name": "csl_Script_heal", "args": 1, "asm": [
            "push.v self.hp", "push.v self.argument0", "add.v.v", "pop.v.v self.hp",
            "push.v other.hp", "ret.v"]},
        {"name": "csl_Object_obj_a_Step_0", "locals": ["n"], "asm": [
            "push.v other.hp", "push.i 2", "mul.i.v", "pop.v.v local.n",
            "push.v other.hp", "push.i 1", "sub.i.v", "pop.v.v other.hp",
            "push.v local.n", "call.i heal, 1", "pop.v.v global.total",
            "push.i 7", "conv.i.v", "pop.v.v 100003.hp",
            "push.v self.hp", "push.v local.n", "add.v.v", "ret.v"]}],
        "scripts": [{"name": "heal", "code": "csl_Script_heal"}])");
    MakeRoom({"obj_a"});
    CInstance* a = Make(100001, 0, 10);
    CInstance* b = Make(100002, 0, 5);
    CInstance* c = Make(100003, 0, 0);

    RValue r = RunEvent(1, a, b);
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val.real, 30);
    EXPECT_EQ(InstanceReal(a, kHp), 20) << "the script wrote its caller's self";
    EXPECT_EQ(InstanceReal(b, kHp), 4);
    EXPECT_EQ(GlobalReal(kTotal), 4) << "the script read its caller's other";
    EXPECT_EQ(InstanceReal(c, kHp), 7);
    EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
}

TEST_F(VmEndToEnd, LocalsBelongToEachCall) {
    // f(x): i = 100; return x * 2 + i        main: i = 7; total = f(3); return i + total
    // Both codes name their local i in slot 0; the callee's must not touch the caller's.
    LoadGame(R"("globals": ["total", "order"], "codes": [
        {"name": "csl_Script_f", "args": 1, "locals": ["i"], "asm": [
            "push.i 100", "conv.i.v", "pop.v.v local.i",
            "push.v self.argument0", "push.i 2", "mul.i.v", "push.v local.i", "add.v.v", "ret.v"]},
        {"name": "csl_Script_main", "locals": ["i"], "asm": [
            "push.i 7", "conv.i.v", "pop.v.v local.i",
            "push.d 3", "conv.d.v", "call.i f, 1", "pop.v.v global.total",
            "push.v local.i", "push.v global.total", "add.v.v", "ret.v"]}],
        "scripts": [{"name": "f", "code": "csl_Script_f"}, {"name": "main", "code": "csl_Script_main"}])");
    RValue r = CallScript("main", {});
    EXPECT_EQ(r.val.real, 113);
    EXPECT_EQ(GlobalReal(kTotal), 106);
}

TEST_F(VmEndToEnd, BuiltinVariablesPushedByPushbltnInALoop) {
    // f(a, b): t = 0; i = 0; while (i < 3) { t += argument_count * 100 + argument0 + argument1; i += 1 } return t
    // (argument_count through its getter, the arguments straight from the frame)
    LoadGame(R"("globals": ["total", "order"], "codes": [
        {"name": "csl_Script_f", "args": 2, "locals": ["t", "i"], "asm": [
            "push.i 0", "conv.i.v", "pop.v.v local.t", "push.i 0", "conv.i.v", "pop.v.v local.i",
            "top:", "push.v local.i", "push.i 3", "set.i.v lt", "bf done",
            "push.b.v argument_count", "push.i 100", "mul.i.v", "push.b.v argument0", "add.v.v", "push.b.v argument1", "add.v.v",
            "push.v local.t", "add.v.v", "pop.v.v local.t",
            "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top",
            "done:", "push.v local.t", "ret.v"]}],
        "scripts": [{"name": "f", "code": "csl_Script_f"}])");
    RValue r = CallScript("f", {4, 5});
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val.real, 3 * (200 + 4 + 5));
}

TEST_F(VmEndToEnd, EachFrameHasLocalsOfItsOwnAndTheyStartUnset) {
    // f(x): i = x; s = "1"; if (x < 1) return 0; return f(x - 1) + i   (locals kept across the inner call)
    // set_t(): t = 5          read_t(): return t   (t was never set in this frame)
    // main: set_t(); return read_t()
    LoadGame(R"("globals": ["total", "order"], "codes": [
        {"name": "csl_Script_f", "args": 1, "locals": ["i", "s"], "asm": [
            "push.v self.argument0", "pop.v.v local.i",
            "push.i 1", "conv.i.s", "conv.s.v", "pop.v.v local.s",
            "push.v self.argument0", "push.i 1", "set.i.v lt", "bf rec", "push.i 0", "conv.i.v", "ret.v",
            "rec:", "push.v self.argument0", "push.i 1", "sub.i.v", "call.i f, 1",
            "push.v local.i", "add.v.v", "ret.v"]},
        {"name": "csl_Script_set_t", "locals": ["t"], "asm": [
            "push.i 5", "conv.i.v", "pop.v.v local.t", "push.i 0", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_read_t", "locals": ["t"], "asm": ["push.v local.t", "ret.v"]},
        {"name": "csl_Script_main", "asm": [
            "call.i set_t, 0", "popz.v", "call.i read_t, 0", "ret.v"]}],
        "scripts": [{"name": "f", "code": "csl_Script_f"}, {"name": "set_t", "code": "csl_Script_set_t"},
                    {"name": "read_t", "code": "csl_Script_read_t"}, {"name": "main", "code": "csl_Script_main"}])");
    for (int run = 0; run < 3; run++) {  // later runs take the frames' locals the earlier ones gave back
        SCOPED_TRACE(run);
        RValue r = CallScript("f", {6});
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val.real, 21);
    }
    vmtest::ErrorCapture capture;
    RValue r = CallScript("main", {});
    RValue_Free(&r);
    EXPECT_NE(capture.Text().find("not set before reading it"), std::string::npos)
        << "the second frame does not see the first frame's t: " << capture.Text();
}

TEST_F(VmEndToEnd, WithBlocksOverThreeInstances) {
    // Instances P, Q, R of obj_a (hp 1, 2, 3, in that list order) and the runner of obj_b (hp 9).
    // flat:   order = 0; with (obj_a) { order = order * 10 + hp; hp += other.hp }  return order * 10 + hp
    // nested: order = 0; with (obj_a) with (obj_b) order = order * 10 + other.hp;   return order
    const char* digit = R"("push.v global.order", "push.i 10", "mul.i.v", )";
    std::string flat = std::string(R"({"name": "csl_Object_obj_b_Step_0", "asm": [
            "push.i 0", "conv.i.v", "pop.v.v global.order",
            "push.i 0", "pushenv pe", "body:", )") + digit + R"("push.v self.hp", "add.v.v", "pop.v.v global.order",
            "push.v self.hp", "push.v other.hp", "add.v.v", "pop.v.v self.hp",
            "pe:", "popenv body", )" + digit + R"("push.v self.hp", "add.v.v", "ret.v"]})";
    std::string nested = std::string(R"({"name": "csl_Object_obj_b_Step_1", "asm": [
            "push.i 0", "conv.i.v", "pop.v.v global.order",
            "push.i 0", "pushenv outer_end", "outer:",
            "push.i 1", "pushenv inner_end", "inner:", )") + digit + R"("push.v other.hp", "add.v.v", "pop.v.v global.order",
            "inner_end:", "popenv inner",
            "outer_end:", "popenv outer",
            "push.v global.order", "ret.v"]})";
    LoadGame(R"("globals": ["total", "order"], "instance_vars": ["hp"], "codes": [)" + flat + "," + nested + "]");
    MakeRoom({"obj_a", "obj_b"});
    CInstance* p = Make(100001, 0, 1);
    CInstance* q = Make(100002, 0, 2);
    CInstance* r = Make(100003, 0, 3);
    CInstance* runner = Make(100009, 1, 9);

    RValue result = RunEvent(0, runner, nullptr);
    EXPECT_EQ(result.val.real, 3219) << "the last gathered first, then self is the runner again";
    EXPECT_EQ(InstanceReal(p, kHp), 10) << "other inside the body is the runner";
    EXPECT_EQ(InstanceReal(q, kHp), 11);
    EXPECT_EQ(InstanceReal(r, kHp), 12);
    EXPECT_EQ(InstanceReal(runner, kHp), 9);

    result = RunEvent(1, runner, nullptr);
    EXPECT_EQ(result.val.real, 12 * 100 + 11 * 10 + 10) << "the inner block's other is the outer block's self";
}

// The trace lines of "-trace", as the log console receives them, in both loops.
TEST_F(VmEndToEnd, TraceLinesOfRunsAndScriptCalls) {
    LoadGame(R"("codes": [
        {"name": "csl_Script_leaf", "asm": ["push.i 1", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_twice", "asm": ["call.i leaf, 0", "call.i leaf, 0", "add.v.v", "ret.v"]},
        {"name": "csl_Object_obj_a_Create_0", "asm": ["call.i twice, 0", "ret.v"]}],
        "scripts": [{"name": "leaf", "code": "csl_Script_leaf"}, {"name": "twice", "code": "csl_Script_twice"}])");
    tagIConsole* savedConsole = DebugConsole;
    for (int32_t connected : {0, 1}) {
        SCOPED_TRACE(connected ? "debug loop" : "plain loop");
        g_Script.run.debuggerConnected = connected;
        TErrStreamConsole log;
        DebugConsole = &log;
        g_Script.vm.trace = true;
        RValue event = RunEvent(2, nullptr, nullptr);
        RValue script = CallScript("twice", {});
        g_Script.vm.trace = false;
        RValue quiet = CallScript("twice", {});
        DebugConsole = savedConsole;
        g_Script.run.debuggerConnected = 0;

        EXPECT_EQ(event.val.real, 2);
        EXPECT_EQ(script.val.real, 2);
        EXPECT_EQ(quiet.val.real, 2);
        EXPECT_EQ(std::string(log.Text()),
                  "script = csl_Object_obj_a_Create_0\n"
                  "script call = twice\n"
                  "script call = leaf\n"
                  "script call = leaf\n"
                  "script = csl_Script_twice\n"
                  "script call = leaf\n"
                  "script call = leaf\n");
    }
}

}  // namespace
