#include "engine/world/frame_first_forms.h"

#include <algorithm>
#include <vector>

#include "engine/core/instance.h"
#include "engine/world/events.h"
#include "engine/world/instance_selection.h"
#include "engine/world/instance_iterator.h"
#include "engine/world/room.h"

void Audio_Tick() {}
void Graphics_FlushState() {}
void Game_ProcessLoadQueue() {}
void IO_Update() {}
void Platform_PumpEvents() {}
void Sequences_DispatchStepEvents(int32_t) {}
void Network_Update() {}
void Run_TimelineEvents() {}
void Run_KeyboardEvents() {}
void Joystick_Poll() {}
void Run_MouseEvents() {}
void Sequences_Advance() {}
void Sprite_DeliverBroadcasts() {}
bool Physics_StepWorld() { return false; }
void Run_CollisionEvents() {}
void Particles_Update() {}
void Render_DrawFrame() {
    // Until the render pipeline exists: the draw event (8, 0) on every visible-to-the-loop instance,
    // deepest first, so games and tests see it in its place in the frame.
    std::vector<PLObjectBase*> items = Room_ActiveSnapshot();
    std::stable_sort(items.begin(), items.end(), [](PLObjectBase* a, PLObjectBase* b) {
        return static_cast<CInstance*>(a)->depth > static_cast<CInstance*>(b)->depth;
    });
    for (PLObjectBase* i : items)
        if (Instance_IsLive(i)) Event_PerformOnInstance(i, i, kEventDraw, 0);
}
void VirtualKeys_Draw() {}
void Debugger_Update() {}
