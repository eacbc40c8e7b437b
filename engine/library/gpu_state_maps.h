// The ds_map access of the GPU state built-ins (engine/gpu/gpu_state_builtins.h): gpu_get_state makes
// its maps, and gpu_set_state walks them, through the data-structure library.
#pragma once

// Hands the access to the GPU state built-ins (start-up does this before the built-ins register).
void GpuStateMaps_Install();
