// UTF-16 views of UTF-8 text: every code point through UTF-16 and back, surrogates, IndexOf and the
// unit reader.
#include "engine/core/script/utf16_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/rvalue.h"

namespace {

std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp <= 0x7F) {
        s += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string Back(const C_UTF16String& s, int32_t start, int32_t count) {
    RValue out = RValue_MakeUndefined();
    s.ToUTF8(&out, start, count);
    std::string text = RValue_GetCString(&out) ? RValue_GetCString(&out) : "";
    RValue_FreeToUndefined(&out);
    return text;
}

std::vector<uint16_t> Units(const C_UTF16String& s) { return {s.units, s.units + s.length}; }

TEST(Utf16Strings, EveryCodePointRoundTrips) {
    std::string text;
    std::vector<uint16_t> expected;
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue; // lone surrogates: below
        text += Utf8(cp);
        if (cp > 0xFFFF) {
            expected.push_back(static_cast<uint16_t>(((cp - 0x10000) >> 10) | 0xD800));
            expected.push_back(static_cast<uint16_t>((cp & 0x3FF) | 0xDC00));
        } else {
            expected.push_back(static_cast<uint16_t>(cp));
        }
    }
    C_UTF16String s(text.c_str());
    ASSERT_EQ(s.length, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(Units(s) == expected);
    EXPECT_TRUE(Back(s, 0, s.length) == text);
}

TEST(Utf16Strings, SurrogatesAndEdges) {
    struct Row {
        std::string text;
        std::vector<uint16_t> units;
        int32_t start, count;
        std::string back;
    };
    const Row rows[] = {
        {"A\xF0\x9F\x98\x80", {0x41, 0xD83D, 0xDE00}, 1, 2, "\xF0\x9F\x98\x80"},
        // A pair cut at its end: the high surrogate is written as its own code point.
        {"A\xF0\x9F\x98\x80", {0x41, 0xD83D, 0xDE00}, 0, 2, "A\xED\xA0\xBD"},
        // A lone low surrogate is its own code point.
        {"A\xF0\x9F\x98\x80", {0x41, 0xD83D, 0xDE00}, 2, 1, "\xED\xB8\x80"},
        // A lone high surrogate (three bytes) followed by another character: dropped.
        {"\xED\xA0\xBDZ", {0xD83D, 0x5A}, 0, 2, "Z"},
        // A lone high surrogate at the end of the text comes back as itself.
        {"\xED\xA0\xBD", {0xD83D}, 0, 1, "\xED\xA0\xBD"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", {0x41F, 0x440, 0x438}, 0, 3, "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"\x7F", {0x7F}, 0, 1, "\x7F"},
        {"", {}, 0, 0, ""},
        // A sequence cut short by the end decodes from the bytes present.
        {"a\xE2\x82", {0x61, 0x2080}, 0, 2, "a\xE2\x82\x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        C_UTF16String s(row.text.c_str());
        EXPECT_EQ(Units(s), row.units);
        EXPECT_EQ(Back(s, row.start, row.count), row.back);
    }
}

TEST(Utf16Strings, IndexOfAndUnitAt) {
    C_UTF16String hay("ab\xF0\x9F\x98\x80" "ab");
    const struct {
        const char* needle;
        int32_t start;
        int32_t expected;
    } rows[] = {{"ab", 0, 0}, {"ab", 1, 4}, {"b", 5, 5}, {"ab", 5, -1}, {"abc", 4, -1},
                {"", 10, 6},  {"", 2, 2},   {"x", 9, -1}, {"\xF0\x9F\x98\x80", 0, 2}};
    for (const auto& row : rows) EXPECT_EQ(hay.IndexOf(C_UTF16String(row.needle), row.start), row.expected) << row.needle;
    C_UTF16String four("abcd");
    EXPECT_EQ(four.IndexOf(C_UTF16String(""), 10), 4);

    RValue text;
    RValue_InitString(&text, "A\xF0\x9F\x98\x80" "b");
    const uint32_t units[] = {0x41, 0xD83D, 0xDE00, 0x62, 0, 0};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Utf8_UnitAt(&text, i), units[i]) << i;
    EXPECT_EQ(Utf8_UnitAt(&text, -1), 0u);
    RValue_FreeToUndefined(&text);

    const char* cyrillic = "\xD0\xB0\xD1\x8F";
    Utf8Cursor cursor{cyrillic, cyrillic};
    EXPECT_EQ(cursor.Next(), 0x430u);
    EXPECT_EQ(cursor.Next(), 0x44Fu);
    EXPECT_EQ(cursor.Next(), 0u);
    EXPECT_EQ(cursor.Next(), 0u);
}

} // namespace
