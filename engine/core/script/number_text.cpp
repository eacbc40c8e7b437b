/*
 * Turns doubles into text without printf or the locale. The decimal writer takes the shortest
 * digits from std::to_chars, strips them to a digit string and a point position, and lays them out
 * again through a bounds-checked writer. The two radix writers produce integer and fraction digits
 * separately, and their caller supplies the sign and the point.
 */
#include "engine/core/script/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Appends one character; false when it would reach the last byte of the buffer.
struct Writer {
    // Next byte to write. It never passes `last`, the final byte of the buffer, so there is always
    // room for the closing NUL.
    char* at;
    char* last;
    bool Put(char c) {
        if (at >= last) return false;
        *at++ = c;
        return true;
    }
    bool Put(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!Put(text[i])) return false;
        return true;
    }
};

} // namespace

char* Number_FormatShortest(char* buffer, double x, size_t size) {
    // Ten bytes hold "-Infinity" with its NUL, the longest of the fixed texts.
    if (size < 10) return nullptr;
    Writer w{buffer, buffer + size - 1};
    if (std::isnan(x)) {
        std::memcpy(buffer, "NaN", 4);
        return buffer + 3;
    }
    // signbit also catches negative zero, which a comparison with 0 would miss.
    if (std::signbit(x) && !w.Put('-')) return nullptr;
    if (std::isinf(x)) {
        if (!w.Put("Infinity", 8)) return nullptr;
        *w.at = '\0';
        return w.at;
    }
    if (x == 0.0) {
        if (!w.Put('0')) return nullptr;
        *w.at = '\0';
        return w.at;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]xx.
    char scientific[64];
    auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(x),
                                      std::chars_format::scientific);
    if (error != std::errc()) return nullptr;
    *end = '\0';
    char digits[32];
    size_t k = 0;
    const char* p = scientific;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    while (k > 1 && digits[k - 1] == '0') --k;
    // The exponent counts from after the first digit, hence the + 1: 1234.5 is 1.2345e+03, giving
    // digits 12345 and decpt 4.
    const int decpt = std::atoi(p + 1) + 1;
    if (size < k + 6) return nullptr;

    const int count = static_cast<int>(k);
    // 1e20 has one digit and decpt 21, so it is written out in full; 1e21 has decpt 22, over the
    // limit of 21, and becomes "1e+21". At the small end 1e-6 has decpt -5 and stays "0.000001",
    // while 1e-7 becomes "1e-7".
    if (decpt <= -6 || decpt > count + 20) {
        if (!w.Put(digits[0])) return nullptr;
        if (k > 1 && (!w.Put('.') || !w.Put(digits + 1, k - 1))) return nullptr;
        const int e = decpt - 1;
        if (!w.Put('e') || !w.Put(e < 0 ? '-' : '+')) return nullptr;
        char exponent[16];
        auto [eEnd, eError] = std::to_chars(exponent, exponent + sizeof exponent, e < 0 ? -e : e);
        if (eError != std::errc() || !w.Put(exponent, static_cast<size_t>(eEnd - exponent))) return nullptr;
    } else if (decpt <= 0) {
        if (!w.Put("0.", 2)) return nullptr;
        // 0.00012 has digits 12 and decpt -3, so three zeros go between "0." and the digits.
        for (int i = 0; i < -decpt; ++i)
            if (!w.Put('0')) return nullptr;
        if (!w.Put(digits, k)) return nullptr;
    } else {
        for (int i = 0; i < count; ++i) {
            if (i == decpt && !w.Put('.')) return nullptr;
            if (!w.Put(digits[i])) return nullptr;
        }
        // 1200 has digits 12 and decpt 4, so two zeros are added.
        for (int i = count; i < decpt; ++i)
            if (!w.Put('0')) return nullptr;
    }
    *w.at = '\0';
    return w.at;
}

void Number_RadixIntegerDigits(double x, char* output, int radix) {
    char reversed[1280];
    size_t n = 0;
    // Digits come out lowest first and are reversed below. Testing at the end gives zero its
    // single "0". The largest double needs 1024 digits in radix 2, so the buffer limit is not
    // reached.
    do {
        reversed[n++] = kRadixDigits[static_cast<int>(std::fmod(x, radix))];
        x = std::floor(x / radix);
    } while (x > 0 && n < sizeof reversed);
    for (size_t i = 0; i < n; ++i) output[i] = reversed[n - 1 - i];
    output[n] = '\0';
}

void Number_RadixFractionDigits(double fraction, char* output, size_t capacity, int radix) {
    size_t n = 0;
    while (fraction > 0 && n + 1 < capacity) {
        double integer = 0;
        // The integer part is the next digit and the rest carries on: 0.625 in radix 2 gives 1.25,
        // 0.5 and 1.0, so "101".
        fraction = std::modf(fraction * radix, &integer);
        output[n++] = kRadixDigits[static_cast<int>(integer)];
    }
    output[n] = '\0';
}
