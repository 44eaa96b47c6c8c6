// The shell's runs, each at its place within its family. The saved-game and high-score rows fill the
// places the world's game and action families leave for them; the family tiling test holds both sides
// to the same positions.
#include "shell/builtins_runs.h"

#include "shell/builtins_gamepad.h"
#include "shell/builtins_interaction.h"
#include "shell/command_line.h"
#include "shell/gamepad.h"
#include "shell/highscore.h"
#include "shell/save_game.h"
#include "world/room.h"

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

// Saved games: written at once, loaded at the start of the next step.
CL_BUILTIN(F_GameLoad) { Game_Load(Arg_String(argc, args, 0)); }
CL_BUILTIN(F_GameSave) { Game_Save(Arg_String(argc, args, 0)); }
CL_BUILTIN(F_GameSaveBuffer) { Game_SaveToBuffer(Arg_Int32(argc, args, 0)); }
CL_BUILTIN(F_GameLoadBuffer) { Game_LoadFromBuffer(Arg_Int32(argc, args, 0)); }

constexpr BuiltinEntry kGameSaves[] = {
    {"game_load", F_GameLoad, 1, 0},
    {"game_save", F_GameSave, 1, 0},
    {"game_save_buffer", F_GameSaveBuffer, 1, 0},
    {"game_load_buffer", F_GameLoadBuffer, 1, 0},
};

constexpr BuiltinEntry kActionSaves[] = {
    {"action_save_game", F_GameSave, 1, 0},
    {"action_load_game", F_GameLoad, 1, 0},
};

// The high-score table, shown in a 200-pixel square at the middle of the room.
CL_BUILTIN(F_ActionHighscoreShow) {
    int32_t width = 640, height = 480;  // without a room
    Room_CurrentSize(&width, &height);
    const float halfWidth = static_cast<float>(width >> 1);
    const float halfHeight = static_cast<float>(height >> 1);
    HighScore_Draw(halfWidth - 100, halfHeight - 100, halfWidth + 100, halfHeight + 100);
}
CL_BUILTIN(F_ActionHighscoreClear) { HighScore_Clear(); }

constexpr BuiltinEntry kActionHighscores[] = {
    {"action_highscore_show", F_ActionHighscoreShow, 11, 0},
    {"action_highscore_clear", F_ActionHighscoreClear, 0, 0},
};

}  // namespace

std::span<const BuiltinRun> Shell_BuiltinRuns() {
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kGame, 80, kGameSaves),
        Builtin_Run(BuiltinFamily::kAction, 65, kActionSaves),
        Builtin_Run(BuiltinFamily::kAction, 86, kActionHighscores),
        Builtin_Run(BuiltinFamily::kFile, 51, kParameters),
        Builtin_Run(BuiltinFamily::kInteraction, 0, Interaction_BuiltinRows(), nullptr, Interaction_Prepare),
        Builtin_Run(BuiltinFamily::kGamepad, 0, Gamepad_BuiltinRows(), nullptr, Gamepad_Init),
    };
    return runs;
}
