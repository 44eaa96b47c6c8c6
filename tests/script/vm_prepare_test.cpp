// The prepared form against single steps: every program runs once through the plain loop (prepared form,
// superinstructions, short paths) and once one instruction at a time through the debug loop, and both
// runs must leave the same result, locals, instance variables and branch count. Also what the prepared
// form marks where, and that the words stay as loaded.
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "port/slots.h"
#include "script/builtin_in_place.h"
#include "script/builtin_variables.h"
#include "script/builtins_internal.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/variable_names.h"
#include "script/vm_buffer.h"
#include "script/vm_prepare.h"
#include "vm_fixture.h"
#include "script/state_setters.h"

using namespace vmtest;

namespace {

constexpr uint32_t kPrepPlainRef = 0xA0000000u;    // whole variable, target in the word
constexpr uint32_t kPrepIndexedRef = 0x20000000u;  // element: index on the stack
constexpr int32_t kPrepS = 100000, kPrepI = 100001, kPrepT = 100002, kPrepA = 100003, kB = 100004;
constexpr int32_t kPrepU = 100005;  // a local no program sets
constexpr int32_t kLocals = 6;

// What a run leaves: its result and every local and instance variable, as text, the branches counted and the
// times the messages were pumped.
struct Outcome {
    std::string result;
    std::vector<std::string> locals;
    std::vector<std::string> selfVariables;
    uint32_t branches = 0;
    uint32_t pumps = 0;
};
uint32_t g_PrepPumps = 0;

std::string PrepareShow(const RValue* v) {
    uint32_t kind = RValue_Kind(v);
    std::string s = "kind " + std::to_string(kind) + ": ";
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return s + std::to_string(v->val.real);
    case VALUE_INT32: return s + std::to_string(v->val.int32);
    case VALUE_INT64: return s + std::to_string(v->val.int64);
    case VALUE_STRING: return s + (RValue_GetCString(v) ? RValue_GetCString(v) : "(null)");
    case VALUE_ARRAY: {
        RValueArray* a = v->val.array;
        if (!a) return s + "[]";
        for (int32_t r = 0; r < a->rowCount; r++)
            for (int32_t c = 0; c < a->rows[r].length; c++) s += PrepareShow(&a->rows[r].values[c]) + ",";
        return s;
    }
    default: return s;
    }
}

struct Program {
    const char* name;
    std::function<void(Code&)> build;
    bool withSelf = false;
    uint32_t counterStart = 0;  // the branch counter before the run: near a message pump or not
};

Outcome RunOnce(const Program& p, bool singleSteps) {
    g_Script.variables.localVariableMax = kLocals;
    g_Script.variables.instanceVariableCount = kLocals;
    Code c;
    p.build(c);
    KXObjectBase* locals = VM_CreateLocals(kLocals);
    CInstance* self = p.withSelf ? new CInstance(0, 0, 100001, 0, false) : nullptr;
    if (self) {
        InstanceIdMap_Add(self);  // found by its id (inst.x)
        RValue zero{};
        RValue_InitReal(&zero, 0.5);
        Variable_SetValue_Direct(self, kPrepS, ARRAY_NO_INDEX, &zero);
    }
    c.locals = locals;
    c.self = c.other = self;
    g_Script.vm.branchCounter = p.counterStart;
    g_Script.run.debuggerConnected = singleSteps ? 1 : 0;
    g_PrepPumps = 0;
    void (*const pump)() = g_PortSlots.processMessages;
    g_PortSlots.processMessages = [] { g_PrepPumps++; };
    RValue r = c.Run();
    g_PortSlots.processMessages = pump;
    g_Script.run.debuggerConnected = 0;

    Outcome o;
    o.branches = g_Script.vm.branchCounter - p.counterStart;
    o.pumps = g_PrepPumps;
    o.result = PrepareShow(&r);
    RValue_Free(&r);
    for (int32_t i = 0; i < kLocals; i++) o.locals.push_back(PrepareShow(locals->GetSlot(i)));
    if (self) {
        for (int32_t id : {kPrepS, kPrepI}) {
            RValue v{};
            RValue_SetUndefined(&v);
            Variable_GetValue_Direct(self, id, ARRAY_NO_INDEX, &v);
            o.selfVariables.push_back(PrepareShow(&v));
            RValue_Free(&v);
        }
        InstanceIdMap_Remove(self);
        delete self;
    }
    KXObjectBase_Free(locals);
    return o;
}

// ---- program pieces, as compiled scripts lay them out ----

void PushLocal(Code& c, int32_t id, bool shortForm = true) {
    c.Var(shortForm ? VM_OP_PUSHL : VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepPlainRef | id);
}
void PopLocal(Code& c, int32_t id) { c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepPlainRef | id); }
void PushInt(Code& c, int32_t v) { c.Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(static_cast<uint32_t>(v)); }
void PrepareSetReal(Code& c, int32_t id, int16_t v) {
    c.PushI(v).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, id);
}
void SetText(Code& c, int32_t id, int16_t digit) {
    c.PushI(digit).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
    PopLocal(c, id);
}
// while (test) { body; i = i + 1 }, as compiled: the test's compare, then a branch out of the loop.
void LoopWhile(Code& c, const std::function<void(Code&)>& test, uint32_t branch, const std::function<void(Code&)>& body) {
    int32_t top = static_cast<int32_t>(c.Here());
    test(c);
    size_t exit = c.Here();
    c.Branch(branch, 0);
    body(c);
    PushLocal(c, kPrepI, false);
    c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, kPrepI);
    c.Branch(VM_OP_B, top);
    c.Patch(exit, static_cast<int32_t>(c.Here()));
}
// i = 0; while (i <cmp> n) { body; i = i + 1 }.
void Loop(Code& c, int32_t n, uint32_t comparison, uint32_t branch, const std::function<void(Code&)>& body) {
    PrepareSetReal(c, kPrepI, 0);
    LoopWhile(
        c,
        [n, comparison](Code& t) {
            PushLocal(t, kPrepI);
            PushInt(t, n);
            t.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, comparison));
        },
        branch, body);
}
void SumBody(Code& c) {
    PushLocal(c, kPrepS);
    PushLocal(c, kPrepI, false);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    PopLocal(c, kPrepS);
}
// Element `index` (a local) of the local array a: pushed, written from the value on the stack, or added
// into s.
void ReadElement(Code& c, int32_t index) {
    PushLocal(c, index);
    c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
}
void WriteElement(Code& c, int32_t index) {
    PushLocal(c, index);
    c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
}
void AddElementToSum(Code& c, int32_t index) {
    PushLocal(c, kPrepS);
    ReadElement(c, index);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    PopLocal(c, kPrepS);
}
Code& Binary(Code& c, uint32_t op, uint32_t t1, uint32_t t2, uint32_t sub = 0) { return c.Op(Word(op, t1, t2, sub)); }
// A 2-D element's index [row, column] packed as compiled: each part a local's int32, or a constant (row 2, column 1)
// where no local is named.
void PackedIndexPart(Code& c, int32_t local, int32_t constant) {
    if (local) {
        PushLocal(c, local, false);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
    } else {
        PushInt(c, constant);
    }
}
void PackedIndex(Code& c, int32_t row, int32_t column) {
    PackedIndexPart(c, row, 2);
    PushInt(c, 32000);
    Binary(c, VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32);
    PackedIndexPart(c, column, 1);
    Binary(c, VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32);
}
// repeat (count) { body }, as compiled: the count kept on the stack, tested against 0 before the first pass,
// counted down at the foot (by `step` with add or sub) and taken again while it is above 0, then dropped.
// `footBranch` bf turns the foot's test over (a loop that runs on while the count is 0 or below).
void Repeat(Code& c, const std::function<void(Code&)>& count, const std::function<void(Code&)>& body,
            uint32_t footOp = VM_OP_SUB, int32_t step = 1, uint32_t footBranch = VM_OP_BT) {
    count(c);
    c.Op(Word(VM_OP_DUP, VM_TYPE_INT32)).PushI(0);
    Binary(c, VM_OP_SET, VM_TYPE_INT32, VM_TYPE_INT32, 2);
    const size_t toEnd = c.Here();
    c.Branch(VM_OP_BT, 0);
    const int32_t top = static_cast<int32_t>(c.Here());
    body(c);
    PushInt(c, step);
    Binary(c, footOp, VM_TYPE_INT32, VM_TYPE_INT32).Op(Word(VM_OP_DUP, VM_TYPE_INT32));
    Binary(c, VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_BOOL).Branch(footBranch, top);
    c.Patch(toEnd, static_cast<int32_t>(c.Here()));
    c.Op(Word(VM_OP_POPZ, VM_TYPE_INT32));
}

// Built-in routines for the call programs: a sum of all arguments, a text, an int32, and one that takes two.
void F_PrepSum(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double sum = 0;
    for (int32_t i = 0; i < argc; i++) sum += RValue_Kind(&args[i]) == VALUE_REAL ? args[i].val.real : 100;
    RValue_InitReal(&result, sum);
}
void F_PrepText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "made"); }
void F_PrepInt(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result.val.int64 = -1;  // the upper half must not reach the value
    result.val.int32 = -7;
    result.kind = VALUE_INT32;
}
int32_t BuiltinId(const char* name, BuiltinRoutine routine, int32_t argCount) {
    int32_t id;
    if (!Code_Function_Find(name, &id)) id = Code_Function_Add(name, routine, argCount);
    Code_Function_Find(name, &id);
    return id;
}
void Call(Code& c, int32_t id, int32_t n) { c.Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, n)).Op(static_cast<uint32_t>(id)); }

// A switch's case test: the value below against `constant` by `comparison`, then `branch` to the case's body
// (equality is set.i.v eq; bt, or ne; bf; an order ends a chain of equalities).
struct CaseTest {
    int32_t constant;
    uint32_t comparison = 3;
    uint32_t branch = VM_OP_BT;
    bool operandForm = false;  // pushed as an int32 operand, as constants outside int16 always are
};
// switch (value on the stack) { case ...: s += 10 * (n + 1) ... default: s += 1 }, as compiled: the cases' tests,
// a branch to the default body (or none: the default body follows the tests), the bodies each ending in a branch
// past the rest, and the value dropped.
void Switch(Code& b, const std::vector<CaseTest>& cases, bool defaultBranch) {
    std::vector<size_t> toCase, toEnd;
    for (const CaseTest& k : cases) {
        b.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE));
        if (!k.operandForm && k.constant == static_cast<int16_t>(k.constant)) b.PushI(static_cast<int16_t>(k.constant));
        else PushInt(b, k.constant);
        b.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison));
        toCase.push_back(b.Here());
        b.Branch(k.branch, 0);
    }
    const size_t toDefault = b.Here();
    if (defaultBranch) b.Branch(VM_OP_B, 0);
    for (size_t n = 0; n < toCase.size(); n++) {
        b.Patch(toCase[n], static_cast<int32_t>(b.Here()));
        PushLocal(b, kPrepS);
        b.PushI(static_cast<int16_t>(10 * (n + 1))).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(b, kPrepS);
        toEnd.push_back(b.Here());
        b.Branch(VM_OP_B, 0);
    }
    if (defaultBranch) b.Patch(toDefault, static_cast<int32_t>(b.Here()));
    PushLocal(b, kPrepS);
    b.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(b, kPrepS);
    for (size_t e : toEnd) b.Patch(e, static_cast<int32_t>(b.Here()));
    b.Op(Word(VM_OP_POPZ, VM_TYPE_VARIABLE));
}

// What a switch is made on, from the counter i of its loop: i - 7 as a real (a whole number), the same plus a
// half or plus less than the epsilon, times 2^32 plus 2 (past the int32 range but at i = 7), and as an int64, a
// text or the int32 a built-in gives (-7).
enum SwitchValue { kOnWhole, kOnHalf, kOnNearWhole, kOnHuge, kOnInt64, kOnText, kOnInt32 };
void PushSwitchValue(Code& b, SwitchValue on, int32_t int32Builtin) {
    if (on == kOnInt32) {
        Call(b, int32Builtin, 0);
        return;
    }
    PushLocal(b, kPrepI);
    b.PushI(7).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    if (on == kOnHalf) b.PushD(0.5).Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    if (on == kOnNearWhole) b.PushD(0.000001).Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    if (on == kOnHuge) {
        b.PushD(4294967296.0).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        b.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }
    if (on == kOnInt64) b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT64)).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
    if (on == kOnText) b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
}

// A switch in a loop over i = 0..13, on a value made from i: s sums what its cases and default add.
Program SwitchProgram(const char* name, SwitchValue on, std::vector<CaseTest> cases, bool defaultBranch, int32_t int32Builtin,
                      uint32_t counterStart = 0) {
    return {name,
            [=](Code& c) {
                PrepareSetReal(c, kPrepS, 0);
                Loop(c, 14, 1, VM_OP_BF, [&](Code& b) {
                    PushSwitchValue(b, on, int32Builtin);
                    Switch(b, cases, defaultBranch);
                });
                PushLocal(c, kPrepS);
            },
            false, counterStart};
}

// The branch on the comparison or truth just made (bt or bf), past s += i.
void BranchPastSumOfI(Code& c, uint32_t branch) {
    const size_t skip = c.Here();
    c.Branch(branch, 0);
    PushLocal(c, kPrepS);
    PushLocal(c, kPrepI, false);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    PopLocal(c, kPrepS);
    c.Patch(skip, static_cast<int32_t>(c.Here()));
}

std::vector<Program> Programs() {
    std::vector<Program> p;
    const int32_t sum = BuiltinId("prep_sum", F_PrepSum, -1), text = BuiltinId("prep_text", F_PrepText, 0),
                  int32 = BuiltinId("prep_int", F_PrepInt, 0), two = BuiltinId("prep_two", F_PrepSum, 2);
    // Built-in calls: with arguments of each kind, none, fewer than the routine takes, on a stack pointer
    // off an 8-byte boundary, and in a loop.
    p.push_back({"call with arguments", [sum](Code& c) {
        c.PushD(1.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        SetText(c, kPrepT, 3);
        PushLocal(c, kPrepT);
        c.PushD(2).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        Call(c, sum, 3);
    }});
    // Constants kept in a local, each followed by a branch past the other (as a switch's cases are), into a
    // local that holds a real, a text (its record let go of) or nothing yet.
    for (const bool startText : {false, true}) {
        p.push_back({startText ? "constants into a local holding a text" : "constants into a local", [startText](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            if (startText) SetText(c, kPrepT, 5);
            Loop(c, 6, 1, VM_OP_BF, [startText](Code& b) {
                PushLocal(b, kPrepI);
                b.PushI(3).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
                const size_t toElse = b.Here();
                b.Branch(VM_OP_BF, 0);
                PushInt(b, 70000);
                b.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PopLocal(b, kPrepT);
                const size_t toEnd = b.Here();
                b.Branch(VM_OP_B, 0);
                b.Patch(toElse, static_cast<int32_t>(b.Here()));
                PrepareSetReal(b, kPrepT, -3);
                b.Patch(toEnd, static_cast<int32_t>(b.Here()));
                PushLocal(b, kPrepS);
                PushLocal(b, kPrepT);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepS);
                if (startText) SetText(b, kPrepT, 2);
            });
        }});
    }
    p.push_back({"call without arguments", [text](Code& c) { Call(c, text, 0); }});
    p.push_back({"call giving an int32", [int32](Code& c) { Call(c, int32, 0); }});
    p.push_back({"call with too few arguments", [two](Code& c) {
        c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        Call(c, two, 1);
    }});
    p.push_back({"call off an 8-byte boundary", [sum](Code& c) {
        c.PushI(9);
        c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        Call(c, sum, 1);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_INT32)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    p.push_back({"call of an unknown routine", [](Code& c) {
        c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        Call(c, 99999, 1);
    }});
    p.push_back({"calls in a loop", [sum](Code& c) {
        PrepareSetReal(c, kPrepS, 0);
        Loop(c, 30, 1, VM_OP_BF, [sum](Code& b) {
            PushLocal(b, kPrepS);
            PushLocal(b, kPrepI);
            b.Op(Word(VM_OP_NEG, VM_TYPE_VARIABLE));
            Call(b, sum, 1);
            b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(b, kPrepS);
        });
        PushLocal(c, kPrepS);
    }});
    // Pushes of every constant type, and conversions.
    p.push_back({"push double", [](Code& c) { c.PushD(2.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); }});
    p.push_back({"push int32", [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); }});
    p.push_back({"push int64", [](Code& c) {
        c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(5).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
    }});
    p.push_back({"push bool", [](Code& c) { c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); }});
    p.push_back({"push immediate", [](Code& c) { c.Op(Word(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, 0, -5)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); }});
    p.push_back({"conv real to int32 and back", [](Code& c) {
        c.PushD(7.75).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    // Arithmetic and logic over int32 and variables, and over doubles.
    for (uint32_t op : {VM_OP_MUL, VM_OP_DIV, VM_OP_REM, VM_OP_MOD, VM_OP_ADD, VM_OP_SUB, VM_OP_AND, VM_OP_OR, VM_OP_XOR,
                        VM_OP_SHL, VM_OP_SHR}) {
        p.push_back({"arithmetic int32 on a variable", [op](Code& c) {
            c.PushI(13).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(3);
            Binary(c, op, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        }});
        p.push_back({"arithmetic variables", [op](Code& c) {
            c.PushD(7.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            c.PushD(2).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            Binary(c, op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        }});
        p.push_back({"arithmetic doubles", [op](Code& c) {
            c.PushD(9).PushD(4);
            Binary(c, op, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        }});
    }
    // A value made from an int32 constant, in a local and on the stack, with an int32 constant: past both ends
    // of int32, shift counts past 31, a negative shifted right; every result kept in an element of a local array.
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_AND, VM_OP_OR, VM_OP_XOR, VM_OP_SHL, VM_OP_SHR, VM_OP_MOD}) {
        p.push_back({"a value from an int32 with a constant", [op](Code& c) {
            const auto keep = [&c](int32_t n) {
                PushInt(c, n);
                c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
            };
            int32_t n = 0;
            for (int32_t v : {2147483647, -2147483647 - 1, -8}) {
                for (int32_t k : {1, 33, -3}) {
                    PushInt(c, v);
                    c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    PopLocal(c, kPrepS);
                    PushLocal(c, kPrepS);
                    PushInt(c, k);
                    Binary(c, op, VM_TYPE_INT32, VM_TYPE_VARIABLE);
                    PopLocal(c, kPrepT);
                    PushLocal(c, kPrepT);
                    keep(n++);
                    PushInt(c, v);
                    c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    PushInt(c, k);
                    Binary(c, op, VM_TYPE_INT32, VM_TYPE_VARIABLE);
                    keep(n++);
                }
            }
            PushLocal(c, kPrepT);
        }});
    }
    p.push_back({"neg", [](Code& c) { c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_NEG, VM_TYPE_VARIABLE)); }});
    // Truths of locals of each kind, combined and kept in locals holding a number, a text and nothing.
    p.push_back({"bools of locals kept in locals", [](Code& c) {
        PrepareSetReal(c, kPrepS, 2);
        SetText(c, kPrepA, 1);
        c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(0).Op(0).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        const auto truth = [&c](int32_t id) { PushLocal(c, id); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)); };
        const auto keep = [&c](int32_t id) { c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, id); };
        truth(kPrepS);
        c.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
        truth(kPrepT);
        c.Op(Word(VM_OP_OR, VM_TYPE_BOOL, VM_TYPE_BOOL));
        keep(kPrepI);  // into a local with nothing in it
        truth(kPrepI);
        truth(kPrepS);
        c.Op(Word(VM_OP_AND, VM_TYPE_BOOL, VM_TYPE_BOOL));
        keep(kPrepA);  // into a local holding a text
        truth(kPrepA);
        keep(kPrepS);
        truth(kPrepA);  // a text has no truth: the handler's error
        keep(kB);
        PushLocal(c, kPrepI);
    }});
    // Two locals of each number kind compared and kept in a local: into one holding nothing to release, into
    // one of the compared, into one holding a text; a real within the epsilon of an int32; a text against a
    // number and an unset local (the handler's answers).
    for (uint32_t cmp = 1; cmp <= 6; cmp++) {
        p.push_back({"numbers compared, kept in locals", [cmp](Code& c) {
            PrepareSetReal(c, kPrepS, 3);
            c.PushD(3.0000000001).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(5).Op(0).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepA);
            SetText(c, kB, 4);
            const auto compare = [&c, cmp](int32_t left, int32_t right, int32_t into, bool shortForm) {
                PushLocal(c, left, shortForm);
                PushLocal(c, right);
                c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, cmp)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                PopLocal(c, into);
            };
            compare(kPrepS, kPrepT, kPrepI, false);  // int32 and a real within the epsilon
            compare(kPrepA, kPrepS, kPrepI, true);   // int64 and int32
            compare(kPrepI, kPrepA, kPrepS, true);   // a bool and an int64, into the int32's local
            compare(kPrepT, kPrepT, kPrepT, true);   // a real with itself, into itself
            compare(kPrepS, kPrepA, kB, true);       // into a local holding a text
            compare(kPrepS, kPrepI, kPrepA, true);
            compare(kPrepS, kB, kPrepA, true);       // a number against a text: the handler's error
            PushLocal(c, kPrepS);
        }});
        p.push_back({"an unset local compared, kept in a local", [cmp](Code& c) {
            PrepareSetReal(c, kPrepS, 3);
            PushLocal(c, kPrepT);
            PushLocal(c, kPrepS);
            c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, cmp)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepI);
            PushLocal(c, kPrepI);
        }});
    }
    // Each truth pair through and, or and xor, the left one as it is and negated: kept in a local, and left as
    // a value; a bool value of 2 on the right, and a typed bool entry of 2 (true, but not 1) on the left.
    for (uint32_t op : {VM_OP_AND, VM_OP_OR, VM_OP_XOR}) {
        for (const bool negated : {false, true}) {
            p.push_back({negated ? "a negated truth combined" : "truths of locals combined", [op, negated](Code& c) {
                PrepareSetReal(c, kPrepS, 0);
                PrepareSetReal(c, kPrepT, 3);
                c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(2).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepI);
                int32_t n = 0;
                for (int32_t left : {kPrepS, kPrepT, kPrepI, 0}) {
                    for (int32_t right : {kPrepS, kPrepT, kPrepI}) {
                        if (left) {
                            PushLocal(c, left);
                            c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                        } else {
                            c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(2);  // a typed bool of 2
                        }
                        if (negated) c.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
                        PushLocal(c, right);
                        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                        c.Op(Word(op, VM_TYPE_BOOL, VM_TYPE_BOOL));
                        c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                        if (n % 2) {
                            PopLocal(c, kB);
                            PushLocal(c, kB);
                        }
                        PushInt(c, n++);
                        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
                    }
                }
                PushLocal(c, kB);
            }});
        }
    }
    p.push_back({"not", [](Code& c) { c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(0).Op(Word(VM_OP_NOT, VM_TYPE_BOOL)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); }});
    // Comparisons of every kind, of reals against int32, doubles and variables.
    for (uint32_t cmp = 1; cmp <= 6; cmp++) {
        for (uint32_t right : {VM_TYPE_INT32, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE}) {
            p.push_back({"set", [cmp, right](Code& c) {
                c.PushD(3).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                if (right == VM_TYPE_INT32) c.PushI(3);
                else if (right == VM_TYPE_DOUBLE) c.PushD(2.5);
                else c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                c.Op(Word(VM_OP_SET, right, VM_TYPE_VARIABLE, cmp)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
            }});
        }
    }
    p.push_back({"dup", [](Code& c) {
        c.PushD(3).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE));
        Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    }});
    p.push_back({"dup of each type", [](Code& c) {
        // an int32 value (its copy must hold nothing above 32 bits), typed int32 and double entries, a text
        c.PushI(-7).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE));
        Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.PushI(5).Op(Word(VM_OP_DUP, VM_TYPE_INT32));
        Binary(c, VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.PushD(1.5).Op(Word(VM_OP_DUP, VM_TYPE_DOUBLE));
        Binary(c, VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_STRING));
        c.Op(Word(VM_OP_DUP, VM_TYPE_STRING));
        Binary(c, VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_STRING).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
    }});
    p.push_back({"dup of two entries and a swap", [](Code& c) {
        c.PushI(2).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(9).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        c.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 1));
        Binary(c, VM_OP_SUB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        Binary(c, VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        Binary(c, VM_OP_SUB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 0x0111));
        Binary(c, VM_OP_SUB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    }});
    // A switch: the value stays below while each case compares a copy with a constant; a real counter, an
    // int64, a bool and a text (which no number case takes: the handler's answer).
    enum SwitchOn { kSwitchReal, kSwitchInt64, kSwitchBool, kSwitchText };
    for (SwitchOn on : {kSwitchReal, kSwitchInt64, kSwitchBool, kSwitchText}) {
        p.push_back({"switch on a value kept for each case", [on](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 9, 1, VM_OP_BF, [on](Code& b) {
                PushLocal(b, kPrepI);
                if (on == kSwitchInt64) b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT64)).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
                if (on == kSwitchBool) b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                if (on == kSwitchText) b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                // ==, >=, <=
                Switch(b, {{1, 3, VM_OP_BT, true}, {4, 5, VM_OP_BT, true}, {6, 2, VM_OP_BT, true}}, true);
            });
            PushLocal(c, kPrepS);
        }});
    }
    // Switches whose cases test equality, scanned as one chain: over i - 7 the first, the middle and the last case
    // match (2, -7 and 6) and none does; values the chain does not take (not whole, within the epsilon of a case,
    // past the int32 range, an int64, a text, an int32); a case written ne; bf; a chain ended by an order's case;
    // a chain of one case; one whose default body follows the tests with no branch.
    const std::vector<CaseTest> threeCases = {{2}, {-7}, {6}};
    const std::pair<const char*, SwitchValue> values[] = {
        {"switch on whole reals", kOnWhole},     {"switch on reals with a half", kOnHalf},
        {"switch within the epsilon", kOnNearWhole}, {"switch past the int32 range", kOnHuge},
        {"switch on int64 values", kOnInt64},    {"switch on texts", kOnText},
        {"switch on an int32 value", kOnInt32},
    };
    for (const auto& [name, on] : values) {
        p.push_back(SwitchProgram(name, on, threeCases, true, int32));
        p.push_back(SwitchProgram(name, on, threeCases, false, int32));
    }
    p.push_back(SwitchProgram("switch case written ne; bf", kOnWhole, {{2}, {-7, 4, VM_OP_BF}, {6}}, true, int32));
    p.push_back(SwitchProgram("switch chain ended by an order", kOnWhole, {{2}, {-7}, {3, 5}, {6}}, true, int32));
    p.push_back(SwitchProgram("switch of one case", kOnWhole, {{-7}}, true, int32));
    p.push_back(SwitchProgram("switch of one case, no default branch", kOnWhole, {{6}}, false, int32));
    p.push_back(SwitchProgram("switch with the case in int32 form", kOnWhole, {{40000}, {-7, 3, VM_OP_BT, true}, {-70000}}, true, int32));
    // The messages due at each point of the chains, before and inside them.
    for (uint32_t start = 4030; start < 4096; start++) {
        p.push_back(SwitchProgram("switch with the messages due", kOnWhole, threeCases, true, int32, start));
        p.push_back(SwitchProgram("switch with the messages due, no default branch", kOnWhole, threeCases, false, int32, start));
    }
    p.push_back({"popz of each type", [](Code& c) {
        c.PushI(1).Op(Word(VM_OP_POPZ, VM_TYPE_INT32)).PushD(2).Op(Word(VM_OP_POPZ, VM_TYPE_DOUBLE));
        c.PushD(2).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_POPZ, VM_TYPE_VARIABLE));
        c.PushI(6).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    p.push_back({"ret", [](Code& c) { c.PushD(8).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).PushD(1); }});
    p.push_back({"exit", [](Code& c) { c.PushI(1).Op(Word(VM_OP_EXIT, VM_TYPE_INT32)).PushD(1); }});
    // A value with a constant, and a folded constant expression, returned at once (one step with the ret.v);
    // and the same with a text below, which goes on in single steps.
    p.push_back({"a value with a constant returned", [](Code& c) {
        c.PushD(5000).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        PushInt(c, 1023);
        c.Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).PushD(1);
    }});
    p.push_back({"a folded constant returned", [](Code& c) {
        PushInt(c, 3);
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PushInt(c, 1023);
        c.Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).PushD(1);
    }});
    // Constant expressions longer than one run folds: the rest goes on in runs of their own.
    p.push_back({"a long folded int32 expression", [](Code& c) {
        PushInt(c, 1);
        for (int32_t i = 0; i < 40; i++) {
            PushInt(c, 100000 + i);
            c.Op(Word(i % 3 ? VM_OP_ADD : VM_OP_XOR, VM_TYPE_INT32, VM_TYPE_INT32));
        }
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    p.push_back({"a long folded real expression returned", [](Code& c) {
        PushInt(c, 1);
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        for (int32_t i = 0; i < 40; i++) {
            PushInt(c, 100000 + i);
            c.Op(Word(i % 3 ? VM_OP_ADD : VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        }
        c.Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).PushD(1);
    }});
    p.push_back({"a text with a constant returned", [](Code& c) {
        c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
        PushInt(c, 2);
        c.Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).PushD(1);
    }});
    // Branches: loops whose runs the prepared form fuses, with every comparison, both branch senses and
    // counters that reach a message pump inside the run.
    struct LoopCase {
        uint32_t comparison, branch, counterStart;
        int32_t n;
    };
    for (LoopCase k : {LoopCase{1, VM_OP_BF, 0, 40}, {2, VM_OP_BF, 4090, 41}, {4, VM_OP_BF, 4095, 40},
                       {5, VM_OP_BT, 0, 40}, {6, VM_OP_BT, 8190, 41}, {3, VM_OP_BT, 0, 40}, {6, VM_OP_BF, 0, 0}}) {
        Program loop{"counted loop over locals", [k](Code& c) {
                         PrepareSetReal(c, kPrepS, 0);
                         Loop(c, k.n, k.comparison, k.branch, SumBody);
                         PushLocal(c, kPrepS);
                     }};
        loop.counterStart = k.counterStart;
        p.push_back(loop);
    }
    // Loops whose compare is of two variables or of a variable and a double, then a branch: every
    // comparison, both senses, a pump inside the run, and a left side that is not a real.
    struct CompareCase {
        uint32_t comparison, branch, right, counterStart;
        int32_t n;
        bool textLeft;
    };
    for (CompareCase k : {CompareCase{1, VM_OP_BF, VM_TYPE_VARIABLE, 0, 30, false}, {2, VM_OP_BF, VM_TYPE_DOUBLE, 4090, 31, false},
                          {3, VM_OP_BT, VM_TYPE_VARIABLE, 0, 30, false}, {4, VM_OP_BF, VM_TYPE_VARIABLE, 4095, 30, false},
                          {5, VM_OP_BT, VM_TYPE_DOUBLE, 0, 30, false}, {6, VM_OP_BT, VM_TYPE_VARIABLE, 8190, 31, false},
                          {1, VM_OP_BF, VM_TYPE_VARIABLE, 0, 3, true}, {1, VM_OP_BF, VM_TYPE_DOUBLE, 0, 3, true}}) {
        Program loop{"compare of variables and a branch", [k](Code& c) {
                         PrepareSetReal(c, kPrepS, 0);
                         PrepareSetReal(c, kPrepT, static_cast<int16_t>(k.n));
                         PrepareSetReal(c, kPrepI, 0);
                         if (k.textLeft) SetText(c, kPrepI, 0);
                         LoopWhile(
                             c,
                             [k](Code& t) {
                                 PushLocal(t, kPrepI);
                                 if (k.right == VM_TYPE_DOUBLE) t.PushD(k.n);
                                 else PushLocal(t, kPrepT);
                                 t.Op(Word(VM_OP_SET, k.right, VM_TYPE_VARIABLE, k.comparison));
                             },
                             k.branch, SumBody);
                         PushLocal(c, kPrepS);
                     }};
        loop.counterStart = k.counterStart;
        p.push_back(loop);
    }
    // Fused runs whose values are uncommon: texts, int32 and unset locals, a pop over a text.
    p.push_back({"loop over text values", [](Code& c) {
        SetText(c, kPrepS, 1);
        Loop(c, 3, 1, VM_OP_BF, [](Code& b) {
            PushLocal(b, kPrepS);
            PushLocal(b, kPrepS, false);
            b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(b, kPrepS);
        });
        PushLocal(c, kPrepS);
    }});
    // Texts joined into a local as one run (a text constant among them): onto a text that grows each time round,
    // entered by a branch into the middle of the run, and a run cut off by the end of the code.
    p.push_back({"texts and a constant joined into locals", [](Code& c) {
        SetText(c, kPrepS, 1);
        SetText(c, kPrepT, 2);
        Loop(c, 6, 1, VM_OP_BF, [](Code& b) {
            PushLocal(b, kPrepT);
            b.PushS(0).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
            PushLocal(b, kPrepS);
            b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(b, kB);
            PushLocal(b, kPrepS);
            PushLocal(b, kB, false);
            b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)).PushS(0).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
            PopLocal(b, kPrepS);
        });
        PushLocal(c, kPrepS);
    }});
    p.push_back({"branch into a join run", [](Code& c) {
        SetText(c, kPrepS, 1);
        SetText(c, kPrepT, 2);
        PushLocal(c, kPrepT);
        const size_t branch = c.Here();
        c.Branch(VM_OP_B, 0);
        PushLocal(c, kPrepS);
        c.Patch(branch, static_cast<int32_t>(c.Here()));
        c.PushS(0).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
        PopLocal(c, kB);
        PushLocal(c, kB);
    }});
    p.push_back({"join run cut off by the end", [](Code& c) {
        SetText(c, kPrepS, 1);
        PushLocal(c, kPrepS);
        c.PushS(0).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
        c.Op(Word(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, TARGET_LOCAL));  // its reference is missing
    }});
    p.push_back({"add into a local holding a text", [](Code& c) {
        SetText(c, kPrepT, 2);
        PrepareSetReal(c, kPrepS, 4);
        PushLocal(c, kPrepS);
        c.PushI(3).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        PushLocal(c, kPrepT);
    }});
    p.push_back({"int32 local in a fused add", [](Code& c) {
        PushInt(c, 9);
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepS);
        PushLocal(c, kPrepS);
        c.PushI(3).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        PushLocal(c, kPrepT);
    }});
    p.push_back({"unset local in a fused compare", [](Code& c) {
        PushLocal(c, kPrepT);
        c.PushI(1).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
        c.Branch(VM_OP_BF, static_cast<int32_t>(c.Here()) + 1);
        c.PushD(1).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    }});
    // Elements of a local array: written then read in loops.
    // A local's value copied into a local, for each kind: a number over a text and a text over a number, a text
    // into itself and into the local it came from, an int64, a bool; an unset local and an array (the handlers'
    // answers), and a copy over a local holding an array.
    p.push_back({"locals copied into locals", [](Code& c) {
        const auto copy = [&c](int32_t from, int32_t into, bool shortForm) {
            PushLocal(c, from, shortForm);
            PopLocal(c, into);
        };
        PrepareSetReal(c, kPrepS, 3);
        SetText(c, kPrepT, 4);
        copy(kPrepS, kPrepT, true);   // a number over a text
        SetText(c, kPrepT, 5);
        copy(kPrepT, kPrepI, false);  // a text over nothing
        copy(kPrepI, kPrepI, true);   // a text into itself
        copy(kPrepI, kPrepS, true);   // a text over a number
        SetText(c, kPrepI, 6);        // the copy keeps its text when the source's goes
        c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(5).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        copy(kPrepT, kPrepA, true);
        c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        copy(kPrepT, kB, true);
        PushLocal(c, kPrepS);
    }});
    // A local's number as each typed entry and back into a local, for each kind of local (a real with a
    // fraction, a bool, an int64 past 2^53, a text: the handler's error), into a local holding a text, an
    // unset local, and an int32 entry from a division kept in a local.
    p.push_back({"locals converted and kept", [](Code& c) {
        const auto roundTrip = [&c](int32_t from, uint32_t type, int32_t into) {
            PushLocal(c, from);
            c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, type));
            c.Op(Word(VM_OP_CONV, type, VM_TYPE_VARIABLE));
            PopLocal(c, into);
        };
        c.PushD(-2.75).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepS);
        c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(0x00000001).Op(0x00200000).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepA);
        SetText(c, kB, 9);
        for (uint32_t type : {VM_TYPE_DOUBLE, VM_TYPE_INT64, VM_TYPE_INT32}) {
            roundTrip(kPrepS, type, kPrepT);
            PushLocal(c, kPrepT);
            PushLocal(c, kPrepA);
            c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, type));
            c.Op(Word(VM_OP_CONV, type, VM_TYPE_VARIABLE));
            c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepS);
            roundTrip(kPrepA, type, kB);  // over a text
        }
        c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        roundTrip(kPrepT, VM_TYPE_DOUBLE, kPrepI);
        PushLocal(c, kPrepA);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
        c.PushI(7).Op(Word(VM_OP_REM, VM_TYPE_INT32, VM_TYPE_INT32));
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
        SetText(c, kPrepI, 3);
        roundTrip(kPrepI, VM_TYPE_DOUBLE, kPrepS);  // a text has no number: the handler's error
        PushLocal(c, kPrepS);
    }});
    // Expressions of constants made a real value midway, then with more constants: each operation, negative
    // values, a shift past 63 and a product past the int32 range, each kept in a local and summed.
    p.push_back({"constants made a value, then with constants", [](Code& c) {
        PrepareSetReal(c, kPrepS, 0);
        const struct { int32_t start; uint32_t op; int32_t k; } steps[] = {
            {-7, VM_OP_AND, 1023}, {5, VM_OP_OR, -16}, {46341, VM_OP_MUL, 46341}, {3, VM_OP_SHL, 70}, {-9, VM_OP_SHR, 1},
            {12, VM_OP_XOR, 10}, {2, VM_OP_SUB, 70000}, {1, VM_OP_ADD, 2},
        };
        for (const auto& k : steps) {
            PushInt(c, k.start);
            c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            PushInt(c, k.k);
            c.Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            c.PushI(3).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));  // a second folded operation
            PopLocal(c, kPrepT);
            PushLocal(c, kPrepS);
            PushLocal(c, kPrepT);
            c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepS);
        }
        PushLocal(c, kPrepS);
    }});
    // A variable with one or two int32 constants in turn (i - 1, (x << 3) & 1023), pushed or kept in a local: a local and a
    // variable of self holding a real, an int32 value or a text; a second operation that cannot be taken whole (a
    // remainder by 0); a destination holding a text; in a loop that passes the message pump's count.
    struct Chain {
        const char* name;
        uint32_t op1;
        int16_t k1;
        uint32_t op2;
        int16_t k2;
    };
    const Chain chains[] = {{"shift then mask", VM_OP_SHL, 3, VM_OP_AND, 1023},
                            {"scale then offset", VM_OP_MUL, 3, VM_OP_ADD, 7},
                            {"offset then shift right", VM_OP_SUB, 9, VM_OP_SHR, 1},
                            {"mask then remainder by 0", VM_OP_AND, 255, VM_OP_MOD, 0},
                            {"xor then divide", VM_OP_XOR, 5, VM_OP_DIV, 4},
                            {"less one", VM_OP_SUB, 1, 0, 0},
                            {"remainder by 0", VM_OP_MOD, 0, 0, 0}};
    enum ChainStart { kChainReal, kChainInt32, kChainText };
    for (const Chain& k : chains) {
        for (const ChainStart start : {kChainReal, kChainInt32, kChainText}) {
            for (const bool self : {false, true}) {
                for (const bool keep : {false, true}) {
                    Program program{k.name, [k, start, self, keep](Code& c) {
                        PrepareSetReal(c, kPrepS, 0);
                        if (keep) SetText(c, kPrepT, 4);
                        if (start == kChainText) SetText(c, kPrepA, 6);
                        else if (start == kChainInt32) PushInt(c, 5), c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)), PopLocal(c, kPrepA);
                        else PrepareSetReal(c, kPrepA, 5);
                        if (self) {
                            PushLocal(c, kPrepA);
                            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepI);
                        }
                        Loop(c, 3, 1, VM_OP_BF, [&k, self, keep](Code& b) {
                            if (self) b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepI);
                            else PushLocal(b, kPrepA);
                            b.PushI(k.k1);
                            Binary(b, k.op1, VM_TYPE_INT32, VM_TYPE_VARIABLE);
                            if (k.op2) b.PushI(k.k2), Binary(b, k.op2, VM_TYPE_INT32, VM_TYPE_VARIABLE);
                            if (keep) PopLocal(b, kPrepT), PushLocal(b, kPrepT);
                            PushLocal(b, kPrepS);
                            Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                            PopLocal(b, kPrepS);
                        });
                        PushLocal(c, kPrepS);
                    }};
                    program.withSelf = self;
                    program.counterStart = 4094;
                    p.push_back(program);
                }
            }
        }
    }
    // A loop whose test compares a local with a variable of self (either way round), as numbers, as texts, and
    // as a number against a text (the handler's error); and the same with no instance as self.
    enum SelfTest { kSelfNumber, kSelfText, kSelfMixed };
    for (const SelfTest kind : {kSelfNumber, kSelfText, kSelfMixed}) {
        for (const bool selfFirst : {false, true}) {
            for (const bool withSelf : {true, false}) {
                Program program{"a local against a variable of self", [kind, selfFirst](Code& c) {
                    PrepareSetReal(c, kPrepS, 0);
                    if (kind == kSelfNumber) c.PushI(selfFirst ? 1 : 6).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    else c.PushI(7).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepT);
                    if (kind == kSelfText) SetText(c, kPrepA, 3);
                    else PrepareSetReal(c, kPrepA, 0);
                    const int32_t top = static_cast<int32_t>(c.Here());
                    const auto pushSelf = [](Code& b) { b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepT); };
                    if (selfFirst) pushSelf(c);
                    PushLocal(c, kPrepA, false);
                    if (!selfFirst) pushSelf(c);
                    c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kind == kSelfText ? 3 : 1));
                    const size_t exit = c.Here();
                    c.Branch(kind == kSelfText ? VM_OP_BT : VM_OP_BF, 0);
                    PushLocal(c, kPrepS);
                    c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    PopLocal(c, kPrepS);
                    if (kind != kSelfText) {
                        PushLocal(c, kPrepA);
                        c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                        PopLocal(c, kPrepA);
                    } else {
                        SetText(c, kPrepA, 7);
                    }
                    PushLocal(c, kPrepS);  // at most 20 rounds, whatever the test gives
                    c.PushI(20).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
                    c.Branch(VM_OP_BT, top);
                    c.Patch(exit, static_cast<int32_t>(c.Here()));
                    PushLocal(c, kPrepS);
                }};
                program.withSelf = withSelf;
                p.push_back(program);
            }
        }
    }
    // A variable of self and a local added, subtracted and multiplied (either way round): reals, a text on
    // self (the handler's error or a join), and no instance as self.
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL}) {
        for (const bool text : {false, true}) {
            for (const bool withSelf : {true, false}) {
                Program program{"a variable of self with a local", [op, text](Code& c) {
                    if (text) c.PushI(7).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                    else c.PushD(2.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepT);
                    PrepareSetReal(c, kPrepA, 3);
                    for (const bool selfFirst : {true, false}) {
                        const auto pushSelf = [&c] { c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepT); };
                        if (selfFirst) pushSelf();
                        PushLocal(c, kPrepA, false);
                        if (!selfFirst) pushSelf();
                        c.Op(Word(op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                        PopLocal(c, selfFirst ? kPrepS : kB);
                    }
                    PushLocal(c, kPrepS);
                    PushLocal(c, kB);
                    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                }};
                program.withSelf = withSelf;
                p.push_back(program);
            }
        }
    }
    // Fractions, negative and positive, through each type into a local that holds a real, the three summed.
    p.push_back({"fractions converted and kept", [](Code& c) {
        PrepareSetReal(c, kPrepT, 0);
        for (double v : {-2.75, 2.5, 1e10 + 0.5}) {
            c.PushD(v).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepS);
            for (uint32_t type : {VM_TYPE_DOUBLE, VM_TYPE_INT64, VM_TYPE_INT32}) {
                PushLocal(c, kPrepS);
                c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, type)).Op(Word(VM_OP_CONV, type, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepI);
                PushLocal(c, kPrepT);
                PushLocal(c, kPrepI);
                c.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PushLocal(c, kPrepI);
                c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepT);
            }
        }
        PushLocal(c, kPrepT);
    }});
    p.push_back({"an unset local converted", [](Code& c) {
        PushLocal(c, kPrepT);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE));
        c.Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepS);
        PushLocal(c, kPrepS);
    }});
    // A computed value with an 8-byte constant, for each operation: reals with a fraction, negative, past
    // 2^63 and NaN; a bool value (its kind kept); a text (the handler's error).
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_AND, VM_OP_OR, VM_OP_XOR}) {
        p.push_back({"a value with an 8-byte constant", [op](Code& c) {
            const bool bits = op == VM_OP_AND || op == VM_OP_OR || op == VM_OP_XOR;
            int32_t n = 0;
            for (double v : {-7.75, 3.5, 1e19, std::numeric_limits<double>::quiet_NaN()}) {
                c.PushD(v).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepS);
                for (bool wide : {false, true}) {
                    if (bits && !wide) continue;
                    PushLocal(c, kPrepS);
                    PushLocal(c, kPrepS);
                    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                    if (wide) c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(0xFFFFFFF5u).Op(0x000000FFu);
                    else c.PushD(2.25);
                    c.Op(Word(op, wide ? VM_TYPE_INT64 : VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                    PushInt(c, n++);
                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
                }
            }
            c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
            c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(6).Op(0).Op(Word(op, VM_TYPE_INT64, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            SetText(c, kPrepI, 4);
            PushLocal(c, kPrepI);
            c.PushD(1).Op(Word(op, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kB);
            PushLocal(c, kPrepT);
        }});
    }
    // Two locals combined into a local, for each operation: reals with fractions and signs, into a third local,
    // into the left one, and over a text.
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_AND, VM_OP_OR, VM_OP_XOR}) {
        p.push_back({"two locals combined into a local", [op](Code& c) {
            c.PushD(-6.75).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepS);
            c.PushD(13.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            SetText(c, kB, 2);
            const auto combine = [&c, op](int32_t a, int32_t b, int32_t into) {
                PushLocal(c, a);
                PushLocal(c, b);
                c.Op(Word(op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PopLocal(c, into);
            };
            combine(kPrepS, kPrepT, kPrepI);
            combine(kPrepT, kPrepS, kPrepA);
            combine(kPrepS, kPrepT, kPrepS);
            combine(kPrepT, kPrepI, kB);
            PushLocal(c, kPrepS);
        }});
    }
    // A sum of two locals with an int32 constant, kept in a local, for each operation: into a third local, into
    // one of the two, over a text; a divisor of 0 (the handler's error).
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_AND, VM_OP_OR, VM_OP_XOR, VM_OP_SHL, VM_OP_SHR, VM_OP_DIV,
                        VM_OP_MOD}) {
        p.push_back({"a computed value with a constant, kept in a local", [op](Code& c) {
            c.PushD(-6.75).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepS);
            c.PushD(40.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            SetText(c, kB, 2);
            const auto keep = [&c, op](int32_t k, int32_t into) {
                PushLocal(c, kPrepS);
                PushLocal(c, kPrepT);
                c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PushInt(c, k);
                c.Op(Word(op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PopLocal(c, into);
            };
            keep(3, kPrepI);
            keep(-5, kPrepA);
            keep(7, kPrepS);
            keep(2, kB);
            keep(0, kPrepT);
            PushLocal(c, kPrepS);
        }});
    }
    p.push_back({"an unset local copied", [](Code& c) {
        PrepareSetReal(c, kPrepS, 3);
        PushLocal(c, kPrepT);
        PopLocal(c, kPrepS);
        PushLocal(c, kPrepS);
    }});
    p.push_back({"an array copied between locals", [](Code& c) {
        PrepareSetReal(c, kPrepS, 0);
        PushLocal(c, kPrepS);
        WriteElement(c, kPrepS);
        PushLocal(c, kPrepA, false);
        PopLocal(c, kPrepT);          // an array into a local
        PrepareSetReal(c, kPrepI, 2);
        PushLocal(c, kPrepI);
        PopLocal(c, kPrepT);          // a number over the array
        PushLocal(c, kPrepT);
    }});
    p.push_back({"local array fill and read", [](Code& c) {
        Loop(c, 30, 1, VM_OP_BF, [](Code& b) {
            PushLocal(b, kPrepI);
            WriteElement(b, kPrepI);
        });
        PrepareSetReal(c, kPrepS, 0);
        Loop(c, 30, 1, VM_OP_BF, [](Code& b) { AddElementToSum(b, kPrepI); });
        PushLocal(c, kPrepS);
    }});
    // Element reads and writes indexed by a local, where the fused run does not take its common case: an
    // index that is not a real, an index past the end, a negative one, a text written into an element.
    // Also appends that grow a row, run into a row's end, or go to an array another local shares.
    struct ElementCase {
        const char* name;
        int16_t indexStart;
        bool textIndex, textValue, shared;
    };
    for (ElementCase k : {ElementCase{"element index past the end", 3, false, false, false},
                          {"negative element index", -2, false, false, false},
                          {"text element index", 0, true, false, false},
                          {"text written into elements", 0, false, true, false},
                          {"elements appended across a row's end", 31998, false, false, false},
                          {"elements appended to a shared array", 3, false, false, true}}) {
        p.push_back({k.name, [k](Code& c) {
            c.PushI(5).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(2);
            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
            if (k.shared) {
                PushLocal(c, kPrepA);
                PopLocal(c, kB);
            }
            PrepareSetReal(c, kPrepS, 0);
            PrepareSetReal(c, kPrepT, k.indexStart);
            if (k.textIndex) SetText(c, kPrepT, 1);
            Loop(c, 4, 1, VM_OP_BF, [k](Code& b) {
                if (k.textValue) b.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                else PushLocal(b, kPrepI);
                WriteElement(b, kPrepT);
                AddElementToSum(b, kPrepT);
                PushLocal(b, kPrepT, false);
                b.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PopLocal(b, kPrepT);
            });
            PushLocal(c, kPrepA);
        }});
    }
    // Two variables combined into a local, with each operation fused and one that is not, over reals and
    // over a text.
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV, VM_OP_AND, VM_OP_OR, VM_OP_XOR}) {
        for (bool text : {false, true}) {
            p.push_back({text ? "variables combined into a local, a text" : "variables combined into a local", [op, text](Code& c) {
                PrepareSetReal(c, kPrepS, 1);
                if (text) SetText(c, kPrepT, 3);
                Loop(c, 12, 1, VM_OP_BF, [op](Code& b) {
                    PushLocal(b, kPrepS);
                    PushLocal(b, kPrepI);
                    b.PushI(1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                    b.Op(Word(op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                    PopLocal(b, kPrepS);
                });
                PushLocal(c, kPrepT);
                PushLocal(c, kPrepS);
                c.Op(Word(op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepT);
                PushLocal(c, kPrepT);
            }});
        }
    }
    // A local and a double constant, with each operation the prepared form fuses and one it does not.
    for (uint32_t op : {VM_OP_MUL, VM_OP_ADD, VM_OP_SUB, VM_OP_DIV}) {
        p.push_back({"local and a double constant", [op](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 20, 1, VM_OP_BF, [op](Code& b) {
                PushLocal(b, kPrepS);
                PushLocal(b, kPrepI);
                b.PushD(0.5).Op(Word(op, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PopLocal(b, kPrepS);
            });
            PushLocal(c, kPrepS);
        }});
    }
    // Elements written over in place, in an array the local alone holds and in one it shares, in the
    // first row and in the second.
    struct InPlaceCase {
        bool shared;
        int16_t at;
    };
    for (InPlaceCase k : {InPlaceCase{false, 1}, {true, 1}, {false, 32001}, {true, 32001}}) {
        const bool shared = k.shared;
        const int16_t at = k.at;
        p.push_back({shared ? "element write into a shared array" : "element write in place", [shared, at](Code& c) {
            c.PushI(7).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(static_cast<int16_t>(at + 1));
            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
            if (shared) {
                PushLocal(c, kPrepA);
                PopLocal(c, kPrepT);
            }
            Loop(c, 10, 1, VM_OP_BF, [at](Code& b) {
                b.PushI(at).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
                PushLocal(b, kPrepI);
                b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                b.PushI(at).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
                b.PushI(-1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(0);
                b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
            });
            PushLocal(c, kPrepA);
        }});
    }
    // Expressions of int32 constants (folded, one wrapping), and typed-bool logic over comparisons whose
    // results are not branched on, with the compared local a real and a text (the handler's error).
    for (bool text : {false, true}) {
        p.push_back({text ? "constants and logic over a text" : "constants and logic", [text](Code& c) {
            if (text) SetText(c, kPrepS, 7);
            else PrepareSetReal(c, kPrepS, 7);
            c.PushI(6);
            PushInt(c, 7);
            c.Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32)).PushI(3).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32));
            c.PushI(5).Op(Word(VM_OP_XOR, VM_TYPE_INT32, VM_TYPE_INT32));
            PushInt(c, 0x7FFFFFFF);
            c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepI);
            // (s > 5 and not (s == s)) or s < i
            PushLocal(c, kPrepS);
            c.PushI(5).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 6));
            PushLocal(c, kPrepS);
            PushLocal(c, kPrepS);
            c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 3)).Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
            c.Op(Word(VM_OP_AND, VM_TYPE_BOOL, VM_TYPE_BOOL));
            PushLocal(c, kPrepS);
            PushLocal(c, kPrepI);
            c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)).Op(Word(VM_OP_OR, VM_TYPE_BOOL, VM_TYPE_BOOL));
            c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
        }});
    }
    // A variable of any scope with a constant: a real with each operation, a remainder by 0 and a text (the
    // handlers' errors).
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_AND, VM_OP_SHL, VM_OP_MOD}) {
        for (int16_t k : {3, 0}) {
            for (bool text : {false, true}) {
                Program program{"a variable of self with a constant", [=](Code& c) {
                                    if (text) SetText(c, kPrepT, 4);
                                    else PrepareSetReal(c, kPrepT, 9);
                                    PushLocal(c, kPrepT);
                                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepI);
                                    c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepI);
                                    c.PushI(k).Op(Word(op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                    PopLocal(c, kPrepA);
                                    PushLocal(c, kPrepT);
                                    c.PushI(k).Op(Word(op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                }};
                program.withSelf = true;
                p.push_back(program);
            }
        }
    }
    // The truth of a variable with a constant branched on (`if ((i - 5) & 3)`), over negative, zero and positive
    // values, for a local and a variable of self, each operator and both branch senses.
    for (uint32_t op : {VM_OP_AND, VM_OP_OR, VM_OP_XOR, VM_OP_SHR, VM_OP_SUB, VM_OP_MOD, VM_OP_DIV}) {
        for (const bool self : {false, true}) {
            for (uint32_t branch : {VM_OP_BT, VM_OP_BF}) {
                Program test{"a variable with a constant tested", [op, self, branch](Code& c) {
                                 PrepareSetReal(c, kPrepS, 0);
                                 Loop(c, 12, 1, VM_OP_BF, [op, self, branch](Code& b) {
                                     PushLocal(b, kPrepI);
                                     b.PushI(5).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                     if (self) b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepT);
                                     else PopLocal(b, kPrepT);
                                     if (self) b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepT);
                                     else PushLocal(b, kPrepT);
                                     b.PushI(3).Op(Word(op, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                                     BranchPastSumOfI(b, branch);
                                 });
                                 PushLocal(c, kPrepS);
                             }};
                test.withSelf = self;
                p.push_back(test);
            }
        }
    }
    // Variables of self: the fused increment, and the single push and pop.
    for (int16_t k : {1, -3}) {
        Program self{"self increment loop", [k](Code& c) {
                         Loop(c, 25, 1, VM_OP_BF, [k](Code& b) {
                             b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS);
                             b.PushI(k).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                             b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepS);
                         });
                         c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS);
                     }};
        self.withSelf = true;
        p.push_back(self);
    }
    Program selfText{"self increment over a text", [](Code& c) {
                         c.PushI(1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                         c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepI);
                         c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepI);
                         c.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                         c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepI);
                         c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepI);
                     }};
    selfText.withSelf = true;
    p.push_back(selfText);
    // Single pushes and pops of self and other (the same instance here): a real into a variable never set, a
    // text over a real and on into a local, and a variable never set read (the handler's error).
    Program moves{"variables of self and other moved one at a time", [](Code& c) {
                      const auto var = [&c](uint32_t op, int32_t target, int32_t id) {
                          c.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, target, kPrepPlainRef | id);
                      };
                      var(VM_OP_PUSH, TARGET_SELF, kPrepS);
                      var(VM_OP_POP, TARGET_OTHER, kPrepI);
                      SetText(c, kPrepT, 4);
                      PushLocal(c, kPrepT);
                      var(VM_OP_POP, TARGET_SELF, kPrepI);
                      var(VM_OP_PUSH, TARGET_OTHER, kPrepI);
                      PopLocal(c, kPrepA);
                      var(VM_OP_PUSH, TARGET_SELF, kPrepT);
                  }};
    moves.withSelf = true;
    p.push_back(moves);
    // Elements of a variable of self: written over a real (the array's own write makes the array), written
    // again in place and past the end, read back, and read past the end (the handler's error).
    Program elements{"elements of a variable of self", [](Code& c) {
                         const auto element = [&c](uint32_t op, int16_t index) {
                             c.PushI(index).Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u,
                                                TARGET_SELF, kPrepIndexedRef | kPrepS);
                         };
                         PrepareSetReal(c, kPrepI, 5);
                         for (int16_t index : {0, 0, 1}) {
                             PushLocal(c, kPrepI);
                             element(VM_OP_POP, index);
                         }
                         element(VM_OP_PUSH, 1);
                         c.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                         element(VM_OP_POP, 0);
                         element(VM_OP_PUSH, 0);
                         PopLocal(c, kPrepT);
                         element(VM_OP_PUSH, 7);
                     }};
    elements.withSelf = true;
    p.push_back(elements);
    // Repeat loops: counts above, at and below 0, one from a local (a real made an int32), a foot that steps by
    // more than one or up (past the int32 range, wrapping), and one whose foot branches on falsehood; each also
    // with the message pump falling due inside it.
    struct RepeatCase {
        const char* name;
        int16_t count;
        uint32_t footOp;
        int32_t step;
        uint32_t footBranch;
    };
    for (const RepeatCase& k : {RepeatCase{"repeat loop", 5, VM_OP_SUB, 1, VM_OP_BT},
                                {"repeat loop of no passes", 0, VM_OP_SUB, 1, VM_OP_BT},
                                {"repeat loop of a negative count", -3, VM_OP_SUB, 1, VM_OP_BT},
                                {"repeat loop counted down by 2", 7, VM_OP_SUB, 2, VM_OP_BT},
                                {"repeat loop counted up past the int32 range", 1, VM_OP_ADD, 0x7FFFFFFF, VM_OP_BT},
                                {"repeat loop while the count is 0 or below", 2, VM_OP_SUB, 1, VM_OP_BF}}) {
        for (const uint32_t counterStart : {0u, 4090u}) {
            p.push_back({k.name, [k](Code& c) {
                PrepareSetReal(c, kPrepS, 0);
                PrepareSetReal(c, kPrepI, k.count);
                Repeat(c, [](Code& b) { PushLocal(b, kPrepI); b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)); },
                       [&k](Code& b) {
                           // a loop inside the body, so the pump can fall due at either loop's branch
                           Repeat(b, [&k](Code& d) { d.PushI(k.count); }, [](Code& d) {
                               PushLocal(d, kPrepS);
                               d.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                               PopLocal(d, kPrepS);
                           });
                       },
                       k.footOp, k.step, k.footBranch);
                PushLocal(c, kPrepS);
            }, false, counterStart});
        }
    }
    // Compound assignments to elements (a[i] op= v): the index kept by dup.i 0 for the read and the store, which
    // takes the value from the top with the index beneath it; into a local's array, a variable of self and a
    // global; a real, a text and nothing (an unset local) stored; and the store that clears the configurable
    // bit, which the handler makes.
    struct CompoundCase {
        const char* name;
        int32_t target;
        uint32_t ref;
        int32_t value;  // kPrepT (a real or a text put there first) or kPrepU (never set)
        bool text;
        bool noconf;
        int16_t mask = 3;  // the index is i & mask: 7 reaches past the four elements written
    };
    constexpr uint32_t kPrepNoConf = 1u << 28;
    for (const CompoundCase& k : {CompoundCase{"compound assignment to a local's element", TARGET_LOCAL, kPrepA, kPrepT, false, false},
                                  {"compound assignment to an element of self", TARGET_SELF, kPrepS, kPrepT, false, false},
                                  {"compound assignment to a global element", TARGET_GLOBAL, kPrepS, kPrepT, false, false},
                                  {"compound assignment of a text to a local's element", TARGET_LOCAL, kPrepA, kPrepT, true, false},
                                  {"compound assignment of a text to an element of self", TARGET_SELF, kPrepS, kPrepT, true, false},
                                  {"compound assignment of nothing to a local's element", TARGET_LOCAL, kPrepA, kPrepU, false, false},
                                  {"compound assignment that clears the configurable bit", TARGET_LOCAL, kPrepA, kPrepT, false, true},
                                  {"compound assignment past a local's elements", TARGET_LOCAL, kPrepA, kPrepT, false, false, 7},
                                  {"compound assignment past the elements of self", TARGET_SELF, kPrepS, kPrepT, false, false, 7}}) {
        Program program{k.name, [k](Code& c) {
            const uint32_t ref = kPrepIndexedRef | k.ref;
            if (k.text) SetText(c, kPrepT, 4);
            else PrepareSetReal(c, kPrepT, 3);
            for (int16_t index : {0, 1, 2, 3}) {
                c.PushI(static_cast<int16_t>(index * 10)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(index);
                c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.target, ref);
            }
            Loop(c, 9, 1, VM_OP_BF, [&k, ref](Code& b) {
                PushLocal(b, kPrepI);
                b.PushI(k.mask).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
                b.Op(Word(VM_OP_DUP, VM_TYPE_INT32)).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, k.target, ref);
                PushLocal(b, k.value);
                b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                b.Var(VM_OP_POP, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.target, ref | (k.noconf ? kPrepNoConf : 0));
            });
            for (int16_t index : {0, 1, 2, 3}) {
                c.PushI(index).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, k.target, ref);
            }
        }};
        program.withSelf = k.target == TARGET_SELF;
        p.push_back(program);
    }
    // Postfix steps (y = x++ or x--): the old value kept below by dup.v 0 while x takes the new one; a local
    // holding a real, a text (shared by the copy) and nothing; a variable of self; and a store into another
    // variable than the one read (no postfix step).
    struct PostfixCase {
        const char* name;
        int32_t kind;  // 0 a real, 1 a text, 2 nothing
        int32_t target;
        uint32_t op;
        int32_t into;
    };
    for (const PostfixCase& k : {PostfixCase{"postfix step of a real", 0, TARGET_LOCAL, VM_OP_ADD, kPrepT},
                                 {"postfix step down of a real", 0, TARGET_LOCAL, VM_OP_SUB, kPrepT},
                                 {"postfix step of a text", 1, TARGET_LOCAL, VM_OP_ADD, kPrepT},
                                 {"postfix step of nothing", 2, TARGET_LOCAL, VM_OP_ADD, kPrepT},
                                 {"postfix step of a variable of self", 0, TARGET_SELF, VM_OP_SUB, kPrepT},
                                 {"step stored into another local", 0, TARGET_LOCAL, VM_OP_ADD, kPrepA}}) {
        Program program{k.name, [k](Code& c) {
            const auto var = [&k](Code& b, uint32_t op, int32_t id) {
                b.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, k.target, kPrepPlainRef | id);
            };
            if (k.kind == 0) PrepareSetReal(c, kPrepT, 4);
            if (k.kind == 1) SetText(c, kPrepT, 4);
            if (k.target == TARGET_SELF && k.kind == 0) {
                PushLocal(c, kPrepT);
                var(c, VM_OP_POP, kPrepT);
            }
            Loop(c, 3, 1, VM_OP_BF, [&k, &var](Code& b) {
                var(b, VM_OP_PUSH, kPrepT);
                b.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE)).PushI(1).Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                var(b, VM_OP_POP, k.into);
                PopLocal(b, kPrepS);
            });
            PushLocal(c, kPrepS);
            var(c, VM_OP_PUSH, kPrepT);
        }};
        program.withSelf = k.target == TARGET_SELF;
        p.push_back(program);
    }
    // A branch on the truth of a value made on the stack (conv.v.b; bt or bf): a real above and below a half, an
    // int64, a bool, and a text (the conversion's error).
    struct TruthCase {
        const char* name;
        std::function<void(Code&)> value;  // from the counter i
        uint32_t branch;
    };
    const TruthCase truths[] = {
        {"branch on the truth of a real", [](Code& b) {
             PushLocal(b, kPrepI);
             b.PushD(0.25).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
         }, VM_OP_BT},
        {"branch on the falsehood of a real", [](Code& b) {
             PushLocal(b, kPrepI);
             b.PushI(1).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE));
         }, VM_OP_BF},
        {"branch on the truth of an int64", [](Code& b) {
             PushLocal(b, kPrepI);
             b.PushI(3).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT64));
             b.Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
         }, VM_OP_BT},
        {"branch on the truth of a bool", [](Code& b) {
             PushLocal(b, kPrepI);
             b.PushI(4).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
         }, VM_OP_BT},
        {"branch on the truth of a text", [](Code& b) {
             PushLocal(b, kPrepI);
             b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
         }, VM_OP_BT},
    };
    for (const TruthCase& k : truths) {
        for (const uint32_t counterStart : {0u, 4090u}) {
            p.push_back({k.name, [k](Code& c) {
                PrepareSetReal(c, kPrepS, 0);
                Loop(c, 9, 1, VM_OP_BF, [&k](Code& b) {
                    k.value(b);
                    b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                    const size_t skip = b.Here();
                    b.Branch(k.branch, 0);
                    PushLocal(b, kPrepS);
                    b.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    PopLocal(b, kPrepS);
                    b.Patch(skip, static_cast<int32_t>(b.Here()));
                });
                PushLocal(c, kPrepS);
            }, false, counterStart});
        }
    }
    // && and || as compiled: the first test's branch to a constant, the second's outcome left for a b to where the
    // two meet and tested there. The second test of two locals (a text among them: the comparison's error; one
    // unset), a local and a constant, or a local's truth, both senses of the join and of the test.
    struct JoinCase {
        const char* name;
        int16_t t;  // the local T: a number, or < 0 for a text
        std::function<void(Code&)> second;
        uint32_t join, test;
    };
    const auto compare = [](int32_t right, uint32_t comparison) {
        return [right, comparison](Code& b) {
            PushLocal(b, kPrepI);
            PushLocal(b, right);
            b.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, comparison));
        };
    };
    const JoinCase joins[] = {
        {"&& of two locals' comparisons", 6, compare(kPrepT, 1), VM_OP_BF, VM_OP_BF},
        {"|| of two locals' comparisons", 6, compare(kPrepT, 4), VM_OP_BT, VM_OP_BT},
        {"! of && of two locals' comparisons", 6, compare(kPrepT, 3), VM_OP_BF, VM_OP_BT},
        {"&& of a local against a text", -1, compare(kPrepT, 2), VM_OP_BF, VM_OP_BF},
        {"&& of a local against an unset one", 6, compare(kPrepU, 2), VM_OP_BF, VM_OP_BF},
        {"|| of a local against a constant", 6, [](Code& b) {
             PushLocal(b, kPrepI);
             b.PushI(7).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 5));
         }, VM_OP_BT, VM_OP_BF},
        {"&& of a local's truth", 0, [](Code& b) {
             PushLocal(b, kPrepT);
             b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
         }, VM_OP_BF, VM_OP_BF},
        {"|| of a text's truth", -1, [](Code& b) {
             PushLocal(b, kPrepT);
             b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
         }, VM_OP_BT, VM_OP_BF},
    };
    for (const JoinCase& k : joins) {
        for (const uint32_t counterStart : {0u, 4090u, 4093u}) {
            p.push_back({k.name, [k](Code& c) {
                PrepareSetReal(c, kPrepS, 0);
                if (k.t < 0) SetText(c, kPrepT, 4);
                else PrepareSetReal(c, kPrepT, k.t);
                Loop(c, 9, 1, VM_OP_BF, [&k](Code& b) {
                    PushLocal(b, kPrepI);
                    b.PushI(2).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 5));
                    const size_t first = b.Here();
                    b.Branch(k.join, 0);
                    k.second(b);
                    const size_t meet = b.Here();
                    b.Branch(VM_OP_B, 0);
                    b.Patch(first, static_cast<int32_t>(b.Here()));
                    b.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(k.join == VM_OP_BT ? 1u : 0u);
                    b.Patch(meet, static_cast<int32_t>(b.Here()));
                    BranchPastSumOfI(b, k.test);
                });
                PushLocal(c, kPrepS);
            }, false, counterStart});
        }
    }
    // Variables of an instance named by its id (inst.x, the id taken from the stack): the id kept in a local as a
    // real (the fused run) or made some other way (single steps), a number and a text read and written, an id no
    // instance has (the handler's error), and an object's index in the instruction (o.x).
    struct OnTargetCase {
        const char* name;
        int16_t id;  // added to 100000
        bool text;
        bool idInLocal;
        bool byObject;
    };
    for (const OnTargetCase& k : {OnTargetCase{"variable of an instance by its id in a local", 1, false, true, false},
                                  {"variable of an instance by an id made on the stack", 1, false, false, false},
                                  {"text variable of an instance by its id", 1, true, true, false},
                                  {"variable of an instance no instance has the id of", 7, false, true, false},
                                  {"variable of an object's first instance", 0, false, false, true}}) {
        Program program{k.name, [k](Code& c) {
            const auto target = [&k](Code& b) {
                if (k.idInLocal) {
                    PushLocal(b, kPrepA);
                    b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
                } else {
                    PushInt(b, 100000);
                    b.PushI(k.id).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32));
                }
            };
            const auto access = [&k, &target](Code& b, uint32_t op, int32_t id) {
                const uint32_t t2 = op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u;
                if (k.byObject) {
                    b.Var(op, VM_TYPE_VARIABLE, t2, 0, kPrepPlainRef | id);
                    return;
                }
                target(b);
                b.Op(Word(op, VM_TYPE_VARIABLE, t2)).Op(0x80000000u | static_cast<uint32_t>(id));
            };
            PushInt(c, 100000 + k.id);
            c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepA);
            if (k.text) SetText(c, kPrepT, 6);
            else PrepareSetReal(c, kPrepT, 6);
            Loop(c, 4, 1, VM_OP_BF, [&access](Code& b) {
                access(b, VM_OP_PUSH, kPrepS);
                PopLocal(b, kPrepS);
                PushLocal(b, kPrepT);
                access(b, VM_OP_POP, kPrepI);
                access(b, VM_OP_PUSH, kPrepI);
                PopLocal(b, kPrepT);
            });
            PushLocal(c, kPrepS);
        }};
        program.withSelf = true;
        p.push_back(program);
    }
    // A branch into the middle of a fused run runs from there.
    p.push_back({"branch into a fused run", [](Code& c) {
        PrepareSetReal(c, kPrepS, 5);
        size_t jump = c.Here();
        c.Branch(VM_OP_B, 0);
        PushLocal(c, kPrepS);
        int32_t middle = static_cast<int32_t>(c.Here());
        c.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepS);
        PushLocal(c, kPrepS);
        c.Patch(jump, middle);
        c.PushD(1).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    }});
    // Code that ends with a fused run: the result is read as the run's last instruction leaves it.
    const std::pair<const char*, std::function<void(Code&)>> endings[] = {
        {"ends with a sum into a local", [](Code& c) { PrepareSetReal(c, kPrepI, 2); SumBody(c); }},
        {"ends with an increment", [](Code& c) { PrepareSetReal(c, kPrepI, 2); PushLocal(c, kPrepI); c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); }},
        {"ends with an element read", [](Code& c) {
             PrepareSetReal(c, kPrepA, 0);
             c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(0).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
             PrepareSetReal(c, kPrepI, 0);
             ReadElement(c, kPrepI);
         }},
        {"ends with a constant-index element read", [](Code& c) {
             c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(0).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
             c.PushI(0).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
         }},
        {"ends with an element write", [](Code& c) {
             PrepareSetReal(c, kPrepI, 1);
             c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             WriteElement(c, kPrepI);
         }},
        {"ends with a local times a double", [](Code& c) { PrepareSetReal(c, kPrepI, 3); PushLocal(c, kPrepI); c.PushD(1.5).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); }},
    };
    for (const auto& [name, build] : endings) p.push_back({name, build});
    // Two locals' sum, difference, product or remainder, then against a third local or a 16-bit constant
    // with a branch, or with a third local into a local: every operation, operands of other kinds (an int32
    // from a routine, a bool, a text), a remainder by a divisor below the floor (the handler's error), a
    // destination that holds a text, the destination one of the operands, and a pump inside the run.
    enum ArithKind { kArithReal, kArithInt32, kArithBool, kArithText };
    const auto setKind = [int32](Code& c, int32_t id, ArithKind kind, int16_t v) {
        switch (kind) {
        case kArithReal: PrepareSetReal(c, id, v); break;
        case kArithInt32: Call(c, int32, 0); PopLocal(c, id); break;  // -7
        case kArithBool: c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(v != 0).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, id); break;
        case kArithText: SetText(c, id, v); break;
        }
    };
    enum ArithThen { kAgainstLocal, kAgainstConstant, kIntoLocal, kIntoOperand, kWithConstant };
    struct ArithCase {
        uint32_t op, comparison;
        ArithThen then;
        ArithKind kindT, kindA;
        int16_t t, a;
        uint32_t counterStart;
    };
    const ArithCase arith[] = {
        {VM_OP_MUL, 2, kAgainstLocal, kArithReal, kArithReal, 3, 20, 0},     {VM_OP_MUL, 2, kAgainstLocal, kArithReal, kArithReal, 3, 20, 4090},
        {VM_OP_ADD, 6, kAgainstLocal, kArithReal, kArithInt32, 2, 0, 0},     {VM_OP_SUB, 3, kAgainstLocal, kArithReal, kArithBool, 9, 1, 0},
        {VM_OP_MOD, 3, kAgainstLocal, kArithReal, kArithReal, 4, 1, 0},      {VM_OP_MUL, 1, kAgainstLocal, kArithInt32, kArithReal, 0, 5, 0},
        {VM_OP_MUL, 2, kAgainstLocal, kArithReal, kArithText, 3, 1, 0},      {VM_OP_MOD, 3, kAgainstConstant, kArithReal, kArithReal, 3, 0, 0},
        {VM_OP_MOD, 3, kAgainstConstant, kArithReal, kArithReal, 3, 0, 4095}, {VM_OP_MOD, 4, kAgainstConstant, kArithReal, kArithReal, 0, 0, 0},
        {VM_OP_SUB, 5, kAgainstConstant, kArithText, kArithReal, 1, 0, 0},  {VM_OP_ADD, 1, kAgainstConstant, kArithInt32, kArithReal, 0, 0, 0},
        {VM_OP_ADD, 0, kIntoLocal, kArithReal, kArithReal, 2, 5, 0},         {VM_OP_MOD, 0, kIntoLocal, kArithReal, kArithReal, 5, 3, 0},
        {VM_OP_MUL, 0, kIntoOperand, kArithReal, kArithReal, 1, 2, 8190},    {VM_OP_SUB, 0, kIntoLocal, kArithReal, kArithInt32, 2, 0, 0},
        {VM_OP_ADD, 0, kIntoLocal, kArithBool, kArithReal, 1, 2, 0},         {VM_OP_ADD, 0, kIntoLocal, kArithReal, kArithText, 2, 4, 0},
        {VM_OP_SUB, 0, kWithConstant, kArithReal, kArithReal, 3, 5, 0},      {VM_OP_MUL, 0, kWithConstant, kArithReal, kArithReal, -2, 1, 0},
        {VM_OP_ADD, 0, kWithConstant, kArithBool, kArithReal, 1, 2, 0},      {VM_OP_SUB, 0, kWithConstant, kArithInt32, kArithReal, 0, 2, 0},
        {VM_OP_ADD, 0, kWithConstant, kArithText, kArithReal, 4, 2, 0},
    };
    for (const ArithCase& k : arith) {
        Program loop{"locals' arithmetic then a third local or a constant", [k, setKind](Code& c) {
                         PrepareSetReal(c, kPrepS, 0);
                         setKind(c, kPrepT, k.kindT, k.t);
                         setKind(c, kPrepA, k.kindA, k.a);
                         if (k.then == kIntoLocal) SetText(c, kB, 7);  // a text the first store replaces
                         Loop(c, 12, 1, VM_OP_BF, [k](Code& b) {
                             PushLocal(b, kPrepI);
                             PushLocal(b, kPrepT, false);
                             Binary(b, k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                             if (k.then == kWithConstant) {
                                 // the two locals' value, then with a constant, kept
                                 b.PushI(k.a).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                 PopLocal(b, kB);
                                 SumBody(b);
                                 return;
                             }
                             if (k.then == kAgainstConstant) {
                                 b.PushI(k.a).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison));
                             } else {
                                 PushLocal(b, kPrepA);
                                 if (k.then == kAgainstLocal) b.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.comparison));
                             }
                             if (k.then == kIntoLocal || k.then == kIntoOperand) {
                                 Binary(b, k.op == VM_OP_MOD ? VM_OP_ADD : k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                                 PopLocal(b, k.then == kIntoLocal ? kB : kPrepT);
                                 SumBody(b);
                                 return;
                             }
                             const size_t skip = b.Here();
                             b.Branch(VM_OP_BF, 0);
                             SumBody(b);
                             b.Patch(skip, static_cast<int32_t>(b.Here()));
                         });
                         PushLocal(c, kPrepS);
                     }};
        loop.counterStart = k.counterStart;
        p.push_back(loop);
    }
    // A local's int32 divided by a constant, as a value, alone and after a local push: each division, a
    // divisor of 0 (the handler's error) and of -1, a long constant, and locals that are not reals.
    struct DivisionCase {
        uint32_t op;
        int32_t divisor;
        int32_t local;  // kPrepI: the loop's counter, a real
        ArithKind kind;
        bool pair;
    };
    const DivisionCase divisions[] = {
        {VM_OP_MOD, 4, kPrepI, kArithReal, true},  {VM_OP_REM, 3, kPrepI, kArithReal, false}, {VM_OP_DIV, 2, kPrepI, kArithReal, true},
        {VM_OP_MOD, 0, kPrepI, kArithReal, true},  {VM_OP_MOD, -1, kPrepT, kArithInt32, true}, {VM_OP_REM, 100000, kPrepT, kArithInt32, false},
        {VM_OP_MOD, 3, kPrepT, kArithBool, true},  {VM_OP_MOD, 3, kPrepT, kArithText, true},  {VM_OP_REM, -2, kPrepT, kArithInt32, true},
    };
    for (const DivisionCase& k : divisions) {
        p.push_back({"a local's int32 divided by a constant", [k, setKind](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            setKind(c, kPrepT, k.kind, 1);
            Loop(c, 6, 1, VM_OP_BF, [k](Code& b) {
                if (k.pair) PushLocal(b, kPrepS);
                PushLocal(b, k.local);
                b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
                if (k.divisor == static_cast<int16_t>(k.divisor)) b.PushI(static_cast<int16_t>(k.divisor));
                else PushInt(b, k.divisor);
                Binary(b, k.op, VM_TYPE_INT32, VM_TYPE_INT32).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                if (k.pair) Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepS);
            });
            PushLocal(c, kPrepS);
        }});
    }
    // A fused run cut off by the end of the code.
    // Both loops end the code before the cut instruction, with the result of the one before it.
    p.push_back({"run cut off by the end", [](Code& c) {
        PrepareSetReal(c, kPrepS, 5);
        PushLocal(c, kPrepS);
        c.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        c.Op(Word(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, TARGET_LOCAL));  // its reference is missing
    }});
    // Code falling through to its end gives what its last instruction left, read by that instruction's type:
    // after a run, a typed push of each width, and a conversion.
    p.push_back({"run falling through to the end", [](Code& c) {
        PrepareSetReal(c, kPrepS, 5);
        PushLocal(c, kPrepS);
        c.PushI(2).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    p.push_back({"double falling through to the end", [](Code& c) { c.PushD(2.25); }});
    p.push_back({"int32 falling through to the end", [](Code& c) { PushInt(c, 70000); }});
    p.push_back({"conversion falling through to the end", [](Code& c) {
        c.PushI(6).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    // A branch into the last word of a double push, which reads as a push of its own and falls through to the
    // end: what it left is read as its entry, not as the double the instruction around it would push.
    p.push_back({"branch into an operand falling through to the end", [](Code& c) {
        c.Branch(VM_OP_B, 3);
        c.Op(Word(VM_OP_PUSH, VM_TYPE_DOUBLE)).Op(0).Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 9));
    }});
    p.push_back({"branch into an operand of a run falling through to the end", [](Code& c) {
        PrepareSetReal(c, kPrepS, 5);
        PushLocal(c, kPrepS);
        const size_t branch = c.Here();
        c.Branch(VM_OP_B, 0);
        c.Op(Word(VM_OP_PUSH, VM_TYPE_DOUBLE));
        c.Patch(branch, static_cast<int32_t>(c.Here()));
        c.Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 9)).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }});
    return p;
}

// Runs the program in single steps and prepared, and compares what each left and reported.
void ExpectPreparedAsSingleSteps(const Program& program) {
    ErrorCapture quiet;
    Outcome single = RunOnce(program, true);
    std::string singleText = quiet.Text();
    ErrorCapture quiet2;
    Outcome prepared = RunOnce(program, false);
    EXPECT_EQ(quiet2.Text(), singleText) << "the same errors";
    EXPECT_EQ(prepared.result, single.result);
    EXPECT_EQ(prepared.locals, single.locals);
    EXPECT_EQ(prepared.selfVariables, single.selfVariables);
    EXPECT_EQ(prepared.branches, single.branches);
    EXPECT_EQ(prepared.pumps, single.pumps) << "the messages pumped as often";
}

// How many steps of the program's prepared form the predicate picks.
int32_t CountPreparedSteps(const Program& program, const std::function<bool(const VMStep&)>& picks) {
    Code c;
    program.build(c);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    int32_t count = 0;
    for (int32_t s = 0; s < p->count; s++) count += picks(p->steps[s]) ? 1 : 0;
    VM_FreePrepared(p);
    return count;
}

TEST(VmPrepare, PreparedRunsGiveWhatSingleStepsGive) {
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
}

// A value of each kind for the operation programs: prep_kind(kind, v) gives v as a real, an int32, a small
// int64, a bool, a text or an int64 beyond 32 bits.
enum OpKind { kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText, kOpWide };
void F_PrepKind(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const auto kind = static_cast<OpKind>(static_cast<int32_t>(args[0].val.real));
    const double v = args[1].val.real;
    switch (kind) {
    case kOpReal: RValue_InitReal(&result, v); break;
    case kOpInt32: result.val.int64 = 0; result.val.int32 = static_cast<int32_t>(v); result.kind = VALUE_INT32; break;
    case kOpInt64: result.val.int64 = static_cast<int64_t>(v); result.kind = VALUE_INT64; break;
    case kOpBool: RValue_InitReal(&result, v != 0 ? 1.0 : 0.0); result.kind = VALUE_BOOL; break;
    case kOpText: RValue_SetString(&result, std::to_string(static_cast<int>(v)).c_str()); break;
    case kOpWide: result.val.int64 = (static_cast<int64_t>(v) << 33) + 1; result.kind = VALUE_INT64; break;
    }
}
void SetKind(Code& c, int32_t kindOf, int32_t id, OpKind kind, int16_t v) {
    c.PushI(v).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    c.PushI(static_cast<int16_t>(kind)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    Call(c, kindOf, 2);
    PopLocal(c, id);
}
// into = into + from, on two locals.
void AddInto(Code& c, int32_t into, int32_t from) {
    PushLocal(c, into);
    PushLocal(c, from, false);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    PopLocal(c, into);
}
// A typed constant of one of the entry types: int32, int64, double, bool or a text.
void PushTyped(Code& c, uint32_t type, int32_t k) {
    switch (type) {
    case VM_TYPE_INT32: PushInt(c, k); break;
    case VM_TYPE_DOUBLE: c.PushD(k + 0.25); break;
    case VM_TYPE_BOOL: c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(k != 0); break;
    case VM_TYPE_STRING: c.PushS(0); break;
    default: {
        const int64_t wide = (static_cast<int64_t>(k) << 34) + k;
        c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(static_cast<uint32_t>(wide)).Op(static_cast<uint32_t>(wide >> 32));
    }
    }
}

// The operations on the stack by every pair of kinds, each carried out by its prepared single form (or by a
// run whose guard fails and leaves it to the single form) against the word-by-word loop: x = x op a on two
// locals whose right one changes kind partway, x = x op a typed constant, two typed constants, neg and not,
// comparisons, bt and bf on a typed bool near a message pump, and exit ending the code.
TEST(VmPrepare, OperationsOnEveryKindGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    enum OpShape { kOnValues, kWithTyped, kTypedPair, kUnary, kCompare, kTruthBranch };
    struct OpCase {
        OpShape shape;
        uint32_t op;
        OpKind left, right, changeTo;  // changeTo: the right local's kind from the fifth pass on
        int16_t lv, rv;
        uint32_t type1 = VM_TYPE_VARIABLE, type2 = VM_TYPE_VARIABLE;  // the typed constants' types
        uint32_t sub = 0;  // a comparison, or bit 15's logical shift (as 8)
        uint32_t counterStart = 0;
    };
    const uint32_t ops[] = {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV, VM_OP_REM, VM_OP_MOD,
                            VM_OP_AND, VM_OP_OR,  VM_OP_XOR, VM_OP_SHL, VM_OP_SHR};
    std::vector<OpCase> cases;
    // every binary operation on pairs of values: int32, int64 (small and wide), real and bool, a pair that
    // changes kind partway, and a text where a number goes (the handler's error, or a join)
    const struct { OpKind left, right, changeTo; int16_t lv, rv; } pairs[] = {
        {kOpInt32, kOpInt32, kOpInt32, 7, 3},  {kOpInt64, kOpInt32, kOpInt64, 9, 2}, {kOpInt32, kOpInt64, kOpReal, 5, 3},
        {kOpWide, kOpInt32, kOpWide, 3, 5},    {kOpReal, kOpInt64, kOpInt32, 6, 4},  {kOpBool, kOpInt32, kOpBool, 1, 2},
        {kOpInt64, kOpBool, kOpReal, 4, 1},    {kOpReal, kOpReal, kOpInt64, 8, 3},   {kOpInt32, kOpReal, kOpText, 2, 5},
        {kOpText, kOpText, kOpText, 4, 6},     {kOpInt64, kOpInt32, kOpInt32, 5, 0}, {kOpReal, kOpInt64, kOpInt64, 3, 0},
    };
    for (uint32_t op : ops)
        for (const auto& k : pairs) cases.push_back({kOnValues, op, k.left, k.right, k.changeTo, k.lv, k.rv});
    // a value with a typed constant on the right (int32, int64, double, bool, text), and two typed constants
    const uint32_t types[] = {VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_DOUBLE, VM_TYPE_BOOL, VM_TYPE_STRING};
    for (uint32_t op : ops) {
        for (uint32_t t : types) {
            cases.push_back({kWithTyped, op, kOpInt64, kOpReal, kOpReal, 6, 0, t});
            cases.push_back({kWithTyped, op, kOpInt32, kOpReal, kOpReal, 9, 0, t});
            cases.push_back({kWithTyped, op, kOpReal, kOpReal, kOpReal, 9, 0, t});
        }
        for (uint32_t t1 : {VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_DOUBLE})
            for (uint32_t t2 : {VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_DOUBLE}) cases.push_back({kTypedPair, op, kOpReal, kOpReal, kOpReal, 13, 5, t1, t2});
    }
    cases.push_back({kTypedPair, VM_OP_DIV, kOpReal, kOpReal, kOpReal, 5, 0, VM_TYPE_INT64, VM_TYPE_INT32});  // 0 divisor
    cases.push_back({kTypedPair, VM_OP_MOD, kOpReal, kOpReal, kOpReal, 5, 0, VM_TYPE_INT32, VM_TYPE_INT64});
    cases.push_back({kTypedPair, VM_OP_REM, kOpReal, kOpReal, kOpReal, 5, 0, VM_TYPE_INT32, VM_TYPE_INT32});
    cases.push_back({kTypedPair, VM_OP_SHR, kOpReal, kOpReal, kOpReal, 3, -5, VM_TYPE_INT32, VM_TYPE_INT32, 8});  // logical
    cases.push_back({kTypedPair, VM_OP_SHR, kOpReal, kOpReal, kOpReal, 3, -5, VM_TYPE_INT32, VM_TYPE_INT64, 8});
    cases.push_back({kTypedPair, VM_OP_ADD, kOpReal, kOpReal, kOpReal, 3, 5, VM_TYPE_STRING, VM_TYPE_STRING});  // joined
    // neg and not of each kind, the value changing kind partway
    for (uint32_t op : {VM_OP_NEG, VM_OP_NOT})
        for (OpKind k : {kOpInt32, kOpInt64, kOpWide, kOpReal, kOpBool, kOpText})
            cases.push_back({kUnary, op, k, kOpReal, k == kOpInt32 ? kOpInt64 : kOpInt32, 5, 0});
    for (uint32_t op : {VM_OP_NEG, VM_OP_NOT})
        for (uint32_t t : {VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_DOUBLE, VM_TYPE_BOOL})
            cases.push_back({kUnary, op, kOpReal, kOpReal, kOpReal, 5, 0, t});
    // every comparison on pairs of kinds, values and typed constants
    for (uint32_t comparison = 1; comparison <= 6; comparison++) {
        for (const auto& k : pairs) cases.push_back({kCompare, VM_OP_SET, k.left, k.right, k.changeTo, k.lv, k.rv, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, comparison});
        for (uint32_t t : types) cases.push_back({kCompare, VM_OP_SET, kOpInt64, kOpReal, kOpReal, 6, 0, t, VM_TYPE_VARIABLE, comparison});
        cases.push_back({kCompare, VM_OP_SET, kOpReal, kOpReal, kOpReal, 6, 0, VM_TYPE_INT64, VM_TYPE_INT32, comparison});
    }
    // bt and bf on a local's truth, the pump due on the first, a middle and the last of them
    for (uint32_t branch : {VM_OP_BT, VM_OP_BF})
        for (uint32_t start : {0u, 4090u, 4095u})
            for (OpKind k : {kOpReal, kOpInt64})
                cases.push_back({kTruthBranch, branch, k, kOpInt32, kOpBool, 1, 0, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, start});

    for (const OpCase& k : cases) {
        Program program{"an operation on kinds", [k, kindOf](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            SetKind(c, kindOf, kPrepT, k.left, k.lv);
            SetKind(c, kindOf, kPrepA, k.right, k.rv);
            Loop(c, 8, 1, VM_OP_BF, [k, kindOf](Code& b) {
                // from the fifth pass on the right local holds another kind
                PushLocal(b, kPrepI);
                b.PushI(4).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
                const size_t same = b.Here();
                b.Branch(VM_OP_BF, 0);
                SetKind(b, kindOf, kPrepA, k.changeTo, static_cast<int16_t>(k.rv + 1));
                b.Patch(same, static_cast<int32_t>(b.Here()));
                switch (k.shape) {
                case kOnValues:
                    PushLocal(b, kPrepT);
                    PushLocal(b, kPrepA);
                    Binary(b, k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kPrepT);
                    break;
                case kWithTyped:
                    PushLocal(b, kPrepT);
                    PushTyped(b, k.type1, 3);
                    Binary(b, k.op, k.type1, VM_TYPE_VARIABLE);
                    PopLocal(b, kPrepT);
                    break;
                case kTypedPair: {
                    PushTyped(b, k.type2, k.lv);
                    PushTyped(b, k.type1, k.rv);
                    b.Op(Word(k.op, k.type1, k.type2) | (k.sub ? 0x8000u : 0u));
                    const bool wide = k.type1 == VM_TYPE_INT64 || k.type2 == VM_TYPE_INT64;
                    const uint32_t outcome = k.type1 == VM_TYPE_DOUBLE || k.type2 == VM_TYPE_DOUBLE ? VM_TYPE_DOUBLE
                                             : k.type1 == VM_TYPE_STRING                               ? VM_TYPE_STRING
                                             : wide                                                    ? VM_TYPE_INT64
                                                                                                       : VM_TYPE_INT32;
                    b.Op(Word(VM_OP_CONV, outcome, VM_TYPE_VARIABLE));
                    PopLocal(b, kB);
                    break;
                }
                case kUnary:
                    if (k.type1 == VM_TYPE_VARIABLE) {
                        PushLocal(b, kPrepT);
                        Binary(b, k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                        PopLocal(b, kB);
                        AddInto(b, kPrepS, kB);
                        // the kind the next pass negates
                        SetKind(b, kindOf, kPrepT, k.changeTo, 3);
                    } else {
                        PushTyped(b, k.type1, k.lv);
                        Binary(b, k.op, k.type1, k.type1);
                        b.Op(Word(VM_OP_CONV, k.type1, VM_TYPE_VARIABLE));
                        PopLocal(b, kB);
                    }
                    break;
                case kCompare:
                    if (k.type2 == VM_TYPE_VARIABLE) PushLocal(b, kPrepT);
                    else PushTyped(b, k.type2, 6);
                    if (k.type1 == VM_TYPE_VARIABLE) PushLocal(b, kPrepA);
                    else PushTyped(b, k.type1, 7);
                    Binary(b, VM_OP_SET, k.type1, k.type2, k.sub).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                    PopLocal(b, kB);
                    AddInto(b, kPrepS, kB);
                    break;
                case kTruthBranch: {
                    // if (!x) s += 1; the truth of x flips as it is stepped
                    PushLocal(b, kPrepT);
                    b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)).Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
                    const size_t skip = b.Here();
                    b.Branch(k.op, 0);
                    SumBody(b);
                    b.Patch(skip, static_cast<int32_t>(b.Here()));
                    PushLocal(b, kPrepT);
                    PushLocal(b, kPrepA);
                    Binary(b, VM_OP_XOR, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kPrepT);
                    break;
                }
                }
            });
            PushLocal(c, kPrepT);
        }};
        program.counterStart = k.counterStart;
        SCOPED_TRACE(testing::Message() << "shape " << k.shape << " op " << k.op << " kinds " << k.left << "," << k.right << ","
                                        << k.changeTo << " types " << k.type1 << "," << k.type2 << " sub " << k.sub);
        ExpectPreparedAsSingleSteps(program);
    }
    // exit ending the code: mid-way through a loop, as its last instruction, and after a value left on the stack
    for (int32_t at : {0, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "exit at pass " << at);
        ExpectPreparedAsSingleSteps({"exit", [at](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 8, 1, VM_OP_BF, [at](Code& b) {
                SumBody(b);
                PushLocal(b, kPrepI);
                b.PushI(static_cast<int16_t>(at)).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
                const size_t on = b.Here();
                b.Branch(VM_OP_BF, 0);
                PushLocal(b, kPrepS);
                b.Op(Word(VM_OP_EXIT, VM_TYPE_INT32));
                b.Patch(on, static_cast<int32_t>(b.Here()));
            });
            PushLocal(c, kPrepS);
            c.Op(Word(VM_OP_EXIT, VM_TYPE_INT32));
        }});
    }
}

// A local that turns from a real into another kind partway through a long loop and back, met by the runs that
// take a variable with int32 constants (an int64 by the handlers' rule, other kinds by their fallback, which
// re-picks the run's step when it keeps failing and tries the run again later), against the word-by-word loop.
TEST(VmPrepare, RunsOnValuesThatChangeKindGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    enum Shape {
        kIntoItself,    // t = t op k
        kTwice,         // b = (t op k) + 5, and s = s + ((t op k) - 5)
        kOnStack,       // b = (t + t) op k
        kOnStackTwice,  // b = ((t + t) op k) ^ 5, and s = s + (((t + t) op k) - 5)
        kBranch,        // if (t op k) s = s + i
        kCompare,       // if ((t op k) < 5) s = s + i, and the same with == 5
        kPostStep,      // b = t++ (op add or sub)
        kWideConstant,  // b = t op an int64 constant (k its small part)
        kWithLocal,     // b = t * 2 op a, a an int64 local (op add, sub or mul)
        kWithProduct,   // b = t op a * 2 (op add, sub or mul)
        kInt64Of,       // b = int64 (t) + 1
    };
    struct Case {
        Shape shape;
        uint32_t op;
        OpKind kind;  // t's kind from pass 30 to pass 129 (a real before and after)
        int16_t k = 3;
    };
    const uint32_t ops[] = {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV, VM_OP_REM, VM_OP_MOD,
                            VM_OP_AND, VM_OP_OR,  VM_OP_XOR, VM_OP_SHL, VM_OP_SHR};
    std::vector<Case> cases;
    for (Shape shape : {kIntoItself, kOnStack, kOnStackTwice, kBranch, kCompare})
        for (uint32_t op : ops)
            for (OpKind kind : {kOpInt64, kOpWide, kOpInt32}) cases.push_back({shape, op, kind});
    for (uint32_t op : {VM_OP_DIV, VM_OP_REM, VM_OP_MOD}) cases.push_back({kIntoItself, op, kOpInt64, 0});  // the handler's error
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_AND, VM_OP_XOR, VM_OP_SHL}) {
        for (OpKind kind : {kOpInt64, kOpWide, kOpBool}) {
            cases.push_back({kTwice, op, kind});
            cases.push_back({kWideConstant, op, kind});
        }
    }
    for (uint32_t op : {VM_OP_DIV, VM_OP_REM, VM_OP_MOD}) {
        for (OpKind kind : {kOpInt64, kOpWide, kOpBool, kOpInt32}) cases.push_back({kWideConstant, op, kind});
        cases.push_back({kWideConstant, op, kOpInt64, 0});  // the handler's error
        cases.push_back({kWideConstant, op, kOpReal, 0});
    }
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB}) {
        for (OpKind kind : {kOpInt64, kOpWide, kOpInt32}) cases.push_back({kPostStep, op, kind, 1});
    }
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL}) {
        for (OpKind kind : {kOpInt64, kOpWide, kOpReal, kOpInt32}) {
            cases.push_back({kWithLocal, op, kind});
            cases.push_back({kWithProduct, op, kind});
        }
    }
    for (OpKind kind : {kOpInt64, kOpWide, kOpInt32, kOpBool, kOpText}) cases.push_back({kInt64Of, VM_OP_ADD, kind});
    const int32_t int64Of = BuiltinId("int64", F_Int64, 1);
    const auto pushT = [](Code& b, bool shortForm) { PushLocal(b, kPrepT, shortForm); };
    for (const Case& k : cases) {
        Program program{"a local changing kind", [k, kindOf, int64Of, pushT](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            PrepareSetReal(c, kB, 0);
            SetKind(c, kindOf, kPrepT, kOpReal, 7);
            SetKind(c, kindOf, kPrepA, kOpInt64, 11);
            Loop(c, 200, 1, VM_OP_BF, [k, kindOf, int64Of, pushT](Code& b) {
                for (const auto& [at, kind, v] : {std::tuple{30, k.kind, 9}, std::tuple{130, kOpReal, 5}}) {
                    PushLocal(b, kPrepI);
                    b.PushI(static_cast<int16_t>(at)).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
                    const size_t same = b.Here();
                    b.Branch(VM_OP_BF, 0);
                    SetKind(b, kindOf, kPrepT, kind, static_cast<int16_t>(v));
                    b.Patch(same, static_cast<int32_t>(b.Here()));
                }
                const auto withK = [](Code& e, uint32_t op, int16_t constant) {
                    e.PushI(constant);
                    Binary(e, op, VM_TYPE_INT32, VM_TYPE_VARIABLE);
                };
                switch (k.shape) {
                case kIntoItself:
                    pushT(b, false);
                    withK(b, k.op, k.k);
                    PopLocal(b, kPrepT);
                    break;
                case kTwice:
                    pushT(b, true);
                    withK(b, k.op, k.k);
                    withK(b, VM_OP_ADD, 5);
                    PopLocal(b, kB);
                    PushLocal(b, kPrepS);
                    pushT(b, false);
                    withK(b, k.op, k.k);
                    withK(b, VM_OP_SUB, 5);
                    Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kPrepS);
                    break;
                case kOnStack:
                    pushT(b, true);
                    pushT(b, false);
                    Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    withK(b, k.op, k.k);
                    PopLocal(b, kB);
                    break;
                case kOnStackTwice:
                    pushT(b, true);
                    pushT(b, false);
                    Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    withK(b, k.op, k.k);
                    withK(b, VM_OP_XOR, 5);
                    PopLocal(b, kB);
                    PushLocal(b, kPrepS);
                    pushT(b, true);
                    pushT(b, false);
                    Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    withK(b, k.op, k.k);
                    withK(b, VM_OP_SUB, 5);
                    Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kPrepS);
                    break;
                case kCompare:
                    for (const uint32_t comparison : {1u, 3u}) {
                        pushT(b, false);
                        withK(b, k.op, k.k);
                        b.PushI(5).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, comparison));
                        const size_t skip = b.Here();
                        b.Branch(comparison == 1 ? VM_OP_BF : VM_OP_BT, 0);
                        SumBody(b);
                        b.Patch(skip, static_cast<int32_t>(b.Here()));
                    }
                    pushT(b, false);
                    withK(b, VM_OP_ADD, 1);
                    PopLocal(b, kPrepT);
                    break;
                case kBranch: {
                    pushT(b, false);
                    withK(b, k.op, k.k);
                    b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                    const size_t skip = b.Here();
                    b.Branch(VM_OP_BF, 0);
                    SumBody(b);
                    b.Patch(skip, static_cast<int32_t>(b.Here()));
                    // t keeps changing, so the branch goes both ways
                    pushT(b, false);
                    withK(b, VM_OP_ADD, 1);
                    PopLocal(b, kPrepT);
                    break;
                }
                case kPostStep:
                    pushT(b, false);
                    b.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE));
                    withK(b, k.op, k.k);
                    PopLocal(b, kPrepT);
                    PopLocal(b, kB);
                    break;
                case kWideConstant:
                    pushT(b, true);
                    PushTyped(b, VM_TYPE_INT64, k.k);
                    Binary(b, k.op == VM_OP_SHL ? VM_OP_OR : k.op, VM_TYPE_INT64, VM_TYPE_VARIABLE);
                    PopLocal(b, kB);
                    pushT(b, false);
                    withK(b, VM_OP_ADD, 1);
                    PopLocal(b, kPrepT);
                    break;
                case kWithLocal:
                    pushT(b, false);
                    withK(b, VM_OP_MUL, 2);
                    PushLocal(b, kPrepA);
                    Binary(b, k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kB);
                    // a's kind follows t's, a pass later
                    PushLocal(b, kPrepT);
                    PopLocal(b, kPrepA);
                    break;
                case kWithProduct:
                    pushT(b, false);
                    PushLocal(b, kPrepA);
                    withK(b, VM_OP_MUL, 2);
                    Binary(b, k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                    PopLocal(b, kB);
                    PushLocal(b, kPrepT);
                    PopLocal(b, kPrepA);
                    break;
                case kInt64Of:
                    pushT(b, false);
                    Call(b, int64Of, 1);
                    withK(b, VM_OP_ADD, 1);
                    PopLocal(b, kB);
                    break;
                }
                AddInto(b, kPrepS, kB);
            });
            PushLocal(c, kPrepT);
        }};
        SCOPED_TRACE(testing::Message() << "shape " << k.shape << " op " << k.op << " kind " << k.kind << " constant " << k.k);
        ExpectPreparedAsSingleSteps(program);
    }
}

// A run whose guard keeps failing is re-picked as the single form of its first instruction, and put back after a
// wait: a wait that doubles each time it is given up again soon, and starts over when it held for long. Failures
// spread thinly do not re-pick it, and a switch's case is never re-picked (the chain before it reads its step).
// Loops counted by a variable of any scope and a constant, tested at the head (a while loop, its count then a
// branch back) or at the foot (do-until), against a constant or a variable of any scope: both senses of the branch,
// every comparison, up and down, a pump due inside the count, a counter off the integers by less than the epsilon
// or not a number, and counters and bounds of other kinds, against single steps. Where the counter is the variable
// tested, the count, the test and the branch are one step.
TEST(VmPrepare, CountingLoopsGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    enum Where { kHead, kFoot, kFootAtEnd, kOtherLocal };
    struct CountCase {
        Where where;
        uint32_t op;
        int16_t start, by;
        uint32_t comparison, branch;
        bool boundInLocal;
        int16_t n;
        OpKind counterKind = kOpReal, boundKind = kOpReal;
        double offset = 0.0;  // added to the counter before the loop
        uint32_t counterStart = 0;
        int32_t target = TARGET_LOCAL;  // the counter's scope
        int32_t boundTarget = TARGET_LOCAL;  // the bound's, where a variable holds it
    };
    const CountCase cases[] = {
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 40},
        {kHead, VM_OP_ADD, 0, 1, 2, VM_OP_BF, false, 39, kOpReal, kOpReal, 0.0, 4094},
        {kHead, VM_OP_ADD, 0, 1, 4, VM_OP_BF, true, 41, kOpReal, kOpReal, 0.0, 4095},
        {kHead, VM_OP_SUB, 40, 3, 6, VM_OP_BF, false, 0},
        {kHead, VM_OP_SUB, 30, 2, 5, VM_OP_BF, true, -5, kOpReal, kOpReal, 0.0, 8190},
        {kHead, VM_OP_ADD, 0, 2, 5, VM_OP_BT, false, 25},
        {kHead, VM_OP_SUB, 20, 1, 1, VM_OP_BT, true, 0, kOpReal, kOpReal, 0.0, 4093},
        {kHead, VM_OP_ADD, 0, 3, 3, VM_OP_BT, false, 30},
        {kHead, VM_OP_ADD, 0, 1, 4, VM_OP_BF, false, 10, kOpReal, kOpReal, 1e-7},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 10, kOpReal, kOpReal, 0.5},
        {kHead, VM_OP_SUB, 12, 1, 6, VM_OP_BF, false, 0, kOpInt64},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 12, kOpInt64},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 12, kOpInt32},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, true, 12, kOpReal, kOpInt32},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, true, 12, kOpReal, kOpInt64},
        {kHead, VM_OP_ADD, 0, 1, 2, VM_OP_BF, true, 1, kOpReal, kOpBool},
        {kFoot, VM_OP_SUB, 5, 1, 2, VM_OP_BF, false, 0},
        {kFoot, VM_OP_ADD, 0, 1, 1, VM_OP_BT, true, 17, kOpReal, kOpReal, 0.0, 4095},
        {kFoot, VM_OP_SUB, 9, 1, 2, VM_OP_BT, false, 0, kOpReal, kOpReal, kNaN},
        {kFoot, VM_OP_SUB, 7, 1, 2, VM_OP_BF, false, 0, kOpInt32},
        {kFootAtEnd, VM_OP_ADD, 0, 4, 1, VM_OP_BT, false, 50},
        {kOtherLocal, VM_OP_ADD, 0, 1, 1, VM_OP_BF, true, 20},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 30, kOpReal, kOpReal, 0.0, 0, TARGET_SELF},
        {kHead, VM_OP_SUB, 20, 1, 6, VM_OP_BF, true, 0, kOpReal, kOpReal, 0.0, 4095, TARGET_SELF},
        {kHead, VM_OP_ADD, 0, 2, 4, VM_OP_BT, false, 20, kOpReal, kOpReal, 0.0, 8191, TARGET_OTHER},
        {kFoot, VM_OP_SUB, 9, 1, 2, VM_OP_BF, false, 0, kOpReal, kOpReal, 0.0, 0, TARGET_OTHER},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, false, 12, kOpInt64, kOpReal, 0.0, 0, TARGET_SELF},
        {kFoot, VM_OP_ADD, 0, 1, 1, VM_OP_BT, true, 9, kOpReal, kOpReal, kNaN, 0, TARGET_SELF},
        {kHead, VM_OP_ADD, 0, 1, 1, VM_OP_BF, true, 25, kOpReal, kOpReal, 0.0, 0, TARGET_LOCAL, TARGET_GLOBAL},
        {kHead, VM_OP_SUB, 30, 3, 5, VM_OP_BF, true, 2, kOpReal, kOpReal, 0.0, 4094, TARGET_SELF, TARGET_SELF},
        {kFoot, VM_OP_ADD, 0, 1, 1, VM_OP_BT, true, 14, kOpReal, kOpReal, 0.0, 0, TARGET_GLOBAL, TARGET_GLOBAL},
        {kFoot, VM_OP_ADD, 0, 1, 1, VM_OP_BT, true, 14, kOpReal, kOpInt64, 0.0, 0, TARGET_GLOBAL, TARGET_OTHER},
    };
    for (const CountCase& k : cases) {
        // the counter's push (the short form for a local's test) and its store
        const auto push = [&k](Code& b, bool shortForm = false) {
            if (k.target == TARGET_LOCAL) PushLocal(b, kPrepI, shortForm);
            else b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, k.target, kPrepPlainRef | kPrepI);
        };
        const auto pop = [&k](Code& b) { b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.target, kPrepPlainRef | kPrepI); };
        Program loop{"counting loop", [k, kindOf, push, pop](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            c.PushI(k.start).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            c.PushI(static_cast<int16_t>(k.counterKind)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            Call(c, kindOf, 2);
            pop(c);
            if (k.offset != 0.0) {
                push(c);
                c.PushD(k.offset).Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                pop(c);
            }
            if (k.boundInLocal) {
                SetKind(c, kindOf, kPrepT, k.boundKind, k.n);
                if (k.boundTarget != TARGET_LOCAL) {
                    PushLocal(c, kPrepT);
                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.boundTarget, kPrepPlainRef | kPrepT);
                }
            }
            // the test: the counter (or, for kOtherLocal, the bound counted down by the body) against the bound
            const auto test = [&k, &push](Code& t) {
                if (k.where == kOtherLocal) PushLocal(t, kPrepT);
                else push(t, true);
                if (k.boundInLocal && k.where != kOtherLocal) {
                    if (k.boundTarget == TARGET_LOCAL) PushLocal(t, kPrepT, false);
                    else t.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, k.boundTarget, kPrepPlainRef | kPrepT);
                    t.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.comparison));
                } else {
                    PushInt(t, k.where == kOtherLocal ? 0 : k.n);
                    t.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison == 1 && k.where == kOtherLocal ? 6 : k.comparison));
                }
            };
            const auto count = [&k, &push, &pop](Code& b) {
                push(b);
                b.PushI(k.by).Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                pop(b);
            };
            const int32_t top = static_cast<int32_t>(c.Here());
            if (k.where == kHead || k.where == kOtherLocal) {
                test(c);
                const size_t exit = c.Here();
                c.Branch(k.branch, 0);
                SumBody(c);
                if (k.where == kOtherLocal) {
                    PushLocal(c, kPrepT);
                    c.PushI(1).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    PopLocal(c, kPrepT);
                }
                count(c);
                c.Branch(VM_OP_B, top);
                c.Patch(exit, static_cast<int32_t>(c.Here()));
            } else {
                SumBody(c);
                count(c);
                test(c);
                c.Branch(k.branch, top);
            }
            if (k.where != kFootAtEnd) PushLocal(c, kPrepS);
        }};
        loop.counterStart = k.counterStart;
        loop.withSelf = k.target != TARGET_LOCAL || k.boundTarget != TARGET_LOCAL;
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        ExpectPreparedAsSingleSteps(loop);
        const int32_t fused = CountPreparedSteps(loop, [](const VMStep& step) { return step.label == kStepCountingLoop; });
        EXPECT_EQ(fused, k.where == kOtherLocal ? 0 : 1) << "the count, its test and its branch in one step";
    }
}

// prep_repicked() gives the count of steps of the running code's prepared form that were re-picked (0 while
// it runs word by word).
void F_PrepRepicked(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VMExecContext* context = g_Script.vm.VMCurrentContext;
    const VMPrepared* p = context ? context->viewPrepared : nullptr;
    int32_t repicked = 0;
    for (int32_t s = 0; p && p->adapt && s < p->count; s++) repicked += p->adapt[s] && p->steps[s].label == kStepOneAdapted;
    RValue_InitReal(&result, repicked);
}

// prep_int64(high, low): the int64 of two 32-bit halves.
void F_PrepInt64(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const auto high = static_cast<uint64_t>(static_cast<int64_t>(args[0].val.real));
    result.val.int64 = static_cast<int64_t>(high << 32 | static_cast<uint32_t>(args[1].val.real));
    result.flags = 0;
    result.kind = VALUE_INT64;
}

// Int64 counters and bounds, as a compiler's int64 () makes them: counted exactly, wrapping past either end, and
// compared as the word-by-word loop compares them (a difference too wide for an int64, a real bound with a
// fraction), against single steps; the counting step keeps them all, never giving up its row.
TEST(VmPrepare, Int64CountersGiveWhatSingleStepsGiveInTheirCountingStep) {
    const int32_t repickedOf = BuiltinId("prep_repicked", F_PrepRepicked, 0);
    const int32_t int64Of = BuiltinId("prep_int64", F_PrepInt64, 2);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    enum BoundKind { kConstant, kInt64Local, kRealLocal, kInt64Self };
    struct Case {
        bool counterReal;  // a real counter (against an int64 bound)
        int64_t start;
        uint32_t op;
        int16_t by;
        uint32_t comparison, branch;
        BoundKind bound;
        int64_t n;  // the bound (an int32 for kConstant)
        double real = 0.0;  // a real bound
        bool foot = false;  // do-until: the test after the count
    };
    const Case cases[] = {
        {false, 40, VM_OP_SUB, 1, 6, VM_OP_BF, kConstant, 0},
        {false, 0, VM_OP_ADD, 3, 1, VM_OP_BF, kConstant, 100},
        {false, 30, VM_OP_SUB, 1, 2, VM_OP_BF, kConstant, 0, 0.0, true},
        {false, -50, VM_OP_ADD, 2, 3, VM_OP_BT, kConstant, 0, 0.0, true},
        {false, kMax - 100, VM_OP_ADD, 7, 6, VM_OP_BF, kConstant, 0},  // wraps to the negatives and stops
        {false, kMin + 60, VM_OP_SUB, 3, 1, VM_OP_BT, kConstant, 0, 0.0, true},  // wraps to the positives
        {false, 5, VM_OP_ADD, 1, 1, VM_OP_BF, kInt64Local, 45},
        {false, kMin + 30, VM_OP_SUB, 1, 6, VM_OP_BF, kInt64Local, kMax},  // wider than an int64 apart
        {false, (int64_t{1} << 53) + 1, VM_OP_ADD, 2, 1, VM_OP_BF, kInt64Local, (int64_t{1} << 53) + 61},
        {false, 0, VM_OP_ADD, 1, 2, VM_OP_BF, kRealLocal, 0, 29.5},
        {false, 60, VM_OP_SUB, 2, 5, VM_OP_BF, kRealLocal, 0, 1e-12, true},
        {true, 0, VM_OP_ADD, 1, 4, VM_OP_BF, kInt64Local, 33},
        {false, 3, VM_OP_ADD, 1, 1, VM_OP_BF, kInt64Self, 40},
    };
    for (const Case& k : cases) {
        Program loop{"int64 counting loop", [k, repickedOf, int64Of](Code& c) {
            // an int64 variable: prep_int64(high, low)
            const auto wide = [&c, int64Of](int64_t v) {
                c.PushD(static_cast<uint32_t>(v)).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                c.PushD(static_cast<int32_t>(v >> 32)).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                Call(c, int64Of, 2);
            };
            PrepareSetReal(c, kPrepS, 0);
            if (k.counterReal) {
                c.PushD(static_cast<double>(k.start)).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            } else {
                wide(k.start);
            }
            PopLocal(c, kPrepI);
            if (k.bound == kRealLocal) {
                c.PushD(k.real).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
            } else if (k.bound != kConstant) {
                wide(k.n);
            }
            if (k.bound == kInt64Self) c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepT);
            else if (k.bound != kConstant) PopLocal(c, kPrepT);
            const auto test = [&k](Code& t) {
                PushLocal(t, kPrepI);
                if (k.bound == kConstant) {
                    PushInt(t, static_cast<int32_t>(k.n));
                    t.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison));
                    return;
                }
                if (k.bound == kInt64Self) t.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepT);
                else PushLocal(t, kPrepT, false);
                t.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.comparison));
            };
            const auto count = [&k](Code& b) {
                PushLocal(b, kPrepI);
                b.PushI(k.by).Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PopLocal(b, kPrepI);
            };
            // S counts the rounds
            const auto round = [](Code& b) {
                PushLocal(b, kPrepS);
                b.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PopLocal(b, kPrepS);
            };
            const int32_t top = static_cast<int32_t>(c.Here());
            if (k.foot) {
                round(c);
                count(c);
                test(c);
                c.Branch(k.branch, top);
            } else {
                test(c);
                const size_t exit = c.Here();
                c.Branch(k.branch, 0);
                round(c);
                count(c);
                c.Branch(VM_OP_B, top);
                c.Patch(exit, static_cast<int32_t>(c.Here()));
            }
            Call(c, repickedOf, 0);
            PopLocal(c, kPrepA);
            PushLocal(c, kPrepS);
        }};
        loop.withSelf = k.bound == kInt64Self;
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        ExpectPreparedAsSingleSteps(loop);
        const Outcome prepared = RunOnce(loop, false);
        RValue none{};
        RValue_InitReal(&none, 0.0);
        EXPECT_EQ(prepared.locals[kPrepA - kPrepS], PrepareShow(&none)) << "no step re-picked";
    }
}

TEST(VmPrepare, RunsFailingTheirGuardAreRepickedAndTriedAgain) {
    Code c;
    PushLocal(c, kPrepT, false);
    c.PushI(3);
    Binary(c, VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    PopLocal(c, kB);
    Switch(c, {{2}, {-7}, {6}}, true);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    const VMStep row = p->steps[0];
    ASSERT_EQ(row.label, kStepPushVar_PushInt_ArithIV_PopLocal);
    const auto adapted = [&p] {
        VMStepAdapt* a;
        memcpy(&a, p->steps[0].wide, sizeof a);
        return a;
    };
    const auto miss = [&p](int32_t k, uint32_t times, uint32_t clock, uint32_t apart = 1) {
        for (uint32_t n = 0; n < times; n++) VM_StepMissed(p->steps, &p->steps[k], clock + n * apart);
    };
    const auto tryRow = [&p, &adapted](uint32_t clock) { VM_StepTryRow(&p->steps[0], adapted(), clock); };

    // failures spread over more than the window: the run stays
    miss(0, kAdaptMisses * 2, 1000, kAdaptWindow / 8);
    EXPECT_EQ(p->steps[0].label, kStepPushVar_PushInt_ArithIV_PopLocal);
    // one short of the count, then the last
    miss(0, kAdaptMisses - 1, 5000000);
    EXPECT_EQ(p->steps[0].label, kStepPushVar_PushInt_ArithIV_PopLocal);
    miss(0, 1, 5000100);
    ASSERT_EQ(p->steps[0].label, kStepOneAdapted);
    EXPECT_EQ(p->steps[0].length, row.length);
    EXPECT_EQ(p->steps[0].span, row.length) << "the first instruction alone";
    EXPECT_EQ(adapted()->single.label, kStepOnePushLocal);
    EXPECT_EQ(adapted()->single.local[0], row.local[0]);
    EXPECT_EQ(adapted()->wait, kAdaptWait);
    EXPECT_EQ(memcmp(&adapted()->row, &row, sizeof row), 0);

    // tried again, and given up again soon: twice the wait, and twice again
    for (uint32_t backoff = 1; backoff <= 2; backoff++) {
        tryRow(6000000 + backoff * 1000);
        EXPECT_EQ(memcmp(&p->steps[0], &row, sizeof row), 0) << "the run as it was prepared";
        miss(0, kAdaptMisses, 6000000 + backoff * 1000 + 10);
        ASSERT_EQ(p->steps[0].label, kStepOneAdapted);
        EXPECT_EQ(adapted()->wait, kAdaptWait << backoff);
    }
    // tried again, and held for long: the shortest wait again
    tryRow(7000000);
    miss(0, kAdaptMisses, 7000000 + 2 * kAdaptWindow);
    ASSERT_EQ(p->steps[0].label, kStepOneAdapted);
    EXPECT_EQ(adapted()->wait, kAdaptWait);

    // the switch's cases stay as they were prepared
    const int32_t firstCase = row.span / 4;
    const VMStep caseStep = p->steps[firstCase];
    ASSERT_EQ(caseStep.label, kStepSwitch);
    miss(firstCase, kAdaptMisses * 2, 9000000);
    EXPECT_EQ(memcmp(&p->steps[firstCase], &caseStep, sizeof caseStep), 0);
    VM_FreePrepared(p);

    // a run that starts with an 8-byte constant's push runs that push as its own single form
    Code w;
    PushLocal(w, kPrepT);
    PushTyped(w, VM_TYPE_INT64, 3);
    Binary(w, VM_OP_AND, VM_TYPE_INT64, VM_TYPE_VARIABLE);
    PopLocal(w, kB);
    p = VM_Prepare(reinterpret_cast<const uint8_t*>(w.words.data()), static_cast<int32_t>(w.words.size() * 4));
    const int32_t wide = 2;  // past the local's push
    ASSERT_EQ(p->steps[wide].label, kStepPushWide_ArithV_PopLocal);
    miss(wide, kAdaptMisses, 100);
    ASSERT_EQ(p->steps[wide].label, kStepOneAdapted);
    VMStepAdapt* a;
    memcpy(&a, p->steps[wide].wide, sizeof a);
    EXPECT_EQ(a->single.label, kStepOnePushWide);
    EXPECT_EQ(a->single.span, 12);
    VM_FreePrepared(p);
}

// Preparing writes every byte of every step itself: a code prepared in the memory another code's steps were just
// let go of gets the very steps it got the first time, whatever that memory held.
TEST(VmPrepare, StepsAreTheSameWhateverTheirMemoryHeld) {
    std::vector<std::vector<uint32_t>> codes;
    for (const Program& program : Programs()) {
        Code c;
        program.build(c);
        codes.push_back(c.words);
    }
    const auto prepare = [](const std::vector<uint32_t>& words) {
        return VM_Prepare(reinterpret_cast<const uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4));
    };
    for (size_t i = 0; i < codes.size(); i++) {
        SCOPED_TRACE(i);
        VMPrepared* first = prepare(codes[i]);
        const std::vector<VMStep> steps(first->steps, first->steps + first->count + 1);
        VM_FreePrepared(first);
        // another code as long (the next one's words over and over), whose steps are let go of just before
        const std::vector<uint32_t>& next = codes[(i + 1) % codes.size()];
        std::vector<uint32_t> other(codes[i].size());
        for (size_t w = 0; w < other.size(); w++) other[w] = next[w % next.size()];
        VM_FreePrepared(prepare(other));
        VMPrepared* again = prepare(codes[i]);
        ASSERT_EQ(again->count + 1, static_cast<int32_t>(steps.size()));
        EXPECT_EQ(memcmp(again->steps, steps.data(), steps.size() * sizeof(VMStep)), 0);
        VM_FreePrepared(again);
    }
}

// A switch's chain compares whole numbers only while the epsilon is below 1: with none, one below 1, 1 and more
// (where neighbouring integers are equal too), against single steps.
TEST(VmPrepare, SwitchUnderEachEpsilonGivesWhatSingleStepsGive) {
    const double saved = g_Script.values.Math_Epsilon;
    const int32_t int32 = BuiltinId("prep_int", F_PrepInt, 0);
    for (const double epsilon : {0.0, 0.5, 1.0, 1.5}) {
        SCOPED_TRACE(epsilon);
        g_Script.values.Math_Epsilon = epsilon;
        for (const SwitchValue on : {kOnWhole, kOnHalf})
            ExpectPreparedAsSingleSteps(SwitchProgram("switch", on, {{2}, {-7}, {6}}, true, int32));
    }
    g_Script.values.Math_Epsilon = saved;
}

// Getters of the built-in variables the float-field tests number: an instance's x and y as reals.
bool ReadFieldX(CInstance* self, int32_t, RValue* out) {
    return self && (RValue_InitReal(out, self->i_x), out->flags = 0, true);
}
bool ReadFieldY(CInstance* self, int32_t, RValue* out) {
    return self && (RValue_InitReal(out, self->i_y), out->flags = 0, true);
}
// A setter that does more than store: a real only, one more than it is given, into y.
bool StoreRealPlusOneInY(CInstance* self, int32_t, RValue* v) {
    if (!self || RValue_Kind(v) != VALUE_REAL) return false;
    self->i_y = static_cast<float>(v->val.real) + 1.0f;
    return true;
}

// Built-in variables of self that are float fields of the instance, read and written in a loop: one whose
// setter only stores (written straight while the value is a real), one whose setter does more (always through
// it); reals, an int32 value and a text written; one read by pushbltn; and the same code with no instance as
// self.
TEST(VmPrepare, FloatFieldsOfSelfGiveWhatSingleStepsGive) {
    const bool added = g_Script.variables.builtinCount == 0;
    ASSERT_TRUE(added) << "the test numbers its own built-in variables";
    Variable_BuiltIn_Add(
        "fx", ReadFieldX,
        [](CInstance* self, int32_t, RValue* v) {
            if (!self || RValue_Kind(v) == VALUE_STRING) return false;
            self->i_x = static_cast<float>(RValue_Kind(v) == VALUE_INT32 ? v->val.int32 : v->val.real);
            return true;
        });
    Variable_BuiltIn_MarkFloatField(&CInstance::i_x, true);
    Variable_BuiltIn_Add("fy", ReadFieldY, StoreRealPlusOneInY);
    Variable_BuiltIn_MarkFloatField(&CInstance::i_y, false);
    const auto self = [](Code& c, uint32_t op, int32_t id) {
        c.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, TARGET_SELF, kPrepPlainRef | id);
    };
    const auto build = [self](bool writeText) {
        return [self, writeText](Code& c) {
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 6, 1, VM_OP_BF, [self, writeText](Code& b) {
                self(b, VM_OP_PUSH, 0);  // fx = fx + i + 0.3
                PushLocal(b, kPrepI, false);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                b.PushD(0.3);
                Binary(b, VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
                self(b, VM_OP_POP, 0);
                self(b, VM_OP_PUSH, 1);  // s = s + fy
                PopLocal(b, kPrepT);
                PushLocal(b, kPrepS);
                PushLocal(b, kPrepT);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepS);
                PushLocal(b, kPrepS, false);  // fy = s
                self(b, VM_OP_POP, 1);
                PushLocal(b, kPrepS);  // s = s + fy by pushbltn, which sees no instance
                b.Var(VM_OP_PUSHB, VM_TYPE_VARIABLE, 0, TARGET_BUILTIN, kPrepPlainRef | 1);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepS);
            });
            c.PushI(7).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));  // an int32 value into fx
            self(c, VM_OP_POP, 0);
            if (writeText) {
                SetText(c, kPrepT, 4);
                PushLocal(c, kPrepT);
                self(c, VM_OP_POP, 0);
            }
            self(c, VM_OP_PUSH, 0);
            self(c, VM_OP_PUSH, 1);
            Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        };
    };
    const Program programs[] = {
        {"fields of an instance", build(false), true},
        {"a text into a field", build(true), true},
        {"no instance as self", build(false), false},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
    // The reads and the plain writes are single steps of their own; the write through a setter that does more
    // is too, going on as its general case.
    Code c;
    self(c, VM_OP_PUSH, 0);
    self(c, VM_OP_POP, 1);
    c.Var(VM_OP_PUSHB, VM_TYPE_VARIABLE, 0, TARGET_BUILTIN, kPrepPlainRef | 1);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    EXPECT_EQ(p->steps[0].label, kStepOnePushSelfBuiltin);
    EXPECT_EQ(p->steps[2].label, kStepOnePopSelfBuiltin);
    EXPECT_EQ(p->steps[4].label, kStepOnePushBuiltin);
    VM_FreePrepared(p);
    Variable_BuiltIn_Free();
}

// Built-in variables of the instance whose id is on the stack (inst.x): a float field read and stored straight, a
// field whose setter does more, a read-only variable a getter gives, against single steps; with ids of no instance,
// self's own -1 and texts stored, all of which take the general path, with the same errors.
TEST(VmPrepare, BuiltinVariablesOfAnInstanceByIdGiveWhatSingleStepsGive) {
    const bool added = g_Script.variables.builtinCount == 0;
    ASSERT_TRUE(added) << "the test numbers its own built-in variables";
    Variable_BuiltIn_Add(
        "fx", ReadFieldX,
        [](CInstance* self, int32_t, RValue* v) {
            if (!self || RValue_Kind(v) != VALUE_REAL) return false;
            self->i_x = static_cast<float>(v->val.real);
            return true;
        });
    Variable_BuiltIn_MarkFloatField(&CInstance::i_x, true);
    Variable_BuiltIn_Add("fy", ReadFieldY, StoreRealPlusOneInY);
    Variable_BuiltIn_MarkFloatField(&CInstance::i_y, false);
    Variable_BuiltIn_Add(
        "fid", [](CInstance* self, int32_t, RValue* out) { return self && (RValue_InitReal(out, self->i_id), out->flags = 0, true); },
        nullptr);
    constexpr uint32_t kOnStack = 0x80000000u;  // whole variable, target on the stack
    // local t holds the target; inst.<id> pushed or popped through it
    const auto onTarget = [](Code& c, uint32_t op, int32_t id) {
        PushLocal(c, kPrepT, false);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
        c.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, 0, kOnStack | id);
    };
    // another instance than self, found by its id; each run starts from its same fields (the code is built as a
    // run starts)
    CInstance other(0, 0, 100002, 0, false);
    InstanceIdMap_Add(&other);
    const auto build = [onTarget, &other](int32_t target, bool writeText, bool writeReadOnly) {
        return [=, &other](Code& c) {
            other.i_x = 3.5f;
            other.i_y = -2.0f;
            PushInt(c, target);
            c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 5, 1, VM_OP_BF, [=](Code& b) {
                onTarget(b, VM_OP_PUSH, 0);  // inst.fx = inst.fx + i + 0.25
                PushLocal(b, kPrepI, false);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                b.PushD(0.25);
                Binary(b, VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
                onTarget(b, VM_OP_POP, 0);
                PushLocal(b, kPrepS);  // inst.fy = s + inst.fid
                onTarget(b, VM_OP_PUSH, 2);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                onTarget(b, VM_OP_POP, 1);
                onTarget(b, VM_OP_PUSH, 1);  // s = inst.fy
                PopLocal(b, kPrepS);
            });
            if (writeText) {
                SetText(c, kPrepU, 4);
                PushLocal(c, kPrepU);
                onTarget(c, VM_OP_POP, 0);
            }
            if (writeReadOnly) {
                PushLocal(c, kPrepS);
                onTarget(c, VM_OP_POP, 2);
            }
            onTarget(c, VM_OP_PUSH, 0);
            PushLocal(c, kPrepS);
            Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        };
    };
    const Program programs[] = {
        {"another instance by its id", build(100002, false, false), true},
        {"self by its id", build(100001, false, false), true},
        {"a text stored", build(100001, true, false), true},
        {"a read-only variable stored", build(100001, false, true), true},
        {"self by -1", build(TARGET_SELF, false, false), true},
        {"an id of no instance", build(100077, false, false), true},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
    Code c;
    onTarget(c, VM_OP_PUSH, 2);
    onTarget(c, VM_OP_POP, 1);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    EXPECT_EQ(p->steps[3].label, kStepOnePushBuiltinOnTarget);
    EXPECT_EQ(p->steps[3].variable, 2);
    EXPECT_EQ(p->steps[8].label, kStepOnePopBuiltinOnTarget);
    EXPECT_EQ(p->steps[8].variable, 1);
    VM_FreePrepared(p);
    InstanceIdMap_Remove(&other);
    Variable_BuiltIn_Free();
}

// A float setter that does more than store: x, and one more set counted in y.
void MoveXCountingInY(CInstance* self, float x) {
    self->i_x = x;
    self->i_y += 1.0f;
}
bool SetThroughMoveX(CInstance* self, int32_t, RValue* v) {
    double d;
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: d = v->val.real; break;
    case VALUE_INT32: d = v->val.int32; break;
    case VALUE_INT64: d = static_cast<double>(v->val.int64); break;
    default: return false;
    }
    if (!self) return false;
    MoveXCountingInY(self, static_cast<float>(d));
    return true;
}

// Float fields of an instance named by an id kept in a local (inst.x of a plain local), read and stored in one
// step each, and stored through a float setter that does more there and from self: reals, int32s, bools, int64s
// (narrowed by the setter) and texts (refused), the id of self, of another instance and of none, against single
// steps, with the same errors.
TEST(VmPrepare, FloatFieldsOfAnInstanceByIdInALocalGiveWhatSingleStepsGive) {
    const bool added = g_Script.variables.builtinCount == 0;
    ASSERT_TRUE(added) << "the test numbers its own built-in variables";
    Variable_BuiltIn_Add("mx", ReadFieldX, SetThroughMoveX);
    Variable_BuiltIn_MarkFloatField(&CInstance::i_x, false, MoveXCountingInY);
    Variable_BuiltIn_Add("my", ReadFieldY, [](CInstance* self, int32_t, RValue* v) {
        if (!self || !(RValue_Kind(v) == VALUE_REAL || RValue_Kind(v) == VALUE_INT32)) return false;
        self->i_y = static_cast<float>(RValue_Kind(v) == VALUE_INT32 ? v->val.int32 : v->val.real);
        return true;
    });
    Variable_BuiltIn_MarkFloatField(&CInstance::i_y, true);
    constexpr uint32_t kOnStack = 0x80000000u;
    const auto onTarget = [](Code& c, uint32_t op, int32_t id) {
        PushLocal(c, kPrepT);
        c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
        c.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, 0, kOnStack | id);
    };
    CInstance other(0, 0, 100002, 0, false);
    InstanceIdMap_Add(&other);
    enum Stored { kReal, kInt32, kBool, kInt64, kText };
    const auto build = [onTarget, &other](int32_t target, Stored stored) {
        return [=, &other](Code& c) {
            other.i_x = 1.5f;
            other.i_y = 4.0f;
            PushInt(c, target);
            c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, 5, 1, VM_OP_BF, [=](Code& b) {
                onTarget(b, VM_OP_PUSH, 0);  // inst.mx = inst.mx + i
                PushLocal(b, kPrepI);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                onTarget(b, VM_OP_POP, 0);
                switch (stored) {  // inst.my = <a value of the kind>
                case kReal: b.PushD(2.75); b.Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); break;
                case kInt32: b.PushI(9).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); break;
                case kBool: b.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1u).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); break;
                case kInt64:
                    b.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(0x01000001u).Op(0u);
                    b.Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
                    break;
                case kText: SetText(b, kPrepU, 3); PushLocal(b, kPrepU); break;
                }
                onTarget(b, VM_OP_POP, 1);
                onTarget(b, VM_OP_PUSH, 1);  // s = s + inst.my
                PushLocal(b, kPrepS);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepS);
            });
            // the same kind into mx, by the id and as self's
            if (stored == kInt32) c.PushI(-3).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            else if (stored == kInt64) c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(0x01000001u).Op(0u).Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
            else if (stored == kBool) c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1u).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
            else PushLocal(c, kPrepS);
            onTarget(c, VM_OP_POP, 0);
            c.PushI(6).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | 0);
            c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | 1);  // self's my, the sets counted
            onTarget(c, VM_OP_PUSH, 0);
            Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
            onTarget(c, VM_OP_PUSH, 1);
            Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
            PushLocal(c, kPrepS);
            Binary(c, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        };
    };
    const Program programs[] = {
        {"reals into another instance", build(100002, kReal), true},
        {"int32s into another instance", build(100002, kInt32), true},
        {"bools into self by its id", build(100001, kBool), true},
        {"int64s into another instance", build(100002, kInt64), true},
        {"texts into another instance", build(100002, kText), true},
        {"an id of no instance", build(100077, kInt32), true},
        {"self by -1", build(TARGET_SELF, kReal), true},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
    // Each access is one step: the local's push, its conversion and the variable's push or pop.
    Code c;
    onTarget(c, VM_OP_PUSH, 0);
    onTarget(c, VM_OP_POP, 1);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    EXPECT_EQ(p->steps[0].label, kStepPushLocal_ConvVI_PushOnTarget);
    EXPECT_EQ(p->steps[0].span, 20);
    EXPECT_EQ(p->steps[5].label, kStepPushLocal_ConvVI_PopOnTarget);
    EXPECT_EQ(p->steps[5].variable, 1);
    VM_FreePrepared(p);
    InstanceIdMap_Remove(&other);
    Variable_BuiltIn_Free();
}

// A variable of every instance of an object (o.x = ..., the object's index in the instruction): a number stored into
// self and another instance, over a number and a text, against single steps; a text stored, and an object with no
// instance (the handler's error), go on as the general case. Each run reads the other instance back by its id.
// The instances of object 0 (self, made by each run, found by its id: kPrepI's instance).
bool g_ObjectHasSelf = false;
CInstance* g_ObjectOther = nullptr;
void VisitObjectInstances(int32_t target, bool, InstanceVisit each, void* context) {
    if (target != 0) return;
    if (CInstance* self = g_ObjectHasSelf ? Instance_Find(100001) : nullptr; self && !each(self, context)) return;
    if (g_ObjectOther) each(g_ObjectOther, context);
}

TEST(VmPrepare, VariablesOfAnObjectsInstancesGiveWhatSingleStepsGive) {
    g_Script.variables.instanceVariableCount = kLocals;
    CInstance other(0, 0, 100002, 0, false);
    InstanceIdMap_Add(&other);
    void (*const visit)(int32_t, bool, InstanceVisit, void*) = g_ScriptSlots.visitInstances;
    g_ScriptSlots.visitInstances = VisitObjectInstances;
    struct ObjectCase {
        const char* name;
        bool withOther;   // the object's instances: self, then the other one
        bool withSelf;    // self is one of them
        bool textStored;  // a text stored rather than a number
        bool otherText;   // the other instance's variable holds a text before
    };
    const ObjectCase cases[] = {
        {"a number into two instances", true, true, false, false},
        {"a number into one instance over a text", true, false, false, true},
        {"a number into self alone", false, true, false, false},
        {"a text into two instances", true, true, true, false},
        {"an object with no instance", false, false, false, false},
    };
    for (const ObjectCase& k : cases) {
        Program program{k.name, [&k, &other](Code& c) {
            // (the code is built as a run starts: the instances and their variables as they were)
            RValue start{};
            if (k.otherText) RValue_SetString(&start, "old");
            else RValue_InitReal(&start, 9.0);
            Variable_SetValue_Direct(&other, kPrepI, ARRAY_NO_INDEX, &start);
            RValue_Free(&start);
            if (k.textStored) SetText(c, kPrepT, 3);
            else PrepareSetReal(c, kPrepT, 3);
            Loop(c, 4, 1, VM_OP_BF, [](Code& b) {
                PushLocal(b, kPrepT);  // o.i = t; t = t + 1 (a text joined)
                b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, kPrepPlainRef | kPrepI);
                PushLocal(b, kPrepT);
                PushLocal(b, kPrepT);
                Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                PopLocal(b, kPrepT);
            });
            PushInt(c, 100002);  // the other instance's, by its id
            c.Op(Word(VM_OP_PUSH, VM_TYPE_VARIABLE)).Op(0x80000000u | static_cast<uint32_t>(kPrepI));
        }};
        program.withSelf = true;
        g_ObjectHasSelf = k.withSelf;
        g_ObjectOther = k.withOther ? &other : nullptr;
        SCOPED_TRACE(k.name);
        ExpectPreparedAsSingleSteps(program);
    }
    Code c;
    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, kPrepPlainRef | kPrepI);
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    EXPECT_EQ(p->steps[0].label, kStepOnePopOnObject);
    EXPECT_EQ(p->steps[0].variable, kPrepI);
    EXPECT_EQ(p->steps[0].constant, 0);
    VM_FreePrepared(p);
    g_ScriptSlots.visitInstances = visit;
    g_ObjectOther = nullptr;
    RValue none{};
    Variable_SetValue_Direct(&other, kPrepI, ARRAY_NO_INDEX, &none);
    InstanceIdMap_Remove(&other);
}

// Typed values stored whole (pop.v.d, .i, .l, .b and .s: a constant or a typed entry kept in a variable) into a
// local, a variable of self, other and the global object, and a built-in variable of self (a float field, and one
// whose setter does more), over a real, a text and an array the store lets go of (where the handler's write takes
// it), against single steps; then read back.
TEST(VmPrepare, TypedStoresGiveWhatSingleStepsGive) {
    const bool added = g_Script.variables.builtinCount == 0;
    ASSERT_TRUE(added) << "the test numbers its own built-in variables";
    Variable_BuiltIn_Add(
        "tx", ReadFieldX,
        [](CInstance* self, int32_t, RValue* v) {
            if (!self || RValue_Kind(v) == VALUE_STRING) return false;
            self->i_x = static_cast<float>(v->val.real);
            return true;
        });
    Variable_BuiltIn_MarkFloatField(&CInstance::i_x, true);
    Variable_BuiltIn_Add(
        "ty", ReadFieldY,
        [](CInstance* self, int32_t, RValue* v) {
            if (!self || (RValue_Kind(v) != VALUE_REAL && RValue_Kind(v) != VALUE_BOOL)) return false;
            self->i_y = static_cast<float>(v->val.real) + (RValue_Kind(v) == VALUE_BOOL ? 10.0f : 1.0f);
            return true;
        });
    Variable_BuiltIn_MarkFloatField(&CInstance::i_y, false);
    const ScriptLoadedState saved = g_Script.loaded;
    const char* const texts[] = {"typed", ""};
    Script_SetStringTable(texts, 2);
    KXObjectBase* const savedGlobal = g_Script.globals.GlobalObject;
    g_Script.globals.GlobalObject = KXObjectBase_Alloc(kLocals, static_cast<int32_t>(VALUE_UNSET));

    enum Old { kOldReal, kOldText, kOldArray };
    struct Target {
        const char* name;
        int32_t target;
        int32_t id;
    };
    const Target targets[] = {{"a local", TARGET_LOCAL, kPrepT},  {"self", TARGET_SELF, kPrepS},
                              {"other", TARGET_OTHER, kPrepI},    {"global", TARGET_GLOBAL, kPrepS},
                              {"a float field", TARGET_SELF, 0}, {"a built-in with a setter", TARGET_SELF, 1}};
    for (const Target& t : targets) {
        for (uint32_t type : {VM_TYPE_DOUBLE, VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_BOOL, VM_TYPE_STRING}) {
            for (Old old : {kOldReal, kOldText, kOldArray}) {
                const bool builtin = t.id < kPrepS;
                if (builtin && old != kOldReal) continue;
                Program program{t.name, [t, type, old](Code& c) {
                    const uint32_t ref = kPrepPlainRef | static_cast<uint32_t>(t.id);
                    // the old value
                    if (old == kOldReal) c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    if (old == kOldText) c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                    if (old == kOldArray) c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(1);
                    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, t.target, old == kOldArray ? kPrepIndexedRef | t.id : ref);
                    // stored on each pass of a loop over a sum left beneath it, read back and (a number) added
                    PrepareSetReal(c, kPrepA, 0);
                    Loop(c, 3, 1, VM_OP_BF, [&](Code& b) {
                        PushLocal(b, kPrepA);
                        PushTyped(b, type, 2);
                        b.Var(VM_OP_POP, VM_TYPE_VARIABLE, type, t.target, ref);
                        b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, t.target, ref);
                        PopLocal(b, kB);
                        if (type != VM_TYPE_STRING) {
                            PushLocal(b, kB);
                            Binary(b, VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
                        }
                        PopLocal(b, kPrepA);
                    });
                    PushLocal(c, kB);
                }};
                program.withSelf = t.target != TARGET_LOCAL && t.target != TARGET_GLOBAL;
                SCOPED_TRACE(testing::Message() << t.name << " type " << type << " over " << old);
                ExpectPreparedAsSingleSteps(program);
            }
        }
    }
    // Each is the single step of its target's pop, its value's type decoded; a pop.v.s into a built-in variable
    // stays general.
    for (const Target& t : targets) {
        for (uint32_t type : {VM_TYPE_DOUBLE, VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_BOOL, VM_TYPE_STRING, VM_TYPE_VARIABLE}) {
            Code c;
            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, type, t.target, kPrepPlainRef | static_cast<uint32_t>(t.id));
            VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
            const uint32_t general = VM_OP_POP & 0x1F;
            const uint32_t want = t.target == TARGET_LOCAL    ? uint32_t{kStepOnePopLocal}
                                  : t.id < kPrepS             ? (type == VM_TYPE_STRING ? general : uint32_t{kStepOnePopSelfBuiltin})
                                  : t.target == TARGET_SELF   ? uint32_t{kStepOnePopSelf}
                                  : t.target == TARGET_OTHER  ? uint32_t{kStepOnePopOther}
                                                              : uint32_t{kStepOnePopGlobal};
            EXPECT_EQ(p->steps[0].label, want) << t.name << " type " << type;
            if (want != general) {
                EXPECT_EQ(p->steps[0].op[1], type) << t.name;
            }
            VM_FreePrepared(p);
        }
    }
    // A constant pushed by its own type and stored is one run, the value the variable takes decoded (a built-in
    // variable's store stays the pop's own step); a constant of another type than the pop's is not.
    struct Stored {
        uint32_t type;
        uint32_t kind;
        double value;
    };
    const Stored stored[] = {{VM_TYPE_DOUBLE, VALUE_REAL, 2.25},
                             {VM_TYPE_INT32, VALUE_REAL, 2.0},
                             {VM_TYPE_INT64, VALUE_REAL, static_cast<double>((int64_t{2} << 34) + 2)},
                             {VM_TYPE_BOOL, VALUE_BOOL, 1.0},
                             {VM_TYPE_STRING, VALUE_STRING, 0.0}};
    for (const Target& t : targets) {
        for (const Stored& st : stored) {
            for (const bool sameType : {true, false}) {
                Code c;
                PushTyped(c, st.type, 2);
                const uint32_t popType = sameType ? st.type : st.type == VM_TYPE_INT32 ? VM_TYPE_DOUBLE : VM_TYPE_INT32;
                c.Var(VM_OP_POP, VM_TYPE_VARIABLE, popType, t.target, kPrepPlainRef | static_cast<uint32_t>(t.id));
                VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
                const VMStep& step = p->steps[0];
                const bool run = sameType && t.id >= kPrepS;
                EXPECT_EQ(step.label == kStepPushConst_PopVar, run) << t.name << " type " << st.type << " same " << sameType;
                if (run) {
                    EXPECT_EQ(step.span, static_cast<uint8_t>(c.words.size() * 4)) << t.name;
                    EXPECT_EQ(step.op[1], st.kind) << t.name << " type " << st.type;
                    if (st.kind == VALUE_STRING) {
                        EXPECT_EQ(step.constant, 0) << t.name;
                    } else {
                        EXPECT_EQ(VM_Load<double>(step.wide), st.value) << t.name << " type " << st.type;
                    }
                }
                VM_FreePrepared(p);
            }
        }
    }
    // A text constant with no text in the table (an empty text value), stored into each kind of variable over a
    // text and a real, then read back, against single steps.
    for (const Target& t : targets) {
        if (t.id < kPrepS) continue;
        for (const bool overText : {true, false}) {
            Program program{t.name, [t, overText](Code& c) {
                const uint32_t ref = kPrepPlainRef | static_cast<uint32_t>(t.id);
                if (overText) c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                else c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, t.target, ref);
                Loop(c, 2, 1, VM_OP_BF, [&](Code& b) {
                    b.PushS(7);
                    b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_STRING, t.target, ref);
                });
                c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, t.target, ref);
            }};
            program.withSelf = t.target != TARGET_LOCAL && t.target != TARGET_GLOBAL;
            SCOPED_TRACE(testing::Message() << t.name << " no text, over a text " << overText);
            ExpectPreparedAsSingleSteps(program);
        }
    }
    KXObjectBase_Free(g_Script.globals.GlobalObject);
    g_Script.globals.GlobalObject = savedGlobal;
    Script_SetStringTable(saved.strings, saved.stringCount);
    Variable_BuiltIn_Free();
}

// A text constant joined onto a local, into that local or another: against single steps with the local
// and the destination holding other kinds, a constant without text, an empty one, bytes above 127, and a
// pump inside the loop. The joined records are freed with the locals (the sanitizer build checks the blocks).
// What a local holds before a join: a text, a real, or nothing.
enum JoinStart { kJoinText, kJoinReal, kJoinUnset };
void StartLocal(Code& c, int32_t id, JoinStart kind, int16_t v) {
    if (kind == kJoinText) SetText(c, id, v);
    if (kind == kJoinReal) PrepareSetReal(c, id, v);
}
const char* const kPrepJoinTexts[] = {"x", "", "\xc3\xa9"};

TEST(VmPrepare, TextJoinedOntoALocalGivesWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    Script_SetStringTable(kPrepJoinTexts, 3);
    struct JoinCase {
        const char* name;
        int32_t constant;  // string-table index (3: no text)
        int32_t into;
        JoinStart left, destination;
        uint32_t counterStart;
    };
    const JoinCase cases[] = {
        {"onto itself", 0, kPrepS, kJoinText, kJoinText, 0},
        {"onto itself, a pump inside", 0, kPrepS, kJoinText, kJoinText, 4093},
        {"into a local holding a real", 2, kPrepT, kJoinText, kJoinReal, 0},
        {"into a local holding a text", 0, kPrepT, kJoinText, kJoinText, 0},
        {"into an unset local", 0, kPrepT, kJoinText, kJoinUnset, 0},
        {"an empty constant", 1, kPrepS, kJoinText, kJoinText, 0},
        {"a constant without text", 3, kPrepS, kJoinText, kJoinText, 0},
        {"onto a real: the handler's error", 0, kPrepT, kJoinReal, kJoinReal, 0},
        {"onto an unset local", 0, kPrepT, kJoinUnset, kJoinReal, 0},
    };
    for (const JoinCase& k : cases) {
        SCOPED_TRACE(k.name);
        Program program{k.name, [k](Code& c) {
                            StartLocal(c, kPrepS, k.left, 1);
                            if (k.into != kPrepS) StartLocal(c, k.into, k.destination, 2);
                            Loop(c, 5, 1, VM_OP_BF, [k](Code& b) {
                                PushLocal(b, kPrepS);
                                b.PushS(k.constant).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                PopLocal(b, k.into);
                            });
                            PushLocal(c, k.into);
                        }};
        program.counterStart = k.counterStart;
        ExpectPreparedAsSingleSteps(program);
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// Texts of locals and text constants, one constant at least, joined into a local in one run: against single steps
// with two and three texts in each order of kinds, the destination one of the texts (the first, a later one, both),
// holding a real, nothing, a record another local shares or a constant's record, a copy of it kept before each
// join, constants empty and without text, a text a real or unset (the handler's error), and a pump inside the
// loop. A local's text the join reuses must be one nothing else holds: the copies and the constant pushed again
// show any other. The joined records are freed with the locals (the sanitizer build checks the blocks).
TEST(VmPrepare, TextsJoinedIntoALocalGiveWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    const char* const texts[] = {"x", "", "\xc3\xa9", "yz"};
    Script_SetStringTable(texts, 4);
    // The texts: string-table indices (4: no text), or these locals.
    constexpr int32_t S = -1, T = -2, B = -3;
    const auto local = [](int32_t part) { return part == S ? kPrepS : part == T ? kPrepT : kB; };
    enum Start { kText, kReal, kUnset, kShared, kConstant };
    struct JoinCase {
        const char* name;
        std::vector<int32_t> parts;
        int32_t into;
        Start s = kText, b = kText;
        bool copy = false;  // the destination copied into another local before each join
        uint32_t counterStart = 0;
    };
    const JoinCase cases[] = {
        {"a local, then a constant", {S, 0}, B},
        {"a constant, then a local", {3, S}, B},
        {"two constants", {0, 3}, B},
        {"three constants", {3, 1, 2}, B},
        {"two locals, then a constant", {S, T, 0}, B},
        {"a constant between two locals", {S, 3, T}, B},
        {"a local between two constants", {0, S, 3}, B},
        {"two constants, then a local", {3, 0, S}, B},
        {"onto itself", {S, 0}, S},
        {"onto itself, three", {S, 3, 2}, S},
        {"itself after a constant", {0, S}, S},
        {"itself first and last", {S, 0, S}, S},
        {"into a real", {S, 0}, B, kText, kReal},
        {"into an unset local", {0, 3}, B, kText, kUnset},
        {"into a record another local shares", {S, 0, T}, B, kText, kShared},
        {"onto a constant's record", {B, 0}, B, kText, kConstant},
        {"a copy of the destination kept", {S, 3}, B, kText, kText, true},
        {"a copy kept, onto itself", {B, 0}, B, kText, kText, true},
        {"a copy kept, onto itself, three", {B, 0, 3}, B, kText, kText, true},
        {"empty and missing constants", {1, S, 4}, B},
        {"a real: the handler's error", {S, 0}, B, kReal},
        {"an unset local: the handler's error", {0, S}, B, kUnset},
        {"a pump inside", {S, T, 0}, B, kText, kText, false, 4093},
    };
    for (const JoinCase& k : cases) {
        SCOPED_TRACE(k.name);
        Program program{k.name, [&](Code& c) {
                            if (k.s == kText) SetText(c, kPrepS, 1);
                            if (k.s == kReal) PrepareSetReal(c, kPrepS, 1);
                            SetText(c, kPrepT, 2);
                            if (k.b == kText) SetText(c, kB, 4);
                            if (k.b == kReal) PrepareSetReal(c, kB, 4);
                            if (k.b == kShared) {
                                PushLocal(c, kPrepT);
                                PopLocal(c, kB);
                            }
                            Loop(c, 5, 1, VM_OP_BF, [&](Code& b) {
                                if (k.b == kConstant) {
                                    b.PushS(3).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                    PopLocal(b, kB);
                                }
                                if (k.copy) {
                                    PushLocal(b, kB);
                                    PopLocal(b, kPrepA);
                                }
                                uint32_t left = 0;
                                for (int32_t part : k.parts) {
                                    const uint32_t type = part >= 0 ? VM_TYPE_STRING : VM_TYPE_VARIABLE;
                                    if (part >= 0) b.PushS(part);
                                    else PushLocal(b, local(part));
                                    if (left) b.Op(Word(VM_OP_ADD, type, left));
                                    left = left && (left != VM_TYPE_STRING || type != VM_TYPE_STRING) ? VM_TYPE_VARIABLE : type;
                                }
                                if (left == VM_TYPE_STRING) b.Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                PopLocal(b, local(k.into));
                                if (k.b == kConstant) {
                                    b.PushS(3).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                    PopLocal(b, kPrepA);
                                }
                            });
                            PushLocal(c, local(k.into));
                        }};
        program.counterStart = k.counterStart;
        ExpectPreparedAsSingleSteps(program);
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// Texts of two and of three locals joined into a local: onto one of them, into a local holding a real, a text or
// nothing, with one of the locals a real (the handler's error) and with a subtraction in place of a join. The
// joined records are freed with the locals (the sanitizer build checks the blocks).
TEST(VmPrepare, TextsOfLocalsJoinedGiveWhatSingleStepsGive) {
    struct JoinCase {
        const char* name;
        bool three;
        int32_t into;
        JoinStart second, destination;
        uint32_t op;
    };
    const JoinCase cases[] = {
        {"two onto the first", false, kPrepS, kJoinText, kJoinText, VM_OP_ADD},
        {"two into a real", false, kB, kJoinText, kJoinReal, VM_OP_ADD},
        {"two into an unset local", false, kB, kJoinText, kJoinUnset, VM_OP_ADD},
        {"two onto the second", false, kPrepT, kJoinText, kJoinText, VM_OP_ADD},
        {"a text and a real: the handler's error", false, kB, kJoinReal, kJoinText, VM_OP_ADD},
        {"two texts subtracted: the handler's error", false, kB, kJoinText, kJoinText, VM_OP_SUB},
        {"three onto the first", true, kPrepS, kJoinText, kJoinText, VM_OP_ADD},
        {"three into a text", true, kB, kJoinText, kJoinText, VM_OP_ADD},
        {"three into a real", true, kB, kJoinText, kJoinReal, VM_OP_ADD},
        {"three with a real: the handler's error", true, kB, kJoinReal, kJoinText, VM_OP_ADD},
    };
    for (const JoinCase& k : cases) {
        SCOPED_TRACE(k.name);
        Program program{k.name, [k](Code& c) {
                            SetText(c, kPrepS, 1);
                            StartLocal(c, kPrepT, k.second, 2);
                            SetText(c, kPrepA, 3);
                            if (k.into == kB) StartLocal(c, kB, k.destination, 4);
                            Loop(c, 4, 1, VM_OP_BF, [k](Code& b) {
                                PushLocal(b, kPrepS);
                                PushLocal(b, kPrepT);
                                b.Op(Word(k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                if (k.three) {
                                    PushLocal(b, kPrepA);
                                    b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                }
                                PopLocal(b, k.into);
                            });
                            PushLocal(c, k.into);
                        }};
        ExpectPreparedAsSingleSteps(program);
    }
}

// Texts compared: a local against each constant (one the local shares, an empty one, bytes above 127, one
// without text), two locals kept in a local that holds nothing to release and in one that holds a text, and
// two locals left as the result; the local a real or unset (the handler's own answer), every comparison.
TEST(VmPrepare, TextComparisonsGiveWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    Script_SetStringTable(kPrepJoinTexts, 3);
    enum Left { kLeftConstant, kLeftDigit, kLeftReal, kLeftUnset };
    const auto set = [](Code& c, uint32_t cmp, uint32_t right) { c.Op(Word(VM_OP_SET, right, VM_TYPE_VARIABLE, cmp)); };
    const auto keep = [](Code& c, int32_t id) { c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, id); };
    for (uint32_t cmp = 1; cmp <= 6; cmp++) {
        for (Left left : {kLeftConstant, kLeftDigit, kLeftReal, kLeftUnset}) {
            SCOPED_TRACE(testing::Message() << "comparison " << cmp << ", left " << left);
            Program program{"texts compared", [=](Code& c) {
                                c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                PopLocal(c, kPrepT);
                                if (left == kLeftConstant) {
                                    c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                    PopLocal(c, kPrepS);
                                }
                                if (left == kLeftDigit) SetText(c, kPrepS, 7);
                                if (left == kLeftReal) PrepareSetReal(c, kPrepS, 7);
                                for (int32_t constant : {0, 1, 2, 3}) {
                                    PushLocal(c, kPrepS);
                                    c.PushS(constant);
                                    set(c, cmp, VM_TYPE_STRING);
                                    keep(c, constant == 0 ? kPrepI : kB);
                                }
                                SetText(c, kPrepA, 1);
                                PushLocal(c, kPrepS);
                                PushLocal(c, kPrepT);
                                set(c, cmp, VM_TYPE_VARIABLE);
                                keep(c, kPrepI);
                                PushLocal(c, kPrepT);
                                PushLocal(c, kPrepS);
                                set(c, cmp, VM_TYPE_VARIABLE);
                                keep(c, kPrepA);
                                PushLocal(c, kPrepT);
                                PushLocal(c, kPrepS);
                                set(c, cmp, VM_TYPE_VARIABLE);
                                c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                            }};
        ExpectPreparedAsSingleSteps(program);
        }
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// The branch on the comparison just made (bt or bf), past s += 2^bit.
void BranchPastBit(Code& c, uint32_t branch, int32_t bit) {
    const size_t skip = c.Here();
    c.Branch(branch, 0);
    PushLocal(c, kPrepS);
    c.PushI(static_cast<int16_t>(1 << bit)).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, kPrepS);
    c.Patch(skip, static_cast<int32_t>(c.Here()));
}

// A value a call leaves on the stack compared with each of four constants and branched on, forty rounds, its kind
// changing halfway (so the run's guard fails and it is re-picked and tried again), near a message pump or not,
// every comparison and both branches: prep_kind(k, i) against each constant, a bit of s set for each branch
// taken; from round 19 on the call's kind is the pair's second. pushConstant(b, n) pushes the n-th constant and
// setType is the comparison's own type.
void ExpectValuesOnTopComparedWithConstants(const char* name, std::initializer_list<std::array<OpKind, 2>> kinds,
                                            const std::function<void(Code&, int32_t)>& pushConstant,
                                            uint32_t setType) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    for (uint32_t cmp = 1; cmp <= 6; cmp++) {
        for (uint32_t branch : {VM_OP_BT, VM_OP_BF}) {
            for (const auto& kind : kinds) {
                for (uint32_t counterStart : {0u, 4096u - 37u, 4096u - 38u}) {
                    SCOPED_TRACE(testing::Message() << "comparison " << cmp << ", branch " << branch << ", kinds "
                                                    << kind[0] << " then " << kind[1] << ", counter " << counterStart);
                    Program program{name, [=](Code& c) {
                                        PrepareSetReal(c, kPrepS, 0);
                                        PrepareSetReal(c, kB, kind[0]);
                                        Loop(c, 40, 2, VM_OP_BF, [&](Code& b) {
                                            for (int32_t n = 0; n < 4; n++) {
                                                PushLocal(b, kPrepI);
                                                PushLocal(b, kB);
                                                Call(b, kindOf, 2);
                                                pushConstant(b, n);
                                                b.Op(Word(VM_OP_SET, setType, VM_TYPE_VARIABLE, cmp));
                                                BranchPastBit(b, branch, n);
                                            }
                                            PushLocal(b, kPrepI);
                                            PushInt(b, 19);
                                            b.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
                                            const size_t same = b.Here();
                                            b.Branch(VM_OP_BF, 0);
                                            PrepareSetReal(b, kB, kind[1]);
                                            b.Patch(same, static_cast<int32_t>(b.Here()));
                                        });
                                        PushLocal(c, kPrepS);
                                    },
                                    false, counterStart};
                    ExpectPreparedAsSingleSteps(program);
                }
            }
        }
    }
}

// A text, a real, an int32, an int64 or a bool on top against the text constants "3", "", an e acute and "30".
TEST(VmPrepare, TextsOnTopComparedWithAConstantGiveWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    const char* const texts[] = {"3", "", "\xc3\xa9", "30"};
    Script_SetStringTable(texts, 4);
    ExpectValuesOnTopComparedWithConstants(
        "a text on top against a text constant",
        {{kOpText, kOpText}, {kOpText, kOpReal}, {kOpReal, kOpText}, {kOpInt32, kOpText}, {kOpText, kOpBool},
         {kOpInt64, kOpText}},
        [](Code& b, int32_t n) { b.PushS(n); }, VM_TYPE_STRING);
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// A local compared with a text constant and branched on while a value stays on the stack beneath (a switch's
// value during a case's body): a text, a real or nothing; the local a text, a real or unset. The value beneath is
// neither compared nor dropped.
TEST(VmPrepare, LocalsComparedWithATextAboveAValueGiveWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    Script_SetStringTable(kPrepJoinTexts, 3);
    enum Beneath { kBeneathText, kBeneathReal, kBeneathNone };
    for (Beneath beneath : {kBeneathText, kBeneathReal, kBeneathNone}) {
        for (int32_t local : {0, 1, 2}) {
            for (uint32_t cmp = 1; cmp <= 6; cmp++) {
                SCOPED_TRACE(testing::Message() << "beneath " << beneath << ", local " << local << ", comparison " << cmp);
                Program program{"a local against a text constant above a value", [=](Code& c) {
                                    if (local == 0) SetText(c, kPrepT, 7);
                                    if (local == 1) PrepareSetReal(c, kPrepT, 7);
                                    PrepareSetReal(c, kPrepS, 0);
                                    if (beneath == kBeneathText) c.PushS(0).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
                                    if (beneath == kBeneathReal) c.PushI(5).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                    for (int32_t constant : {0, 1, 2}) {
                                        PushLocal(c, kPrepT);
                                        c.PushS(constant).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, cmp));
                                        BranchPastBit(c, VM_OP_BF, constant);
                                    }
                                    if (beneath != kBeneathNone) PopLocal(c, kPrepA);
                                    PushLocal(c, kPrepS);
                                }};
                ExpectPreparedAsSingleSteps(program);
            }
        }
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// prep_kind with an in-place form that gives a real or a text itself and leaves the other kinds to the routine.
uint8_t* PrepKindInPlace(uint8_t* sp, int32_t n) {
    if (n != 2 || InPlace_Kind(sp, 0) != VALUE_REAL || InPlace_Kind(sp, 1) != VALUE_REAL) return nullptr;
    const auto kind = static_cast<OpKind>(static_cast<int32_t>(InPlace_Real(sp, 0)));
    const double v = InPlace_Real(sp, 1);
    if (kind == kOpReal) return InPlace_Put(sp + 16, InPlace_RealValue(v));
    if (kind != kOpText) return nullptr;
    RValue text{};
    RValue_SetString(&text, std::to_string(static_cast<int>(v)).c_str());
    return InPlace_Put(sp + 16, text);
}
int32_t PrepKindHere() {
    int32_t id;
    if (!Code_Function_Find("prep_kind_here", &id)) Code_Function_Add("prep_kind_here", F_PrepKind, 2, 0, PrepKindInPlace);
    Code_Function_Find("prep_kind_here", &id);
    return id;
}

// A built-in call whose last argument is a constant, or whose result a local takes, or both, twelve rounds: by a
// routine with an in-place form that gives reals and texts and leaves the other kinds to the routine, and by one
// without; into a local holding a real, a text or an array, a local past the slot index, or a variable of self
// when no local takes it; the kind switched halfway, against single steps.
TEST(VmPrepare, BuiltinCallsFedAConstantOrKeptInALocalGiveWhatSingleStepsGive) {
    const int32_t here = PrepKindHere(), plain = BuiltinId("prep_kind", F_PrepKind, 2);
    constexpr int32_t kPast = kVariableIdBase + kStepLocalSlots + 4;
    struct CallCase {
        const char* name;
        bool constant;  // the kind pushed as a constant (else read from kB)
        int32_t into;   // the local that takes the result, 0 for a variable of self
        bool folded = false;  // the constant made by two operations on it, (kind - 1 + 1) * 1
    };
    const CallCase cases[] = {{"constant into a real", true, kPrepT},     {"constant into a text", true, kPrepU},
                              {"constant into an array", true, kPrepA},   {"constant past the index", true, kPast},
                              {"constant into self", true, 0},            {"local into a real", false, kPrepT},
                              {"local into a text", false, kPrepU},       {"local past the index", false, kPast},
                              {"folded constant into self", true, 0, true}, {"folded constant into a real", true, kPrepT, true}};
    const OpKind kinds[][2] = {{kOpReal, kOpText}, {kOpText, kOpReal}, {kOpInt32, kOpReal}, {kOpReal, kOpBool},
                               {kOpWide, kOpText}};
    for (const CallCase& k : cases) {
        for (const int32_t routine : {here, plain}) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(testing::Message() << k.name << ", routine " << (routine == here ? "in place" : "plain")
                                                << ", kinds " << kind[0] << " then " << kind[1]);
                Program program{k.name, [=](Code& c) {
                                    PrepareSetReal(c, kPrepS, 9);  // (slot 0, which no call here names)
                                    PrepareSetReal(c, kPrepT, 7);
                                    SetText(c, kPrepU, 4);
                                    PrepareSetReal(c, kPrepI, 2);
                                    c.PushI(5).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                    WriteElement(c, kPrepI);
                                    PrepareSetReal(c, kPast, 3);
                                    for (int32_t half = 0; half < 2; half++) {
                                        PrepareSetReal(c, kB, kind[half]);
                                        Loop(c, 6, 1, VM_OP_BF, [&](Code& b) {
                                            PushLocal(b, kPrepI);
                                            if (k.folded) {
                                                b.PushI(static_cast<int16_t>(kind[half] - 1)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                                b.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                                b.PushI(1).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                            } else if (k.constant) {
                                                b.PushI(static_cast<int16_t>(kind[half])).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                            } else {
                                                PushLocal(b, kB);
                                            }
                                            Call(b, routine, 2);
                                            if (k.into) PopLocal(b, k.into);
                                            else b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepS);
                                        });
                                    }
                                    PushLocal(c, kPast);
                                },
                                true};
                ExpectPreparedAsSingleSteps(program);
            }
        }
    }
}

// A real, an int32, an int64, one beyond 32 bits, a bool or a text on top against the int32 constants 0, 3, 20
// (pushed as a full int32) and -2.
TEST(VmPrepare, NumbersOnTopComparedWithAnIntGiveWhatSingleStepsGive) {
    ExpectValuesOnTopComparedWithConstants(
        "a number on top against an int32 constant",
        {{kOpReal, kOpInt32}, {kOpInt64, kOpReal}, {kOpReal, kOpWide}, {kOpBool, kOpReal}, {kOpReal, kOpText}},
        [](Code& b, int32_t n) {
            const int32_t constants[] = {0, 3, 20, -2};
            if (constants[n] == 20) PushInt(b, constants[n]);
            else b.PushI(static_cast<int16_t>(constants[n]));
        },
        VM_TYPE_INT32);
}

// The remainder of two locals (t = a mod b, and pushed on into a sum) and of a call's value by a local, twelve
// rounds over a from -5 up: b a whole
// real, a fraction, 0 (the handler's error), an int32, an int64, a bool or a text, and a of each of those kinds
// against a real b, against single steps.
TEST(VmPrepare, RemaindersOfTwoLocalsGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct ModCase {
        OpKind a, b;
        int16_t divisor;  // b's value (halved where `half`)
        bool half;
    };
    const ModCase cases[] = {{kOpReal, kOpReal, 4, false}, {kOpReal, kOpReal, -3, false}, {kOpReal, kOpReal, 5, true},
                             {kOpReal, kOpReal, 0, false}, {kOpReal, kOpInt32, 4, false}, {kOpReal, kOpInt64, 4, false},
                             {kOpReal, kOpBool, 1, false}, {kOpReal, kOpText, 4, false},  {kOpInt32, kOpReal, 4, false},
                             {kOpInt64, kOpReal, 3, false}, {kOpWide, kOpReal, 7, false}, {kOpText, kOpReal, 4, false}};
    for (const ModCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << k.a << " and " << k.b << ", divisor " << k.divisor
                                        << (k.half ? " halved" : ""));
        Program program{"the remainder of two locals", [=](Code& c) {
                            PrepareSetReal(c, kPrepS, 0);
                            c.PushI(k.divisor).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                            c.PushI(static_cast<int16_t>(k.b)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                            Call(c, kindOf, 2);
                            if (k.half) c.PushD(0.5).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                            PopLocal(c, kB);
                            Loop(c, 12, 1, VM_OP_BF, [&](Code& b) {
                                PushLocal(b, kPrepI);
                                b.PushI(5).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                b.PushI(static_cast<int16_t>(k.a)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                Call(b, kindOf, 2);
                                PopLocal(b, kPrepA);
                                PushLocal(b, kPrepA);
                                PushLocal(b, kB);
                                b.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                PopLocal(b, kPrepT);
                                PushLocal(b, kPrepS);
                                PushLocal(b, kPrepA);
                                PushLocal(b, kB);
                                b.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                PopLocal(b, kPrepS);
                                // (a call's value by a local)
                                PushLocal(b, kPrepI);
                                b.PushI(static_cast<int16_t>(k.a)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                Call(b, kindOf, 2);
                                PushLocal(b, kB);
                                b.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                PopLocal(b, kPrepU);
                            });
                            PushLocal(c, kPrepT);
                        }};
        ExpectPreparedAsSingleSteps(program);
    }
}

// The label of the step at word k when it starts a run, else its instruction's handler slot (which a single
// instruction's label stands in for).
uint8_t RunOrSlot(const VMPrepared* p, int32_t k) {
    const uint8_t label = p->steps[k].label;
    return label < kStepFirstSingle ? label : static_cast<uint8_t>(p->bytes[4 * k + 3] & 0x1F);
}

// The labels the prepared form gives a few runs at their first word, and at the word after it.
// With-blocks (the body run for each instance, skipped, left early, refused), whole arrays pushed by each
// spelling and passed to a call (which of their holders owns them decides whether a write copies them), text
// elements read by the runs that read elements, and built-in calls whose arguments lie off an 8-byte boundary
// (a 4-byte entry below them), prepared against the word-by-word loop.
TEST(VmPrepare, WithBlocksArraysAndCallsGiveWhatSingleStepsGive) {
    const int32_t sum = BuiltinId("prep_sum", F_PrepSum, 0);
    const int32_t made = BuiltinId("prep_text", F_PrepText, 0);
    const auto setElement = [](Code& c, int32_t scope, int32_t id, int16_t at, int16_t v) {
        c.PushI(v).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(at);
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, scope, kPrepIndexedRef | id);
    };
    std::vector<Program> programs;
    for (const int32_t target : std::initializer_list<int32_t>{TARGET_SELF, TARGET_OTHER, 100001, TARGET_NOONE, 0, 123456, TARGET_GLOBAL}) {
        for (const bool leave : {false, true}) {
            Program program{"with-block", [target, leave](Code& c) {
                Loop(c, 3, 1, VM_OP_BF, [target, leave](Code& b) {
                    PushInt(b, target);
                    const size_t pushenv = b.Here();
                    b.Branch(VM_OP_PUSHENV, 0);
                    const size_t body = b.Here();
                    b.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS).PushI(2);
                    b.Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepS);
                    size_t past = 0;
                    if (leave) {
                        b.Op(Word(VM_OP_POPENV, 0, 0xF) | 0x00F00000u);
                        past = b.Here();
                        b.Branch(VM_OP_B, 0);
                    }
                    const size_t popenv = b.Here();
                    b.Branch(VM_OP_POPENV, static_cast<int32_t>(body));
                    b.Patch(pushenv, static_cast<int32_t>(popenv));
                    if (leave) b.Patch(past, static_cast<int32_t>(b.Here()));
                });
                c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS);
            }};
            program.withSelf = true;
            programs.push_back(program);
        }
    }
    // a[0] = 1; t = a; a = 0 (t alone holds the array, and nothing owns it); s = t, by the spelling; t[0] = 9;
    // then t passed to a call and t[1] = 5: s sees the writes only where the push made t the owner.
    struct ArrayCase {
        int32_t scope;
        uint32_t opcode;
    };
    for (const ArrayCase k : {ArrayCase{TARGET_LOCAL, VM_OP_PUSH}, {TARGET_LOCAL, VM_OP_PUSHL}, {TARGET_SELF, VM_OP_PUSH},
                              {TARGET_OTHER, VM_OP_PUSH}}) {
        Program program{"whole array pushed", [k, sum, setElement](Code& c) {
            const int32_t t = k.scope == TARGET_LOCAL ? kPrepT : kPrepI;
            setElement(c, TARGET_LOCAL, kPrepA, 0, 1);
            PushLocal(c, kPrepA, false);
            c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, k.scope, kPrepPlainRef | t);
            PrepareSetReal(c, kPrepA, 0);
            c.Var(k.opcode, VM_TYPE_VARIABLE, 0, k.scope, kPrepPlainRef | t);
            PopLocal(c, kPrepS);
            setElement(c, k.scope, t, 0, 9);
            c.Var(k.opcode, VM_TYPE_VARIABLE, 0, k.scope, kPrepPlainRef | t);
            Call(c, sum, 1);
            PopLocal(c, kB);
            setElement(c, k.scope, t, 1, 5);
            PushLocal(c, kPrepS);
        }};
        program.withSelf = k.scope != TARGET_LOCAL;
        programs.push_back(program);
    }
    programs.push_back({"text elements read", [setElement](Code& c) {
        for (int16_t k = 0; k < 3; k++) {
            SetText(c, kPrepS, static_cast<int16_t>(k + 7));
            PushLocal(c, kPrepS);
            c.PushI(k).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
        }
        setElement(c, TARGET_LOCAL, kPrepA, 3, 4);
        c.PushI(0).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
        PopLocal(c, kPrepT);
        for (int16_t at : {1, 3}) {
            PrepareSetReal(c, kB, at);
            ReadElement(c, kB);
            PopLocal(c, kPrepS);
            PushLocal(c, kPrepT);
            ReadElement(c, kB);
            c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
            PopLocal(c, kPrepT);
        }
        // a[2] += t, the index kept below the element read
        c.PushI(2).Op(Word(VM_OP_DUP, VM_TYPE_INT32));
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
        PushLocal(c, kPrepT);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_INT32, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
        PushLocal(c, kPrepA);
    }});
    // array_get(a, i) of a number, a text, past the end, before the start, on an array the stack alone holds
    // (a let go while it lies there), on one nothing owns (pushed by pushloc), and off an 8-byte boundary
    const int32_t arrayGet = BuiltinId("array_get", F_ArrayGet, 2);
    programs.push_back({"array_get", [arrayGet, setElement](Code& c) {
        const auto get = [arrayGet](Code& b, int16_t at, uint32_t push, int32_t into) {
            b.PushI(at).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
            b.Var(push, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepPlainRef | kPrepA);
            Call(b, arrayGet, 2);
            PopLocal(b, into);
        };
        setElement(c, TARGET_LOCAL, kPrepA, 0, 7);
        SetText(c, kPrepS, 8);
        PushLocal(c, kPrepS);
        c.PushI(1).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
        get(c, 0, VM_OP_PUSH, kPrepT);
        get(c, 1, VM_OP_PUSH, kPrepS);
        get(c, 2, VM_OP_PUSH, kB);
        get(c, -1, VM_OP_PUSHL, kPrepI);
        c.PushI(3);
        get(c, 1, VM_OP_PUSHL, kPrepI);
        c.Op(Word(VM_OP_POPZ, VM_TYPE_INT32));
        // a = 0 while its array lies on the stack as the call's argument
        c.PushI(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PushLocal(c, kPrepA, false);
        PrepareSetReal(c, kPrepA, 0);
        Call(c, arrayGet, 2);
        PushLocal(c, kPrepT);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    }});
    programs.push_back({"built-in calls off an 8-byte boundary", [sum, made](Code& c) {
        c.PushI(3);
        PrepareSetReal(c, kPrepS, 2);
        PushLocal(c, kPrepS);
        c.PushI(5).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        Call(c, sum, 2);
        PopLocal(c, kPrepT);
        Call(c, made, 0);
        PopLocal(c, kPrepA);
        c.PushI(4).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
        Call(c, sum, 1);
        PopLocal(c, kB);
        c.Op(Word(VM_OP_POPZ, VM_TYPE_INT32));
        PushLocal(c, kPrepT);
    }});
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
}

TEST(VmPrepare, SuperinstructionsAreMarkedWhereTheirRunsStart) {
    struct Case {
        const char* name;
        std::function<void(Code&)> build;
        uint8_t first;
        uint8_t second;      // the step of the next instruction
        uint16_t span = 0;   // bytes a run covers (0: the whole code)
        int32_t flags = -1;  // the run's flags (-1: not looked at)
    };
    // A built-in variable of self (an argument), pushed.
    const auto pushArgument = [](Code& c) { c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | 0); };
    const uint8_t kPushSlot = VM_OP_PUSH & 0x1F, kPushLSlot = VM_OP_PUSHL & 0x1F, kPushISlot = VM_OP_PUSHI & 0x1F;
    const Case cases[] = {
        {"local + local into a local", [](Code& c) { SumBody(c); }, kStepPushLocal_PushLocal_OpVV_PopLocal, kStepPushLocal_ArithVV},
        {"constants made a value, then with a constant",
         [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); c.PushI(3).Op(Word(VM_OP_SHL, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushInt_ConvIV, VM_OP_CONV & 0x1F, 0, -1},
        {"a local against a global, then a branch",
         [](Code& c) {
             PushLocal(c, kPrepI, false);
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPrepPlainRef | kPrepS);
             c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)).Branch(VM_OP_BF, 0);
         },
         kStepPushVar_PushVar_Set_Branch, VM_OP_PUSH & 0x1F, 0, -1},
        {"a variable of self times a local",
         [](Code& c) {
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS);
             PushLocal(c, kPrepI, false);
             c.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
         },
         kStepPushVar_PushVar_ArithVV, kStepPushLocal_ArithVV, 20, -1},
        {"constant into a local", [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushInt_ConvIV_PopLocal, VM_OP_CONV & 0x1F, 0, 0},
        {"constant into a local, then a branch",
         [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); c.Branch(VM_OP_B, 0); },
         kStepPushInt_ConvIV_PopLocal, VM_OP_CONV & 0x1F, 20, kStepThenBranch},
        {"local + constant into a local",
         [](Code& c) { PushLocal(c, kPrepI, false); c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)); PopLocal(c, kPrepI); },
         kStepPushLocal_PushInt_AddIV_PopLocal, kStepPushInt_ArithIV_PopLocal},
        {"compare and branch",
         [](Code& c) { PushLocal(c, kPrepI); PushInt(c, 5); c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1)); c.Branch(VM_OP_BT, 0); },
         kStepPushLocal_PushInt_SetIV_Branch, kStepPushInt_SetIV_Branch},
        {"&& of two locals' comparisons: the b to the test where its ends meet taken in",
         [](Code& c) {
             PushLocal(c, kPrepI);
             PushLocal(c, kPrepT);
             c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)).Branch(VM_OP_B, 8);
             c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(0).Branch(VM_OP_BF, 0);
         },
         kStepPushLocal_PushLocal_Set_Branch, kPushLSlot, 24, kStepJoinBranch | 0b110 << kStepTakenShift},
        {"self increment",
         [](Code& c) {
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS).PushI(2);
             c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepS);
         },
         kStepPushVar_PushInt_ArithIV_PopVar, kStepPushInt_ArithIV},
        {"self increment into another variable: the sum alone",
         [](Code& c) {
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS).PushI(2);
             c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepPlainRef | kPrepI);
         },
         kStepPushVar_PushInt_ArithIV, kStepPushInt_ArithIV, 16},
        {"a local shifted, then masked, kept in a local and a branch after",
         [](Code& c) {
             PushLocal(c, kPrepI);
             c.PushI(3).Op(Word(VM_OP_SHL, VM_TYPE_INT32, VM_TYPE_VARIABLE)).PushI(255).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             PopLocal(c, kPrepS);
             c.Branch(VM_OP_B, 0);
         },
         kStepPushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal, kStepPushInt_ArithIV_PopLocal, 32, kStepThenBranch},
        {"a variable of self less one, kept in a local and a branch after",
         [](Code& c) {
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS).PushI(1).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             PopLocal(c, kPrepI);
             c.Branch(VM_OP_B, 0);
         },
         kStepPushVar_PushInt_ArithIV_PopLocal, kStepPushInt_ArithIV_PopLocal, 24, kStepThenBranch},
        {"a global scaled, then offset, pushed",
         [](Code& c) {
             c.Var(VM_OP_PUSHG, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPrepPlainRef | kPrepS).PushI(2).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             PushInt(c, 70000);
             c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
         },
         kStepPushVar_PushInt_ArithIV_PushInt_ArithIV, kStepPushInt_ArithIV},
        {"a global's product with a constant",
         [](Code& c) { c.Var(VM_OP_PUSHG, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPrepPlainRef | kPrepS).PushI(2).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushVar_PushInt_ArithIV, kStepPushInt_ArithIV},
        {"a local's remainder by a constant",
         [](Code& c) { PushLocal(c, kPrepI); c.PushI(7).Op(Word(VM_OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushVar_PushInt_ArithIV, kStepPushInt_ArithIV},
        {"a variable of self masked, its truth branched on",
         [](Code& c) {
             c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | kPrepS).PushI(4).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE));
             c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)).Branch(VM_OP_BF, 0);
         },
         kStepPushVar_PushInt_ArithIV_ConvVB_Branch, kStepPushInt_ArithIV},
        {"a local pushed as a script call's last argument",
         [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 1)).Op(100000); },
         kStepPushLocal_CallScript, kStepCallScript},
        {"three locals pushed as a script call's last arguments: one run, and one from each later push",
         [](Code& c) {
             PushLocal(c, kPrepI); PushLocal(c, kPrepS, false); PushLocal(c, kPrepT);
             c.Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 4)).Op(100000);
         },
         kStepPushLocal_CallScript, kStepPushLocal_CallScript},
        {"compare with a bad comparison: the two pushes alone",
         [](Code& c) { PushLocal(c, kPrepI); c.PushI(5); c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 9)); c.Branch(VM_OP_BT, 0); },
         kStepPushLocal_PushInt, kPushISlot, 12},
        {"two locals' truths and-ed into a local",
         [](Code& c) {
             PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             PushLocal(c, kPrepS); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             c.Op(Word(VM_OP_AND, VM_TYPE_BOOL, VM_TYPE_BOOL)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
             PopLocal(c, kPrepT);
         },
         kStepPushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal, VM_OP_CONV & 0x1F},
        {"a local's truth negated, or-ed with another's into a local, then a branch",
         [](Code& c) {
             PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)).Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
             PushLocal(c, kPrepS); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             c.Op(Word(VM_OP_OR, VM_TYPE_BOOL, VM_TYPE_BOOL)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
             PopLocal(c, kPrepT);
             c.Branch(VM_OP_B, 0);
         },
         kStepPushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal, VM_OP_CONV & 0x1F, 44, kStepThenBranch},
        {"two locals' truths and-ed, pushed: the first truth a run of its own",
         [](Code& c) {
             PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             PushLocal(c, kPrepS); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             c.Op(Word(VM_OP_AND, VM_TYPE_BOOL, VM_TYPE_BOOL));
         },
         kStepPushLocal_ConvVB, VM_OP_CONV & 0x1F, 12},
        {"a branch on a local's truth",
         [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)); c.Branch(VM_OP_BF, 0); },
         kStepPushLocal_ConvVB_Branch, kStepConvVB_Branch},
        {"a comparison kept in a local",
         [](Code& c) { PushLocal(c, kPrepI); PushLocal(c, kPrepS); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)); c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushLocal_PushLocal_Set_ConvBV_PopLocal, kPushLSlot},
        {"a local compared with a text constant, kept in a local",
         [](Code& c) { PushLocal(c, kPrepI); c.PushS(0).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 3)); c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushLocal_PushString_Set_ConvBV_PopLocal, VM_OP_PUSH & 0x1F},
        {"a comparison of a bad kind kept in a local: the two pushes alone",
         [](Code& c) { PushLocal(c, kPrepI); PushLocal(c, kPrepS); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 7)); c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushLocal_PushLocal, kPushLSlot, 16},
        {"a local copied into a local", [](Code& c) { PushLocal(c, kPrepI); PopLocal(c, kPrepT); }, kStepPushLocal_PopLocal, VM_OP_POP & 0x1F},
        {"a local's truth", [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)); },
         kStepPushLocal_ConvVB, VM_OP_CONV & 0x1F},
        {"a text on top compared with a text constant and branch",
         [](Code& c) { c.PushS(0).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 4)); c.Branch(VM_OP_BF, 0); },
         kStepPushString_Set_Branch, VM_OP_SET & 0x1F},
        {"a text constant under a bad comparison: no run",
         [](Code& c) { c.PushS(0).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 9)); c.Branch(VM_OP_BF, 0); },
         kPushSlot, VM_OP_SET & 0x1F},
        {"a local compared with a text constant and branch",
         [](Code& c) { PushLocal(c, kPrepI); c.PushS(0).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 3)); c.Branch(VM_OP_BT, 0); },
         kStepPushLocal_PushString_Set_Branch, kStepPushString_Set_Branch},
        {"two locals compared and branch",
         [](Code& c) { PushLocal(c, kPrepI); PushLocal(c, kPrepS); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2)); c.Branch(VM_OP_BT, 0); },
         kStepPushLocal_PushLocal_Set_Branch, kPushLSlot},
        {"local times a double", [](Code& c) { PushLocal(c, kPrepI); c.PushD(1).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); },
         kStepPushLocal_PushDouble_ArithDV, kStepPushWide_ArithV},
        {"element read at a constant index", [](Code& c) { PushInt(c, 3); c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA); },
         kStepPushInt_PushElement, kPushSlot},
        {"element write at a constant index: no run",
         [](Code& c) { PushInt(c, 3); c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA); },
         kPushSlot, VM_OP_POP & 0x1F},
        {"variable times a constant", [](Code& c) { PushInt(c, 3); c.Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushInt_ArithIV, VM_OP_MUL & 0x1F},
        {"element read indexed by a local",
         [](Code& c) {
             ReadElement(c, kPrepI);
         },
         kStepPushLocal_ConvVI_PushElement, VM_OP_CONV & 0x1F},
        {"a 2-D element read by two locals' packed index",
         [](Code& c) { PackedIndex(c, kPrepI, kPrepT); c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA); },
         kStepIndex2D_PushElement, VM_OP_CONV & 0x1F},
        {"a 2-D element of self written by a local and a constant",
         [](Code& c) { PackedIndex(c, kPrepI, 0); c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPrepIndexedRef | kPrepA); },
         kStepIndex2D_PopElement, VM_OP_CONV & 0x1F},
        {"a 2-D element of a global read by a constant row and a local",
         [](Code& c) { PackedIndex(c, 0, kPrepT); c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPrepIndexedRef | kPrepA); },
         kStepIndex2D_PushElement, kPushSlot},
        {"a packed index with a product of its own: no run",
         [](Code& c) { PackedIndex(c, kPrepI, kPrepT); c.Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32)); c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA); },
         kPushSlot, VM_OP_CONV & 0x1F, 8},
        {"element write indexed by a local",
         [](Code& c) {
             WriteElement(c, kPrepI);
         },
         kStepPushLocal_ConvVI_PopElement, VM_OP_CONV & 0x1F},
        {"element of a local past the cached slots: no run",
         [](Code& c) {
             PushLocal(c, kPrepI);
             c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | (kVariableIdBase + kStepLocalSlots));
         },
         kPushLSlot, VM_OP_CONV & 0x1F},
        {"a local as a double: no run", [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE)); },
         kPushLSlot, VM_OP_CONV & 0x1F},
        {"sum into a local past the cached slots: both pushes with the sum",
         [](Code& c) { PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); PopLocal(c, kVariableIdBase + kStepLocalSlots + 4); },
         kStepPushLocal_PushLocal_ArithVV, kStepPushLocal_ArithVV, 20},
        {"a local push before a local times a double",
         [](Code& c) { PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.PushD(0.5).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); },
         kStepPushLocal_PushLocal_PushDouble_ArithDV, kStepPushLocal_PushDouble_ArithDV},
        {"a local push before an element read",
         [](Code& c) {
             PushLocal(c, kPrepS);
             ReadElement(c, kPrepI);
         },
         kStepPushLocal_PushLocal_ConvVI_PushElement, kStepPushLocal_ConvVI_PushElement},
        {"a local push before an element write",
         [](Code& c) {
             PushLocal(c, kPrepS);
             WriteElement(c, kPrepI);
         },
         kStepPushLocal_PushLocal_ConvVI_PopElement, kStepPushLocal_ConvVI_PopElement},
        {"a local push and a push past the cached slots",
         [](Code& c) { PushLocal(c, kPrepS); PushLocal(c, kVariableIdBase + kStepLocalSlots); c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); },
         kPushLSlot, kPushLSlot},
        {"local minus an int64 constant",
         [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(VM_OP_SUB, VM_TYPE_INT64, VM_TYPE_VARIABLE)); },
         kStepPushLocal_PushDouble_ArithDV, kStepPushWide_ArithV, 0, kStepInt64Constant},
        {"a local push before a local plus an int64 constant",
         [](Code& c) { PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(VM_OP_ADD, VM_TYPE_INT64, VM_TYPE_VARIABLE)); },
         kStepPushLocal_PushLocal_PushDouble_ArithDV, kStepPushLocal_PushDouble_ArithDV, 0, kStepInt64Constant},
        {"local against a double constant and branch",
         [](Code& c) { PushLocal(c, kPrepI); c.PushD(2.5).Op(Word(VM_OP_SET, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, 1)); c.Branch(VM_OP_BF, 0); },
         kStepPushLocal_PushWide_Set_Branch, kPushSlot},
        {"local against an int64 constant and branch",
         [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(VM_OP_SET, VM_TYPE_INT64, VM_TYPE_VARIABLE, 5)); c.Branch(VM_OP_BT, 0); },
         kStepPushLocal_PushWide_Set_Branch, kPushSlot},
        {"local against a double constant of another width's comparison",
         [](Code& c) { PushLocal(c, kPrepI); c.PushD(2.5).Op(Word(VM_OP_SET, VM_TYPE_INT64, VM_TYPE_VARIABLE, 1)); c.Branch(VM_OP_BF, 0); },
         kPushLSlot, kPushSlot},
        {"local over a double", [](Code& c) { PushLocal(c, kPrepI); c.PushD(1).Op(Word(VM_OP_DIV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); },
         kPushLSlot, kStepPushWide_ArithV},
        {"local mod a double", [](Code& c) { PushLocal(c, kPrepI); c.PushD(7.5).Op(Word(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); },
         kPushLSlot, kStepPushWide_ArithV},
        {"local over an int64", [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(VM_OP_REM, VM_TYPE_INT64, VM_TYPE_VARIABLE)); },
         kPushLSlot, kStepPushWide_ArithV},
        {"product of two locals against a third and branch",
         [](Code& c) {
             PushLocal(c, kPrepI); PushLocal(c, kPrepT); c.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
             PushLocal(c, kPrepA); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2)); c.Branch(VM_OP_BF, 0);
         },
         kStepPushLocal_PushLocal_ArithVV_PushLocal_Set_Branch, kStepPushLocal_ArithVV},
        {"remainder of two locals against a constant and branch",
         [](Code& c) {
             PushLocal(c, kPrepI); PushLocal(c, kPrepT); c.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
             c.PushI(0).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3)); c.Branch(VM_OP_BF, 0);
         },
         kStepPushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch, kStepPushLocal_ArithVV},
        {"sum of three locals into a local",
         [](Code& c) {
             PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
             PushLocal(c, kPrepT); c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); PopLocal(c, kPrepS);
         },
         kStepPushLocal_PushLocal_ArithVV_PushLocal_ArithVV_PopLocal, kStepPushLocal_ArithVV},
        {"a remainder by a third local into a local: both pushes with the sum",
         [](Code& c) {
             PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
             PushLocal(c, kPrepT); c.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); PopLocal(c, kPrepS);
         },
         kStepPushLocal_PushLocal_ArithVV, kStepPushLocal_ArithVV, 20},
        {"locals' product with an object sub-op: the two pushes alone",
         [](Code& c) {
             PushLocal(c, kPrepI); PushLocal(c, kPrepT); c.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1));
             PushLocal(c, kPrepA); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2)); c.Branch(VM_OP_BF, 0);
         },
         kStepPushLocal_PushLocal, kPushLSlot, 16},
        {"a local's int32 modulo a constant, as a value",
         [](Code& c) { PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32)).PushI(8); c.Op(Word(VM_OP_MOD, VM_TYPE_INT32, VM_TYPE_INT32)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushLocal_ConvVI_PushInt_DivisionII_ConvIV, VM_OP_CONV & 0x1F},
        {"a local push before a local's int32 over a constant",
         [](Code& c) {
             PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
             PushInt(c, 3); c.Op(Word(VM_OP_REM, VM_TYPE_INT32, VM_TYPE_INT32)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
         },
         kStepPushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV, kStepPushLocal_ConvVI_PushInt_DivisionII_ConvIV},
        {"text constant joined onto a local",
         [](Code& c) { PushLocal(c, kPrepS); c.PushS(0).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushText_PushText_AddS_PopLocal, kPushSlot},
        {"two text constants joined into a local",
         [](Code& c) { c.PushS(0).PushS(1).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE)); PopLocal(c, kPrepT); },
         kStepPushText_PushText_AddS_PopLocal, kPushSlot},
        {"three texts joined into a local",
         [](Code& c) {
             c.PushS(0);
             PushLocal(c, kPrepS);
             c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_STRING)).PushS(1).Op(Word(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE));
             PopLocal(c, kPrepT);
         },
         kStepPushText_PushText_AddS_PushText_AddS_PopLocal, kPushLSlot},
        {"argument alone: a single step", [&](Code& c) { pushArgument(c); c.Op(Word(VM_OP_POPZ, VM_TYPE_VARIABLE)); },
         kPushSlot, VM_OP_POPZ & 0x1F, 8, 0},
        {"argument returned", [&](Code& c) { pushArgument(c); c.Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)); },
         kStepPushBuiltin_ReturnValue, kStepReturnValue, 12, 0},
        {"argument minus a constant", [&](Code& c) { pushArgument(c); c.PushI(1).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushBuiltin_PushInt_ArithIV, kStepPushInt_ArithIV, 16, 0},
        {"argument times a constant, then added to the value below",
         [&](Code& c) { pushArgument(c); c.PushI(3).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); },
         kStepPushBuiltin_PushInt_ArithIV_ArithVV, kStepPushInt_ArithIV, 20, 0},
        {"argument times a constant, then an addition with an object sub-op: the argument with the constant alone",
         [&](Code& c) { pushArgument(c); c.PushI(3).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)); },
         kStepPushBuiltin_PushInt_ArithIV, kStepPushInt_ArithIV, 16, 0},
        {"argument and a constant", [&](Code& c) { pushArgument(c); c.PushI(1).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)); },
         kStepPushBuiltin_PushInt_ArithIV, kStepPushInt_ArithIV, 16, 0},
        {"argument shifted by a constant, then added to the value below: no add with it",
         [&](Code& c) { pushArgument(c); c.PushI(3).Op(Word(VM_OP_SHL, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); },
         kStepPushBuiltin_PushInt_ArithIV, kStepPushInt_ArithIV, 16, 0},
        {"argument and a constant, its truth branched on",
         [&](Code& c) { pushArgument(c); c.PushI(1).Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)).Branch(VM_OP_BT, 0); },
         kStepPushBuiltin_PushInt_ArithIV_ConvVB_Branch, kStepPushInt_ArithIV, 24, 0},
        {"argument minus a constant, passed to a call",
         [&](Code& c) { pushArgument(c); c.PushI(1).Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE)).Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 1)).Op(100000); },
         kStepPushBuiltin_PushInt_ArithIV, kStepPushInt_ArithIV, 24, kStepThenCall},
        {"a built-in variable that is no argument: no run", [](Code& c) { c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPrepPlainRef | 1); c.Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)); },
         kPushSlot, kStepReturnValue},
        {"a constant passed last to a built-in, its value into a local",
         [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); Call(c, 3, 2); PopLocal(c, kPrepT); },
         kStepCallBuiltin, VM_OP_CONV & 0x1F},
        {"a constant passed last to a built-in", [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); Call(c, 3, 1); },
         kStepCallBuiltin, VM_OP_CONV & 0x1F},
        {"a built-in's value into a local", [](Code& c) { Call(c, 3, 1); PopLocal(c, kPrepT); }, kStepCallBuiltin, VM_OP_POP & 0x1F},
        {"a script's value into a local: no run", [](Code& c) { Call(c, 100000, 1); PopLocal(c, kPrepT); }, kStepCallScript, VM_OP_POP & 0x1F, 8},
        {"a constant compared with the number below, branched on",
         [](Code& c) { PushInt(c, 70000); c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 2)).Branch(VM_OP_BF, 0); },
         kStepPushInt_SetIV_Branch, kStepSet_Branch},
        {"the remainder of two locals",
         [](Code& c) { PushLocal(c, kPrepS); PushLocal(c, kPrepI); c.Op(Word(VM_OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); },
         kStepPushLocal_PushLocal_ArithVV, kStepPushLocal_ArithVV},
    };
    // Built-in variable 0 is argument0, which the argument runs read straight from the frame; 1 is another.
    const bool added = g_Script.variables.builtinCount == 0;
    if (added) {
        Variable_BuiltIn_Add("argument0", [](CInstance*, int32_t, RValue*) { return false; }, nullptr);
        Variable_BuiltIn_Add("x", [](CInstance*, int32_t, RValue*) { return false; }, nullptr);
    }
    ASSERT_EQ(g_Script.argumentReads.slotOfId[0], 0);
    ASSERT_LT(g_Script.argumentReads.slotOfId[1], 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.build(c);
        std::vector<uint32_t> loaded = c.words;
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        ASSERT_EQ(p->count, static_cast<int32_t>(c.words.size()));
        EXPECT_EQ(RunOrSlot(p, 0), k.first);
        EXPECT_EQ(RunOrSlot(p, 2), k.second);  // every run starts with an 8-byte push
        EXPECT_EQ(p->steps[0].length, 8);
        if (k.first >= kStepFirstSuper) {
            EXPECT_EQ(p->steps[0].span, k.span ? k.span : static_cast<uint16_t>(c.words.size() * 4));
        }
        if (k.flags >= 0) {
            EXPECT_EQ(p->steps[0].flags, k.flags);
        }
        EXPECT_EQ(c.words, loaded) << "the words stay as loaded";
        VM_FreePrepared(p);
    }
    if (added) Variable_BuiltIn_Free();
}

// A switch's cases that test equality are marked as chains: each with the count of such cases from it on, and
// the branch after the last (to the default body) when there is one; a case testing an order stays a run of its
// own and ends the chain before it.
TEST(VmPrepare, SwitchCasesAreMarkedAsChains) {
    struct Case {
        const char* name;
        std::vector<CaseTest> cases;
        bool defaultBranch;
        std::vector<int32_t> counts;  // each case's count of cases in its chain, 0 for a run of its own
    };
    const Case cases[] = {
        {"three cases", {{2}, {-7}, {6}}, true, {3, 2, 1}},
        {"three cases, no default branch", {{2}, {-7}, {6}}, false, {3, 2, 1}},
        {"a case written ne; bf", {{2}, {-7, 4, VM_OP_BF}, {6}}, true, {3, 2, 1}},
        {"a case in the int32 operand form", {{2, 3, VM_OP_BT, true}, {-70000}, {6}}, true, {3, 2, 1}},
        {"a case testing an order", {{2}, {-7}, {3, 5}, {6}}, true, {2, 1, 0, 1}},
        {"a case taken when unequal", {{2}, {-7, 3, VM_OP_BF}, {6}}, false, {1, 0, 1}},
        {"one case", {{-7}}, true, {1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        Switch(c, k.cases, k.defaultBranch);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        int32_t word = 0;
        std::vector<int32_t> after;  // the word past each case
        for (const CaseTest& t : k.cases) after.push_back(word += t.operandForm || t.constant != static_cast<int16_t>(t.constant) ? 5 : 4);
        word = 0;
        for (size_t n = 0; n < k.cases.size(); n++) {
            const VMStep& step = p->steps[word];
            EXPECT_EQ(step.label, k.counts[n] ? kStepSwitch : kStepDup_PushInt_SetIV_Branch) << "case " << n;
            EXPECT_EQ(step.span, 4 * (after[n] - word)) << "case " << n << ": the case's own run";
            if (k.counts[n]) {
                EXPECT_EQ(step.local[0], k.counts[n]) << "case " << n;
                const int32_t past = after[n + k.counts[n] - 1];
                const bool then = k.defaultBranch && n + k.counts[n] == k.cases.size();
                EXPECT_EQ((step.flags & kStepThenBranch) != 0, then) << "case " << n;
                if (then) {
                    EXPECT_EQ(step.variable, p->steps[past].target) << "case " << n << ": the default body";
                }
            }
            word = after[n];
        }
        VM_FreePrepared(p);
    }
    // The value made from a variable with a constant goes on into the chain after it; pushed alone, or made some
    // other way, it keeps its own step.
    for (const bool cases : {true, false}) {
        Code c;
        PushSwitchValue(c, kOnWhole, 0);
        if (cases) Switch(c, {{2}, {-7}}, true);
        else PopLocal(c, kPrepT);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[0].label, cases ? kStepPushVar_PushInt_ArithIV_Switch : kStepPushVar_PushInt_ArithIV_PopLocal);
        EXPECT_EQ(p->steps[p->steps[0].span / 4].label, cases ? kStepSwitch : kStepEnd);
        VM_FreePrepared(p);
    }
}

// An instruction that starts no run is marked by its operand form, the operand decoded into its step; the
// forms the general cases take keep their handler slot.
TEST(VmPrepare, SingleInstructionsAreMarkedByTheirOperandForm) {
    struct Case {
        const char* name;
        std::function<void(Code&)> build;
        uint8_t label;
        int32_t operand;  // the constant or the variable decoded, or the local's slot number
    };
    const auto var = [](uint32_t op, int32_t target, uint32_t ref) {
        return [=](Code& c) { c.Var(op, VM_TYPE_VARIABLE, op == VM_OP_POP ? static_cast<uint32_t>(VM_TYPE_VARIABLE) : 0u, target, ref); };
    };
    const uint8_t kPopSlot = VM_OP_POP & 0x1F, kPushSlot = VM_OP_PUSH & 0x1F;
    const Case cases[] = {
        {"push.i", [](Code& c) { c.PushI(-7); }, kStepOnePushInt, -7},
        {"push of an int32 operand", [](Code& c) { PushInt(c, 123456); }, kStepOnePushInt, 123456},
        {"pushloc", [](Code& c) { PushLocal(c, kPrepT); }, kStepOnePushLocal, 2},
        {"push.v local", [](Code& c) { PushLocal(c, kPrepT, false); }, kStepOnePushLocal, 2},
        {"push.v local past the slot cache", [](Code& c) { PushLocal(c, kVariableIdBase + kStepLocalSlots, false); },
         kPushSlot, 0},
        {"pop.v.v local", [](Code& c) { PopLocal(c, kPrepI); }, kStepOnePopLocal, 1},
        {"push.v self", var(VM_OP_PUSH, TARGET_SELF, kPrepPlainRef | kPrepS), kStepOnePushSelf, kPrepS},
        {"push.v other", var(VM_OP_PUSH, TARGET_OTHER, kPrepPlainRef | kPrepS), kStepOnePushOther, kPrepS},
        {"push.v global", var(VM_OP_PUSH, TARGET_GLOBAL, kPrepPlainRef | kPrepS), kStepOnePushGlobal, kPrepS},
        {"pushglb", var(VM_OP_PUSHG, TARGET_GLOBAL, kPrepPlainRef | kPrepS), kStepOnePushGlobal, kPrepS},
        {"push.v self of an element", var(VM_OP_PUSH, TARGET_SELF, kPrepIndexedRef | kPrepS), kStepOnePushSelfElement, kPrepS},
        {"push.v local[]", var(VM_OP_PUSH, TARGET_LOCAL, kPrepIndexedRef | kPrepA), kStepOnePushLocalElement, 3},
        {"pop.v.v local[]", var(VM_OP_POP, TARGET_LOCAL, kPrepIndexedRef | kPrepA), kStepOnePopLocalElement, 3},
        {"push.v global[]", var(VM_OP_PUSH, TARGET_GLOBAL, kPrepIndexedRef | kPrepS), kStepOnePushGlobalElement, kPrepS},
        {"pop.v.v self[]", var(VM_OP_POP, TARGET_SELF, kPrepIndexedRef | kPrepS), kStepOnePopSelfElement, kPrepS},
        {"push.v other[]", var(VM_OP_PUSH, TARGET_OTHER, kPrepIndexedRef | kPrepS), kPushSlot, 0},
        {"pop.v.v self", var(VM_OP_POP, TARGET_SELF, kPrepPlainRef | kPrepS), kStepOnePopSelf, kPrepS},
        {"pop.v.v other", var(VM_OP_POP, TARGET_OTHER, kPrepPlainRef | kPrepS), kStepOnePopOther, kPrepS},
        {"pop.v.v global", var(VM_OP_POP, TARGET_GLOBAL, kPrepPlainRef | kPrepS), kStepOnePopGlobal, kPrepS},
        {"pop.v.v into a built-in variable", var(VM_OP_POP, TARGET_SELF, kPrepPlainRef | 0), kPopSlot, 0},
        {"conv.i.v", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)); }, kStepOneConvIntValue, 0},
        {"conv.v.b", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL)); }, kStepOneConvValueBool, 0},
        {"conv.l.v", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE)); }, kStepOneConvInt64Value, 0},
        {"conv.s.v", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE)); }, kStepOneConvStringValue, 0},
        {"conv.v.s", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_STRING)); }, VM_OP_CONV & 0x1F, 0},
        {"push.s", [](Code& c) { c.PushS(3); }, kStepOnePushString, 3},
        {"b", [](Code& c) { c.Branch(VM_OP_B, 1); }, kStepOneBranch, 4},
        {"b out of the code", [](Code& c) { c.Branch(VM_OP_B, 2); }, VM_OP_B & 0x1F, 0},
        {"call.i of a built-in", [](Code& c) { c.Op(Word(VM_OP_CALL, VM_TYPE_INT32) | 2).Op(37); }, kStepOneCallBuiltin, 37},
        {"call.i of a script", [](Code& c) { c.Op(Word(VM_OP_CALL, VM_TYPE_INT32) | 2).Op(100003); }, kStepCallScript, 0},
        {"and.b.b", [](Code& c) { c.Op(Word(VM_OP_AND, VM_TYPE_BOOL, VM_TYPE_BOOL)); }, kStepOneBitOp, 0},
        {"xor.i.i", [](Code& c) { c.Op(Word(VM_OP_XOR, VM_TYPE_INT32, VM_TYPE_INT32)); }, kStepOneBitOp, 0},
        {"and.i.v", [](Code& c) { c.Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)); }, kStepOneBitOp, 0},
        {"and.v.v of the object layer", [](Code& c) { c.Op(Word(VM_OP_AND, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)); }, VM_OP_AND & 0x1F, 0},
        {"add.v.v", [](Code& c) { c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); }, kStepOneAdd, 0},
        {"sub.l.i", [](Code& c) { c.Op(Word(VM_OP_SUB, VM_TYPE_INT64, VM_TYPE_INT32)); }, kStepOneSub, 0},
        {"mul.d.v", [](Code& c) { c.Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); }, kStepOneMul, 0},
        {"mul.v.v of the object layer", [](Code& c) { c.Op(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1)); }, VM_OP_MUL & 0x1F, 0},
        {"mod.d.v", [](Code& c) { c.Op(Word(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); }, kStepOneDivision, 0},
        {"rem.i.i", [](Code& c) { c.Op(Word(VM_OP_REM, VM_TYPE_INT32, VM_TYPE_INT32)); }, kStepOneDivision, 0},
        {"shr.i.v logical", [](Code& c) { c.Op(Word(VM_OP_SHR, VM_TYPE_INT32, VM_TYPE_VARIABLE) | 0x8000); }, kStepOneShift, 0},
        {"neg.v.v", [](Code& c) { c.Op(Word(VM_OP_NEG, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE)); }, kStepOneNeg, 0},
        {"not.l.l", [](Code& c) { c.Op(Word(VM_OP_NOT, VM_TYPE_INT64, VM_TYPE_INT64)); }, kStepOneNot, 0},
        {"push.d", [](Code& c) { c.PushD(2.5); }, kStepOnePushWide, 0},
        {"push.l", [](Code& c) { c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(1).Op(2); }, kStepOnePushWide, 0},
        {"push.b", [](Code& c) { c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1); }, kStepOnePushInt, 1},
        {"bt", [](Code& c) { c.Branch(VM_OP_BT, 1); }, kStepOneBranchIf, 4},
        {"bf out of the code", [](Code& c) { c.Branch(VM_OP_BF, 2); }, VM_OP_BF & 0x1F, 0},
        {"exit", [](Code& c) { c.Op(Word(VM_OP_EXIT, VM_TYPE_INT32)); }, kStepOneExit, 0},
        {"pushenv", [](Code& c) { c.Branch(VM_OP_PUSHENV, 1); }, kStepOnePushEnv, 4},
        {"pushenv of a value", [](Code& c) { c.Branch(VM_OP_PUSHENV, 1); c.words[0] |= 0x00800000u; }, VM_OP_PUSHENV & 0x1F, 0},
        {"popenv", [](Code& c) { c.Branch(VM_OP_POPENV, 0); }, kStepOnePopEnv, 0},
        {"popenv leaving the block", [](Code& c) { c.Op(Word(VM_OP_POPENV, 0, 0xF) | 0x00F00000u); }, VM_OP_POPENV & 0x1F, 0},
        {"popenv out of the code", [](Code& c) { c.Branch(VM_OP_POPENV, 2); }, VM_OP_POPENV & 0x1F, 0},
        {"not.b.b", [](Code& c) { c.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL)); }, kStepOneNot, 0},
        {"set.i.v", [](Code& c) { c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 6)); }, kStepOneSetIntVar, 6},
        {"set.v.v", [](Code& c) { c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2)); }, kStepOneSetVarVar, 2},
        {"set.s.v", [](Code& c) { c.Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 2)); }, kStepOneSet, 2},
        {"set.v.v of another kind of comparison", [](Code& c) { c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 7)); }, VM_OP_SET & 0x1F, 0},
        {"conv.i.s", [](Code& c) { c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)); }, VM_OP_CONV & 0x1F, 0},
        {"popz.v", [](Code& c) { c.Op(Word(VM_OP_POPZ, VM_TYPE_VARIABLE)); }, kStepOnePopValue, 0},
        {"popz.i", [](Code& c) { c.Op(Word(VM_OP_POPZ, VM_TYPE_INT32)); }, kStepOnePopSmall, 0},
        {"popz.d", [](Code& c) { c.Op(Word(VM_OP_POPZ, VM_TYPE_DOUBLE)); }, VM_OP_POPZ & 0x1F, 0},
        {"dup.i 0", [](Code& c) { c.Op(Word(VM_OP_DUP, VM_TYPE_INT32)); }, VM_OP_DUP & 0x1F, 0},
        {"dup.v 0", [](Code& c) { c.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE)); }, kStepOneDupValue, 0},
        {"dup.i 1", [](Code& c) { c.Op(Word(VM_OP_DUP, VM_TYPE_INT32) | 1); }, VM_OP_DUP & 0x1F, 0},
        {"dup.v swapping", [](Code& c) { c.Op(Word(VM_OP_DUP, VM_TYPE_VARIABLE) | 0x0111); }, VM_OP_DUP & 0x1F, 0},
        {"pop.i.v local[]", [](Code& c) { c.Var(VM_OP_POP, VM_TYPE_INT32, VM_TYPE_VARIABLE, TARGET_LOCAL, kPrepIndexedRef | kPrepA); },
         kStepOnePopLocalElementOnTop, 3},
        {"pop.i.v self[]", [](Code& c) { c.Var(VM_OP_POP, VM_TYPE_INT32, VM_TYPE_VARIABLE, TARGET_SELF, kPrepIndexedRef | kPrepS); },
         kStepOnePopSelfElementOnTop, kPrepS},
        {"pop.i.v global[] clearing the configurable bit",
         [](Code& c) { c.Var(VM_OP_POP, VM_TYPE_INT32, VM_TYPE_VARIABLE, TARGET_GLOBAL, kPrepIndexedRef | (1u << 28) | kPrepS); },
         kPopSlot, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.build(c);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        const VMStep& step = p->steps[0];
        EXPECT_EQ(step.label, k.label);
        EXPECT_EQ(step.span, c.words.size() * 4) << "a single instruction's own length";
        if (k.label == kStepOnePushInt || k.label == kStepOnePushString) {
            EXPECT_EQ(step.constant, k.operand);
        } else if (k.label == kStepOneCallBuiltin) {
            EXPECT_EQ(step.constant, k.operand);
            EXPECT_EQ(step.target, 2) << "the count of arguments";
        } else if (k.label == kStepOneBranch || k.label == kStepOneBranchIf || k.label == kStepOnePushEnv ||
                   k.label == kStepOnePopEnv) {
            EXPECT_EQ(step.target, k.operand);
        } else if (k.label == kStepOneBitOp) {
            EXPECT_EQ(step.op[0], (c.words[0] >> 24) & 0x1F);
        } else if (k.label == kStepOneSetIntVar || k.label == kStepOneSetVarVar || k.label == kStepOneSet) {
            EXPECT_EQ(step.comparison, k.operand);
        } else if (k.label == kStepOnePushLocal || k.label == kStepOnePopLocal || k.label == kStepOnePushLocalElement ||
                   k.label == kStepOnePopLocalElement) {
            EXPECT_EQ(step.local[0], k.operand);
        } else if ((k.label >= kStepOnePushSelf && k.label <= kStepOnePopGlobal) ||
                   (k.label >= kStepOnePushSelfElement && k.label <= kStepOnePopGlobalElement)) {
            EXPECT_EQ(step.variable, k.operand);
        }
        VM_FreePrepared(p);
    }
}

// argument0..15 and argument[] read through self, other and the built-in scope read the running frame alike: each
// read is prepared to take its argument straight from the frame, alone or at the head of a run; through the
// global object, or with an index on the numbered ones, they are no argument reads.
TEST(VmPrepare, ArgumentsAreReadFromTheFrameThroughEveryScope) {
    const bool added = g_Script.variables.builtinCount == 0;
    ASSERT_TRUE(added) << "the test numbers its own built-in variables";
    const auto none = [](CInstance*, int32_t, RValue*) { return false; };
    Variable_BuiltIn_Add("argument", none, nullptr);
    Variable_BuiltIn_Add("argument0", none, nullptr);
    Variable_BuiltIn_Add("argument1", none, nullptr);
    struct Case {
        const char* name;
        uint32_t op;
        int32_t target;
        uint32_t ref;
        bool thenConstantOp;  // push.e 3; add.i.v after it
        uint8_t label;
        uint8_t argument;  // 1 + the argument read, for the numbered ones
    };
    const uint32_t kPush = VM_OP_PUSH, kPushB = VM_OP_PUSHB;
    const Case cases[] = {
        {"self", kPush, TARGET_SELF, kPrepPlainRef | 2, false, kStepOnePushArgument, 2},
        {"other", kPush, TARGET_OTHER, kPrepPlainRef | 2, false, kStepOnePushArgument, 2},
        {"built-in scope", kPush, TARGET_BUILTIN, kPrepPlainRef | 1, false, kStepOnePushArgument, 1},
        {"pushbltn", kPushB, TARGET_BUILTIN, kPrepPlainRef | 1, false, kStepOnePushArgument, 1},
        {"global", kPush, TARGET_GLOBAL, kPrepPlainRef | 1, false, VM_OP_PUSH & 0x1F, 0},
        {"other, with a constant", kPush, TARGET_OTHER, kPrepPlainRef | 2, true, kStepPushBuiltin_PushInt_ArithIV, 2},
        {"built-in scope, with a constant", kPush, TARGET_BUILTIN, kPrepPlainRef | 1, true, kStepPushBuiltin_PushInt_ArithIV, 1},
        {"self[]", kPush, TARGET_SELF, kPrepIndexedRef | 0, false, kStepOnePushArgumentElement, 0},
        {"other[]", kPush, TARGET_OTHER, kPrepIndexedRef | 0, false, kStepOnePushArgumentElement, 0},
        {"built-in scope[]", kPush, TARGET_BUILTIN, kPrepIndexedRef | 0, false, kStepOnePushArgumentElement, 0},
        {"global[]", kPush, TARGET_GLOBAL, kPrepIndexedRef | 0, false, VM_OP_PUSH & 0x1F, 0},
        {"an element of a numbered one", kPush, TARGET_OTHER, kPrepIndexedRef | 1, false, VM_OP_PUSH & 0x1F, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        c.Var(k.op, VM_TYPE_VARIABLE, 0, k.target, k.ref);
        if (k.thenConstantOp) c.Op(Word(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, 0, 3)).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[0].label, k.label);
        if (k.argument) { EXPECT_EQ(p->steps[0].local[0], k.argument); }
        VM_FreePrepared(p);
    }
    Variable_BuiltIn_Free();
}

// An expression of int32 constants the handlers would compute without fail is one step that pushes its value:
// add, sub, mul, and, or and xor, wrapping as int32 entries do; a division, a shift or an operand of another
// type ends it.
TEST(VmPrepare, ExpressionsOfConstantsAreFolded) {
    struct Case {
        const char* name;
        std::function<void(Code&)> build;
        bool folded;
        int32_t value;
        int32_t span;  // bytes the folded step covers
    };
    const auto op = [](uint32_t opcode) { return Word(opcode, VM_TYPE_INT32, VM_TYPE_INT32); };
    const Case cases[] = {
        {"an element's index (1, 2)", [&](Code& c) { c.PushI(1); PushInt(c, 32000); c.Op(op(VM_OP_MUL)).PushI(2).Op(op(VM_OP_ADD)); },
         true, 32002, 24},
        {"a sum that wraps", [&](Code& c) { PushInt(c, 0x7FFFFFFF); c.PushI(1).Op(op(VM_OP_ADD)); }, true, INT32_MIN, 16},
        {"and, or, xor, sub", [&](Code& c) {
             c.PushI(175).PushI(3).Op(op(VM_OP_AND)).PushI(8).Op(op(VM_OP_OR)).PushI(1).Op(op(VM_OP_XOR)).PushI(20).Op(op(VM_OP_SUB));
         }, true, -10, 36},
        {"stops before a division", [&](Code& c) { c.PushI(6).PushI(3).Op(op(VM_OP_MUL)).PushI(2).Op(op(VM_OP_DIV)); }, true, 18, 12},
        {"a division alone", [&](Code& c) { c.PushI(6).PushI(0).Op(op(VM_OP_DIV)); }, false, 0, 0},
        {"a shift", [&](Code& c) { c.PushI(5).PushI(1).Op(op(VM_OP_SHR)); }, false, 0, 0},
        {"an int32 with a value", [&](Code& c) { c.PushI(5).PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)); }, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.build(c);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[0].label == kStepPushInt_Folded, k.folded);
        if (k.folded) {
            EXPECT_EQ(p->steps[0].constant, k.value);
            EXPECT_EQ(p->steps[0].span, k.span);
        }
        VM_FreePrepared(p);
    }
}

// A call of a script by number gets a step of its own, which keeps the script's number and the count of
// arguments; calls of built-ins and of extension functions do not, nor script_execute without an id (its own
// single step takes it with one). A value returned (ret.v) gets one too, other returns do not.
TEST(VmPrepare, ScriptCallsAndValueReturnsGetStepsOfTheirOwn) {
    struct Case {
        uint32_t id;
        uint32_t count;
        bool script;
    };
    const Case calls[] = {{100000, 0, true}, {100003, 2, true}, {499998, 65535, true},
                          {99999, 1, false}, {499999, 0, false}, {499999, 1, false}, {499999, 17, false},
                          {500000, 0, false}};
    for (const Case& k : calls) {
        SCOPED_TRACE(k.id);
        Code c;
        c.Op(Word(VM_OP_CALL, VM_TYPE_INT32) | k.count).Op(k.id);
        c.Op(Word(VM_OP_RET, VM_TYPE_VARIABLE)).Op(Word(VM_OP_RET, VM_TYPE_INT32)).Op(Word(VM_OP_EXIT, VM_TYPE_INT32));
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(RunOrSlot(p, 0), k.script ? static_cast<uint32_t>(kStepCallScript) : VM_OP_CALL & 0x1F);
        EXPECT_EQ(p->steps[0].span, 8);
        if (k.script) {
            EXPECT_EQ(p->steps[0].constant, static_cast<int32_t>(k.id - 100000));
            EXPECT_EQ(p->steps[0].target, static_cast<int32_t>(k.count));
        }
        if (k.id == 499999) {
            EXPECT_EQ(p->steps[0].label == kStepOneExecuteScript, k.count > 0);
            if (k.count) {
                EXPECT_EQ(p->steps[0].target, static_cast<int32_t>(k.count));
            }
        }
        EXPECT_EQ(p->steps[2].label, kStepReturnValue);
        EXPECT_EQ(p->steps[3].label, VM_OP_RET & 0x1F);
        EXPECT_EQ(p->steps[4].label, kStepOneExit);
        VM_FreePrepared(p);
    }
}

// A compare of two entries that can hold numbers followed by a branch is fused whatever pushed its
// operands; other compares and other following instructions are not.
TEST(VmPrepare, CompareAndBranchIsMarkedOnTheCompare) {
    struct Case {
        uint32_t types;  // first data type, second data type
        uint32_t comparison;
        uint32_t next;  // the following word's opcode
        bool fused;
    };
    const Case cases[] = {
        {VM_TYPE_INT32 | VM_TYPE_VARIABLE << 4, 1, VM_OP_BF, true},   {VM_TYPE_DOUBLE | VM_TYPE_VARIABLE << 4, 6, VM_OP_BT, true},
        {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, 3, VM_OP_BF, true}, {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, 3, VM_OP_B, false},
        {VM_TYPE_INT32 | VM_TYPE_INT32 << 4, 1, VM_OP_BF, true},       {VM_TYPE_STRING | VM_TYPE_VARIABLE << 4, 1, VM_OP_BF, false},
        {VM_TYPE_INT64 | VM_TYPE_DOUBLE << 4, 2, VM_OP_BT, true},      {VM_TYPE_BOOL | VM_TYPE_VARIABLE << 4, 1, VM_OP_BF, false},
        {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, 0, VM_OP_BF, false}, {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, 7, VM_OP_BT, false},
        {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, 1, VM_OP_POPZ, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "types " << k.types << " comparison " << k.comparison << " then " << k.next);
        std::vector<uint32_t> words = {Word(VM_OP_SET, k.types & 0xF, k.types >> 4, k.comparison), k.next << 24 | 0x7FFFFFu};
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(words.data()), 8);
        EXPECT_EQ(RunOrSlot(p, 0), k.fused ? static_cast<uint32_t>(kStepSet_Branch) : (VM_OP_SET & 0x1Fu));
        EXPECT_EQ(p->steps[0].length, 4);
        EXPECT_EQ(p->steps[0].span, k.fused ? 8 : 4);
        VM_FreePrepared(p);
    }
    // A branch to the code's end is fused too; one that leaves the code elsewhere, or lands inside an
    // instruction cut off by its end, is left to its own step.
    struct TargetCase {
        uint32_t offset;
        int32_t size;
        bool fused;
    };
    for (TargetCase t : {TargetCase{1u, 8, true}, {2u, 8, false}, {0x7FFFFEu, 8, false}, {1u, 12, false}}) {
        SCOPED_TRACE(testing::Message() << "branch offset " << t.offset << " in " << t.size << " bytes");
        std::vector<uint32_t> words = {Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1), VM_OP_BF << 24 | t.offset,
                                       Word(VM_OP_PUSH, VM_TYPE_DOUBLE)};
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(words.data()), t.size);
        EXPECT_EQ(RunOrSlot(p, 0), t.fused ? static_cast<uint32_t>(kStepSet_Branch) : (VM_OP_SET & 0x1Fu));
        VM_FreePrepared(p);
    }
}

// Runs that end in a store take the unconditional branch after them, with its target resolved; others
// leave it to its own step. Each step records the slot numbers of the locals of its run.
TEST(VmPrepare, RunsTakeTheBranchAfterThem) {
    struct Case {
        const char* name;
        std::function<void(Code&)> build;
        bool thenBranch;
        std::vector<uint8_t> locals;
    };
    const Case cases[] = {
        {"sum of locals", [](Code& c) { SumBody(c); }, true, {0, 1, 0}},
        {"increment", [](Code& c) { PushLocal(c, kPrepT); c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)); PopLocal(c, kPrepI); }, true, {2, 1}},
        {"element write",
         [](Code& c) {
             WriteElement(c, kPrepT);
         },
         true, {2, 3}},
        {"element read", [](Code& c) {
             ReadElement(c, kPrepT);
         },
         false, {2, 3}},
        {"local times a double", [](Code& c) { PushLocal(c, kPrepA); c.PushD(1).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)); }, false, {3}},
    };
    for (const Case& k : cases) {
        // The branch goes to the second word, to the code's end, before the code or past its end.
        for (auto [after, target] : {std::pair{VM_OP_B, 1}, {VM_OP_BF, 1}, {VM_OP_B, -1}, {VM_OP_B, -3}, {VM_OP_B, 100}}) {
            SCOPED_TRACE(testing::Message() << k.name << ", then opcode " << after << " to word " << target);
            Code c;
            c.Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE)).Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE));  // the branch's target
            k.build(c);
            const int32_t at = static_cast<int32_t>(c.Here());
            const int32_t to = target == -1 ? at + 1 : target;  // -1: the end, just past the branch
            c.Branch(after, to);
            VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
            const VMStep& step = p->steps[2];
            ASSERT_GE(step.label, kStepFirstSuper);
            EXPECT_EQ(step.span, 4 * (at - 2)) << "the run's own words";
            const bool taken = k.thenBranch && after == VM_OP_B && (target == 1 || target == -1);
            EXPECT_EQ((step.flags & kStepThenBranch) != 0, taken);
            if (taken) {
                EXPECT_EQ(step.target, 4 * to);
            }
            for (size_t i = 0; i < k.locals.size(); i++) EXPECT_EQ(step.local[i], k.locals[i]) << "local " << i;
            VM_FreePrepared(p);
        }
    }
}

TEST(VmPrepare, InstructionsRunningPastTheEndEndTheCode) {
    struct Case {
        std::vector<uint32_t> words;
        int32_t size;  // bytes given to the preparer
        std::vector<uint8_t> lengths;
    };
    const Case cases[] = {
        {{Word(VM_OP_PUSH, VM_TYPE_DOUBLE), Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE)}, 8, {0, 4}},  // the double's second half is missing
        // Word 0 is a double push without the operand bit: its handler would read 8 bytes the form does not
        // carry, so it is no instruction, wherever it stands.
        {{Word(VM_OP_PUSH, VM_TYPE_DOUBLE), 0, Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE)}, 12, {12, 0, 4}},
        {{Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE), Word(VM_OP_CALL, VM_TYPE_INT32) & ~0x40000000u, Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE)}, 12, {4, 0, 4}},
        {{Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE), Word(VM_OP_PUSH, VM_TYPE_INT32)}, 8, {4, 0}},
        {{Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE), 0}, 6, {4, 0}},  // a partial last word
        {{}, 0, {}},
    };
    for (const Case& k : cases) {
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(k.words.data()), k.size);
        ASSERT_EQ(p->count, static_cast<int32_t>(k.lengths.size()));
        for (size_t i = 0; i < k.lengths.size(); i++) EXPECT_EQ(p->steps[i].length, k.lengths[i]) << "word " << i;
        VM_FreePrepared(p);
    }
}

// 8-byte constants where the code ends: the last instruction, cut off by the end, and read as words of their own
// by a branch into their operand (whose own operand may then run past the end). Each code runs from a block of
// exactly its size, prepared and word by word, and gives the same result; the sanitizer build sees any byte read
// past the block.
TEST(VmPrepare, WideConstantsAtTheCodesEndGiveWhatSingleStepsGive) {
    const auto wide = [](uint32_t type, uint64_t bits) {
        return std::vector<uint32_t>{Word(VM_OP_PUSH, type), static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    };
    const auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const uint32_t pushi9 = Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 9), pushd = Word(VM_OP_PUSH, VM_TYPE_DOUBLE);
    const auto branchTo = [](int32_t word) { return std::vector<uint32_t>{VM_OP_B << 24 | static_cast<uint32_t>(word)}; };
    const double twoAndAHalf = 2.5;
    uint64_t bits;
    memcpy(&bits, &twoAndAHalf, 8);
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        int32_t cut = 0;  // bytes left off the end of the last word
    };
    const Case cases[] = {
        {"push.d last", wide(VM_TYPE_DOUBLE, bits)},
        {"push.l last", wide(VM_TYPE_INT64, (uint64_t{1} << 40) + 3)},
        {"push.l, conv.l.v last", join({wide(VM_TYPE_INT64, 7), {Word(VM_OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE)}})},
        {"two pushes, add.d.d", join({wide(VM_TYPE_DOUBLE, bits), wide(VM_TYPE_DOUBLE, bits), {Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE)}})},
        {"push.d cut off by the end", wide(VM_TYPE_DOUBLE, bits), 2},
        {"push.d whose last word is cut off", wide(VM_TYPE_DOUBLE, bits), 4},
        {"a branch into the high half", join({branchTo(3), {pushd, 0, pushi9}})},
        {"a branch into the low half, a push.d running past the end", join({branchTo(2), {pushd, pushd, 0}})},
        {"a branch into the low half, a push.d ending with the code", join({branchTo(2), {pushd, pushd, 0, 0}})},
        {"a wide push after a partial word", join({{pushi9}, wide(VM_TYPE_INT64, 5)}), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int32_t size = static_cast<int32_t>(k.words.size() * 4) - k.cut;
        std::string outcome[2];
        for (int32_t singleSteps : {1, 0}) {
            std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(size)]);
            memcpy(block.get(), k.words.data(), static_cast<size_t>(size));
            VMCodeView view{};
            view.bytes = block.get();
            view.size = size;
            view.name = "wide";
            RValue result{};
            RValue_SetUndefined(&result);
            g_Script.run.debuggerConnected = singleSteps;
            VM_RunView(view, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
            g_Script.run.debuggerConnected = 0;
            outcome[singleSteps] = PrepareShow(&result);
            RValue_Free(&result);
        }
        EXPECT_EQ(outcome[0], outcome[1]);
    }
    // The constant is decoded into the step, its bytes as the code holds them.
    VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(cases[1].words.data()), 12);
    EXPECT_EQ(p->steps[0].label, kStepOnePushWide);
    uint64_t decoded;
    memcpy(&decoded, p->steps[0].wide, 8);
    EXPECT_EQ(decoded, (uint64_t{1} << 40) + 3);
    VM_FreePrepared(p);
}

// A code object keeps its prepared form from the first run on and drops it with its buffer.
TEST(VmPrepare, BufferKeepsItsPreparedForm) {
    Code c;
    c.PushD(4).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    VMBuffer buffer(reinterpret_cast<uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
    VMCodeView view{};
    view.buffer = &buffer;
    view.bytes = buffer.data;
    view.size = buffer.size;
    view.name = "csl_test";
    RValue result{};
    VM_RunView(view, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(result.val.real, 4.0);
    ASSERT_NE(buffer.prepared, nullptr);
    VMPrepared* first = buffer.prepared;
    VM_RunView(view, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(buffer.prepared, first) << "made once";
    EXPECT_EQ(result.val.real, 4.0);
}

// x = x <op> constant for a variable of self, other or the global object (one run that finds the variable once):
// against single steps for each operation over a real, an int32, a small and a wide int64 (which a product
// wraps), a text and a bool, and over a variable that turns int64 and then real partway, so that the same
// instructions meet each kind; the run is picked only where the pop stores into the variable pushed.
TEST(VmPrepare, VariableWithAConstantStoredBackGivesWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    KXObjectBase* const savedGlobal = g_Script.globals.GlobalObject;
    g_Script.globals.GlobalObject = KXObjectBase_Alloc(kLocals, static_cast<int32_t>(VALUE_UNSET));
    const auto var = [](Code& c, uint32_t opcode, int32_t target, int32_t id = kPrepS) {
        c.Var(opcode, VM_TYPE_VARIABLE, opcode == VM_OP_POP ? uint32_t{VM_TYPE_VARIABLE} : 0u, target,
              kPrepPlainRef | static_cast<uint32_t>(id));
    };
    const int32_t targets[] = {TARGET_SELF, TARGET_OTHER, TARGET_GLOBAL};
    const struct {
        uint32_t op;
        int32_t k;
    } ops[] = {{VM_OP_ADD, 3},    {VM_OP_SUB, 1}, {VM_OP_MUL, 30000}, {VM_OP_AND, 1023}, {VM_OP_OR, 4}, {VM_OP_XOR, -1},
               {VM_OP_SHL, 3},    {VM_OP_SHR, 1}, {VM_OP_DIV, 2},     {VM_OP_REM, 0},    {VM_OP_MOD, 3}};
    const struct {
        OpKind kind;
        int16_t v;
        bool changing;
    } starts[] = {{kOpReal, 7, false}, {kOpInt32, 5, false}, {kOpInt64, 9, false}, {kOpWide, 3, false},
                  {kOpText, 4, false}, {kOpBool, 1, false},  {kOpReal, 7, true},   {kOpInt32, 5, true}};
    for (const int32_t target : targets) {
        for (const auto& o : ops) {
            for (const auto& s : starts) {
                Program program{"stored back", [&](Code& c) {
                    c.PushI(s.v).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    c.PushI(static_cast<int16_t>(s.kind)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                    Call(c, kindOf, 2);
                    var(c, VM_OP_POP, target);
                    Loop(c, 24, 1, VM_OP_BF, [&](Code& b) {
                        var(b, VM_OP_PUSH, target);
                        PushInt(b, o.k);
                        b.Op(Word(o.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                        var(b, VM_OP_POP, target);
                        if (!s.changing) return;
                        // on the 4th pass the variable turns int64, on the 12th real
                        for (const auto& [at, type] : {std::pair{4, VM_TYPE_INT64}, std::pair{12, VM_TYPE_DOUBLE}}) {
                            PushLocal(b, kPrepI);
                            PushInt(b, at);
                            b.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
                            const size_t skip = b.Here();
                            b.Branch(VM_OP_BF, 0);
                            var(b, VM_OP_PUSH, target);
                            b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, type)).Op(Word(VM_OP_CONV, type, VM_TYPE_VARIABLE));
                            var(b, VM_OP_POP, target);
                            b.Patch(skip, static_cast<int32_t>(b.Here()));
                        }
                    });
                    var(c, VM_OP_PUSH, target);
                }};
                program.withSelf = target != TARGET_GLOBAL;
                SCOPED_TRACE(testing::Message() << "target " << target << " op " << o.op << " by " << o.k << " over kind "
                                                << s.kind << (s.changing ? ", changing" : ""));
                ExpectPreparedAsSingleSteps(program);
            }
        }
    }
    KXObjectBase_Free(g_Script.globals.GlobalObject);
    g_Script.globals.GlobalObject = savedGlobal;

    struct Case {
        const char* name;
        int32_t pushTarget, popTarget, popId;
        uint32_t push;
        uint8_t label;
    };
    const Case cases[] = {
        {"self", TARGET_SELF, TARGET_SELF, kPrepS, VM_OP_PUSH, kStepPushVar_PushInt_ArithIV_PopVar},
        {"other", TARGET_OTHER, TARGET_OTHER, kPrepS, VM_OP_PUSH, kStepPushVar_PushInt_ArithIV_PopVar},
        {"global", TARGET_GLOBAL, TARGET_GLOBAL, kPrepS, VM_OP_PUSH, kStepPushVar_PushInt_ArithIV_PopVar},
        {"into another variable", TARGET_GLOBAL, TARGET_GLOBAL, kPrepI, VM_OP_PUSH, kStepPushVar_PushInt_ArithIV},
        {"into the same number of another instance", TARGET_SELF, TARGET_OTHER, kPrepS, VM_OP_PUSH, kStepPushVar_PushInt_ArithIV},
        {"read by pushglb", TARGET_GLOBAL, TARGET_GLOBAL, kPrepS, VM_OP_PUSHG, kStepPushVar_PushInt_ArithIV},
    };
    for (const Case& k : cases) {
        Code c;
        var(c, k.push, k.pushTarget);
        PushInt(c, 5);
        c.Op(Word(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        var(c, VM_OP_POP, k.popTarget, k.popId);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[0].label, k.label) << k.name;
        VM_FreePrepared(p);
    }
}

}  // namespace

// A comparison of numbers whose outcome goes into a local as a bool is one step; kept in another form, or
// compared as texts, it is not.
TEST(VmPrepare, ComparisonKeptInALocalIsMarkedOnTheCompare) {
    struct Case {
        uint32_t setTypes;  // first data type, second data type
        uint32_t convTo;
        bool fused;
    };
    const Case cases[] = {
        {VM_TYPE_INT32 | VM_TYPE_VARIABLE << 4, VM_TYPE_VARIABLE, true},
        {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, VM_TYPE_VARIABLE, true},
        {VM_TYPE_VARIABLE | VM_TYPE_VARIABLE << 4, VM_TYPE_INT32, false},
        {VM_TYPE_STRING | VM_TYPE_VARIABLE << 4, VM_TYPE_VARIABLE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "types " << k.setTypes << " to " << k.convTo);
        Code c;
        c.Op(Word(VM_OP_SET, k.setTypes & 0xF, k.setTypes >> 4, 1)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, k.convTo));
        PopLocal(c, kPrepT);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(RunOrSlot(p, 0), k.fused ? static_cast<uint32_t>(kStepSet_ConvBV_PopLocal) : (VM_OP_SET & 0x1Fu));
        EXPECT_EQ(p->steps[0].span, k.fused ? 16 : 4);
        VM_FreePrepared(p);
    }
}

// A comparison kept in a local by pop.v.b (as the compiler stores a condition) runs in the rows that keep it by
// conv.b.v and pop.v.v: of two locals, a local and a constant, a local and a text constant, and any two entries.
// Into a local holding a real, nothing and a text (which the rows leave to the single steps), with the compared
// local changing kind partway, against single steps; and each is marked on its first push.
TEST(VmPrepare, ComparisonsKeptByTheirTypedPopGiveWhatSingleStepsGive) {
    const ScriptLoadedState saved = g_Script.loaded;
    const char* const texts[] = {"kiwi"};
    Script_SetStringTable(texts, 1);
    const auto keep = [](Code& c) { c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_BOOL, TARGET_LOCAL, kPrepPlainRef | kPrepT); };
    struct Case {
        const char* name;
        std::function<void(Code&)> compare;  // the comparison, its operands pushed
        uint8_t row;
        uint8_t span;  // the run's bytes, the pop.v.b included
        int32_t at = 0;  // the word it starts at
    };
    const Case cases[] = {
        {"two locals", [](Code& c) { PushLocal(c, kPrepI); PushLocal(c, kPrepS); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2)); },
         kStepPushLocal_PushLocal_Set_ConvBV_PopLocal, 28},
        {"a local and a constant", [](Code& c) { PushLocal(c, kPrepI); c.PushI(2).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 5)); },
         kStepPushLocal_PushInt_SetIV_ConvBV_PopLocal, 24},
        {"a local and a text constant", [](Code& c) { PushLocal(c, kPrepS); c.PushS(0).Op(Word(VM_OP_SET, VM_TYPE_STRING, VM_TYPE_VARIABLE, 3)); },
         kStepPushLocal_PushString_Set_ConvBV_PopLocal, 28},
        {"two entries", [](Code& c) { c.PushI(1); PushLocal(c, kPrepI); c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_INT32, 1)); },
         kStepSet_ConvBV_PopLocal, 12, 3},
    };
    for (const Case& k : cases) {
        for (const JoinStart old : {kJoinReal, kJoinUnset, kJoinText}) {
            Program program{k.name, [&k, &keep, old](Code& c) {
                StartLocal(c, kPrepT, old, 3);
                PrepareSetReal(c, kB, 0);
                PrepareSetReal(c, kPrepS, 2);
                // the compared local a real, then a text from the third pass on
                Loop(c, 5, 1, VM_OP_BF, [&](Code& b) {
                    PushLocal(b, kPrepI);
                    PushInt(b, 2);
                    b.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 5));
                    const size_t skip = b.Here();
                    b.Branch(VM_OP_BF, 0);
                    SetText(b, kPrepS, 4);
                    b.Patch(skip, static_cast<int32_t>(b.Here()));
                    k.compare(b);
                    keep(b);
                    PushLocal(b, kPrepT);
                    PushLocal(b, kB);
                    b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                    PopLocal(b, kB);
                });
                PrepareSetReal(c, kPrepS, 1);
                PushLocal(c, kB);
            }};
            SCOPED_TRACE(testing::Message() << k.name << " over " << old);
            ExpectPreparedAsSingleSteps(program);
        }
        Code c;
        k.compare(c);
        keep(c);
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[k.at].label, k.row) << k.name;
        EXPECT_EQ(p->steps[k.at].span, k.span) << k.name;
        EXPECT_EQ(p->steps[k.at].op[1], 1) << k.name;
        VM_FreePrepared(p);
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
}

// A value with a constant and a folded constant expression take the ret.v after them into their run; a
// ret.v of another type, or none, stays a step of its own.
TEST(VmPrepare, ValuesReturnedAtOnceTakeTheirReturnIntoTheRun) {
    const auto withConstant = [](Code& c) { PushInt(c, 1023); c.Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE)); };
    const auto folded = [](Code& c) {
        PushInt(c, 3);
        c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PushInt(c, 1023);
        c.Op(Word(VM_OP_AND, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    };
    struct Case {
        const char* name;
        std::function<void(Code&)> run;
        uint32_t ret;  // the word after the run, 0 for none
        uint8_t label, span, flags;
    };
    const Case cases[] = {
        {"value with a constant, ret.v", withConstant, Word(VM_OP_RET, VM_TYPE_VARIABLE), kStepPushInt_ArithIV, 16, kStepThenReturn},
        {"value with a constant, ret.i", withConstant, Word(VM_OP_RET, VM_TYPE_INT32), kStepPushInt_ArithIV, 12, 0},
        {"value with a constant, then other code", withConstant, 0, kStepPushInt_ArithIV, 12, 0},
        {"folded constant, ret.v", folded, Word(VM_OP_RET, VM_TYPE_VARIABLE), kStepPushInt_ConvIV, 28, kStepThenReturn},
        {"folded constant, popz.v", folded, Word(VM_OP_POPZ, VM_TYPE_VARIABLE), kStepPushInt_ConvIV, 24, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.run(c);
        if (k.ret) c.Op(k.ret);
        c.PushD(1);  // code goes on after it
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        EXPECT_EQ(p->steps[0].label, k.label);
        EXPECT_EQ(p->steps[0].span, k.span);
        EXPECT_EQ(p->steps[0].flags, k.flags);
        VM_FreePrepared(p);
    }
}

// A 2-D element's index packed from its row and column (each a local's int32 or a constant) as compiled,
// read and written in a loop, on an array of a local, of self or of the global object, against the word-by-word
// loop: parts of every kind, a real truncated, negative parts, a column past a row's end, parts whose product
// wraps, and a local that holds no array.
namespace {
void SetPart(Code& c, int32_t kindOf, int32_t id, OpKind kind, double v) {
    if (kind != kOpReal) return SetKind(c, kindOf, id, kind, static_cast<int16_t>(v));
    c.PushD(v).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    PopLocal(c, id);
}
}  // namespace

TEST(VmPrepare, PackedTwoDimensionalIndexesGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Part {
        OpKind kind;
        double v;
    };
    const Part parts[][2] = {
        {{kOpReal, 1}, {kOpReal, 2}},     {{kOpInt32, 2}, {kOpInt32, 0}},  {{kOpReal, 1.75}, {kOpReal, 0.5}},
        {{kOpReal, -1}, {kOpReal, 1}},    {{kOpReal, 0}, {kOpReal, -2}},   {{kOpReal, 0}, {kOpReal, 32001}},
        {{kOpReal, 67109}, {kOpReal, 3}}, {{kOpReal, 3e9}, {kOpReal, 1}},  {{kOpInt64, 1}, {kOpReal, 1}},
        {{kOpReal, 1}, {kOpBool, 1}},     {{kOpText, 1}, {kOpReal, 1}},    {{kOpReal, 1}, {kOpText, 2}},
        {{kOpReal, 3}, {kOpReal, 0}},     {{kOpReal, 1}, {kOpReal, 5}},
    };
    enum Form { kTwoLocals, kConstantColumn, kConstantRow };
    struct Scope {
        int32_t target, id;
    };
    std::vector<Program> programs;
    for (const Scope scope : {Scope{TARGET_LOCAL, kPrepA}, {TARGET_SELF, kPrepI}, {TARGET_GLOBAL, kPrepA}}) {
        for (const Form form : {kTwoLocals, kConstantColumn, kConstantRow}) {
            for (const auto& p : parts) {
                const Part row = p[0], column = p[1];
                const auto element = [scope](Code& c, uint32_t op) {
                    if (op == VM_OP_PUSH) c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, scope.target, kPrepIndexedRef | scope.id);
                    else c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, scope.target, kPrepIndexedRef | scope.id);
                };
                Program program{"a packed 2-D index", [=](Code& c) {
                    // a 3 x 3 grid: [r, c] = 10 r + c
                    for (int16_t r = 0; r < 3; r++) {
                        for (int16_t k = 0; k < 3; k++) {
                            c.PushI(static_cast<int16_t>(10 * r + k)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                            PushInt(c, r * 32000 + k);
                            element(c, VM_OP_POP);
                        }
                    }
                    SetPart(c, kindOf, kPrepT, row.kind, row.v);
                    SetPart(c, kindOf, kB, column.kind, column.v);
                    PrepareSetReal(c, kPrepS, 0);
                    const int32_t r = form == kConstantRow ? 0 : kPrepT, k = form == kConstantColumn ? 0 : kB;
                    Loop(c, 3, 1, VM_OP_BF, [=](Code& b) {
                        PushLocal(b, kPrepS);
                        PackedIndex(b, r, k);
                        element(b, VM_OP_PUSH);
                        b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                        PopLocal(b, kPrepS);
                        PushLocal(b, kPrepI, false);
                        PackedIndex(b, r, k);
                        element(b, VM_OP_POP);
                    });
                    c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, scope.target, kPrepPlainRef | scope.id);
                    PopLocal(c, kPrepU);
                    PushLocal(c, kPrepS);
                }};
                program.withSelf = scope.target == TARGET_SELF;
                programs.push_back(program);
            }
        }
    }
    // a local holding a number where the array was: the element's read and write are refused
    programs.push_back({"a packed index into a number", [](Code& c) {
        PrepareSetReal(c, kPrepA, 4);
        PrepareSetReal(c, kPrepT, 1);
        PrepareSetReal(c, kB, 1);
        PackedIndex(c, kPrepT, kB);
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPrepIndexedRef | kPrepA);
    }});
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ExpectPreparedAsSingleSteps(program);
    }
}

// Indexes for the element tests, t holding them (SetIndexLocal): past either end of five elements, not whole, a
// text, an int64, an int32 and one beyond 32 bits.
constexpr std::pair<OpKind, double> kElementIndexes[] = {{kOpWide, -1.0}, {kOpWide, 7.0}, {kOpWide, 1.5}, {kOpText, 1.0},
                                                         {kOpInt64, 3.0}, {kOpInt32, 1.0}, {kOpWide, 3.0e9}};
// t set to `index` of the kind given (kOpWide: a real made from a double); kOpReal leaves t as it is.
void SetIndexLocal(Code& c, int32_t kindOf, OpKind kind, double index) {
    if (kind == kOpWide) {
        c.PushD(index).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        PopLocal(c, kPrepT);
    } else if (kind != kOpReal) {
        SetKind(c, kindOf, kPrepT, kind, static_cast<int16_t>(index));
    }
}

// a[j] = j + 1 for j in 0..4 (the local array a, written through the locals u and t), a[2] of the kind given.
void FillFiveElements(Code& c, int32_t kindOf, OpKind middle) {
    for (int16_t j = 0; j < 5; j++) {
        SetKind(c, kindOf, kPrepU, j == 2 ? middle : kOpReal, static_cast<int16_t>(j + 1));
        PushLocal(c, kPrepU);
        PrepareSetReal(c, kPrepT, j);
        WriteElement(c, kPrepT);
    }
}

// s = s op a[i] in a loop, on sums and elements of every kind, indexes out of the array or not whole numbers, and
// the index itself as the sum (i = i + a[i]), against single steps.
TEST(VmPrepare, ElementsAddedIntoALocalGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Case {
        uint32_t op;
        OpKind sum, element;  // the sum's kind before the loop, a[2]'s kind
        int32_t into = kPrepS;
        // where not kOpReal, the index is kPrepT holding `index`: of this kind, or a real from a double for kOpWide
        OpKind indexKind = kOpReal;
        double index = 0;
    };
    std::vector<Case> cases;
    for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL})
        for (OpKind sum : {kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText})
            for (OpKind element : {kOpReal, kOpInt32, kOpInt64, kOpText}) cases.push_back({op, sum, element});
    for (const auto& [kind, index] : kElementIndexes)
        cases.push_back({VM_OP_ADD, kOpReal, kOpReal, kPrepS, kind, index});
    cases.push_back({VM_OP_ADD, kOpReal, kOpReal, kPrepI});
    cases.push_back({VM_OP_MUL, kOpReal, kOpInt64, kPrepI});
    for (const Case& k : cases) {
        Program program{"a sum of elements", [k, kindOf](Code& c) {
            FillFiveElements(c, kindOf, k.element);
            SetIndexLocal(c, kindOf, k.indexKind, k.index);
            SetKind(c, kindOf, kPrepS, k.sum, 2);
            Loop(c, 5, 1, VM_OP_BF, [k](Code& b) {
                PushLocal(b, k.into);
                ReadElement(b, k.indexKind == kOpReal ? kPrepI : kPrepT);
                b.Op(Word(k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                PopLocal(b, k.into);
            });
            PushLocal(c, kPrepS);
        }};
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        ExpectPreparedAsSingleSteps(program);
        EXPECT_EQ(CountPreparedSteps(program, [&k](const VMStep& step) {
                      return step.label == kStepPushLocal_PushLocal_ConvVI_PushElement && step.op[0] == k.op;
                  }),
                  1)
            << "the read, the operation and the store in one step";
    }
}

// if (a[i] <cmp> k) in a loop, on elements of every kind, indexes out of the array, every comparison and both
// branches, a pump due at the branch, against single steps.
TEST(VmPrepare, ElementsComparedWithAConstantGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Case {
        uint32_t comparison, branch;
        OpKind element;  // a[2]'s kind
        int16_t k = 3, n = 5;  // the constant, and the loop's count (past the array's five elements: refused)
        uint32_t counterStart = 0;
    };
    std::vector<Case> cases;
    for (uint32_t comparison = 1; comparison <= 6; comparison++)
        for (uint32_t branch : {VM_OP_BF, VM_OP_BT})
            for (OpKind element : {kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText}) cases.push_back({comparison, branch, element});
    cases.push_back({2, VM_OP_BF, kOpReal, 3, 7});
    cases.push_back({4, VM_OP_BT, kOpReal, 0, 5, 4094});
    cases.push_back({4, VM_OP_BF, kOpReal, 0, 5, 4095});
    for (const Case& k : cases) {
        Program program{"elements compared", [k, kindOf](Code& c) {
            FillFiveElements(c, kindOf, k.element);
            PrepareSetReal(c, kPrepS, 0);
            Loop(c, k.n, 1, VM_OP_BF, [k](Code& b) {
                ReadElement(b, kPrepI);
                PushInt(b, k.k);
                b.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison));
                const size_t skip = b.Here();
                b.Branch(k.branch, 0);
                AddInto(b, kPrepS, kPrepI);
                b.Patch(skip, static_cast<int32_t>(b.Here()));
            });
            PushLocal(c, kPrepS);
        }};
        program.counterStart = k.counterStart;
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        ExpectPreparedAsSingleSteps(program);
        EXPECT_EQ(CountPreparedSteps(program, [&k](const VMStep& step) {
                      return step.label == kStepPushLocal_ConvVI_PushElement && step.comparison == k.comparison;
                  }),
                  1)
            << "the read, the comparison and the branch in one step";
    }
}

// a[i] = a[i] op k (then op2 k2) in a loop, on elements of every kind, indexes out of the array or not whole
// numbers, divisors of zero, an array another local shares (copied at the first write), and stores into another
// element (no run), against single steps.
TEST(VmPrepare, ElementsUpdatedWithConstantsGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Case {
        uint32_t op, op2;  // op2 0: one constant
        int32_t k;
        OpKind element;  // a[2]'s kind
        // where not kOpReal, the index is kPrepT holding `index`: of this kind, or a real from a double for kOpWide
        OpKind indexKind = kOpReal;
        double index = 0;
        bool shared = false;  // b holds the array too
        int32_t store = 0;  // the store's index where it is not the read's (no run)
    };
    std::vector<Case> cases;
    for (const auto& [op, op2, k] : std::initializer_list<std::tuple<uint32_t, uint32_t, int32_t>>{{VM_OP_ADD, VM_OP_AND, 42}, {VM_OP_ADD, 0, 7}, {VM_OP_SUB, VM_OP_OR, 3},
                                     {VM_OP_MUL, VM_OP_XOR, 5}, {VM_OP_AND, VM_OP_SHL, 6}, {VM_OP_DIV, 0, 2},
                                     {VM_OP_DIV, 0, 0}, {VM_OP_MOD, VM_OP_ADD, 0}, {VM_OP_REM, VM_OP_MUL, 3}})
        for (OpKind element : {kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText, kOpWide}) cases.push_back({op, op2, k, element});
    for (const auto& [kind, index] : kElementIndexes)
        cases.push_back({VM_OP_ADD, VM_OP_AND, 42, kOpReal, kind, index});
    cases.push_back({VM_OP_ADD, VM_OP_AND, 42, kOpReal, kOpReal, 0, true});
    cases.push_back({VM_OP_MUL, 0, 3, kOpInt64, kOpReal, 0, true});
    cases.push_back({VM_OP_ADD, VM_OP_AND, 42, kOpReal, kOpInt32, 1, false, kPrepI});
    for (const Case& k : cases) {
        Program program{"elements updated", [k, kindOf](Code& c) {
            FillFiveElements(c, kindOf, k.element);
            SetIndexLocal(c, kindOf, k.indexKind, k.index);
            if (k.shared) {
                PushLocal(c, kPrepA);
                PopLocal(c, kB);
            }
            const int32_t index = k.indexKind == kOpReal ? kPrepI : kPrepT;
            Loop(c, 5, 1, VM_OP_BF, [k, index](Code& b) {
                ReadElement(b, index);
                PushInt(b, k.k);
                b.Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                if (k.op2) {
                    PushInt(b, 1023);
                    b.Op(Word(k.op2, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                }
                WriteElement(b, k.store ? k.store : index);
            });
            PushLocal(c, kPrepA);
        }};
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        ExpectPreparedAsSingleSteps(program);
        EXPECT_EQ(CountPreparedSteps(program, [&k](const VMStep& step) {
                      return step.label == kStepPushLocal_ConvVI_PushElement && step.op[0] == k.op && step.op[1] == k.op2;
                  }),
                  k.store ? 0 : 1)
            << "the read, the constants and the store back in one step";
    }
}

// a[i] = (x op k) op2 k2 in a loop, x of every kind or the index itself, indexes out of the array or not whole
// numbers, a divisor of zero and an array another local shares, against single steps.
TEST(VmPrepare, VariablesWithTwoConstantsStoredInAnElementGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Case {
        uint32_t op, op2;
        int32_t k;
        OpKind x;  // t's kind (kOpReal with `counter`: the index i itself)
        bool counter = false;
        double index = -100;  // where not -100, the index is u holding this number: a real, or of `indexKind`
        bool shared = false;  // b holds the array too
        OpKind indexKind = kOpWide;
    };
    std::vector<Case> cases;
    for (OpKind x : {kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText, kOpWide}) cases.push_back({VM_OP_MUL, VM_OP_AND, 7, x});
    cases.push_back({VM_OP_MUL, VM_OP_AND, 7, kOpReal, true});
    cases.push_back({VM_OP_ADD, VM_OP_OR, 3, kOpReal, true, -100, true});
    cases.push_back({VM_OP_DIV, VM_OP_ADD, 0, kOpReal, true});
    for (double index : {-1.0, 7.0, 1.5, 5.0, 3.0e9}) cases.push_back({VM_OP_MUL, VM_OP_AND, 7, kOpReal, true, index});
    for (OpKind index : {kOpInt32, kOpInt64, kOpText}) cases.push_back({VM_OP_MUL, VM_OP_AND, 7, kOpReal, true, 2, false, index});
    for (const Case& k : cases) {
        Program program{"a variable with two constants into an element", [k, kindOf](Code& c) {
            FillFiveElements(c, kindOf, kOpReal);
            SetKind(c, kindOf, kPrepT, k.x, 3);
            if (k.index != -100 && k.indexKind != kOpWide) {
                SetKind(c, kindOf, kPrepU, k.indexKind, static_cast<int16_t>(k.index));
            } else if (k.index != -100) {
                c.PushD(k.index).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                PopLocal(c, kPrepU);
            }
            if (k.shared) {
                PushLocal(c, kPrepA);
                PopLocal(c, kB);
            }
            Loop(c, 5, 1, VM_OP_BF, [k](Code& b) {
                PushLocal(b, k.counter ? kPrepI : kPrepT, false);
                PushInt(b, k.k);
                b.Op(Word(k.op, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                PushInt(b, 1023);
                b.Op(Word(k.op2, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                WriteElement(b, k.index != -100 ? kPrepU : kPrepI);
            });
            PushLocal(c, kPrepA);
        }};
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        ExpectPreparedAsSingleSteps(program);
        EXPECT_EQ(CountPreparedSteps(program, [](const VMStep& step) {
                      return step.label == kStepPushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal && step.wide[4] == 1;
                  }),
                  1)
            << "the variable, its constants and the store in one step";
    }
}

// s = s op t * k and s = (s op t) op2 k into a local, the constant a double or an int64, on locals of every kind,
// into a local holding a text, and with an operation the run does not take (no run), against single steps.
TEST(VmPrepare, LocalsWithAWideConstantStoredInALocalGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    struct Case {
        bool sumFirst;  // (s op t) op2 k, else s op t op2 k (the product first)
        uint32_t op, op2;
        OpKind s, t;
        bool int64 = false;  // push.l 3, else push.d 0.5
        int32_t into = kPrepS;
        bool fused = true;
    };
    std::vector<Case> cases;
    for (bool sumFirst : {false, true})
        for (uint32_t op : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL})
            for (OpKind s : {kOpReal, kOpInt32, kOpInt64, kOpBool, kOpText})
                for (OpKind t : {kOpReal, kOpInt32, kOpInt64, kOpText})
                    cases.push_back({sumFirst, op, VM_OP_MUL, s, t});
    for (bool sumFirst : {false, true}) {
        cases.push_back({sumFirst, VM_OP_ADD, VM_OP_SUB, kOpReal, kOpReal, true});
        cases.push_back({sumFirst, VM_OP_ADD, VM_OP_MUL, kOpInt64, kOpInt64, true});
        cases.push_back({sumFirst, VM_OP_SUB, VM_OP_ADD, kOpReal, kOpReal, false, kPrepU});
        cases.push_back({sumFirst, VM_OP_ADD, VM_OP_MUL, kOpReal, kOpReal, false, kPrepT});
        cases.push_back({sumFirst, VM_OP_ADD, VM_OP_DIV, kOpReal, kOpReal, false, kPrepS, false});
    }
    cases.push_back({true, VM_OP_MOD, VM_OP_MUL, kOpReal, kOpReal});
    cases.push_back({true, VM_OP_MOD, VM_OP_ADD, kOpReal, kOpInt32});
    for (const Case& k : cases) {
        Program program{"locals with a wide constant", [k, kindOf](Code& c) {
            SetKind(c, kindOf, kPrepS, k.s, 3);
            SetKind(c, kindOf, kPrepT, k.t, 2);
            SetText(c, kPrepU, 4);
            Loop(c, 5, 1, VM_OP_BF, [k](Code& b) {
                const auto constant = [&b, &k](uint32_t op) {
                    if (k.int64) b.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(3).Op(0).Op(Word(op, VM_TYPE_INT64, VM_TYPE_VARIABLE));
                    else b.PushD(0.5).Op(Word(op, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                };
                PushLocal(b, kPrepS);
                PushLocal(b, kPrepT);
                if (k.sumFirst) {
                    b.Op(Word(k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                    constant(k.op2);
                } else {
                    constant(k.op2);
                    b.Op(Word(k.op, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                }
                PopLocal(b, k.into);
            });
            PushLocal(c, k.into);
        }};
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        ExpectPreparedAsSingleSteps(program);
        EXPECT_EQ(CountPreparedSteps(program, [&k](const VMStep& step) {
                      return k.sumFirst ? step.label == kStepPushLocal_PushLocal_ArithVV && step.op[0] == k.op && step.op[1] == k.op2
                                        : step.label == kStepPushLocal_PushDouble_ArithDV && step.op[0] == k.op2 && step.op[1] == k.op;
                  }),
                  k.fused ? 1 : 0)
            << "the operations and the store in one step";
    }
}

// Comparisons as conditions are compiled: negated by not.b.b before their branch or the local that keeps them,
// and joined by && and || whose ends meet through the b's of the joins around them (a constant's end among
// them), then branched on or kept (over a text at first). The compared local a real, int32, int64 (small and wide), bool, NaN, text
// (the comparison's error) or unset, against the loop's counter, a constant or on the stack, or its sum with the
// counter taken for its truth; every comparison, both branches, near a message pump; against single steps.
TEST(VmPrepare, NegatedAndJoinedComparisonsGiveWhatSingleStepsGive) {
    const int32_t kindOf = BuiltinId("prep_kind", F_PrepKind, 2);
    enum Operands { kTwoLocals, kWithConstant, kOnStack, kTruthOnStack };
    enum Use { kNegatedBranch, kNegatedTypedKeep, kNegatedKeep, kJoinBranch, kNegatedJoinBranch, kJoinKeep, kNegatedJoinKeep };
    constexpr int kNaN = -1, kUnset = -2;
    const int kinds[] = {kOpReal, kOpInt32, kOpInt64, kOpWide, kOpBool, kOpText, kNaN, kUnset};
    for (const int kind : kinds) {
        for (const Operands operands : {kTwoLocals, kWithConstant, kOnStack, kTruthOnStack}) {
            for (const Use use : {kNegatedBranch, kNegatedTypedKeep, kNegatedKeep, kJoinBranch, kNegatedJoinBranch, kJoinKeep,
                                  kNegatedJoinKeep}) {
                for (uint32_t comparison = 1; comparison <= 6; comparison++) {
                    const uint32_t branch = comparison % 2 ? VM_OP_BT : VM_OP_BF;
                    for (const uint32_t counterStart : {0u, 4090u, 4093u}) {
                        // T of the kind, by the counter (its value each pass)
                        const auto setT = [kind, kindOf](Code& b) {
                            if (kind == kUnset) return;
                            if (kind == kNaN) {
                                b.PushD(std::numeric_limits<double>::quiet_NaN()).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
                            } else {
                                PushLocal(b, kPrepI);
                                b.PushI(static_cast<int16_t>(kind)).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                                Call(b, kindOf, 2);
                            }
                            PopLocal(b, kPrepT);
                        };
                        const auto compare = [operands](Code& b, uint32_t cmp) {
                            if (operands == kOnStack) {
                                b.PushI(4);
                                PushLocal(b, kPrepT);
                                b.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_INT32, cmp));
                                return;
                            }
                            PushLocal(b, kPrepT);
                            if (operands == kTruthOnStack) {
                                PushLocal(b, kPrepA);
                                b.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
                                b.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
                            } else if (operands == kTwoLocals) {
                                PushLocal(b, kPrepA);
                                b.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, cmp));
                            } else {
                                b.PushI(4).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, cmp));
                            }
                        };
                        const auto keep = [](Code& b, bool typed) {
                            if (typed) {
                                b.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_BOOL, TARGET_LOCAL, kPrepPlainRef | kB);
                            } else {
                                b.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                                PopLocal(b, kB);
                            }
                            AddInto(b, kPrepS, kB);
                        };
                        const auto ifThen = [branch](Code& b) {
                            const size_t skip = b.Here();
                            b.Branch(branch, 0);
                            AddInto(b, kPrepS, kPrepI);
                            b.Patch(skip, static_cast<int32_t>(b.Here()));
                        };
                        const Program program{"negated or joined comparison", [=](Code& c) {
                            PrepareSetReal(c, kPrepS, 0);
                            PrepareSetReal(c, kPrepA, 4);
                            if (use == kNegatedJoinKeep) SetText(c, kB, 3);  // (a text the first keep lets go of)
                            Loop(c, 9, 1, VM_OP_BF, [&](Code& b) {
                                setT(b);
                                if (use <= kNegatedKeep) {
                                    compare(b, comparison);
                                    b.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
                                    if (use == kNegatedBranch) ifThen(b);
                                    else keep(b, use == kNegatedTypedKeep);
                                    return;
                                }
                                // i > 2 && (i < 6 || [!]compare): the last test's b goes through the ||'s end to
                                // the &&'s, as does the || constant's
                                PushLocal(b, kPrepI);
                                b.PushI(2).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 6));
                                const size_t toAndConstant = b.Here();
                                b.Branch(VM_OP_BF, 0);
                                PushLocal(b, kPrepI);
                                b.PushI(6).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
                                const size_t toOrConstant = b.Here();
                                b.Branch(VM_OP_BT, 0);
                                compare(b, comparison);
                                if (use == kNegatedJoinBranch) b.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
                                const size_t toOrEnd = b.Here();
                                b.Branch(VM_OP_B, 0);
                                b.Patch(toOrConstant, static_cast<int32_t>(b.Here()));
                                b.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1);
                                b.Patch(toOrEnd, static_cast<int32_t>(b.Here()));
                                const size_t toAndEnd = b.Here();
                                b.Branch(VM_OP_B, 0);
                                b.Patch(toAndConstant, static_cast<int32_t>(b.Here()));
                                b.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(0);
                                b.Patch(toAndEnd, static_cast<int32_t>(b.Here()));
                                if (use == kNegatedJoinKeep) b.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL));
                                if (use >= kJoinKeep) keep(b, use == kJoinKeep);
                                else ifThen(b);
                            });
                            PushLocal(c, kPrepS);
                        }, false, counterStart};
                        SCOPED_TRACE(testing::Message() << "kind " << kind << " operands " << operands << " use " << use
                                                        << " comparison " << comparison << " from " << counterStart);
                        ExpectPreparedAsSingleSteps(program);
                    }
                }
            }
        }
    }
}

// A comparison negated by not.b.b is one step with its branch's sense turned, or with the negation kept for the
// local; a join's b reaches the bt or bf through the b's of the joins around it (their count kept for the branch
// count), and a constant bool at a join's end branches as the constant decides.
TEST(VmPrepare, NegationsAndJoinsAreFoldedIntoTheirComparison) {
    const auto notB = [](Code& c) { c.Op(Word(VM_OP_NOT, VM_TYPE_BOOL, VM_TYPE_BOOL)); };
    const auto twoLocals = [](Code& c, uint32_t comparison) {
        PushLocal(c, kPrepI);
        PushLocal(c, kPrepT);
        c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, comparison));
    };
    const auto typedKeep = [](Code& c) { c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_BOOL, TARGET_LOCAL, kPrepPlainRef | kB); };
    struct Case {
        const char* name;
        std::function<void(Code&)> build;  // then an exit, which a branch of offset 2 or less reaches
        uint8_t row;
        uint8_t span;
        uint8_t branch;  // the branch as taken on the comparison's outcome
        uint8_t flags;
        uint8_t hops = 0;  // b's to the bt or bf (wide[4])
        int32_t constant = 0;
        uint8_t kept = 0;  // op[1]
    };
    const Case cases[] = {
        {"two locals, negated, then bt", [&](Code& c) { twoLocals(c, 1); notB(c); c.Branch(VM_OP_BT, 7); },
         kStepPushLocal_PushLocal_Set_Branch, 28, VM_OP_BF, 0b110 << kStepTakenShift},
        {"a local and a constant, negated, then bf", [&](Code& c) {
             PushLocal(c, kPrepI);
             c.PushI(3).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 3));
             notB(c);
             c.Branch(VM_OP_BF, 6);
         }, kStepPushLocal_PushInt_SetIV_Branch, 24, VM_OP_BT, 0b010 << kStepTakenShift, 0, 3},
        {"two entries, negated, then bt", [&](Code& c) {
             c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 6));
             notB(c);
             c.Branch(VM_OP_BT, 3);
         }, kStepSet_Branch, 12, VM_OP_BF, 0b011 << kStepTakenShift},
        {"two locals, negated, kept by pop.v.b", [&](Code& c) { twoLocals(c, 2); notB(c); typedKeep(c); },
         kStepPushLocal_PushLocal_Set_ConvBV_PopLocal, 32, 0, 0, 0, 0, 3},
        {"two entries, negated, kept by conv.b.v", [&](Code& c) {
             c.Op(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 2));
             notB(c);
             c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
             PopLocal(c, kB);
         }, kStepSet_ConvBV_PopLocal, 20, 0, 0, 0, 0, 2},
        {"two locals joined through two b's", [&](Code& c) {
             twoLocals(c, 4);
             c.Branch(VM_OP_B, 6);
             c.Branch(VM_OP_B, 7);
             c.Branch(VM_OP_BF, 8);
         }, kStepPushLocal_PushLocal_Set_Branch, 24, VM_OP_BF, 0b010 << kStepTakenShift | kStepJoinBranch, 2},
        {"two locals, negated, joined", [&](Code& c) {
             twoLocals(c, 1);
             notB(c);
             c.Branch(VM_OP_B, 7);
             c.Branch(VM_OP_BT, 8);
         }, kStepPushLocal_PushLocal_Set_Branch, 28, VM_OP_BF, 0b110 << kStepTakenShift | kStepJoinBranch, 1},
        {"two locals joined, kept negated", [&](Code& c) {
             twoLocals(c, 3);
             c.Branch(VM_OP_B, 7);
             c.Branch(VM_OP_B, 10);
             notB(c);
             typedKeep(c);
         }, kStepPushLocal_PushLocal_Set_ConvBV_PopLocal, 24, 0, kStepJoinBranch, 0, 0, 3},
        {"a value's truth joined", [&](Code& c) {
             c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_BOOL));
             c.Branch(VM_OP_B, 2);
             c.Branch(VM_OP_BT, 3);
         }, kStepConvVB_Branch, 8, VM_OP_BT, kStepJoinBranch, 1},
        {"false at a join's end, then bf", [&](Code& c) {
             c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(0);
             c.Branch(VM_OP_BF, 3);
         }, kStepPushBool_Branch, 12, 0, 0, 0, 1},
        {"true at a join's end, through a b to bf", [&](Code& c) {
             c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(1);
             c.Branch(VM_OP_B, 3);
             c.Branch(VM_OP_B, 4);
             c.Branch(VM_OP_BF, 5);
         }, kStepPushBool_Branch, 12, 0, kStepJoinBranch, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.build(c);
        c.Op(Word(VM_OP_EXIT, VM_TYPE_INT32));
        VMPrepared* p = VM_Prepare(reinterpret_cast<const uint8_t*>(c.words.data()), static_cast<int32_t>(c.words.size() * 4));
        const VMStep& s = p->steps[0];
        EXPECT_EQ(s.label, k.row);
        EXPECT_EQ(s.span, k.span);
        EXPECT_EQ(s.flags, k.flags);
        if (k.branch) {
            EXPECT_EQ(s.branch, k.branch);
        }
        if (k.flags & kStepJoinBranch) {
            EXPECT_EQ(s.wide[4], k.hops);
        }
        if (k.row != kStepPushLocal_PushLocal_Set_ConvBV_PopLocal && k.row != kStepSet_ConvBV_PopLocal) {
            EXPECT_EQ(s.constant, k.constant);
        }
        EXPECT_EQ(s.op[1], k.kept);
        VM_FreePrepared(p);
    }
}
