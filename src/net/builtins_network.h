// The networking built-ins (the "Networking.." family) in their fixed order.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinEntry> Network_BuiltinRows();
