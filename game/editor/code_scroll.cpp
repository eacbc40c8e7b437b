#include "game/editor/code_scroll.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr const char* kScript = "editor_code_scroll";
// Virtual-key codes.
constexpr int kAnyKey = 1, kKeyControl = 17, kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36;
// Rows per wheel notch, without and with Control held.
constexpr double kWheelRows = 3, kWheelRowsControl = 1;
// The view's first row after Home; the lowest first row; how many rows the view may show past the
// page's last line start (the highest first row is the line count less this).
constexpr double kHomeRow = -1, kLowestRow = -8, kRowsBelow = 8;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Wheel(const ScriptEntry& s, const lang::BuiltinRef& builtin) {
    return lang::Builtin(s, kScript, builtin, {}).Real();
}
bool Pressed(const ScriptEntry& s, int key) {
    return lang::Truth(lang::Builtin(s, kScript, lang::b_keyboard_check_pressed, {ScriptValue(key)}));
}
bool Held(const ScriptEntry& s, int key) {
    return lang::Truth(lang::Builtin(s, kScript, lang::b_keyboard_check, {ScriptValue(key)}));
}

// Puts the caret on row `row` of the page and lets the cursor clamp it onto the page.
void CaretToRow(const ScriptEntry& s, const ScriptValue& cursor, const ScriptValue& page, double row) {
    ScriptEntry::SetField(cursor, v_y, ScriptValue(row));
    s.CallMethod(cursor, ScriptEntry::Field(cursor, v_Clamp), {page});
}

} // namespace

// Scrolls the view of the current page: Home and End go to the page's first and last line, the wheel
// and PageUp/PageDown move the view within its limits, and on a key step the view follows the caret.
LANG_SCRIPT(twc_Script_editor_code_scroll) {
    ScriptEntry s("twc_Script_editor_code_scroll", self, other, result, argc, args);
    const ScriptValue page = s.Self(v_page);
    const ScriptValue cursor = s.Self(v_cursor);
    if (Pressed(s, kKeyHome)) {
        s.SetSelf(v_yScroll, kHomeRow);
        CaretToRow(s, cursor, page, 0);
    }
    if (Pressed(s, kKeyEnd)) {
        s.SetSelf(v_yScroll, s.Call(lang::f_array_length, {page}));
        CaretToRow(s, cursor, page, kInfinity);
    }
    const double wheel = Wheel(s, lang::b_mouse_wheel_down) - Wheel(s, lang::b_mouse_wheel_up);
    double yScroll = s.Self(v_yScroll).Real() + wheel * (Held(s, kKeyControl) ? kWheelRowsControl : kWheelRows);
    const double showCount = s.Self(v_showCount).Real();
    yScroll += ((Pressed(s, kKeyPageDown) ? 1 : 0) - (Pressed(s, kKeyPageUp) ? 1 : 0)) * showCount;
    const double lines = s.Call(lang::f_array_length, {page}).Real();
    yScroll = std::min(std::max(0.0, lines - kRowsBelow), std::max(yScroll, kLowestRow));
    if (lang::Truth(ScriptEntry::Field(s.Self(v_typer), v_press)) || Pressed(s, kAnyKey)) {
        const double caret = ScriptEntry::Field(cursor, v_y).Real();
        yScroll = std::min(caret, std::max(yScroll, caret - showCount + 2));
    }
    s.SetSelf(v_yScroll, yScroll);
    return s.Return();
}

} // namespace editor
