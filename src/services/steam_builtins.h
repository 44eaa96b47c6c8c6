// The Steam family of built-ins, in registration order.
#pragma once
#include <cstddef>

#include "script/builtin.h"

constexpr size_t kSteamFunctionCount = 80;
extern const BuiltinEntry kSteamFunctions[kSteamFunctionCount];
