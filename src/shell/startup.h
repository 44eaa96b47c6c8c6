// Start-up, the main loop and shut-down of one run: reading the game file, preparing the game, running
// frames until the game ends, and freeing everything again.
//
// The drawing device is made on the main window; under -headless that window is never shown and sits on SDL's
// offscreen driver, and where no context can be made even there the run goes on undrawn with one log line. A
// device that cannot be made otherwise is the device layer's fatal error (its message, exit code -1). The
// splash image shows for five frames before the first frame opens. At shut-down the graphics go before the
// window they draw to.
//
// Before the window opens (not under -headless) a trial load in a forked child runs the content chunk readers
// and the checks after them with no device, log or dialog, so a game it refuses opens no window and is then
// refused by the real load with its usual message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program: reads the switches, runs the game and returns the process exit code.
int Runner_Main(int argc, char** argv);

// Parses the process's arguments (the program first) with the command-line switch table and takes the
// game and return paths from them; paths are taken as given, never re-parsed. False with a message when
// -game, -exit, -output or -debugoutput has no value.
bool Runner_ParseArguments(const std::vector<std::string>& arguments);
// Another game is to replace this one (optionally returning to `returnPath` when it ends); the frame
// stops the run and the next run starts with these paths, loading no native code.
void Runner_RequestGameChange(const char* gamePath, const char* returnPath, const char* savePrefix);
// Decides the next run: true with its arguments (the program first, each path one argument) when a game
// change was requested or this run was started by another game with -exit.
bool HandleGameChange(std::vector<std::string>& nextArguments);
// The message pump: drains the window events; a request to quit, or a quit posted since the last pump,
// ends the main loop.
void Runner_ProcessMessages();
// Asks the next message pump to end the main loop (a fatal error: no further frame runs events).
void Runner_PostQuit();
// The display went away under the game: its window, device and dialogs cannot end the run in order, so the
// high-score table, the files and the ini the game holds are written, as the shut-down would, and the process
// ends with exit code 1 (128 plus the signal's number after a stop signal).
[[noreturn]] void Runner_EndOnLostDisplay();
// The running program's full path, found once per run; "" when it cannot be found.
const char* GetExecutablePath();
// Under -headless: crashes print the fixed text and end the process with exit code 1.
void Runner_InstallHeadlessHandlers();


bool PreInitRunner();
// False when the game could not start (the run then ends at once).
bool StartupRunner();
// Display mode and drawing device; false (the game does not start) when the device fails.
bool Runner_InitGraphics();
bool DoTheWork();
bool PrepareGame();
bool LoadGameData();
// False when the file could not be read (a run started by another game then ends; otherwise the process
// ends with exit code 1).
bool RunnerLoadGame();
void Run_Start();
void Run_EnterMainLoop();
void EndRun();
void ShutdownRunner();
