#include "engine/world/frame_loop.h"

namespace {

int g_RoomChangeCode = kRoomChangeNone;

} // namespace

int Run_GetRoomChangeCode() {
    return g_RoomChangeCode;
}

void Run_SetRoomChangeCode(int code) {
    g_RoomChangeCode = code;
}
