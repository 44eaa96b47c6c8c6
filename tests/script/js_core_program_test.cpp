// Object-layer programs assembled by the project's tools, loaded from game data files with the object
// model switched on, and run by the interpreter: try/catch across script frames and nested runs,
// closures over the locals of finished calls, getters and setters, new and instanceof, callv.
#include "js_core_fixture.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/globals.h"
#include "script/script.h"
#include "shell/game_data_fixture.h"

namespace {

using namespace jstest;

bool GetJsArgument(int32_t k, RValue* out) {
    if (k >= g_Script.vm.VMArgCount) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue_Copy(out, &g_Script.vm.VMArgs[k]);
    return true;
}
bool GV_JsArgument0(CInstance*, int32_t, RValue* out) { return GetJsArgument(0, out); }

int32_t g_nestedCode = -1;
// call_value(f): calls the function value from native code, as a conversion or a getter would.
CL_BUILTIN(CallValueBuiltin) {
    RValue out;
    RValue_SetUndefined(&out);
    g_nestedCode = argc > 0 ? JS_CallValue(nullptr, &out, &args[0], 0, nullptr) : -1;
    if (g_nestedCode == JS_DONE) Result_Copy(result, &out);
    JS_Release(&out);
}

// call_method(): calls the method g_methodName of g_methodThis with the values of g_methodArgs, from
// native code, as an object-layer call would.
KXObjectBase* g_methodThis = nullptr;
const char* g_methodName = nullptr;
std::vector<RValue> g_methodArgs;
CL_BUILTIN(CallMethodBuiltin) {
    RValue method;
    JS_Get(g_methodThis, &method, g_methodName);
    RValue out;
    RValue_SetUndefined(&out);
    if (JS_IsCallable(&method))
        JS_Call(g_methodThis, &out, method.val.object, static_cast<int32_t>(g_methodArgs.size()), g_methodArgs.data());
    JS_Release(&method);
    JS_Release(&out);
}

class JsPrograms : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("argument0", GV_JsArgument0, nullptr);
        Builtin_Register(JS_HookRows());
        static const BuiltinEntry kTestRows[] = {{"call_value", CallValueBuiltin, 1, 0},
                                                 {"call_method", CallMethodBuiltin, 0, 0}};
        Builtin_Register(kTestRows);
    }
    void TearDown() override {
        JS_Shutdown();
        LoadTest::TearDown();
        Variable_BuiltIn_Free();
    }

    // The hook names are not identifiers the assembler takes: calls name them by function id.
    static std::string WithHookIds(std::string text) {
        for (size_t at = text.find("call.i @@"); at != std::string::npos; at = text.find("call.i @@", at + 1)) {
            size_t start = at + 7, end = text.find("@@", start + 2);
            std::string name = text.substr(start, end + 2 - start);
            int32_t id = -1;
            EXPECT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
            text.replace(start, name.size(), "#" + std::to_string(id));
        }
        return text;
    }

    void LoadGame(const std::string& rawCodes, const std::string& scripts) {
        std::string codes = WithHookIds(rawCodes);
        std::string recipe = R"({"bytecode_version": 16, "header": {"flags": 32768},
            "builtin_vars": ["argument0"], "globals": ["keep", "result", "other"], "instance_vars": ["pad0", "pad1", "x", "v"],
            "codes": [)" + codes + R"(], "scripts": [)" + scripts + "]}";
        ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
        ASSERT_TRUE(g_Script.objects.objectLayerOn);
        ASSERT_TRUE(Script_Prepare());
    }

    static RValue Call(const char* name, std::initializer_list<RValue> arguments = {}) {
        std::vector<RValue> args(arguments);
        RValue result;
        RValue_SetUndefined(&result);
        int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Call(index, nullptr, nullptr, static_cast<int32_t>(args.size()), &result, args.data());
        return result;
    }

    static RValue Global(const char* name) {
        RValue out;
        JS_SetUnset(&out);
        for (int32_t id = 100000; id < 100003; id++) {
            if (strcmp(Code_Variable_Name("", TARGET_GLOBAL, id), name) == 0) Variable_Global_Get(id, ARRAY_NO_INDEX, &out);
        }
        return out;
    }
};

// thrower(): throws the text "boom" and would return 1 after it.
const char* kThrower = R"({"name": "csl_Script_thrower", "args": 0, "asm": [
    "push.s \"boom\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v",
    "push.i 1", "conv.i.v", "ret.v"]})";

// The catch block sits at byte 4, right after the first branch: it takes the thrown value off the stack,
// unhooks the try record, ends the catch and returns "caught:" + the value.
std::string CatchingScript(const std::string& name, const std::string& body) {
    return R"({"name": ")" + name + R"(", "args": 0, "locals": ["e"], "asm": [
        "b body",
        "pop.v.v local.e",
        "call.i @@try_unhook@@, 0", "popz.v",
        "call.i @@finish_catch@@, 0", "popz.v",
        "push.s \"caught:\"", "conv.s.v", "push.v local.e", "add.v.v", "ret.v",
        "body:",
        "push.i -1", "conv.i.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
        )" + body + R"(,
        "call.i @@try_unhook@@, 0", "popz.v",
        "push.s \"not caught\"", "conv.s.v", "ret.v"]})";
}

TEST_F(JsPrograms, ThrowFromANestedScriptCallIsCaught) {
    LoadGame(std::string(kThrower) + "," + CatchingScript("csl_Script_outer", R"("call.i thrower, 0", "popz.v")"),
             R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "outer", "code": "csl_Script_outer"})");
    RValue r = Call("outer");
    EXPECT_EQ(JsText(r), "caught:boom");
    JS_Release(&r);
    EXPECT_FALSE(g_Script.js.exceptionPending);
    EXPECT_FALSE(g_Script.js.exceptionActive);
    EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
    // A second run catches again: nothing of the first is left behind.
    r = Call("outer");
    EXPECT_EQ(JsText(r), "caught:boom");
    JS_Release(&r);
}

// script_execute with the object layer on, prepared and word by word alike: a throw in the script it enters is
// caught by its caller's handler, and ids of the kinds only the handler takes (a method, a bool) run the script
// the handler finds.
TEST_F(JsPrograms, ScriptExecuteGivesWhatSingleStepsGive) {
    const char* plain = R"({"name": "csl_Script_plain", "args": 0, "asm": [
        "push.i 7", "conv.i.v", "ret.v"]})";
    struct Case {
        const char* what;
        const char* id;  // the assembly pushing script_execute's id (thrower is script 0, plain script 1)
        const char* want;
    };
    const Case cases[] = {
        {"a throw through it, caught", R"("push.i 0", "conv.i.v")", "caught:boom"},
        {"a method of a script", R"("push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1")", nullptr},
        {"a bool", R"("push.b 1", "conv.b.v")", nullptr},
    };
    std::string codes = std::string(kThrower) + "," + plain,
                scripts = R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "plain", "code": "csl_Script_plain"})";
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string name = "outer" + std::to_string(i);
        codes += "," + CatchingScript("csl_Script_" + name, std::string(cases[i].id) +
                                                              R"(, "call.i #499999, 1", "pop.v.v global.result")");
        scripts += R"(, {"name": ")" + name + R"(", "code": "csl_Script_)" + name + "\"}";
    }
    LoadGame(codes, scripts);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        std::string seen[2];
        for (int32_t singleSteps : {1, 0}) {
            g_Script.run.debuggerConnected = singleSteps;
            vmtest::ErrorCapture capture;
            RValue r = Call(("outer" + std::to_string(i)).c_str());
            g_Script.run.debuggerConnected = 0;
            seen[singleSteps] = JsText(r) + " result " + JsText(Global("result")) + " error " + capture.Text();
            JS_Release(&r);
            EXPECT_FALSE(g_Script.js.exceptionPending);
            EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
        }
        EXPECT_EQ(seen[0], seen[1]) << "prepared, then word by word";
        if (cases[i].want) {
            EXPECT_EQ(seen[0].substr(0, strlen(cases[i].want)), cases[i].want) << seen[0];
        }
    }
}

TEST_F(JsPrograms, ThrowUnwindsANestedInterpreterRun) {
    // outer calls native call_value(script_ref(thrower)); the throw happens in an interpreter run that
    // native code started. That run ends, the native caller sees code 2, and outer resumes at its catch.
    g_nestedCode = -1;
    LoadGame(std::string(kThrower) + "," +
                 CatchingScript("csl_Script_outer", R"("push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1",
                                                       "call.i call_value, 1", "popz.v")"),
             R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "outer", "code": "csl_Script_outer"})");
    RValue r = Call("outer");
    EXPECT_EQ(JsText(r), "caught:boom");
    JS_Release(&r);
    EXPECT_EQ(g_nestedCode, JS_PENDING);
    EXPECT_EQ(g_Script.vm.runDepth, 0);
}

TEST_F(JsPrograms, FinallyOnlyPassesTheExceptionOn) {
    // inner has only a finally block (at byte 4): it sets global.other, then finish_finally passes the
    // exception on to outer's catch with the same value.
    const char* inner = R"({"name": "csl_Script_inner", "args": 0, "asm": [
        "b body",
        "popz.v",
        "push.i 7", "conv.i.v", "pop.v.v global.other",
        "call.i @@try_unhook@@, 0", "popz.v",
        "call.i @@finish_finally@@, 0", "popz.v",
        "push.i 0", "conv.i.v", "ret.v",
        "body:",
        "push.i 4", "conv.i.v", "push.i -1", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
        "call.i thrower, 0", "popz.v",
        "push.i 1", "conv.i.v", "ret.v"]})";
    LoadGame(std::string(kThrower) + "," + inner + "," + CatchingScript("csl_Script_outer", R"("call.i inner, 0", "popz.v")"),
             R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "inner", "code": "csl_Script_inner"},
                {"name": "outer", "code": "csl_Script_outer"})");
    RValue r = Call("outer");
    EXPECT_EQ(JsText(r), "caught:boom");
    JS_Release(&r);
    RValue other = Global("other");
    EXPECT_EQ(JsText(other), "7") << "the finally block ran before the catch took the exception";
}

TEST_F(JsPrograms, UncaughtThrowEndsWithTheValuesText) {
    LoadGame(kThrower, R"({"name": "thrower", "code": "csl_Script_thrower"})");
    vmtest::ErrorCapture capture;
    RValue r = Call("thrower");
    JS_Release(&r);
    EXPECT_NE(capture.Text().find("Unable to find a handler for exception boom"), std::string::npos) << capture.Text();
}

// A native toString that must not run once an earlier conversion of the same call has thrown.
int32_t g_laterConversions = 0;
CL_BUILTIN(CountedToString) {
    ++g_laterConversions;
    Result_String(result, "later");
}

TEST_F(JsPrograms, AThrowingConversionEndsTheBuiltInThatAskedForIt) {
    // outer calls a method from native code; the first value it converts has a script toString and
    // valueOf that throw. The method ends there: no later value is converted, and outer catches.
    LoadGame(std::string(kThrower) + "," + CatchingScript("csl_Script_outer", R"("call.i call_method, 0", "popz.v")"),
             R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "outer", "code": "csl_Script_outer"})");
    RValue id, throwing;
    RValue_SetUndefined(&id);
    RValue_InitReal(&id, 100000 + Script_Find("thrower"));
    RValue_SetUndefined(&throwing);
    JS_CreateScriptFunction(throwing, nullptr, nullptr, 1, &id);
    ASSERT_TRUE(JS_IsCallable(&throwing));
    KXObjectBase* thrown = JS_NewObject();
    JS_SetOwn(thrown, "toString", &throwing, kJsAttrAll);
    JS_SetOwn(thrown, "valueOf", &throwing, kJsAttrAll);
    KXObjectBase* later = JS_NewObject();
    JS_AddMethod(later, "toString", CountedToString, 0);
    JS_AddMethod(later, "valueOf", CountedToString, 0);
    RValue mathValue;
    JS_Get(g_Script.globals.GlobalObject, &mathValue, "Math");
    ASSERT_TRUE(JS_IsObjectValue(&mathValue));
    KXObjectBase* math = mathValue.val.object;
    // An error whose name converts by throwing and whose message would be converted after it.
    KXObjectBase* error = JS_NewError(JS_ERROR, "");
    RValue thrownValue = Obj(thrown), laterValue = Obj(later);
    JS_SetOwn(error, "name", &thrownValue, kJsAttrAll);
    JS_SetOwn(error, "message", &laterValue, kJsAttrAll);
    auto arrayOf = [](std::vector<KXObjectBase*> items) {
        KXObjectBase* array = JS_NewArray(static_cast<int64_t>(items.size()));
        for (size_t i = 0; i < items.size(); i++) {
            RValue item = Obj(items[i]);
            JS_ArrayStorage_Put(JS_ArrayStorage(array), static_cast<int64_t>(i), &item);
        }
        return array;
    };
    const struct {
        const char* what;
        const char* method;
        KXObjectBase* self;
        std::vector<KXObjectBase*> args;
    } cases[] = {
        {"an element of join", "join", arrayOf({thrown, later}), {}},
        {"the separator of join", "join", arrayOf({later, later}), {thrown}},
        {"an item of concat", "concat", arrayOf({}), {thrown, later}},
        {"an argument of Math.max", "max", math, {thrown, later}},
        {"an argument of Math.min", "min", math, {thrown, later}},
        {"the first argument of Math.atan2", "atan2", math, {thrown, later}},
        {"the exponent of Math.pow (read first)", "pow", math, {later, thrown}},
        {"the text of parseInt", "parseInt", g_Script.globals.GlobalObject, {thrown, later}},
        {"the name of an error's toString", "toString", error, {}},
    };
    for (const auto& c : cases) {
        g_laterConversions = 0;
        g_methodThis = c.self;
        g_methodName = c.method;
        g_methodArgs.clear();
        for (KXObjectBase* arg : c.args) g_methodArgs.push_back(Obj(arg));
        RValue r = Call("outer");
        EXPECT_EQ(JsText(r), "caught:boom") << c.what;
        JS_Release(&r);
        EXPECT_EQ(g_laterConversions, 0) << c.what;
        EXPECT_FALSE(g_Script.js.exceptionPending) << c.what;
    }
    // An array-like object whose element 0 is read through a getter that throws, element 1 a value. The
    // methods that move elements end at the throw: element 1 is neither converted nor overwritten.
    auto arrayLike = [&]() {
        KXObjectBase* pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
        pair->objectKind = OBJECT_KIND_ACCESSOR;
        RValue* getter = pair->GetSlot(0);
        getter->val.object = throwing.val.object;
        getter->flags = 0;
        getter->kind = VALUE_ACCESSOR;
        KXObjectBase* object = JS_NewObject();
        RValue accessor = Obj(pair), length = Num(2), second = Obj(later);
        JS_SetOwn(object, "0", &accessor, kJsAttrAll);
        JS_SetOwn(object, "1", &second, kJsAttrAll);
        JS_SetOwn(object, "length", &length, kJsAttrAll);
        return object;
    };
    for (const char* method : {"join", "toLocaleString", "reverse", "shift", "splice"}) {
        g_laterConversions = 0;
        KXObjectBase* object = arrayLike();
        // The method is borrowed from Array.prototype, as Array.prototype.join.call(object) would.
        RValue prototype;
        JS_Get(g_Script.js.arrayPrototype, &prototype, method);
        ASSERT_TRUE(JS_IsCallable(&prototype)) << method;
        JS_SetOwn(object, method, &prototype, kJsAttrHidden);
        g_methodThis = object;
        g_methodName = method;
        g_methodArgs.clear();
        if (std::string(method) == "splice") g_methodArgs = {Num(0), Num(1)};
        RValue r = Call("outer");
        EXPECT_EQ(JsText(r), "caught:boom") << method;
        JS_Release(&r);
        EXPECT_EQ(g_laterConversions, 0) << method;
        RValue kept;
        JS_Get(object, &kept, "1");
        EXPECT_TRUE(JS_IsObjectValue(&kept) && kept.val.object == later) << method << ": element 1 was overwritten";
        JS_Release(&kept);
        EXPECT_FALSE(g_Script.js.exceptionPending) << method;
    }
    g_methodArgs.clear();
    JS_Release(&throwing);
}

TEST_F(JsPrograms, ClosuresKeepTheLocalsOfFinishedCalls) {
    // make(start): n = start; return script_ref(step). step(): n = n + 1 through the enclosing scope
    // (target -12); return n. Two closures count independently, and survive collections while a global
    // holds them.
    const char* make = R"({"name": "csl_Script_make", "args": 1, "locals": ["a", "b", "n"], "asm": [
        "push.v builtin.argument0", "pop.v.v local.#100002",
        "push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1", "ret.v"]})";
    const char* step = R"({"name": "csl_Script_step", "args": 0, "asm": [
        "push.v -12.#100002", "push.i 1", "add.i.v", "pop.v.v -12.#100002",
        "push.v -12.#100002", "ret.v"]})";
    LoadGame(std::string(make) + "," + step,
             R"({"name": "make", "code": "csl_Script_make"}, {"name": "step", "code": "csl_Script_step"})");
    RValue first = Call("make", {Num(10)});
    RValue second = Call("make", {Num(100)});
    ASSERT_TRUE(JS_IsObjectValue(&first));
    ASSERT_TRUE(JS_IsObjectValue(&second));
    // The closures are reachable only from two properties of the global object.
    JS_SetOwn(g_Script.globals.GlobalObject, "first", &first, kJsAttrAll);
    JS_SetOwn(g_Script.globals.GlobalObject, "second", &second, kJsAttrAll);
    for (int round = 1; round <= 3; round++) {
        JS_Collect();
        RValue a, b;
        RValue f = g_Script.globals.GlobalObject->properties->FindByName("first")->value;
        RValue s = g_Script.globals.GlobalObject->properties->FindByName("second")->value;
        RValue_SetUndefined(&a);
        RValue_SetUndefined(&b);
        ASSERT_EQ(JS_CallValue(nullptr, &a, &f, 0, nullptr), JS_DONE);
        ASSERT_EQ(JS_CallValue(nullptr, &b, &s, 0, nullptr), JS_DONE);
        EXPECT_EQ(JsText(a), std::to_string(10 + round));
        EXPECT_EQ(JsText(b), std::to_string(100 + round));
        JS_Release(&a);
        JS_Release(&b);
    }
}

TEST_F(JsPrograms, GettersSettersNewAndInstanceOf) {
    // Point(x): self.x = x (self is the new object). getter(): return self.x * 2; setter(v): self.x = v.
    // main(): p = new Point(5); o = {v: accessor(setter, getter)}; o.v = 8 stores 8 through the setter
    // into o.x; result = p instanceof Point; return o.v (16) + p.x (5).
    const char* point = R"({"name": "csl_Script_Point", "args": 1, "asm": [
        "push.v builtin.argument0", "pop.v.v self.x", "push.i 0", "conv.i.v", "ret.v"]})";
    const char* getter = R"({"name": "csl_Script_getter", "args": 0, "asm": [
        "push.v self.x", "push.i 2", "mul.i.v", "ret.v"]})";
    const char* setter = R"({"name": "csl_Script_setter", "args": 1, "asm": [
        "push.v builtin.argument0", "pop.v.v self.x", "push.i 0", "conv.i.v", "ret.v"]})";
    const char* main = R"({"name": "csl_Script_main", "args": 0, "locals": ["p", "o", "f"], "asm": [
        "push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1", "pop.v.v local.f",
        "push.i 5", "conv.i.v", "push.v local.f", "call.i @@new@@, 2", "pop.v.v local.p",
        "push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1",
        "push.i 100002", "conv.i.v", "call.i @@script_ref@@, 1",
        "call.i @@NewProperty@@, 2",
        "push.s \"v\"", "conv.s.v", "call.i @@NewObject@@, 2", "pop.v.v local.o",
        "push.v local.o", "push.i 8", "conv.i.v", "pop.i.v -9.v",
        "push.v local.p", "push.v local.f", "call.i @@instanceof@@, 2", "pop.v.v global.result",
        "push.v local.o", "push.v -9.v", "push.v local.p", "push.v -9.x", "add.v.v", "ret.v"]})";
    LoadGame(std::string(point) + "," + getter + "," + setter + "," + main,
             R"({"name": "Point", "code": "csl_Script_Point"}, {"name": "getter", "code": "csl_Script_getter"},
                {"name": "setter", "code": "csl_Script_setter"}, {"name": "main", "code": "csl_Script_main"})");
    RValue r = Call("main");
    EXPECT_EQ(JsText(r), "21");
    JS_Release(&r);
    RValue instance = Global("result");
    EXPECT_EQ(JsText(instance), "true");
}

TEST_F(JsPrograms, CallOfAFunctionValue) {
    // twice(a) = a * 2 through callv with this = a number (wrapped by ToObject) and one argument; an
    // unset callee throws a ReferenceError, caught.
    const char* twice = R"({"name": "csl_Script_twice", "args": 1, "asm": [
        "push.v builtin.argument0", "push.i 2", "mul.i.v", "ret.v"]})";
    const char* main = R"({"name": "csl_Script_main", "args": 0, "asm": [
        "push.i 21", "conv.i.v", "push.i 3", "conv.i.v",
        "push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1",
        "call.v 1", "ret.v"]})";
    LoadGame(std::string(twice) + "," + main,
             R"({"name": "twice", "code": "csl_Script_twice"}, {"name": "main", "code": "csl_Script_main"})");
    RValue r = Call("main");
    EXPECT_EQ(JsText(r), "42");
    JS_Release(&r);
}


TEST_F(JsPrograms, ArithmeticAndComparisonOfTheObjectLayer) {
    // Each case is a script: push the left operand, the right operand, run one instruction, return.
    struct Case {
        const char* asm_;
        const char* expected;
    } cases[] = {
        {R"("push.s \"1\"", "conv.s.v", "push.i 2", "conv.i.v", "add.v.v 1")", "12"},
        {R"("push.s \"1\"", "conv.s.v", "push.i 2", "conv.i.v", "sub.v.v 1")", "-1"},
        {R"("push.s \"3\"", "conv.s.v", "push.s \"4\"", "conv.s.v", "add.v.v 2")", "7"},
        {R"("push.i 1", "conv.i.b", "conv.b.v", "push.i 1", "conv.i.v", "add.v.v 1")", "2"},
        {R"("push.i 6", "conv.i.v", "push.s \"x\"", "conv.s.v", "mul.v.v 1")", "NaN"},
        {R"("push.i 7", "conv.i.v", "push.s \"0\"", "conv.s.v", "div.v.v 1")", "Infinity"},
        {R"("push.d -7.5", "conv.d.v", "push.i 2", "conv.i.v", "mod.v.v 1")", "-1.5"},
        {R"("push.s \"7\"", "conv.s.v", "push.i 3", "conv.i.v", "and.v.v 1")", "3"},
        {R"("push.i -1", "conv.i.v", "push.i 28", "conv.i.v", "shr.v.v 1 logical")", "15"},
        {R"("push.i -16", "conv.i.v", "push.i 2", "conv.i.v", "shr.v.v 1")", "-4"},
        {R"("push.d 4294967296", "conv.d.v", "push.i 1", "conv.i.v", "shl.v.v 1")", "0"},
        {R"("push.s \"5\"", "conv.s.v", "neg.v.v 2")", "5"},
        {R"("push.s \"5\"", "conv.s.v", "neg.v.v 1")", "-5"},
        {R"("push.s \"\"", "conv.s.v", "not.v.v 1", "conv.b.v")", "true"},
        {R"("push.i 5", "conv.i.v", "not.v.v 2")", "-6"},
        {R"("push.s \"\"", "conv.s.v", "conv.v.b 1", "conv.b.v")", "false"},
        {R"("push.s \" 12 \"", "conv.s.v", "conv.v.d 2")", "12"},
        {R"("push.s \"1\"", "conv.s.v", "push.i 1", "conv.i.v", "set.v.v js_eq", "conv.b.v")", "true"},
        {R"("push.s \"1\"", "conv.s.v", "push.i 1", "conv.i.v", "set.v.v js_seq", "conv.b.v")", "false"},
        {R"("push.s \"ab\"", "conv.s.v", "push.s \"abc\"", "conv.s.v", "set.v.v js_lt", "conv.b.v")", "true"},
        {R"("push.s \"ab\"", "conv.s.v", "push.s \"abc\"", "conv.s.v", "set.v.v js_ge", "conv.b.v")", "false"},
        {R"("push.i 2", "conv.i.v", "push.s \"10\"", "conv.s.v", "set.v.v js_gt", "conv.b.v")", "false"},
        {R"("push.s \"a\"", "conv.s.v", "push.i 1", "conv.i.v", "push.s \"a\"", "conv.s.v",
            "call.i @@NewObject@@, 2", "set.v.v in", "conv.b.v")", "true"},
        {R"("push.s \"b\"", "conv.s.v", "push.i 1", "conv.i.v", "push.s \"a\"", "conv.s.v",
            "call.i @@NewObject@@, 2", "set.v.v in", "conv.b.v")", "false"},
    };
    std::string codes, scripts;
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string name = "t" + std::to_string(i);
        if (i) codes += ",", scripts += ",";
        codes += R"({"name": "csl_Script_)" + name + R"(", "args": 0, "asm": [)" + std::string(cases[i].asm_) + R"(, "ret.v"]})";
        scripts += R"({"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
    }
    LoadGame(codes, scripts);
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string name = "t" + std::to_string(i);
        RValue r = Call(name.c_str());
        EXPECT_EQ(JsText(r), cases[i].expected) << cases[i].asm_;
        JS_Release(&r);
    }
}


TEST_F(JsPrograms, AssignmentByNameToAPropertyHoldingUndefinedFollowsItsWritableBit) {
    // assign(o): o.v = 5 by name, as compiled code assigns. A property holding undefined is there (it is not
    // unset): it takes the value only when writable and keeps its attributes either way. [[Put]] counts it
    // absent and makes it anew with every attribute.
    const char* assign = R"({"name": "csl_Script_assign", "args": 1, "asm": [
        "push.v builtin.argument0", "push.i 5", "conv.i.v", "pop.i.v -9.v", "push.i 0", "conv.i.v", "ret.v"]})";
    LoadGame(assign, R"({"name": "assign", "code": "csl_Script_assign"})");
    for (uint32_t flags = 0; flags <= kJsAttrAll; ++flags) {
        RValue undefined = JsUndefined(), five = Num(5);
        KXObjectBase* assigned = JS_NewObject();
        KXObjectBase* put = JS_NewObject();
        JS_SetOwn(assigned, "v", &undefined, flags);
        JS_SetOwn(put, "v", &undefined, flags);
        JS_Put(put, &five, "v", false);
        RValue r = Call("assign", {Obj(assigned)});
        JS_Release(&r);
        RValue byName, byPut;
        JS_GetOwnProperty(assigned, &byName, "v");
        JS_GetOwnProperty(put, &byPut, "v");
        const bool writable = (flags & RVALUE_FLAG_WRITABLE) != 0;
        EXPECT_EQ(JsText(byName), writable ? "5" : "undefined") << "attributes " << flags;
        EXPECT_EQ(byName.flags & kJsAttrAll, flags) << "attributes " << flags;
        EXPECT_EQ(JsText(byPut), "5") << "attributes " << flags;
        EXPECT_EQ(byPut.flags & kJsAttrAll, kJsAttrAll) << "attributes " << flags;
        JS_Release(&byName);
        JS_Release(&byPut);
    }
}


// Puts a text into global.keep (the game's first global) and answers the text's record, which the global holds.
RValueString* KeepTextInGlobal() {
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "kept by the global");
    Variable_Global_Set(100000, ARRAY_NO_INDEX, &text);
    RValueString* record = text.val.string;
    RValue_Free(&text);
    return record;
}

// Code of the object layer abandoned at the call-depth limit lets go of what it had pushed: inside a catch
// block (each level throws, catches, and calls itself from the handler, inside its try block or after
// leaving it), around calls of a function value and after the layer's own operators. global.keep holds a
// text only the global holds once the run is over.
TEST_F(JsPrograms, ValuesHeldByCodeAbandonedAtTheLimitAreReleased) {
    const char* inCatch = R"({"name": "csl_Script_in_catch", "args": 0, "locals": ["e"], "asm": [
        "b body",
        "pop.v.v local.e",
        "push.v global.keep", "call.i in_catch, 0", "popz.v", "popz.v",
        "call.i @@try_unhook@@, 0", "popz.v",
        "call.i @@finish_catch@@, 0", "popz.v",
        "push.i 0", "conv.i.v", "ret.v",
        "body:",
        "push.v global.keep", "popz.v",
        "push.i -1", "conv.i.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
        "push.s \"boom\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v",
        "call.i @@try_unhook@@, 0", "popz.v",
        "push.i 1", "conv.i.v", "ret.v"]})";
    const char* byValue = R"({"name": "csl_Script_by_value", "args": 0, "asm": [
        "push.v global.keep", "push.i 5", "conv.i.v",
        "push.i 0", "conv.i.v", "push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1",
        "call.v 1", "popz.v", "popz.v", "push.i 0", "conv.i.v", "ret.v"]})";
    // The same with the call after the catch block has left its try block.
    const char* afterUnhook = R"({"name": "csl_Script_after_unhook", "args": 0, "locals": ["e"], "asm": [
        "b body",
        "pop.v.v local.e",
        "call.i @@try_unhook@@, 0", "popz.v",
        "call.i @@finish_catch@@, 0", "popz.v",
        "push.v global.keep", "call.i after_unhook, 0", "popz.v", "popz.v",
        "push.i 0", "conv.i.v", "ret.v",
        "body:",
        "push.d -1", "conv.d.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
        "push.s \"boom\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v",
        "call.i @@try_unhook@@, 0", "popz.v",
        "push.i 1", "conv.i.v", "ret.v"]})";
    // Arithmetic, logic and conversions of the layer's own (selectors), each leaving its own entry.
    const char* operators = R"({"name": "csl_Script_operators", "args": 0, "asm": [
        "push.v global.keep", "push.i 2", "push.i 3", "add.i.i 1", "push.d 1", "neg.d.d 1", "not.v.v 1", "conv.b.v 2",
        "shr.v.v 1", "call.i operators, 0", "popz.v", "popz.v", "popz.v", "push.i 0", "conv.i.v", "ret.v"]})";
    LoadGame(std::string(inCatch) + "," + byValue + "," + afterUnhook + "," + operators,
             R"({"name": "in_catch", "code": "csl_Script_in_catch"}, {"name": "by_value", "code": "csl_Script_by_value"},
                {"name": "after_unhook", "code": "csl_Script_after_unhook"}, {"name": "operators", "code": "csl_Script_operators"})");
    RValueString* record = KeepTextInGlobal();
    for (const char* name : {"in_catch", "by_value", "after_unhook", "operators"}) {
        SCOPED_TRACE(name);
        const int32_t references = record->refCount;
        testing::internal::CaptureStderr();
        RValue r = Call(name);
        const std::string shown = testing::internal::GetCapturedStderr();
        JS_Release(&r);
        EXPECT_NE(shown.find("Stack overflow..."), std::string::npos) << shown;
        EXPECT_EQ(record->refCount, references) << "the run holds no reference to the text";
        g_Script.js.exceptionActive = false;
        g_Script.js.resumeContext = nullptr;
    }
}


// A caught throw lets go of what the frames it leaves, and the code that threw, had pushed before their
// calls: outer holds global.keep around its call of middle, middle around its call of thrower, and
TEST_F(JsPrograms, ACaughtThrowReleasesWhatTheFramesItLeavesHeld) {
    const char* middle = R"({"name": "csl_Script_middle", "args": 0, "asm": [
        "push.v global.keep", "push.s \"held\"", "call.i thrower, 0", "popz.v", "popz.s", "popz.v",
        "push.i 0", "conv.i.v", "ret.v"]})";
    // direct throws from a built-in call of its own try block, holding global.keep around that call.
    LoadGame(std::string(kThrower) + "," + middle + "," +
                 CatchingScript("csl_Script_outer", R"("push.v global.keep", "call.i middle, 0", "popz.v", "popz.v")") +
                 "," +
                 CatchingScript("csl_Script_direct", R"("push.v global.keep", "push.s \"boom\"", "conv.s.v",
                                                        "call.i @@throw@@, 1", "popz.v", "popz.v")"),
             R"({"name": "thrower", "code": "csl_Script_thrower"}, {"name": "middle", "code": "csl_Script_middle"},
                {"name": "outer", "code": "csl_Script_outer"}, {"name": "direct", "code": "csl_Script_direct"})");
    RValueString* record = KeepTextInGlobal();
    for (const char* name : {"outer", "direct"}) {
        SCOPED_TRACE(name);
        const int32_t references = record->refCount;
        const uint32_t handles = StringHandle_Count();
        RValue r = Call(name);
        EXPECT_EQ(JsText(r), "caught:boom");
        JS_Release(&r);
        EXPECT_EQ(record->refCount, references) << "the run holds no reference to the text";
        EXPECT_EQ(StringHandle_Count(), handles) << "every string entry's handle was given back";
    }
}

}  // namespace
