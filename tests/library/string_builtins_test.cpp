/*
 * Checks the string built-ins through tables of cases: a name, its arguments and the expected
 * text, number or error. RunCases hands each case to the fixture's Call, which looks the name up
 * in the built-in table, builds the runtime values, makes the call and turns the result or the
 * raised error into an Outcome that can be compared and printed. The cases centre on positions
 * counted in code points rather than bytes, on out-of-range positions, and on text cut off inside
 * a multi-byte sequence. The last test compares the direct path for ord with the one through the
 * table.
 */
#include "engine/library/string_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/base/utf8.h"

namespace {

// An argument: a text, a number or undefined.
struct Arg {
    enum Kind { Text, Number, Undefined } kind;
    std::string text;
    double number = 0;
    // The constructors are left implicit so that the case tables can list plain literals.
    Arg(const char* t) : kind(Text), text(t) {}
    Arg(std::string t) : kind(Text), text(std::move(t)) {}
    Arg(double n) : kind(Number), number(n) {}
    // Without the int form a literal 0 would be ambiguous, as it converts equally well to double
    // and to a null const char*.
    Arg(int n) : kind(Number), number(n) {}
    static Arg Undef() {
        // Starts as a number because there is no constructor for this kind; the 0 left in number
        // is not used to build the argument.
        Arg a(0);
        a.kind = Undefined;
        return a;
    }
};

// What a call gave: a text, a number, or the error raised.
struct Outcome {
    // Other is the starting kind and is not one that T, N or E produce, so a result that is
    // neither string nor real fails whatever was expected.
    enum Kind { Text, Number, Error, Other } kind = Other;
    std::string text; // the text, or the error message
    double number = 0;
    bool operator==(const Outcome& o) const {
        // The number counts only for the Number kind; for the others the text, or the error
        // message, decides.
        return kind == o.kind && text == o.text && (kind != Number || number == o.number);
    }
};
Outcome T(std::string text) {
    return {Outcome::Text, std::move(text), 0};
}
Outcome N(double number) {
    return {Outcome::Number, "", number};
}
Outcome E(std::string message) {
    return {Outcome::Error, std::move(message), 0};
}
// Bytes outside printable ASCII are written as hex, so é appears as \xC3\xA9 and a cut sequence
// stays visible in a failure message.
std::string Describe(const Outcome& o) {
    switch (o.kind) {
    case Outcome::Text: {
        std::string bytes;
        // Read as unsigned char, since a plain char may be negative, and would then miss the 0x7F
        // test and print as a long sign-extended value.
        for (unsigned char c : o.text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
            bytes += hex;
        }
        return "text '" + bytes + "'";
    }
    case Outcome::Number:
        return "number " + std::to_string(o.number);
    case Outcome::Error:
        return "error \"" + o.text + "\"";
    default:
        return "another kind";
    }
}
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as Outcome.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << Describe(o);
}

// Each test starts with a table holding exactly the string built-ins, registered as the library does.
class StringBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        // The registration test compares the table by position, so the order of these two calls is
        // part of what it checks.
        String_RegisterConversion();
        String_RegisterFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        CallStack_Reset();
    }

    // Works for any arguments the tables can express. An unknown name is reported but does not
    // stop the function, so the call then goes on with id -1.
    static Outcome Call(const char* name, const std::vector<Arg>& arguments) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // Given its full size up front: the pointers collected below refer to the elements, and a
        // later growth would move them.
        std::vector<RValue> values(arguments.size());
        std::vector<RValue*> pointers;
        size_t i = 0;
        for (const Arg& a : arguments) {
            RValue& v = values[i++];
            // Each value is a valid undefined one before a text or number is written over it; an
            // Undefined argument simply stays that way.
            RValue_SetUndefinedRaw(&v);
            if (a.kind == Arg::Text) RValue_SetString(&v, a.text.c_str());
            if (a.kind == Arg::Number) v = RValue_MakeReal(a.number);
            pointers.push_back(&v);
        }
        RValue result = RValue_MakeUndefined();
        Outcome outcome;
        try {
            Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(pointers.size()), id, pointers.data());
            // A result of another kind matches neither branch and leaves the outcome at Other.
            if (result.Kind() == VALUE_STRING) {
                const char* text = RValue_GetCString(&result);
                outcome = T(text ? text : "");
            } else if (result.Kind() == VALUE_REAL) {
                outcome = N(result.real);
            }
        } catch (const ScriptRuntimeError& e) {
            outcome = E(e.what());
        }
        // Placed after the catch, so the result and the arguments are released for calls that
        // raise as well.
        result.Free();
        for (RValue& v : values) v.Free();
        return outcome;
    }
};

struct Case {
    const char* name;
    std::vector<Arg> args;
    Outcome expected;
};

// The caller is passed in as a function pointer because Call is a protected member: the tests
// derive from the fixture and can name it, this free function cannot.
void RunCases(const std::vector<Case>& cases, Outcome (*call)(const char*, const std::vector<Arg>&)) {
    for (const Case& k : cases) {
        std::string trace = k.name;
        // An undefined argument appears in the trace as the number 0.000000, since only texts are
        // told apart here.
        for (const Arg& a : k.args) trace += " " + (a.kind == Arg::Text ? "'" + a.text + "'" : std::to_string(a.number));
        SCOPED_TRACE(trace);
        EXPECT_EQ(call(k.name, k.args), k.expected);
    }
}

// "héllo" and a text with two-, three- and four-byte code points: a é € 😀 b.
const std::string kHello = "h\xC3\xA9llo";
// Five code points in 1 + 2 + 3 + 4 + 1 = 11 bytes. The b is a separate literal because a hex
// escape takes as many hex digits as follow, and \x80b would be read as one escape.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";

TEST_F(StringBuiltins, RegistrationOrderAndArgumentCounts) {
    struct Entry {
        const char* name;
        int32_t argc;
    };
    const Entry expected[] = {
        {"string", 1},
        {"string_format", 3},
        {"chr", 1},
        {"ansi_char", 1},
        {"ord", 1},
        {"string_length", 1},
        {"string_pos", 2},
        {"string_pos_ext", 3},
        {"string_last_pos", 2},
        {"string_last_pos_ext", 3},
        {"string_copy", 3},
        {"string_char_at", 2},
        {"string_ord_at", 2},
        {"string_byte_length", 1},
        {"string_byte_at", 2},
        {"string_set_byte_at", 3},
        {"string_delete", 3},
        {"string_insert", 3},
        {"string_lower", 1},
        {"string_upper", 1},
        {"string_repeat", 2},
        {"string_letters", 1},
        {"string_digits", 1},
        {"string_lettersdigits", 1},
        {"string_replace", 3},
        {"string_replace_all", 3},
        {"string_count", 2},
        {"string_hash_to_newline", 1},
    };
    // An assertion that ends the test, because the loop runs to the table's count and would read
    // past expected if the table were longer.
    ASSERT_EQ(Code_Function_GetCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const BuiltinFunction* entry = Code_Function_GetEntry(i);
        EXPECT_STREQ(entry->name, expected[i].name) << i;
        EXPECT_EQ(entry->argumentCount, expected[i].argc) << entry->name;
        EXPECT_NE(entry->function, nullptr) << entry->name;
    }
}

// Positions count code points from 1; positions of 1 and below mean the first character.
TEST_F(StringBuiltins, CodePointPositionsInMultiByteText) {
    // Out-of-range positions differ by function. string_byte_at clamps to the nearest byte, so 99
    // in abc gives c; string_char_at gives an empty text past the end and string_ord_at gives -1.
    // string_copy treats 0 as 1, but string_delete then removes nothing: abc with 0, 1 stays abc.
    // string_insert puts the text before the given code point, so position 3 in héllo gives
    // héXllo, and it appends or prepends when the position is out of range.
    RunCases({
        {"string_length", {kHello}, N(5)},
        {"string_byte_length", {kHello}, N(6)},
        {"string_length", {kMixed}, N(5)},
        {"string_byte_length", {kMixed}, N(11)},
        {"string_char_at", {kHello, 2}, T("\xC3\xA9")},
        {"string_char_at", {kMixed, 4}, T("\xF0\x9F\x98\x80")},
        {"string_char_at", {kHello, 0}, T("h")},
        {"string_char_at", {kHello, -3}, T("h")},
        {"string_char_at", {"abc", 4}, T("")},
        {"string_ord_at", {kMixed, 3}, N(0x20AC)},
        {"string_ord_at", {kMixed, 4}, N(0x1F600)},
        {"string_ord_at", {"abc", 9}, N(-1)},
        {"string_byte_at", {kHello, 2}, N(0xC3)},
        {"string_byte_at", {kHello, 3}, N(0xA9)},
        {"string_byte_at", {"abc", 99}, N('c')},
        {"string_byte_at", {"abc", -5}, N('a')},
        {"string_byte_at", {"", 1}, N(0)},
        {"string_copy", {"abcdef", 0, 2}, T("ab")},
        {"string_copy", {"abc", 2, 99}, T("bc")},
        {"string_copy", {"abc", 2, -1}, T("")},
        {"string_copy", {kMixed, 2, 3}, T("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"string_copy", {kMixed, 9, 1}, T("")},
        {"string_delete", {"abcdef", 2, 2}, T("adef")},
        {"string_delete", {"abc", 0, 1}, T("abc")},
        {"string_delete", {"abc", 4, 1}, T("abc")},
        {"string_delete", {"abc", 2, 0}, T("abc")},
        {"string_delete", {kMixed, 2, 2}, T("a\xF0\x9F\x98\x80" "b")},
        {"string_delete", {kMixed, 4, 99}, T("a\xC3\xA9\xE2\x82\xAC")},
        {"string_insert", {"X", "abc", 99}, T("abcX")},
        {"string_insert", {"X", "abc", -5}, T("Xabc")},
        {"string_insert", {"X", kHello, 3}, T("h\xC3\xA9Xllo")},
        {"string_insert", {"", "abc", 2}, T("abc")},
    }, Call);
}

// The text to find comes first and the text to search second. Results are code point positions
// from 1, with 0 for not found, apart from the special start of 0 in string_last_pos_ext.
TEST_F(StringBuiltins, SearchesAndCounts) {
    // string_pos_ext looks after its start position: a in abab from 1 gives 3, from 0 gives 1.
    // string_last_pos_ext looks backwards from it: a in banana from 3 gives 2. At a start of 0 it
    // gives -1 for an absent x but 0 for a leading a. string_count includes overlaps, so aa occurs
    // in aaaa at 1, 2 and 3. An empty needle counts one per code point, while string_pos gives 0
    // for it and string_last_pos the length.
    RunCases({
        {"string_pos", {"", "abc"}, N(0)},
        {"string_pos", {"b", ""}, N(0)},
        {"string_pos", {"\xE2\x82\xAC", kMixed}, N(3)},
        {"string_pos", {"b", kMixed}, N(5)},
        {"string_pos", {"x", "abc"}, N(0)},
        {"string_pos", {"bcd", "abc"}, N(0)},
        {"string_pos_ext", {"", "abc", 1}, N(2)},
        {"string_pos_ext", {"", "abc", 3}, N(0)},
        {"string_pos_ext", {"b", "abc", -1}, N(0)},
        {"string_pos_ext", {"a", "abab", 1}, N(3)},
        {"string_pos_ext", {"a", "abab", 0}, N(1)},
        {"string_pos_ext", {"b", kMixed, 2}, N(5)},
        {"string_pos_ext", {"a", "", 0}, N(0)},
        {"string_last_pos", {"a", "banana"}, N(6)},
        {"string_last_pos", {"an", "banana"}, N(4)},
        {"string_last_pos", {"x", "banana"}, N(0)},
        {"string_last_pos", {"", "abc"}, N(3)},
        {"string_last_pos", {"a", ""}, N(0)},
        {"string_last_pos", {"\xC3\xA9", "\xC3\xA9x\xC3\xA9y"}, N(3)},
        {"string_last_pos_ext", {"a", "banana", 3}, N(2)},
        {"string_last_pos_ext", {"a", "banana", 99}, N(6)},
        {"string_last_pos_ext", {"x", "abc", 0}, N(-1)},
        {"string_last_pos_ext", {"a", "abc", 0}, N(0)},
        {"string_last_pos_ext", {"a", "abc", -1}, N(0)},
        {"string_last_pos_ext", {"abcd", "abc", 9}, N(0)},
        {"string_last_pos_ext", {"\xC3\xA9", "\xC3\xA9x\xC3\xA9y", 2}, N(1)},
        {"string_count", {"aa", "aaaa"}, N(3)},
        {"string_count", {"aba", "ababab"}, N(2)},
        {"string_count", {"", "abc"}, N(3)},
        {"string_count", {"", kMixed}, N(5)},
        {"string_count", {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"}, N(2)},
        {"string_count", {"x", "abc"}, N(0)},
        {"string_count", {"a", ""}, N(0)},
    }, Call);
}

// The searches pass ASCII runs eight bytes at a time: long texts with multi-byte code points before,
// between and next to the matches still count positions in code points, and every overlapping match.
TEST_F(StringBuiltins, SearchesInLongMixedTexts) {
    std::string repeated;
    // Each unit is 8 code points in 9 bytes, so the é falls at a different offset within an
    // eight-byte step from one unit to the next.
    for (int i = 0; i < 600; ++i) repeated += "abcdefg\xC3\xA9";
    const std::string longRun = std::string(4100, 'a') + "\xC3\xA9\xE2\x82\xAC";
    // In longRun the é is code point 4101 and the € 4102, so aé starts at 4100, and 4100 letters
    // hold 4099 overlapping pairs. In repeated a match may run from one unit into the next: géa
    // starts at 7, and géabc is found 599 times because the last of the 600 units has no
    // successor.
    RunCases({
        {"string_pos", {"\xE2\x82\xAC", longRun}, N(4102)},
        {"string_pos", {"a\xC3\xA9", longRun}, N(4100)},
        {"string_pos", {"g\xC3\xA9" "a", repeated}, N(7)},
        {"string_pos", {"\xC3\xA9\xC3\xA9", repeated}, N(0)},
        {"string_count", {"\xC3\xA9", repeated}, N(600)},
        {"string_count", {"aa", longRun}, N(4099)},
        {"string_count", {"g\xC3\xA9" "abc", repeated}, N(599)},
    }, Call);
}

TEST_F(StringBuiltins, Replacement) {
    // Replacement goes left to right without overlaps, unlike string_count: in aaa the first two
    // letters become b and the a left over gives ba. Inserted text may be longer, or empty, which
    // deletes the matches. An empty needle leaves the text as it is, and string_replace changes
    // the first match alone.
    RunCases({
        {"string_replace_all", {"aaa", "aa", "b"}, T("ba")},
        {"string_replace_all", {"a.b.c", ".", "--"}, T("a--b--c")},
        {"string_replace_all", {kMixed, "\xE2\x82\xAC", "E"}, T("a\xC3\xA9" "E\xF0\x9F\x98\x80" "b")},
        {"string_replace_all", {"abc", "abcd", "x"}, T("abc")},
        {"string_replace_all", {"abab", "ab", ""}, T("")},
        {"string_replace", {"abc", "", "x"}, T("abc")},
        {"string_replace", {"a.b.c", ".", "-"}, T("a-b.c")},
        {"string_replace", {"", "a", "b"}, T("")},
        {"string_replace", {"x\xC3\xA9y\xC3\xA9", "\xC3\xA9", "e"}, T("xey\xC3\xA9")},
    }, Call);
}

TEST_F(StringBuiltins, CaseFilteringRepetitionAndHashes) {
    // The filters keep ASCII letters and digits and drop é along with the punctuation. A repeat
    // count of 0 or less gives an empty text; abcd repeated 2^30 times would need 2^32 bytes,
    // which no 32-bit length can hold, so it raises. A # becomes a carriage return and line feed,
    // but one after a backslash stays, together with its backslash.
    RunCases({
        {"string_lower", {"ABC xyZ 09"}, T("abc xyz 09")},
        {"string_upper", {"abc XYz 09"}, T("ABC XYZ 09")},
        // Code points beyond U+FFFF are left as they are.
        {"string_upper", {"a\xF0\x9F\x98\x80" "b"}, T("A\xF0\x9F\x98\x80" "B")},
        {"string_digits", {"a1\xC3\xA9" "2-3"}, T("123")},
        {"string_letters", {"a1\xC3\xA9Z_"}, T("aZ")},
        {"string_lettersdigits", {"a1-\xC3\xA9_Z"}, T("a1Z")},
        {"string_repeat", {"ab", 3}, T("ababab")},
        {"string_repeat", {"\xC3\xA9", 2}, T("\xC3\xA9\xC3\xA9")},
        {"string_repeat", {"ab", 0}, T("")},
        {"string_repeat", {"ab", -2}, T("")},
        {"string_repeat", {"", 5}, T("")},
        {"string_repeat", {"abcd", 1 << 30}, E("string_repeat : result too long")},
        {"string_hash_to_newline", {"a#b\\#c"}, T("a\r\nb\\#c")},
        {"string_hash_to_newline", {"##"}, T("\r\n\r\n")},
        {"string_hash_to_newline", {12}, T("12")},
    }, Call);
}

TEST_F(StringBuiltins, FormattingAndConversions) {
    // The width of string_format covers the part before the decimal point: 3.14159 with 5, 2 is
    // four spaces and a 3, then .14, eight characters in all. A minus sign takes up width too.
    // Negative widths and decimals act as 0, and exact ties go to the even digit, so 2.5 gives 2
    // and 0.125 gives 0.12. ansi_char and string_set_byte_at keep the low byte, turning 0x141 into
    // A, and writing a 0 byte ends the text there.
    RunCases({
        {"string_format", {3.14159, 5, 2}, T("    3.14")},
        {"string_format", {7, 3, 0}, T("  7")},
        {"string_format", {"x", 9, 9}, T("x")},
        {"string_format", {-1.25, 2, 1}, T("-1.2")},
        {"string_format", {2.5, -4, -1}, T("2")},
        {"string_format", {0.125, 0, 2}, T("0.12")},
        {"string_format", {1.5, 1, 3}, T("1.500")},
        {"string", {5}, T("5")},
        {"string", {0.5}, T("0.50")},
        {"string", {"text"}, T("text")},
        {"chr", {0x20AC}, T("\xE2\x82\xAC")},
        {"chr", {0x1F600}, T("\xF0\x9F\x98\x80")},
        {"chr", {0xE9}, T("\xC3\xA9")},
        {"chr", {65}, T("A")},
        {"chr", {-1}, T("\x7F")},
        {"chr", {0}, T("")},
        {"ansi_char", {233}, T("\xE9")},
        {"ansi_char", {0x141}, T("A")},
        {"ansi_char", {0}, T("")},
        {"ord", {"\xE2\x82\xAC" "x"}, N(0x20AC)},
        {"ord", {""}, N(0)},
        {"string_set_byte_at", {"abc", 2, 0}, T("a")},
        {"string_set_byte_at", {"abc", 2, 0x141}, T("aAc")},
        {"string_set_byte_at", {"abc", 3, 'z'}, T("abz")},
    }, Call);
}

// Results of any length: widths and magnitudes that do not fit a small fixed buffer.
TEST_F(StringBuiltins, StringFormatProducesLongResults) {
    const Outcome wide = Call("string_format", {1, 300, 2});
    ASSERT_EQ(wide.kind, Outcome::Text);
    // The width of 300 applies to the integer part, so the single digit 1 is preceded by 299
    // spaces and the two decimals come on top.
    EXPECT_EQ(wide.text, std::string(299, ' ') + "1.00");

    const Outcome huge = Call("string_format", {1e300, 0, 0});
    ASSERT_EQ(huge.kind, Outcome::Text);
    // 1e300 written out is a 1 and 300 further digits. Only the first two are compared, because
    // the nearest double is not exactly 1e300 and its later digits are not all zeros.
    EXPECT_EQ(huge.text.size(), 301u);
    EXPECT_EQ(huge.text.substr(0, 2), "10");
}

TEST_F(StringBuiltins, ErrorTexts) {
    // Writing a byte is stricter than reading one: string_byte_at clamps, while string_set_byte_at
    // raises for 0, for one past the end and for an empty text. Type errors count arguments from 1
    // and name the type found and the type wanted. string_format returns a text first argument
    // unchanged, yet raises for undefined.
    RunCases({
        {"string_set_byte_at", {"abc", 4, 65}, E("string_set_byte_at : index beyond end of string")},
        {"string_set_byte_at", {"abc", 0, 65}, E("string_set_byte_at : index beyond end of string")},
        {"string_set_byte_at", {"", 1, 65}, E("string_set_byte_at : index beyond end of string")},
        {"string_length", {Arg::Undef()}, E("string_length argument 1 incorrect type (undefined) expecting a String (PLGS)")},
        {"string_pos", {"a", Arg::Undef()}, E("string_pos argument 2 incorrect type (undefined) expecting a String (PLGS)")},
        {"string_copy", {"abc", "x", 1}, E("string_copy argument 2 incorrect type (string) expecting a Number (PLGI32)")},
        {"string_format", {"x", 1, 1}, T("x")},
        {"string_format", {Arg::Undef(), 1, 1}, E("string_format argument 1 incorrect type (undefined) expecting a Number (PLGR)")},
    }, Call);
}

// Text that ends inside a multi-byte sequence (as pasted or loaded text may): the built-ins stop at the
// terminator. The sanitizer build reports any read beyond the string's block.
TEST_F(StringBuiltins, TextEndingInsideASequence) {
    // Holds the first two of the three bytes of €. The fragment counts as one code point, which is
    // why the length is 3.
    const std::string cut = "ab\xE2\x82";
    // A missing continuation byte is read as zero bits: E2 82 decodes to (2 << 12) | (2 << 6) =
    // 0x2080. Functions that cut or join bytes keep the fragment as it was, while string_upper,
    // string_replace_all and string_hash_to_newline encode it again and so return the three bytes
    // E2 82 80. A lone C3 likewise decodes to 3 << 6 = 0xC0 and is written back as C3 80.
    RunCases({
        {"string_length", {cut}, N(3)},
        {"string_char_at", {cut, 3}, T("\xE2\x82")},
        {"string_char_at", {cut, 4}, T("")},
        {"string_ord_at", {cut, 3}, N((0x2 << 12) | (0x2 << 6))},
        {"string_copy", {cut, 2, 5}, T("b\xE2\x82")},
        {"string_delete", {cut, 3, 1}, T("ab")},
        {"string_insert", {"X", cut, 9}, T(cut + "X")},
        {"string_pos", {"\xE2\x82\xAC", cut}, N(0)},
        {"string_pos_ext", {"", cut, 2}, N(3)},
        {"string_last_pos", {"b", cut}, N(2)},
        {"string_count", {"", cut}, N(3)},
        {"string_upper", {cut}, T("AB\xE2\x82\x80")},
        {"string_digits", {"1\xF0\x9F"}, T("1")},
        {"string_replace_all", {cut, "b", "c"}, T("ac\xE2\x82\x80")},
        {"string_hash_to_newline", {"#\xC3"}, T("\r\n\xC3\x80")},
        {"ord", {"\xC3"}, N(0xC0)},
    }, Call);
}

// ord's quick form takes one string argument, in place, and gives what the body gives; it leaves
// every other call to the body, having done nothing.
TEST_F(StringBuiltins, OrdsQuickFormGivesWhatItsBodyGives) {
    // Covers one to four bytes per code point, the empty text and two cut sequences, where a
    // shortcut for decoding would be most likely to differ from the table's ord.
    for (const std::string& text : {std::string("A"), std::string(""), kHello, kMixed, std::string("\xC3"),
                                    std::string("\xE2\x82"), std::string("\xF0\x9F\x98\x80")}) {
        SCOPED_TRACE(text);
        RValue argument = RValue_MakeUndefined();
        RValue_SetString(&argument, text.c_str());
        RValue result = RValue_MakeUndefined();
        // Ends the test on a refusal, since the result would then still be undefined and hold no
        // number to compare.
        ASSERT_TRUE(String_OrdQuick(nullptr, 1, &argument, result));
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(N(result.real), Call("ord", {text}));
        // The argument is read in place, so its text must be unchanged after the call.
        EXPECT_EQ(std::string(RValue_GetCString(&argument)), text);
        argument.Free();
    }
    // A string value without a record reads as the empty text.
    RValue absent = RValue_MakeUndefined();
    absent.kind = VALUE_STRING;
    // The kind says string but there is no record to read, so the quick form has to test the
    // pointer before it follows it.
    absent.str = nullptr;
    RValue result = RValue_MakeUndefined();
    ASSERT_TRUE(String_OrdQuick(nullptr, 1, &absent, result));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
    // Numbers, undefined and other counts are the body's.
    RValue others[2] = {RValue_MakeReal(65), RValue_MakeUndefined()};
    // With a count of 1 the kind of the value is the reason for the refusal; with 0 and 2 the
    // count is already enough. The array holds two values throughout, so a count of 2 still
    // describes real elements.
    for (int count : {0, 1, 2}) {
        for (const RValue& first : others) {
            RValue arguments[2] = {first, RValue_MakeUndefined()};
            RValue untouched = RValue_MakeUndefined();
            EXPECT_FALSE(String_OrdQuick(nullptr, count, arguments, untouched)) << count;
            // A refusal must not write to the result, because the body is called next and expects
            // it as it was.
            EXPECT_EQ(untouched.Kind(), VALUE_UNDEFINED);
        }
    }
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "ab");
    // Both values are strings, which leaves the count of 2 as the one reason to refuse.
    RValue pair[2] = {text, text};
    EXPECT_FALSE(String_OrdQuick(nullptr, 2, pair, result));
    text.Free();
}

} // namespace
