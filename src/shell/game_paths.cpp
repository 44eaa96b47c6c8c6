// Game and save folders (provisional).
#include "shell/game_paths.h"

const char* GetGameDirectory() { return ""; }
const char* GetSavePrePend() { return ""; }
void GamePaths_SetGameFile(const char*) {}
void GamePaths_SetGameName(const char*, bool) {}
void GamePaths_Reset() {}
