// Character positions over a UTF-8 text, as the string built-ins count them: position 1 is the first
// code point, a code point of several bytes is one position, and sequences follow the engine's
// lead-byte rule without validation (engine/base/utf8.h). The scanner walks its text through this
// table instead of string_char_at, which would walk from the start of the text for every character.
//
// CharAt and Copy give exactly what string_char_at and string_copy give for the same text and
// positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

class ScanText {
public:
    // Takes a copy of the text (up to its first zero byte) and finds where each code point starts.
    void Assign(const char* text);

    // Number of code points (string_length).
    int64_t Length() const { return static_cast<int64_t>(m_starts.size()) - 1; }
    // The code point at a 1-based position (string_char_at: positions below 1 read the first one;
    // past the end "").
    std::string_view CharAt(int64_t position) const;
    // `count` code points from a 1-based position (string_copy: positions below 1 count as 1; a count
    // of 0 or less gives ""; the copy stops at the end of the text).
    std::string_view Copy(int64_t position, int64_t count) const;

private:
    std::string m_text;
    std::vector<uint32_t> m_starts{0}; // byte offset of each code point, then the text's length
};

// The characters the scanner's character classes accept (one code point each): isDigit of a single
// character is an ASCII digit, isAlpha an ASCII letter or "_", isAlphaNumeric either.
inline bool IsDigitChar(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
inline bool IsAlphaChar(std::string_view c) {
    return c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z') || c[0] == '_');
}
inline bool IsAlphaNumericChar(std::string_view c) { return IsAlphaChar(c) || IsDigitChar(c); }

} // namespace lang
