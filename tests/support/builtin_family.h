// Registering one family of built-ins the way the start-up does, for tests that need its rows alone.
#pragma once
#include <vector>

#include "script/builtin.h"
#include "world/variables_physics.h"

namespace cltest {

// Adds the family's rows from every module's runs in position order, each run's prepare step first;
// a conditional run only while it is enabled. No label is logged and the start-up's table is not
// marked as registered.
void RegisterBuiltinFamily(BuiltinFamily family);

// Runs the built-in registered under the name as the interpreter does: the result starts as real 0 and
// the row is the current built-in. A name that is not registered fails the test and answers real 0. The
// caller owns (and frees) the result.
RValue CallBuiltinByName(const char* name, std::vector<RValue>& args, CInstance* self = nullptr,
                         CInstance* other = nullptr);

// The same with real arguments, for built-ins that answer a number: the result's real value.
double CallReal(const char* name, const std::vector<double>& numbers, CInstance* self = nullptr,
                       CInstance* other = nullptr);

// The phy_ built-in variable of that name. A name not in the table fails the test and answers its first row.
const PhysicsVariable& PhyVariable(const char* name);

}  // namespace cltest
