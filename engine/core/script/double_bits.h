// Tests on the bits of a double.
#pragma once

#include <bit>
#include <cstdint>

// True when the sign bit is clear: +0 and NaNs without the sign bit included, -0 not.
inline bool Double_HasPositiveSign(double x) { return (std::bit_cast<uint64_t>(x) >> 63) == 0; }

// True when every exponent bit is set: the infinities and the NaNs.
inline bool Double_IsNonFinite(double x) {
    constexpr uint64_t kExponent = 0x7FF0000000000000ull;
    return (std::bit_cast<uint64_t>(x) & kExponent) == kExponent;
}
