/*
 * Answers script queries about the buttons and position of a numbered mouse or touch device. Each
 * built-in converts its arguments and writes its answer into the result. Button queries go on to
 * the input code, while positions pass through two function pointers shared by the whole file, so
 * the mapping has to be installed before positions mean anything.
 */
#include "engine/services/device_mouse_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/input/mouse_buttons.h"

namespace {

DeviceMouseMapping g_MappingX = nullptr;
DeviceMouseMapping g_MappingY = nullptr;

// The mapping's int is widened to double here, so positions are whole numbers; with no mapping the
// device number is not looked at.
double WindowDeviceMouseX(int device) {
    return g_MappingX ? g_MappingX(device) : 0;
}

double WindowDeviceMouseY(int device) {
    return g_MappingY ? g_MappingY(device) : 0;
}

} // namespace

// Both axes are replaced together, and passing null puts that axis back to answering 0.
void DeviceMouse_SetMapping(DeviceMouseMapping x, DeviceMouseMapping y) {
    g_MappingX = x;
    g_MappingY = y;
}

// Scripts pass the device first, but the input call takes the button first, so the two swap places
// here.
void F_DeviceMouseCheckButton(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int device = Arg_GetInt32(args, 0);
    const int button = Arg_GetInt32(args, 1);
    IO_CheckMouseButton(result, button, device);
}

void F_DeviceMouseCheckButtonPressed(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int device = Arg_GetInt32(args, 0);
    const int button = Arg_GetInt32(args, 1);
    IO_CheckMouseButtonPressed(result, button, device);
}

void F_DeviceMouseCheckButtonReleased(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int device = Arg_GetInt32(args, 0);
    const int button = Arg_GetInt32(args, 1);
    IO_CheckMouseButtonReleased(result, button, device);
}

void F_DeviceMouseX(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, WindowDeviceMouseX(Arg_GetInt32(args, 0)));
}

void F_DeviceMouseY(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, WindowDeviceMouseY(Arg_GetInt32(args, 0)));
}

void DeviceMouse_RegisterFunctions() {
    Code_Function_Add("device_mouse_check_button", F_DeviceMouseCheckButton, 2);
    Code_Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2);
    Code_Function_Add("device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2);
    Code_Function_Add("device_mouse_x", F_DeviceMouseX, 1);
    Code_Function_Add("device_mouse_y", F_DeviceMouseY, 1);
}
