// The game folder, the start folder and the per-game save folder, each a full path with a
// trailing '/'.
//
// The save folder is craftloom/<name>/ under $XDG_DATA_HOME (default ~/.local/share), or under $XDG_CONFIG_HOME
// (default ~/.config) for a roaming game, never directly in those folders, so a game cannot name another
// program's folder (autostart, applications). <name> is the game's name with separators and ".." removed; a
// name left with nothing but dots becomes game-<header id>. Until a game has a name there is no save folder,
// and the write resolver then refuses every name rather than rooting it at the working folder.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

// The folders' texts (memory-manager blocks). Worker threads resolve save paths too, and the save
// folder is computed on first use: every access takes the lock.
struct GamePathsState {
    std::mutex lock;
    char* gameDirectory = nullptr;
    char* startFolder = nullptr;
    char* savePrePend = nullptr;
    char* gameName = nullptr;
    // The save folder a game change handed to this run (a game started by another with its save folder
    // named): it stays the save folder when the game's name is set.
    char* handedSavePrePend = nullptr;
    uint32_t gameId = 0;
    bool roaming = false;
    // Set for a run whose game another game handed over: no native code loads for it (libraries,
    // extension packages' native files, the Steam client library).
    bool nativeCodeBarred = false;
};

// Folder of the game data file ("" before a game file is known).
const char* GetGameDirectory();
// Per-game save folder: "craftloom/<name>/" in $XDG_DATA_HOME (default ~/.local/share), or in
// $XDG_CONFIG_HOME (default ~/.config) for a game that asks for the roaming folder. The name is the
// game's name with separators and ".." removed, or "game-<header id>" when that leaves nothing but
// dots, so a game can never name the runtime's folder, a base folder or another program's folder.
// Computed once, logged "SavePrePend = %s\n" and cached; "" (no save folder: every save-folder
// name is refused) while the game has no name or no home folder is known.
const char* GetSavePrePend();
// The folder the game was started from (the value of working_directory), or null when not set.
const char* GamePaths_GetStartFolder();

// Set by the shell when it knows them. The game file is made a full path against the working
// folder. Setting the name clears the cached save folder, unless one was handed to the run.
void GamePaths_SetGameFile(const char* dataFilePath);
// The header id names the save folder when the name cleans to nothing.
void GamePaths_SetGameName(const char* name, bool roaming, uint32_t gameId = 0);
void GamePaths_SetStartFolder(const char* folder);
// Sets the save folder until the game's name is set (tests, dialogs).
void GamePaths_SetSavePrePend(const char* prefix);
// A game change hands the next run the save folder the game that asked for it named: it is the save
// folder of that run, also once the run's header sets the game's name ("" or null: the game's own).
void GamePaths_HandSavePrePend(const char* prefix);
// The save or game folder (as set or computed so far, never computed here) that the full path lies
// in or is; "" for none. The folder helpers open it as the trusted start of their link-free walk.
std::string GamePaths_RootOf(const std::string& fullPath);
// Whether the run's game may load native code. The shell bars it for every run a game change started;
// the reset allows it again.
void GamePaths_BarNativeCode(bool barred);
bool GamePaths_NativeCodeAllowed();
// The path half of the rule for every file loaded as native code (extension libraries, the Steam client
// library): never for a run whose game another game handed over, and never from a save area that this run
// knows, however the path reaches it through links: the save folder, the save folder a game change handed
// over, and the runtime's own folder in this run's data and config homes, which holds every game's save
// folder. A path cannot tell a file that was brought in by a bind mount or lies in another data home's save
// area: loads go through GamePaths_OpenNativeCode, which judges the file itself by its mark as well.
bool GamePaths_MayLoadNativeCode(const char* path);
// The save-area half of that rule alone (whether or not native code may load for this run): true when the path,
// or the folders it would lie in, lies in one of those save areas.
bool GamePaths_LiesInSaveArea(const char* path);
// The file of native code at the path, opened once for loading (a descriptor to hand the loader as
// /proc/self/fd/N, so that what was judged is what loads), or -1 with the reason in *why. The path is taken as a
// path handle first (O_PATH, every link followed): the file is opened for reading, through that handle, only
// once its kind and place are judged. Refused: every file
// for a run whose game another game handed over; a file that is not a regular file; a file the runtime wrote
// for a game, this run or any other (WrittenFiles_IsMarked), however it came to where it lies (renamed,
// linked, bound, in another data home); a file whose real path (the opened file's, every link followed) lies
// in a save area by GamePaths_MayLoadNativeCode, or, with insideGameFolder, lies outside the game folder.
int GamePaths_OpenNativeCode(const char* path, bool insideGameFolder, std::string* why);
// The runtime's own folder in the data home ("<data home>/craftloom/", the folder that holds every game's save
// folder that is not roaming), or "" when no data home is known.
std::string GamePaths_RuntimeDataFolder();
// True when the path is the folder or lies anywhere beneath it, told by the folders' device and inode
// numbers after every link of the path is followed: a path that reaches the folder through a link,
// or a folder named through a link, is still recognised. A path that does not exist is judged by the
// folders it would lie in; false when the folder does not exist.
bool GamePaths_LiesWithin(const char* path, const char* folder);
// Frees every cached text (end of a run, tests).
void GamePaths_Reset();
