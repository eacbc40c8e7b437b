/*
 * Exercises the argument readers: functions that take an argument array and an index and return
 * that argument as a number, a boolean, a pointer or a text, or raise a script error. Most tests
 * build a value, place a copy at index 1 through the fixture, call a reader and compare either the
 * result or the error text. The messages name the current built-in, so the fixture keeps a made-up
 * one in force for the length of a test. Texts made from numbers live in scratch memory that
 * CallStack_Reset takes back, which is why the fixture resets it before and after.
 */
#include "engine/core/argument_readers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "tests/core/value_text_support.h"

namespace {

using namespace valuetext;

// Zero-initialises the whole entry and then fills in the name; snprintf cuts a name that is too
// long for the field and still terminates it.
BuiltinFunction NamedBuiltin(const char* name) {
    BuiltinFunction entry{};
    std::snprintf(entry.name, sizeof(entry.name), "%s", name);
    return entry;
}

// Readers take the argument array and an index; the tests put the value under test at index 1 so that
// the error texts show argument 2.
class ArgumentReaders : public ::testing::Test {
protected:
    // Scratch texts left by an earlier test would otherwise still occupy the call stack when this
    // one starts.
    void SetUp() override { CallStack_Reset(); }
    void TearDown() override { CallStack_Reset(); }

    // A two-argument array whose second argument is a copy of the value.
    std::vector<RValue> Args(const Owned& value) {
        // Index 0 is left undefined, so a reader that looked at the wrong slot would show up as a
        // wrong kind or result.
        std::vector<RValue> args(2);
        RValue_SetUndefinedRaw(&args[0]);
        RValue_Copy(&args[1], value.get());
        // The vector kept here and the one returned share the same references. The fixture's
        // destructor frees them through this copy, so a test must not free the returned values as
        // well.
        held.push_back(args);
        return args;
    }
    // Runs after TearDown, so the values stay alive through the test body and the last reset,
    // including any text a reader returned directly from a value.
    ~ArgumentReaders() override {
        for (auto& args : held)
            for (RValue& v : args) v.Free();
    }

    std::vector<std::vector<RValue>> held;
    BuiltinFunction entry = NamedBuiltin("test_builtin");
    // Must stay declared after entry: members are built in order and destroyed in reverse, so the
    // scope never points at an entry that does not exist.
    CurrentBuiltinScope current{&entry};
};

// The number is fixed at 2 because index 1 is reported counting from one. The kind is the name the
// message gives to the value's type, and the expected part carries the reader's own tag, such as
// PLGR.
std::string TypeError(const char* kind, const char* expecting) {
    return std::string("test_builtin argument 2 incorrect type (") + kind + ") expecting a " + expecting;
}

// One reader applied to one value: the result, or the error text.
struct ReaderCase {
    const char* name;
    std::function<Owned()> make;
    std::function<double(const RValue*)> read; // the result as a double
    // For a row with an error text, this is what the reader returns when the error is suppressed
    // instead of thrown.
    double expected;
    std::string error; // empty: no error
};

// These wrappers fix the index at 1 and widen every result to double, so one table can hold all
// readers. The 64-bit results used below are exactly representable as doubles, so the widening
// loses nothing.
double Real_(const RValue* a) { return Arg_GetReal(a, 1); }
double Float_(const RValue* a) { return Arg_GetFloat(a, 1); }
double Int32_(const RValue* a) { return Arg_GetInt32(a, 1); }
double Int64_(const RValue* a) { return static_cast<double>(Arg_GetInt64(a, 1)); }
double Uint32_(const RValue* a) { return Arg_GetUint32(a, 1); }
double Bool_(const RValue* a) { return Arg_GetBool(a, 1) ? 1.0 : 0.0; }
double PtrOrInt_(const RValue* a) { return static_cast<double>(Arg_GetPtrOrInt(a, 1)); }

// Runs one table over seven readers. A row without an error text must give its number without
// raising; a row with one must raise exactly that text and, with errors suppressed, return the
// fallback and set the pending flag.
TEST_F(ArgumentReaders, NumbersStringsAndErrorsByReader) {
    // A string that begins with a digit gets past the type check, so the failure comes later, in
    // the conversion, with this message instead of the type error that "-1" gets from the same
    // reader.
    const std::string nanString =
        "test_builtin argument 2 unable to convert to integer from provided string (12px), result is nan";
    // Worked values: 4294967297.0 is 2^32 + 1, becomes a 64-bit integer first and keeps its low 32
    // bits, giving 1. 0x1FFFFFFFF has its low 32 bits all set, giving -1 as int32. 16777217 is
    // 2^24 + 1, which float cannot hold, so it rounds to 16777216. For unsigned, -1.0 wraps to
    // 4294967295, while 1e12 stops at that same maximum. A real counts as true above 0.5, but a
    // bool of 0.25 is already true.
    const ReaderCase cases[] = {
        // Arg_GetReal
        {"real", [] { return Real(2.5); }, Real_, 2.5, ""},
        {"bool", [] { return Bool(1.0); }, Real_, 1.0, ""},
        {"int32", [] { return Int32(-4); }, Real_, -4.0, ""},
        {"int64", [] { return Int64(1LL << 40); }, Real_, 1099511627776.0, ""},
        {"numeric string", [] { return Str("12"); }, Real_, 12.0, ""},
        {"numeric string with fraction", [] { return Str("2.25"); }, Real_, 2.25, ""},
        {"negative string", [] { return Str("-12"); }, Real_, 0, TypeError("string", "Number (PLGR)")},
        {"text", [] { return Str("abc"); }, Real_, 0, TypeError("string", "Number (PLGR)")},
        {"string without record", [] { return NullRecord(); }, Real_, 0, TypeError("string", "Number (PLGR)")},
        {"undefined", [] { return Undefined(); }, Real_, 0, TypeError("undefined", "Number (PLGR)")},
        {"array", [] { return Array(); }, Real_, 0, TypeError("array", "Number (PLGR)")},
        {"pointer", [] { return Ptr(nullptr); }, Real_, 0, TypeError("ptr", "Number (PLGR)")},
        {"unset", [] { return Unset(); }, Real_, 0, TypeError("unknown", "Number (PLGR)")},
        // Arg_GetFloat
        {"real", [] { return Real(0.1); }, Float_, static_cast<double>(0.1f), ""},
        {"real beyond float", [] { return Real(1e300); }, Float_, HUGE_VAL, ""},
        {"real below float", [] { return Real(-1e300); }, Float_, -HUGE_VAL, ""},
        {"int64", [] { return Int64(16777217); }, Float_, 16777216.0, ""},
        {"negative string", [] { return Str("-12"); }, Float_, -12.0, ""},
        {"lone minus", [] { return Str("-"); }, Float_, 0, TypeError("string", "Number (PLGF)")},
        {"minus then text", [] { return Str("-x"); }, Float_, 0, TypeError("string", "Number (PLGF)")},
        {"bool is taken", [] { return Bool(1.0); }, Float_, 1.0, ""},
        {"vec4", [] { return Raw(VALUE_VEC4); }, Float_, 0, TypeError("vec4", "Number (PLGF)")},
        // Arg_GetInt32
        {"real truncated", [] { return Real(-3.9); }, Int32_, -3, ""},
        {"real through 64 bits", [] { return Real(4294967297.0); }, Int32_, 1, ""},
        {"real NaN", [] { return Real(std::nan("")); }, Int32_, 0, ""},
        {"int64 low bits", [] { return Int64(0x1FFFFFFFFLL); }, Int32_, -1, ""},
        {"numeric string", [] { return Str("42"); }, Int32_, 42, ""},
        {"string with trailing text", [] { return Str("12px"); }, Int32_, 0, nanString},
        {"negative string", [] { return Str("-1"); }, Int32_, 0, TypeError("string", "Number (PLGI32)")},
        {"undefined", [] { return Undefined(); }, Int32_, 0, TypeError("undefined", "Number (PLGI32)")},
        // Arg_GetInt64
        {"real", [] { return Real(-1e10); }, Int64_, -1e10, ""},
        {"real beyond 64 bits", [] { return Real(1e30); }, Int64_, static_cast<double>(INT64_MIN), ""},
        {"int32 sign-extended", [] { return Int32(-2); }, Int64_, -2, ""},
        {"numeric string", [] { return Str("7"); }, Int64_, 7, ""},
        {"text", [] { return Str("x7"); }, Int64_, 0, TypeError("string", "Number")},
        // Arg_GetUint32
        {"minus one", [] { return Real(-1.0); }, Uint32_, 4294967295.0, ""},
        {"largest", [] { return Real(4294967295.0); }, Uint32_, 4294967295.0, ""},
        {"beyond saturates", [] { return Real(1e12); }, Uint32_, 4294967295.0, ""},
        {"minus half", [] { return Real(-0.5); }, Uint32_, 0, ""},
        {"int32", [] { return Int32(-2); }, Uint32_, 4294967294.0, ""},
        {"int64 low bits", [] { return Int64(0x100000003LL); }, Uint32_, 3, ""},
        {"array", [] { return Array(); }, Uint32_, 0, TypeError("array", "Number (PLGU32)")},
        // Arg_GetBool
        {"real above half", [] { return Real(0.6); }, Bool_, 1, ""},
        {"real half", [] { return Real(0.5); }, Bool_, 0, ""},
        {"bool small but not zero", [] { return Bool(0.25); }, Bool_, 1, ""},
        {"bool zero", [] { return Bool(0.0); }, Bool_, 0, ""},
        {"int32", [] { return Int32(1); }, Bool_, 1, ""},
        {"int64 negative", [] { return Int64(-1); }, Bool_, 0, ""},
        {"undefined", [] { return Undefined(); }, Bool_, 0, ""},
        {"null object", [] { return Object(nullptr); }, Bool_, 0, ""},
        {"string true", [] { return Str("true"); }, Bool_, 0, TypeError("string", "Boolean (PLGB)")},
        {"pointer", [] { return Ptr(nullptr); }, Bool_, 0, TypeError("ptr", "Boolean (PLGB)")},
        // Arg_GetPtrOrInt
        {"real", [] { return Real(9.9); }, PtrOrInt_, 9, ""},
        {"int32", [] { return Int32(-3); }, PtrOrInt_, -3, ""},
        {"pointer", [] { return Ptr(reinterpret_cast<void*>(0x5000)); }, PtrOrInt_, 0x5000, ""},
        {"bool", [] { return Bool(1.0); }, PtrOrInt_, -1, TypeError("bool", "Number or Pointer")},
        {"string", [] { return Str("5"); }, PtrOrInt_, -1, TypeError("string", "Number or Pointer")},
    };
    for (const ReaderCase& c : cases) {
        // The label appears in failure output. Labels such as "real" repeat between readers, so
        // the expected value is needed to tell which group a failing row belongs to.
        SCOPED_TRACE(c.name);
        Owned value = c.make();
        std::vector<RValue> args = Args(value);
        if (c.error.empty()) {
            double result = 0;
            // ErrorOf gives this marker when nothing was thrown, so an unexpected error prints its
            // own text in the failure.
            EXPECT_EQ(ErrorOf([&] { result = c.read(args.data()); }), "<no error>");
            EXPECT_EQ(result, c.expected);
        } else {
            // The throwing path has to be checked before the suppression below begins; inside that
            // scope the same call returns normally.
            EXPECT_EQ(ErrorOf([&] { c.read(args.data()); }), c.error);
            ErrorSuppressionScope quiet;
            // Cleared first, so that the flag checked afterwards can only have been set by this
            // one read.
            g_ErrorPending = false;
            EXPECT_EQ(c.read(args.data()), c.expected) << "the result while errors are suppressed";
            EXPECT_TRUE(g_ErrorPending);
            // The flag is global and would otherwise still be set for the next row.
            g_ErrorPending = false;
        }
    }
}

// The same bad value is read under three different current built-ins, which shows that the name is
// looked up when the error is raised and is not tied to the argument array.
TEST_F(ArgumentReaders, ErrorsNameTheArgumentPositionAndTheCurrentBuiltin) {
    Owned text = Str("abc");
    std::vector<RValue> args = Args(text);
    EXPECT_EQ(ErrorOf([&] { Arg_GetReal(args.data(), 1); }),
              "test_builtin argument 2 incorrect type (string) expecting a Number (PLGR)");
    {
        BuiltinFunction drawText = NamedBuiltin("draw_text");
        // Replaces the fixture's built-in until the closing brace.
        CurrentBuiltinScope inner(&drawText);
        EXPECT_EQ(ErrorOf([&] { Arg_GetInt64(args.data(), 1); }),
                  "draw_text argument 2 incorrect type (string) expecting a Number");
    }
    // With no current built-in the name is an empty text, so the message below starts with the
    // space that normally follows the name.
    Builtin_SetCurrent(nullptr);
    EXPECT_STREQ(Builtin_GetCurrentName(), "");
    EXPECT_EQ(ErrorOf([&] { Arg_GetBool(args.data(), 1); }),
              " argument 2 incorrect type (string) expecting a Boolean (PLGB)");
}

// A struct passes the type check of the int32 reader and fails in the conversion. Unlike the
// string case, the message quotes no text.
TEST_F(ArgumentReaders, Int32OfAStructThatIsNoNumberRaisesTheNaNError) {
    Owned s = Object(NewStruct(false));
    std::vector<RValue> args = Args(s);
    EXPECT_EQ(ErrorOf([&] { Arg_GetInt32(args.data(), 1); }),
              "test_builtin argument 2 unable to convert to integer, result is nan");
    ErrorSuppressionScope quiet;
    // The suppressed read falls back to 0, as it does for the other kinds this reader refuses.
    EXPECT_EQ(Arg_GetInt32(args.data(), 1), 0);
}

TEST_F(ArgumentReaders, StringArguments) {
    struct Case {
        const char* name;
        std::function<Owned()> make;
        const char* expected;
    };
    // Reals print with two decimals unless they are integral: 0.5 gives "0.50" and -12.0 gives
    // "-12". The three rows that have no text to show must give an empty string, not a null
    // pointer and not an error.
    const Case cases[] = {
        {"real with decimals", [] { return Real(0.5); }, "0.50"},
        {"integral real", [] { return Real(-12.0); }, "-12"},
        {"bool", [] { return Bool(1.0); }, "1"},
        {"int32", [] { return Int32(INT32_MIN); }, "-2147483648"},
        {"int64", [] { return Int64(INT64_MAX); }, "9223372036854775807"},
        {"string without record", [] { return NullRecord(); }, ""},
        {"string with null text", [] { return Str(nullptr); }, ""},
        {"struct without toString", [] { return Object(NewStruct(false)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned value = c.make();
        std::vector<RValue> args = Args(value);
        const char* text = Arg_GetString(args.data(), 1);
        // Callers may use the text without a null check, so a null ends the test at once.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
    }
}

// Compares addresses, not characters: a string argument is returned as the record's own text
// without a scratch copy, so it lasts as long as the value does.
TEST_F(ArgumentReaders, StringArgumentIsTheValuesOwnText) {
    Owned value = Str("hello");
    std::vector<RValue> args = Args(value);
    EXPECT_EQ(Arg_GetString(args.data(), 1), value.v.str->text);
}

TEST_F(ArgumentReaders, StringOfAStructIsItsText) {
    PLObjectBase* s = NewStruct();
    s->AddReal("x", 1.5, 7);
    Owned value = Object(s);
    std::vector<RValue> args = Args(value);
    // The member is formatted like a real argument, so 1.5 becomes 1.50 here too.
    EXPECT_STREQ(Arg_GetString(args.data(), 1), "{ x : 1.50 }");
}

// The first part of each pair serves both as the trace label and as the kind named in the error.
TEST_F(ArgumentReaders, StringOfOtherKindsRaises) {
    const std::pair<const char*, std::function<Owned()>> cases[] = {
        {"array", [] { return Array(); }},
        {"undefined", [] { return Undefined(); }},
        {"ptr", [] { return Ptr(nullptr); }},
        {"unknown", [] { return Unset(); }},
    };
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        Owned value = make();
        std::vector<RValue> args = Args(value);
        EXPECT_EQ(ErrorOf([&] { Arg_GetString(args.data(), 1); }), TypeError(kind, "String (PLGS)"));
        // Declared inside the loop so that it ends with each round; if it lasted longer, the next
        // round's ErrorOf would see no exception.
        ErrorSuppressionScope quiet;
        EXPECT_STREQ(Arg_GetString(args.data(), 1), "");
    }
}

TEST_F(ArgumentReaders, ScratchTextsStayValidUntilReset) {
    // Enough texts to make the scratch grow many times; every text handed out must keep its contents
    // (a scratch that moved its block would leave the early ones dangling).
    std::vector<std::pair<const char*, std::string>> texts;
    // The raw pointers are kept next to separately built expected strings, so a block that moved
    // or was overwritten shows up as a difference in the comparison afterwards.
    for (int i = 0; i < 2000; ++i) {
        Owned value = Int64(1000000000000LL + i);
        std::vector<RValue> args = Args(value);
        texts.emplace_back(Arg_GetString(args.data(), 1), std::to_string(1000000000000LL + i));
    }
    for (const auto& [text, expected] : texts) ASSERT_STREQ(text, expected.c_str());

    // From here on the pointers collected above must not be read; the new text shows that the
    // scratch still works after having grown.
    CallStack_Reset();
    Owned value = Real(2.5);
    std::vector<RValue> args = Args(value);
    EXPECT_STREQ(Arg_GetString(args.data(), 1), "2.50");
}

// Equal addresses show that a reset starts handing out from the same place again, so repeated use
// does not keep taking new memory.
TEST_F(ArgumentReaders, ScratchIsReusedAfterReset) {
    Owned value = Int32(77);
    std::vector<RValue> args = Args(value);
    const char* first = Arg_GetString(args.data(), 1);
    CallStack_Reset();
    EXPECT_EQ(Arg_GetString(args.data(), 1), first);
}

} // namespace
