// The ds_* built-in family: registration and the release-mode switch of the grid cell accessors.
#pragma once
#include <span>

#include "script/builtin.h"

// The ds rows in their fixed order (the whole "DS.." family).
std::span<const BuiltinEntry> DataStructure_BuiltinRows();

// true installs the validating ds_grid_set / ds_grid_get routines, false the fast ones.
void DsGrid_SelectAccessors(bool validate);
