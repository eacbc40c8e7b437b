// The part of the draw state that textured quads read: the draw depth (z of every vertex), the draw
// alpha, the corner-id switch and the quad corner colours made from a colour and an alpha. The rest of
// the draw state (colour, circle precision, primitives) is the render pipeline's
// (engine/render/draw_state.h), whose alpha setter keeps its colour in step with the alpha here.
//
// Main thread only.
#pragma once

#include <cstdint>

float Draw_GetDepth();
void Draw_SetDepthValue(float depth);
// The draw alpha as a real, alpha byte / 255.
double Draw_GetAlpha();
// Clamped to 0..1 (a NaN counts as 0), then stored as the byte alpha x 255 truncated.
void Draw_SetAlphaValue(double alpha);
bool Draw_GetCornerId();
void Draw_SetCornerId(bool on);

// colour with alpha x 255 truncated in its top byte (256 or more gives 0xFF, below 0 gives 0).
uint32_t Colour_WithUnitAlpha(uint32_t colour, double alpha);

struct QuadColours {
    uint32_t c[4];
};
// The four corner colours of a quad in colour and alpha: equal, or with corner ids on tagged with the
// corner number 0-3 in bit 0 (corners 1 and 3) and bit 16 (corners 2 and 3). For opaque white (low 24
// bits 0xFFFFFF) the colours are remade only when the alpha differs from the one they were last made
// for by more than 0.0001.
QuadColours Draw_GetQuadColours(uint32_t colour, double alpha);

// Start values again (tests and restarts).
void Draw_ResetQuadState();
