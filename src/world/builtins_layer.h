// The layer family's registration: layers, background, sprite and tilemap elements and tile words.
#pragma once
#include <span>

#include "script/builtin.h"

// The family's 94 rows in their order; the last family of the start-up registration.
std::span<const BuiltinEntry> Layer_BuiltinRows();
