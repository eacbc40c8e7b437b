// The engine built-ins the game's scripts call and the built-in variables they read and write, each
// named once (lang::BuiltinRef, lang::BuiltinVariableRef): its id is found by name on first use and kept
// until the engine's table changes, so the calls of every frame make no look-up by name. A name the
// engine has not registered is an error of the use that needs it ("<script>: the built-in <name> is
// not available", lang::Builtin and lang::BuiltinVariableId), except for the console hardware's drawing
// and input, which a run without a screen or input devices lacks: those ask BuiltinRef::Id first and do
// nothing without it (game/console/drawing.h, game/console/natives.cpp).
//
// Main thread only.
#pragma once

#include "game/lang/script_support.h"

namespace lang {

extern const BuiltinRef b_application_surface_draw_enable, b_array_create, b_audio_play_sound;
extern const BuiltinRef b_audio_sound_gain, b_audio_sound_pitch, b_audio_stop_all, b_buffer_create;
extern const BuiltinRef b_buffer_delete, b_buffer_fill, b_buffer_get_surface, b_buffer_peek, b_buffer_poke;
extern const BuiltinRef b_buffer_set_surface, b_clamp, b_clipboard_get_text, b_clipboard_set_text;
extern const BuiltinRef b_device_mouse_check_button, b_device_mouse_check_button_pressed, b_device_mouse_x;
extern const BuiltinRef b_device_mouse_y, b_display_set_gui_size, b_draw_circle_color, b_draw_clear;
extern const BuiltinRef b_draw_clear_alpha, b_draw_rectangle_color, b_draw_set_alpha, b_draw_set_colour;
extern const BuiltinRef b_draw_set_font, b_draw_sprite_ext, b_draw_surface, b_draw_text_color;
extern const BuiltinRef b_draw_text_ext_color, b_dsin, b_event_inherited, b_font_add_sprite;
extern const BuiltinRef b_gpu_set_alphatestenable, b_gpu_set_alphatestref, b_gpu_set_ztestenable;
extern const BuiltinRef b_gpu_set_zwriteenable, b_instance_create_depth, b_instance_destroy, b_instance_number;
extern const BuiltinRef b_json_stringify, b_keyboard_check, b_keyboard_check_direct, b_keyboard_check_pressed;
extern const BuiltinRef b_keyboard_check_released, b_make_color_hsv, b_matrix_build, b_matrix_build_identity;
extern const BuiltinRef b_matrix_set, b_mouse_wheel_down, b_mouse_wheel_up, b_ord, b_power, b_room_goto;
extern const BuiltinRef b_round, b_shader_get_uniform, b_shader_reset, b_shader_set;
extern const BuiltinRef b_shader_set_uniform_f_array, b_string_copy, b_string_delete, b_string_height;
extern const BuiltinRef b_string_insert, b_surface_create, b_surface_depth_disable, b_surface_exists;
extern const BuiltinRef b_surface_free, b_surface_reset_target, b_surface_set_target, b_window_center;
extern const BuiltinRef b_window_get_fullscreen, b_window_set_caption, b_window_set_color;
extern const BuiltinRef b_window_set_fullscreen, b_window_set_size;

// The built-in variables the game's scripts read and write.
extern const BuiltinVariableRef bv_alarm, bv_current_time, bv_depth, bv_fps_real, bv_image_alpha, bv_keyboard_key;
extern const BuiltinVariableRef bv_keyboard_lastchar, bv_keyboard_lastkey, bv_object_index, bv_os_type, bv_room;
extern const BuiltinVariableRef bv_room_speed;

// Null-terminated lists of the names above.
const BuiltinRef* const* BuiltinRefs();
const BuiltinVariableRef* const* BuiltinVariableRefs();

} // namespace lang
