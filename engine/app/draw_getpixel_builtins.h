// Reading one pixel of what is being drawn at a room position: draw_getpixel and draw_getpixel_ext.
// The room point is mapped to window pixels through the view being drawn (engine/app/view_mapping.h)
// and that pixel of the frame is read back (engine/gpu/screen_geometry.h).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// draw_getpixel_ext(x, y): the 32-bit pixel (red in the low byte, alpha in the top one) as an unsigned
// number; 0 when it cannot be read.
void F_DrawGetPixelExt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// draw_getpixel(x, y): the same without its alpha byte.
void F_DrawGetPixel(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
