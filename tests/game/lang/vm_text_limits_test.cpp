// The texts a program makes stay within their limits: a join or a value's text past the string limit
// ends the program with a runtime error, print cuts one value's text at 64 KB and marks it, and the
// text of a value that reaches a great many items is made only up to the limit.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/value_text.h"
#include "game/lang/text_limits.h"
#include "game/lang/vm.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

class TextLimits : public VmTest {
protected:
    void TearDown() override {
        SetStringLimit(0);
        VmTest::TearDown();
    }
};
INSTANTIATE_VM_TESTS(TextLimits);

// Builds `a`: nested arrays, each holding the one below twice, 2^30 empty arrays at the bottom.
constexpr const char* kDoublingArrays =
    "var a = array(0);\n"
    "for (var i = 0; i < 30; i = i + 1) { var b = array(2); set(b, 0, a); set(b, 1, a); a = b; }\n";

// The text of those arrays at `depth`, up to `cap` bytes.
void AppendDoublingText(std::string& out, int depth, size_t cap) {
    if (out.size() >= cap) return;
    if (depth == 0) {
        out += "[  ]";
        return;
    }
    out += "[ ";
    AppendDoublingText(out, depth - 1, cap);
    out += ",";
    AppendDoublingText(out, depth - 1, cap);
    out += " ]";
}

TEST_P(TextLimits, TextsPastTheStringLimitEndTheProgram) {
    SetStringLimit(1024);
    const struct {
        std::string source;
        int line;           // where the error is reported
        const char* output; // printed before it
    } cases[] = {
        // Doubling a string: 2^40 bytes, wrapping a 32-bit length on the way.
        {"print \"start\";\nvar s = \"x\";\nfor (var i = 0; i < 40; i = i + 1) { s = s + s; }\nprint \"after\";", 3,
         "start"},
        // A constant joined again and again.
        {"var s = \"\";\nfor (var i = 0; i < 1000; i = i + 1) s = s + \"abcdefgh\";\nprint s;", 2, ""},
        // A local grown to exactly the limit is made; one byte more is not.
        {"fun f() {\n var s = \"x\";\n for (var i = 0; i < 10; i = i + 1) s = s + s;\n print \"full\";\n"
         " var t = s + \"!\";\n print \"no\";\n}\nf();",
         5, "full"},
        // Two strings within the limit whose join is past it.
        {"var a = \"x\"; for (var i = 0; i < 9; i = i + 1) a = a + a;\nvar b = a + \"x\";\nvar c = a + b;", 3, ""},
        // A number joined to a full string, on either side.
        {"var s = \"x\"; for (var i = 0; i < 10; i = i + 1) s = s + s;\nvar t = s + 1;", 2, ""},
        {"var s = \"x\"; for (var i = 0; i < 10; i = i + 1) s = s + s;\nvar t = 1 + s;", 2, ""},
        // The text of an array past the limit, joined to a string.
        {"print \"a\";\nvar t = \"\" + array(300, 12345);", 2, "a"},
        {std::string(kDoublingArrays) + "var t = a + \"\";", 3, ""},
    };
    const std::string error = "String too long (the limit is 1024 bytes).";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CallGlobal(v_EmptyErrors, {});
        EXPECT_EQ(RunSource(c.source), kRunRuntimeError);
        EXPECT_EQ(Output(), c.output);
        const std::vector<std::string> shorts = ErrorShorts();
        ASSERT_FALSE(shorts.empty());
        EXPECT_EQ(shorts[0].rfind(std::to_string(c.line) + ": " + error, 0), 0u) << shorts[0];
        EXPECT_EQ(vm->StackTop(), 0);
    }
}

TEST(TextLimitArithmetic, JoinLengthsAreAddedIn64Bits) {
    EXPECT_EQ(StringLimit(), kStringLimit);
    constexpr int64_t kMax32 = INT32_MAX;
    const struct {
        int64_t left;
        int64_t right;
        bool fits;
    } cases[] = {
        {kStringLimit, 0, true},
        {kStringLimit - 1, 1, true},
        {kStringLimit, 1, false},
        {0, kStringLimit + 1, false},
        // Sums that a 32-bit length wraps to a negative number.
        {kMax32, 1, false},
        {kMax32, kMax32, false},
        {kStringLimit, kMax32, false},
        {INT64_MAX, 1, false},
    };
    char text[] = "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " + " + std::to_string(c.right));
        EXPECT_EQ(JoinFits(c.left, c.right, kStringLimit), c.fits);
        if (c.left > kMax32 || c.right > kMax32) continue;
        // Records claiming those lengths (their text is never read).
        RefString left{text, 1, static_cast<int32_t>(c.left), 0, 0};
        RefString right{text, 1, static_cast<int32_t>(c.right), 0, 0};
        EXPECT_EQ(JoinFits(&left, &right), c.fits);
    }
}

TEST_P(TextLimits, PrintCutsOneValuesTextAtTheLimitAndMarksIt) {
    constexpr size_t kLimit = kPrintTextLimit;
    const std::string full(kLimit, 'x');
    const std::string mark = kPrintCutMark;
    constexpr const char* kFullString = "var s = \"x\"; for (var i = 0; i < 16; i = i + 1) s = s + s;\n";
    std::string items = "[ ";
    while (items.size() < kLimit) items += "7,";
    std::string doubling;
    AppendDoublingText(doubling, 30, kLimit);
    const struct {
        std::string source;
        std::string line;
    } cases[] = {
        {std::string(kFullString) + "print s;", full},
        {std::string(kFullString) + "print s + \"y\";", full + mark},
        {std::string(kFullString) + "print array(1, s);", "[ \"" + full.substr(3) + mark},
        {"print array(40000, 7);", items.substr(0, kLimit) + mark},
        {std::string(kDoublingArrays) + "print a;", doubling.substr(0, kLimit) + mark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(RunSource(c.source), kRunOk);
        ASSERT_EQ(Printed().size(), 1u);
        EXPECT_EQ(Printed()[0], c.line + " ");
    }
}

TEST_P(TextLimits, TheTextOfNestedArraysIsMadeOnlyUpToTheLimit) {
    // Printing, joining, drawing or taking ord of the arrays of 2^30 leaves (ord of a struct holding
    // them) visits about as many arrays as its limit allows bytes of text, not all of them. (Without
    // graphics text() draws nothing, but its text is made all the same.)
    const struct {
        const char* what;
        const char* statement;
        int64_t stringLimit;
        int64_t mostArrays; // every array visited writes at least "[ "
        int64_t outcome;
    } cases[] = {
        {"print", "print a;", kStringLimit, kPrintTextLimit / 2 + 1, kRunOk},
        {"join", "var t = \"\" + a;", 1 << 20, (1 << 20) / 2 + 1, kRunRuntimeError},
        {"text", "text(0, 0, 7, a);", kStringLimit, kPrintTextLimit / 2 + 1, kRunOk},
        {"ord", "class S {} var s = S(); s.a = a; print ord(s);", kStringLimit, kPrintTextLimit / 2 + 1, kRunOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetStringLimit(c.stringLimit);
        const int32_t stampBefore = ValueText_NextStamp();
        EXPECT_EQ(RunSource(std::string(kDoublingArrays) + c.statement), c.outcome);
        const int64_t arraysVisited = ValueText_NextStamp() - stampBefore - 1;
        EXPECT_GT(arraysVisited, 0);
        EXPECT_LE(arraysVisited, c.mostArrays);
    }
}

} // namespace
