/*
 * Keeps the current colour and the circle tables in one static record, and passes alpha, quad
 * state and clears on to the GPU layer. The colour's top byte is a copy of the alpha held there,
 * so a change of either goes through Draw_SetColour. The circle tables are zero until a precision
 * is set, so that call must come before circles are drawn.
 */
#include "engine/render/draw_state.h"

#include <cmath>

#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrix_builtins.h"

namespace {

struct DrawState {
    uint32_t colour = 0xFF000000u;
    int32_t circlePrecision = kCirclePrecisionDefault;
    float cosTable[kCircleTableSize] = {};
    float sinTable[kCircleTableSize] = {};
};

// Built on first use, so a call made during static initialisation of another file still finds it
// constructed.
DrawState& State() {
    static DrawState state;
    return state;
}

void FillTables(DrawState& s) {
    constexpr float kPi = 3.1415927f;
    // Runs up to and including the precision, at most 64, which fits the 66 entries.
    for (int i = 0; i <= s.circlePrecision; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(s.circlePrecision);
        s.cosTable[i] = std::cos(angle);
        s.sinTable[i] = std::sin(angle);
    }
    // The last point closes the rim on the first exactly (the sine of 2 pi in floats is not 0).
    s.cosTable[s.circlePrecision] = s.cosTable[0];
    s.sinTable[s.circlePrecision] = s.sinTable[0];
}

// The version-2 registration of the matrix family makes the draw colour opaque white through this.
[[maybe_unused]] const bool s_colourHookInstalled = (MatrixBuiltins_SetDrawColourHook(Draw_SetColour), true);

} // namespace

void Draw_SetColour(uint32_t colour) {
    State().colour = (colour & 0xFFFFFFu) | (static_cast<uint32_t>(Draw_GetAlphaByte()) << 24);
}

uint32_t Draw_GetColour() {
    return State().colour;
}

void Draw_SetAlpha(double alpha) {
    Draw_SetAlphaValue(alpha);
    // Stores the same colour again so that its top byte picks up the new alpha.
    Draw_SetColour(State().colour);
}

uint8_t Draw_GetAlphaByte() {
    // Rounding recovers the byte from its fraction of 255; cutting off could land one below.
    return static_cast<uint8_t>(std::lround(Draw_GetAlpha() * 255.0));
}

uint32_t MakeColourRGB(int32_t red, int32_t green, int32_t blue) {
    return (static_cast<uint32_t>(red) & 0xFFu) | (static_cast<uint32_t>(green) & 0xFFu) << 8 |
           (static_cast<uint32_t>(blue) & 0xFFu) << 16;
}

uint32_t Draw_WithCurrentAlpha(uint32_t colour) {
    return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(Draw_GetAlphaByte()) << 24);
}

void Draw_SetCirclePrecision(int32_t n) {
    n = n < kCirclePrecisionMin ? kCirclePrecisionMin : n > kCirclePrecisionMax ? kCirclePrecisionMax : n;
    DrawState& s = State();
    // Integer division drops the remainder: 30 becomes 28. The lower clamp of 4 keeps the divisor
    // in FillTables above zero.
    s.circlePrecision = n / 4 * 4;
    FillTables(s);
}

int32_t Draw_GetCirclePrecision() {
    return State().circlePrecision;
}

void Draw_SetDefaultCirclePrecision() {
    Draw_SetCirclePrecision(kCirclePrecisionDefault);
}

float Draw_CircleCos(int i) {
    return i >= 0 && i < kCircleTableSize ? State().cosTable[i] : 1.0f;
}
float Draw_CircleSin(int i) {
    return i >= 0 && i < kCircleTableSize ? State().sinTable[i] : 0.0f;
}

void Draw_ClearAlpha(uint32_t colour, double alpha) {
    const double a = !(alpha > 0.0) ? 0.0 : alpha > 1.0 ? 1.0 : alpha; // a NaN counts as 0
    // An alpha of 0.5 gives 127.5, cut to 127, so 0x7F goes into the top byte.
    Graphics_ClearAll(colour | static_cast<uint32_t>(a * 255.0) << 24);
}

void Draw_ResetState() {
    Draw_ResetQuadState();
    State().colour = 0xFF000000u;
    Draw_SetDefaultCirclePrecision();
}
