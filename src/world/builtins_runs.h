// The built-in rows whose routines live in the world: the game, action and layer families, draw_path and
// the legacy tile rows of the "Graphic.." family, the sprite shape and script-to-timeline rows of the
// "Resource.." family, and the event and alarm rows of the miscellaneous family.
#pragma once
#include <span>

#include "script/builtin.h"

// The places the world's families leave for the shell's rows (the shell's runs start there): the saved-game rows of the game family
// (game_load, game_save, game_save_buffer, game_load_buffer), and action_save_game with action_load_game
// and action_highscore_show with action_highscore_clear in the action family.
constexpr uint16_t kGameSaveRowsPosition = 80;
constexpr uint16_t kGameSaveRowCount = 4;
constexpr uint16_t kActionSaveRowsPosition = 65;
constexpr uint16_t kActionHighscoreRowsPosition = 86;

std::span<const BuiltinRun> World_BuiltinRuns();
