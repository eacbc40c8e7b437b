/*
 * Turns script calls about the display, the window and the frame pacer into calls on the engine's
 * platform and GPU services. A function takes its operands from the argument array by position,
 * makes its call and, where the script expects a value, writes a real, a string or an array into
 * the result. No state is kept here, so a getter reports what its service says at that moment or
 * gives a fixed number. The display-mode setters share one helper that resets the display within
 * the call, while display_reset only arms a countdown in the window state.
 */
#include "engine/app/window_display_builtins.h"

#include <cstdint>
#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/base/settings.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_device.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_geometry.h"

// The header undefines its own macro of this name at its end, so this definition does not clash;
// the parameter types must stay the same in both. The object pointers and the argument count are
// unnamed, so a body cannot check how many arguments it was given.
#define DOREVU_WINDOW_DISPLAY_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, int, [[maybe_unused]] RValue* args)

namespace {

int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }
void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// The display-mode setters: the mode, then the display reset at once whether or not it was set.
void SetModeAndReset(RValue& result, bool set) {
    // The caller's setter has already run by now, because it is evaluated as the argument for
    // `set`. The reset therefore comes after the mode change, and its own outcome does not reach
    // the script.
    Display_Reset();
    SetReal(result, set ? 1.0 : 0.0);
}

} // namespace

// ---- Display -------------------------------------------------------------------------------------------

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetWidth) { SetReal(result, Display_GetWidth()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetHeight) { SetReal(result, Display_GetHeight()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetColordepth) { SetReal(result, Display_GetColourDepth()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetFrequency) { SetReal(result, Display_GetFrequency()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetOrientation) { SetReal(result, 0.0); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetSize) {
    // Reading the operands into locals fixes their order. C++ leaves the evaluation order of call
    // arguments open, so with two wrong operands a nested form could raise either error first. The
    // other built-ins with several operands do the same.
    const int32_t width = I(args, 0);
    const int32_t height = I(args, 1);
    SetModeAndReset(result, Display_SetSize(width, height));
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetColordepth) { SetModeAndReset(result, Display_SetColourDepth(I(args, 0))); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetFrequency) { SetModeAndReset(result, Display_SetFrequency(I(args, 0))); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetAll) {
    const int32_t width = I(args, 0);
    const int32_t height = I(args, 1);
    const int32_t frequency = I(args, 2);
    const int32_t bits = I(args, 3);
    // Frequency goes before bit depth, as in the script's own order. All four are int32, so a swap
    // would compile without a warning.
    SetModeAndReset(result, Display_SetMode(width, height, frequency, bits));
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayTestAll) {
    const int32_t width = I(args, 0);
    const int32_t height = I(args, 1);
    const int32_t frequency = I(args, 2);
    const int32_t bits = I(args, 3);
    // Goes round SetModeAndReset, since a mere question must not reset the display.
    SetReal(result, Display_TestMode(width, height, frequency, bits) ? 1.0 : 0.0);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayReset) {
    // Keeps the low byte only: 8 stays 8, 260 becomes 4 and -1 becomes 255.
    const int32_t level = I(args, 0) & 0xFF;
    const bool vsync = Arg_GetBool(args, 1);
    GPU_SetAntialiasLevel(level);
    GPU_SetVSync(vsync);
    // Only arms the reset, where the mode setters call Display_Reset inside the built-in. The
    // script goes on running until the countdown is acted on.
    Window_State().resetCountdown = 1;
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseGetX) { SetReal(result, Display_GetMouseX()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseGetY) { SetReal(result, Display_GetMouseY()); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseSet) {
    const int32_t x = I(args, 0);
    const int32_t y = I(args, 1);
    Display_SetMousePosition(x, y);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetUiVisibility) { SetReal(result, 0.0); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetTimingMethod) {
    const int32_t method = I(args, 0);
    // The script's number is the inverse of the flag: 0 makes it true and 1 makes it false, and
    // the getter below turns it back. A value such as 2 fails both tests, so the present choice
    // stays.
    if (method == 0) FramePacer_SetSleepTiming(true);
    else if (method == 1) FramePacer_SetSleepTiming(false);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetTimingMethod) { SetReal(result, FramePacer_State().sleepTiming ? 0.0 : 1.0); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetSleepMargin) { StartupSettings_SetSleepMargin(I(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetSleepMargin) { SetReal(result, Timing_SleepMargin()); }

// ---- Window --------------------------------------------------------------------------------------------

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetVisible) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetVisible) { SetReal(result, 1.0); }
// The empty setters never read their arguments, so an operand of a wrong type raises no error
// here, unlike in the built-ins that do read theirs.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetShowborder) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetShowborder) { SetReal(result, 0.0); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetShowicons) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetShowicons) { SetReal(result, 0.0); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetStayontop) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetStayontop) { SetReal(result, 0.0); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetSizeable) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetSizeable) { SetReal(result, 0.0); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowDefault) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseSet) {}
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseSet) {}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(Arg_GetBool(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetFullscreen) { SetReal(result, Window_GetFullscreen() ? 1.0 : 0.0); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetCaption) { Window_SetCaption(Arg_GetString(args, 0), false); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetCaption) { RValue_SetString(&result, Window_GetCaption()); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetCursor) { Window_SetCursor(I(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetCursor) { SetReal(result, Window_GetCursor()); }

// The cast keeps all 32 bits, so -1 is handed on as 0xFFFFFFFF.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetColour) { Window_SetColour(static_cast<uint32_t>(I(args, 0))); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetColour) { SetReal(result, Window_GetColour()); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(I(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(I(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(I(args, 0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(I(args, 0)); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetPosition) {
    const int32_t x = I(args, 0);
    const int32_t y = I(args, 1);
    Window_SetPosition(x, y);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetSize) {
    const int32_t width = I(args, 0);
    const int32_t height = I(args, 1);
    Window_SetSize(width, height);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetRectangle) {
    const int32_t x = I(args, 0);
    const int32_t y = I(args, 1);
    const int32_t width = I(args, 2);
    const int32_t height = I(args, 3);
    Window_SetRectangle(x, y, width, height);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowCenter) { Window_Center(); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetX) { SetReal(result, Window_GetX()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetY) { SetReal(result, Window_GetY()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetWidth) { SetReal(result, Window_GetClientWidth()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetHeight) { SetReal(result, Window_GetClientHeight()); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetVisibleRects) {
    const double x1 = Arg_GetReal(args, 0);
    const double y1 = Arg_GetReal(args, 1);
    const double x2 = Arg_GetReal(args, 2);
    const double y2 = Arg_GetReal(args, 3);
    // Filled by the service, which decides its length: two displays give 16 reals. The vector dies
    // with this call, so the result must not hold on to its pointer.
    std::vector<double> rects;
    Window_GetVisibleRects(x1, y1, x2, y2, rects);
    Array_SetRealsResult(result, rects.data(), static_cast<int32_t>(rects.size()));
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseGetX) { SetReal(result, Window_GetMouseX()); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseGetY) { SetReal(result, Window_GetMouseY()); }

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseSet) {
    const int32_t x = I(args, 0);
    const int32_t y = I(args, 1);
    Window_MouseSet(x, y);
}

DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseGetX) { SetReal(result, Window_ViewMouseX(I(args, 0))); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseGetY) { SetReal(result, Window_ViewMouseY(I(args, 0))); }
// With no operand to name a pointer, this and the y getter always ask for device 0.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseGetX) { SetReal(result, Window_DeviceMouseX(0)); }
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseGetY) { SetReal(result, Window_DeviceMouseY(0)); }
