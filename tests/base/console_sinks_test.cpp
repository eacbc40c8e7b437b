/*
 * Checks two console sinks that take printf-style output: DummyConsole, which discards it, and
 * TErrStreamConsole, which collects it in one growing NUL-terminated block. The collecting tests
 * read the public text and capacity members directly to pin down when the block grows, how much
 * one Output call can add and that earlier text survives. AppendFiller brings a console to an
 * exact length first, so that a single further Output decides the boundary cases.
 */
#include "engine/base/console_sinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Appends `count` characters to the console in pieces that each fit the formatting scratch.
void AppendFiller(TErrStreamConsole& console, size_t count) {
    // Pieces of 10000 stay below the 16383 characters one Output can add; a larger piece would be
    // cut and the final length would fall short.
    const std::string chunk(10000, 'f');
    while (count > 0) {
        size_t n = count < chunk.size() ? count : chunk.size();
        console.Output("%.*s", static_cast<int>(n), chunk.c_str());
        count -= n;
    }
}

TEST(DummyConsoleTest, OutputHasNoEffectWhateverTheFormat) {
    DummyConsole console;
    int written = -1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    console.Output("plain text\n");
    console.Output("%s %d %f\n", "args", 42, 1.5);
    // An untouched -1 shows that the arguments are not even looked at, which silent output alone
    // would not prove.
    console.Output("abc%n", &written); // would store 3 if the format were processed
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(written, -1);
    EXPECT_TRUE(console.Check(0, 0));
}

TEST(TErrStreamConsoleTest, StartsEmptyWithInitialCapacity) {
    TErrStreamConsole console;
    EXPECT_EQ(console.capacity, 102400);
    ASSERT_NE(console.text, nullptr);
    EXPECT_STREQ(console.text, "");
    EXPECT_TRUE(console.Check(1, 2));
}

TEST(TErrStreamConsoleTest, AppendsFormattedText) {
    TErrStreamConsole console;
    console.Output("frame %d of %s\n", 3, "obj_a");
    // The percent sign arrives inside an argument and must come out unchanged; formatting the
    // result a second time would take it for a conversion.
    console.Output("%s", "100% sure\n");
    EXPECT_STREQ(console.text, "frame 3 of obj_a\n100% sure\n");
}

// The collected text is `space` characters shorter than the capacity when `added` more arrive: the
// block grows (by added + 1024) exactly when length + added + 2 reaches the capacity.
struct GrowthCase {
    size_t space;
    size_t added;
    int32_t expectedCapacity;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GrowthCase.
void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << "space " << c.space << ", added " << c.added << ", capacity " << c.expectedCapacity;
}

class TErrStreamGrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(TErrStreamGrowthTest, GrowsWhenTheTextWouldFillTheBlock) {
    const GrowthCase& c = GetParam();
    TErrStreamConsole console;
    const size_t length = static_cast<size_t>(console.capacity) - c.space;
    AppendFiller(console, length);
    // Filling must not trigger growth itself, or the boundary would move. With space 3 the text
    // reaches 102397, and 102397 + 2 is still one below 102400; a smaller space would grow here.
    ASSERT_EQ(console.capacity, TErrStreamConsole::kInitialCapacity);
    ASSERT_EQ(std::strlen(console.text), length);

    const std::string tail(c.added, 't');
    console.Output("%s", tail.c_str());

    EXPECT_EQ(console.capacity, c.expectedCapacity);
    // Stops the test on a wrong length before the lines below index by it.
    ASSERT_EQ(std::strlen(console.text), length + c.added);
    EXPECT_EQ(console.text[0], 'f');
    EXPECT_EQ(console.text[length - 1], 'f');
    EXPECT_EQ(std::string(console.text + length), tail);
}

// With space 10 the length is 102390: adding 8 gives 102390 + 8 + 2 = 102400 and grows to 103432,
// while adding 7 gives 102399 and leaves the block alone.
INSTANTIATE_TEST_SUITE_P(Boundaries, TErrStreamGrowthTest,
                         testing::Values(GrowthCase{10, 20, 102400 + 20 + 1024},
                                         GrowthCase{10, 8,
                                                    102400 + 8 + 1024}, // length + added + 2 == capacity
                                         GrowthCase{10, 7, 102400},     // one below: still fits
                                         GrowthCase{3, 1, 102400 + 1 + 1024})); // fullest text, one more

TEST(TErrStreamConsoleTest, OneOutputContributesAtMost16383Characters) {
    TErrStreamConsole console;
    std::string longText(20000, 'x');
    longText[16382] = 'L'; // last character kept
    longText[16383] = 'C'; // first character cut
    console.Output("%s|end", longText.c_str());
    ASSERT_EQ(std::strlen(console.text), 16383u);
    EXPECT_EQ(console.text[16382], 'L');

    // The next piece must start right where the cut one ended, at index 16383.
    console.Output("next");
    EXPECT_EQ(std::string(console.text + 16383), "next");
}

TEST(TErrStreamConsoleTest, EmptyingTheFirstCharacterRestartsCollection) {
    TErrStreamConsole console;
    console.Output("first report\n");
    // Writing a NUL at the front is how a reader empties the console; the block and its capacity
    // stay as they are.
    console.text[0] = '\0';
    console.Output("second %d\n", 2);
    EXPECT_STREQ(console.text, "second 2\n");
    EXPECT_EQ(console.capacity, TErrStreamConsole::kInitialCapacity);
}

TEST(TErrStreamConsoleTest, ManyAppendsKeepEveryPieceInOrder) {
    TErrStreamConsole console;
    std::string expected;
    const std::string letters(100, 'p');
    // The longest piece has four digits, a colon, 96 letters and a semicolon: 102 characters plus
    // the NUL, which fits.
    char piece[128];
    // Well past the first capacity, with pieces of varying length, so the block grows repeatedly.
    for (int i = 0; i < 4000; ++i) {
        std::snprintf(piece, sizeof piece, "%d:%.*s;", i, i % 97, letters.c_str());
        expected += piece;
        console.Output("%d:%.*s;", i, i % 97, letters.c_str());
    }
    ASSERT_GT(console.capacity, TErrStreamConsole::kInitialCapacity);
    ASSERT_GT(expected.size(), static_cast<size_t>(TErrStreamConsole::kInitialCapacity));
    EXPECT_EQ(std::string(console.text), expected);
    EXPECT_GE(static_cast<size_t>(console.capacity), expected.size() + 2);
}

TEST(TErrStreamConsoleTest, CollectedTextCanBeAnArgument) {
    TErrStreamConsole a;
    TErrStreamConsole b;
    a.Output("alpha %d\n", 1);
    b.Output("beta %d\n", 2);
    a.Output("%s", b.text); // another console's text
    // Source and destination are the same block here, so the argument must be fully formatted
    // before the append overwrites its terminator. The 15 characters become 30.
    a.Output("%s", a.text); // its own text: doubles it
    EXPECT_STREQ(a.text, "alpha 1\nbeta 2\nalpha 1\nbeta 2\n");
    EXPECT_STREQ(b.text, "beta 2\n");
}

} // namespace
