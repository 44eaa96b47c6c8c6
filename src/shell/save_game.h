// Saved games: the whole run written into a file of the save area or a binary buffer, and read back.
// Saving happens at once; loading is queued and done at the start of the next step, so no event runs on
// a half-replaced world. The stream, every field little-endian and written one by one:
//   run state (marker 851, game id, room index, pending room, transition, score and its display, lives,
//   health, cursor sprite, step counter, drawing flag), the global variables, the rooms (slot count, the
//   last instance and tile ids, then each slot's presence and room record) and the virtual keys.
// A load reads the whole stream once without storing anything; a damaged or foreign stream is refused
// with a message and the running game is left exactly as it was.
//
// File saves go through a temporary name and a rename in the save area. A queued buffer load is remembered by
// slot and registry tag, so a buffer deleted before the step is not read.
#pragma once
#include <cstdint>

class IBuffer;

constexpr int32_t kSaveGameMarker = 851;

// Saves into a file of the save area, through a temporary name renamed over the old file.
void Game_Save(const char* fileName);
// Saves into the buffer at its position; false when the index names no buffer.
bool Game_SaveToBuffer(int32_t bufferIndex);
// Reads a saved file (save area first, then the bundle) and queues it.
void Game_Load(const char* fileName);
// Queues a buffer (from its position) for the next step; false when refused.
bool Game_LoadFromBuffer(int32_t bufferIndex);
// Performs a queued load; false when nothing was queued or the stream was refused.
bool Run_LoadQueuedGame();

// The parts of the stream (for tests and the writer).
void Run_WriteState(IBuffer* buffer);
void Run_WriteRooms(IBuffer* buffer);
void IO_SaveVirtualKeys(IBuffer* buffer);
// Reads a stream from the buffer's position: checks it whole, then stores it. False (nothing changed)
// for a damaged or foreign stream.
bool Game_ReadStream(IBuffer* buffer);
