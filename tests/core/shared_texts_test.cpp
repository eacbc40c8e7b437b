#include "engine/core/shared_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace {

// A record of a text that the test holds (released by the fixture).
class SharedTexts : public ::testing::Test {
protected:
    RefString* Record(const char* text) {
        RefString* record = RefString::Create(text);
        held.push_back(record);
        return record;
    }
    RefString* Join(const RefString* a, const RefString* b) {
        RefString* joined = SharedText_Join(a, b);
        held.push_back(joined);
        return joined;
    }
    void ReleaseHeld() {
        for (RefString* record : held) RefString_Release(record);
        held.clear();
    }
    void TearDown() override {
        ReleaseHeld();
        SharedText_ReleaseUnheld();
    }
    std::vector<RefString*> held;
};

TEST_F(SharedTexts, EqualShortJoinsShareOneRecordAndOthersDoNot) {
    const std::string longest(kSharedTextMaxLength - 1, 'k');
    const struct {
        const char* a1;
        const char* b1;
        const char* a2;
        const char* b2;
        bool shared;
    } rows[] = {
        {"w5", "-3", "w5-", "3", true},          // the same text from other pieces
        {"", "key", "ke", "y", true},            // an empty piece
        {"v5", "-3", "v5", "-4", false},         // texts of one length that differ
        {"ab", "c", "a", "bcd", false},          // one text the start of the other
        {longest.c_str(), "x", longest.c_str(), "x", true},  // the longest text kept
        {longest.c_str(), "xy", longest.c_str(), "xy", false}, // one byte longer: new records
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a1) + "+" + row.b1 + " / " + row.a2 + "+" + row.b2);
        RefString* first = Join(Record(row.a1), Record(row.b1));
        RefString* second = Join(Record(row.a2), Record(row.b2));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, row.shared);
        EXPECT_EQ(std::string(first->text), std::string(row.a1) + row.b1);
        EXPECT_EQ(first->length, static_cast<int32_t>(std::strlen(first->text)));
        EXPECT_EQ(std::string(second->text), std::string(row.a2) + row.b2);
        // Each join's holder, and the table for a kept record.
        const bool kept = first->length <= kSharedTextMaxLength;
        EXPECT_EQ(first->count, (row.shared ? 2 : 1) + (kept ? 1 : 0));
    }
}

TEST_F(SharedTexts, OnlyTwoKeptRecordsAreKnownApart) {
    RefString* k1 = Join(Record("k"), Record("1"));
    RefString* k2 = Join(Record("k"), Record("2"));
    RefString* plain = Record("k1");
    RefString* longText = Join(Record(std::string(kSharedTextMaxLength, 'x').c_str()), Record("y"));
    const struct {
        const RefString* a;
        const RefString* b;
        bool apart;
    } rows[] = {
        {k1, k2, true},  {k2, k1, true},        {k1, k1, false},      {k1, plain, false},
        {plain, k2, false}, {k1, longText, false}, {k1, nullptr, false}, {nullptr, nullptr, false},
    };
    for (const auto& row : rows) EXPECT_EQ(SharedText_KeptApart(row.a, row.b), row.apart);
}

TEST_F(SharedTexts, AbsentTextsJoinAsRefStringJoins) {
    RefString* absent = Record(nullptr);
    RefString* both = Join(absent, nullptr);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->text, nullptr);
    EXPECT_EQ(both->length, 0);
    RefString* one = Join(nullptr, Record("solo"));
    RefString* again = Join(absent, Record("solo"));
    EXPECT_STREQ(one->text, "solo");
    EXPECT_EQ(one, again);
}

TEST_F(SharedTexts, RecordsOnlyTheTableHoldsAreReleasedAndHeldOnesStayFound) {
    // Enough texts to rebuild the table several times, every other one still held by the test.
    SharedText_ReleaseUnheld();
    const int32_t keptBefore = SharedText_KeptCount();
    RefString* prefix = Record("t");
    std::vector<RefString*> kept;
    for (int i = 0; i < 5000; ++i) {
        RefString* number = RefString::Create(std::to_string(i).c_str());
        RefString* joined = SharedText_Join(prefix, number);
        number->Unref();
        if (i % 2 == 0) {
            kept.push_back(joined);
        } else {
            joined->Unref();
        }
    }
    SharedText_ReleaseUnheld();
    EXPECT_EQ(SharedText_KeptCount(), keptBefore + 2500);
    for (int i = 0; i < 5000; i += 2) {
        RefString* number = RefString::Create(std::to_string(i).c_str());
        RefString* joined = SharedText_Join(prefix, number);
        number->Unref();
        EXPECT_EQ(joined, kept[static_cast<size_t>(i / 2)]) << i;
        EXPECT_EQ(std::string(joined->text), "t" + std::to_string(i));
        EXPECT_EQ(joined->count, 3); // the test twice and the table
        joined->Unref();
    }
    for (RefString* record : kept) record->Unref();
    SharedText_ReleaseUnheld();
    EXPECT_EQ(SharedText_KeptCount(), keptBefore);
}

TEST_F(SharedTexts, AKeptTextHeldByValuesGoesOnlyWhenTheTableIsTheLastHolder) {
    // Values release their references one way (on the main thread), other holders another; either
    // order leaves the text readable until the table, the last holder, lets it go.
    for (const bool valuesFirst : {true, false}) {
        SCOPED_TRACE(valuesFirst ? "values first" : "record holder first");
        SharedText_ReleaseUnheld();
        const int32_t keptBefore = SharedText_KeptCount();
        RefString* prefix = RefString::Create("held-");
        RefString* suffix = RefString::Create("text");
        RefString* joined = SharedText_Join(prefix, suffix);
        prefix->Unref();
        suffix->Unref();
        ASSERT_NE(joined, nullptr);
        RValue values[3];
        RValue source{};
        source.str = joined;
        source.kind = VALUE_STRING;
        for (RValue& value : values) RValue_Copy(&value, &source);
        EXPECT_EQ(joined->count, 5); // this test, three values, the table
        const auto releaseValues = [&] {
            for (RValue& value : values) RValue_FreeToUndefined(&value);
        };
        if (valuesFirst) releaseValues();
        joined->Unref();
        if (!valuesFirst) {
            SharedText_ReleaseUnheld(); // the values still hold it: kept
            EXPECT_STREQ(RValue_GetCString(&values[0]), "held-text");
            releaseValues();
        }
        EXPECT_EQ(joined->count, 1);
        EXPECT_STREQ(joined->text, "held-text");
        SharedText_ReleaseUnheld();
        EXPECT_EQ(SharedText_KeptCount(), keptBefore);
    }
}

} // namespace
