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
class CRoom;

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
// Physics: whether a room (a running or kept room state) has a physics world; saved games refuse such
// rooms. Physics completes it; false until then.
bool Physics_RoomHasWorld(const CRoom* room);
void Particles_Update();               // particle system
void Debugger_Update();                // debugger link

// ---- Game start and end, room start and end ----------------------------------------------------------
bool Extension_RunInitFunctions();     // extensions: false stops the game start
bool Extension_RunFinalFunctions();    // extensions: false stops the game end there
void Effect_ClearAll();                // particle system: the effect systems (room start)
void Particles_LeaveRoom();            // particle system: systems leave the room (room end)
// The game end's resets of subsystems not built yet (Game_ResetSubsystems, game_resets.h, calls them).
void Debugger_OnGameRestart();         // debugger link: the game restarted

// ---- Timelines -------------------------------------------------------------------------------------
// A timeline's moments in time order; each runs its event record, or the script whose number is
// `script` (-1 none).
struct TimelineMoment {
    float time = 0;
    CEvent* event = nullptr;
    int32_t script = -1;
};
// The moments of a timeline; null when no timeline has that index.
const std::vector<TimelineMoment>* TimeLine_Moments(int32_t timeline);
// Filling the first form (the moments' event records stay the caller's); null moments remove it.
void TimeLine_SetMoments(int32_t timeline, const std::vector<TimelineMoment>* moments);
// The edits the timeline built-ins make (the timeline table completes them). A timeline edited or
// added here keeps its moments in a copy of its own.
bool TimeLine_Exists(int32_t timeline);
// A new empty timeline after the highest index in use; its index.
int32_t TimeLine_Add();
// False when no timeline has that index.
bool TimeLine_Delete(int32_t timeline);
void TimeLine_Clear(int32_t timeline);
// Removes the moment at that time, if there is one.
void TimeLine_DeleteMoment(int32_t timeline, float time);
// The moment at that time runs the script: a new moment in time order, or the one already there.
void TimeLine_SetMomentScript(int32_t timeline, float time, int32_t script);
