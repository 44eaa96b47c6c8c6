// Named constants: one process-wide table of the language's built-in constants, the service layer's
// and the ones a game and its extensions declare. Compiled code carries constant values inline; the
// table serves lookups by name at run time.
#pragma once
#include <cstdint>

struct RValue;

// Registers the built-in constants (414 of them, 412 while external calls are disabled); the script
// module's constants, added at pre-initialisation before the game file is read.
void Code_Constant_Init();

// Appends an entry; names are not unique and the latest definition wins every lookup. The value is
// copied with the value copy rules (strings and arrays shared).
void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);
void Code_Constant_AddString(const char* name, const char* text);

// The stored value of the latest entry whose name equals the name ignoring ASCII case, or null. The
// address stays valid until Code_Constant_FreeAll.
RValue* Code_Constant_Lookup(const char* name);
// Resource names first (sprites, legacy sounds, objects, audio sounds, backgrounds, paths, fonts,
// time lines, scripts, rooms, shaders: the index as a real), then the constants, case-sensitive.
// out must hold a value (it is released); it is real -1 when nothing is found.
bool Code_Constant_Find(const char* name, RValue* out);

// An ASCII letter or '_', then ASCII letters, digits and '_'.
bool Code_Constant_IsValidName(const char* text);
// One game or extension constant: the name trimmed, checked (an invalid one is reported in a message
// box and refused), and the value text turned into a value (see constants.cpp).
bool Code_Constant_Define(const char* name, const char* valueText);
// Defines every constant of the game's options in stored order; false at the first refused one.
bool Code_Constant_Prepare();

// Takes the first entry of exactly that name out of the table; nothing when there is none.
void Code_Constant_RemoveFirst(const char* name);

// Shut-down: every entry freed, the table empty.
void Code_Constant_FreeAll();

// Entries in registration order (tests, dumps).
int32_t Code_Constant_Count();
const char* Code_Constant_NameAt(int32_t index);
const RValue* Code_Constant_ValueAt(int32_t index);
