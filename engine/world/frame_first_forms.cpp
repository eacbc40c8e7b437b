#include "engine/world/frame_first_forms.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"

void Sequences_DispatchEvent(int32_t, int32_t) {}
void Sequences_Advance() {}
void Sprite_DeliverBroadcasts() {}
void Debugger_Update() {}

void Debugger_OnGameRestart() {}

