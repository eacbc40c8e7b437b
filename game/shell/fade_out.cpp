/*
 * Covers the screen with a rectangle that first stays opaque and then fades. Create sets alarm 0
 * and full alpha, the alarm event raises the go flag, and Draw_73 lowers the alpha from then on
 * until the instance destroys itself. The built-in image_alpha carries the progress from frame to
 * frame, so nothing else may write it during the fade.
 */
#include "game/shell/fade_out.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "game/console/drawing.h"
#include "game/console/screen.h"
#include "game/console/sounds.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"
#include "game/shell/shell_names.h"

namespace shell {

namespace {

// The cover stays this many steps before it fades.
constexpr int kCoverSteps = 30;
// What the cover's alpha loses every frame of the fade (it fades over 60 frames).
constexpr double kFadeStep = 0.0166666666666667;
// The sound of the fade's start.
constexpr int kFadeSound = 10;

using lang::Builtin;

// A built-in instance variable of self (element `index` of alarm).
ScriptValue SelfBuiltin(const ScriptEntry& s, const char* script, const lang::BuiltinVariableRef& variable,
                        int32_t index = kNoIndex) {
    // Stays an empty script value if the variable's id cannot be found.
    ScriptValue out;
    const int32_t id = lang::BuiltinVariableId(script, variable);
    if (id >= 0) Variable_BuiltIn_Get(s.SelfObject(), id, index, &out.Raw());
    return out;
}

void SetSelfBuiltin(const ScriptEntry& s, const char* script, const lang::BuiltinVariableRef& variable,
                    int32_t index, const ScriptValue& value) {
    const int32_t id = lang::BuiltinVariableId(script, variable);
    if (id >= 0) Variable_SetOnObject(s.SelfObject(), id, index, &value.Raw());
}

} // namespace

LANG_SCRIPT(twc_Object_obj_fade_out_Create_0) {
    static const char* const kName = "twc_Object_obj_fade_out_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Far below the controller's -1000, so the cover is drawn later and hides the mouse pointer
    // too.
    SetSelfBuiltin(s, kName, lang::bv_depth, kNoIndex, ScriptValue(-3000));
    s.SetSelf(v_go, 0);
    SetSelfBuiltin(s, kName, lang::bv_alarm, 0, ScriptValue(kCoverSteps));
    SetSelfBuiltin(s, kName, lang::bv_image_alpha, kNoIndex, ScriptValue(1));
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_Alarm_0) {
    ScriptEntry s("twc_Object_obj_fade_out_Alarm_0", self, other, result, argc, args);
    s.SetSelf(v_go, 1);
    lang::CallScript(console::twc_Script_play_sound, s, {kFadeSound, 1, 1});
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_Draw_73) {
    static const char* const kName = "twc_Object_obj_fade_out_Draw_73";
    ScriptEntry s(kName, self, other, result, argc, args);
    console::Screen::Draw();
    const ScriptValue alpha = SelfBuiltin(s, kName, lang::bv_image_alpha);
    Builtin(s, kName, lang::b_draw_set_alpha, {alpha});
    // The cover brightens slightly as it thins: alpha 1 gives value 0, which is black, alpha 0.5
    // gives 8, and the end of the fade nears 16 out of 255.
    const ScriptValue colour = Builtin(s, kName, lang::b_make_color_hsv, {0, 0, (1 - alpha.Real()) * 16});
    // One pixel beyond the 128 x 128 screen on each side, so no edge shows through.
    lang::CallScript(console::twc_Script_DrawRectangle, s, {-1, -1, 129, 129, colour, 0});
    // The drawing alpha is global state; left lowered, it would make later drawing translucent as
    // well.
    Builtin(s, kName, lang::b_draw_set_alpha, {1});
    console::Screen::End();
    if (lang::Truth(s.Self(v_go))) {
        // Lowered after drawing, so the first frame of the fade is still fully opaque.
        SetSelfBuiltin(s, kName, lang::bv_image_alpha, kNoIndex, lang::Sub(alpha, ScriptValue(kFadeStep)));
        // The variable holds single precision: the test reads back what was stored.
        const ScriptValue faded = SelfBuiltin(s, kName, lang::bv_image_alpha);
        // Landing exactly on zero has to end the fade as well as passing below it.
        if (lang::Less(faded, ScriptValue(0)) || lang::Equal(faded, ScriptValue(0)))
            Builtin(s, kName, lang::b_instance_destroy, {});
    }
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_fade_out_PreCreate_0", self, other, result, argc, args);
    Builtin(s, "twc_Object_obj_fade_out_PreCreate_0", lang::b_event_inherited, {});
    return s.Return();
}

} // namespace shell
