// The gamepad family of built-ins over the gamepad array (engine/input/gamepad.h) and the mapping
// database (engine/input/gamepad_mapping.h), registered in their fixed order:
//   gamepad_is_supported, gamepad_get_device_count, gamepad_is_connected, gamepad_get_description,
//   gamepad_get_button_threshold, gamepad_set_button_threshold, gamepad_get_axis_deadzone,
//   gamepad_set_axis_deadzone, gamepad_button_count, gamepad_button_check,
//   gamepad_button_check_pressed, gamepad_button_check_released, gamepad_button_value,
//   gamepad_axis_count, gamepad_axis_value, gamepad_hat_value, gamepad_hat_count,
//   gamepad_remove_mapping, gamepad_test_mapping, gamepad_get_mapping, gamepad_get_guid,
//   gamepad_set_vibration, gamepad_add_hardware_mapping_from_string,
//   gamepad_add_hardware_mapping_from_file, gamepad_get_hardware_mappings, gamepad_set_color,
//   gamepad_set_colour, gamepad_set_option, gamepad_get_option.
//
// A slot outside the array never raises an error: the built-in returns its default. The built-ins
// that read or drive pads first log, once, when gamepad support did not start. Button and axis codes
// go through the slot's code mapping (gp_face1 and the rest; raw numbers pass unchanged).
//
// Registration also starts SDL's game-controller support and fills the mapping database: the built-in
// lines, SDL's controller database, "gamecontrollerdb.txt", and a parse of SDL_GAMECONTROLLERCONFIG
// (which SDL's database already holds). The gamepad connection events are posted as asynchronous
// system events from here.
//
// Main thread only.
#pragma once

void Gamepad_RegisterFunctions();
