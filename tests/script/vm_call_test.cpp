// Calls of built-in routines: arguments in place (always 8-byte aligned), results in the last argument's
// slot, the running built-in named, and script_execute without a script index.
#include <string>
#include <vector>

#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/object.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

int32_t g_seenArgc = -1;
bool g_aligned = false;
std::string g_seenName;

void F_Sum(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_seenArgc = argc;
    g_aligned = (reinterpret_cast<uintptr_t>(args) & 7) == 0;
    g_seenName = g_Script.builtins.CurrentBuiltin ? g_Script.builtins.CurrentBuiltin->name : "";
    double sum = 0;
    for (int32_t i = 0; i < argc; i++) sum = sum * 10 + args[i].val.real;
    RValue_InitReal(&result, sum);
}

void F_Text(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "made"); }

int32_t Register(const char* name, BuiltinRoutine routine) { return Code_Function_Add(name, routine, -1) - 1; }

TEST(VmCall, BuiltinsPopTheirArgumentsAndPushOneValue) {
    int32_t sum = Register("vm_test_sum", F_Sum);
    struct Case {
        int32_t argc;
        bool misalign;  // a 4-byte entry below the arguments
        double want;
    };
    const Case cases[] = {{0, false, 0}, {1, false, 7}, {3, false, 123}, {3, true, 123}, {2, true, 12}};
    for (const Case& c : cases) {
        Stack s;
        if (c.misalign) s.Push(I(99));
        size_t before = s.Depth();
        for (int32_t i = c.argc; i >= 1; i--) s.Push(c.argc == 1 ? VR(7) : VR(i));  // argument 0 on top
        uint32_t operand = static_cast<uint32_t>(sum);
        s.Exec(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, c.argc), &operand);
        EXPECT_EQ(g_seenArgc, c.argc);
        EXPECT_TRUE(g_aligned) << "arguments reach the routine 8-byte aligned";
        EXPECT_EQ(g_seenName, "vm_test_sum");
        EXPECT_EQ(s.Depth(), before + 16) << c.argc << " arguments popped, one value pushed";
        EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, c.want);
        if (c.misalign) {
            EXPECT_EQ(s.Pop(VM_TYPE_INT32).i, 99) << "the entry below the call is intact";
        }
    }
}

// A fixed-count routine that reads all three of its arguments, whatever count it is given.
void F_ThirdKind(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_seenArgc = argc;
    RValue_InitReal(&result, static_cast<double>(RValue_Kind(&args[2])) + 10 * args[0].val.real);
}

TEST(VmCall, FewerArgumentsThanAFixedCountReadAsUndefined) {
    int32_t third = Code_Function_Add("vm_test_third", F_ThirdKind, 3) - 1;
    Stack s;
    s.Push(VR(4));  // one argument where the routine takes three
    uint32_t operand = static_cast<uint32_t>(third);
    s.Exec(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 1), &operand);
    EXPECT_EQ(g_seenArgc, 1) << "the routine is told the count it was given";
    EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, 40 + VALUE_UNDEFINED);
}

TEST(VmCall, ArgumentsAreReleasedAndTheResultKeepsItsReference) {
    int32_t text = Register("vm_test_text", F_Text);
    Stack s;
    s.Push(VS("argument text"));
    RValueString* argument = VM_LoadValue(s.sp).val.string;
    argument->refCount++;  // this test's own reference
    uint32_t operand = static_cast<uint32_t>(text);
    s.Exec(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 1), &operand);
    EXPECT_EQ(argument->refCount, 1) << "the call released its argument";
    RValueString_Release(argument);
    EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).s, "made");
}

TEST(VmCall, ScriptExecuteWithoutArgumentsIsAnError) {
    ErrorCapture capture;
    Stack s;
    uint32_t operand = 499999;
    s.Exec(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 0), &operand);
    EXPECT_EQ(s.Depth(), 0u);
    EXPECT_NE(capture.Text().find("call to non-existent script"), std::string::npos);
}

TEST(VmCall, WrongCallType) {
    ErrorCapture capture;
    Stack s;
    s.Exec(Word(VM_OP_CALL, VM_TYPE_DOUBLE, 0, 0, 0));
    EXPECT_NE(capture.Text().find("DoCall :: Execution Engine type error"), std::string::npos);
}

// What the routine of a call the loop makes in place was handed: each argument's kind and number, text or
// length, and whether they lay on an 8-byte boundary.
std::vector<std::string> g_handed;

void F_Handed(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_aligned = (reinterpret_cast<uintptr_t>(args) & 7) == 0;
    g_handed.clear();
    for (int32_t i = 0; i < argc; i++) {
        const RValue& a = args[i];
        switch (RValue_Kind(&a)) {
        case VALUE_REAL: g_handed.push_back("n" + std::to_string(int(a.val.real))); break;
        case VALUE_STRING: g_handed.push_back(std::string("t") + RValue_GetCString(&a)); break;
        case VALUE_ARRAY: g_handed.push_back("a" + std::to_string(a.val.array->rows[0].length)); break;
        default: g_handed.push_back("?"); break;
        }
    }
    RValue_InitReal(&result, argc * 11);
}

// Calls from prepared code, where the loop hands the routine its arguments where they lie: numbers, texts and
// arrays in every place, the block on an 8-byte boundary and off one (a 4-byte entry below it, which the call
// moves the block down over). The routine is handed each argument in order on a boundary, and after the call
// every text and array is held exactly as often as before it: the call let go of each argument once.
TEST(VmCall, PreparedCallsHandEveryArgumentOverAndReleaseEachOnce) {
    const int32_t handed = Register("vm_test_handed", F_Handed);
    g_Script.variables.localVariableMax = 4;
    KXObjectBase* locals = VM_CreateLocals(4);
    constexpr uint32_t kPlainLocal = 0xA0000000u;
    for (const char* kinds : {"n", "t", "a", "nt", "tn", "tt", "nnn", "ntna", "atnt", "aaaa"}) {
        for (const bool offBoundary : {false, true}) {
            SCOPED_TRACE(std::string(kinds) + (offBoundary ? " off a boundary" : ""));
            const int32_t n = static_cast<int32_t>(strlen(kinds));
            std::vector<std::string> want;
            std::vector<int32_t> heldBefore;
            for (int32_t k = 0; k < n; k++) {
                RValue* slot = locals->GetSlot(k);
                RValue_Free(slot);
                if (kinds[k] == 'n') {
                    RValue_InitReal(slot, k + 1);
                    want.push_back("n" + std::to_string(k + 1));
                } else if (kinds[k] == 't') {
                    RValue_SetString(slot, ("x" + std::to_string(k)).c_str());
                    want.push_back("tx" + std::to_string(k));
                } else {
                    RValue element{};
                    RValue_InitReal(&element, 1);
                    RValue_SetUndefined(slot);
                    for (int32_t e = 0; e <= k; e++) Array_SetElement(slot, &element, e);
                    want.push_back("a" + std::to_string(k + 1));
                }
                heldBefore.push_back(kinds[k] == 't' ? slot->val.string->refCount : kinds[k] == 'a' ? slot->val.array->refCount : 0);
            }
            Code c;
            c.locals = locals;
            if (offBoundary) c.Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(9u);
            for (int32_t k = n - 1; k >= 0; k--) c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlainLocal | (kVariableIdBase + k));
            c.Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, n)).Op(static_cast<uint32_t>(handed));
            g_handed.clear();
            RValue result = c.Run();
            EXPECT_EQ(g_handed, want);
            EXPECT_TRUE(g_aligned);
            EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
            EXPECT_EQ(result.val.real, n * 11);
            for (int32_t k = 0; k < n; k++) {
                const RValue* slot = locals->GetSlot(k);
                const int32_t held = kinds[k] == 't' ? slot->val.string->refCount : kinds[k] == 'a' ? slot->val.array->refCount : 0;
                EXPECT_EQ(held, heldBefore[k]) << "argument " << k;
            }
            RValue_Free(&result);
        }
    }
    for (int32_t k = 0; k < 4; k++) RValue_Free(locals->GetSlot(k));
    KXObjectBase_Free(locals);
}

}  // namespace
