// The draw state shared by all drawing: the current colour with the draw alpha in its top byte, the
// circle precision with its cosine and sine tables, the constant draw offset, and the full-target
// clears. The draw depth, the alpha byte itself, the corner-id switch and the quad corner colours live
// in the GPU layer beside the textured quads that read them (engine/gpu/quad_draw_state.h); the
// setters here keep the colour's top byte equal to that alpha.
//
// Colours: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/gpu/quad_draw_state.h" // Draw_GetDepth, Draw_GetAlpha, Draw_GetQuadColours, Colour_WithUnitAlpha

// Added to the coordinates of points, lines, circles, triangles and the far corner of rectangles, so
// that they sit on pixel corners.
inline constexpr float kDrawOffsetX = 1.0f;
inline constexpr float kDrawOffsetY = 1.0f;

inline constexpr int kCirclePrecisionMin = 4;
inline constexpr int kCirclePrecisionMax = 64;
inline constexpr int kCirclePrecisionDefault = 24;
// Entries of each circle table: 0 .. the largest precision, and one spare.
inline constexpr int kCircleTableSize = 66;

// colour = (colour AND 0xFFFFFF) OR alpha << 24.
void Draw_SetColour(uint32_t colour);
// The ARGB colour.
uint32_t Draw_GetColour();
// Clamped to 0..1; the alpha byte becomes alpha x 255 truncated and the colour's top byte follows.
void Draw_SetAlpha(double alpha);
// The alpha byte as stored.
uint8_t Draw_GetAlphaByte();
// red OR green << 8 OR blue << 16, each masked to a byte.
uint32_t MakeColourRGB(int32_t red, int32_t green, int32_t blue);
// A 24-bit colour with the current alpha in its top byte.
uint32_t Draw_WithCurrentAlpha(uint32_t colour);

// n clamped to 4..64 and rounded down to a multiple of 4; the tables hold cos and sin of 2 pi i / n
// for i = 0 .. n.
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_GetCirclePrecision();
// Start-up: the precision 24.
void Draw_SetDefaultCirclePrecision();
float Draw_CircleCos(int i);
float Draw_CircleSin(int i);

// Flushes the batch, then clears the current target: colour with the alpha as a byte (clamped to
// 0..1, times 255, truncated) ORed into its top byte, depth 1.0, stencil 0.
void Draw_ClearAlpha(uint32_t colour, double alpha);

// Start values again: colour black, alpha 255, depth 0, corner ids off, precision 24 (tests and
// restarts).
void Draw_ResetState();
