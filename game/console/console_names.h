// The names through which the console hardware's scripts reach variables: the global functions of the
// natives script (game/console/natives.h) and the palette's globals. Instance slots of the compiled game, after the language's
// (game/lang/lang_names.h), in the order of VariableRefs().
#pragma once

#include "engine/core/code/scripts.h"

namespace console {

extern NameIdRef v_defineNative, v_defineNatives, v_nativePalette, v_KeyboardLeft, v_KeyboardRight,
    v_KeyboardUp, v_KeyboardDown, v_KeyboardSpace, v_MouseX, v_MouseY, v_MouseLeft, v_clockNative,
    v_PlaySound, v_PlayMusic;
// The palette (game/console/palette.h).
// The drawing layer (game/console/drawing.h).
extern NameIdRef v_gFONT, v_DrawText, v_DrawTextExt, v_DrawSprite, v_DrawRectangle, v_DrawCircle;
extern NameIdRef v_gCOLOR_PALETTE, v_gBACKGROUND_COLOR, v_PaletteChange, v_native_execute;
// The sound and music (game/console/sounds.h).
extern NameIdRef v_gSOUNDS_ARRAY, v_gMUSICS_ARRAY, v_play_sound, v_play_music;
// The byte memory (game/console/memory.h).
extern NameIdRef v_gMEMORY, v_POKE, v_PEEK, v_PEEK_HALF, v_POKE_HALF;
// The virtual screen's instance variables (game/console/screen.h); its width is the language's `width`.
extern NameIdRef v_borderW, v_height, v_scale, v_surface, v_buffer, v_uniPalette, v_palette, v_UpdatePalette,
    v_Scale, v_FullscreenToggle, v_Surface, v_Draw, v_End, v_Pixel;

// Null-terminated list of the references above.
NameIdRef** VariableRefs();

} // namespace console
