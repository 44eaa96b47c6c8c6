// The game folder, the start folder and the per-game save folder, each a full path with a
// trailing '/'.
#pragma once
#include <mutex>

// The folders' texts (memory-manager blocks). Worker threads resolve save paths too, and the save
// folder is computed on first use: every access takes the lock.
struct GamePathsState {
    std::mutex lock;
    char* gameDirectory = nullptr;
    char* startFolder = nullptr;
    char* savePrePend = nullptr;
    char* gameName = nullptr;
    bool roaming = false;
};

// Folder of the game data file ("" before a game file is known).
const char* GetGameDirectory();
// Per-game save folder: $XDG_DATA_HOME (default ~/.local/share), or $XDG_CONFIG_HOME (default
// ~/.config) for a game that asks for the roaming folder, followed by the game's name with
// separators and ".." removed. Computed once, logged "SavePrePend = %s\n" and cached; "" while
// the game has no name or no home folder is known.
const char* GetSavePrePend();
// The folder the game was started from (the value of working_directory), or null when not set.
const char* GamePaths_GetStartFolder();

// Set by the shell when it knows them. The game file is made a full path against the working
// folder. Setting the name clears the cached save folder.
void GamePaths_SetGameFile(const char* dataFilePath);
void GamePaths_SetGameName(const char* name, bool roaming);
void GamePaths_SetStartFolder(const char* folder);
// A game change hands the next run the save folder of the game that asked for it.
void GamePaths_SetSavePrePend(const char* prefix);
// Frees every cached text (end of a run, tests).
void GamePaths_Reset();
