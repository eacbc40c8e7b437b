#include "engine/platform/terminal_text.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>

namespace {

// The length of the UTF-8 sequence at `p` (of `left` bytes) by its lead and continuation bytes; 0
// when the byte begins none.
size_t SequenceLength(const unsigned char* p, size_t left) {
    size_t length;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4;
    else
        return 0;
    if (left < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

bool IsControlByte(unsigned char c) {
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
}

// The length of the character at `p` when it is a control character to write out, else 0.
size_t ControlAt(const unsigned char* p, size_t left) {
    if (p[0] < 0x80) return IsControlByte(p[0]) ? 1 : 0;
    if (p[0] == 0xC2 && left >= 2 && p[1] >= 0x80 && p[1] <= 0x9F) return 2; // U+0080-U+009F
    if (p[0] <= 0x9F && SequenceLength(p, left) == 0) return 1;              // a lone byte of the C1 range
    return 0;
}

bool HoldsControl(const unsigned char* p, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (IsControlByte(p[i]) || (p[i] >= 0x80 && p[i] <= 0x9F)) return true;
    return false;
}

} // namespace

std::string Terminal_Escaped(const char* text, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        if (const size_t control = ControlAt(p + i, length - i); control > 0) {
            for (size_t k = 0; k < control; ++k) {
                out += "\\x";
                out += kDigits[p[i + k] >> 4];
                out += kDigits[p[i + k] & 0xF];
            }
            i += control;
            continue;
        }
        // A whole sequence is copied at once, so none of its continuation bytes is taken for a lone one.
        const size_t n = p[i] >= 0x80 ? SequenceLength(p + i, length - i) : 0;
        const size_t take = n > 0 ? n : 1;
        out.append(text + i, take);
        i += take;
    }
    return out;
}

void Terminal_Write(FILE* stream, const char* text, size_t length) {
    // Asked only when there is something to write out: most text holds no control character.
    if (HoldsControl(reinterpret_cast<const unsigned char*>(text), length) && ::isatty(::fileno(stream))) {
        const std::string escaped = Terminal_Escaped(text, length);
        std::fwrite(escaped.data(), 1, escaped.size(), stream);
        return;
    }
    std::fwrite(text, 1, length, stream);
}

void Terminal_PrintF(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        Terminal_Write(stream, text.data(), static_cast<size_t>(length));
    }
    va_end(args);
    std::fflush(stream);
}
