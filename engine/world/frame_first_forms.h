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

#include "engine/net/socket_table.h" // Network_Update

class CEvent;
class CInstance;

void Steam_StoreStatsIfDirty();        // platform services

// ---- Game start and end, room start and end ----------------------------------------------------------
bool Extension_RunInitFunctions();     // extensions: false stops the game start
bool Extension_RunFinalFunctions();    // extensions: false stops the game end there

// ---- Timelines: the table and its accessors (TimeLine_Moments, TimeLine_SetMoments) ---------------
#include "engine/world/timelines.h"
