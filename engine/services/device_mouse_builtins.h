// The device-mouse built-ins: buttons and position of mouse or touch device n. Arguments are read as
// int32 (device first, then button); the button queries forward to the input devices
// (engine/input/mouse_buttons.h), the positions to the window's mapping of that device's position
// into the room, which the window layer installs with DeviceMouse_SetMapping (until then, and for a
// null function, the position is 0).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_DEVICE_MOUSE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_DEVICE_MOUSE_BUILTIN(F_DeviceMouseCheckButton);         // (device, button) -> 1 or 0
DOREVU_DEVICE_MOUSE_BUILTIN(F_DeviceMouseCheckButtonPressed);  // (device, button) -> 1 or 0
DOREVU_DEVICE_MOUSE_BUILTIN(F_DeviceMouseCheckButtonReleased); // (device, button) -> 1 or 0
DOREVU_DEVICE_MOUSE_BUILTIN(F_DeviceMouseX);                   // (device) -> room x
DOREVU_DEVICE_MOUSE_BUILTIN(F_DeviceMouseY);                   // (device) -> room y

// The window's mapping of device n's position into the room, one function per axis.
using DeviceMouseMapping = int (*)(int device);
void DeviceMouse_SetMapping(DeviceMouseMapping x, DeviceMouseMapping y);

// Registers, in this order: device_mouse_check_button 2, device_mouse_check_button_pressed 2,
// device_mouse_check_button_released 2, device_mouse_x 1, device_mouse_y 1. The platform family calls
// it in its place and adds its prefixed aliases itself.
void DeviceMouse_RegisterFunctions();
