// Comma-separated text: line counts, line splitting and fields with quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/csv.h"

namespace {

// The lines the splitting gives ("<null>" for a line it does not reach).
std::vector<std::string> Lines(const std::string& text) {
    // The split takes a writable buffer, so it gets a copy and the table's own text stays
    // unchanged.
    std::string copy = text;
    const int32_t count = CSV_CountLines(copy.c_str());
    std::vector<std::string> out;
    // A null entry marks a counted line that the split did not reach; "a\n\nb" counts 3 lines but
    // yields "a", "b" and one null.
    for (char* line : CSV_SplitLines(copy.data(), count)) out.push_back(line ? line : "<null>");
    return out;
}

std::vector<std::string> Fields(const char* line) {
    std::vector<std::string> out;
    CSV_SplitFields(line, [&](int32_t column, const char* text) {
        // Checked before the push, so out.size() is the next expected column: 0, 1, 2, with no gap
        // or repeat.
        EXPECT_EQ(column, static_cast<int32_t>(out.size()));
        out.push_back(text);
    });
    return out;
}

TEST(CsvTextTest, LineCountsAndLines) {
    using V = std::vector<std::string>;
    // A final "\n" adds an empty last line to the count, while a final "\r\n" does not: 3 against
    // 2 for the same two rows.
    const struct {
        const char* text;
        int32_t count;
        V lines;
    } cases[] = {
        {"a,b\nc,d\n", 3, V{"a,b", "c,d", ""}},
        {"a,b\r\nc,d\r\n", 2, V{"a,b", "c,d"}},
        {"a\r\rb", 2, V{"a", "b"}},
        {"a\nb\n", 3, V{"a", "b", ""}},
        {"one", 1, V{"one"}},
        {"a\n\nb", 3, V{"a", "b", "<null>"}},
        {"\nx", 2, V{"x", "<null>"}},
        {"", 0, V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSV_CountLines(c.text), c.count) << c.text;
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
    }
    EXPECT_EQ(CSV_CountLines(nullptr), 0);
}

TEST(CsvTextTest, FieldsAndColumns) {
    using V = std::vector<std::string>;
    // Empty text is one empty field here, though it counts as zero lines. A doubled quote inside
    // quotes gives one quote; a stray quote in ab"c is dropped and the next comma still separates.
    const struct {
        const char* line;
        int32_t columns;
        V fields;
    } cases[] = {
        {"a,b,c", 3, V{"a", "b", "c"}},
        {"\"x,y\",z", 2, V{"x,y", "z"}},
        {"a,\"say \"\"hi\"\"\"", 2, V{"a", "say \"hi\""}},
        {"", 1, V{""}},
        {"a,,", 3, V{"a", "", ""}},
        {"1.5,-2", 2, V{"1.5", "-2"}},
        {"ab\"c,d", 2, V{"abc", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSV_CountColumns(c.line), c.columns) << c.line;
        EXPECT_EQ(Fields(c.line), c.fields) << c.line;
    }
}

} // namespace
