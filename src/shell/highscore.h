// The ten-place high-score table: kept in the save area as "hiscore.dat", filled by scripts and drawn
// with draw_highscore. Loaded when the built-in families register, saved at shut-down when it changed.
//
// Every read of "hiscore.dat" is bounded by the file's size: a damaged or foreign file leaves the table as it
// was. It is written through the sandbox and a rename.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/builtin.h"

constexpr int32_t kHighScorePlaces = 10;

// Every place gets the empty-place name and score 0 (pre-initialisation; highscore_clear).
void HighScore_Reset();
void HighScore_Clear();
// Reads "hiscore.dat" from the save area over the table; a missing, foreign or short file changes nothing.
void HighScore_Init();
// Inserts below every entry whose score is not strictly below the new one; nothing when there is no such place.
void HighScore_Add(const char* name, int32_t score);
// Writes the table to "hiscore.dat" in the save area when it changed (through the sandbox and a
// temporary name renamed over the old file); a failure is logged with the path and the reason.
void HighScore_SaveIfChanged();
// The file's bytes for the table, and the table read from a file's bytes (false: not a table, nothing changed).
std::vector<uint8_t> HighScore_ToBytes();
bool HighScore_FromBytes(const uint8_t* data, size_t size);
// Place 1..10; other places give "" and 0.
const char* HighScore_Name(int32_t place);
int32_t HighScore_Value(int32_t place);
bool HighScore_Changed();
// The ten places in the current font, colour and alignment: names from x1, scores ending at x2, one line per
// (y2 - y1) / 10 from y1.
void HighScore_Draw(float x1, float y1, float x2, float y2);

// The record form keyed by the game id: capital-letter pairs of the value and text bytes.
std::string HighScore_EncodeRecord(int32_t gameId, int32_t value, const char* text);
// False when the text is not such a record (odd length, letters outside 'A'..'P', shorter than the value).
bool HighScore_DecodeRecord(int32_t gameId, const char* record, int32_t* value, std::string* text);

// The interaction family's high-score rows.
CL_BUILTIN(F_HighscoreShow);
CL_BUILTIN(F_HighscoreSetBackground);
CL_BUILTIN(F_HighscoreSetBorder);
CL_BUILTIN(F_HighscoreSetFont);
CL_BUILTIN(F_HighscoreSetStrings);
CL_BUILTIN(F_HighscoreSetColors);
CL_BUILTIN(F_HighscoreShowExt);
CL_BUILTIN(F_HighscoreClear);
CL_BUILTIN(F_HighscoreAdd);
CL_BUILTIN(F_HighscoreAddCurrent);
CL_BUILTIN(F_HighscoreValue);
CL_BUILTIN(F_HighscoreName);
CL_BUILTIN(F_DrawHighscore);
