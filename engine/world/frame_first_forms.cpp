#include "engine/world/frame_first_forms.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"

void Game_ProcessLoadQueue() {}
void Sequences_DispatchEvent(int32_t, int32_t) {}
void Network_Update() {}
void Steam_StoreStatsIfDirty() {}
void Sequences_Advance() {}
void Sprite_DeliverBroadcasts() {}
bool Physics_StepWorld(int32_t, bool) { return false; }
void Particles_Update() {}
void Debugger_Update() {}

bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
void Effect_ClearAll() {}
void Particles_LeaveRoom() {}
void Debugger_OnGameRestart() {}

bool Path_InstanceHasPath(const CInstance* instance) {
    return instance->pathState && instance->pathState->pathIndex >= 0;
}
void Path_KeepPreviousPosition(CInstance* instance) {
    if (instance->pathState) instance->pathState->pathPositionPrevious = instance->pathState->pathPosition;
}
bool Path_AdvanceInstance(CInstance*) { return false; }
