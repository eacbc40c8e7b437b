// The subsystems that the frame loop's phases call but that are not built yet, in one place and in
// phase order. Each does nothing (or reports the neutral result) until its subsystem fills it in.
// Where a pump of this subsystem needs another subsystem's data (timelines, views' cameras), the data
// is reached through a first form here as well; the tables those first forms keep are filled by hand
// (tests) until their subsystem loads them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/code/extension_functions.h" // Extension_RunInitFunctions, Extension_RunFinalFunctions
#include "engine/net/socket_table.h" // Network_Update

class CEvent;
class CInstance;


// ---- Timelines: the table and its accessors (TimeLine_Moments, TimeLine_SetMoments) ---------------
#include "engine/world/timelines.h"
