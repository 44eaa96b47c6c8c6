// The in-app purchase rows of the service family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinEntry> Iap_Rows();
