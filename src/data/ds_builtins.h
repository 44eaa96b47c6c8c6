// The ds_* built-in family: registration and the release-mode switch of the grid cell accessors.
#pragma once

// Registers the ds built-ins in their fixed order (the start-up's "DS.." family).
void Function_Data_Structures_Init();

// true installs the validating ds_grid_set / ds_grid_get routines, false the fast ones.
void DsGrid_SelectAccessors(bool validate);
