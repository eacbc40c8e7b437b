/*
 * Turns a polled button state into single picks. Debug_PickInstance compares the live state with
 * the one remembered from its previous call, and on a change from up to down passes the result of
 * Debug_InstanceAt to the link.
 */
#include "engine/debug/debug_pick.h"

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/input/input_state.h"
#include "engine/net/debugger_link.h"
#include "engine/world/instance_collision.h"

namespace {

constexpr uint32_t kTouchDown = 0x80000000u;

bool g_buttonSeenDown = false;

} // namespace

int32_t Debug_InstanceAt(float x, float y) {
    const int32_t count = InstanceList_Count(InstanceListKind::RoomActive);
    for (int32_t k = 0; k < count; ++k) {
        PLObjectBase* item = InstanceList_At(InstanceListKind::RoomActive, k);
        if (!item || (Instance_GetFlags(item) & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
        auto* instance = static_cast<CInstance*>(item);
        if (Instance_CollisionPoint(instance, x, y, true)) return instance->id;
    }
    return -1;
}

void Debug_PickInstance(PickRoomMapping toRoom) {
    const TouchPoint& button = IO_LiveTouchPoints()[0];
    const bool down = (button.state & kTouchDown) != 0;
    if (down == g_buttonSeenDown) return;
    // Releases are remembered too; otherwise the next press would look like no change.
    g_buttonSeenDown = down;
    if (!down) return;
    int rx = button.x;
    int ry = button.y;
    // Without a mapping, window pixels serve as room coordinates.
    if (toRoom) toRoom(button.x, button.y, rx, ry);
    Debugger_SetPickedInstance(Debug_InstanceAt(static_cast<float>(rx), static_cast<float>(ry)));
}

void Debug_ResetPick() { g_buttonSeenDown = false; }
