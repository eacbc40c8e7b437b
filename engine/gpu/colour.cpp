/*
 * Converts and blends packed colour words a channel at a time: Channel takes a byte out, the sums
 * run in floating point, and the result is clamped before it is cast back, because casting an
 * out-of-range float to an integer is undefined. Nothing is kept between calls. Colour_Merge and
 * Colour_Lerp differ in precision and in rounding halves, so one cannot replace the other.
 */
#include "engine/gpu/colour.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// A NaN counts as 0 (it would pass through a plain clamp and turn into no integer).
float Clamp255(float v) { return v > 0.0f ? std::min(v, 255.0f) : 0.0f; }
double Clamp255(double v) { return v > 0.0 ? std::min(v, 255.0) : 0.0; }

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

uint32_t ToByte(double v) { return static_cast<uint32_t>(Clamp255(v * 255.0 + 0.5)); }

} // namespace

HSV Colour_ToHSV(uint32_t colour) {
    const double r = Channel(colour, 0) / 255.0, g = Channel(colour, 8) / 255.0, b = Channel(colour, 16) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    double hue = 0.0, saturation = 0.0;
    // Black skips the division by max, and a grey (delta 0) skips the one by delta; both keep hue
    // 0.
    if (max > 0.0) {
        const double delta = max - min;
        saturation = delta / max;
        if (saturation != 0.0) {
            if (r == max) hue = 60.0 * (g - b) / delta;
            else if (g == max) hue = 60.0 * (b - r) / delta + 120.0;
            else hue = 60.0 * (r - g) / delta + 240.0;
            // Reds leaning to blue come out negative: r = 1, g = 0, b = 0.5 gives -30, which
            // becomes 330 degrees and is stored as 233.75.
            if (hue < 0.0) hue += 360.0;
        }
    }
    return {Clamp255(static_cast<float>(hue * 255.0 / 360.0)), Clamp255(static_cast<float>(saturation * 255.0)),
            Clamp255(static_cast<float>(max * 255.0))};
}

HSV HSV_Set(float hue, float saturation, float value) {
    return {Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

uint32_t Colour_FromHSV(const HSV& hsv) {
    const double s = hsv.saturation / 255.0, v = hsv.value / 255.0;
    double r = v, g = v, b = v;
    if (s != 0.0) {
        double h = hsv.hue * 360.0 / 255.0;
        // Hue 255 is the same red as hue 0; without the wrap it would reach sector 6 and fall into
        // the default case.
        if (h == 360.0) h = 0.0;
        h /= 60.0;
        // The sector of 60 degrees, with f the position inside it. Hue 85 is 120 degrees: i = 2, f
        // = 0, so at full saturation p = t = 0 and only green is left.
        const int i = static_cast<int>(h);
        const double f = h - i;
        const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    return ToByte(r) | ToByte(g) << 8 | ToByte(b) << 16;
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double v = Channel(a, shift) * (1.0 - t) + Channel(b, shift) * t;
        // A half goes up here: channels 0 and 1 at t = 0.5 give 1, where Colour_Lerp gives 0.
        out |= static_cast<uint32_t>(Clamp255(std::round(v))) << shift;
    }
    return out;
}

void RGB_SetBytes(RGBBytes& triple, uint8_t red, uint8_t green, uint8_t blue) {
    triple.b[0] = blue, triple.b[1] = green, triple.b[2] = red;
}

uint32_t RGB_ToColourBE(const RGBBytes& triple) {
    // Red 1, green 2, blue 3 are stored as {3, 2, 1} and give 0x030201, with red in the low byte.
    return static_cast<uint32_t>(triple.b[0]) * 65536u + triple.b[1] * 256u + triple.b[2];
}

uint32_t Colour_UnitToByte(float x) {
    if (!(x > 0.0f)) return 0; // negatives and NaN
    return static_cast<uint32_t>(std::min(x, 1.0f) * 255.0f);
}

uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha) { return (alpha << 24) | (colour & 0xFFFFFFu); }

uint32_t Colour_SetAlphaByte(uint32_t colour, uint32_t alpha) { return Colour_WithAlpha(colour, alpha); }

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const float v = static_cast<float>(Channel(a, shift)) * (1.0f - t) + static_cast<float>(Channel(b, shift)) * t;
        // Halves go to even under the default rounding mode; out-of-range values are kept to a byte.
        const float rounded = std::nearbyint(v);
        const uint32_t channel = rounded > 0.0f ? static_cast<uint32_t>(std::min(rounded, 255.0f)) : 0u;
        out |= channel << shift;
    }
    return out;
}
