/*
 * Draws a row of numbered page tabs with an add tab behind them, and acts on mouse presses over
 * that row in the same call. Pages live in two global arrays, text and tokens, matched by index,
 * so adding or deleting a page changes both. The calling instance keeps the current tab number
 * along with that page's text and tokens. Selecting a tab refreshes all three, and a deletion goes
 * through the same selection when it shifts the current page.
 */
#include "game/editor/code_hud.h"

#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/editor/code_source.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr double kStripX = 2, kStripY = 0, kCellPitch = 9, kCellSize = 8;
constexpr int kCellSprite = 3, kPageFrame = 7, kAddFrame = 8;
constexpr int kCurrentTint = 7, kOtherTint = 11, kNumberColour = 3;

double PageCount(const ScriptEntry& s) {
    return s.Call(lang::f_array_length, {ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY)}).Real();
}

ScriptValue Element(const ScriptValue& array, const ScriptValue& index) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), index.Int()));
}

using lang::Builtin;

// The range is half-open. Tab 2 starts at 2 + 2 * 9 = 20 and takes 20 up to but not including 28;
// the gap before tab 3 at 29 belongs to no tab.
bool Inside(double lo, double v, double size) { return lo <= v && v < lo + size; }

} // namespace

LANG_SCRIPT(twc_Script_editor_code_hud_tabs) {
    static const char* const kName = "twc_Script_editor_code_hud_tabs";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Counted once for both passes, so the mouse is tested against the cells as drawn even if a
    // press deletes a page midway.
    const double n = PageCount(s);
    double x = kStripX;
    const double y = kStripY;
    for (double i = 0; i < n; ++i) {
        const bool current = lang::Equal(s.Self(v_tab), ScriptValue(i));
        CallGlobalFunction(s, console::v_DrawSprite, {kCellSprite, kPageFrame, x, y, current ? kCurrentTint : kOtherTint});
        CallGlobalFunction(s, console::v_DrawText, {x + 2, y + 2, kNumberColour, s.Call(lang::f_string, {i})});
        x += kCellPitch;
    }
    // The loop leaves x one cell past the last tab: with three pages the add tab is drawn at 29.
    if (PageCount(s) < s.Self(v_maxTabs).Real())
        CallGlobalFunction(s, console::v_DrawSprite, {kCellSprite, kAddFrame, x, y, kOtherTint});

    // The mouse over the strip, read in this same call.
    x = kStripX;
    if (!Inside(y, Builtin(s, kName, lang::b_device_mouse_y, {0}).Real(), kCellSize)) return s.Return();
    for (double i = 0; i < n; ++i) {
        if (Inside(x, Builtin(s, kName, lang::b_device_mouse_x, {0}).Real(), kCellSize)) {
            SetPointerFrame(kPointerClickable);
            if (lang::Truth(Builtin(s, kName, lang::b_device_mouse_check_button_pressed, {0, 1})))
                lang::CallScript(twc_Script_Tab, s, {i});
            else if (lang::Truth(Builtin(s, kName, lang::b_device_mouse_check_button_pressed, {0, 2})))
                lang::CallScript(twc_Script_TabDelete, s, {i});
        }
        x += kCellPitch;
    }
    if (Inside(x, Builtin(s, kName, lang::b_device_mouse_x, {0}).Real(), kCellSize) &&
        PageCount(s) < s.Self(v_maxTabs).Real()) {
        SetPointerFrame(kPointerClickable);
        if (lang::Truth(Builtin(s, kName, lang::b_device_mouse_check_button_pressed, {0, 1}))) {
            // The new page has one empty line, and its token entry has one empty list for that
            // line. The current tab does not change.
            const ScriptValue page = s.Call(lang::f_newArray, {ScriptValue("")});
            s.Call(lang::f_array_push, {ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY), page});
            const ScriptValue lineTokens = s.Call(lang::f_newArray, {s.Call(lang::f_newArray, {})});
            s.Call(lang::f_array_push, {ScriptEntry::Global(v_gSOURCE_TOKENS_ARRAY), lineTokens});
        }
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_Tab) {
    ScriptEntry s("twc_Script_Tab", self, other, result, argc, args);
    // The index is held within 0 and the page count less 1, so callers may pass -1; with two
    // pages, 5 becomes 1.
    s.SetSelf(v_tab, Builtin(s, "twc_Script_Tab", lang::b_clamp, {s.Arg(0), 0, PageCount(s) - 1}));
    s.SetSelf(v_page, Element(ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY), s.Self(v_tab)));
    s.SetSelf(lang::v_tokens, Element(ScriptEntry::Global(v_gSOURCE_TOKENS_ARRAY), s.Self(v_tab)));
    // The cursor is clamped against the page stored just above, so that store has to come first;
    // otherwise the caret would be fitted to the page being left.
    CallRecordMethod(s, s.Self(v_cursor), v_Clamp, {s.Self(v_page)});
    CallRecordMethod(s, s.Self(v_cursor), v_SelectReset, {});
    // Rescans the lines of every page, not just the one selected.
    lang::CallScript(twc_Script_PageUpdateTokens, s, {});
    lang::CallScript(lang::twc_Script_EmptyErrors, s, {});
    return s.Return();
}

// Deletes a page only while another remains and only if it holds a single line equal to the empty
// string; otherwise it returns with nothing changed.
LANG_SCRIPT(twc_Script_TabDelete) {
    ScriptEntry s("twc_Script_TabDelete", self, other, result, argc, args);
    const ScriptValue index = s.Arg(0);
    if (!(PageCount(s) > 1)) return s.Return();
    const ScriptValue page = Element(ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY), index);
    if (!lang::Equal(s.Call(lang::f_array_length, {page}), ScriptValue(1))) return s.Return();
    if (!lang::Equal(Element(page, ScriptValue(0)), ScriptValue(""))) return s.Return();
    s.Call(lang::f_array_delete, {ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY), index, 1});
    s.Call(lang::f_array_delete, {ScriptEntry::Global(v_gSOURCE_TOKENS_ARRAY), index, 1});
    // A current tab at or after the deleted index moves back by one. Deleting page 1 while tab 2
    // is current selects 1, the same page at its new index; deleting page 0 while it is current
    // asks for -1, which Tab raises to 0. A current tab before the deleted one keeps its index.
    if (!lang::Less(s.Self(v_tab), index)) lang::CallScript(twc_Script_Tab, s, {lang::Sub(s.Self(v_tab), 1)});
    return s.Return();
}

// Binds the scripts to global names. The calls among them above use the functions directly and do
// not depend on these names.
LANG_SCRIPT(twc_GlobalScript_script_ide_code_hud) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_hud", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_editor_code_hud_tabs, twc_Script_editor_code_hud_tabs);
    lang::DefineGlobalFunction(self, v_Tab, twc_Script_Tab);
    lang::DefineGlobalFunction(self, v_TabDelete, twc_Script_TabDelete);
    return s.Return();
}

} // namespace editor
