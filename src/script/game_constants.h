// The game's own named constants from its options (name and value texts in stored order), which the
// constant preparation defines. The options reader above fills the list as it reads the options.
#pragma once
#include <cstdint>

int32_t Options_ConstantCount();
// Null outside 0 .. count-1.
const char* Options_ConstantName(int32_t index);
const char* Options_ConstantValue(int32_t index);
// Both texts of the constant at index; false (and nothing written) outside 0 .. count-1.
bool Options_Constant(int32_t index, const char** name, const char** value);
// Appends copies of both texts (null reads as "").
void Options_AddConstant(const char* name, const char* value);
// Frees every entry (the list's own block is kept until Options_FreeConstants).
void Options_ClearConstants();
void Options_FreeConstants();
