/*
 * Shows the closing screen in two phases timed by alarm 0. Create starts the alarm and loads the
 * screen's palette from the global master palette, and Draw then reads the alarm in each frame to
 * choose between the plain fill and the text. The alarm is the only state the events share.
 */
#include "game/shell/end_screen.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"

namespace shell {

namespace {

// The steps the screen stays filled.
constexpr int kFlashSteps = 3;
// Palette indices: the fill and the text.
constexpr int kFillColour = 7, kTextColour = 8;
constexpr const char* kClosed = "Closed.";

using lang::Builtin;

// A negative id means the variable was not found; both callers test for that before they touch the
// alarm.
int32_t AlarmId(const char* script) { return lang::BuiltinVariableId(script, lang::bv_alarm); }

} // namespace

LANG_SCRIPT(twc_Object_obj_end_Create_0) {
    static const char* const kName = "twc_Object_obj_end_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    const int32_t alarm = AlarmId(kName);
    if (alarm >= 0) {
        const ScriptValue steps(kFlashSteps);
        Variable_SetOnObject(self, alarm, 0, &steps.Raw());
    }
    // The first bank of the master palette; the background index stays as the last room left it.
    ScriptValue master = ScriptEntry::Global(console::v_gCOLOR_PALETTE);
    // Reads entries 0 to kScreenPaletteSize - 1, so the global palette must already be that long.
    // The array keeps its elements and the screen is handed copies.
    for (int32_t i = 0; i < console::kScreenPaletteSize; ++i)
        console::Screen::UpdatePalette(ScriptValue(i), ScriptValue::Copy(*RValue_ArrayIndex(&master.Raw(), i)));
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_Alarm_0) {
    // Nothing to do: the event only makes the alarm count down.
    ScriptEntry s("twc_Object_obj_end_Alarm_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_Draw_0) {
    static const char* const kName = "twc_Object_obj_end_Draw_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    console::Screen::Draw();
    lang::CallScript(console::twc_Script_DrawText, s, {64, 64, kTextColour, kClosed});
    ScriptValue steps;
    const int32_t alarm = AlarmId(kName);
    if (alarm >= 0) Variable_BuiltIn_Get(self, alarm, 0, &steps.Raw());
    // The clear comes after the text and wipes it out: an alarm reading of 3, 2 or 1 gives a
    // filled screen, while 0 or less leaves the text visible.
    if (lang::Less(ScriptValue(0), steps)) Builtin(s, kName, lang::b_draw_clear, {kFillColour});
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_end_PreCreate_0", self, other, result, argc, args);
    Builtin(s, "twc_Object_obj_end_PreCreate_0", lang::b_event_inherited, {});
    return s.Return();
}

} // namespace shell
