/*
 * Keeps the recorded mode, the ds_grid accessors and the vertex builder's routines switched
 * together.
 */
#include "shell/release_mode.h"

#include "data/ds_builtins.h"
#include "graphics/builtins_vertex.h"
#include "shell/shell_state.h"

void Runner_SetReleaseMode(bool checked) {
    g_Shell.run.checkedRoutines = checked;
    DsGrid_SelectAccessors(checked);
    VertexBuilder_SelectRoutines(checked);
}
