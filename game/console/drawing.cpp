/*
 * Gives scripts a small set of single-colour drawing functions and sets up the drawing state they
 * rely on. The text and shape wrappers reorder their arguments and go through CallIfDrawing, which
 * does nothing when the built-in is not registered; DrawSprite converts its arguments itself and
 * calls the renderer directly. The initialiser must run before scripts draw, since it creates the
 * font and binds the wrappers as global functions.
 */
#include "game/console/drawing.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/object_base.h"
#include "engine/core/value_conversion.h"
#include "engine/render/direct_calls.h"
#include "game/console/console_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"

namespace console {

namespace {

// The drawing built-in called with these arguments; undefined, and nothing done, in a run whose engine
// draws nothing and so has not registered it (the headless program runner).
ScriptValue CallIfDrawing(const ScriptEntry& s, const lang::BuiltinRef& builtin,
                          std::initializer_list<ScriptValue> args) {
    if (builtin.Id() == kFunctionIdNone) return ScriptValue();
    return s.Call(builtin.Ref(), args);
}

// A DrawSprite argument as a number: a number as it is, anything else converted.
double Number(const ScriptValue& value) {
    return RValue_ToReal(&value.Raw());
}

// Drops the fraction and clamps, as a plain cast of an out-of-range double is undefined in C++:
// -2.7 gives -2, 3e9 gives 2147483647. The test is negated so that NaN, which fails every ordered
// comparison, also takes the first branch and becomes 0.
int32_t Truncated(double value) {
    if (!(std::fabs(value) < 2147483648.0)) return value != value ? 0 : (value < 0 ? INT32_MIN : INT32_MAX);
    return static_cast<int32_t>(std::trunc(value));
}

// The text a wrapper draws for a value: its text form within the print limit (lang::PrintTextOf). A
// string within the limit is passed on as it is.
ScriptValue TextWithinLimit(const ScriptValue& value) {
    const RValue& raw = value.Raw();
    // The type test comes first because raw.str may be read only when the value holds a string. A
    // string of exactly the limit still passes unchanged.
    if (lang::IsOwnText(raw) && raw.str->length <= lang::kPrintTextLimit) return value;
    return lang::PrintTextOf(raw);
}

// The type tag is tested before the cast, so null and objects of another type, such as a plain
// struct, give null.
CInstance* InstanceOf(PLObjectBase* object) {
    return object && object->objectType == OBJECT_TYPE_INSTANCE ? reinterpret_cast<CInstance*>(object)
                                                                : nullptr;
}

} // namespace

// The script puts the colour before the text, the built-in after it: DrawText(10, 20, 3, "HI")
// passes 10, 20, "HI", then 3 for each of the four corners, which gives one flat colour. The text
// is made even when nothing will be drawn.
LANG_SCRIPT(twc_Script_DrawText) {
    ScriptEntry s("twc_Script_DrawText", self, other, result, argc, args);
    const ScriptValue c = s.Arg(2);
    CallIfDrawing(s, lang::b_draw_text_color,
                  {s.Arg(0), s.Arg(1), TextWithinLimit(s.Arg(3)), c, c, c, c, ScriptValue(1)});
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawTextExt) {
    ScriptEntry s("twc_Script_DrawTextExt", self, other, result, argc, args);
    const ScriptValue c = s.Arg(2);
    const ScriptValue text = TextWithinLimit(s.Arg(3));
    // The -1 asks for the font's default line spacing; the script's fifth argument is the width at
    // which lines wrap.
    CallIfDrawing(s, lang::b_draw_text_ext_color,
                  {s.Arg(0), s.Arg(1), text, ScriptValue(-1), s.Arg(4), c, c, c, c, ScriptValue(1)});
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawSprite) {
    ScriptEntry s("twc_Script_DrawSprite", self, other, result, argc, args);
    // Arguments are converted in order before the check for graphics, so a bad one raises the same
    // error in a run that draws nothing.
    const int32_t sprite = Truncated(Number(s.Arg(0)));
    const int32_t frame = Truncated(Number(s.Arg(1)));
    const float x = static_cast<float>(Number(s.Arg(2)));
    const float y = static_cast<float>(Number(s.Arg(3)));
    const int32_t colour = Truncated(Number(s.Arg(4)));
    // DrawSpriteExt is called directly rather than through CallIfDrawing, so the registration
    // check has to be made here.
    if (lang::b_draw_sprite_ext.Id() == kFunctionIdNone) return s.Return();
    // Bound to the global object, the wrapper finds its caller in other.
    CInstance* caller = InstanceOf(self);
    // With neither object an instance, caller stays null and is passed on as null.
    if (!caller) caller = InstanceOf(other);
    DrawSpriteExt(caller, sprite, frame, x, y, 1.0f, 1.0f, 0.0f, static_cast<uint32_t>(colour), 1.0f);
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawRectangle) {
    ScriptEntry s("twc_Script_DrawRectangle", self, other, result, argc, args);
    const ScriptValue c = s.Arg(4);
    CallIfDrawing(s, lang::b_draw_rectangle_color, {s.Arg(0), s.Arg(1), s.Arg(2), s.Arg(3), c, c, c, c, s.Arg(5)});
    return s.Return();
}

// The built-in takes a centre and an edge colour and blends between them; giving c twice keeps the
// circle flat.
LANG_SCRIPT(twc_Script_DrawCircle) {
    ScriptEntry s("twc_Script_DrawCircle", self, other, result, argc, args);
    const ScriptValue c = s.Arg(3);
    CallIfDrawing(s, lang::b_draw_circle_color, {s.Arg(0), s.Arg(1), s.Arg(2), c, c, s.Arg(4)});
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_drawing) {
    ScriptEntry s("twc_GlobalScript_script_drawing", self, other, result, argc, args);
    CallIfDrawing(s, lang::b_gpu_set_alphatestenable, {ScriptValue(1)});
    CallIfDrawing(s, lang::b_gpu_set_alphatestref, {ScriptValue(128)});
    CallIfDrawing(s, lang::b_application_surface_draw_enable, {ScriptValue(1)});
    // The built-in's flag means disable, so 0 keeps the depth buffers that the depth test below
    // needs.
    CallIfDrawing(s, lang::b_surface_depth_disable, {ScriptValue(0)});
    CallIfDrawing(s, lang::b_gpu_set_ztestenable, {ScriptValue(1)});
    CallIfDrawing(s, lang::b_gpu_set_zwriteenable, {ScriptValue(1)});
    ScriptEntry::SetGlobal(v_gBACKGROUND_COLOR, lang::Int64(0));
    // Without this guard a run without graphics would convert an undefined font to a number, which
    // raises an error. In such a run gFONT is not set here, while gBACKGROUND_COLOR is.
    if (lang::b_font_add_sprite.Id() != kFunctionIdNone) {
        const ScriptValue font = CallIfDrawing(s, lang::b_font_add_sprite,
                                               {ScriptValue(7), ScriptValue(33), ScriptValue(0), ScriptValue(1)});
        ScriptEntry::SetGlobal(v_gFONT, ScriptValue(RValue_ToReal(&font.Raw())));
        CallIfDrawing(s, lang::b_draw_set_font, {ScriptValue(std::trunc(ScriptEntry::Global(v_gFONT).Real()))});
    }
    CallIfDrawing(s, lang::b_draw_set_colour, {ScriptValue(0xFFFFFF)});
    // The wrappers are defined whether or not graphics exist, so programs can call them in either
    // kind of run.
    lang::DefineGlobalFunction(self, v_DrawText, twc_Script_DrawText);
    lang::DefineGlobalFunction(self, v_DrawTextExt, twc_Script_DrawTextExt);
    CallIfDrawing(s, lang::b_window_center, {});
    CallIfDrawing(s, lang::b_window_set_color, {ScriptValue(0)});
    lang::DefineGlobalFunction(self, v_DrawSprite, twc_Script_DrawSprite);
    lang::DefineGlobalFunction(self, v_DrawRectangle, twc_Script_DrawRectangle);
    lang::DefineGlobalFunction(self, v_DrawCircle, twc_Script_DrawCircle);
    return s.Return();
}

} // namespace console
