// script_execute given a function value of the object layer: the function runs with the values after it.
#include <vector>

#include "script/js_core_fixture.h"
#include "world/variables.h"

namespace {

using jstest::Num;

std::vector<double> g_seen;

// Records the values it was called with and answers their sum.
void Summing(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_seen.clear();
    double sum = 0;
    for (int32_t i = 0; i < argc; i++) {
        g_seen.push_back(args[i].val.real);
        sum += args[i].val.real;
    }
    RValue_InitReal(&result, sum);
}

class ScriptExecuteFunction : public jstest::JsCoreTest {};

TEST_F(ScriptExecuteFunction, AFunctionValueIsCalledWithTheRemainingValues) {
    RValue call[4] = {jstest::Obj(Native(Summing, 3)), Num(1), Num(20), Num(300)};
    RValue result = Num(0);
    g_seen.clear();
    F_ScriptExecute(result, nullptr, nullptr, 4, call);
    EXPECT_EQ(g_seen, (std::vector<double>{1, 20, 300}));
    EXPECT_EQ(result.val.real, 321);
    EXPECT_EQ(g_Script.errors.Code_ErrorLast, nullptr) << "no script index was looked up";
}

}  // namespace
