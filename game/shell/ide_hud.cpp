/*
 * Hosts the editor tabs and passes each frame's events on to the one that is active. Create builds
 * the tabs and stores them in the editor array, and Activate picks one by index, remembers its
 * instance in the active field and calls its Init. Step then forwards to Update, Draw_0 to Draw
 * and Draw_73 to Hud. Tabs are called between Screen::Draw and Screen::End in both draw events, so
 * they need not open the screen themselves.
 */
#include "game/shell/ide_hud.h"

#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/console/console_names.h"
#include "game/console/screen.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/ide_calls.h"
#include "game/shell/shell_names.h"

namespace shell {

namespace {

// The tabs' objects, in tab order: code editor, sprite, map, sound, music.
constexpr int32_t kTabObjects[] = {2, 1, 3, 9, 8};
// Has to match the length of kTabObjects, and the index also picks the icon's frame.
constexpr int kTabCount = 5;

constexpr int32_t kBarSprite = 6; // one pixel, origin top-left: the scales give the bars' sizes
constexpr double kBarColour = 3;
constexpr double kIconColourActive = 7, kIconColour = 11;
constexpr double kIconPitch = 9, kIconSquare = 8;

// Calls `method` of the active tab when `active` names an existing instance.
void CallActiveTab(const ScriptEntry& s, const NameIdRef& method) {
    // The check turns a vanished tab into a skipped call; CallMethodOf alone would raise a runtime
    // error for it.
    const ScriptValue active = s.Self(v_active);
    if (InstanceExists(s, active)) CallMethodOf(s, active, method, {});
}

} // namespace

LANG_SCRIPT(twc_Object_obj_ide_hud_Create_0) {
    static const char* const kName = "twc_Object_obj_ide_hud_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // A second IDE is destroyed here; the rest still runs for it, and each of its tabs destroys itself.
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    lang::SetBuiltinVariable(s, kName, lang::bv_depth, ScriptValue(-100));
    s.SetSelf(v_active, ScriptValue());
    s.SetSelf(editor::v_top, 8);
    s.SetSelf(editor::v_bottom, 7);
    s.SetSelf(editor::v_tab, 0);
    s.SetSelf(v_editor, s.Call(lang::f_newArray, {}));
    for (int i = 0; i < kTabCount; ++i) {
        // Slot i of the editor array gets tab i, which is the order Activate and the icons rely
        // on.
        const ScriptValue tab = lang::CallScript(lang::twc_Script_create, s, {kTabObjects[i]});
        Variable_SetOnObject(self, v_editor.id, i, &tab.Raw());
    }
    lang::DefineGlobalFunction(self, v_Activate,
                               twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0);
    // Comes last because Activate reads the array filled above and calls Init on the first tab.
    CallOwnMethod(s, v_Activate, {0});
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Step_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_Step_0", self, other, result, argc, args);
    CallActiveTab(s, editor::v_Update);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_Draw_0", self, other, result, argc, args);
    console::Screen::Draw();
    CallActiveTab(s, console::v_Draw);
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_73) {
    static const char* const kName = "twc_Object_obj_ide_hud_Draw_73";
    ScriptEntry s(kName, self, other, result, argc, args);
    console::Screen::Draw();
    const double w = editor::ScreenWidth();
    const double h = editor::ScreenHeight();
    Builtin(s, kName, lang::b_draw_sprite_ext, {kBarSprite, 0, 0, 0, w, s.Self(editor::v_top), 0, kBarColour, 1});
    // The negative height makes the bar grow upwards from the lower edge: with h = 128 and bottom
    // = 7 it covers rows 121 to 127.
    Builtin(s, kName, lang::b_draw_sprite_ext,
            {kBarSprite, 0, 0, h, w, -s.Self(editor::v_bottom).Real(), 0, kBarColour, 1});
    // After the bars, so that what the tab draws in its Hud lands on top of them.
    CallActiveTab(s, editor::v_Hud);

    // Right-aligned with a margin: for w = 128 this is 128 - 2 - 45 = 81, so the icons start at
    // 81, 90, 99, 108 and 117.
    const double x0 = w - 2 - kIconPitch * kTabCount;
    const double y0 = 0;
    for (int i = 0; i < kTabCount; ++i) {
        const bool active = lang::Equal(s.Self(editor::v_tab), ScriptValue(i));
        DrawSprite(s, kIconSprite, i, x0 + kIconPitch * i, y0, active ? kIconColourActive : kIconColour);
    }

    const MousePosition mouse = MouseAt(s, kName);
    if (InSpan(mouse.y, y0, kIconSquare)) {
        for (int i = 0; i < kTabCount; ++i) {
            // Squares of 8 at a pitch of 9 leave a gap of one pixel, so no position hits two
            // icons.
            if (!InSpan(mouse.x, x0 + kIconPitch * i, kIconSquare)) continue;
            ShowClickablePointer();
            // The icons are already drawn by now, so the new tab's highlight appears in the next
            // frame.
            if (LeftPressed(s, kName)) CallOwnMethod(s, v_Activate, {static_cast<double>(i)});
        }
    }
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_ide_hud_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    InheritedPreCreate(s, kName);
    return s.Return();
}

// Activate(index): the tab of that index becomes the active one and starts with its Init; a tab whose
// instance is gone leaves no tab active.
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0", self,
                  other, result, argc, args);
    const ScriptValue index = s.Arg(0);
    // Set before the instance is checked, so the icon lights up even when its tab is gone.
    s.SetSelf(editor::v_tab, index);
    ScriptValue editors = s.Self(v_editor);
    const RValue* tab = RValue_ArrayIndex(&editors.Raw(), index.Int());
    // A null element gives undefined, which the check below refuses. Otherwise the field gets a
    // copy and the array keeps its own element.
    s.SetSelf(v_active, tab ? ScriptValue::Copy(*tab) : ScriptValue());
    const ScriptValue active = s.Self(v_active);
    // Init runs on every activation, also when the icon of the tab already active is clicked
    // again.
    if (InstanceExists(s, active))
        CallMethodOf(s, active, lang::v_Init, {});
    else
        s.SetSelf(v_active, ScriptValue());
    return s.Return();
}

} // namespace shell
