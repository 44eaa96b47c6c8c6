// The script-call queue with a real game: posted calls reach their script with their arguments' kinds,
// and values that are not script indexes are skipped.
#include <gtest/gtest.h>

#include <vector>

#include "../script/script_fixtures.h"
#include "../script/vm_game_fixture.h"
#include "data/ds_services.h"
#include "script/globals.h"
#include "script/script.h"
#include "services/service_tick.h"
#include "services/services_state.h"

namespace {

class ScriptCallbacks : public vmgame::GameTest {
protected:
    void SetUp() override {
        vmgame::GameTest::SetUp();
        Services_ResetState();
        // rec(a, b): total = a + b
        LoadGame(R"("globals": ["total"],
            "codes": [{"name": "csl_Script_rec", "args": 2, "asm": [
                "push.v self.argument0", "push.v self.argument1", "add.v.v", "pop.v.v global.total", "exit.i"]}],
            "scripts": [{"name": "rec", "code": "csl_Script_rec"}])");
    }
    void TearDown() override {
        Services_ResetState();
        vmgame::GameTest::TearDown();
    }
    static RValue Total() {
        RValue total{};
        total.kind = VALUE_UNSET;
        EXPECT_TRUE(Variable_Global_Get(100000, ARRAY_NO_INDEX, &total));
        return total;
    }
};

TEST_F(ScriptCallbacks, PostedCallsRunInOrderWithTheirArgumentsAndStrayValuesAreSkipped) {
    const int32_t rec = Script_Find("rec");
    ASSERT_GE(rec, 0);
    ScriptCallbacks_Process();
    EXPECT_EQ(g_Services.kuvo.callbackQueue, -1) << "no queue without a post";

    std::vector<RValue> strings = {scripttest::String("ab"), scripttest::String("cd")};
    ScriptCallbacks_Post(rec, 2, strings.data());
    for (RValue& v : strings) RValue_Free(&v);
    ASSERT_GE(g_Services.kuvo.callbackQueue, 0);
    ScriptCallbacks_Process();
    RValue total = Total();
    ASSERT_EQ(RValue_Kind(&total), VALUE_STRING) << "the strings reached the script as strings";
    EXPECT_STREQ(RValue_GetCString(&total), "abcd");
    RValue_Free(&total);

    // A text and a negative number where a script index belongs are dropped; the call after them runs.
    const int32_t queue = g_Services.kuvo.callbackQueue;
    DsQueue_EnqueueValues(queue, 2, 0.0, "stray", -5.0, static_cast<const char*>(nullptr));
    std::vector<RValue> reals = {scripttest::Real(1), scripttest::Real(2)};
    ScriptCallbacks_Post(rec, 2, reals.data());
    ScriptCallbacks_Process();
    total = Total();
    ASSERT_EQ(RValue_Kind(&total), VALUE_REAL);
    EXPECT_EQ(total.val.real, 3);
    EXPECT_EQ(DsQueue_Size(queue), 0);
}

}  // namespace
