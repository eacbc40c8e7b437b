// JSON text: the writer's spaced form and number text, the parser's leniencies and limits, and the
// public parsing suite run over every file.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "engine/storage/json.h"

namespace {

// Owns one parsed tree for the length of a test. The ok flag is needed beside node because json-c
// represents a JSON null as a null pointer, so "NULL" parses successfully and still leaves node
// null. Copying a Tree would release the same reference twice.
struct Tree {
    json_object* node = nullptr;
    bool ok = false;
    explicit Tree(const char* text) { ok = Json_Parse(text, &node); }
    // Passing c_str() means the parser sees the text only up to its first zero byte, which matters
    // for suite files that contain one.
    explicit Tree(const std::string& text) : Tree(text.c_str()) {}
    // json_object_put accepts null, so a refused text and a parsed JSON null need no special case.
    ~Tree() { json_object_put(node); }
    std::string Text() const { return Json_WriteText(node); }
};

TEST(JsonTextTest, DoubleText) {
    // Up to 32 significant digits are written, so 0.1 shows its binary rounding. 1e22 has 23
    // digits and stays plain with ".0" added, while 1e100 needs more than 32 and takes an
    // exponent. JSON has no number for NaN or the infinities, so they become quoted words.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {5.0, "5.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {0.1, "0.10000000000000000555111512312578"},
        {1e22, "10000000000000000000000.0"},
        {-0.0, "-0.0"},
        {1e100, "1.0000000000000000159028911097599e+100"},
        {std::nan(""), "\"nan\""},
        {std::numeric_limits<double>::infinity(), "\"infinity\""},
        {-std::numeric_limits<double>::infinity(), "\"-infinity\""},
    };
    // Comparing text rather than numbers checks the sign of -0.0, which equals 0.0 as a number,
    // and lets NaN be tested although it never equals itself.
    for (const auto& c : cases) EXPECT_EQ(Json_DoubleText(c.value), c.text) << c.text;
}

TEST(JsonTextTest, SpacedLayoutAndEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[1.5, \"a\", true, null]", "[ 1.5, \"a\", true, null ]"},
        {"[]", "[ ]"},
        {"{}", "{ }"},
        {"{\"a\":{\"b\":[1]}}", "{ \"a\": { \"b\": [ 1 ] } }"},
        {"\"a/b\\\\c\\\"d\"", "\"a\\/b\\\\c\\\"d\""},
        {"\"\\b\\t\\n\\r\\f\\u0001\\u001F\"", "\"\\b\\t\\n\\r\\u000c\\u0001\\u001f\""},
        {"\"\xC3\xA9\xE2\x82\xAC\"", "\"\xC3\xA9\xE2\x82\xAC\""},
        {"\"\\u00e9\"", "\"\xC3\xA9\""},
        // A repeated key keeps the last value.
        {"{\"a\":1,\"a\":2}", "{ \"a\": 2 }"},
    };
    for (const auto& c : cases) {
        Tree tree(c.in);
        // Stops here on a refused text, since its null node would be written as "null" and hide
        // the real failure behind a text mismatch.
        ASSERT_TRUE(tree.ok) << c.in;
        EXPECT_EQ(tree.Text(), c.out) << c.in;
    }
    EXPECT_EQ(Json_WriteText(nullptr), "null");
}

TEST(JsonTextTest, ParserRules) {
    // Leniency covers letter case of true, false and null, single quotes, comments and anything
    // after the first value. Trailing commas, raw control characters in strings, unknown escapes
    // and bare NaN or Infinity are still refused. 3000000000 is above the signed 32-bit maximum of
    // 2147483647 and must keep its value.
    const struct {
        const char* text;
        bool parses;
        const char* written; // the tree's text when it parses
    } cases[] = {
        {"[1, 2] rest", true, "[ 1, 2 ]"},
        {"NULL", true, "null"},
        {"[TRUE, False]", true, "[ true, false ]"},
        {"['single']", true, "[ \"single\" ]"},
        {"/* c */ [1] // d", true, "[ 1 ]"},
        {"3000000000", true, "3000000000"},
        {"1.5e3", true, "1500.0"},
        {"\"nan\"", true, "\"nan\""},
        {"NaN", false, nullptr},
        {"[Infinity]", false, nullptr},
        {"[-Infinity]", false, nullptr},
        {"[1,]", false, nullptr},
        {"{\"a\":1,}", false, nullptr},
        {"[\"a\tb\"]", false, nullptr},
        {"\"\\q\"", false, nullptr},
        {"", false, nullptr},
        {"[", false, nullptr},
        {"{\"a\"}", false, nullptr},
        {"\xC3\xA9", false, nullptr},
    };
    for (const auto& c : cases) {
        Tree tree(c.text);
        EXPECT_EQ(tree.ok, c.parses) << c.text;
        // Refused rows have a null written text, which must not be compared with a string.
        if (c.parses && tree.ok) {
            EXPECT_EQ(tree.Text(), c.written) << c.text;
        }
    }
    // A huge exponent is a number, not the bare word.
    Tree huge("[1e999]");
    // 1e999 is beyond the range of a double, about 1.8e308. Only its acceptance is checked, not
    // the value it gets.
    EXPECT_TRUE(huge.ok);
}

TEST(JsonTextTest, NestingLimit) {
    // Both container kinds must parse exactly up to kJsonMaxParseDepth and fail beyond it. The
    // 100000 case would expose recursion without a bound, which could exhaust the stack.
    for (int depth : {1, 30, 31, 32, 40, 100000}) {
        std::string arrays(static_cast<size_t>(depth), '[');
        arrays += "1";
        arrays.append(static_cast<size_t>(depth), ']');
        std::string objects;
        // Depth 2 builds {"a":{"a":1}}, so each level is one object holding the next.
        for (int i = 0; i < depth; ++i) objects += "{\"a\":";
        objects += "1";
        objects.append(static_cast<size_t>(depth), '}');
        EXPECT_EQ(Tree(arrays).ok, depth <= kJsonMaxParseDepth) << depth;
        EXPECT_EQ(Tree(objects).ok, depth <= kJsonMaxParseDepth) << depth;
    }
}

TEST(JsonTextTest, Int64Marker) {
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. The marker
    // carries it as lower-case hex without leading zeros; the negative value appears as its 64-bit
    // two's complement, ffdfffffffffffff.
    EXPECT_EQ(Json_Int64Marker(9007199254740993LL), "@i64@20000000000001$i64$");
    EXPECT_EQ(Json_Int64Marker(-9007199254740993LL), "@i64@ffdfffffffffffff$i64$");
    int64_t value = 7;
    EXPECT_TRUE(Json_ReadInt64Marker("@i64@ffdfffffffffffff$i64$", &value));
    EXPECT_EQ(value, -9007199254740993LL);
    EXPECT_FALSE(Json_ReadInt64Marker("@i64@$i64$", &value)); // ten characters: a plain string
    // The text between the markers is not validated: "zz" holds no hex digit, yet the read
    // succeeds and overwrites the earlier value with 0.
    EXPECT_TRUE(Json_ReadInt64Marker("@i64@zz$i64$", &value));
    EXPECT_EQ(value, 0);
    // An ending cut short is refused, even with valid digits before it.
    EXPECT_FALSE(Json_ReadInt64Marker("@i64@12$i6", &value));
    EXPECT_FALSE(Json_ReadInt64Marker(nullptr, &value));
}

// The n_ files of the suite that this parser accepts, each with the rule that accepts it.
const std::map<std::string, const char*>& AcceptedRefusals() {
    // Keys must match the suite's file names exactly. The list binds both ways: a listed file that
    // the parser starts to refuse fails the suite just as an unlisted one that it accepts. The
    // reasons serve only the failure message.
    static const std::map<std::string, const char*> accepted = {
        {"n_object_single_quote.json", "strings in single quotes"},
        {"n_string_single_quote.json", "strings in single quotes"},
        {"n_structure_capitalized_True.json", "literals in any letter case"},
        {"n_structure_object_with_comment.json", "comments are whitespace"},
        {"n_object_trailing_comment.json", "comments are whitespace"},
        {"n_object_trailing_comment_slash_open.json", "comments are whitespace"},
        {"n_multidigit_number_then_00.json", "the text ends at its first zero byte"},
        {"n_structure_double_array.json", "the rest after the first value is ignored"},
        {"n_structure_number_with_trailing_garbage.json", "the rest after the first value is ignored"},
        {"n_structure_close_unopened_array.json", "the rest after the first value is ignored"},
        {"n_string_with_trailing_garbage.json", "the rest after the first value is ignored"},
        {"n_array_comma_after_close.json", "the rest after the first value is ignored"},
        {"n_object_with_trailing_garbage.json", "the rest after the first value is ignored"},
        {"n_structure_array_with_extra_array_close.json", "the rest after the first value is ignored"},
        {"n_array_extra_close.json", "the rest after the first value is ignored"},
        {"n_structure_object_with_trailing_garbage.json", "the rest after the first value is ignored"},
        {"n_structure_trailing_#.json", "the rest after the first value is ignored"},
        {"n_structure_object_followed_by_closing_object.json", "the rest after the first value is ignored"},
        {"n_structure_array_trailing_garbage.json", "the rest after the first value is ignored"},
        {"n_number_2.e+3.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_2.e-3.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_2.e3.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_9.e+.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0.3e+.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0.3e.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0.e1.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0e+.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0e.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0_capital_E+.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_0_capital_E.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_1.0e+.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_1.0e-.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_1.0e.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_-01.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_-2..json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_neg_int_starting_with_zero.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_neg_real_without_int_part.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_real_without_fractional_part.json", "numbers are runs of 0123456789.+-eE"},
        {"n_number_with_leading_zero.json", "numbers are runs of 0123456789.+-eE"},
    };
    return accepted;
}

TEST(JsonTextTest, ParsingSuite) {
    const std::filesystem::path folder = DOREVU_JSON_PARSING_SUITE;
    // Iterating a missing folder would throw, so the test stops here with the path in its message.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder.string();
    int files = 0;
    std::map<std::string, bool> acceptedSeen;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Binary mode hands the parser the file's exact bytes, including invalid UTF-8 and odd
        // line ends.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        Tree tree(bytes.str()); // i_ files: parsing or not is this parser's choice; neither may crash
        // Runs the writer over each accepted tree too; the text is dropped because the suite gives
        // no expected output.
        if (tree.ok) (void)tree.Text();
        ++files;
        // The first letter of the name sets the expectation: y must parse, n must be refused
        // unless listed, and other files are only run.
        if (name[0] == 'y') {
            EXPECT_TRUE(tree.ok) << name;
        }
        if (name[0] == 'n') {
            const bool listed = AcceptedRefusals().count(name) != 0;
            // at() throws for a name that is not in the map, so the reason is looked up only for
            // listed files.
            EXPECT_EQ(tree.ok, listed) << name << (listed ? " should be accepted: " : " is accepted")
                                       << (listed ? AcceptedRefusals().at(name) : "");
        }
    }
    // Guards against a nearly empty folder, where the loop would check little and still pass.
    EXPECT_GT(files, 300);
}

} // namespace
