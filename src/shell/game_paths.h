// The game folder and the per-game save folder, both with a trailing separator.
#pragma once

// Folder of the game data file, computed once and cached ("" before a game file is known).
const char* GetGameDirectory();
// Per-game save folder under the user's data folder, computed once, logged and cached.
const char* GetSavePrePend();

// Set by the shell when it knows them; reset the caches.
void GamePaths_SetGameFile(const char* dataFilePath);
void GamePaths_SetGameName(const char* name, bool roaming);
void GamePaths_Reset();
