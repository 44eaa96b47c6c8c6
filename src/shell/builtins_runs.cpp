// The shell's runs, each at its place within its family.
#include "shell/builtins_runs.h"

#include "shell/builtins_gamepad.h"
#include "shell/builtins_interaction.h"
#include "shell/command_line.h"
#include "shell/gamepad.h"

namespace {

CL_BUILTIN(F_ParameterCount) { Result_Real(result, CommandLine_ParameterCount()); }

CL_BUILTIN(F_ParameterString) {
    const char* parameter = CommandLine_Parameter(Arg_Int32(argc, args, 0));
    Result_String(result, parameter ? parameter : "");
}

constexpr BuiltinEntry kParameters[] = {
    {"parameter_count", F_ParameterCount, 0, 0},
    {"parameter_string", F_ParameterString, 1, 0},
};

}  // namespace

std::span<const BuiltinRun> Shell_BuiltinRuns() {
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kFile, 51, kParameters),
        Builtin_Run(BuiltinFamily::kInteraction, 0, Interaction_BuiltinRows(), nullptr, Interaction_Prepare),
        Builtin_Run(BuiltinFamily::kGamepad, 0, Gamepad_BuiltinRows(), nullptr, Gamepad_Init),
    };
    return runs;
}
