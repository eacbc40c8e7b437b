/*
 * Converts between 32-bit and 16-bit floats by moving the sign, exponent and mantissa bits as
 * integers, with 112 between the exponent biases (127 and 15) and 13 mantissa bits dropped or
 * added.
 */
#include "engine/storage/half_float.h"

#include <cstring>

uint16_t Half_FromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 255 && (mantissa & 0x400000)) return sign | 0x7E00;
    if (exponent >= 143) return sign | 0x7C00;
    // 0x1000 is the highest dropped bit, and 0x2000 is one step of the lowest kept bit.
    const uint32_t rounded = (mantissa & 0x1000) ? mantissa + 0x2000 : mantissa;
    if (exponent >= 113) {
        // The carry leaves the kept mantissa bits zero, so only the exponent goes up by one.
        if (rounded & 0x800000) return static_cast<uint16_t>(sign | ((exponent - 111) << 10));
        return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (rounded >> 13));
    }
    const uint32_t shift = 113 - exponent;
    // A zero has shift 113, more than a 32-bit shift allows. For 2^-24 the exponent is 103, and
    // shift 10 leaves 1.
    if (shift >= 24) return sign;
    return static_cast<uint16_t>(sign | (((rounded | 0x800000) >> shift) >> 13));
}

float Half_ToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: shift the leading one up to the implicit place.
            exponent = 113;
            // 0x0001 takes ten shifts, which leaves exponent 103, or 2^-24.
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}
