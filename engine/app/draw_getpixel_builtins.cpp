/*
 * Both built-ins share one pixel lookup and differ only in whether the top byte survives.
 */
#include "engine/app/draw_getpixel_builtins.h"

#include <cstdint>

#include "engine/app/draw_pass.h"
#include "engine/app/view_mapping.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/screen_geometry.h"

namespace {

// The view being drawn, as view_current reads it.
int ViewBeingDrawn() { return Render_FrameState().viewIndex; }

// In post-draw and GUI events the index is still the last drawn view's; the pass zeroes it at
// frame end.
uint32_t PixelAt(const RValue* args) {
    const float x = Arg_GetFloat(args, 0);
    const float y = Arg_GetFloat(args, 1);
    int wx = 0, wy = 0;
    Window_FromRoom(ViewBeingDrawn(), x, y, wx, wy);
    return Graphics_ReadPixel(wx, wy);
}

} // namespace

// Unsigned to double is exact and never negative: 0xFF0000FF gives 4278190335.
void F_DrawGetPixelExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, static_cast<double>(PixelAt(args)));
}

// The mask drops alpha, so 0xFF0000FF gives 255.
void F_DrawGetPixel(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, static_cast<double>(PixelAt(args) & 0xFFFFFFu));
}
