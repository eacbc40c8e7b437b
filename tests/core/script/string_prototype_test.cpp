// The String prototype of the object runtime: String objects and their index properties, every
// method with the UTF-16 counting of the character methods and the byte counting of the pattern
// methods, case conversion over non-ASCII text, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/string_prototype.h"
#include "engine/core/script/type_conversion.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Obj;
using jsrt::Str;

// Numbers go in as reals, the form in which the expected texts show numeric results, such as "real
// 5".
RValue Num(double d) { return RValue_MakeReal(d); }

// Builds the receiver by running the constructor itself, so each method is tried on a true String
// object. The value is not freed here because the caller goes on using the object.
PLObjectBase* StringObject(const char* text) {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(String_Construct, result, {Str(text)}), "");
    return result.obj;
}

// Builds a RegExp through its constructor, with flags such as "gi". Backslashes are doubled in the
// C++ literals, so "\\d+" reaches the constructor as \d+.
RValue Pattern(const char* source, const char* flags = "") {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(RegExp_Construct, result, {Str(source), Str(flags)}), "");
    return result;
}

// What a call gave: arrays as their elements in brackets, strings as they are, else jsrt::Text.
std::string Describe(BuiltinFunctionPtr fn, PLObjectBase* self, std::vector<RValue> args) {
    RValue result = RValue_MakeUndefined();
    // An empty string means the call succeeded; otherwise this is the error text, which rows can
    // expect directly, as the JS_Unimplemented row does.
    const std::string error = jsrt::Call(fn, result, std::move(args), self);
    std::string text = error;
    if (error.empty()) {
        // The kind is tested first because obj has meaning only for an object value. The brackets
        // keep an array apart from a plain string: four empty matches read "[,,,]".
        text = result.Kind() == VALUE_OBJECT && JS_IsClass(result.obj, "Array") ? "[" + jsrt::Elements(result.obj) + "]"
                                                                                 : jsrt::Text(result);
    }
    // The text has to be taken before this, since freeing resets the value to undefined.
    RValue_FreeToUndefined(&result);
    return text;
}

// A replacement function: "<" argument 0 "@" the match position ">".
void Bracket(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The position is counted from the end of the arguments because capture groups, when the
    // pattern has them, come between the match and the position. With no groups the arguments are
    // match, position and subject, so argc is 3 and the position is args[1].
    RValue first = RValue_MakeUndefined(), at = RValue_MakeUndefined();
    JS_ToString(&first, &args[0]);
    // Conversion to a string makes position 3 print as "3" and not as "real 3", which is why
    // replacing \d+ in "a1b22" gives "a<1@1>b<22@3>".
    JS_ToString(&at, &args[argc - 2]);
    RValue_SetString(&result, ("<" + jsrt::Text(first) + "@" + jsrt::Text(at) + ">").c_str());
    RValue_FreeToUndefined(&first);
    RValue_FreeToUndefined(&at);
}
// Makes a new function object on each call, so it can be used only while the runtime is up.
RValue BracketFunction() { return Obj(static_cast<PLObjectBase*>(Function_CreateNative(Bracket, 0, false))); }

class StringPrototype : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the runtime exists before the test body
    // runs and lasts until it ends. Values such as Pattern(...) must therefore be made inside a
    // body, not in static tables.
    jsrt::RuntimeOn runtime;
};

TEST_F(StringPrototype, Methods) {
    struct Row {
        BuiltinFunctionPtr fn;
        const char* self;
        // An empty list calls the method with no arguments at all: charAt then reads index 0, and
        // split returns the whole text as its one element.
        std::vector<RValue> args;
        // Written in the form Describe returns: strings bare, numbers as "real N", arrays in
        // brackets, errors as their message.
        const char* expected;
    };
    // For "$&$`$'" with "b" matched in "abc", the parts are the match b, the text before it a, and
    // the text after it c, giving "a[bac]c". "$12" with two groups is group 1 followed by a
    // literal 2, while "$11" with eleven groups is group 11. Replacing a* globally in "aab"
    // matches "aa", then nothing before b, then nothing at the end: "--b-". Literals are split
    // after some hex escapes because a following letter such as a would be read as another hex
    // digit.
    const Row rows[] = {
        // Characters count UTF-16 units: é is one unit, 😀 (U+1F600) two.
        {String_CharAt, "abc", {Num(1)}, "b"},
        {String_CharAt, "abc", {Num(5)}, ""},
        {String_CharAt, "abc", {Num(-1)}, ""},
        {String_CharAt, "h\xC3\xA9llo", {Num(1)}, "\xC3\xA9"},
        {String_CharAt, "\xF0\x9F\x98\x80!", {Num(1)}, "\xED\xB8\x80"},
        {String_CharAt, "abc", {}, "a"},
        {String_CharCodeAt, "abc", {Num(5)}, "real 0"},
        {String_CharCodeAt, "\xC3\xA9", {Num(0)}, "real 233"},
        {String_CharCodeAt, "\xF0\x9F\x98\x80", {Num(0)}, "real 55357"},
        {String_CharCodeAt, "\xF0\x9F\x98\x80!", {Num(2)}, "real 33"},
        {String_Concat, "a", {Num(1), Str("b")}, "a1b"},
        {String_IndexOf, "abc", {Str(""), Num(10)}, "real 3"},
        {String_IndexOf, "abcabc", {Str("c"), Num(3)}, "real 5"},
        {String_IndexOf, "\xC3\xA9" "a", {Str("a")}, "real 1"},
        {String_IndexOf, "abc", {Str("x")}, "real -1"},
        {String_LastIndexOf, "abca", {Str("a")}, "real 3"},
        {String_LastIndexOf, "abca", {Str("a"), Num(2)}, "real 0"},
        {String_LastIndexOf, "abc", {Str("a"), Num(-1)}, "real -1"},
        {String_LastIndexOf, "abc", {Str("")}, "real 3"},
        {String_LocaleCompare, "a", {Str("b")}, "real -1"},
        {String_LocaleCompare, "b", {Str("b")}, "real 0"},
        {String_LocaleCompare, "\xC3\xA9", {Str("z")}, "real 1"},
        {String_Slice, "abcde", {Num(-2)}, "de"},
        {String_Slice, "abcde", {Num(1), Num(-1)}, "bcd"},
        {String_Slice, "abcde", {Num(3), Num(1)}, ""},
        {String_Slice, "h\xC3\xA9llo", {Num(1), Num(3)}, "\xC3\xA9l"},
        {String_Substring, "abcde", {Num(4), Num(1)}, "bcd"},
        {String_Substring, "abcde", {Num(-3)}, "abcde"},
        {String_Substring, "abcde", {Num(2), Num(99)}, "cde"},
        // replace with a string: the first occurrence, "$" patterns, a function.
        {String_Replace, "abc", {Str("b"), Str("[$&$`$']")}, "a[bac]c"},
        {String_Replace, "abc", {Str("b"), Str("$$|$x|$")}, "a$|$x|$c"},
        {String_Replace, "abcb", {Str("b"), Str("-")}, "a-cb"},
        {String_Replace, "abc", {Str("z"), Str("-")}, "abc"},
        {String_Replace, "abcb", {Str("c"), BracketFunction()}, "ab<c@2>b"},
        // replace with a pattern: global or not, groups, empty matches, a function.
        {String_Replace, "aXbxc", {Pattern("x", "gi"), Str("-")}, "a-b-c"},
        {String_Replace, "aXbxc", {Pattern("x", "i"), Str("-")}, "a-bxc"},
        {String_Replace, "john smith", {Pattern("(\\w+)\\s(\\w+)"), Str("$2 $1 $3 $&")}, "smith john  john smith"},
        {String_Replace, "abc", {Pattern("z", "g"), Str("-")}, "abc"},
        {String_Replace, "abc", {Pattern("x*", "g"), Str("-")}, "-a-b-c-"},
        {String_Replace, "aab", {Pattern("a*", "g"), Str("-")}, "--b-"},
        {String_Replace, "a1b22", {Pattern("\\d+", "g"), BracketFunction()}, "a<1@1>b<22@3>"},
        {String_Replace, "abcdefghijk", {Pattern("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), Str("$11$10$1")}, "kja"},
        {String_Replace, "ab", {Pattern("(a)(b)"), Str("$12")}, "a2"},
        // match and search count bytes.
        {String_Match, "a1b2", {Pattern("\\d", "g")}, "[1,2]"},
        {String_Match, "a1b2", {Pattern("z", "g")}, "null"},
        {String_Match, "a1b2", {Str("\\d")}, "[1]"},
        {String_Match, "abc", {Pattern("x*", "g")}, "[,,,]"},
        {String_Search, "h\xC3\xA9llo", {Pattern("l")}, "real 3"},
        {String_Search, "hello", {Str("z")}, "real -1"},
        // split with strings and patterns.
        {String_Split, "a,b,,c", {Str(",")}, "[a,b,,c]"},
        {String_Split, "a,b,,c", {Str(","), Num(2)}, "[a,b]"},
        {String_Split, "a,b", {Str(","), Num(0)}, "[]"},
        {String_Split, "abc", {Str("")}, "[a,b,c]"},
        {String_Split, "abc", {}, "[abc]"},
        {String_Split, "", {Str(",")}, "[]"},
        {String_Split, "", {Str("")}, "[]"},
        {String_Split, ",a,", {Str(",")}, "[,a,]"},
        {String_Split, "xaby", {Pattern("(a)(b)")}, "[x,a,b,y]"},
        {String_Split, "a1b22c", {Pattern("\\d+")}, "[a,b,c]"},
        {String_Split, "abc", {Pattern("")}, "[a,b,c]"},
        {String_Split, "", {Pattern("x*")}, "[]"},
        {String_Split, "", {Pattern("x")}, "[]"},
        {String_Split, "a b c", {Pattern(" "), Num(2)}, "[a,b]"},
        // case conversion by the simple Unicode mappings.
        {String_ToUpperCase, "abc\xC3\xBF\xC3\x9F", {}, "ABC\xC5\xB8\xC3\x9F"},
        {String_ToLowerCase, "\xC3\x80\xC3\x89\xCE\xA3\xCE\x91Z", {}, "\xC3\xA0\xC3\xA9\xCF\x83\xCE\xB1z"},
        {String_ToUpperCase, "\xD0\xB6\xF0\x90\x90\xA8", {}, "\xD0\x96\xF0\x90\x90\x80"},
        {String_ToLowerCase, "\xE2\x84\xAA", {}, "k"},
        {JS_Unimplemented, "abc", {}, "ReferenceError: unimplemented function"},
        // trim: tab, line feed, form feed, carriage return, space, U+00A0, U+2028 and U+2029.
        {String_Trim, " \t\n\f\r\xC2\xA0" "a b\xE2\x80\xA8\xE2\x80\xA9 ", {}, "a b"},
        {String_Trim, "   ", {}, ""},
        {String_Trim, "\x0B" "x", {}, "\x0B" "x"},
    };
    // Each row gets its own String object, so no row depends on another's receiver. The traced
    // text narrows down a failure, though several rows share the same one.
    for (const Row& row : rows) EXPECT_EQ(Describe(row.fn, StringObject(row.self), row.args), row.expected) << row.self;
}

TEST_F(StringPrototype, FromCharCode) {
    const struct {
        // Kept as script values, not 16-bit integers, because the conversion is under test: 65601
        // wraps modulo 65536 to 65, -65535.5 is cut to -65535 and wraps to 1, and the string "66"
        // becomes 66.
        std::vector<RValue> units;
        // UTF-8 bytes. The pair D83D DE00 joins into the one code point U+1F600 and so gives four
        // bytes, not two three-byte sequences. A zero unit ends the text that is compared, so 65,
        // 0, 66 reads as "A".
        const char* expected;
    } rows[] = {
        {{Num(0xD83D), Num(0xDE00)}, "\xF0\x9F\x98\x80"},
        {{Num(0xE000)}, "\xEE\x80\x80"},
        {{Num(65), Num(0), Num(66)}, "A"},
        {{Num(0x7F), Num(0x7FF), Num(0xFFFF)}, "\x7F\xDF\xBF\xEF\xBF\xBF"},
        {{Num(0xD800), Num(65)}, "A"},                 // a high surrogate before no low one is dropped
        {{Num(65), Num(0xD800)}, "A\xED\xA0\x80"},     // a last high surrogate stands as itself
        {{Num(0xDC00)}, "\xED\xB0\x80"},               // so does a lone low one
        {{Num(65 + 65536), Num(-65535.5), Str("66")}, "A\x01" "B"},
        {{}, ""},
    };
    // No receiver is passed: the result depends on the arguments alone.
    for (const auto& row : rows) EXPECT_EQ(jsrt::Outcome(String_FromCharCode, row.units), row.expected);
}

TEST_F(StringPrototype, StringObjects) {
    // One text with three different sizes: 7 bytes, 3 code points and 4 UTF-16 units. Only
    // counting by units gives length 4 and puts half of the emoji at index 2.
    PLObjectBase* s = StringObject("h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(s->prototype, JS_GetStandardPrototype(StandardPrototype::String));
    const struct {
        const char* name;
        // "undefined" and "unset" are different outcomes: "4" is a well-formed index just past the
        // end and reads as undefined, while "01", "-1" and "" are not index names and are not
        // found as properties.
        const char* expected;
    } rows[] = {
        {"length", "real 4"}, {"0", "h"}, {"1", "\xC3\xA9"}, {"2", "\xED\xA0\xBD"}, {"4", "undefined"},
        {"01", "unset"},      {"-1", "unset"}, {"", "unset"}, {"[[PrimitiveValue]]", "h\xC3\xA9\xF0\x9F\x98\x80"},
        {"charAt", "object Function"},
    };
    for (const auto& row : rows) EXPECT_EQ(jsrt::Read(s, row.name), row.expected) << row.name;
    RValue index = RValue_MakeUndefined();
    JS_GetOwnProperty(s, &index, "1");
    // Compares the whole flag word, so an index property that gained any other flag would fail
    // too.
    EXPECT_EQ(index.flags, kValueFlagEnumerable);
    // The unit indices are its enumerable names.
    RValue keys = RValue_MakeUndefined();
    // ASSERT stops the test here on failure, since keys would then hold no array for the next line
    // to read.
    ASSERT_EQ(jsrt::Call(JS_Object_Keys, keys, {Obj(s)}), "");
    // Neither length nor [[PrimitiveValue]] appears, so both are readable by name yet not
    // enumerable.
    EXPECT_EQ(jsrt::Elements(keys.obj), "0,1,2,3");

    EXPECT_EQ(jsrt::Outcome(String_ValueOf, {}, s), "h\xC3\xA9\xF0\x9F\x98\x80");
    // valueOf does not convert its receiver: an object that is not a String object is a TypeError.
    EXPECT_EQ(jsrt::Outcome(String_ValueOf, {}, JS_GetObjectPrototype()), "TypeError: NoMessage");
    EXPECT_EQ(jsrt::Outcome(String_Construct, {}), "object String");
    EXPECT_EQ(jsrt::Read(StringObject(""), "length"), "real 0");

    // ToObject of a string makes a String object, whose methods read the text back.
    const RValue xyz = Str("xyz"), q = Str("q");
    RValue object = RValue_MakeUndefined();
    // Success is reported by a status code here, not by an error text as with jsrt::Call.
    ASSERT_EQ(F_JS_ToObject(&object, &xyz), kJSConvertOk);
    EXPECT_EQ(jsrt::Outcome(String_ToUpperCase, {}, object.obj), "XYZ");
    RValue other = RValue_MakeUndefined();
    // The second conversion entry point has to give a String object as well.
    ASSERT_EQ(JS_ToObjectValue(&other, &q), kJSConvertOk);
    EXPECT_EQ(jsrt::Text(other), "object String");

    // A self without a text form.
    RValue holder;
    // With a null prototype the object inherits no toString or valueOf, so converting it to a
    // string must fail.
    PLObjectBase* bare = JS_NewPlainObjectWithPrototype(&holder, nullptr, "Object");
    // The argument "a" is an ordinary string, so the error can come only from the receiver.
    for (BuiltinFunctionPtr fn : {String_CharAt, String_Split, String_Replace, String_Trim, String_Match})
        EXPECT_EQ(jsrt::Outcome(fn, {Str("a")}, bare), "TypeError: NoMessage");
    // The same object as an argument, not as the receiver: the constructor reports its own message
    // in place of NoMessage.
    EXPECT_EQ(jsrt::Outcome(String_Construct, {Obj(bare)}), "TypeError: Could not convert argument to a string in new String");
}

} // namespace
