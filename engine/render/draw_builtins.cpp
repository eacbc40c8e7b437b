/*
 * Unpacks script arguments and passes them to the colour, draw-state, clear and primitive
 * functions. A builtin reads its values in argument order, into locals or the Reals and Colours
 * helpers, before it calls on; those with an answer store it as a real in `result`, the others
 * leave `result` untouched. Four switches are kept here in one static object, which builtins set
 * and the Draw_Get functions report to the rest of the engine. The primitive being built between
 * begin and end is not held here.
 */
#include "engine/render/draw_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/colour.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"

namespace {

// The initialisers double as the reset state: Draw_ResetBuiltinSwitches assigns a fresh object.
struct Switches {
    bool drawEvents = true;
    bool vectorAA = false;
    float vectorAALevel = 1.0f;
    bool skeletonBlendModes = false;
};

Switches& State() {
    static Switches switches;
    return switches;
}

constexpr float kRoundRectRadius = 10.0f;

float F(const RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }
// Read as signed and converted, so the bits survive: -1 becomes 0xFFFFFFFF.
uint32_t C(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }
bool B(const RValue* args, int i) { return Arg_GetBool(args, i); }
// The outline arguments read as reals: an outline when above 0.
bool Above0(const RValue* args, int i) { return Arg_GetFloat(args, i) > 0.0f; }

// Arguments first .. first + N - 1 read in order, as reals or as colours.
template <int N>
struct Reals {
    float v[N];
    explicit Reals(const RValue* args, int first = 0) {
        // A loop of separate statements fixes the reading order, which the argument list of a call
        // would leave unspecified.
        for (int i = 0; i < N; ++i) v[i] = F(args, first + i);
    }
    float operator[](int i) const { return v[i]; }
};
// Starts at `first`, so the colours can follow the coordinates: Colours<3> at 6 reads arguments 6,
// 7 and 8.
template <int N>
struct Colours {
    uint32_t v[N];
    Colours(const RValue* args, int first) {
        for (int i = 0; i < N; ++i) v[i] = C(args, first + i);
    }
    uint32_t operator[](int i) const { return v[i]; }
};

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

} // namespace

bool Draw_GetDrawEventEnabled() { return State().drawEvents; }
bool Draw_GetVectorAAEnabled() { return State().vectorAA; }
float Draw_GetVectorAALevel() { return State().vectorAALevel; }
bool Draw_GetSkeletonBlendModes() { return State().skeletonBlendModes; }
void Draw_ResetBuiltinSwitches() { State() = Switches{}; }

// The count parameter is unnamed, so a body cannot consult it: the caller must supply every
// argument the body reads. F_DrawHealthbar, for one, reads up to index 10 and needs eleven.
#define DOREVU_DRAW_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, int, [[maybe_unused]] RValue* args)

// ---- Colours ------------------------------------------------------------------------------------

DOREVU_DRAW_BUILTIN(F_MakeColourRGB) {
    const double red = I(args, 0);
    const double green = I(args, 1);
    const double blue = I(args, 2);
    // Red lands in the low byte, then green, then blue: 255, 128, 0 gives 255 + 128 x 256 = 33023.
    // The sum is done in doubles, so large components cannot overflow an integer.
    SetReal(result, red + green * 256.0 + blue * 65536.0);
}

DOREVU_DRAW_BUILTIN(F_MakeColourHSV) {
    const Reals<3> hsv(args);
    SetReal(result, Colour_FromHSV(HSV_Set(hsv[0], hsv[1], hsv[2])));
}

// Undoes the packing of F_MakeColourRGB: 33023 is 0x80FF, giving red 255 here, then green 128 and
// blue 0 in the next two.
DOREVU_DRAW_BUILTIN(F_ColourGetRed) { SetReal(result, C(args, 0) & 0xFFu); }
DOREVU_DRAW_BUILTIN(F_ColourGetGreen) { SetReal(result, (C(args, 0) >> 8) & 0xFFu); }
DOREVU_DRAW_BUILTIN(F_ColourGetBlue) { SetReal(result, (C(args, 0) >> 16) & 0xFFu); }
DOREVU_DRAW_BUILTIN(F_ColourGetHue) { SetReal(result, Colour_ToHSV(C(args, 0)).hue); }
DOREVU_DRAW_BUILTIN(F_ColourGetSaturation) { SetReal(result, Colour_ToHSV(C(args, 0)).saturation); }
DOREVU_DRAW_BUILTIN(F_ColourGetValue) { SetReal(result, Colour_ToHSV(C(args, 0)).value); }

DOREVU_DRAW_BUILTIN(F_MergeColour) {
    const Colours<2> c(args, 0);
    const float amount = F(args, 2);
    SetReal(result, Colour_Merge(c[0], c[1], amount));
}

// ---- Draw state ---------------------------------------------------------------------------------

DOREVU_DRAW_BUILTIN(F_DrawSetColour) { Draw_SetColour(C(args, 0)); }
// Only the 24 colour bits are reported; opacity has its own getter.
DOREVU_DRAW_BUILTIN(F_DrawGetColour) { SetReal(result, Draw_GetColour() & 0xFFFFFFu); }
DOREVU_DRAW_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(F(args, 0)); }
DOREVU_DRAW_BUILTIN(F_DrawGetAlpha) { SetReal(result, Draw_GetAlpha()); }
DOREVU_DRAW_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(I(args, 0)); }
DOREVU_DRAW_BUILTIN(F_DrawGetCirclePrecision) { SetReal(result, Draw_GetCirclePrecision()); }
DOREVU_DRAW_BUILTIN(F_ShaderEnableCornerId) { Draw_SetCornerId(B(args, 0)); }
DOREVU_DRAW_BUILTIN(F_DrawEnableDrawEvent) { State().drawEvents = B(args, 0); }
DOREVU_DRAW_BUILTIN(F_DrawEnableSwfAA) { State().vectorAA = B(args, 0); }

DOREVU_DRAW_BUILTIN(F_DrawSetSwfAALevel) {
    const float level = F(args, 0);
    // Clamps to 0 .. 1: -2 gives 0, 0.4 stays and 1.7 gives 1.
    State().vectorAALevel = !(level > 0.0f) ? 0.0f : level > 1.0f ? 1.0f : level; // a NaN counts as 0
}

DOREVU_DRAW_BUILTIN(F_DrawGetSwfAALevel) { SetReal(result, State().vectorAALevel); }

DOREVU_DRAW_BUILTIN(F_DrawEnableSkeletonBlendModes) {
    State().skeletonBlendModes = B(args, 0);
    // Answers -1 whichever way the switch was set; the state itself is read with
    // F_DrawGetEnableSkeletonBlendModes.
    SetReal(result, -1.0);
}

DOREVU_DRAW_BUILTIN(F_DrawGetEnableSkeletonBlendModes) {
    SetReal(result, State().skeletonBlendModes ? 1.0 : 0.0);
}

// Ignores its arguments and changes no state; the script just gets 0.
DOREVU_DRAW_BUILTIN(F_DisplaySetWindowsAlternateSync) { SetReal(result, 0.0); }

// ---- Clears and primitives -------------------------------------------------------------------------
// Arguments are read one statement at a time, first to last, so that of several wrong ones the first
// is the one reported.

DOREVU_DRAW_BUILTIN(F_DrawClear) { Graphics_ClearAll(C(args, 0) | 0xFF000000u); }

DOREVU_DRAW_BUILTIN(F_DrawClearAlpha) {
    // Colour and alpha go on separately here, whereas F_DrawClear forces the top byte to 0xFF.
    const uint32_t colour = C(args, 0);
    const float alpha = F(args, 1);
    Draw_ClearAlpha(colour, alpha);
}

DOREVU_DRAW_BUILTIN(F_DrawPoint) {
    const Reals<2> p(args);
    Draw_Point(p[0], p[1]);
}

DOREVU_DRAW_BUILTIN(F_DrawPointColour) {
    const Reals<2> p(args);
    const uint32_t colour = C(args, 2);
    Draw_PointColour(p[0], p[1], colour);
}

DOREVU_DRAW_BUILTIN(F_DrawLine) {
    const Reals<4> p(args);
    Draw_LineVertices(p[0], p[1], p[2], p[3]);
}

DOREVU_DRAW_BUILTIN(F_DrawLineColour) {
    const Reals<4> p(args);
    const uint32_t colour1 = C(args, 4);
    const uint32_t colour2 = C(args, 5);
    Draw_LineColour(p[0], p[1], p[2], p[3], colour1, colour2);
}

DOREVU_DRAW_BUILTIN(F_DrawLineWidth) {
    const Reals<5> p(args);
    Draw_LineWidth(p[0], p[1], p[2], p[3], p[4]);
}

DOREVU_DRAW_BUILTIN(F_DrawLineWidthColour) {
    const Reals<5> p(args);
    const uint32_t colour1 = C(args, 5);
    const uint32_t colour2 = C(args, 6);
    Draw_LineWidthColour(p[0], p[1], p[2], p[3], p[4], colour1, colour2);
}

DOREVU_DRAW_BUILTIN(F_DrawRectangle) {
    const Reals<4> p(args);
    const bool outline = B(args, 4);
    Draw_Rectangle(p[0], p[1], p[2], p[3], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawRectangleColour) {
    const Reals<4> p(args);
    // Four coordinates, then four colours at 4 to 7, which puts the outline flag at 8.
    const Colours<4> c(args, 4);
    const bool outline = B(args, 8);
    Draw_RectangleColours(p[0], p[1], p[2], p[3], c[0], c[1], c[2], c[3], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawRoundRect) {
    const Reals<4> p(args);
    const bool outline = B(args, 4);
    // The radius is fixed at 10 on both axes; F_DrawRoundRectExt takes the two radii from the
    // script.
    Draw_RoundRect(p[0], p[1], p[2], p[3], kRoundRectRadius, kRoundRectRadius, outline);
}

DOREVU_DRAW_BUILTIN(F_DrawRoundRectColour) {
    const Reals<4> p(args);
    const Colours<2> c(args, 4);
    const bool outline = B(args, 6);
    Draw_RoundRectColour(p[0], p[1], p[2], p[3], kRoundRectRadius, kRoundRectRadius, c[0], c[1], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawRoundRectExt) {
    const Reals<6> p(args);
    // Tests the number itself rather than going through Arg_GetBool: 0.3 draws an outline, 0 and
    // -1 do not. F_DrawRoundRectColourExt uses the other reader, so do not assume both treat a
    // value alike.
    const bool outline = Above0(args, 6);
    Draw_RoundRect(p[0], p[1], p[2], p[3], p[4], p[5], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawRoundRectColourExt) {
    const Reals<6> p(args);
    const Colours<2> c(args, 6);
    const bool outline = B(args, 8);
    Draw_RoundRectColour(p[0], p[1], p[2], p[3], p[4], p[5], c[0], c[1], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawTriangle) {
    const Reals<6> p(args);
    // Same above-0 test as F_DrawRoundRectExt, while F_DrawTriangleColour reads a bool.
    const bool outline = Above0(args, 6);
    Draw_Triangle(p[0], p[1], p[2], p[3], p[4], p[5], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawTriangleColour) {
    const Reals<6> p(args);
    const Colours<3> c(args, 6);
    const bool outline = B(args, 9);
    Draw_TriangleColour(p[0], p[1], p[2], p[3], p[4], p[5], c[0], c[1], c[2], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawCircle) {
    const Reals<3> p(args);
    const bool outline = B(args, 3);
    Draw_Circle(p[0], p[1], p[2], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawCircleColour) {
    const Reals<3> p(args);
    const Colours<2> c(args, 3);
    const bool outline = B(args, 5);
    Draw_CircleColour(p[0], p[1], p[2], c[0], c[1], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawEllipse) {
    const Reals<4> p(args);
    const bool outline = B(args, 4);
    Draw_Ellipse(p[0], p[1], p[2], p[3], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawEllipseColour) {
    const Reals<4> p(args);
    const Colours<2> c(args, 4);
    const bool outline = B(args, 6);
    Draw_EllipseColour(p[0], p[1], p[2], p[3], c[0], c[1], outline);
}

DOREVU_DRAW_BUILTIN(F_DrawArrow) {
    const Reals<5> p(args);
    Draw_Arrow(p[0], p[1], p[2], p[3], p[4]);
}

DOREVU_DRAW_BUILTIN(F_DrawButton) {
    const Reals<4> p(args);
    const bool up = B(args, 4);
    Draw_Button(p[0], p[1], p[2], p[3], up);
}

DOREVU_DRAW_BUILTIN(F_DrawHealthbar) {
    const Reals<5> p(args);
    const Colours<3> c(args, 5); // back, min, max
    const int32_t direction = I(args, 8);
    const bool showBack = B(args, 9);
    const bool showBorder = B(args, 10);
    // The script gives only the two end colours; the middle one is their merge at 0.5, slotted
    // between them in the call.
    Draw_Healthbar(p[0], p[1], p[2], p[3], p[4], c[0], c[1], Colour_Merge(c[1], c[2], 0.5), c[2], direction,
                   showBack, showBorder);
}

// ---- User primitives --------------------------------------------------------------------------------

DOREVU_DRAW_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(I(args, 0), -1); }

DOREVU_DRAW_BUILTIN(F_DrawPrimitiveBeginTexture) {
    const int32_t kind = I(args, 0);
    // The texture may arrive as a pointer or a number, and is passed on in 64 bits so that a
    // pointer keeps its full width. F_DrawPrimitiveBegin passes -1 in its place, for no texture.
    const intptr_t texture = Arg_GetPtrOrInt(args, 1);
    Draw_PrimitiveBegin(kind, static_cast<int64_t>(texture));
}

DOREVU_DRAW_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }

// The vertex builtins name no primitive, so they rely on the begin call a script made before them.
DOREVU_DRAW_BUILTIN(F_DrawVertex) {
    const Reals<2> p(args);
    Draw_Vertex(p[0], p[1]);
}

DOREVU_DRAW_BUILTIN(F_DrawVertexColour) {
    const Reals<2> p(args);
    // Colour and alpha come with the vertex; F_DrawVertex passes neither on.
    const uint32_t colour = C(args, 2);
    const float alpha = F(args, 3);
    Draw_VertexColour(p[0], p[1], colour, alpha);
}

DOREVU_DRAW_BUILTIN(F_DrawVertexTexture) {
    const Reals<4> p(args);
    Draw_VertexTexture(p[0], p[1], p[2], p[3]);
}

DOREVU_DRAW_BUILTIN(F_DrawVertexTextureColour) {
    // Four reals take indices 0 to 3, so colour is at 4 and alpha at 5, against 2 and 3 in
    // F_DrawVertexColour.
    const Reals<4> p(args);
    const uint32_t colour = C(args, 4);
    const float alpha = F(args, 5);
    Draw_VertexTextureColour(p[0], p[1], p[2], p[3], colour, alpha);
}

#undef DOREVU_DRAW_BUILTIN
