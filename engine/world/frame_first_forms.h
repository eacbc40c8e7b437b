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

class CEvent;
class CInstance;

void Game_ProcessLoadQueue();          // saved games
// Sequences: the event members of the room's sequences (step members for event 3, the asynchronous
// system member for 7/75).
void Sequences_DispatchEvent(int32_t type, int32_t subtype);
void Network_Update();                 // networking
void Steam_StoreStatsIfDirty();        // platform services
void Sequences_Advance();              // sequences: advance and their moment messages
void Sprite_DeliverBroadcasts();       // sequences: broadcast messages of sprite animations
// Physics: when the current room has a physics world, steps it at the frame rate (moving path
// followers when movePaths) and returns true; false without a world.
bool Physics_StepWorld(int32_t frameRate, bool movePaths);
void Particles_Update();               // particle system
void Debugger_Update();                // debugger link

// ---- Game start and end, room start and end ----------------------------------------------------------
bool Extension_RunInitFunctions();     // extensions: false stops the game start
bool Extension_RunFinalFunctions();    // extensions: false stops the game end there
void Effect_ClearAll();                // particle system: the effect systems (room start)
void Particles_LeaveRoom();            // particle system: systems leave the room (room end)
// The game end's resets of subsystems not built yet (Game_ResetSubsystems, game_resets.h, calls them).
void Debugger_OnGameRestart();         // debugger link: the game restarted

// ---- Paths (instances on paths) --------------------------------------------------------------------
// Whether the instance follows a path (its path index is 0 or more); its previous path position
// becomes its position.
bool Path_InstanceHasPath(const CInstance* instance);
void Path_KeepPreviousPosition(CInstance* instance);
// One step along the instance's path; true when it reached an end of the path. No path exists yet: a
// step moves nothing and reaches no end.
bool Path_AdvanceInstance(CInstance* instance);

// ---- Timelines: the table and its accessors (TimeLine_Moments, TimeLine_SetMoments) ---------------
#include "engine/world/timelines.h"
