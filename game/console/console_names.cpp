/*
 * Defines the references by which the console's scripts reach global and instance variables, and
 * gathers their addresses in one null-terminated table. Scripts use a reference directly, while
 * code that needs the whole set walks the table from VariableRefs(). A new name therefore takes
 * three edits: its extern in the header, its definition here and its entry in the table.
 */
#include "game/console/console_names.h"

namespace console {

NameIdRef v_defineNative{"defineNative", -1}, v_defineNatives{"defineNatives", -1},
    v_nativePalette{"nativePalette", -1}, v_KeyboardLeft{"KeyboardLeft", -1},
    v_KeyboardRight{"KeyboardRight", -1}, v_KeyboardUp{"KeyboardUp", -1}, v_KeyboardDown{"KeyboardDown", -1},
    v_KeyboardSpace{"KeyboardSpace", -1}, v_MouseX{"MouseX", -1}, v_MouseY{"MouseY", -1},
    v_MouseLeft{"MouseLeft", -1}, v_clockNative{"clockNative", -1}, v_PlaySound{"PlaySound", -1},
    v_PlayMusic{"PlayMusic", -1};
NameIdRef v_gFONT{"gFONT", -1}, v_DrawText{"DrawText", -1}, v_DrawTextExt{"DrawTextExt", -1},
    v_DrawSprite{"DrawSprite", -1}, v_DrawRectangle{"DrawRectangle", -1}, v_DrawCircle{"DrawCircle", -1};
NameIdRef v_gCOLOR_PALETTE{"gCOLOR_PALETTE", -1}, v_gBACKGROUND_COLOR{"gBACKGROUND_COLOR", -1},
    v_PaletteChange{"PaletteChange", -1}, v_native_execute{"native_execute", -1};
NameIdRef v_gSOUNDS_ARRAY{"gSOUNDS_ARRAY", -1}, v_gMUSICS_ARRAY{"gMUSICS_ARRAY", -1}, v_play_sound{"play_sound", -1},
    v_play_music{"play_music", -1};
NameIdRef v_gMEMORY{"gMEMORY", -1}, v_POKE{"POKE", -1}, v_PEEK{"PEEK", -1}, v_PEEK_HALF{"PEEK_HALF", -1},
    v_POKE_HALF{"POKE_HALF", -1};
// Case alone separates scale from Scale and surface from Surface, so a slip in case still compiles
// but reaches another variable.
NameIdRef v_borderW{"borderW", -1}, v_height{"height", -1}, v_scale{"scale", -1}, v_surface{"surface", -1},
    v_buffer{"buffer", -1}, v_uniPalette{"uniPalette", -1}, v_palette{"palette", -1},
    v_UpdatePalette{"UpdatePalette", -1}, v_Scale{"Scale", -1}, v_FullscreenToggle{"FullscreenToggle", -1},
    v_Surface{"Surface", -1}, v_Draw{"Draw", -1}, v_End{"End", -1}, v_Pixel{"Pixel", -1};

namespace {

// Slots follow this order, not that of the definitions: the drawing names are defined second but
// stand after the memory ones here. A name inserted in the middle shifts those behind it, and
// nullptr must stay last.
NameIdRef* g_variables[] = {
    &v_defineNative, &v_defineNatives, &v_nativePalette, &v_KeyboardLeft, &v_KeyboardRight,
    &v_KeyboardUp,   &v_KeyboardDown,  &v_KeyboardSpace, &v_MouseX,       &v_MouseY,
    &v_MouseLeft,    &v_clockNative,   &v_PlaySound,     &v_PlayMusic,
    &v_gCOLOR_PALETTE, &v_gBACKGROUND_COLOR, &v_PaletteChange, &v_native_execute,
    &v_gSOUNDS_ARRAY, &v_gMUSICS_ARRAY, &v_play_sound, &v_play_music,
    &v_gMEMORY, &v_POKE, &v_PEEK, &v_PEEK_HALF, &v_POKE_HALF,
    &v_gFONT, &v_DrawText, &v_DrawTextExt, &v_DrawSprite, &v_DrawRectangle, &v_DrawCircle,
    &v_borderW, &v_height, &v_scale, &v_surface, &v_buffer, &v_uniPalette, &v_palette, &v_UpdatePalette,
    &v_Scale, &v_FullscreenToggle, &v_Surface, &v_Draw, &v_End, &v_Pixel, nullptr,
};

} // namespace

NameIdRef** VariableRefs() {
    // The caller gets pointers to the live references, not copies, so a change made through the
    // list is seen by the scripts.
    return g_variables;
}

} // namespace console
