// Registering one family of built-ins the way the start-up does, for tests that need its rows alone.
#pragma once
#include "script/builtin.h"

namespace cltest {

// Adds the family's rows from every module's runs in position order, each run's prepare step first;
// a conditional run only while it is enabled. No label is logged and the start-up's table is not
// marked as registered.
void RegisterBuiltinFamily(BuiltinFamily family);

}  // namespace cltest
