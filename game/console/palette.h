// The colour palette (script file script_palette): the master palette gCOLOR_PALETTE, 48 colours in
// three sets of 16 written 0xRRGGBB and stored as real numbers (set 0: entries 0 to 15, the running
// program's; set 1: 16 to 31, reached only through plte; set 2: 32 to 47, the editor's), the background
// value gBACKGROUND_COLOR, and PaletteChange.
//
//   PaletteChange(offset, background)  gBACKGROUND_COLOR = background; then for i = 0 to 15, screen
//                                      palette entry i shows master entry
//                                      int((offset + i) mod 48) (the remainder takes the dividend's
//                                      sign; truncated after it). A negative index raises the array
//                                      read's "index out of bounds request %d maximum size is %d" after
//                                      the entries before it were installed; an offset that is no number
//                                      raises the addition's error. Returns undefined.
//
// The screen palette belongs to the virtual screen (game/console/screen.h): PaletteChange installs
// each entry through Screen::UpdatePalette on the screen's instance.
//
// The file's initialiser (self: the global object) sets gCOLOR_PALETTE to the 48 colours, entry 0
// first, sets gBACKGROUND_COLOR to 0 (the drawing wrappers' initialiser does that once they exist),
// then binds PaletteChange as a method value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/lang/lang_script.h"

namespace console {

inline constexpr int kMasterPaletteSize = 48;
inline constexpr int kScreenPaletteSize = 16;
// The master colours, entry 0 first.
const uint32_t* MasterPalette();

LANG_SCRIPT(twc_Script_PaletteChange);
LANG_SCRIPT(twc_GlobalScript_script_palette);

} // namespace console
