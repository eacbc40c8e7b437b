#include "engine/base/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies a text into a block of exactly its length plus the terminator, so that the address sanitizer
// catches any read past the terminator.
class ExactText {
public:
    // Sized once: growing the vector by the terminator would leave spare capacity behind the text,
    // where the sanitizer sees nothing.
    explicit ExactText(const std::string& text) : bytes(text.size() + 1, '\0') {
        std::memcpy(bytes.data(), text.data(), text.size());
    }
    const char* get() const { return bytes.data(); }
    char* data() { return bytes.data(); }

private:
    std::vector<char> bytes;
};

TEST(Utf8, EncodeDecodeRoundTripAndByteForms) {
    struct Case {
        uint32_t c;
        std::string bytes;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // Beyond Unicode: still four bytes, the top bits dropped by the lead byte's three bits.
        {0x110000, "\xF4\x90\x80\x80"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        char out[8] = {};
        char* cursor = out;
        Utf8_Encode(&cursor, k.c);
        EXPECT_EQ(std::string(out, cursor), k.bytes);
        EXPECT_EQ(cursor - out, Utf8_EncodedLength(k.c));
        const char* read = out;
        EXPECT_EQ(Utf8_Decode(&read), k.c & 0x1FFFFF);
        EXPECT_EQ(read, cursor);
    }
}

// The lead-byte rule does no validation: malformed bytes step and decode as the rule says.
TEST(Utf8, LeadByteRuleOnMalformedBytes) {
    struct Case {
        const char* name;
        std::string text;
        int32_t length;
        uint32_t first;
    };
    const Case cases[] = {
        {"0xF8 starts three bytes", "\xF8\x81\x82z", 2, (0x8u << 12) | (0x1u << 6) | 0x2u},
        {"stray continuation without bit 0x20 starts two", "\x80\x81z", 2, (0x0u << 6) | 0x1u},
        {"stray continuation with bit 0x20 starts three", "\xA0\x81\x82z", 2, (0x0u << 12) | (0x1u << 6) | 0x2u},
        {"0xFF starts three bytes", "\xFF\xBF\xBF", 1, 0xFFFFu},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExactText text(k.text);
        EXPECT_EQ(Utf8_Length(text.get()), k.length);
        const char* p = text.get();
        EXPECT_EQ(Utf8_Decode(&p), k.first);
    }
}

// Text that ends inside a multi-byte sequence: every walk stops at the terminator (the sanitizer build
// reports any byte read beyond it).
TEST(Utf8, TextEndingInsideASequenceStopsAtTheTerminator) {
    struct Case {
        std::string text;
        int32_t length;
        uint32_t last; // the code point of the cut sequence, missing bytes as zero bits
    };
    const Case cases[] = {
        {"a\xE2", 2, 0x2u << 12},
        {"a\xE2\x82", 2, (0x2u << 12) | (0x2u << 6)},
        {"\xF0\x9F\x98", 1, (0x1Fu << 12) | (0x18u << 6)},
        {"\xC3", 1, 0x3u << 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ExactText text(k.text);
        const char* end = text.get() + k.text.size();
        EXPECT_EQ(Utf8_Length(text.get()), k.length);
        const char* p = text.get();
        uint32_t c = 0;
        while (*p) c = Utf8_Decode(&p);
        EXPECT_EQ(p, end);
        EXPECT_EQ(c, k.last);
        EXPECT_EQ(Utf8_Skip(text.get(), 100), end);
        // Comparing past the cut sequence meets the end of the text, not the bytes beyond it.
        EXPECT_NE(Utf8_CompareN(text.get(), (k.text + "zz").c_str(), 10), 0);
        EXPECT_EQ(Utf8_FindSubstring(text.get(), "zz"), nullptr);
    }
}

TEST(Utf8, DecodeAtTheTerminatorGivesZeroAndStepsOver) {
    const char text[] = "\0x";
    const char* p = text;
    EXPECT_EQ(Utf8_Decode(&p), 0u);
    EXPECT_EQ(p, text + 1);
}

TEST(Utf8, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int32_t n;
        int32_t compareN;
        int32_t noCase;
    };
    const Case cases[] = {
        {"abc", "abd", 2, 0, 'c' - 'd'},
        {"abc", "abd", 3, 'c' - 'd', 'c' - 'd'},
        {"ab", "abc", 3, -'c', -'c'},
        {"abc", "ab", 3, 'c', 'c'},
        {"abc", "xyz", 0, 0, 'a' - 'x'},
        {"\xE2\x82\xAC", "\xC3\xA9", 1, 0x20AC - 0xE9, 0x20AC - 0xE9},
        // Case folding covers 'A'..'Z' only; the difference is that of the raw code points.
        {"HeLLo", "hello", 5, 'H' - 'h', 0},
        {"ABCx", "abcy", 4, 'A' - 'a', 'x' - 'y'},
        {"\xC3\x89", "\xC3\xA9", 1, 0xC9 - 0xE9, 0xC9 - 0xE9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.a) + " / " + k.b);
        EXPECT_EQ(Utf8_CompareN(k.a, k.b, k.n), k.compareN);
        EXPECT_EQ(Utf8_CompareNoCase(k.a, k.b), k.noCase);
    }
}

TEST(Utf8, FindSubstringFindAndFindLastOf) {
    const char* text = "a\xC3\xA9" "b\xE2\x82\xAC" "b";
    EXPECT_EQ(Utf8_FindSubstring(text, "b"), text + 3);
    EXPECT_EQ(Utf8_FindSubstring(text, "\xE2\x82\xAC"), text + 4);
    EXPECT_EQ(Utf8_FindSubstring(text, ""), text);
    EXPECT_EQ(Utf8_FindSubstring("", ""), nullptr);
    EXPECT_EQ(Utf8_FindSubstring(text, "bb"), nullptr);
    EXPECT_EQ(Utf8_Find(text, "\xE2\x82\xAC"), 4);
    EXPECT_EQ(Utf8_Find(text, "b"), 3);
    EXPECT_EQ(Utf8_Find(text, ""), 0);

    const char* path = "dir\\sub/na\xC3\xA9me";
    EXPECT_EQ(Utf8_FindLastOf(path, '\\', '/'), path + 7);
    EXPECT_EQ(Utf8_FindLastOf(path, '\\', '\\'), path + 3);
    EXPECT_EQ(Utf8_FindLastOf(path, 0xE9, 0xE9), path + 10);
    EXPECT_EQ(Utf8_FindLastOf("name", '\\', '/'), nullptr);
    EXPECT_EQ(Utf8_FindLastOf("", '\\', '/'), nullptr);
}

TEST(Utf8, DeleteInPlaceCountsCodePoints) {
    struct Case {
        const char* text;
        int64_t position;
        int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 1, 2, "adef"},
        {"a\xC3\xA9\xE2\x82\xAC" "b", 1, 1, "a\xE2\x82\xAC" "b"},
        {"a\xC3\xA9\xE2\x82\xAC" "b", 1, 99, "a"},
        {"abc", -1, 1, "abc"},
        {"abc", 3, 1, "abc"},
        {"abc", 0, 0, "abc"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ExactText text(k.text);
        Utf8_DeleteInPlace(text.data(), k.position, k.count);
        EXPECT_STREQ(text.get(), k.expected);
    }
}

// The search steps over ASCII runs eight bytes at a time and looks for the terminator in blocks ahead
// of itself. Wherever multi-byte code points, near misses and the match fall relative to those steps,
// it must give what a plain walk over the code points gives: the oracle decodes text and needle (valid
// UTF-8 here) and compares code-point sequences.
struct PlainWalk {
    std::vector<uint32_t> codePoints;
    std::vector<size_t> offsets; // byte offset of each code point
    explicit PlainWalk(const std::string& text) {
        const char* p = text.c_str();
        while (*p) {
            offsets.push_back(static_cast<size_t>(p - text.c_str()));
            codePoints.push_back(Utf8_Decode(&p));
        }
    }
    // 0-based code-point index of the first occurrence of the needle's code points, or -1.
    int32_t Find(const PlainWalk& needle) const {
        const size_t n = needle.codePoints.size();
        for (size_t i = 0; i + n <= codePoints.size(); ++i) {
            if (std::equal(needle.codePoints.begin(), needle.codePoints.end(), codePoints.begin() + i))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
};

TEST(Utf8, SearchAgreesWithAPlainWalkAroundEightByteSteps) {
    auto check = [](const std::string& text, const std::string& needle) {
        SCOPED_TRACE(::testing::Message() << "needle '" << needle << "' in '" << text << "'");
        const PlainWalk walk(text);
        const int32_t at = walk.Find(PlainWalk(needle));
        ExactText exact(text);
        EXPECT_EQ(Utf8_Find(exact.get(), needle.c_str()), at + 1);
        EXPECT_EQ(Utf8_FindSubstring(exact.get(), needle.c_str()),
                  at < 0 ? nullptr : exact.get() + walk.offsets[static_cast<size_t>(at)]);
    };
    const std::string filler = "the quick brown fox jumps over the lazy dog ";
    const std::vector<std::string> multiByte = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    const std::vector<std::string> needles = {"n", "ne", "nen", "\xC3\xA9", "\xE2\x82\xAC" "5",
                                              "\xF0\x9F\x98\x80", "x\xC3\xA9", "\xC3\xA9n"};
    // A multi-byte code point after 0 to 17 bytes of text, a run of 0 to 17 bytes that cannot match,
    // a near miss, then nothing, the needle, or another near miss and the needle.
    for (size_t lead = 0; lead < 18; ++lead) {
        for (const std::string& m : multiByte) {
            for (size_t gap = 0; gap < 18; ++gap) {
                const std::string head = filler.substr(0, lead) + m + std::string(gap, 'z') + "n";
                for (const std::string& needle : needles) {
                    for (const std::string& tail : {std::string(), needle, "n" + m + needle})
                        check(head + tail, needle);
                }
            }
        }
    }

    // Long texts: the match lies beyond the first blocks the terminator is looked for in, or the text
    // ends one byte past such a block.
    for (size_t length : {63, 64, 65, 127, 128, 129, 4095, 4096, 4097, 9000}) {
        std::string text;
        while (text.size() < length) text += filler;
        text.resize(length);
        for (const std::string& m : multiByte) {
            for (const std::string& needle : {m + "ne", std::string("ne"), std::string("nez")})
                check(text + m + "ne", needle);
        }
    }

    // Sequences are decoded without validation: an overlong form can decode to an ASCII code point and
    // a stray continuation byte or a lead of 0xF8 and up to the code point of another lead, so such a
    // sequence can start or continue a match and may not be stepped over.
    struct Overlong {
        std::string text;
        const char* needle;
        int32_t position;
    };
    const Overlong overlong[] = {
        {"a\xC1\xA2", "ab", 1},
        {"xxxxxxxxxxxa\xC1\xA2", "ab", 12},
        {"zzzzzzzzz\xC1\xA1" "b", "ab", 10},
        {"zzzzzzzzzzzzzzzzzzz\xC1\xA1", "a", 20},
        {"zzzzzzzzzzzzzzzzzab\xC1", "abc", 0},
        {"zzzzzzzzzzzzzzzzzzz\xE0\x81\xA1", "a", 20},
        {"zzzzzzzzz\x83\xA9", "\xC3\xA9", 10},
        {"zzzzzzzzz\xF8\x80\x80\xC3\xA9", "\xE8\x80\x80", 10},
        {"zzzzzzzzz\xC3\xA8\xC3\xA9", "\xC3\xA9", 11},
    };
    for (const Overlong& k : overlong) {
        SCOPED_TRACE(k.text);
        ExactText exact(k.text);
        EXPECT_EQ(Utf8_Find(exact.get(), k.needle), k.position);
    }
}

// Well-formed UTF-8 at the edges of each sequence length; the size, not a terminator, ends the text.
TEST(Utf8, WellFormedTextAtTheEdgesOfEachForm) {
    struct Case {
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},          // a zero byte is a character
        {"\x7F", true},
        {"\xC2\x80", true},                      // U+0080, the first two-byte form
        {"\xDF\xBF", true},                      // U+07FF
        {"\xE0\xA0\x80", true},                  // U+0800
        {"\xED\x9F\xBF", true},                  // U+D7FF, below the surrogates
        {"\xEE\x80\x80", true},                  // U+E000, above them
        {"\xF0\x90\x80\x80", true},              // U+10000
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF, the last
        {"\xC0\x80", false},                     // overlong forms
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},                 // U+D800
        {"\xED\xBF\xBF", false},                 // U+DFFF
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                         // a continuation byte alone
        {"a\xC3", false},                        // cut short by the end
        {"\xE2\x82", false},
        {"\xC3\x28", false},                     // a lead without its continuation
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8_IsWellFormed(c.text.data(), c.text.size()), c.wellFormed) << c.text;
    // The size ends the text: a cut sequence within a longer buffer is refused.
    const char euro[] = "\xE2\x82\xAC";
    EXPECT_TRUE(Utf8_IsWellFormed(euro, 3));
    EXPECT_FALSE(Utf8_IsWellFormed(euro, 2));
}

// A cut keeps whole sequences: one that would end inside a sequence ends before it.
TEST(Utf8Test, CutLengthEndsBetweenSequences) {
    struct Case {
        std::string text;
        size_t most;
        size_t cut;
    };
    const Case cases[] = {
        {"abc", 5, 3},                        // short enough: all of it
        {"abcdef", 4, 4},
        {"ab\xE2\x82\xAC" "cd", 5, 5},       // the euro sign whole
        {"ab\xE2\x82\xAC" "cd", 4, 2},       // would cut it after two of its three bytes
        {"ab\xE2\x82\xAC" "cd", 3, 2},
        {"\xF0\x9F\x98\x80x", 3, 0},          // a four-byte sequence cut anywhere: nothing of it
        {"\xF0\x9F\x98\x80x", 4, 4},
        {"a\x80\x80\x80\x80\x80", 5, 5},     // stray continuation bytes: cut where it falls
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8_CutLength(c.text.data(), c.text.size(), c.most), c.cut) << c.text << " " << c.most;
}

} // namespace
