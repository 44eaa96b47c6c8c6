// Release mode: the built-ins that have a checked and an unchecked routine swap them as a game asks.
#pragma once

// Installs the checked routines (true) or the unchecked ones of ds_grid_set, ds_grid_get and the
// vertex builder, and remembers the choice.
void Runner_SetReleaseMode(bool checked);
