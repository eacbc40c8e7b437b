/*
 * Keeps the draw alpha, depth and corner-id switch in one shared record and turns a colour plus an
 * alpha into four corner colours. White is served from a cache holding a plain and a tagged set;
 * other colours are computed on each call. The alpha passed in is independent of the stored draw
 * alpha.
 */
#include "engine/gpu/quad_draw_state.h"

#include <cmath>

namespace {

struct QuadState {
    float depth = 0.0f;
    uint8_t alpha = 255;
    bool cornerId = false;
    // The white colours as last made, plain and tagged, and the alpha they were made for.
    uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t whiteTagged[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    double whiteAlpha = 1.0;
};
QuadState g_quad;

// Clearing bits 0 and 16 first means the additions cannot carry: 0xFFFFFFFF gives 0xFFFEFFFE,
// 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
void Tag(uint32_t c, uint32_t out[4]) {
    out[0] = c & ~0x10001u;
    out[1] = out[0] + 1;
    out[2] = out[0] + 0x10000;
    out[3] = c | 0x10001u;
}

} // namespace

float Draw_GetDepth() { return g_quad.depth; }
void Draw_SetDepthValue(float depth) { g_quad.depth = depth; }
double Draw_GetAlpha() { return g_quad.alpha / 255.0; }

void Draw_SetAlphaValue(double alpha) {
    alpha = !(alpha > 0.0) ? 0.0 : alpha > 1.0 ? 1.0 : alpha; // a NaN counts as 0
    // Truncation loses precision, so 0.5 is stored as 127 and reads back as about 0.498.
    g_quad.alpha = static_cast<uint8_t>(alpha * 255.0);
}

bool Draw_GetCornerId() { return g_quad.cornerId; }
void Draw_SetCornerId(bool on) { g_quad.cornerId = on; }

uint32_t Colour_WithUnitAlpha(uint32_t colour, double alpha) {
    const double scaled = alpha * 255.0;
    uint32_t a = 0;
    if (scaled >= 256.0)
        a = 0xFF;
    else if (scaled >= 0.0)
        a = static_cast<uint32_t>(scaled) & 0xFF;
    return (colour & 0xFFFFFFu) | (a << 24);
}

QuadColours Draw_GetQuadColours(uint32_t colour, double alpha) {
    QuadColours out;
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        // Both sets are remade together, so switching corner ids later needs no rebuild.
        if (std::fabs(alpha - g_quad.whiteAlpha) > 0.0001) {
            const uint32_t c = Colour_WithUnitAlpha(colour, alpha);
            for (uint32_t& w : g_quad.whitePlain) w = c;
            Tag(c, g_quad.whiteTagged);
            g_quad.whiteAlpha = alpha;
        }
        const uint32_t* src = g_quad.cornerId ? g_quad.whiteTagged : g_quad.whitePlain;
        for (int i = 0; i < 4; ++i) out.c[i] = src[i];
        return out;
    }
    const uint32_t c = Colour_WithUnitAlpha(colour, alpha);
    if (g_quad.cornerId)
        Tag(c, out.c);
    else
        for (uint32_t& v : out.c) v = c;
    return out;
}

void Draw_ResetQuadState() { g_quad = QuadState(); }
