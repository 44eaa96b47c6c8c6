// The physics module's record: at shut-down the fixture templates go; a reset empties the state record.
#include "physics/builtins_runs.h"
#include "physics/physics_fixture.h"
#include "physics/physics_state.h"
#include "script/module.h"

extern const Module g_PhysicsModule = {
    .name = "physics",
    .stop = PhysicsFixture_DeleteAll,
    .reset = Physics_ResetState,
    .builtins = Physics_BuiltinRuns(),
};
