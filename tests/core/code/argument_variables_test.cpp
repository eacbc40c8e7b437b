/*
 * Exercises the built-in variables through which script code reaches the arguments of the running
 * call, together with a few constant ones such as debug_mode and NaN. An ArgumentArea plays the
 * part of a call's values, and a CurrentArgumentsScope makes it the current one; reads and writes
 * then go by variable name through the built-in variable table. Two limits matter throughout: the
 * number of arguments passed, which bounds reads, and the capacity of the padded area, which
 * bounds writes. Reference counts on strings show whether getters share and release values
 * correctly.
 */
#include "engine/core/code/argument_variables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_file_header.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/support/error_of.h"

namespace {

// Shared by reads past the passed count and writes past the capacity.
constexpr const char* kNotProvided = "illegal access of argument, argument is not provided to script";

// A value that is released when it goes.
struct Held {
    // Getters release whatever the output holds before they store, so it has to start as a valid
    // value; undefined owns nothing.
    Held() { RValue_SetUndefinedRaw(&v); }
    ~Held() { v.Free(); }
    // A copy would own the same reference and free it a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    RValue v;
};

// A call's argument area: `count` arguments passed, padded with undefined to `capacity` values.
class ArgumentArea {
public:
    // Takes over the passed values' references. The count is recorded before padding: two values
    // with capacity 4 give a count of 2 and a size of 4. The capacity must not be less than the
    // number passed, since resize would then drop values without freeing them.
    ArgumentArea(std::vector<RValue> passed, int32_t capacity) : m_values(std::move(passed)) {
        m_count = static_cast<int32_t>(m_values.size());
        m_values.resize(static_cast<size_t>(capacity), RValue_MakeUndefined());
    }
    ~ArgumentArea() {
        for (RValue& v : m_values) v.Free();
    }
    ArgumentArea(const ArgumentArea&) = delete;
    ArgumentArea& operator=(const ArgumentArea&) = delete;

    RValue* data() { return m_values.data(); }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return static_cast<int32_t>(m_values.size()); }
    RValue& operator[](size_t i) { return m_values[i]; }

private:
    std::vector<RValue> m_values;
    int32_t m_count = 0;
};

// The result carries one reference, which the receiver has to free or hand to an ArgumentArea.
RValue String(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    return v;
}

class ArgumentVariables : public ::testing::Test {
protected:
    // The variables must be registered before any look-up by name. The current arguments, the
    // relative flag and the debugger flag are global, so they are put to known values here and
    // again in TearDown.
    void SetUp() override {
        Variable_BuiltIn_Init();
        Argument_SetCurrent(nullptr, 0);
        Argument_SetRelative(false);
        GameHeader_SetDebuggerDisabled(false);
    }
    void TearDown() override {
        Argument_SetCurrent(nullptr, 0);
        Argument_SetRelative(false);
        GameHeader_SetDebuggerDisabled(false);
    }

    static int32_t Id(const char* name) {
        const int32_t id = Variable_BuiltIn_Find(name);
        // A non-fatal check, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Reads a variable into `out` and returns the getter's result.
    static bool Read(const char* name, RValue* out, int32_t arrayIndex = kNoIndex) {
        return Variable_BuiltIn_Get(nullptr, Id(name), arrayIndex, out);
    }
    // The setter takes its own reference to what it stores, so the caller still has to free a
    // string it passes.
    static bool Write(const char* name, const RValue& value, int32_t arrayIndex = kNoIndex) {
        return Variable_BuiltIn_Set(nullptr, Id(name), arrayIndex, &value);
    }
};

// Numbered variables are lenient: a number past the passed count reads as undefined and raises
// nothing, whether or not the padded area reaches that far.
TEST_F(ArgumentVariables, NumberedVariablesReadTheCallsArgumentsAndUndefinedBeyond) {
    ArgumentArea area({RValue_MakeReal(10), String("two")}, 4);
    CurrentArgumentsScope call(area.data(), area.count(), area.capacity());

    Held out;
    EXPECT_TRUE(Read("argument0", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 10);

    EXPECT_TRUE(Read("argument1", &out.v));
    ASSERT_EQ(out.v.Kind(), VALUE_STRING);
    // The getter shares the string record instead of copying the text, so the count becomes 2: one
    // for the area and one for the output.
    EXPECT_EQ(out.v.str, area[1].str);
    EXPECT_EQ(area[1].str->count, 2);

    // Beyond the passed count: undefined, even inside the padded area; the held string was released.
    for (const char* name : {"argument2", "argument3", "argument15"}) {
        // Gives the output another kind first, so the undefined seen afterwards must come from
        // this read.
        RValue_SetReal(&out.v, 1);
        EXPECT_TRUE(Read(name, &out.v)) << name;
        EXPECT_EQ(out.v.Kind(), VALUE_UNDEFINED) << name;
    }
    EXPECT_EQ(area[1].str->count, 1);

    EXPECT_TRUE(Read("argument_count", &out.v));
    EXPECT_EQ(out.v.real, 2);
}

// Unlike argument0 and its siblings, the indexed form raises when the argument was not passed.
TEST_F(ArgumentVariables, ArgumentIndexesTheCallsArgumentsAndRaisesOutsideThem) {
    ArgumentArea area({RValue_MakeReal(10), String("two")}, 3);
    CurrentArgumentsScope call(area.data(), area.count(), area.capacity());

    Held out;
    EXPECT_TRUE(Read("argument", &out.v, 1));
    ASSERT_EQ(out.v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&out.v), "two");
    EXPECT_EQ(area[1].str->count, 2);
    EXPECT_TRUE(Read("argument", &out.v, 0));
    EXPECT_EQ(out.v.real, 10);
    EXPECT_EQ(area[1].str->count, 1);

    // Index 2 lies inside the capacity of 3 but past the two arguments passed, so it raises too:
    // the padding does not count for reads.
    for (int32_t index : {2, -1, kNoIndex}) {
        EXPECT_EQ(ErrorOf([&] { Read("argument", &out.v, index); }), kNotProvided) << index;
    }
}

// With no current area, the two read forms keep their difference, undefined against an error, and
// a write raises even for argument 0.
TEST_F(ArgumentVariables, WithoutACallThereAreNoArguments) {
    Held out;
    EXPECT_TRUE(Read("argument0", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Read("argument_count", &out.v));
    EXPECT_EQ(out.v.real, 0);
    EXPECT_EQ(ErrorOf([&] { Read("argument", &out.v, 0); }), kNotProvided);
    EXPECT_EQ(ErrorOf([&] { Write("argument0", RValue_MakeReal(1)); }), kNotProvided);
}

// An index on a numbered variable selects an element of the array held in that argument, while an
// index on the plain one selects the argument itself.
TEST_F(ArgumentVariables, NumberedVariablesApplyTheArrayIndexToTheArgument) {
    Held array;
    // Fills the array with 5, 6 and 7, so element 2 reads as 7 below.
    for (int i = 0; i < 3; ++i) {
        const RValue item = RValue_MakeReal(5 + i);
        RValue_SetElement(&array.v, &item, nullptr, i);
    }
    std::vector<RValue> passed(1);
    // The area gets its own reference, because it and the Held array each free theirs at the end.
    RValue_Copy(&passed[0], &array.v);
    ArgumentArea area(std::move(passed), 1);
    // The capacity is left out here, and the area holds exactly the one value passed.
    CurrentArgumentsScope call(area.data(), area.count());

    Held out;
    EXPECT_TRUE(Read("argument0", &out.v, 2));
    EXPECT_EQ(out.v.real, 7);
    // An element outside the array is reported as a failed read.
    EXPECT_FALSE(Read("argument0", &out.v, 5));

    const RValue nine = RValue_MakeReal(9);
    EXPECT_TRUE(Write("argument0", nine, 1));
    EXPECT_TRUE(Read("argument0", &out.v, 1));
    EXPECT_EQ(out.v.real, 9);
}

TEST_F(ArgumentVariables, WritesStoreIntoTheCallsArguments) {
    ArgumentArea area({RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3)}, 3);
    CurrentArgumentsScope call(area.data(), area.count());

    EXPECT_TRUE(Write("argument2", RValue_MakeReal(30)));
    EXPECT_EQ(area[2].real, 30);

    RValue text = String("one");
    EXPECT_TRUE(Write("argument", text, 1));
    // Freed before the check on purpose: the area can still show "one" only if the write took a
    // reference of its own.
    text.Free();
    ASSERT_EQ(area[1].Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&area[1]), "one");

    // An index outside 0..15 writes argument 0.
    EXPECT_TRUE(Write("argument", RValue_MakeReal(100), 16));
    EXPECT_EQ(area[0].real, 100);
    EXPECT_TRUE(Write("argument", RValue_MakeReal(101), kNoIndex));
    EXPECT_EQ(area[0].real, 101);
}

// Writes are bounded by the capacity, not by the passed count. With two passed and room for four,
// arguments 2 and 3 can be written while argument 4 raises.
TEST_F(ArgumentVariables, WritesBeyondTheArgumentAreaRaiseAndStoreNothing) {
    // Two arguments passed, padded to the code's four declared ones.
    ArgumentArea area({RValue_MakeReal(1), RValue_MakeReal(2)}, 4);
    CurrentArgumentsScope call(area.data(), area.count(), area.capacity());

    // Inside the padded area (a default parameter value) the write is kept.
    EXPECT_TRUE(Write("argument3", RValue_MakeReal(33)));
    EXPECT_EQ(area[3].real, 33);
    EXPECT_TRUE(Write("argument", RValue_MakeReal(22), 2));
    EXPECT_EQ(area[2].real, 22);

    EXPECT_EQ(ErrorOf([&] { Write("argument4", RValue_MakeReal(4)); }), kNotProvided);
    EXPECT_EQ(ErrorOf([&] { Write("argument15", RValue_MakeReal(4)); }), kNotProvided);
    // Index 5 is within 0..15, so it is not redirected to argument 0; it is past the capacity and
    // raises.
    EXPECT_EQ(ErrorOf([&] { Write("argument", RValue_MakeReal(4), 5); }), kNotProvided);

    // With errors suppressed the refused write reports false, and the values checked afterwards
    // show that nothing was stored elsewhere.
    ErrorSuppressionScope quiet;
    EXPECT_FALSE(Write("argument9", RValue_MakeReal(4)));
    g_ErrorPending = false;
    EXPECT_EQ(area[0].real, 1);
    EXPECT_EQ(area[1].real, 2);
}

// The inner scope is left by an exception, so this depends on its destructor restoring the outer
// area, count and capacity while the stack unwinds.
TEST_F(ArgumentVariables, ArgumentScopesNestAndRestoreOnExceptions) {
    ArgumentArea outer({RValue_MakeReal(1)}, 1);
    ArgumentArea inner({RValue_MakeReal(2), RValue_MakeReal(3)}, 5);
    CurrentArgumentsScope outerCall(outer.data(), outer.count());
    EXPECT_EQ(ErrorOf([&] {
                  CurrentArgumentsScope innerCall(inner.data(), inner.count(), inner.capacity());
                  EXPECT_EQ(Argument_GetCurrentCount(), 2);
                  EXPECT_EQ(Argument_GetCurrentCapacity(), 5);
                  Held out;
                  // Two were passed, so index 2 raises although the inner capacity is 5.
                  Read("argument", &out.v, 2);
              }),
              kNotProvided);
    EXPECT_EQ(Argument_GetCurrentArea(), outer.data());
    EXPECT_EQ(Argument_GetCurrentCount(), 1);
    // The outer scope was given no capacity, and it equals the count of 1.
    EXPECT_EQ(Argument_GetCurrentCapacity(), 1);
}

TEST_F(ArgumentVariables, ConstantVariables) {
    Held out;
    EXPECT_TRUE(Read("argument_relative", &out.v));
    EXPECT_EQ(out.v.real, 0);
    Argument_SetRelative(true);
    EXPECT_TRUE(Read("argument_relative", &out.v));
    EXPECT_EQ(out.v.real, 1);

    EXPECT_TRUE(Read("debug_mode", &out.v));
    // The variable is the opposite of the header's flag: 1 while the debugger is not disabled.
    EXPECT_EQ(out.v.real, 1);
    GameHeader_SetDebuggerDisabled(true);
    EXPECT_TRUE(Read("debug_mode", &out.v));
    EXPECT_EQ(out.v.real, 0);

    EXPECT_TRUE(Read("pointer_invalid", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_PTR);
    // The invalid pointer has every bit set, which keeps it distinct from the null one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.v.ptr), UINTPTR_MAX);
    EXPECT_TRUE(Read("pointer_null", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_PTR);
    EXPECT_EQ(out.v.ptr, nullptr);
    EXPECT_TRUE(Read("undefined", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_UNDEFINED);

    EXPECT_TRUE(Read("NaN", &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_REAL);
    // Compared as bits because a NaN is unequal even to itself, and because the sign and payload
    // are to be fixed too. The next line checks that inequality.
    EXPECT_EQ(std::bit_cast<uint64_t>(out.v.real), 0xFFF8000000000000u);
    EXPECT_FALSE(out.v.real == out.v.real);
    EXPECT_TRUE(Read("infinity", &out.v));
    EXPECT_EQ(std::bit_cast<uint64_t>(out.v.real), 0x7FF0000000000000u);
    EXPECT_GT(out.v.real, DBL_MAX);
}

// A getter that stored its result without releasing the old one would leak a reference on every
// read, so each variable listed is read into an output that already holds a string.
TEST_F(ArgumentVariables, EveryGetterReleasesWhatOutHeld) {
    ArgumentArea area({RValue_MakeReal(1)}, 1);
    CurrentArgumentsScope call(area.data(), area.count());
    const struct {
        const char* name;
        int32_t arrayIndex;
    } cases[] = {
        {"argument_relative", kNoIndex}, {"argument", 0},      {"argument0", kNoIndex},
        {"argument5", kNoIndex},         {"argument_count", kNoIndex}, {"debug_mode", kNoIndex},
        {"pointer_invalid", kNoIndex},   {"pointer_null", kNoIndex},   {"undefined", kNoIndex},
        {"NaN", kNoIndex},               {"infinity", kNoIndex},
    };
    for (const auto& c : cases) {
        RValue out = String("held");
        RefString* record = out.str;
        // A second reference keeps the record alive after the read, so its count can still be
        // inspected: it goes from 2 to 1 when the getter releases exactly once.
        ++record->count;
        EXPECT_TRUE(Read(c.name, &out, c.arrayIndex)) << c.name;
        EXPECT_EQ(record->count, 1) << c.name;
        EXPECT_NE(out.Kind(), VALUE_STRING) << c.name;
        // Drops the test's own reference, the last one to the record.
        record->Unref();
        out.Free();
    }
}

} // namespace
