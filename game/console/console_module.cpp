/*
 * Lists the console module's script functions in one constant table and hands that table out. Each
 * row pairs a function with its own name as text and with flags that tell apart callable
 * functions, initialisers and the rest. The rows are grouped by script, each script's initialiser
 * closing its group, and the object Screen comes last with its events before its methods. Nothing
 * is run or registered here: the caller gets the table through ModuleScripts and walks it by
 * count.
 */
#include "game/console/console_module.h"

#include <iterator>

#include "game/console/drawing.h"
#include "game/console/native_bridge.h"
#include "game/console/natives.h"
#include "game/console/memory.h"
#include "game/console/palette.h"
#include "game/console/sounds.h"
#include "game/console/screen.h"

namespace console {

namespace {

// The text name is made from the identifier itself, so renaming a function also changes the name
// in its row. The third field, false, is the same for all rows.
#define CONSOLE_ENTRY(fn, script, initialiser)                                                               \
    { {#fn, fn, nullptr}, script, false, initialiser }
// The usual row: script flag set, initialiser flag clear. Events and twc_Script_native_execute
// have both clear, so they are written with CONSOLE_ENTRY.
#define CONSOLE_FUNCTION(fn) CONSOLE_ENTRY(fn, true, false)

// A new function needs a row here and a declaration in one of the included headers.
const lang::ModuleScript kScripts[] = {
    // script_vm_natives
    CONSOLE_FUNCTION(twc_Script_defineNative),
    CONSOLE_FUNCTION(twc_Script_defineNatives),
    CONSOLE_FUNCTION(twc_Script_nativePalette),
    CONSOLE_FUNCTION(twc_Script_KeyboardLeft),
    CONSOLE_FUNCTION(twc_Script_KeyboardRight),
    CONSOLE_FUNCTION(twc_Script_KeyboardUp),
    CONSOLE_FUNCTION(twc_Script_KeyboardDown),
    CONSOLE_FUNCTION(twc_Script_KeyboardSpace),
    CONSOLE_FUNCTION(twc_Script_MouseX),
    CONSOLE_FUNCTION(twc_Script_MouseY),
    CONSOLE_FUNCTION(twc_Script_MouseLeft),
    CONSOLE_FUNCTION(twc_Script_clockNative),
    CONSOLE_FUNCTION(twc_Script_PlaySound),
    CONSOLE_FUNCTION(twc_Script_PlayMusic),
    CONSOLE_ENTRY(twc_Script_native_execute, false, false),
    CONSOLE_ENTRY(twc_GlobalScript_script_vm_natives, false, true),
    // script_drawing
    CONSOLE_FUNCTION(twc_Script_DrawText),
    CONSOLE_FUNCTION(twc_Script_DrawTextExt),
    CONSOLE_FUNCTION(twc_Script_DrawSprite),
    CONSOLE_FUNCTION(twc_Script_DrawRectangle),
    CONSOLE_FUNCTION(twc_Script_DrawCircle),
    CONSOLE_ENTRY(twc_GlobalScript_script_drawing, false, true),
    // script_palette
    CONSOLE_FUNCTION(twc_Script_PaletteChange),
    CONSOLE_ENTRY(twc_GlobalScript_script_palette, false, true),
    // script_sounds
    CONSOLE_FUNCTION(twc_Script_play_sound),
    CONSOLE_FUNCTION(twc_Script_play_music),
    CONSOLE_ENTRY(twc_GlobalScript_script_sounds, false, true),
    // script_memory
    CONSOLE_FUNCTION(twc_Script_POKE),
    CONSOLE_FUNCTION(twc_Script_PEEK),
    CONSOLE_FUNCTION(twc_Script_PEEK_HALF),
    CONSOLE_FUNCTION(twc_Script_POKE_HALF),
    CONSOLE_ENTRY(twc_GlobalScript_script_memory, false, true),
    // the object Screen: its events, then its methods
    CONSOLE_ENTRY(twc_Object_Screen_Create_0, false, false),
    CONSOLE_ENTRY(twc_Object_Screen_Alarm_0, false, false),
    CONSOLE_ENTRY(twc_Object_Screen_Step_1, false, false),
    CONSOLE_ENTRY(twc_Object_Screen_Draw_73, false, false),
    CONSOLE_ENTRY(twc_Object_Screen_CleanUp_0, false, false),
    CONSOLE_ENTRY(twc_Object_Screen_PreCreate_0, false, false),
    CONSOLE_FUNCTION(twc_Script_UpdatePalette_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_Scale_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_FullscreenToggle_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_Surface_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_Draw_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_End_twc_Object_Screen_Create_0),
    CONSOLE_FUNCTION(twc_Script_Pixel_twc_Object_Screen_Create_0),
};

#undef CONSOLE_FUNCTION
#undef CONSOLE_ENTRY

} // namespace

const lang::ModuleScript* ModuleScripts(int32_t* count) {
    // The count comes from the array itself, so it follows added or removed rows. `count` may be
    // null when only the table is wanted; the table lives as long as the program, and the caller
    // must not free it.
    if (count) *count = static_cast<int32_t>(std::size(kScripts));
    return kScripts;
}

} // namespace console
