/*
 * Fills the global colour array from a constant table and chooses which sixteen of its entries the
 * screen shows. The initialiser copies the table into a script array; PaletteChange reads that
 * array, so later changes to it show up there but not in MasterPalette. The array must be filled
 * before a screen is created, and a screen must exist before PaletteChange is called.
 */
#include "game/console/palette.h"

#include <cmath>

#include "engine/core/code/script_helpers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "game/console/console_names.h"
#include "game/console/screen.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace console {

namespace {

const uint32_t kMaster[kMasterPaletteSize] = {
    0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
    0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
    0x291814, 0x111D35, 0x422136, 0x125359, 0x742F29, 0x49333B, 0xA28879, 0xF3EF7D,
    0xBE1250, 0xFF6C24, 0xA8E72E, 0x00B543, 0x065AB5, 0x754665, 0xFF6E59, 0xFF9D81,
    0x222222, 0x0F5C99, 0x7F3266, 0x039D5B, 0x994C3D, 0x3F3F3F, 0xC0C0C0, 0xFFF1E8,
    0xFF5B5B, 0xFFB871, 0xFFF899, 0x71FF71, 0x49C5F3, 0xB2B1FF, 0xFF7DFF, 0xFF8080,
};

} // namespace

const uint32_t* MasterPalette() { return kMaster; }

LANG_SCRIPT(twc_Script_PaletteChange) {
    ScriptEntry s("twc_Script_PaletteChange", self, other, result, argc, args);
    // Set before the loop, so the new background stays even if a palette entry then fails.
    ScriptEntry::SetGlobal(v_gBACKGROUND_COLOR, s.Arg(1));
    ScriptValue palette = ScriptEntry::Global(v_gCOLOR_PALETTE);
    const ScriptValue length = s.Call(lang::f_array_length, {palette});
    for (int i = 0; i < kScreenPaletteSize; ++i) {
        const ScriptValue sum = lang::Add(s.Arg(0), ScriptValue(i));
        const double n = length.Real();
        // Wraps past the end of the array: offset 40 with i = 10 gives 50, and 50 mod 48 reads
        // entry 2. Offset -1 with i = 0 stays at -1 and fails in the read below.
        const double j = std::fmod(sum.Real(), n);
        const int32_t k = static_cast<int32_t>(std::trunc(j));
        const RValue* entry = RValue_ArrayIndex(&palette.Raw(), k);
        Screen::UpdatePalette(ScriptValue(i), ScriptValue::Copy(*entry));
    }
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_palette) {
    ScriptEntry s("twc_GlobalScript_script_palette", self, other, result, argc, args);
    ScriptValue palette = s.Call(lang::f_newArray, {});
    for (int i = 0; i < kMasterPaletteSize; ++i) {
        const ScriptValue colour(static_cast<double>(kMaster[i]));
        // Each index equals the array's current length, so the array grows by one entry at a time.
        Array_SetValue(&palette.Raw(), &colour.Raw(), self, i);
    }
    ScriptEntry::SetGlobal(v_gCOLOR_PALETTE, palette);
    // The drawing wrappers' initialiser owns the background value; until they exist it starts here.
    ScriptEntry::SetGlobal(v_gBACKGROUND_COLOR, 0);
    lang::DefineGlobalFunction(self, v_PaletteChange, twc_Script_PaletteChange);
    return s.Return();
}

} // namespace console
