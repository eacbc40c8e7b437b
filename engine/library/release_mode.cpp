/*
 * Stores the checks flag, then has the grid and vertex built-ins rebind accordingly.
 */
#include "engine/library/release_mode.h"

#include "engine/gpu/vertex_select.h"
#include "engine/library/ds_grid_builtins.h"

void Runner_SetReleaseMode(bool checked) {
    EngineChecksEnabled = checked;
    DsGrid_SelectBuiltins(checked);
    Vertex_SelectBuiltins(checked);
}
