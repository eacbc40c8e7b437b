/*
 * Defines the names of the engine's built-in functions and variables that the game's scripts use,
 * one constant for each, and gathers them in two null-terminated lists. A script hands a constant
 * to lang::Builtin or lang::BuiltinVariableId, as common_scripts.cpp does, while the lists let a
 * caller walk all the names without knowing their number. A new name goes in three places: the
 * extern declaration in the header, the definition here and the matching list below. Forgetting
 * the list still compiles, so check it by hand.
 */
#include "game/lang/builtin_names.h"

namespace lang {

// With constinit these are set up at compile time, so an initialiser that runs before main in
// another source file can already refer to them. They can be used from other files only because
// the header declares them extern: a const at namespace scope is otherwise private to its file.
// The string, not the constant's name, is what the engine is asked for, so a misspelt string
// compiles and shows up only when a script needs the built-in.
constinit const BuiltinRef b_application_surface_draw_enable{"application_surface_draw_enable"};
constinit const BuiltinRef b_array_create{"array_create"};
constinit const BuiltinRef b_audio_play_sound{"audio_play_sound"};
constinit const BuiltinRef b_audio_sound_gain{"audio_sound_gain"};
constinit const BuiltinRef b_audio_sound_pitch{"audio_sound_pitch"};
constinit const BuiltinRef b_audio_stop_all{"audio_stop_all"};
constinit const BuiltinRef b_buffer_create{"buffer_create"};
constinit const BuiltinRef b_buffer_delete{"buffer_delete"};
constinit const BuiltinRef b_buffer_fill{"buffer_fill"};
constinit const BuiltinRef b_buffer_get_surface{"buffer_get_surface"};
constinit const BuiltinRef b_buffer_peek{"buffer_peek"};
constinit const BuiltinRef b_buffer_poke{"buffer_poke"};
constinit const BuiltinRef b_buffer_set_surface{"buffer_set_surface"};
constinit const BuiltinRef b_clamp{"clamp"};
constinit const BuiltinRef b_clipboard_get_text{"clipboard_get_text"};
constinit const BuiltinRef b_clipboard_set_text{"clipboard_set_text"};
constinit const BuiltinRef b_device_mouse_check_button{"device_mouse_check_button"};
constinit const BuiltinRef b_device_mouse_check_button_pressed{"device_mouse_check_button_pressed"};
constinit const BuiltinRef b_device_mouse_x{"device_mouse_x"};
constinit const BuiltinRef b_device_mouse_y{"device_mouse_y"};
constinit const BuiltinRef b_display_set_gui_size{"display_set_gui_size"};
constinit const BuiltinRef b_draw_circle_color{"draw_circle_color"};
constinit const BuiltinRef b_draw_clear{"draw_clear"};
constinit const BuiltinRef b_draw_clear_alpha{"draw_clear_alpha"};
constinit const BuiltinRef b_draw_rectangle_color{"draw_rectangle_color"};
constinit const BuiltinRef b_draw_set_alpha{"draw_set_alpha"};
// This name is spelt "colour" where its neighbours have "color". The text is a look-up key, so
// bringing the spellings into line would ask the engine for a different name.
constinit const BuiltinRef b_draw_set_colour{"draw_set_colour"};
constinit const BuiltinRef b_draw_set_font{"draw_set_font"};
constinit const BuiltinRef b_draw_sprite_ext{"draw_sprite_ext"};
constinit const BuiltinRef b_draw_surface{"draw_surface"};
constinit const BuiltinRef b_draw_text_color{"draw_text_color"};
constinit const BuiltinRef b_draw_text_ext_color{"draw_text_ext_color"};
constinit const BuiltinRef b_dsin{"dsin"};
constinit const BuiltinRef b_event_inherited{"event_inherited"};
constinit const BuiltinRef b_font_add_sprite{"font_add_sprite"};
constinit const BuiltinRef b_gpu_set_alphatestenable{"gpu_set_alphatestenable"};
constinit const BuiltinRef b_gpu_set_alphatestref{"gpu_set_alphatestref"};
constinit const BuiltinRef b_gpu_set_ztestenable{"gpu_set_ztestenable"};
constinit const BuiltinRef b_gpu_set_zwriteenable{"gpu_set_zwriteenable"};
// Called by twc_Script_create with four arguments: x, y and depth, all 0, then the object.
constinit const BuiltinRef b_instance_create_depth{"instance_create_depth"};
// twc_Script_singletoid calls this without arguments, which makes it act on the calling instance,
// after b_instance_number has counted the instances of that object.
constinit const BuiltinRef b_instance_destroy{"instance_destroy"};
constinit const BuiltinRef b_instance_number{"instance_number"};
constinit const BuiltinRef b_json_stringify{"json_stringify"};
constinit const BuiltinRef b_keyboard_check{"keyboard_check"};
constinit const BuiltinRef b_keyboard_check_direct{"keyboard_check_direct"};
constinit const BuiltinRef b_keyboard_check_pressed{"keyboard_check_pressed"};
constinit const BuiltinRef b_keyboard_check_released{"keyboard_check_released"};
constinit const BuiltinRef b_make_color_hsv{"make_color_hsv"};
// The three matrix names work together: twc_Script_matrix_start builds a matrix and sets it as the
// world matrix, and twc_Script_matrix_end sets the identity in its place.
constinit const BuiltinRef b_matrix_build{"matrix_build"};
constinit const BuiltinRef b_matrix_build_identity{"matrix_build_identity"};
constinit const BuiltinRef b_matrix_set{"matrix_set"};
constinit const BuiltinRef b_mouse_wheel_down{"mouse_wheel_down"};
constinit const BuiltinRef b_mouse_wheel_up{"mouse_wheel_up"};
constinit const BuiltinRef b_ord{"ord"};
constinit const BuiltinRef b_power{"power"};
constinit const BuiltinRef b_room_goto{"room_goto"};
constinit const BuiltinRef b_round{"round"};
constinit const BuiltinRef b_shader_get_uniform{"shader_get_uniform"};
constinit const BuiltinRef b_shader_reset{"shader_reset"};
constinit const BuiltinRef b_shader_set{"shader_set"};
constinit const BuiltinRef b_shader_set_uniform_f_array{"shader_set_uniform_f_array"};
constinit const BuiltinRef b_string_copy{"string_copy"};
constinit const BuiltinRef b_string_delete{"string_delete"};
constinit const BuiltinRef b_string_height{"string_height"};
constinit const BuiltinRef b_string_insert{"string_insert"};
constinit const BuiltinRef b_surface_create{"surface_create"};
constinit const BuiltinRef b_surface_depth_disable{"surface_depth_disable"};
constinit const BuiltinRef b_surface_exists{"surface_exists"};
constinit const BuiltinRef b_surface_free{"surface_free"};
constinit const BuiltinRef b_surface_reset_target{"surface_reset_target"};
constinit const BuiltinRef b_surface_set_target{"surface_set_target"};
constinit const BuiltinRef b_window_center{"window_center"};
constinit const BuiltinRef b_window_get_fullscreen{"window_get_fullscreen"};
constinit const BuiltinRef b_window_set_caption{"window_set_caption"};
constinit const BuiltinRef b_window_set_color{"window_set_color"};
constinit const BuiltinRef b_window_set_fullscreen{"window_set_fullscreen"};
constinit const BuiltinRef b_window_set_size{"window_set_size"};

// Variables have a type of their own because they are used differently: nothing is called.
// lang::BuiltinVariableId turns the constant into an id, and the script then reads that id from an
// instance as it would a field, as twc_Script_singletoid does with bv_object_index.
constinit const BuiltinVariableRef bv_alarm{"alarm"};
constinit const BuiltinVariableRef bv_current_time{"current_time"};
constinit const BuiltinVariableRef bv_depth{"depth"};
constinit const BuiltinVariableRef bv_fps_real{"fps_real"};
constinit const BuiltinVariableRef bv_image_alpha{"image_alpha"};
constinit const BuiltinVariableRef bv_keyboard_key{"keyboard_key"};
constinit const BuiltinVariableRef bv_keyboard_lastchar{"keyboard_lastchar"};
constinit const BuiltinVariableRef bv_keyboard_lastkey{"keyboard_lastkey"};
constinit const BuiltinVariableRef bv_object_index{"object_index"};
constinit const BuiltinVariableRef bv_os_type{"os_type"};
constinit const BuiltinVariableRef bv_room{"room"};
constinit const BuiltinVariableRef bv_room_speed{"room_speed"};

namespace {

// Holds the 77 functions above and a closing null, 78 pointers in all. A walk stops at the first
// null, so new entries go before it. The entries keep the order of the definitions, which makes
// the two easy to compare. A name left out here still works for a script that uses its constant
// directly, but whoever walks the list does not see it.
const BuiltinRef* const g_builtins[] = {
    &b_application_surface_draw_enable, &b_array_create, &b_audio_play_sound, &b_audio_sound_gain,
    &b_audio_sound_pitch, &b_audio_stop_all, &b_buffer_create, &b_buffer_delete, &b_buffer_fill,
    &b_buffer_get_surface, &b_buffer_peek, &b_buffer_poke, &b_buffer_set_surface, &b_clamp, &b_clipboard_get_text,
    &b_clipboard_set_text, &b_device_mouse_check_button, &b_device_mouse_check_button_pressed, &b_device_mouse_x,
    &b_device_mouse_y, &b_display_set_gui_size, &b_draw_circle_color, &b_draw_clear, &b_draw_clear_alpha,
    &b_draw_rectangle_color, &b_draw_set_alpha, &b_draw_set_colour, &b_draw_set_font, &b_draw_sprite_ext,
    &b_draw_surface, &b_draw_text_color, &b_draw_text_ext_color, &b_dsin, &b_event_inherited, &b_font_add_sprite,
    &b_gpu_set_alphatestenable, &b_gpu_set_alphatestref, &b_gpu_set_ztestenable, &b_gpu_set_zwriteenable,
    &b_instance_create_depth, &b_instance_destroy, &b_instance_number, &b_json_stringify, &b_keyboard_check,
    &b_keyboard_check_direct, &b_keyboard_check_pressed, &b_keyboard_check_released, &b_make_color_hsv,
    &b_matrix_build, &b_matrix_build_identity, &b_matrix_set, &b_mouse_wheel_down, &b_mouse_wheel_up, &b_ord,
    &b_power, &b_room_goto, &b_round, &b_shader_get_uniform, &b_shader_reset, &b_shader_set,
    &b_shader_set_uniform_f_array, &b_string_copy, &b_string_delete, &b_string_height, &b_string_insert,
    &b_surface_create, &b_surface_depth_disable, &b_surface_exists, &b_surface_free, &b_surface_reset_target,
    &b_surface_set_target, &b_window_center, &b_window_get_fullscreen, &b_window_set_caption, &b_window_set_color,
    &b_window_set_fullscreen, &b_window_set_size, nullptr,
};

// The same for the 12 variables, 13 pointers with the null.
const BuiltinVariableRef* const g_variables[] = {
    &bv_alarm, &bv_current_time, &bv_depth, &bv_fps_real, &bv_image_alpha, &bv_keyboard_key, &bv_keyboard_lastchar,
    &bv_keyboard_lastkey, &bv_object_index, &bv_os_type, &bv_room, &bv_room_speed, nullptr,
};

} // namespace

// The list is static, so the pointer stays valid for the whole run and the caller must not free
// it. Walk it with an index until the entry is null: entry 0 is b_application_surface_draw_enable
// and entry 77 is the null.
const BuiltinRef* const* BuiltinRefs() { return g_builtins; }
// Here the null is entry 12. The element type differs from that of BuiltinRefs, so the two lists
// cannot be mixed up in a call.
const BuiltinVariableRef* const* BuiltinVariableRefs() { return g_variables; }

} // namespace lang
