/*
 * Keeps the game's picture on a 128 by 128 surface and shows it in the window through a palette
 * shader. Create sets up the instance's variables and binds its methods; the event scripts call
 * those through CallOwnMethod, while other code goes through the Screen functions, which look the
 * instance up first. Drawing into the picture has to stand between Draw and End, which set and
 * reset the render target. The draw event shows the picture and then clears it for the next frame,
 * and Clean Up releases the buffer and the surface.
 */
#include "game/console/screen.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "game/console/console_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace console {

namespace {

// Create asks this shader for its uniform and the draw event sets the same one; the handle belongs
// to that shader, so both must use this constant.
constexpr int32_t kPaletteShader = 1;
// A full channel of 255 becomes 0.99609375, just under 1.
constexpr double kChannelScale = 0.00390625; // 1 / 256

// Window keys (virtual-key codes).
constexpr int kKeyEnter = 13, kKeyShift = 16, kKeyAlt = 18, kKeyF1 = 112, kKeyF2 = 113, kKeyF3 = 114,
              kKeyF4 = 115;

using lang::Builtin;

// Calls a method of self (a method value bound to it in Create) with these arguments.
ScriptValue CallOwnMethod(const ScriptEntry& s, const NameIdRef& method, std::initializer_list<ScriptValue> args) {
    // The method is read from the instance at the time of the call, so Create has to bind a method
    // before its first use.
    return s.CallMethod(ScriptValue::Object(s.SelfObject()), s.Self(method), args);
}

// Tells a variable that was given a value from one that was not. Clean Up needs this for an
// instance removed before Create assigned anything.
bool IsSet(const ScriptValue& v) { return v.Kind() != VALUE_UNSET && v.Kind() != VALUE_UNDEFINED; }

bool KeyPressed(const ScriptEntry& s, const char* script, int key) {
    return lang::Truth(Builtin(s, script, lang::b_keyboard_check_pressed, {key}));
}
bool KeyHeld(const ScriptEntry& s, const char* script, int key) {
    return lang::Truth(Builtin(s, script, lang::b_keyboard_check, {key}));
}

// Calls the method the screen's instance holds under `method`, as code elsewhere in the game calls
// it through the object's name: a screen that does not exist raises the variable read's error.
ScriptValue CallScreenMethod(const NameIdRef& method, std::initializer_list<ScriptValue> args) {
    const ScriptValue screenObject(kScreenObject);
    ScriptValue value;
    // This read comes before the instance lookup, so that a missing screen is reported here as a
    // variable error.
    Variable_GetFrom(&screenObject.Raw(), method.id, kNoIndex, &value.Raw(), false, false);
    PLObjectBase* screen = Instance_FindFirst(nullptr, nullptr, kScreenObject);
    std::vector<RValue*> pointers;
    // The pointers refer to the caller's argument list, which lives until this function returns,
    // so nothing is copied. The const_cast is needed because Method_Call takes pointers to
    // non-const values.
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Method_Call(screen, screen, out.Raw(), static_cast<int>(pointers.size()), &value.Raw(),
                pointers.empty() ? nullptr : pointers.data());
    return out;
}

} // namespace

namespace Screen {

// Redirects drawing to the picture until End is called, so each Draw needs its End.
void Draw() { CallScreenMethod(v_Draw, {}); }
void End() { CallScreenMethod(v_End, {}); }

// Changes the stored palette but draws nothing; the new colour appears when the draw event next
// uploads the array.
void UpdatePalette(const ScriptValue& index, const ScriptValue& colour) {
    CallScreenMethod(v_UpdatePalette, {index, colour});
}

// Reads one channel of the stored palette: entry e has red at 3 * e, then green and blue. A
// missing screen, an index out of range or a palette that is not an array gives 0 instead of an
// error.
double PaletteElement(int32_t i) {
    PLObjectBase* screen = Instance_FindFirst(nullptr, nullptr, kScreenObject);
    if (!screen || i < 0 || i >= kScreenPaletteElements) return 0;
    ScriptValue palette = ScriptEntry::Get(screen, v_palette.id);
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&palette.Raw());
    if (!a || i >= a->length) return 0;
    return RValue_ToReal(RValue_ArrayIndex(&palette.Raw(), i));
}

} // namespace Screen

// Splits a 0xRRGGBB colour into three scaled channels. Entry 14 with 0xFF77A8 writes 0.99609375,
// 0.46484375 and 0.65625 to elements 42, 43 and 44.
LANG_SCRIPT(twc_Script_UpdatePalette_twc_Object_Screen_Create_0) {
    ScriptEntry s("twc_Script_UpdatePalette_twc_Object_Screen_Create_0", self, other, result, argc, args);
    const int32_t i = 3 * s.Arg(0).Int();
    const int64_t colour = RValue_ToInt64(&s.Arg(1).Raw());
    ScriptValue palette = s.Self(v_palette);
    const ScriptValue channels[3] = {ScriptValue(static_cast<double>(colour >> 16) * kChannelScale),
                                     ScriptValue(static_cast<double>((colour >> 8) & 255) * kChannelScale),
                                     ScriptValue(static_cast<double>(colour & 255) * kChannelScale)};
    for (int32_t k = 0; k < 3; ++k) Array_SetValue(&palette.Raw(), &channels[k].Raw(), self, i + k);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scale_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_Scale_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    s.SetSelf(v_scale, s.Arg(0));
    const double scale = s.Self(v_scale).Real();
    // The border is added on both sides of the width but not to the height: at scale 4 the window
    // is (128 + 16) * 4 = 576 wide and 512 high.
    const double width = (s.Self(lang::v_width).Real() + s.Self(v_borderW).Real() * 2) * scale;
    const double height = s.Self(v_height).Real() * scale;
    Builtin(s, kName, lang::b_window_set_size, {width, height});
    // Sets alarm 0 to two steps, and its event centres the window. Another change of scale before
    // then starts the wait again.
    lang::SetBuiltinVariable(s, kName, lang::bv_alarm, ScriptValue(2), 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_FullscreenToggle_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_FullscreenToggle_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Asks the engine for the current state rather than keeping a flag, so the toggle cannot drift
    // from what the window really shows.
    const bool full = lang::Truth(Builtin(s, kName, lang::b_window_get_fullscreen, {}));
    Builtin(s, kName, lang::b_window_set_fullscreen, {full ? 0.0 : 1.0});
    // Applies the stored scale again, which sets the window's size and restarts the centring alarm
    // after the switch.
    CallOwnMethod(s, v_Scale, {s.Self(v_scale)});
    return s.Return();
}

LANG_SCRIPT(twc_Script_Surface_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_Surface_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Surfaces live in video memory and can be lost while the game runs, so existence is tested at
    // each use and not just once. The initial -1 makes the first call create one.
    if (!lang::Truth(Builtin(s, kName, lang::b_surface_exists, {s.Self(v_surface)})))
        s.SetSelf(v_surface, Builtin(s, kName, lang::b_surface_create, {s.Self(lang::v_width), s.Self(v_height)}));
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_Draw_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // The surface may have to be made again under a new id, so this comes before the id is read
    // for the target.
    CallOwnMethod(s, v_Surface, {});
    Builtin(s, kName, lang::b_surface_set_target, {ScriptValue(s.Self(v_surface).Int())});
    return s.Return();
}

LANG_SCRIPT(twc_Script_End_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_End_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Undoes one surface_set_target, so it must follow a matching Draw.
    Builtin(s, kName, lang::b_surface_reset_target, {});
    return s.Return();
}

LANG_SCRIPT(twc_Script_Pixel_twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Script_Pixel_twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    const ScriptValue buffer = s.Self(v_buffer);
    const ScriptValue surface = s.Self(v_surface);
    // The whole surface is copied to the buffer, one pixel is changed and the whole buffer is
    // copied back, so the cost does not depend on how little changes. The surface must already
    // exist, as this method does not create it.
    Builtin(s, kName, lang::b_buffer_get_surface, {buffer, surface, 0});
    // Four bytes per pixel, row by row: x = 3, y = 2 gives (3 + 2 * 128) * 4 = 1036. x has to stay
    // below the width, since x = 128 in row 0 is the same offset as x = 0 in row 1.
    const double offset = (s.Arg(0).Real() + s.Arg(1).Real() * s.Self(lang::v_width).Real()) * 4;
    Builtin(s, kName, lang::b_buffer_fill, {buffer, offset, 1, s.Arg(2), 4});
    Builtin(s, kName, lang::b_buffer_set_surface, {buffer, surface, 0});
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_Create_0) {
    static const char* const kName = "twc_Object_Screen_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    // A second screen is gone now; its Clean Up has run, so it makes nothing it would have to free.
    if (Instance_GetFlags(self) & kInstanceFlagDeleted) return s.Return();
    // Lower depths are drawn later, so this puts the screen in front of instances with a greater
    // depth.
    lang::SetBuiltinVariable(s, kName, lang::bv_depth, ScriptValue(-10000));
    s.SetSelf(v_borderW, 8);
    s.SetSelf(lang::v_width, 128);
    s.SetSelf(v_height, 128);
    s.SetSelf(v_scale, 4);
    s.SetSelf(v_surface, -1);
    // One pixel takes four bytes, so the buffer holds 128 * 128 * 4 = 65536 bytes, the size Pixel
    // needs for a full copy of the surface.
    const double bytes = s.Self(lang::v_width).Real() * s.Self(v_height).Real() * 4;
    s.SetSelf(v_buffer, Builtin(s, kName, lang::b_buffer_create, {bytes, 1, 1}));
    Builtin(s, kName, lang::b_display_set_gui_size, {s.Self(lang::v_width), s.Self(v_height)});
    s.SetSelf(v_uniPalette, Builtin(s, kName, lang::b_shader_get_uniform, {kPaletteShader, "palette"}));
    // Made before the loop below, because UpdatePalette writes into this array and does not create
    // it.
    s.SetSelf(v_palette, Builtin(s, kName, lang::b_array_create, {kScreenPaletteElements}));
    // Self is the screen here, so the method lands on this instance, where CallOwnMethod and
    // CallScreenMethod look for it.
    lang::DefineGlobalFunction(self, v_UpdatePalette, twc_Script_UpdatePalette_twc_Object_Screen_Create_0);
    ScriptValue master = ScriptEntry::Global(v_gCOLOR_PALETTE);
    // Starts with the first sixteen master colours, so the palette's initialiser must have run
    // before a screen is created.
    for (int32_t i = 0; i < 16; ++i) {
        const ScriptValue colour = ScriptValue::Copy(*RValue_ArrayIndex(&master.Raw(), i));
        CallOwnMethod(s, v_UpdatePalette, {i, colour});
    }
    lang::DefineGlobalFunction(self, v_Scale, twc_Script_Scale_twc_Object_Screen_Create_0);
    CallOwnMethod(s, v_Scale, {4});
    lang::DefineGlobalFunction(self, v_FullscreenToggle, twc_Script_FullscreenToggle_twc_Object_Screen_Create_0);
    lang::DefineGlobalFunction(self, v_Surface, twc_Script_Surface_twc_Object_Screen_Create_0);
    lang::DefineGlobalFunction(self, v_Draw, twc_Script_Draw_twc_Object_Screen_Create_0);
    lang::DefineGlobalFunction(self, v_End, twc_Script_End_twc_Object_Screen_Create_0);
    lang::DefineGlobalFunction(self, v_Pixel, twc_Script_Pixel_twc_Object_Screen_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_Alarm_0) {
    ScriptEntry s("twc_Object_Screen_Alarm_0", self, other, result, argc, args);
    Builtin(s, "twc_Object_Screen_Alarm_0", lang::b_window_center, {});
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_Step_1) {
    static const char* const kName = "twc_Object_Screen_Step_1";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Enter has to go down while Alt is already held or pressed in the same step; F4 works alone.
    if (KeyPressed(s, kName, kKeyF4) || (KeyPressed(s, kName, kKeyEnter) && KeyHeld(s, kName, kKeyAlt)))
        CallOwnMethod(s, v_FullscreenToggle, {});
    const bool shift = KeyHeld(s, kName, kKeyShift);
    // Shift picks the second size of each key. Shift with F2 gives scale 6, a window of 864 by
    // 768. If two of these keys go down in one step, the later line wins.
    if (KeyPressed(s, kName, kKeyF1)) CallOwnMethod(s, v_Scale, {shift ? 3 : 1});
    if (KeyPressed(s, kName, kKeyF2)) CallOwnMethod(s, v_Scale, {shift ? 6 : 2});
    if (KeyPressed(s, kName, kKeyF3)) CallOwnMethod(s, v_Scale, {shift ? 8 : 4});
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_Draw_73) {
    static const char* const kName = "twc_Object_Screen_Draw_73";
    ScriptEntry s(kName, self, other, result, argc, args);
    // The picture is made by the first drawing into it; a frame in which nothing drew yet shows it
    // made and clear rather than failing on a missing surface.
    CallOwnMethod(s, v_Surface, {});
    Builtin(s, kName, lang::b_shader_set, {kPaletteShader});
    // Uniforms go to the shader that is set, so this follows shader_set. Uploading on each draw
    // lets palette changes show without further calls.
    Builtin(s, kName, lang::b_shader_set_uniform_f_array, {s.Self(v_uniPalette), s.Self(v_palette)});
    const ScriptValue background = ScriptEntry::Global(v_gBACKGROUND_COLOR);
    Builtin(s, kName, lang::b_draw_clear_alpha, {background, 1});
    Builtin(s, kName, lang::b_draw_surface, {s.Self(v_surface), 0, 0});
    // The shader is reset before the picture becomes the target, so the clear below and later
    // drawing into the picture do not run under it.
    Builtin(s, kName, lang::b_shader_reset, {});
    CallOwnMethod(s, v_Draw, {});
    // Clears the picture, not the window, since Draw has changed the target. Alpha 0 leaves it
    // transparent, so the next frame begins empty.
    Builtin(s, kName, lang::b_draw_clear_alpha, {background, 0});
    CallOwnMethod(s, v_End, {});
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_CleanUp_0) {
    static const char* const kName = "twc_Object_Screen_CleanUp_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // A screen that singletoid removed in its Create made neither.
    const ScriptValue buffer = s.Self(v_buffer);
    // Buffers are not garbage collected, so the one made in Create has to be deleted here.
    if (IsSet(buffer)) Builtin(s, kName, lang::b_buffer_delete, {buffer});
    const ScriptValue surface = s.Self(v_surface);
    // Being set is not enough: the variable may still hold -1 or the id of a surface the engine
    // has lost, so existence is checked before freeing.
    if (IsSet(surface) && lang::Truth(Builtin(s, kName, lang::b_surface_exists, {surface})))
        Builtin(s, kName, lang::b_surface_free, {surface});
    return s.Return();
}

LANG_SCRIPT(twc_Object_Screen_PreCreate_0) {
    ScriptEntry s("twc_Object_Screen_PreCreate_0", self, other, result, argc, args);
    // Runs the parent object's version of this event; the screen adds nothing of its own.
    Builtin(s, "twc_Object_Screen_PreCreate_0", lang::b_event_inherited, {});
    return s.Return();
}

} // namespace console
