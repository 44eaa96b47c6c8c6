// Variable instructions over real script objects: locals, globals, instance variables by self and by
// target, array elements with copy-on-write, deletes, and their error reports.
#include "variables_fixtures.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

// Set for access to the whole variable. Without it the instruction takes an array index from the
// stack. Read as an int32 this bit alone is -2147483648, the index shown in the error texts for
// plain variables.
constexpr uint32_t kNoIndex = 1u << 31;
// Set when the target is in the instruction word. Without it the target is popped from the stack,
// as in the read by object index below.
constexpr uint32_t kImmediate = 1u << 29;
constexpr uint32_t kPlain = kNoIndex | kImmediate;
// Id of slot 0; slot n has the id kId0 + n.
constexpr int32_t kId0 = 100000;

// Each test starts with two named globals, room for four locals and a global object. Names given
// here appear in the error texts: id 100001 is reported as `names`.
class VmVariables : public scripttest::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        LoadNames({"score", "names"}, {"hp", "list"});
        g_Script.variables.localVariableMax = 4;
        MakeGlobalObject();
    }
};

// Reads the payload as a double without looking at the kind, so it suits results known to be
// reals.
double RealOf(const RValue& v) { return v.val.real; }

// Loads the same local once through PUSHL and once through PUSH, so 6.5 + 6.5 = 13 needs both
// forms to work.
TEST_F(VmVariables, LocalsStoreAndLoad) {
    KXObjectBase* locals = VM_CreateLocals(4);
    Code c;
    c.locals = locals;
    c.PushD(6.5).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_LOCAL, kPlain | kId0);
    c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlain | kId0);
    c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlain | kId0);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    RValue r = c.Run();
    EXPECT_EQ(RealOf(r), 13);
    EXPECT_EQ(locals->GetSlot(0)->val.real, 6.5) << "a borrowed locals object keeps its values";
    KXObjectBase_Free(locals);
}

// The int32 3 comes back as a real: the store into a variable changes its kind.
TEST_F(VmVariables, GlobalsBySlotAndByScope) {
    Code c;
    c.PushI(3).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_INT32, TARGET_GLOBAL, kPlain | kId0);
    c.Var(VM_OP_PUSHG, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPlain | kId0);
    RValue r = c.Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(RealOf(r), 3);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(0)->flags, 7u) << "a first assignment gives flags 7";
}

// The store goes to the running instance, the load names object 0. The player is that object's
// only instance, so the 10 just stored is found again.
TEST_F(VmVariables, InstanceVariablesOfSelfAndOfATarget) {
    AddObject(0, "obj_player");
    CInstance* player = AddInstance(100001, 0);
    Code c;
    c.self = player;
    c.PushD(10).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_SELF, kPlain | kId0);
    // other instance by object index 0 (target popped from the stack)
    c.PushI(0).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, 0, kNoIndex | kId0);
    RValue r = c.Run();
    EXPECT_EQ(RealOf(r), 10);
}

TEST_F(VmVariables, ArraysCopyOnWrite) {
    KXObjectBase* locals = VM_CreateLocals(4);
    Code c;
    c.locals = locals;
    // a[0] = 1; a[1] = 2; b = a; b[0] = 5; result = a[0] * 10 + b[0]
    c.PushD(1).PushI(0).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_LOCAL, kImmediate | kId0);
    // The value is pushed first and the index last, so the index lies on top when the store runs.
    c.PushD(2).PushI(1).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_LOCAL, kImmediate | kId0);
    c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlain | kId0)
        .Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPlain | (kId0 + 1));
    // Up to here both locals hold the same array. This write has to split them, or a[0] would
    // change as well.
    c.PushD(5).PushI(0).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_LOCAL, kImmediate | (kId0 + 1));
    c.PushI(0).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kImmediate | kId0);
    c.PushD(10).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    c.PushI(0).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kImmediate | (kId0 + 1));
    // 1 * 10 + 5 = 15. Had the two still shared one array, a[0] would read 5 and the sum would be
    // 55.
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    RValue r = c.Run();
    EXPECT_EQ(RealOf(r), 15) << "a[0] stays 1 after b[0] = 5";
    RValue* a = locals->GetSlot(0);
    RValue* b = locals->GetSlot(1);
    ASSERT_EQ(RValue_Kind(a), VALUE_ARRAY);
    ASSERT_EQ(RValue_Kind(b), VALUE_ARRAY);
    EXPECT_NE(a->val.array, b->val.array);
    // After the split each array has one holder left.
    EXPECT_EQ(a->val.array->refCount, 1);
    EXPECT_EQ(b->val.array->refCount, 1);
    KXObjectBase_Free(locals);
}

TEST_F(VmVariables, DeleteOfALocal) {
    KXObjectBase* locals = VM_CreateLocals(4);
    RValue_SetUndefined(locals->GetSlot(0));
    RValue_InitReal(locals->GetSlot(1), 5);
    Code c;
    c.locals = locals;
    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, TARGET_LOCAL, kPlain | kId0);
    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, TARGET_LOCAL, kPlain | (kId0 + 1));
    // The answer for slot 1 is on top and is multiplied by ten, so the two can be told apart: 0 *
    // 10 + 1 = 1, while swapped answers would give 10 and two trues 11.
    c.PushD(10).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    RValue r = c.Run();
    EXPECT_EQ(RealOf(r), 1) << "holding 5: false (on top, x10); undefined: true";
    EXPECT_EQ(locals->GetSlot(1)->val.real, 5) << "the value stays";
    KXObjectBase_Free(locals);
}

TEST_F(VmVariables, ErrorReports) {
    AddObject(3, "obj_enemy");
    // Holds the code by value, so all the programs are built first and run later, each under its
    // own capture.
    struct Case {
        const char* what;
        Code code;
        const char* message;
    };
    // The order matters because the cases share one global object: `names` must be read as unset
    // before the last case stores an array into it.
    std::vector<Case> cases;
    {
        Code c;
        c.Var(VM_OP_PUSHG, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kPlain | (kId0 + 1));
        cases.push_back({"unset global", c, "global variable names(100001, -2147483648) not set before reading it."});
    }
    {
        Code c;
        c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlain | kId0);
        cases.push_back({"unset local", c, "local variable <unknown variable>(100000, -2147483648) not set before reading it."});
    }
    {
        Code c;
        // Object 3 exists but has no instances, so the target is valid and the search among its
        // instances comes up empty.
        c.PushI(3).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, 0, kNoIndex | kId0);
        cases.push_back({"object without instances", c, "Unable to find any instance for object index '3' name 'obj_enemy'"});
    }
    {
        Code c;
        c.PushD(1).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_ALL, kPlain | kId0);
        cases.push_back({"assign to all", c, "Pop :: Execution Error - Variable references invalid object (-3).<unknown variable>"});
    }
    {
        Code c;
        c.PushD(1).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_NOONE, kPlain | kId0);
        cases.push_back({"assign to noone", c, "Pop :: Execution Error - Variable references invalid object (-4).<unknown variable>"});
    }
    {
        Code c;
        // Makes the global a plain real first, so the indexed read fails on its kind and not on an
        // unset variable.
        c.PushD(1).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_GLOBAL, kPlain | kId0);
        c.PushI(5).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kImmediate | kId0);
        cases.push_back({"index into a real", c, "trying to index a variable which is not an array"});
    }
    {
        Code c;
        // Creates an array with a single element, which puts index 7 out of range.
        c.PushD(1).PushI(0).Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, TARGET_GLOBAL, kImmediate | (kId0 + 1));
        c.PushI(7).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kImmediate | (kId0 + 1));
        cases.push_back({"index out of range", c,
                         "Push :: Execution Error - Variable Index [0,7] out of range [1,1] - -5.names(100001,7)"});
    }
    for (Case& c : cases) {
        // A new capture for each case keeps one case's text from satisfying the next.
        ErrorCapture capture;
        c.code.Run();
        std::string text = capture.Text();
        // Looks for the message inside the captured text, so whatever is reported around it does
        // not matter.
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
}

}  // namespace
