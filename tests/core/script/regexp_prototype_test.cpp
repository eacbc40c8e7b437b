// RegExp objects of the object runtime: construction and its errors, exec, test and toString with
// lastIndex and captures, byte offsets, the JavaScript-compatible syntax, and the match limit that
// stops a pattern which backtracks without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/string_prototype.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Obj;
using jsrt::Str;

PLObjectBase* Made(std::vector<RValue> args) {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(RegExp_Construct, result, std::move(args)), "");
    return result.Kind() == VALUE_OBJECT ? result.obj : nullptr;
}

// exec's result: "[elements] index input", or what it gave or raised.
std::string Exec(PLObjectBase* regexp, const char* subject) {
    RValue result = RValue_MakeUndefined();
    std::string text = jsrt::Call(RegExp_Exec, result, {Str(subject)}, regexp);
    if (text.empty() && result.Kind() == VALUE_OBJECT)
        text = "[" + jsrt::Elements(result.obj) + "] " + jsrt::Read(result.obj, "index") + " " + jsrt::Read(result.obj, "input");
    else if (text.empty())
        text = jsrt::Text(result);
    RValue_FreeToUndefined(&result);
    return text;
}

class RegExpPrototype : public ::testing::Test {
  protected:
    jsrt::RuntimeOn runtime;
};

TEST_F(RegExpPrototype, ConstructionAndItsErrors) {
    PLObjectBase* gi = Made({Str("a"), Str("gi")});
    ASSERT_NE(gi, nullptr);
    EXPECT_EQ(gi->prototype, JS_GetStandardPrototype(StandardPrototype::RegExp));
    const struct {
        std::vector<RValue> args;
        const char* expected; // toString, or the error
    } rows[] = {
        {{Str("a"), Str("gi")}, "/a/gi"},
        {{Str("a"), Str("mig")}, "/a/gim"},
        {{}, "//"},
        {{Obj(gi)}, "/a/gi"},
        {{Obj(gi), Str("g")}, "TypeError: flags is not undefined at RegExp construction"},
        {{Str("a"), Str("gg")}, "SyntaxError: malformed flags in RegExp"},
        {{Str("a"), Str("x")}, "SyntaxError: malformed flags in RegExp"},
        {{Str("(a")}, "SyntaxError: missing closing parenthesis"},
        {{RValue_MakeReal(12)}, "/12/"},
    };
    for (const auto& row : rows) {
        RValue made = RValue_MakeUndefined();
        std::string text = jsrt::Call(RegExp_Construct, made, row.args);
        if (text.empty()) text = jsrt::Outcome(RegExp_ToString, {}, made.obj);
        EXPECT_EQ(text, row.expected);
    }
    const struct {
        const char* name;
        const char* expected;
    } properties[] = {{"source", "a"}, {"global", "bool true"}, {"ignoreCase", "bool true"},
                      {"multiline", "bool false"}, {"lastIndex", "real 0"}};
    for (const auto& p : properties) EXPECT_EQ(jsrt::Read(gi, p.name), p.expected);
    EXPECT_EQ(jsrt::Outcome(RegExp_ToString, {}, JS_GetObjectPrototype()), "TypeError: NoMessage");
}

// exec's elements, index and input; lastIndex afterwards.
TEST_F(RegExpPrototype, Exec) {
    const RValue five = RValue_MakeReal(5);
    const struct {
        const char* source;
        const char* flags;
        const RValue* lastIndex; // set before the call when given
        const char* subject;
        const char* expected;
        const char* lastIndexAfter;
    } rows[] = {
        {"b", "", nullptr, "abc", "[b] real 1 abc", "real 2"},
        {"b", "", &five, "abcb", "[b] real 1 abcb", "real 2"}, // not global: lastIndex is not read
        {"b", "", nullptr, "xyz", "null", "real 0"},
        {"c", "g", &five, "abc", "null", "real 0"},
        {"(a)|(b)", "", nullptr, "b", "[b,,b] real 0 b", "real 1"},
        {"(a)|(b)", "", nullptr, "a", "[a,a,undefined] real 0 a", "real 1"},
        {"c", "", nullptr, "\xC3\xA9" "c", "[c] real 2 \xC3\xA9" "c", "real 3"}, // offsets count bytes
        {"", "", nullptr, "abc", "[] real 0 abc", "real 0"},
        {"B", "i", nullptr, "abc", "[b] real 1 abc", "real 2"},
        {"^b", "", nullptr, "a\nb", "null", "real 0"},
        {"^b", "m", nullptr, "a\nb", "[b] real 2 a\nb", "real 3"},
        {"\\u0041\\x42", "", nullptr, "xAB", "[AB] real 1 xAB", "real 3"},
        {"a[]", "", nullptr, "a", "null", "real 0"},
        {"[^]", "", nullptr, "\n", "[\n] real 0 \n", "real 1"},
        {"(a)?\\1b", "", nullptr, "b", "[b,undefined] real 0 b", "real 1"},
    };
    for (const auto& row : rows) {
        PLObjectBase* regexp = Made({Str(row.source), Str(row.flags)});
        if (row.lastIndex) JS_Put(regexp, "lastIndex", row.lastIndex, false);
        EXPECT_EQ(Exec(regexp, row.subject), row.expected) << row.source;
        EXPECT_EQ(jsrt::Read(regexp, "lastIndex"), row.lastIndexAfter) << row.source;
    }
    // Successive global searches walk the text.
    PLObjectBase* global = Made({Str("a"), Str("g")});
    EXPECT_EQ(Exec(global, "aba"), "[a] real 0 aba");
    EXPECT_EQ(Exec(global, "aba"), "[a] real 2 aba");
    EXPECT_EQ(Exec(global, "aba"), "null");
    // The prototype has no pattern: nothing matches.
    EXPECT_EQ(Exec(JS_GetStandardPrototype(StandardPrototype::RegExp), "abc"), "null");
    EXPECT_EQ(Exec(JS_GetObjectPrototype(), "abc"), "TypeError: NoMessage");
}

TEST_F(RegExpPrototype, TestLeavesLastIndexAlone) {
    PLObjectBase* global = Made({Str("b"), Str("g")});
    const RValue one = RValue_MakeReal(1);
    JS_Put(global, "lastIndex", &one, false);
    EXPECT_EQ(jsrt::Outcome(RegExp_Test, {Str("abc")}, global), "bool true");
    EXPECT_EQ(jsrt::Outcome(RegExp_Test, {Str("abc")}, global), "bool true");
    EXPECT_EQ(jsrt::Read(global, "lastIndex"), "real 1");
    EXPECT_EQ(jsrt::Outcome(RegExp_Test, {Str("a")}, global), "bool false");
    EXPECT_EQ(jsrt::Read(global, "lastIndex"), "real 1");
}

// Nested quantifiers against a long text that does not match: every search function ends with the
// match-limit error instead of trying every way.
TEST_F(RegExpPrototype, BacktrackingEndsAtTheMatchLimit) {
    const std::string subject = std::string(4000, 'a') + "!";
    PLObjectBase* nested = Made({Str("(a+)+$"), Str("g")});
    PLObjectBase* subjectObject = nullptr;
    {
        RValue made = RValue_MakeUndefined();
        ASSERT_EQ(jsrt::Call(String_Construct, made, {Str(subject.c_str())}), "");
        subjectObject = made.obj;
    }
    const std::string limit = "RangeError: RegExp: match limit exceeded";
    EXPECT_EQ(Exec(nested, subject.c_str()), limit);
    EXPECT_EQ(jsrt::Outcome(RegExp_Test, {Str(subject.c_str())}, nested), limit);
    for (BuiltinFunctionPtr fn : {String_Match, String_Search, String_Split})
        EXPECT_EQ(jsrt::Outcome(fn, {Obj(nested)}, subjectObject), limit);
    EXPECT_EQ(jsrt::Outcome(String_Replace, {Obj(nested), Str("x")}, subjectObject), limit);
    // A pattern without nested quantifiers runs through the same text.
    EXPECT_EQ(Exec(Made({Str("a+$")}), subject.c_str()), "null");
}

// The steps of one search are counted over all its start positions together: a text of many short
// runs, each of which the pattern backtracks through for a while (under the limit of one position),
// ends with the match-limit error however long the text, while a text with one such run and a match
// after it gives the exact answer.
TEST_F(RegExpPrototype, OneSearchHasOneBudgetOverAllItsStartPositions) {
    std::string runs;
    while (runs.size() < 22000) runs += std::string(20, 'a') + "!";
    const std::string oneRun = std::string(15, 'a') + "!" + std::string(30000, 'x');
    const struct {
        const char* pattern;
        std::string subject;
        std::string expected;
    } rows[] = {
        {"(a+)+$", runs, "RangeError: RegExp: match limit exceeded"},
        // A match at the end that the budget runs out before.
        {"(a+)+b", runs + "ab", "RangeError: RegExp: match limit exceeded"},
        {"(a+)+b", oneRun + "aab", "[aab,aa] real 30016 " + oneRun + "aab"},
        {"(a+)+b", oneRun, "null"},
        {"(a+)+!", runs, "[aaaaaaaaaaaaaaaaaaaa!,aaaaaaaaaaaaaaaaaaaa] real 0 " + runs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(Exec(Made({Str(row.pattern)}), row.subject.c_str()), row.expected);
    }
}

} // namespace
