/*
 * Draws the error icon near the lower right corner of the screen and the error list that opens
 * while the mouse is over it. The constructor sets the starting fields, Update advances a blink
 * value, and Draw uses that value as a colour and works out afresh on each call whether the list
 * is open. Draw also takes in the mouse wheel, so the list scrolls only while it is open and
 * starts from the top when it is opened again. The errors come from a global list that is only
 * read here; when it is empty nothing is drawn.
 */
#include "game/editor/code_errors.h"

#include <algorithm>

#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/console/screen.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr int kAnyKey = 1, kKeyControl = 17;
// The icon: sprite 3, its back and front frames, and the size of its mouse square.
constexpr int kIconSprite = 3, kIconBackFrame = 15, kIconFrontFrame = 14;
constexpr double kIconSize = 8;
// The icon's corner from the screen's right and bottom edges.
constexpr double kIconFromRight = 9, kIconFromBottom = 14;
// The open panel: its rectangle, the list's corner, wrap width and colour, its rows and the scroll range.
constexpr double kPanelLeft = 8, kPanelTop = 0, kPanelRight = 120, kPanelBottom = 128;
constexpr double kPanelFill = 0, kListColour = 8;
constexpr double kListLeft = 9, kListTop = 9, kListWidth = kPanelRight - kPanelLeft;
// Scroll counts rows, not pixels. The lower limit of -4 lets the list be pulled 4 * 6 = 24 pixels
// below its normal top, and the 4 rows shown are held back from the upper limit so that the end of
// the list stays in view.
constexpr double kRowHeight = 6, kLowestScroll = -4, kScrollRowsShown = 4;
constexpr double kWheelRows = 3, kWheelRowsWithControl = 1;

using lang::Builtin;

bool KeyHeld(const ScriptEntry& s, const char* script, int key) {
    return lang::Truth(Builtin(s, script, lang::b_keyboard_check, {key}));
}

// The methods go on the statics object, not into the fields that the constructor sets on each
// record.
void CodeErrorsStatics(PLObjectBase* statics) {
    lang::SetMethod(statics, v_Update, twc_Script_CodeErrors_Update);
    lang::SetMethod(statics, console::v_Draw, twc_Script_CodeErrors_Draw);
}

} // namespace

LANG_SCRIPT(twc_Script_CodeErrors) {
    ScriptEntry s("twc_Script_CodeErrors", self, other, result, argc, args);
    lang::EnsureStatics(self, CodeErrorsStatics);
    s.SetSelf(v_blink, 0);
    s.SetSelf(v_blinking, 0);
    s.SetSelf(v_show, 0);
    s.SetSelf(v_scroll, 0);
    // The corner is worked out once, from the screen size at construction; on a screen 128 wide x
    // is 119. Draw uses the same fields for the picture and for the mouse test, so the two stay
    // together.
    s.SetSelf(v_x, ScriptValue(ScreenWidth() - kIconFromRight));
    s.SetSelf(v_y, ScriptValue(ScreenHeight() - kIconFromBottom));
    return s.Return();
}

LANG_SCRIPT(twc_Script_CodeErrors_Update) {
    static const char* const kName = "twc_Script_CodeErrors_Update";
    ScriptEntry s(kName, self, other, result, argc, args);
    const ScriptValue blinking = lang::Add(s.Self(v_blinking), 1);
    s.SetSelf(v_blinking, blinking);
    // The angle is in degrees and grows by 3 per update, so a full cycle takes 120 updates.
    // Rounding leaves -1, 0 or 1, which makes blink 0, 4 or 8: a count of 30 gives the sine of 90,
    // hence 8, and a count of 90 gives 0.
    const ScriptValue sine = Builtin(s, kName, lang::b_dsin, {ScriptValue(3 * blinking.Real())});
    s.SetSelf(v_blink, ScriptValue(4 + 4 * Builtin(s, kName, lang::b_round, {sine}).Real()));
    // Comes after blink is set, so it acts from the next update on. While a key stays down the
    // count is 1 each time, the sine of 3 degrees rounds to 0 and blink rests at 4.
    if (KeyHeld(s, kName, kAnyKey)) s.SetSelf(v_blinking, 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_CodeErrors_Draw) {
    static const char* const kName = "twc_Script_CodeErrors_Draw";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Cleared on each draw and set again only by the open branch, so the check at the end can tell
    // whether the panel was open this time.
    s.SetSelf(v_show, 0);
    const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    const ScriptValue count = s.Call(lang::f_array_length, {list});
    if (lang::Less(ScriptValue(0), count)) {
        const ScriptValue mx = Builtin(s, kName, lang::b_device_mouse_x, {0});
        const ScriptValue my = Builtin(s, kName, lang::b_device_mouse_y, {0});
        const ScriptValue left = s.Self(v_x), top = s.Self(v_y);
        const ScriptValue right = lang::Add(left, ScriptValue(kIconSize));
        const ScriptValue bottom = lang::Add(top, ScriptValue(kIconSize));
        // The left and top edges count as inside, the right and bottom ones do not: with left at
        // 119 the mouse is on the icon from 119 up to, but not including, 127.
        const bool open = !lang::Less(mx, left) && !lang::Less(my, top) && lang::Less(mx, right) &&
                          lang::Less(my, bottom);
        if (open) {
            SetPointerFrame(kPointerClickable);
            const ScriptValue blink = s.Self(v_blink);
            lang::CallScript(console::twc_Script_DrawRectangle, s,
                             {kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kPanelFill, 0});
            lang::CallScript(console::twc_Script_DrawRectangle, s,
                             {kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, blink, 1});
            ScriptValue text("");
            for (int32_t i = 0; lang::Less(ScriptValue(i), count); ++i) {
                const ScriptValue entry = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&list.Raw()), i));
                const ScriptValue line = lang::Add(ScriptValue("L"), ScriptEntry::Field(entry, lang::v_short));
                text = lang::Add(text, lang::Add(line, ScriptValue("\n")));
            }
            // The list is drawn with the scroll of the previous draw; the wheel movement read
            // below shows from the next one.
            const double scroll = s.Self(v_scroll).Real();
            lang::CallScript(console::twc_Script_DrawTextExt, s,
                             {kListLeft, kListTop - kRowHeight * scroll, kListColour, text, kListWidth});
            const double notch = KeyHeld(s, kName, kKeyControl) ? kWheelRowsWithControl : kWheelRows;
            const double turned = Builtin(s, kName, lang::b_mouse_wheel_down, {}).Real() -
                                  Builtin(s, kName, lang::b_mouse_wheel_up, {}).Real();
            // A text 60 pixels high has 10 rows, so the limit is 6; a list of 4 rows or fewer
            // gives 0, never a negative limit.
            const double highest =
                std::max(0.0, Builtin(s, kName, lang::b_string_height, {text}).Real() / kRowHeight - kScrollRowsShown);
            // With a limit of 6, a scroll of 5 and one notch down, 5 + 3 = 8 is cut to 6; with
            // control held the step is 1 and the result is 6 as well.
            s.SetSelf(v_scroll, std::min(highest, std::max(scroll + turned * notch, kLowestScroll)));
            s.SetSelf(v_show, 1);
        }
        // The icon over the open panel.
        lang::CallScript(console::twc_Script_DrawSprite, s,
                         {kIconSprite, kIconBackFrame, left, top, ScriptEntry::Global(console::v_gBACKGROUND_COLOR)});
        lang::CallScript(console::twc_Script_DrawSprite, s, {kIconSprite, kIconFrontFrame, left, top, s.Self(v_blink)});
    }
    // Leaving the icon, or an emptied error list, drops the scroll position.
    if (!lang::Equal(s.Self(v_show), ScriptValue(1))) s.SetSelf(v_scroll, 0);
    return s.Return();
}

} // namespace editor
