// Colour conversions shared by the drawing built-ins, fonts and particles. Engine colours keep red
// in bits 0-7, green in 8-15, blue in 16-23 (alpha, where there is one, in 24-31).
#pragma once

#include <cstdint>

// Hue, saturation and value, each on a 0-255 scale (hue 255 is 360 degrees).
struct HSV {
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
};

// Three bytes stored blue, green, red in that memory order.
struct RGBBytes {
    uint8_t b[3] = {};
};

HSV Colour_ToHSV(uint32_t colour);
// Each component clamped to 0-255 (a NaN gives 0).
HSV HSV_Set(float hue, float saturation, float value);
// The alpha byte of the result is 0.
uint32_t Colour_FromHSV(const HSV& hsv);
// Red, green and blue each a * (1 - t) + b * t, rounded to nearest (halves away from zero) and kept
// within 0-255 (a NaN gives 0); the alpha byte of the result is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, double t);
void RGB_SetBytes(RGBBytes& triple, uint8_t red, uint8_t green, uint8_t blue);
// byte0 * 65536 + byte1 * 256 + byte2: the engine colour of a triple made by RGB_SetBytes.
uint32_t RGB_ToColourBE(const RGBBytes& triple);

// x clamped to [0, 1], times 255, truncated (a NaN gives 0).
uint32_t Colour_UnitToByte(float x);
// (alpha << 24) | (colour & 0xFFFFFF); alpha is expected in 0-255. The two are the same.
uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha);
uint32_t Colour_SetAlphaByte(uint32_t colour, uint32_t alpha);
// Red, green and blue each a * (1 - t) + b * t in 32-bit floats, rounded to nearest with halves to
// even and kept within 0-255 (a NaN gives 0); the alpha byte of the result is 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
