// Character positions in the texts the string built-ins read by index, found without walking each text from
// its start at every call, and the shared texts of one ASCII character they give back.
//
// A few texts read lately each keep what is known of them (TextPositionEntry, script_state.h): how far they
// have been walked, how long their leading runs of ASCII and of shortest-form characters are, and the last
// position found. A position is found from the nearest known point: at once within the ASCII run, by stepping
// over characters elsewhere, forwards always, backwards only within the shortest-form run (where a character
// starts at every byte that is not a continuation byte; elsewhere a byte's place in its character depends on
// everything before it). So a scan forwards or backwards costs a step a character, whatever the text's length.
// Positions close to the start of a text with no entry are walked to directly and leave no entry behind.
//
// An entry belongs to a record and to its text as it is: the record carries the mark `indexed` while the table
// holds an entry made for its present text. Every change of a record's text clears the mark (value.cpp) and a
// new record starts without it, so an entry left behind by a freed record at the same address is never read.
// Texts are read and changed by the interpreter's thread alone (records count their holders without atomics;
// the debugger's keep-alive thread runs only while that thread waits), so the table needs no lock.
#pragma once
#include <cstdint>

#include "script/value.h"

// The character at 0-based position `index` (>= 0) of text, the text of `value` (the built-in's argument:
// its record, when it is a string value holding text, carries what is known), or its terminator when the text
// has no more characters.
const char* TextPositions_At(RValue* value, const char* text, int64_t index);
// The 0-based position of the first character where sub starts in text (the text of `value`), comparing
// code points; -1 when either is empty or sub is not found. A sub that runs past the text's end matches when
// the first of its characters past the end decodes as 0, as a character-by-character comparison finds.
int32_t TextPositions_Find(RValue* value, const char* text, const char* sub);
// A record of the text `bytes[0, n)` with one reference for the caller: shared for an empty text and for one
// ASCII character, new otherwise.
RValueString* TextPositions_Piece(const char* bytes, size_t n);
// Drops the shared texts (shut-down).
void TextPositions_Free();
