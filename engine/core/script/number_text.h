// Number text of the object runtime: the shortest decimal digits that read back as the same double,
// laid out as plain decimal or exponent notation, and the digit writers for other radixes.
//
// Layout of digits d1..dk with the decimal point at decpt (the value is 0.d1d2..dk x 10^decpt):
// exponent form ("1e+21", "1.5e-7") when decpt <= -6 or decpt > k + 20; "0.000ddd" when decpt <= 0;
// otherwise plain digits with the point after decpt digits, padded with zeros when decpt > k.
#pragma once

#include <cstddef>

// Writes the text of x into the buffer (NUL-terminated): "NaN", "Infinity", "-Infinity", "0" or "-0"
// for zeros, else the shortest round-trip digits in the layout above. Returns the end (at the NUL), or
// null when the buffer is too small (256 bytes always suffice).
char* Number_FormatShortest(char* buffer, double x, size_t size);

// The digits of a non-negative integral double in the radix (2 to 36), most significant first, "0"
// for zero; output holds at least 1281 bytes. Longer expansions are cut at 1280 digits.
void Number_RadixIntegerDigits(double x, char* output, int radix);
// The digits of a fraction in [0, 1) in the radix: repeatedly multiply by the radix and take the
// integer part, until the fraction is 0 or `capacity - 1` digits are written; "" for 0.
void Number_RadixFractionDigits(double fraction, char* output, size_t capacity, int radix);
