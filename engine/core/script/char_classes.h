// Character classes of the object runtime.
//
// First form: the object runtime helpers complete Char_IsWhiteSpace with the full Unicode category
// table (Mc, Zs, Zl, Zp, Cc, Cf, Cs, Co above 160); until then the code points above 160 that count are
// the space separators, the line and paragraph separators and the byte-order mark.
#pragma once

#include <cstdint>

// True when the code point counts as white space around number text.
bool Char_IsWhiteSpace(uint32_t c);
