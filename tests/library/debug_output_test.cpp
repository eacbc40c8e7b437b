/*
 * Checks how a debug message travels from a script value to the output console: the value is
 * turned into text, long text is cut into pieces, and one line end closes the message. The fixture
 * points the global ErrorConsole at a recorder for the length of each test, so the pieces can be
 * compared one by one and also joined back together. The same path is tested directly through
 * ShowDebugMessage and through the built-in's argument list.
 */
#include "engine/library/debug_output.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/rvalue.h"
#include "tests/core/value_text_support.h"
#include "tests/support/recording_console.h"

namespace {

using valuetext::Owned;

// Debug messages go to the output console, which the tests replace with a recording one.
class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = ErrorConsole;
        ErrorConsole = &console;
    }
    void TearDown() override { ErrorConsole = m_saved; }

    RecordingConsole console;

private:
    tagIConsole* m_saved = nullptr;
};

// Repeating letters make lost or swapped pieces visible. 1023 is 39 * 26 + 9, so the second piece
// starts at 'j' and not at 'a' like the first.
std::string Pattern(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(DebugOutput, LongTextsGoOutInPiecesOf1023Bytes) {
    // A text of up to 1024 bytes goes out whole; a longer one is cut every 1023 bytes. The 1024
    // limit holds for the whole text only: 2047 leaves 1024 after the first piece, and that rest
    // is still cut into 1023 and 1.
    const struct {
        size_t length;
        std::vector<size_t> pieces; // sizes without the final line end
    } cases[] = {
        {0, {0}},           {12, {12}},          {1024, {1024}},          {1025, {1023, 2}},
        {2046, {1023, 1023}}, {2047, {1023, 1023, 1}}, {2500, {1023, 1023, 454}},
    };
    for (const auto& c : cases) {
        // The recorder keeps adding to its list, so it is emptied before each case.
        console.pieces.clear();
        const std::string text = Pattern(c.length);
        Owned value = valuetext::Str(text.c_str());
        ShowDebugMessage(value.get());
        ASSERT_EQ(console.pieces.size(), c.pieces.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const bool last = i + 1 == c.pieces.size();
            // Only the last piece carries the line end, which makes it one byte longer than its
            // share of the text. An empty text still gives one piece holding just the line end.
            EXPECT_EQ(console.pieces[i].size(), c.pieces[i] + (last ? 1 : 0)) << c.length << " piece " << i;
            EXPECT_EQ(console.pieces[i].back() == '\n', last) << c.length << " piece " << i;
            joined += console.pieces[i];
        }
        EXPECT_EQ(joined, text + "\n") << c.length;
    }
}

TEST_F(DebugOutput, OtherValuesAreWrittenInTheirTextForm) {
    Owned one = valuetext::Real(1);
    Owned word = valuetext::Str("a");
    Owned array = valuetext::Array({&one, &word});
    Owned big = valuetext::Array();
    // 600 ones with 599 commas and the brackets come to about 1200 characters, enough to pass the
    // 1024 limit.
    for (int i = 0; i < 600; ++i) valuetext::SetItem(big, i, one);
    struct Case {
        const char* name;
        Owned value;
        std::string expected;
    };
    Case cases[] = {
        {"integral real", valuetext::Real(12), "12\n"},
        {"fraction", valuetext::Real(0.5), "0.50\n"},
        {"undefined", valuetext::Undefined(), "undefined\n"},
        {"bool", valuetext::Bool(1), "1\n"},
        {"int64", valuetext::Int64(-7), "-7\n"},
        {"null string", valuetext::NullRecord(), "\n"},
        {"array", std::move(array), "[ 1,\"a\" ]\n"},
    };
    for (Case& c : cases) {
        console.pieces.clear();
        ShowDebugMessage(c.value.get());
        ASSERT_EQ(console.pieces.size(), 1u) << c.name;
        EXPECT_EQ(console.pieces[0], c.expected) << c.name;
    }

    // A rendered text longer than a line is split like a string.
    console.pieces.clear();
    const std::string text = valuetext::Text(big.get());
    ASSERT_GT(text.size(), 1024u);
    ShowDebugMessage(big.get());
    // Rounds the length up to whole pieces of 1023: 1203 characters give 1202 / 1023 + 1 = 2. The
    // formula holds only above 1024, which the assertion before it makes sure of.
    ASSERT_EQ(console.pieces.size(), (text.size() - 1) / 1023 + 1);
    std::string joined;
    for (const std::string& piece : console.pieces) joined += piece;
    EXPECT_EQ(joined, text + "\n");
}

TEST_F(DebugOutput, BuiltinShowsItsArgumentAndLeavesTheResultUndefined) {
    RValue result = RValue_MakeUndefined();
    Owned args[] = {valuetext::Str("hello"), valuetext::Real(2)};
    // The built-in takes a plain run of RValues, so the owned arguments are copied into one. These
    // copies have to be freed by hand at the end.
    RValue values[2];
    RValue_Copy(&values[0], args[0].get());
    RValue_Copy(&values[1], args[1].get());
    // The count decides what is read: with 1, the second value is ignored. With 0 the argument
    // pointer may be null, and the message is "undefined".
    F_ShowDebugMessage(result, nullptr, nullptr, 1, values);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    F_ShowDebugMessage(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"hello\n", "undefined\n"}));
    for (RValue& v : values) v.Free();
}

} // namespace
