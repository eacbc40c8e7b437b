/*
 * Draws a scrollable console: a banner, the printed lines stacked upwards from the bottom, and a
 * blinking prompt beneath them. Create resets the scroll position and prints the collected code
 * errors, so they are already in the list when Draw first runs. Draw reads the scroll position,
 * draws with it, and only then updates it from the mouse wheel, so a wheel step shows on the next
 * draw.
 */
#include "game/shell/console_window.h"

#include <algorithm>
#include <cmath>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace shell {

namespace {

constexpr int32_t kEditorBank = 32;
constexpr double kLinePitch = 7;
// Counted in lines, not pixels: how far the scroll may run past either end of the list.
constexpr double kScrollMargin = 4;
constexpr int kTitleColour = 5, kLineColour = 6;

// A value that is not an array counts as empty, so the loops over it simply do not run.
int32_t LengthOf(const ScriptValue& array) {
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
    return a ? a->length : 0;
}

// The lookup's result is dereferenced unchecked, so i must lie below LengthOf(array), as both
// loops here ensure.
ScriptValue At(const ScriptValue& array, int32_t i) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), i));
}

void DrawText(const ScriptEntry& s, double x, double y, int colour, const ScriptValue& text) {
    lang::CallScript(console::twc_Script_DrawText, s, {x, y, colour, text});
}

} // namespace

// Turns the time into sixtieths of a second and shows the prompt in the second half of each
// 40-tick cycle. At 200 ms that is 12 ticks, phase -8, hidden; at 500 ms it is 30 ticks, phase 10,
// shown. Phase 0 is still hidden.
bool ConsolePromptShown(double milliseconds) {
    const double ticks = milliseconds * 60 / 1000;
    const double phase = std::fmod(ticks, 40) - 20;
    return lang::Less(ScriptValue(0), ScriptValue(phase));
}

LANG_SCRIPT(twc_Object_obj_console_Create_0) {
    ScriptEntry s("twc_Object_obj_console_Create_0", self, other, result, argc, args);
    lang::CallScript(console::twc_Script_PaletteChange, s, {kEditorBank, 0});
    s.SetSelf(editor::v_scroll, 0);
    // Each error's short text becomes the newest line, so the last error ends up nearest the prompt.
    const ScriptValue errors = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    const int32_t count = LengthOf(errors);
    for (int32_t i = 0; i < count; ++i)
        lang::CallScript(lang::twc_Script_console_print, s,
                         {ScriptEntry::Field(At(errors, i), lang::v_short)});
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_console_Draw_0) {
    static const char* const kName = "twc_Object_obj_console_Draw_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    console::Screen::Draw();
    DrawText(s, 4, 4, kTitleColour, kConsoleBanner);
    DrawText(s, 4, 12, kTitleColour, "Console. ");
    const double height = ScriptEntry::Field(ScriptValue(console::kScreenObject), console::v_height).Real();
    const double scroll = s.Self(editor::v_scroll).Real();
    const double bottom = height - 32 + scroll * kLinePitch;
    const ScriptValue lines = ScriptEntry::Global(lang::v_gCONSOLE_PRINTS);
    const int32_t n = LengthOf(lines);
    for (int32_t i = 0; i < n; ++i)
        DrawText(s, 2, bottom - kLinePitch * i, kLineColour, At(lines, i));
    // Placed relative to bottom, so the prompt scrolls along with the lines.
    if (ConsolePromptShown(lang::GetBuiltinVariable(s, kName, lang::bv_current_time).Real()))
        DrawText(s, 2, bottom + kLinePitch, kLineColour, ">");
    // Wheel down adds one line and wheel up takes one away; both or neither give 0.
    const double wheel = lang::Builtin(s, kName, lang::b_mouse_wheel_down, {}).Real() -
                         lang::Builtin(s, kName, lang::b_mouse_wheel_up, {}).Real();
    // With 10 lines the scroll stays between -4 and 14. An empty list still leaves -4 to 4, so the
    // lower bound never exceeds the upper one, which std::clamp requires.
    s.SetSelf(editor::v_scroll, std::clamp(scroll + wheel, -kScrollMargin, n + kScrollMargin));
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_console_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_console_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    lang::Builtin(s, kName, lang::b_event_inherited, {});
    return s.Return();
}

} // namespace shell
