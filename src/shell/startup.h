// Start-up, the main loop and shut-down of one run: reading the game file, preparing the game, running
// frames until the game ends, and freeing everything again.
#pragma once
#include <cstdint>

// The program: reads the switches, runs the game and returns the process exit code.
int Runner_Main(int argc, char** argv);

// Reads the command-line switches the runner itself acts on (-game, -headless, -output, -debugoutput,
// -noaudio); paths are taken as given, never re-parsed. False with a message when a switch lacks its value.
bool Runner_ReadSwitches(int argc, char** argv);
// Under -headless: crashes print the fixed text and end the process with exit code 1.
void Runner_InstallHeadlessHandlers();

// Unflattens files of the game folder whose names hold '@': "a@b@c.txt" becomes a/b/c.txt, the folders
// made as needed. Only regular, writable, visible files move, only to names inside the folder: parts that
// are empty, "." or "..", links on the way and existing targets leave the file where it is. Returns the
// number of files moved. The file named `keep` (the game file) stays where it is.
int32_t MoveAtNamedFiles(const char* folder, const char* keep = nullptr);

bool PreInitRunner();
// False when the game could not start (the run then ends at once).
bool StartupRunner();
bool DoTheWork();
bool PrepareGame();
bool LoadGameData();
void RunnerLoadGame();
void Run_Start();
void Run_EnterMainLoop();
void EndRun();
void ShutdownRunner();
void Runner_FreeGameData();
