// The game's rooms from the shell's side: starting the game, entering, leaving and switching rooms,
// carrying persistent instances across, and ending the game.
//
// With the object layer on, a room's creation code runs on the global object; otherwise on a temporary instance
// in no list. Each game start sets the cursor from the show-cursor option; each game end puts the cursor and
// the render-state cache back to their defaults.
#pragma once
#include <cstdint>

#include "world/run_command.h"

class CRoom;

// Event kinds and the numbers of the "other" kind the shell performs.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kOtherOutsideView0 = 40;   // 40..47: outside view 0..7
constexpr int32_t kOtherBoundaryView0 = 50;  // 50..57: on the boundary of view 0..7

// PendingRoom's commands besides room indices (none, end and restart are the run commands').
constexpr int32_t kPendingRestart = kPendingRestartGame;
constexpr int32_t kPendingLoadGame = -300;
constexpr int32_t kPendingStop = kPendingAbort;

// Starts the game: object lists, run-state resets, the first room unless a debugger is awaited.
bool StartGame();
// Enters the room of that index (first start: the game is starting). An index with no room template
// ends the game with a message instead of crashing.
void Run_StartRoom(int32_t index, bool firstStart);
// A game that waited for a debugger enters its first room now; nothing once it has.
void Run_StartFirstRoom();
void Run_EndRoom(bool gameEnding);
void Run_GotoRoom(int32_t index);
void Run_EndGame();
void Run_FreeCarriedInstances();
