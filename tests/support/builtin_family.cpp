/*
 * Fills the function table with one family of built-ins and calls them by name from tests.
 * Registration has to come first, since a call looks its name up in that table. Calls with real
 * numbers are wrapped into script values and take the same path.
 */
#include "support/builtin_family.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "script/function_table.h"
#include "script/script_state.h"
#include "shell/modules.h"

namespace cltest {

void RegisterBuiltinFamily(BuiltinFamily family) {
    std::vector<const BuiltinRun*> runs;
    for (const BuiltinRun* run : Modules_BuiltinRuns()) {
        if (run->family == family) runs.push_back(run);
    }
    // Stable, so runs with equal positions keep the order the modules gave them: positions 2, 1, 2
    // become 1, then both 2s in their old order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const BuiltinRun* a, const BuiltinRun* b) { return a->position < b->position; });
    for (const BuiltinRun* run : runs) {
        if (run->enabled && !run->enabled()) continue;
        if (run->prepare) run->prepare();
        Builtin_Register(run->rows, run->count);
    }
}

RValue CallBuiltinByName(const char* name, std::vector<RValue>& args, CInstance* self, CInstance* other) {
    RValue result;
    memset(&result, 0, sizeof result);
    int32_t id = -1;
    // EXPECT does not leave the function, so an unknown name goes on with id -1 to the null check
    // below.
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunction* entry = Code_Function_Get(id);
    if (!entry) return result;
    g_Script.builtins.CurrentBuiltin = entry;
    entry->routine(result, self, other, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
    return result;
}

double CallReal(const char* name, const std::vector<double>& numbers, CInstance* self, CInstance* other) {
    std::vector<RValue> args;
    for (double n : numbers) {
        RValue v{};
        RValue_InitReal(&v, n);
        args.push_back(v);
    }
    return CallBuiltinByName(name, args, self, other).val.real;
}

const PhysicsVariable& PhyVariable(const char* name) {
    const PhysicsVariable* variable = PhysicsVariables_Find(name);
    if (variable) return *variable;
    ADD_FAILURE() << "no physics variable " << name;
    int32_t count = 0;
    return *PhysicsVariables_Table(&count);
}

}  // namespace cltest
