// The drawing built-ins of colours, the draw state, clears and 2D primitives, and the few switches
// they keep for other parts of the render pipeline: whether the draw pass runs draw events, the
// anti-aliasing switch and level of vector sprites, and the skeleton blend-mode switch.
//
// Each built-in reads its arguments by position through the argument readers (a wrong kind raises the
// reader's error) and calls one operation of the draw state (draw_state.h), the primitives
// (primitives.h) or the colour helpers (engine/gpu/colour.h). Results are reals; a built-in that
// gives none leaves its result untouched. Colours are 24-bit values with red in the low byte.
//
// The Graphic family's registrar (engine/app) registers them. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// ---- Switches ------------------------------------------------------------------------------------
// The draw pass runs draw events while this is on; on at start.
bool Draw_GetDrawEventEnabled();
// Vector sprites are drawn anti-aliased while this is on; off at start.
bool Draw_GetVectorAAEnabled();
// The anti-aliasing level of vector sprites, 0..1; 1.0 at start.
float Draw_GetVectorAALevel();
// Skeletons honour their slots' blend modes while this is on; off at start.
bool Draw_GetSkeletonBlendModes();
// Start values again (tests and restarts).
void Draw_ResetBuiltinSwitches();

#define DOREVU_DRAW_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// ---- Colours ------------------------------------------------------------------------------------
// make_colour_rgb(red, green, blue): red + green x 256 + blue x 65536, neither clamped nor masked.
DOREVU_DRAW_BUILTIN(F_MakeColourRGB);
// make_colour_hsv(hue, saturation, value): each clamped to 0..255, then converted.
DOREVU_DRAW_BUILTIN(F_MakeColourHSV);
// colour_get_red/green/blue(colour): that byte of the colour.
DOREVU_DRAW_BUILTIN(F_ColourGetRed);
DOREVU_DRAW_BUILTIN(F_ColourGetGreen);
DOREVU_DRAW_BUILTIN(F_ColourGetBlue);
// colour_get_hue/saturation/value(colour): that component on a 0..255 scale, not rounded.
DOREVU_DRAW_BUILTIN(F_ColourGetHue);
DOREVU_DRAW_BUILTIN(F_ColourGetSaturation);
DOREVU_DRAW_BUILTIN(F_ColourGetValue);
// merge_colour(colour1, colour2, amount): the channels blended by amount.
DOREVU_DRAW_BUILTIN(F_MergeColour);

// ---- Draw state ---------------------------------------------------------------------------------
DOREVU_DRAW_BUILTIN(F_DrawSetColour);       // draw_set_colour(colour)
DOREVU_DRAW_BUILTIN(F_DrawGetColour);       // draw_get_colour(): the colour without its alpha
DOREVU_DRAW_BUILTIN(F_DrawSetAlpha);        // draw_set_alpha(alpha)
DOREVU_DRAW_BUILTIN(F_DrawGetAlpha);        // draw_get_alpha(): alpha byte / 255
DOREVU_DRAW_BUILTIN(F_DrawSetCirclePrecision); // draw_set_circle_precision(n)
DOREVU_DRAW_BUILTIN(F_DrawGetCirclePrecision); // draw_get_circle_precision()
DOREVU_DRAW_BUILTIN(F_ShaderEnableCornerId);   // shader_enable_corner_id(enable)
DOREVU_DRAW_BUILTIN(F_DrawEnableDrawEvent);    // draw_enable_drawevent(enable)
DOREVU_DRAW_BUILTIN(F_DrawEnableSwfAA);        // draw_enable_swf_aa(enable)
DOREVU_DRAW_BUILTIN(F_DrawSetSwfAALevel);      // draw_set_swf_aa_level(level): clamped to 0..1
DOREVU_DRAW_BUILTIN(F_DrawGetSwfAALevel);      // draw_get_swf_aa_level()
// draw_enable_skeleton_blendmodes(enable): the result is -1.
DOREVU_DRAW_BUILTIN(F_DrawEnableSkeletonBlendModes);
// draw_get_enable_skeleton_blendmodes(): 1 when on, else 0.
DOREVU_DRAW_BUILTIN(F_DrawGetEnableSkeletonBlendModes);
// display_set_windows_alternate_sync(any): does nothing; the result is 0.
DOREVU_DRAW_BUILTIN(F_DisplaySetWindowsAlternateSync);

// ---- Clears and primitives -------------------------------------------------------------------------
DOREVU_DRAW_BUILTIN(F_DrawClear);      // draw_clear(colour): opaque
DOREVU_DRAW_BUILTIN(F_DrawClearAlpha); // draw_clear_alpha(colour, alpha)
DOREVU_DRAW_BUILTIN(F_DrawPoint);
DOREVU_DRAW_BUILTIN(F_DrawPointColour);
DOREVU_DRAW_BUILTIN(F_DrawLine);
DOREVU_DRAW_BUILTIN(F_DrawLineColour);
DOREVU_DRAW_BUILTIN(F_DrawLineWidth);
DOREVU_DRAW_BUILTIN(F_DrawLineWidthColour);
DOREVU_DRAW_BUILTIN(F_DrawRectangle);
DOREVU_DRAW_BUILTIN(F_DrawRectangleColour);
// draw_roundrect and draw_roundrect_colour use the radii 10 and 10.
DOREVU_DRAW_BUILTIN(F_DrawRoundRect);
DOREVU_DRAW_BUILTIN(F_DrawRoundRectColour);
// draw_roundrect_ext: the outline argument is a real, an outline when above 0.
DOREVU_DRAW_BUILTIN(F_DrawRoundRectExt);
DOREVU_DRAW_BUILTIN(F_DrawRoundRectColourExt);
// draw_triangle: the outline argument is a real, an outline when above 0.
DOREVU_DRAW_BUILTIN(F_DrawTriangle);
DOREVU_DRAW_BUILTIN(F_DrawTriangleColour);
DOREVU_DRAW_BUILTIN(F_DrawCircle);
DOREVU_DRAW_BUILTIN(F_DrawCircleColour);
DOREVU_DRAW_BUILTIN(F_DrawEllipse);
DOREVU_DRAW_BUILTIN(F_DrawEllipseColour);
DOREVU_DRAW_BUILTIN(F_DrawArrow);
DOREVU_DRAW_BUILTIN(F_DrawButton);
// draw_healthbar: the mid colour is the even blend of the min and max colours.
DOREVU_DRAW_BUILTIN(F_DrawHealthbar);

// ---- User primitives --------------------------------------------------------------------------------
DOREVU_DRAW_BUILTIN(F_DrawPrimitiveBegin);        // draw_primitive_begin(kind): no texture
DOREVU_DRAW_BUILTIN(F_DrawPrimitiveBeginTexture); // draw_primitive_begin_texture(kind, texture)
DOREVU_DRAW_BUILTIN(F_DrawPrimitiveEnd);
DOREVU_DRAW_BUILTIN(F_DrawVertex);
DOREVU_DRAW_BUILTIN(F_DrawVertexColour);
DOREVU_DRAW_BUILTIN(F_DrawVertexTexture);
DOREVU_DRAW_BUILTIN(F_DrawVertexTextureColour);

#undef DOREVU_DRAW_BUILTIN
