/*
 * Gathers the shell objects' events and methods into one constant table and hands it out through a
 * single function. The included headers declare the functions, and each table row pairs a
 * function's address with its name as text and a flag that tells methods from events. Nothing here
 * runs a script: a caller of ModuleScripts gets the first row and the row count, and finds the
 * functions through them. The table is built from constants and not written afterwards, so calls
 * can come in any order and give the same answer.
 */
#include "game/shell/shell_module.h"

#include <iterator>

#include "game/shell/control.h"
#include "game/shell/fade_out.h"
#include "game/shell/end_screen.h"
#include "game/shell/program_runner.h"
#include "game/shell/console_window.h"
#include "game/shell/ide_hud.h"
#include "game/shell/placeholder_tabs.h"
#include "game/shell/browsers.h"

namespace shell {

namespace {

// The # operator makes the name text from the same identifier that gives the address, so the two
// cannot drift apart. SHELL_EVENT(twc_Object_obj_game_Step_0) becomes
// {{"twc_Object_obj_game_Step_0", twc_Object_obj_game_Step_0, nullptr}, false, false, false}.
#define SHELL_ENTRY(fn, script) {{#fn, fn, nullptr}, script, false, false}
// For the twc_Script_ rows, the methods that belong to an object's Create event; it sets the first
// flag after the braces to true.
#define SHELL_FUNCTION(fn) SHELL_ENTRY(fn, true)
// For the twc_Object_ rows, the events themselves, whose flag stays false.
#define SHELL_EVENT(fn) SHELL_ENTRY(fn, false)

// A new event or method needs both a declaration in one of the included headers and a row here;
// without the row it still compiles but is not handed out by ModuleScripts. Choose the macro by
// the kind of function, since the flag is the only difference between the two.
const lang::ModuleScript kScripts[] = {
    SHELL_EVENT(twc_Object_Control_Create_0),
    SHELL_EVENT(twc_Object_Control_Step_0),
    SHELL_EVENT(twc_Object_Control_Other_4),
    SHELL_EVENT(twc_Object_Control_Draw_73),
    SHELL_EVENT(twc_Object_Control_KeyPress_116),
    SHELL_EVENT(twc_Object_Control_KeyRelease_27),
    SHELL_EVENT(twc_Object_Control_PreCreate_0),
    SHELL_EVENT(twc_Object_obj_fade_out_Create_0),
    SHELL_EVENT(twc_Object_obj_fade_out_Alarm_0),
    SHELL_EVENT(twc_Object_obj_fade_out_Draw_73),
    SHELL_EVENT(twc_Object_obj_fade_out_PreCreate_0),
    SHELL_EVENT(twc_Object_obj_end_Create_0),
    SHELL_EVENT(twc_Object_obj_end_Alarm_0),
    SHELL_EVENT(twc_Object_obj_end_Draw_0),
    SHELL_EVENT(twc_Object_obj_end_PreCreate_0),
    SHELL_EVENT(twc_Object_obj_game_Create_0),
    SHELL_EVENT(twc_Object_obj_game_Step_0),
    SHELL_EVENT(twc_Object_obj_game_Draw_0),
    SHELL_EVENT(twc_Object_obj_game_Other_5),
    SHELL_EVENT(twc_Object_obj_game_PreCreate_0),
    SHELL_EVENT(twc_Object_obj_console_Create_0),
    SHELL_EVENT(twc_Object_obj_console_Draw_0),
    SHELL_EVENT(twc_Object_obj_console_PreCreate_0),
    SHELL_EVENT(twc_Object_obj_ide_hud_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_hud_Step_0),
    SHELL_EVENT(twc_Object_obj_ide_hud_Draw_0),
    SHELL_EVENT(twc_Object_obj_ide_hud_Draw_73),
    SHELL_EVENT(twc_Object_obj_ide_hud_PreCreate_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_sprite_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_sprite_PreCreate_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_map_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_map_PreCreate_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0),
    SHELL_FUNCTION(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_sound_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_sound_PreCreate_0),
    SHELL_FUNCTION(twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0),
    SHELL_FUNCTION(twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0),
    SHELL_FUNCTION(twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0),
    SHELL_FUNCTION(twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_music_Create_0),
    SHELL_EVENT(twc_Object_obj_ide_editor_music_PreCreate_0),
    SHELL_FUNCTION(twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0),
    SHELL_FUNCTION(twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0),
    SHELL_FUNCTION(twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0),
    SHELL_FUNCTION(twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0),
};

#undef SHELL_EVENT
#undef SHELL_FUNCTION
#undef SHELL_ENTRY

} // namespace

// Writes through `count` without a check, so it must point to a real int32_t.
const lang::ModuleScript* ModuleScripts(int32_t* count) {
    *count = static_cast<int32_t>(std::size(kScripts));
    // The array has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it.
    return kScripts;
}

} // namespace shell
