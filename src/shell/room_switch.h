// The game's start and end from the shell's side: the modules' game-start and game-end walks around the
// world's rooms (world/room.h), the cursor and texture interpolation a game starts with, and the first
// room held back while a debugger is awaited.
//
// Each game start sets the cursor from the show-cursor option; the game end's resets (the cursor, the text
// and render states, the collector) are the modules' game-end points.
#pragma once
#include <cstdint>

#include "world/room.h"

// Event kinds and the numbers of the "other" kind the shell and its tests name.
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
constexpr int32_t kPendingStop = kPendingAbort;

// Starts the game: object lists, run-state resets, the first room unless a debugger is awaited.
bool StartGame();
// A game that waited for a debugger enters its first room now; nothing once it has.
void Run_StartFirstRoom();
void Run_EndGame();
