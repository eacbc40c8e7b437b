// IEEE 754 binary16 conversions of the f16 buffer data type.
#pragma once

#include <cstdint>

// A 32-bit float as binary16: a quiet NaN gives 0x7E00; magnitudes of 65536 and more (infinities and
// signalling NaNs included) give infinity 0x7C00; otherwise the 13 dropped mantissa bits round half
// away from zero for normal results (a carry may reach infinity: 65520 gives 0x7C00) and subnormal
// results are truncated (6e-05 gives 0x03EE). The sign is kept in every case.
uint16_t Half_FromFloat(float value);

// The exact float of a binary16 value: zero, subnormals, normals, infinities and NaNs, sign kept.
float Half_ToFloat(uint16_t half);
