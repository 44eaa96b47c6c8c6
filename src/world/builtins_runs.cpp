// The world's runs, each at its place within its family.
#include "world/builtins_runs.h"

#include "script/runtime_error.h"
#include "world/action.h"
#include "world/builtins_action.h"
#include "world/builtins_game.h"
#include "world/builtins_layer.h"
#include "world/builtins_resource.h"
#include "world/builtins_tile.h"
#include "world/builtins_world.h"
#include "world/path.h"

namespace {

// draw_path: paths belong to the world.
CL_BUILTIN(F_DrawPath) {
    // Path_DrawIndex answers false when the path index finds nothing, and that becomes the script
    // error. The numbers are read as floats, the last argument as yes or no.
    if (!Path_DrawIndex(Arg_Int32(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                        Arg_Bool(argc, args, 3)))
        Code_RuntimeError("Trying to drawn non-existing path.", false);
}

constexpr BuiltinEntry kDrawPath[] = {
    {"draw_path", F_DrawPath, 4, 0},
};

constexpr BuiltinEntry kEvents[] = {
    {"event_inherited", F_EventInherited, 0, 0},
    {"event_perform", F_EventPerform, 2, 0},
    {"event_user", F_EventUser, 1, 0},
    {"event_perform_object", F_EventPerformObject, 3, 0},
};

// Kept apart from kEvents because the two do not adjoin: the events fill places 0 to 3 of the
// miscellaneous family and the alarms 31 and 32.
constexpr BuiltinEntry kAlarms[] = {
    {"alarm_set", F_AlarmSet, 2, 0},
    {"alarm_get", F_AlarmGet, 1, 0},
};

}  // namespace

// The array is a local static, built on the first call, so the returned span stays valid
// afterwards.
std::span<const BuiltinRun> World_BuiltinRuns() {
    // The second number is the run's first place in its family, and the gaps belong to rows
    // registered elsewhere. The game rows resume at 80 + 4 = 84 and the action rows at 65 + 2 = 67
    // and 86 + 2 = 88. A table that outgrows its gap would run into the next one.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kGame, 0, Game_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kGame, kGameSaveRowsPosition + kGameSaveRowCount, Game_BuiltinRowsAfterSaves()),
        Builtin_Run(BuiltinFamily::kGraphic, 114, kDrawPath),
        Builtin_Run(BuiltinFamily::kGraphic, 199, Tile_LegacyBuiltinRows()),
        Builtin_Run(BuiltinFamily::kAction, 0, Action_BuiltinRows(), nullptr, ActionParticles_Reset),
        Builtin_Run(BuiltinFamily::kAction, kActionSaveRowsPosition + 2, Action_BuiltinRowsAfterSaves()),
        Builtin_Run(BuiltinFamily::kAction, kActionHighscoreRowsPosition + 2, Action_BuiltinRowsAfterHighscores()),
        Builtin_Run(BuiltinFamily::kResource, 22, ResourceShape_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kResource, 94, ResourceWorld_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kMisc, 0, kEvents),
        Builtin_Run(BuiltinFamily::kMisc, 31, kAlarms),
        Builtin_Run(BuiltinFamily::kLayers, 0, Layer_BuiltinRows()),
    };
    return runs;
}
