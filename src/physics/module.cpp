// The physics module's record: at a reset and at shut-down the fixture templates go.
#include "physics/builtins_runs.h"
#include "physics/physics_fixture.h"
#include "script/module.h"

extern const Module g_PhysicsModule = {
    .name = "physics",
    .stop = PhysicsFixture_DeleteAll,
    .builtins = Physics_BuiltinRuns(),
};
