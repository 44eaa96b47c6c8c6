// Calls of built-in routines: arguments in place (always 8-byte aligned), results in the last argument's
// slot, the running built-in named, and script_execute without a script index.
#include "script/function_table.h"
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

}  // namespace
