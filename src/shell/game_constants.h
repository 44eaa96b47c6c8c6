// The game's constant list from its options (name and value texts in stored order), which the
// constant preparation defines. Provisional: the options reader fills and resets it.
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
void Options_ClearConstants();
