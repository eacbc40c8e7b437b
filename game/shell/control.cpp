/*
 * Runs the shell's controller: it shows the frame rate, turns key presses into room changes and
 * paints the mouse pointer. Ctrl+Shift+R takes two hops: Step goes to the pass-through room, and
 * the room-start event there goes on to the IDE room. The pointer is a request for one frame:
 * other code writes a sprite number into the mouse field, Draw_73 draws it and restores the normal
 * one, so it must run after the code that asks.
 */
#include "game/shell/control.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/console/screen.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/shell_names.h"

namespace shell {

namespace {

// The rooms of the shell.
constexpr int kRoomConsole = 0, kRoomRun = 1, kRoomIde = 2, kRoomPass = 4;
// Keys (virtual-key codes).
constexpr int kKeyShift = 16, kKeyCtrl = 17, kKeyR = 82;
// The pointer's sprites: normal, over something clickable, clickable with a button held.
constexpr int kPointerNormal = 10, kPointerHover = 9, kPointerPressed = 5;
// The pointer's ink: palette index 7.
constexpr int kPointerColour = 7;

constexpr const char* kCaption = "M-ORB  ---  ";

using lang::Builtin;

bool InRoom(const ScriptEntry& s, const char* script, int index) {
    return lang::Equal(lang::GetBuiltinVariable(s, script, lang::bv_room), ScriptValue(index));
}

void RoomGoto(const ScriptEntry& s, const char* script, int index) { Builtin(s, script, lang::b_room_goto, {index}); }

// Held now, or pressed since the last frame: a modifier tapped with its chord while one long frame ran
// is up again by the frame that reads it.
bool KeyDownThisFrame(const ScriptEntry& s, const char* script, int key) {
    return lang::Truth(Builtin(s, script, lang::b_keyboard_check, {key})) ||
           lang::Truth(Builtin(s, script, lang::b_keyboard_check_pressed, {key}));
}

} // namespace

LANG_SCRIPT(twc_Object_Control_Create_0) {
    static const char* const kName = "twc_Object_Control_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // A second controller removes itself here; the rest still runs for it and sets fields no one reads.
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    // Lower depths draw later: -1000 puts the pointer above the IDE at -100, but under the
    // fade-out cover at -3000.
    lang::SetBuiltinVariable(s, kName, lang::bv_depth, ScriptValue(-1000));
    // While this is false, Draw_73 leaves out the pointer but still opens and closes the screen.
    s.SetSelf(v_MOUSE, 1);
    s.SetSelf(editor::v_mouse, kPointerNormal);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Step_0) {
    static const char* const kName = "twc_Object_Control_Step_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Rounded before it becomes text, so a rate of 59.94 reads as 60.
    const ScriptValue fps = Builtin(s, kName, lang::b_round, {lang::GetBuiltinVariable(s, kName, lang::bv_fps_real)});
    Builtin(s, kName, lang::b_window_set_caption, {lang::Add(ScriptValue(kCaption), s.Call(lang::f_string, {fps}))});
    // R has to go down in this very frame, while the modifiers may already be held, so keeping the
    // chord down changes the room once.
    if (KeyDownThisFrame(s, kName, kKeyShift) && KeyDownThisFrame(s, kName, kKeyCtrl) &&
        lang::Truth(Builtin(s, kName, lang::b_keyboard_check_pressed, {kKeyR})))
        RoomGoto(s, kName, kRoomPass);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Other_4) {
    static const char* const kName = "twc_Object_Control_Other_4";
    ScriptEntry s(kName, self, other, result, argc, args);
    if (InRoom(s, kName, kRoomPass)) RoomGoto(s, kName, kRoomIde);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Draw_73) {
    static const char* const kName = "twc_Object_Control_Draw_73";
    ScriptEntry s(kName, self, other, result, argc, args);
    console::Screen::Draw();
    if (lang::Truth(s.Self(v_MOUSE))) {
        // Only a hover turns into a press: 9 becomes 5 while the left or right button is held, but
        // 10 stays 10.
        if (lang::Equal(s.Self(editor::v_mouse), ScriptValue(kPointerHover)) &&
            (lang::Truth(Builtin(s, kName, lang::b_device_mouse_check_button, {0, 1})) ||
             lang::Truth(Builtin(s, kName, lang::b_device_mouse_check_button, {0, 2}))))
            s.SetSelf(editor::v_mouse, kPointerPressed);
        const ScriptValue x = Builtin(s, kName, lang::b_device_mouse_x, {0});
        const ScriptValue y = Builtin(s, kName, lang::b_device_mouse_y, {0});
        const ScriptValue background = ScriptEntry::Global(console::v_gBACKGROUND_COLOR);
        // Frame 1 goes down first in the background colour; drawn second, it could paint over the
        // ink of frame 0.
        lang::CallScript(console::twc_Script_DrawSprite, s, {s.Self(editor::v_mouse), 1, x, y, background});
        lang::CallScript(console::twc_Script_DrawSprite, s, {s.Self(editor::v_mouse), 0, x, y, kPointerColour});
        // Back to normal once drawn, so a hover lasts only while it is asked for again in each
        // frame.
        s.SetSelf(editor::v_mouse, kPointerNormal);
    }
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_KeyPress_116) {
    static const char* const kName = "twc_Object_Control_KeyPress_116";
    ScriptEntry s(kName, self, other, result, argc, args);
    // F5 pressed inside the run room leaves that room as it is.
    if (!InRoom(s, kName, kRoomRun)) RoomGoto(s, kName, kRoomRun);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_KeyRelease_27) {
    static const char* const kName = "twc_Object_Control_KeyRelease_27";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Toggles between rooms 2 and 0; from the run room, the first release leads to the IDE and the
    // second to the console.
    RoomGoto(s, kName, InRoom(s, kName, kRoomIde) ? kRoomConsole : kRoomIde);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_PreCreate_0) {
    ScriptEntry s("twc_Object_Control_PreCreate_0", self, other, result, argc, args);
    Builtin(s, "twc_Object_Control_PreCreate_0", lang::b_event_inherited, {});
    return s.Return();
}

} // namespace shell
