// The virtual screen: the object Screen (object 7 of the game data), the console's 128 x 128 display.
// Everything the game shows is drawn into one off-screen picture of that size, a surface that holds
// palette indices (index n drawn as the engine colour red n, green 0, blue 0). Once a frame, in its
// draw-end event (depth -10000, last of the frame), Screen draws the picture at (0, 0) through the
// palette shader (shader 1), which shows every pixel in the colour of its screen palette entry, then
// clears the picture. Screen also owns the window: scale 4 (576 x 512, a border of 8 picture pixels
// left and right), the re-centring after a resize, the full-screen toggle and the keys F1 to F4 and
// Alt+Enter.
//
// The screen palette is the instance's `palette`: 48 reals, entry i (0 to 15) at 3i, 3i + 1, 3i + 2,
// each channel of a 0xRRGGBB colour divided by 256 (0xFF becomes 0.99609375).
//
// The rest of the game reaches the screen through its one instance (the first instance of Screen):
// every object that draws brackets its drawing with Screen::Draw and Screen::End (pairs nest, each
// Draw matched by one End in the same event), and the palette and plte change entries through
// Screen::UpdatePalette. The functions below read the method from the screen's instance and call it
// with that instance as self, as the game's own code does through the object's name.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"

namespace console {

inline constexpr int32_t kScreenObject = 7;
inline constexpr int32_t kScreenPaletteElements = 48;

namespace Screen {

// Makes the picture the drawing target (making the surface first when it does not exist); until the
// matching End every drawing call lands in the picture, in picture pixels (0 to 127 on both axes).
void Draw();
// Gives back the drawing target that was current before the matching Draw.
void End();
// Screen palette entry `index` (0 to 15) shows the 0xRRGGBB colour `colour`.
void UpdatePalette(const ScriptValue& index, const ScriptValue& colour);
// Element i (0 to 47) of the screen palette; 0 when there is no screen or i is out of range.
double PaletteElement(int32_t i);

} // namespace Screen

// The object's events.
LANG_SCRIPT(twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Object_Screen_Alarm_0);
LANG_SCRIPT(twc_Object_Screen_Step_1);
LANG_SCRIPT(twc_Object_Screen_Draw_73);
LANG_SCRIPT(twc_Object_Screen_CleanUp_0);
LANG_SCRIPT(twc_Object_Screen_PreCreate_0);
// Its methods, bound to the instance in Create.
LANG_SCRIPT(twc_Script_UpdatePalette_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_Scale_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_FullscreenToggle_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_Surface_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_Draw_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_End_twc_Object_Screen_Create_0);
LANG_SCRIPT(twc_Script_Pixel_twc_Object_Screen_Create_0);

} // namespace console
