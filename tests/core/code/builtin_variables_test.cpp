/*
 * Exercises the table of built-in variables: how names map to indices and back, when the table
 * version moves, what happens at full capacity, and how reads and writes by index behave. The
 * table is shared by the whole process, so the fixture rebuilds it around each test that registers
 * names or empties it. Tests reach an entry by its index, found by name or counted from the first
 * global variable, and then go through the get and set calls. The last group needs no table: it
 * checks the helpers that turn a script value into an integer, a truth value or a valid array
 * index.
 */
#include "engine/core/code/builtin_variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/support/error_of.h"

namespace {

// Each test starts from the start-up table.
class BuiltinVariables : public ::testing::Test {
protected:
    // The setting is global and is saved first, so that TearDown can put back what the test run
    // started with. With message boxes off, the capacity test can read its error from stderr.
    void SetUp() override {
        m_savedNoBoxes = g_Settings.noMessageBoxes;
        g_Settings.noMessageBoxes = true;
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        // The rebuild drops names the test added and comes before the setting is restored, so it
        // still runs with message boxes off.
        Variable_BuiltIn_Init();
        g_Settings.noMessageBoxes = m_savedNoBoxes;
    }

private:
    bool m_savedNoBoxes = false;
};

// A getter that writes the three fields directly and releases nothing. It therefore relies on its
// caller having released whatever out held before, which
// GetCallsTheGetterAfterReleasingAndUnsettingOut checks.
bool GetSeven(PLObjectBase*, int32_t, RValue* out) {
    out->real = 7;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return true;
}

TEST_F(BuiltinVariables, TheArgumentFamilyOpensTheGlobalVariables) {
    // Indices are counted from here, so the test does not depend on how many variables come
    // earlier in the table. The count check below also proves that this family ends the table.
    const int32_t first = BuiltinVariable_FirstGlobal();
    const char* const expected[] = {
        "argument_relative", "argument",   "argument0",   "argument1",    "argument2",    "argument3",
        "argument4",         "argument5",  "argument6",   "argument7",    "argument8",    "argument9",
        "argument10",        "argument11", "argument12",  "argument13",   "argument14",   "argument15",
        "argument_count",    "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
        "infinity",
    };
    ASSERT_EQ(Variable_BuiltIn_GetCount(), first + static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
        const std::string name = expected[i];
        EXPECT_STREQ(Variable_BuiltIn_GetName(first + i), expected[i]);
        EXPECT_EQ(Variable_BuiltIn_Find(expected[i]), first + i);
        // Writable are "argument" and the numbered ones. The prefix has 8 characters, so name[8]
        // is the first one after it: '0' in "argument0", '_' in "argument_count". The prefix test
        // runs first and ensures that name[8] exists, if only as the terminating zero. The limit
        // of 10 characters fits "argument15".
        const bool writable = name == "argument" || (name.rfind("argument", 0) == 0 && name.size() <= 10 &&
                                                     std::isdigit(static_cast<unsigned char>(name[8])));
        EXPECT_EQ(Variable_BuiltIn_Data(first + i)->writable, writable ? 1 : 0) << name;
        // The flag and the setter have to agree: a read-only entry has no setter at all.
        EXPECT_EQ(Variable_BuiltIn_Data(first + i)->setter != nullptr, writable) << name;
    }
}

TEST_F(BuiltinVariables, LookupsAreExactAndNamesOfUnknownIndicesAreMarked) {
    EXPECT_EQ(Variable_BuiltIn_Find("Argument"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("nan"), -1);
    // The numbered names end at argument15, so this is the first one past them.
    EXPECT_EQ(Variable_BuiltIn_Find("argument16"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    // One index below the table, the first one past its end, and both sides of 10000. Name and
    // data lookups treat them alike, while Variable_BuiltIn_Get tells 9999 from 10000, as tests
    // further down show.
    for (int32_t index : {-1, Variable_BuiltIn_GetCount(), 9999, 10000}) {
        EXPECT_STREQ(Variable_BuiltIn_GetName(index), "<unknown built-in variable>") << index;
        EXPECT_EQ(Variable_BuiltIn_Data(index), nullptr);
    }
}

TEST_F(BuiltinVariables, ANameRegisteredTwiceIsFoundAtItsLaterIndex) {
    Variable_BuiltIn_Add("twice", GetSeven, nullptr);
    Variable_BuiltIn_Add("twice", GetSeven, nullptr);
    // The second registration is not merged with the first: it takes a new index at the end, and
    // the search prefers that one.
    EXPECT_EQ(Variable_BuiltIn_Find("twice"), Variable_BuiltIn_GetCount() - 1);
}

// An index found by name is good while the version is unchanged: every change that can move a name
// changes it, to a value it never had before.
TEST_F(BuiltinVariables, TheVersionChangesWheneverANameCanMove) {
    // Holds each version met so far, so a return to any older value is caught, not just a repeat
    // of the previous one.
    std::vector<uint32_t> seen{Variable_BuiltIn_TableVersion()};
    // The steps build on each other and must run in this order: the second one only moves the name
    // because the first one added it.
    const struct {
        const char* step;
        std::function<void()> change;
    } steps[] = {
        {"added", [] { Variable_BuiltIn_Add("moving", GetSeven, nullptr); }},
        {"registered again, found at its later index", [] { Variable_BuiltIn_Add("moving", GetSeven, nullptr); }},
        {"registered afresh", [] { Variable_BuiltIn_Init(); }},
        {"emptied", [] { Variable_BuiltIn_FreeAll(); }},
    };
    for (const auto& step : steps) {
        step.change();
        const uint32_t now = Variable_BuiltIn_TableVersion();
        // Zero is not used as a version, even once the table has been emptied.
        EXPECT_NE(now, 0u) << step.step;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), now), seen.end()) << step.step;
        seen.push_back(now);
        // Looking names up changes nothing.
        Variable_BuiltIn_Find("moving");
        EXPECT_EQ(Variable_BuiltIn_TableVersion(), now) << step.step;
    }
}

TEST_F(BuiltinVariables, TheFiveHundredFirstRegistrationIsDropped) {
    char name[32];
    while (Variable_BuiltIn_GetCount() < kBuiltinVariableCapacity) {
        // The number in the name is the count before the call, which is also the index the entry
        // gets. The last filler is thus filler_499 at index 499, and the table then holds 500.
        std::snprintf(name, sizeof(name), "filler_%d", Variable_BuiltIn_GetCount());
        Variable_BuiltIn_Add(name, GetSeven, nullptr);
    }
    EXPECT_EQ(Variable_BuiltIn_Find("filler_499"), 499);
    testing::internal::CaptureStderr();
    // A full table reports the error and leaves both the count and the names as they were.
    Variable_BuiltIn_Add("one_too_many", GetSeven, nullptr);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("INTERNAL ERROR: Adding too many variables"), std::string::npos) << shown;
    EXPECT_EQ(Variable_BuiltIn_GetCount(), kBuiltinVariableCapacity);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
}

TEST_F(BuiltinVariables, GetCallsTheGetterAfterReleasingAndUnsettingOut) {
    Variable_BuiltIn_Add("seven", GetSeven, nullptr);
    RValue out;
    RValue_InitString(&out, "held");
    RefString* record = out.str;
    // The extra reference keeps the record alive once Get has released the one in out, so its
    // count can still be read. It goes from 1 to 2 here, Get brings it back to 1, and the Unref at
    // the end gives up the last.
    ++record->count;
    EXPECT_TRUE(Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_Find("seven"), kNoIndex, &out));
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 7);
    record->Unref();
}

TEST_F(BuiltinVariables, IndicesThatAreNoBuiltinGiveFalseAndUnset) {
    // Negative indices and those from 10000 up are refused quietly: no error is raised, and the 1
    // placed in out beforehand must be gone.
    for (int32_t index : {-1, 10000, 100000}) {
        RValue out = RValue_MakeReal(1);
        EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, index, kNoIndex, &out)) << index;
        EXPECT_EQ(out.Kind(), VALUE_UNSET) << index;
    }
}

TEST_F(BuiltinVariables, IndicesBeyondTheTableRaiseInsteadOfReadingPastIt) {
    // From the current count up to 9999 an index counts as a built-in that does not exist, so both
    // reading and writing raise an error naming it.
    for (int32_t index : {Variable_BuiltIn_GetCount(), kBuiltinVariableCapacity, 9999}) {
        RValue out = RValue_MakeReal(1);
        EXPECT_EQ(ErrorOf([&] { Variable_BuiltIn_Get(nullptr, index, kNoIndex, &out); }),
                  "unknown built in variable index " + std::to_string(index));
        const RValue value = RValue_MakeReal(2);
        EXPECT_EQ(ErrorOf([&] { Variable_BuiltIn_Set(nullptr, index, kNoIndex, &value); }),
                  "unknown built in variable index " + std::to_string(index));
    }
    // With errors suppressed, the same bad index falls back to the quiet outcome: false and an
    // unset value.
    ErrorSuppressionScope quiet;
    RValue out = RValue_MakeReal(1);
    EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_GetCount(), kNoIndex, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    // The flag is global, so it is cleared here to keep a pending error from reaching later tests.
    g_ErrorPending = false;
}

TEST_F(BuiltinVariables, WritingAReadOnlyVariableRaises) {
    const RValue value = RValue_MakeReal(3);
    for (const char* name : {"argument_count", "NaN", "debug_mode"}) {
        EXPECT_EQ(ErrorOf([&] { Variable_BuiltIn_Set(nullptr, Variable_BuiltIn_Find(name), kNoIndex, &value); }),
                  std::string("unable to set built in variable ") + name + "\n");
    }
}

// Value reading of the setters.
struct ReadCase {
    double real;
    int32_t rounded;
    int32_t truncated;
    // True strictly above 0.5: 0.5 gives false, 0.7 gives true.
    bool aboveHalf;
    // Tests the rounded integer, not the real itself, so it can differ from aboveHalf for values
    // too large for an int32.
    bool roundsToOne;
};

TEST(BuiltinVariableValues, RoundingTruncationAndTruthTests) {
    // Halves round to the even neighbour: 2.5 to 2, 3.5 to 4, 0.5 to 0. Truncation goes towards
    // zero, so -1.7 gives -1. 1e20 does not fit and becomes INT32_MIN in both; it is above one
    // half, yet INT32_MIN is not one or more.
    const ReadCase cases[] = {
        {2.5, 2, 2, true, true},      {3.5, 4, 3, true, true},       {-2.5, -2, -2, false, false},
        {0.5, 0, 0, false, false},    {0.7, 1, 0, true, true},       {1.4, 1, 1, true, true},
        {-1.7, -2, -1, false, false}, {1e20, INT32_MIN, INT32_MIN, true, false},
    };
    for (const ReadCase& c : cases) {
        const RValue v = RValue_MakeReal(c.real);
        EXPECT_EQ(BuiltinVariable_ReadRounded(&v), c.rounded) << c.real;
        EXPECT_EQ(BuiltinVariable_ReadTruncated(&v), c.truncated) << c.real;
        EXPECT_EQ(BuiltinVariable_ReadAboveHalf(&v), c.aboveHalf) << c.real;
        EXPECT_EQ(BuiltinVariable_ReadRoundsToOneOrMore(&v), c.roundsToOne) << c.real;
    }
    // NaN converts to INT32_MIN just as an overflow does, and it is not above one half.
    const RValue nan = RValue_MakeReal(std::nan(""));
    EXPECT_EQ(BuiltinVariable_ReadRounded(&nan), INT32_MIN);
    EXPECT_FALSE(BuiltinVariable_ReadAboveHalf(&nan));
}

TEST(BuiltinVariableValues, OtherKindsAreReadAsReals) {
    RValue text;
    RValue_InitString(&text, "3");
    EXPECT_EQ(BuiltinVariable_ReadReal(&text), 3);
    RValue_SetString(&text, "abc");
    // Text that holds a number is converted, as "3" was above; other text raises an error instead
    // of reading as zero.
    EXPECT_EQ(ErrorOf([&] { BuiltinVariable_ReadRounded(&text); }), "unable to convert string \"abc\" to number");
    text.Free();
    const RValue i32 = RValue_MakeInt32(-4);
    EXPECT_EQ(BuiltinVariable_ReadRounded(&i32), -4);
}

TEST(BuiltinVariableValues, IndicesOutsideTheRangeBecomeZero) {
    const struct {
        int32_t index;
        int32_t count;
        int32_t clamped;
    } cases[] = {{0, 8, 0}, {7, 8, 7}, {8, 8, 0}, {9, 8, 0}, {-1, 8, 0}, {kNoIndex, 8, 0}, {11, 12, 11}, {12, 12, 0}};
    // An index outside 0 to count - 1 becomes 0, not the nearest end: 9 with a count of 8 gives 0,
    // not 7.
    for (const auto& c : cases) EXPECT_EQ(BuiltinVariable_ClampIndex(c.index, c.count), c.clamped) << c.index;
}

} // namespace
