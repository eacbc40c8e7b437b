#include "engine/base/utf8.h"

#include <bit>
#include <cstring>

namespace {

// The "C" locale's tolower: only 'A'..'Z' change. Done by hand because tolower is only defined for
// byte values, and code points go far beyond them.
uint32_t FoldAscii(uint32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

void Utf8_Encode(char** cursor, uint32_t c) {
    auto* out = reinterpret_cast<unsigned char*>(*cursor);
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(out);
}

uint32_t Utf8_Decode(const char** cursor) {
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        *cursor += 1; // the terminator too: it decodes as 0 and is stepped over
        return lead;
    }
    const int n = Utf8_SequenceLength(lead);
    uint32_t c = n == 4 ? (lead & 0x07u) : n == 3 ? (lead & 0x0Fu) : (lead & 0x1Fu);
    int i = 1;
    for (; i < n && p[i] != 0; ++i) c = (c << 6) | (p[i] & 0x3Fu);
    // Missing bytes of a sequence cut short by the terminator count as zero bits; the cursor stays on
    // the terminator so that the caller sees the end.
    for (int j = i; j < n; ++j) c <<= 6;
    *cursor += i;
    return c;
}

bool Utf8_IsWellFormed(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (size - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

int32_t Utf8_Length(const char* text) {
    if (!text) return 0;
    int32_t count = 0;
    for (const char* p = text; *p; p = Utf8_Next(p)) ++count;
    return count;
}

int32_t Utf8_CompareN(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t ca = *a ? Utf8_Decode(&a) : 0;
        const uint32_t cb = *b ? Utf8_Decode(&b) : 0;
        if (ca != cb || ca == 0) return static_cast<int32_t>(ca - cb);
    }
    return 0;
}

int32_t Utf8_CompareNoCase(const char* a, const char* b) {
    for (;;) {
        const uint32_t ca = *a ? Utf8_Decode(&a) : 0;
        const uint32_t cb = *b ? Utf8_Decode(&b) : 0;
        if (FoldAscii(ca) != FoldAscii(cb) || ca == 0 || cb == 0) return static_cast<int32_t>(ca - cb);
    }
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kEveryHighBit = 0x8080808080808080ull;

// How many of the eight bytes at p are ASCII and differ from `first` (a one-byte code point's first
// byte repeated in every byte of `pattern`; no pattern when the needle starts with a multi-byte code
// point): the bytes a search can step over one code point each, up to the first that needs a look.
int BytesToSkip(const char* p, uint64_t pattern, bool asciiFirst) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t stop = word & kEveryHighBit;
    if (asciiFirst) {
        // Zero bytes of word ^ pattern are the bytes equal to `first`. The lowest flagged byte of this
        // test is exact (a borrow only wrongly flags bytes above a real zero byte).
        const uint64_t x = word ^ pattern;
        stop |= (x - kEveryByte) & ~x & kEveryHighBit;
    }
    if (stop == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(stop) / 8;
    else return std::countl_zero(stop) / 8;
}

// Lead bytes whose sequences decode into a block of code points of their own: 0xC2..0xDF (0x80 to
// 0x7FF), 0xE1..0xEF (0x1000 to 0xFFFF) and 0xF1..0xF7 (0x40000 and up), with the lead's bits on top
// of whatever follows (missing bytes count as zero bits). Two such leads that differ never decode to
// the same code point, and none decodes to an ASCII one. Other leads (overlong forms, stray
// continuation bytes, 0xF8 and up) can reach values of other leads.
inline bool OwnBlockLead(unsigned char b) {
    return (b >= 0xC2 && b <= 0xDF) || (b >= 0xE1 && b <= 0xEF) || (b >= 0xF1 && b <= 0xF7);
}

// How far ahead of the search each look for the terminator reaches (doubling up to the maximum).
constexpr size_t kFirstLookahead = 64;
constexpr size_t kMaxLookahead = 4096;

// The first code-point start at or after text where the needle's code points follow, counting the code
// points passed in *index; null when nothing matches. The needle is not empty.
//
// Runs of ASCII bytes that cannot start a match are passed eight bytes at a time. The word reads stay
// before the terminator, which is found ahead of the search a block at a time with strnlen (never
// looking past it), so that a match near the start of a long text costs no more than before.
const char* FindFrom(const char* text, const char* needle, int32_t* index) {
    // The needle's code points, bytes, and whether every byte is ASCII, in one pass.
    int32_t n = 0;
    bool asciiNeedle = true;
    const char* needleEnd = needle;
    for (; *needleEnd; needleEnd = Utf8_Next(needleEnd)) {
        ++n;
        if (static_cast<unsigned char>(*needleEnd) >= 0x80) asciiNeedle = false;
    }
    const auto needleBytes = static_cast<size_t>(needleEnd - needle);
    const char* rest = needle;
    const uint32_t first = Utf8_Decode(&rest);
    const bool asciiFirst = first < 0x80;
    const auto firstLead = static_cast<unsigned char>(*needle);
    const bool firstOwnBlock = OwnBlockLead(firstLead);
    const uint64_t pattern = asciiFirst ? kEveryByte * first : 0;
    const char* known = text; // no terminator in [p, known) while known > p
    size_t lookahead = kFirstLookahead;
    bool knownIsEnd = false;
    int32_t i = 0;
    for (const char* p = text; *p;) {
        if (known - p < 8 && !knownIsEnd) {
            const size_t ahead = strnlen(p, lookahead);
            known = p + ahead;
            knownIsEnd = ahead < lookahead;
            if (lookahead < kMaxLookahead) lookahead *= 2;
        }
        if (known - p >= 8) {
            const int skip = BytesToSkip(p, pattern, asciiFirst);
            if (skip > 0) {
                p += skip;
                i += skip;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            // A one-byte code point decodes to itself: only the needle's own first byte can start a
            // match.
            if (lead != first) {
                ++p;
                ++i;
                continue;
            }
            if (asciiNeedle) {
                // Equal bytes are equal code points. The first differing byte decides when it is ASCII
                // (the terminator among them); a multi-byte sequence there is left to the decoding
                // comparison below (it may decode to the needle's code point).
                size_t k = 1;
                while (k < needleBytes && p[k] == needle[k]) ++k;
                if (k == needleBytes) {
                    if (index) *index = i;
                    return p;
                }
                if (static_cast<unsigned char>(p[k]) < 0x80) {
                    ++p;
                    ++i;
                    continue;
                }
            }
        } else if (OwnBlockLead(lead) && lead != firstLead && (asciiFirst || firstOwnBlock)) {
            // A code point of another block than the needle's first.
            p = Utf8_Next(p);
            ++i;
            continue;
        }
        const char* q = p;
        if (Utf8_Decode(&q) == first && Utf8_CompareN(q, rest, n - 1) == 0) {
            if (index) *index = i;
            return p;
        }
        p = q; // decoding stops where Utf8_Next does
        ++i;
    }
    return nullptr;
}

} // namespace

const char* Utf8_FindSubstring(const char* text, const char* needle) {
    if (!text || !*text || !needle) return nullptr;
    if (!*needle) return text;
    return FindFrom(text, needle, nullptr);
}

int32_t Utf8_Find(const char* text, const char* needle) {
    if (!text || !*text || !needle || !*needle) return 0;
    int32_t index = 0;
    return FindFrom(text, needle, &index) ? index + 1 : 0;
}

const char* Utf8_FindLastOf(const char* text, uint32_t c1, uint32_t c2) {
    if (!text) return nullptr;
    const char* p = text + std::strlen(text);
    while (p > text) {
        p = Utf8_Previous(text, p);
        const char* q = p;
        const uint32_t c = Utf8_Decode(&q);
        if (c == c1 || c == c2) return p;
    }
    return nullptr;
}

const char* Utf8_Skip(const char* p, int64_t n) {
    for (; n > 0 && *p; --n) p = Utf8_Next(p);
    return p;
}

void Utf8_DeleteInPlace(char* text, int64_t position, int64_t count) {
    if (!text || count <= 0 || position < 0) return;
    const int64_t length = Utf8_Length(text);
    if (position >= length) return;
    if (count > length - position) count = length - position;
    char* from = const_cast<char*>(Utf8_Skip(text, position));
    const char* to = Utf8_Skip(from, count);
    std::memmove(from, to, std::strlen(to) + 1);
}

size_t Utf8_CutLength(const char* text, size_t size, size_t most) {
    if (size <= most) return size;
    size_t cut = most;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? most : cut;
}
