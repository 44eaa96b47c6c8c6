// With-blocks over real instances: visiting order, other inside the body, early leaving, skipped targets.
#include "variables_fixtures.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

constexpr uint32_t kWithPlain = (1u << 31) | (1u << 29);
constexpr int32_t kWithOrder = 100000;  // global.order
constexpr int32_t kWithHp = 100000;     // instance hp

class VmWith : public scripttest::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        // hp, then spare instance variables up to slot 24 (slots a multiple of eight apart share the home
        // entry of a new instance's slot map).
        std::vector<std::string> instanceNames = {"hp"};
        for (int32_t k = 1; k <= 24; k++) instanceNames.push_back("v" + std::to_string(k));
        LoadNames({"order"}, instanceNames);
        MakeGlobalObject();
        RValue zero{};
        Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
        room = new CRoom();
        g_World.room.current = room;
        AddObject(0, "obj_a");
        AddObject(1, "obj_b");
    }
    void TearDown() override {
        // The room owns its instances: they go with it, before the rest of the state.
        delete room;
        room = nullptr;
        g_World.room.current = nullptr;
        ScriptStateTest::TearDown();
    }

    CInstance* Make(int32_t id, int32_t object, double hp) {
        CInstance* instance = AddInstance(id, object);
        RValue v{};
        RValue_InitReal(&v, hp);
        Variable_SetValue_Direct(instance, kWithHp, ARRAY_NO_INDEX, &v);
        return instance;
    }

    // order = order * 10 + <scope>.hp, for the scope given (self or other).
    static void AppendDigit(Code& c, int32_t scope) {
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kWithPlain | kWithOrder);
        c.PushD(10).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, scope, kWithPlain | kWithHp);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_GLOBAL, kWithPlain | kWithOrder);
    }

    // with (target) { order = order*10 + self.hp [; break] } ; then order = order*10 + self.hp again.
    // With `other`, order = order*10 + other.hp after that too.
    double RunWith(int32_t target, CInstance* self, bool breakOut = false, int32_t scope = TARGET_SELF,
                   CInstance* other = nullptr) {
        Code c;
        c.self = self;
        c.other = other;
        c.PushI(static_cast<int16_t>(target < 32768 ? target : 0));
        if (target >= 32768) {  // large ids: push.i cannot hold them
            c.words.pop_back();
            c.words.push_back(Word(VM_OP_PUSH, VM_TYPE_INT32));
            c.words.push_back(static_cast<uint32_t>(target));
        }
        size_t pushenv = c.Here();
        c.Branch(VM_OP_PUSHENV, 0);
        size_t body = c.Here();
        AppendDigit(c, scope);
        size_t leave = 0;
        if (breakOut) {
            c.Op(Word(VM_OP_POPENV, 0, 0xF) | 0x00F00000u);  // the leaving form, type byte 0xF0
            leave = c.Here();
            c.Branch(VM_OP_B, 0);
        }
        size_t popenv = c.Here();
        c.Branch(VM_OP_POPENV, static_cast<int32_t>(body));
        c.Patch(pushenv, static_cast<int32_t>(popenv));
        if (breakOut) c.Patch(leave, static_cast<int32_t>(c.Here()));
        AppendDigit(c, TARGET_SELF);
        if (other) AppendDigit(c, TARGET_OTHER);
        c.Var(VM_OP_PUSHG, VM_TYPE_VARIABLE, 0, TARGET_GLOBAL, kWithPlain | kWithOrder);
        RValue r = c.Run();
        if (RValue_Kind(&r) != VALUE_REAL) ADD_FAILURE() << "kind " << RValue_Kind(&r);
        return r.val.real;
    }

    CRoom* room = nullptr;
};

TEST_F(VmWith, VisitingOrder) {
    CInstance* runner = Make(100009, 1, 9);
    Make(100001, 0, 1);
    Make(100002, 0, 2);
    EXPECT_EQ(RunWith(0, runner), 129) << "two instances in gathering order, then self is restored";
    Make(100003, 0, 3);
    RValue zero{};
    Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
    EXPECT_EQ(RunWith(0, runner), 3219) << "three or more from the last gathered to the first";
}

// After the block self and other are the starter's again, however the record held its instances: one, two
// (one pending) or an array of three, run through or left early.
TEST_F(VmWith, SelfAndOtherComeBackAfterTheBlock) {
    CInstance* runner = Make(100009, 1, 9);
    CInstance* starterOther = Make(100008, 1, 8);
    const struct {
        int32_t instances;
        bool breakOut;
        double order;
    } cases[] = {{1, false, 198}, {2, false, 1298}, {2, true, 198}, {3, false, 32198}, {3, true, 398}};
    int32_t made = 0;
    for (const auto& k : cases) {
        for (; made < k.instances; made++) Make(100001 + made, 0, made + 1);
        RValue zero{};
        Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
        EXPECT_EQ(RunWith(0, runner, k.breakOut, TARGET_SELF, starterOther), k.order)
            << k.instances << " instances" << (k.breakOut ? ", left early" : "");
    }
}

TEST_F(VmWith, OtherInsideTheBodyIsTheStarter) {
    CInstance* runner = Make(100009, 1, 9);
    Make(100001, 0, 1);
    Make(100002, 0, 2);
    Make(100003, 0, 3);
    EXPECT_EQ(RunWith(0, runner, false, TARGET_OTHER), 9999);
}

TEST_F(VmWith, QueuedObjectChangeIsVisitedOnce) {
    CInstance* runner = Make(100009, 1, 9);
    Make(100001, 0, 1);
    CInstance* q = Make(100002, 0, 2);
    PtrList_AddUnique(&g_World.room.objectChangeList, q);
    EXPECT_EQ(RunWith(0, runner), 129);
    for (CInstance* i = room->activeInstances.head; i; i = i->GetNext())
        EXPECT_EQ(i->withLink.owner, nullptr) << "the with-list is empty between instructions";
}

TEST_F(VmWith, BlocksOneAfterAnotherVisitEveryInstanceOfTheirOwn) {
    CInstance* runner = Make(100009, 1, 9);
    for (int32_t k = 1; k <= 5; k++) Make(100000 + k, 0, k);
    Make(100007, 1, 7);
    Make(100008, 1, 8);
    RValue zero{};
    const struct {
        int32_t object;
        double order;
    } blocks[] = {{0, 543219}, {1, 8799}, {0, 543219}, {1, 8799}};
    for (const auto& b : blocks) {
        Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
        EXPECT_EQ(RunWith(b.object, runner), b.order) << "object " << b.object;
    }
    EXPECT_EQ(RunWith(0, runner, true), 879959) << "a block left early after them";
}

TEST_F(VmWith, LeavingEarlyRestoresSelfAndFreesTheArray) {
    CInstance* runner = Make(100009, 1, 9);
    Make(100001, 0, 1);
    Make(100002, 0, 2);
    Make(100003, 0, 3);
    EXPECT_EQ(RunWith(0, runner, true), 39) << "the body ran once, for the last gathered";
}

TEST_F(VmWith, TargetsThatSkipTheBody) {
    CInstance* runner = Make(100009, 1, 9);
    CInstance* gone = Make(100004, 0, 4);
    gone->i_marked = true;
    CInstance* off = Make(100005, 0, 5);
    off->i_deactivated = true;
    const int32_t targets[] = {TARGET_NOONE, 77, 0, 100004, 100005, 123456, -9};
    for (int32_t target : targets) {
        RValue zero{};
        Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
        EXPECT_EQ(RunWith(target, runner), 9) << "target " << target;
    }
}

TEST_F(VmWith, SelfAllAndInstanceId) {
    CInstance* runner = Make(100009, 1, 9);
    Make(100001, 0, 1);
    EXPECT_EQ(RunWith(TARGET_SELF, runner, false, TARGET_OTHER), 99) << "with (self): other = self";
    RValue zero{};
    Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
    EXPECT_EQ(RunWith(100001, runner), 19);
    Variable_Global_Set(kWithOrder, ARRAY_NO_INDEX, &zero);
    double all = RunWith(TARGET_ALL, runner);
    EXPECT_TRUE(all == 199 || all == 919) << all;
}

// Variables of self and other whose slots share a home entry of the slot map (0, 8, 16 and 24 of eight
// entries; 1 pushed on past its own by them), read and written in a with-block: each instance keeps its own
// values, wherever in its map they lie, and so does the starter read through other.
TEST_F(VmWith, VariablesSharingAHomeEntryKeepTheirOwnValues) {
    const int32_t slots[] = {0, 8, 1, 16, 24};  // in the order each instance makes them
    const auto set = [](CInstance* instance, int32_t slot, double v) {
        RValue value{};
        RValue_InitReal(&value, v);
        Variable_SetValue_Direct(instance, kVariableIdBase + slot, ARRAY_NO_INDEX, &value);
    };
    CInstance* runner = AddInstance(100009, 1);
    for (int32_t slot : slots) set(runner, slot, 1000.0 * (slot + 1));
    std::vector<CInstance*> visited;
    for (int32_t j = 1; j <= 3; j++) {
        visited.push_back(AddInstance(100000 + j, 0));
        for (int32_t slot : slots) set(visited.back(), slot, 10.0 * j + slot);
    }
    // with (obj_a) { v = v + other.v, for each variable from the last made to the first }
    Code c;
    c.self = runner;
    c.PushI(0);
    const size_t pushenv = c.Here();
    c.Branch(VM_OP_PUSHENV, 0);
    const size_t body = c.Here();
    for (int32_t k = 4; k >= 0; k--) {
        const uint32_t ref = kWithPlain | static_cast<uint32_t>(kVariableIdBase + slots[k]);
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, ref).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_OTHER, ref);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, ref);
    }
    const size_t popenv = c.Here();
    c.Branch(VM_OP_POPENV, static_cast<int32_t>(body));
    c.Patch(pushenv, static_cast<int32_t>(popenv));
    RValue none = c.Run();
    RValue_Free(&none);

    const auto value = [](CInstance* instance, int32_t slot) {
        RValue v{};
        Variable_GetValue_Direct(instance, kVariableIdBase + slot, ARRAY_NO_INDEX, &v);
        return RValue_Kind(&v) == VALUE_REAL ? v.val.real : -1.0;
    };
    for (int32_t slot : slots) {
        EXPECT_EQ(value(runner, slot), 1000.0 * (slot + 1)) << "the starter's slot " << slot;
        for (size_t j = 0; j < visited.size(); j++)
            EXPECT_EQ(value(visited[j], slot), 10.0 * static_cast<double>(j + 1) + slot + 1000.0 * (slot + 1))
                << "instance " << j + 1 << ", slot " << slot;
    }
}

TEST_F(VmWith, GlobalAndLocalAreRefused) {
    CInstance* runner = Make(100009, 1, 9);
    for (int32_t target : {TARGET_GLOBAL, TARGET_LOCAL}) {
        ErrorCapture capture;
        RunWith(target, runner);
        std::string want = target == TARGET_GLOBAL ? "Cannot use global in with statement" : "Cannot use local in with statement";
        EXPECT_NE(capture.Text().find(want), std::string::npos);
    }
}

}  // namespace
