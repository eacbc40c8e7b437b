// The engine's checks flag and the release-mode switch.
#pragma once

// On at start; Runner_SetReleaseMode stores it. While on, the grid minimum and maximum scans report
// mixes of strings and numbers.
inline bool EngineChecksEnabled = true;

// The switch behind twc_release_mode (which passes checked = its argument below 0.5): stores the
// checks flag and binds the checked or fast bodies of ds_grid_get and ds_grid_set and of the vertex
// writers. A game that never calls it keeps the checked bodies.
void Runner_SetReleaseMode(bool checked);
