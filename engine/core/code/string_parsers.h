// Text-to-value parsers of the interpreter and the comparison: each reads the leading text (trailing
// characters are ignored) and sets *failed when nothing could be read. With report set, a failure
// also raises the runtime error "unable to convert string \"%s\" to bool" / "to float" / "to int64".
// The bytecode interpreter's operators report a text that no number can be read from with their own
// "Cannot operate on string type" texts after these raise (engine/core/code/vm_operators.cpp).
#pragma once

#include <cstdint>

// A number (true when above 0.5), else "true" or "false" in any case. A null text fails.
bool String_ToBool(const char* text, bool report, bool* failed);
// A decimal number read as the C library reads doubles (always with '.' as the decimal point).
double String_ToReal(const char* text, bool report, bool* failed);
// A base-10 64-bit integer.
int64_t String_ToInt64(const char* text, bool report, bool* failed);
