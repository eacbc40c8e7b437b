#include "game/editor/code_cursor.h"

#include <algorithm>
#include <limits>

#include "engine/core/code/script_helpers.h"
#include "engine/core/value_compare.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr int kAnyKey = 1, kKeyShift = 16;
// One step of the blink phase: a cycle of 45 calls (1/45 cut to 16 decimal places).
constexpr double kBlinkStep = 0.0222222222222222;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The script comparisons, with the value comparison's tolerance.
int32_t Compare(const ScriptValue& a, const ScriptValue& b) {
    return RValue_Compare(&a.Raw(), &b.Raw(), MathEpsilon, true);
}
bool Greater(const ScriptValue& a, const ScriptValue& b) { return CompareResult_Greater(Compare(a, b)); }
bool GreaterEqual(const ScriptValue& a, const ScriptValue& b) { return CompareResult_GreaterEqual(Compare(a, b)); }
bool Less(const ScriptValue& a, const ScriptValue& b) { return CompareResult_Less(Compare(a, b)); }

bool KeyTest(const ScriptEntry& s, const char* script, const lang::BuiltinRef& builtin, int key) {
    return lang::Truth(lang::Builtin(s, script, builtin, {ScriptValue(key)}));
}

// Element i of an array value, read as compiled code reads it (a bad index or a value that is no
// array raises the runtime's index errors; undefined while errors are suppressed).
ScriptValue Element(ScriptValue& array, const ScriptValue& index) {
    const RValue* item = RValue_ArrayIndex(&array.Raw(), index.Int());
    return item ? ScriptValue::Copy(*item) : ScriptValue();
}

// clamp(value, low, high) as the built-in gives it: min(high, max(value, low)), a real.
ScriptValue Clamped(const ScriptValue& value, double low, double high) {
    return ScriptValue(std::min(high, std::max(value.Real(), low)));
}

// The number of lines of the page.
ScriptValue PageEnd(const ScriptEntry& s, const ScriptValue& page) { return s.Call(lang::f_array_length, {page}); }

// The number of caret positions on the caret's line: its length plus one.
ScriptValue RowMax(const ScriptEntry& s, ScriptValue page) {
    const ScriptValue line = Element(page, s.Self(v_y));
    return lang::Add(s.Call(lang::f_string_length, {line}), ScriptValue(1));
}

// Keeps the caret on the page: the row within its lines, the column within that row's line.
void Clamp(const ScriptEntry& s, const ScriptValue& page) {
    s.SetSelf(v_y, Clamped(s.Self(v_y), 0, PageEnd(s, page).Real() - 1));
    s.SetSelf(v_x, Clamped(s.Self(v_x), 0, RowMax(s, page).Real() - 1));
}

void SelectReset(const ScriptEntry& s) {
    s.SetSelf(v_sx, s.Self(v_x));
    s.SetSelf(v_sy, s.Self(v_y));
}

// The anchor follows the caret unless Shift is held.
void SelectUnlessShift(const ScriptEntry& s, const char* script) {
    if (!KeyTest(s, script, lang::b_keyboard_check, kKeyShift)) SelectReset(s);
}

void CursorStatics(PLObjectBase* statics) {
    lang::SetMethod(statics, v_Animate, twc_Script_Cursor_Animate);
    lang::SetMethod(statics, v_Clamp, twc_Script_Cursor_Clamp);
    lang::SetMethod(statics, v_RowMax, twc_Script_Cursor_RowMax);
    lang::SetMethod(statics, v_PageEnd, twc_Script_Cursor_PageEnd);
    lang::SetMethod(statics, v_SelectReset, twc_Script_Cursor_SelectReset);
    lang::SetMethod(statics, v_Move, twc_Script_Cursor_Move);
    lang::SetMethod(statics, v_Jump, twc_Script_Cursor_Jump);
}

} // namespace

LANG_SCRIPT(twc_Script_Cursor) {
    ScriptEntry s("twc_Script_Cursor", self, other, result, argc, args);
    lang::EnsureStatics(self, CursorStatics);
    s.SetSelf(v_x, s.Arg(0));
    s.SetSelf(v_y, s.Arg(1));
    s.SetSelf(v_sx, s.Arg(0));
    s.SetSelf(v_sy, s.Arg(1));
    s.SetSelf(v_blink, 0);
    s.SetSelf(v_blinking, 0);
    s.SetSelf(v_target, ScriptValue());
    return s.Return();
}

// The caret's blink: `blink` shows the phase from before this call; the phase restarts after 45 calls
// or when any key goes down.
LANG_SCRIPT(twc_Script_Cursor_Animate) {
    ScriptEntry s("twc_Script_Cursor_Animate", self, other, result, argc, args);
    s.SetSelf(v_blink, Greater(s.Self(v_blinking), ScriptValue(0.5)) ? 1 : 0);
    const ScriptValue blinking = lang::Add(s.Self(v_blinking), ScriptValue(kBlinkStep));
    s.SetSelf(v_blinking, blinking);
    if (GreaterEqual(blinking, ScriptValue(1)) ||
        KeyTest(s, "Cursor::Animate", lang::b_keyboard_check_pressed, kAnyKey))
        s.SetSelf(v_blinking, 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_Clamp) {
    ScriptEntry s("twc_Script_Cursor_Clamp", self, other, result, argc, args);
    Clamp(s, s.Arg(0));
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_RowMax) {
    ScriptEntry s("twc_Script_Cursor_RowMax", self, other, result, argc, args);
    return s.Return(RowMax(s, s.Arg(0)));
}

LANG_SCRIPT(twc_Script_Cursor_PageEnd) {
    ScriptEntry s("twc_Script_Cursor_PageEnd", self, other, result, argc, args);
    return s.Return(PageEnd(s, s.Arg(0)));
}

LANG_SCRIPT(twc_Script_Cursor_SelectReset) {
    ScriptEntry s("twc_Script_Cursor_SelectReset", self, other, result, argc, args);
    SelectReset(s);
    return s.Return();
}

// Moves the caret by a column and a row step. Past the start of a line it goes to the end of the one
// above, past the end to the start of the one below; then it is kept on the page.
LANG_SCRIPT(twc_Script_Cursor_Move) {
    ScriptEntry s("twc_Script_Cursor_Move", self, other, result, argc, args);
    const ScriptValue page = s.Arg(0);
    const ScriptValue positions = RowMax(s, page);
    const ScriptValue x = lang::Add(s.Self(v_x), s.Arg(1));
    const ScriptValue y = lang::Add(s.Self(v_y), s.Arg(2));
    s.SetSelf(v_x, x);
    s.SetSelf(v_y, y);
    if (Less(x, ScriptValue(0)) && Greater(y, ScriptValue(0))) {
        s.SetSelf(v_x, kInfinity);
        s.SetSelf(v_y, lang::Sub(y, ScriptValue(1)));
    } else if (GreaterEqual(x, positions) && Less(y, lang::Sub(PageEnd(s, page), ScriptValue(1)))) {
        s.SetSelf(v_x, 0);
        s.SetSelf(v_y, lang::Add(y, ScriptValue(1)));
    }
    Clamp(s, page);
    SelectUnlessShift(s, "Cursor::Move");
    return s.Return();
}

// Jumps the caret along its line to the start of the next token (direction 1) or of an earlier one
// (any other direction). The search backward stops before the line's first token, so it lands on
// column 0 from anywhere up to the second token's start. Returns the new column.
LANG_SCRIPT(twc_Script_Cursor_Jump) {
    ScriptEntry s("twc_Script_Cursor_Jump", self, other, result, argc, args);
    const ScriptValue page = s.Arg(0);
    ScriptValue lists = s.Arg(1);
    const bool forward = lang::Equal(s.Arg(2), ScriptValue(1));
    ScriptValue row = Element(lists, s.Self(v_y));
    const int32_t n = s.Call(lang::f_array_length, {row}).Int();
    const ScriptValue x = s.Self(v_x);
    ScriptValue destination(forward ? kInfinity : 0.0);
    const auto start = [&](int32_t i) {
        const ScriptValue token = Element(row, ScriptValue(i));
        return lang::Sub(ScriptEntry::Field(token, lang::v_column), ScriptValue(1));
    };
    if (forward) {
        for (int32_t i = 0; i < n; ++i) {
            const ScriptValue at = start(i);
            if (Greater(at, x)) {
                destination = at;
                break;
            }
        }
    } else {
        for (int32_t i = n - 1; i >= 1; --i) {
            const ScriptValue at = start(i);
            if (Less(at, x)) {
                destination = at;
                break;
            }
        }
    }
    s.SetSelf(v_x, destination);
    Clamp(s, page);
    SelectUnlessShift(s, "Cursor::Jump");
    return s.Return(s.Self(v_x));
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_cursor) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_cursor", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_Cursor, twc_Script_Cursor);
    return s.Return();
}

} // namespace editor
