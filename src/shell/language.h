// The LANG chunk: entry names and, per language, a name, a region and one text per entry. Nothing reads
// the texts; a language can be selected by name and region.
#pragma once
#include <cstdint>

// Reads the tables (texts stay in the game image). False after reporting a damaged chunk.
bool LANG_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// An exact name and region match, else the first language of that name (a later one with an empty
// region preferred), else language 0. Nothing happens with a null argument or no languages.
void Language_Select(const char* name, const char* region);
// Copies of the current language's name and region (memory-manager texts, the caller frees them);
// nulls when there is no current language.
void Language_GetCurrent(char** name, char** region);
int32_t Language_Current();
