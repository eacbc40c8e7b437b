#include <gtest/gtest.h>

#include <cmath>

#include "engine/gpu/colour.h"

namespace {

TEST(ColourTest, ToHSV) {
    struct Case {
        uint32_t colour;
        float h, s, v;
    };
    const Case cases[] = {
        {0x000000, 0, 0, 0},       {0xFFFFFF, 0, 0, 255},      {0x808080, 0, 0, 128},
        {0x0000FF, 0, 255, 255},   {0x00FF00, 85, 255, 255},   {0xFF0000, 170, 255, 255},
        {0xFF00FF, 212.5f, 255, 255}, // magenta: red is the maximum, the hue wraps from -60 degrees
        {0x00FFFF, 42.5f, 255, 255},  // yellow
        {0x80000000 | 0x000080, 0, 255, 128}, // alpha is ignored
        {0x004080, 255.0f * 30 / 360, 255, 128},
    };
    for (const Case& c : cases) {
        const HSV r = Colour_ToHSV(c.colour);
        EXPECT_NEAR(r.hue, c.h, 1e-3) << std::hex << c.colour;
        EXPECT_NEAR(r.saturation, c.s, 1e-3) << std::hex << c.colour;
        EXPECT_NEAR(r.value, c.v, 1e-3) << std::hex << c.colour;
    }
}

TEST(ColourTest, FromHSV) {
    struct Case {
        float h, s, v;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 255, 255, 0x0000FF},   {255, 255, 255, 0x0000FF}, // hue 360 degrees counts as 0
        {85, 255, 255, 0x00FF00},  {170, 255, 255, 0xFF0000}, {42.5f, 255, 255, 0x00FFFF},
        {123, 0, 200, 0xC8C8C8},   // no saturation: grey of the value
        {0, 0, 0, 0},              {21.25f, 255, 255, 0x0080FF}, // 30 degrees: half green
        {0, 255, 300, 0x0000FF},   // channels beyond 255 are clamped
        {300, 255, 255, 0xF000FF}, // a hue past 360 degrees takes the last sector's formula
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour_FromHSV({c.h, c.s, c.v}), c.colour) << c.h << " " << c.s << " " << c.v;
}

TEST(ColourTest, HSVRoundTripOfPrimariesAndMixes) {
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x336699u, 0xFFFFFFu, 0x102030u})
        EXPECT_EQ(Colour_FromHSV(Colour_ToHSV(c)), c) << std::hex << c;
}

TEST(ColourTest, HSVSetClamps) {
    const HSV r = HSV_Set(-5.0f, 300.0f, 128.5f);
    EXPECT_EQ(r.hue, 0.0f);
    EXPECT_EQ(r.saturation, 255.0f);
    EXPECT_EQ(r.value, 128.5f);
    // A NaN counts as 0, so that the conversion gets numbers it can turn into bytes.
    const HSV n = HSV_Set(std::nanf(""), std::nanf(""), std::nanf(""));
    EXPECT_EQ(n.hue, 0.0f);
    EXPECT_EQ(n.saturation, 0.0f);
    EXPECT_EQ(n.value, 0.0f);
    EXPECT_EQ(Colour_FromHSV(n), 0u);
}

TEST(ColourTest, Merge) {
    struct Case {
        uint32_t a, b;
        double t;
        uint32_t out;
    };
    const Case cases[] = {
        {0, 0xFFFFFF, 0.5, 0x808080}, // 127.5 rounds up
        {0xFF000000, 0xFF000000, 0.5, 0}, // alpha is dropped
        {0x0000FF, 0xFF0000, 0.0, 0x0000FF},
        {0x0000FF, 0xFF0000, 1.0, 0xFF0000},
        {0x000001, 0x000002, 0.5, 0x000002}, // 1.5 rounds away from zero
        {0x000000, 0xFFFFFF, 2.0, 0xFFFFFF}, // beyond the ends: each channel stays within its byte
        {0xFFFFFF, 0x000000, 2.0, 0x000000},
        {0x102030, 0xFFFFFF, std::nan(""), 0}, // a NaN amount gives 0 in every channel
    };
    for (const Case& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.out) << std::hex << c.a << " " << c.b;
}

TEST(ColourTest, RGBBytesAreStoredBlueFirst) {
    RGBBytes t;
    RGB_SetBytes(t, 0x11, 0x22, 0x33);
    EXPECT_EQ(t.b[0], 0x33);
    EXPECT_EQ(t.b[1], 0x22);
    EXPECT_EQ(t.b[2], 0x11);
    EXPECT_EQ(RGB_ToColourBE(t), 0x332211u);
}

} // namespace
