#include "engine/core/ref_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/memory_manager.h"
#include "tests/support/comma_locale.h"

namespace {

// Texts longer than the largest pool cell come from the heap in every build, so the memory manager's
// heap totals show when they are allocated and freed.
std::string LongText(char fill) { return std::string(1000, fill); }

// ---------------------------------------------------------------------------------------------------
// Records

TEST(RefStringTest, CreateCopiesTheTextWithCountOne) {
    char source[] = "caption";
    RefString* record = RefString::Create(source);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->length, 7);
    ASSERT_NE(record->text, nullptr);
    EXPECT_NE(record->text, source);
    source[0] = 'X'; // the record keeps its own copy
    EXPECT_STREQ(record->text, "caption");
    record->Unref();
}

TEST(RefStringTest, CreateFromNullHoldsAbsentText) {
    RefString* record = RefString::Create(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text, nullptr);
    EXPECT_EQ(record->length, 0);
    EXPECT_EQ(record->count, 1);
    RefString_Release(record);
}

TEST(RefStringTest, TextIsFreedExactlyAtTheLastUnref) {
    const std::string text = LongText('q');
    const MemoryTotals before = MemoryManager_GetTotals();
    RefString* record = RefString::Create(text.c_str());
    const MemoryTotals created = MemoryManager_GetTotals();
    ASSERT_GE(created.heapBytesInUse - before.heapBytesInUse, static_cast<int64_t>(text.size() + 1));

    record->count += 2; // two more holders
    record->Unref();
    record->Unref();
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, created.heapBytesInUse);
    EXPECT_STREQ(record->text, text.c_str());

    record->Unref();
    EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(MemoryManager_GetTotals().heapBlocks, before.heapBlocks);
}

// Threads dropping every reference of one record at once, the last included, free it exactly once:
// a lost release would leave its text allocated, a doubled one would free it early.
TEST(RefStringTest, ConcurrentReleasesFreeTheRecordOnce) {
    constexpr int kThreads = 4;
    constexpr int kReleasesEach = 2000;
    const std::string text = LongText('r');
    const MemoryTotals before = MemoryManager_GetTotals();
    RefString* record = RefString::Create(text.c_str());
    record->count = kThreads * kReleasesEach; // the holders, all taken on this thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([record, &text] {
            for (int i = 0; i < kReleasesEach; ++i) {
                EXPECT_EQ(record->text[0], text[0]); // this thread still holds a reference
                record->Unref();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(MemoryManager_GetTotals().heapBlocks, before.heapBlocks);
}

TEST(RefStringTest, JoinPastTheLengthRangeHoldsAbsentText) {
    // Records that claim lengths whose sum is beyond a 32-bit count (their texts are short: a join that
    // went on to copy would read past them). The sum taken in 32 bits would wrap to a small or
    // negative length.
    char shortText[] = "ab";
    const struct {
        int32_t a;
        int32_t b;
    } cases[] = {
        {INT32_MAX, 1},
        {INT32_MAX, INT32_MAX},
        {INT32_MAX - 1, INT32_MAX - 1},
        {1 << 30, 1 << 30},
    };
    for (const auto& c : cases) {
        RefString a{shortText, 1, c.a, 0, 0};
        RefString b{shortText, 1, c.b, 0, 0};
        RefString* joined = RefString::Join(&a, &b);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->text, nullptr) << c.a << " + " << c.b;
        EXPECT_EQ(joined->length, 0);
        joined->Unref();
    }
    // Within the range the texts are joined.
    RefString a{shortText, 1, 2, 0, 0};
    RefString* joined = RefString::Join(&a, &a);
    EXPECT_STREQ(joined->text, "abab");
    EXPECT_EQ(joined->length, 4);
    joined->Unref();
}

TEST(RefStringTest, ReleaseIgnoresNull) { RefString_Release(nullptr); }

TEST(RefStringTest, ReleaseRunsInsideWorkThatHoldsTheReferenceLock) {
    // The collector's deferred releases hold the lock while they release; the lock is recursive.
    RefString* record = RefString::Create("held");
    MemoryManager_Lock();
    RefString_Release(record);
    MemoryManager_Unlock();
}

// ---------------------------------------------------------------------------------------------------
// Text helpers

TEST(StringHelpersTest, DuplicateMakesAnIndependentCopy) {
    struct Case {
        const char* text;
        bool expectNull;
        int32_t length;
    };
    const Case cases[] = {
        {nullptr, true, 0},
        {"", false, 0},
        {"hello", false, 5},
        {"h\xC3\xA9llo", false, 6}, // UTF-8 bytes, not characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        int32_t length = -1;
        char* copy = String_DuplicateWithLength(c.text, &length);
        char* plain = String_Duplicate(c.text);
        EXPECT_EQ(length, c.length);
        if (c.expectNull) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(plain, nullptr);
        } else {
            ASSERT_NE(copy, nullptr);
            ASSERT_NE(plain, nullptr);
            EXPECT_NE(copy, c.text);
            EXPECT_NE(plain, copy);
            EXPECT_STREQ(copy, c.text);
            EXPECT_STREQ(plain, c.text);
        }
        MemoryManager_Free(copy);
        MemoryManager_Free(plain);
    }
}

TEST(StringHelpersTest, ConcatJoinsPresentTexts) {
    struct Case {
        const char* a;
        const char* b;
        const char* expected; // null: null result
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr}, {nullptr, "ab", "ab"}, {"ab", nullptr, "ab"},
        {"ab", "cd", "abcd"},        {"", "", ""},          {"", "x", "x"},
        {"player_", "score", "player_score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " + " + (c.b ? c.b : "(null)"));
        char* joined = String_Concat(c.a, c.b);
        if (!c.expected) {
            EXPECT_EQ(joined, nullptr);
            continue;
        }
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, c.expected);
        // Always a new text that the caller owns, even when only one side is present.
        EXPECT_NE(joined, c.a);
        EXPECT_NE(joined, c.b);
        MemoryManager_Free(joined);
    }
}

TEST(StringHelpersTest, ConcatOfLongTextsKeepsEveryByte) {
    const std::string a = LongText('a');
    const std::string b = LongText('b');
    char* joined = String_Concat(a.c_str(), b.c_str());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::string(joined), a + b);
    MemoryManager_Free(joined);
}

TEST(StringHelpersTest, LengthBoundedStopsAtNulOrBound) {
    struct Case {
        const char* bytes;
        size_t n;
        size_t expected;
    };
    static const char kNoNul[4] = {'a', 'b', 'c', 'd'};
    const Case cases[] = {
        {kNoNul, 4, 4},   // no NUL within the bound: the bound, and nothing past it is read
        {kNoNul, 2, 2},   {"ab\0cd", 5, 2}, {"abc", 3, 3},
        {"abc", 4, 3},    {"", 8, 0},       {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(String_LengthBounded(c.bytes, c.n), c.expected);
    }
}

TEST(StringHelpersTest, EmptyTextIsOneSharedEmptyText) {
    const char* empty = String_Empty();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(String_Empty(), empty);
}

// ---------------------------------------------------------------------------------------------------
// Parsers

TEST(StringParseTest, ParseBool) {
    struct Case {
        const char* text;
        bool ok;
        bool value; // when ok
    };
    const Case cases[] = {
        {"TRUE", true, true},   {"true", true, true},    {"tRuE", true, true},   {"false", true, false},
        {"FALSE", true, false}, {"0.7", true, true},     {"0.5", true, false},   {"0.51", true, true},
        {"1", true, true},      {"-3", true, false},     {"  2", true, true},    {"1abc", true, true},
        {"yes", false, false},  {"", false, false},      {"   ", false, false},  {"true ", false, false},
        {" true", false, false}, {"truex", false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        for (bool initial : {false, true}) {
            bool out = initial;
            EXPECT_EQ(String_ParseBool(c.text, &out), c.ok);
            EXPECT_EQ(out, c.ok ? c.value : initial) << "out must be unchanged on failure";
        }
    }
}

TEST(StringParseTest, ParseNumbers) {
    struct Case {
        const char* text;
        bool ok; // the same for all three parsers: any character consumed
        double real;
        int32_t i32;
        int64_t i64;
    };
    const Case cases[] = {
        {"12abc", true, 12.0, 12, 12},
        {"abc", false, 0, 0, 0},
        {"  42", true, 42.0, 42, 42},
        {"\t\n-17", true, -17.0, -17, -17},
        {"+5", true, 5.0, 5, 5},
        {"0.7", true, 0.7, 0, 0},
        {"1e3", true, 1000.0, 1, 1},
        {"0x1A", true, 26.0, 0, 0}, // the integer parsers are base 10
        {"010", true, 10.0, 10, 10}, // no octal
        {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
        {"-", false, 0, 0, 0},
        {nullptr, false, 0, 0, 0},
        // Out of range: the integer parsers saturate.
        {"99999999999", true, 99999999999.0, INT32_MAX, 99999999999LL},
        {"-99999999999", true, -99999999999.0, INT32_MIN, -99999999999LL},
        {"2147483647", true, 2147483647.0, INT32_MAX, 2147483647LL},
        {"-2147483648", true, -2147483648.0, INT32_MIN, -2147483648LL},
        {"2147483648", true, 2147483648.0, INT32_MAX, 2147483648LL},
        {"9223372036854775807", true, 9223372036854775807.0, INT32_MAX, INT64_MAX},
        {"9223372036854775808", true, 9223372036854775808.0, INT32_MAX, INT64_MAX},
        {"-9223372036854775809", true, -9223372036854775809.0, INT32_MIN, INT64_MIN},
    };
    constexpr double kUnchangedReal = -123.25;
    constexpr int32_t kUnchanged32 = -77;
    constexpr int64_t kUnchanged64 = -7777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        double real = kUnchangedReal;
        int32_t i32 = kUnchanged32;
        int64_t i64 = kUnchanged64;
        EXPECT_EQ(String_ParseReal(c.text, &real), c.ok);
        EXPECT_EQ(String_ParseInt32(c.text, &i32), c.ok);
        EXPECT_EQ(String_ParseInt64(c.text, &i64), c.ok);
        EXPECT_DOUBLE_EQ(real, c.ok ? c.real : kUnchangedReal);
        EXPECT_EQ(i32, c.ok ? c.i32 : kUnchanged32);
        EXPECT_EQ(i64, c.ok ? c.i64 : kUnchanged64);
    }
}

TEST(StringParseTest, ParseRealReadsSpecialForms) {
    double value = 0;
    ASSERT_TRUE(String_ParseReal("inf", &value));
    EXPECT_TRUE(std::isinf(value) && value > 0);
    ASSERT_TRUE(String_ParseReal("-Infinity", &value));
    EXPECT_TRUE(std::isinf(value) && value < 0);
    ASSERT_TRUE(String_ParseReal("nan", &value));
    EXPECT_TRUE(std::isnan(value));
    bool flag = true;
    ASSERT_TRUE(String_ParseBool("nan", &flag));
    EXPECT_FALSE(flag);
}

// The parsers read '.' as the decimal point whatever the process locale says.
TEST(StringParseTest, ParsersIgnoreTheProcessLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made (localedef missing)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.5);
    ASSERT_STREQ(probe, "0,50") << "the locale is in force";

    // Read everything while the comma locale is active, restore the locale, then check.
    double point = 0;
    double comma = 0;
    bool flag = false;
    const bool pointOk = String_ParseReal("0.75", &point);
    const bool commaOk = String_ParseReal("2,5", &comma);
    const bool flagOk = String_ParseBool("0.7", &flag); // 0.7 read as 0 would give false
    locale.Restore();

    EXPECT_TRUE(pointOk);
    EXPECT_DOUBLE_EQ(point, 0.75);
    EXPECT_TRUE(commaOk);
    EXPECT_DOUBLE_EQ(comma, 2.0) << "a comma ends the number";
    EXPECT_TRUE(flagOk);
    EXPECT_TRUE(flag);
}

} // namespace
