// The engine's checks flag and the release-mode switch.
#pragma once

// On at start; twc_release_mode turns it off. While on, the grid minimum and maximum scans report
// mixes of strings and numbers. First form: the release-mode switch that stores it comes later.
inline bool EngineChecksEnabled = true;
