/*
 * Installs the function pointers that carry window messages and touches into the input state,
 * along with the polls that state uses to ask for the shift keys and the cursor.
 */
#include "engine/app/input_hookup.h"

#include <SDL.h>

#include "engine/app/gesture_hookup.h"
#include "engine/input/input_state.h"
#include "engine/app/view_mapping.h"
#include "engine/platform/input_messages.h"
#include "engine/platform/touch_fingers.h"
#include "engine/world/input_events.h"

namespace {

constexpr int kVkLeftShift = 160;

bool ShiftDown(int key) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    // A code other than 160 is answered with the right shift key's state.
    return keys && keys[key == kVkLeftShift ? SDL_SCANCODE_LSHIFT : SDL_SCANCODE_RSHIFT] != 0;
}

void Cursor(int32_t* x, int32_t* y) {
    int cx = 0, cy = 0;
    // These are desktop coordinates, not relative to the window.
    SDL_GetGlobalMouseState(&cx, &cy);
    *x = cx;
    *y = cy;
}

// The mouse events' position: device 0 in the room, through the views.
void RoomMouse(int32_t* x, int32_t* y) {
    *x = Window_DeviceMouseX(0);
    *y = Window_DeviceMouseY(0);
}

} // namespace

void Input_ConnectWindow() {
    // The sink is filled by position, so the handlers must stay in the order of its fields.
    InputMessages_SetSink(InputMessageSink{IO_OnKeyDown, IO_OnKeyUp, IO_OnCharacter, IO_OnMouseDown, IO_OnMouseUp,
                                           IO_OnMouseMove, IO_OnWheelUp, IO_OnWheelDown, IO_OnActivation});
    IO_SetShiftPoll(ShiftDown);
    IO_SetCursorPoll(Cursor);
    InputEvents_SetMouseRoomPosition(RoomMouse);
    TouchFingers_SetSink(TouchDeviceSink{IO_OnTouchDown, IO_OnTouchMove, IO_OnTouchUp});
    Gesture_ConnectHost();
}
