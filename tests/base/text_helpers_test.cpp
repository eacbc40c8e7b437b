#include "engine/base/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/base/memory_manager.h"

namespace {

// Owns a text from the memory manager for the length of a test.
struct ManagedText {
    char* text;
    explicit ManagedText(char* t) : text(t) {}
    ~ManagedText() { MemoryManager_Free(text); }
    ManagedText(const ManagedText&) = delete;
    ManagedText& operator=(const ManagedText&) = delete;
};

constexpr const char* kVariable = "DOREVU_TEXT_HELPERS_TEST_VARIABLE";

class GetEnvUTF8Test : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv(kVariable); }
};

TEST_F(GetEnvUTF8Test, CopiesValueBytes) {
    const char* values[] = {"plain", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "a=b;c", ""};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ASSERT_EQ(setenv(kVariable, value, 1), 0);
        ManagedText copy(GetEnvUTF8(kVariable));
        ASSERT_NE(copy.text, nullptr); // an empty value is set, not missing
        EXPECT_STREQ(copy.text, value);
        EXPECT_NE(copy.text, std::getenv(kVariable));
    }
}

TEST_F(GetEnvUTF8Test, CopyOutlivesChangesToEnvironment) {
    ASSERT_EQ(setenv(kVariable, "first", 1), 0);
    ManagedText copy(GetEnvUTF8(kVariable));
    ASSERT_EQ(setenv(kVariable, "second value", 1), 0);
    unsetenv(kVariable);
    EXPECT_STREQ(copy.text, "first");
}

TEST_F(GetEnvUTF8Test, UnsetOrNullNameGivesNull) {
    unsetenv(kVariable);
    EXPECT_EQ(GetEnvUTF8(kVariable), nullptr);
    EXPECT_EQ(GetEnvUTF8(nullptr), nullptr);
}

TEST(StringNarrowFromWide, KeepsLowByteOfEachUnit) {
    struct Case {
        const char16_t* wide;
        std::string narrow;
    };
    const Case cases[] = {
        {u"Hello", "Hello"},
        {u"", ""},
        {u"caf\u00E9", "caf\xE9"},       // Latin-1 unit: its one byte, not UTF-8
        {u"\u0141\u20AC!", "\x41\xAC!"}, // units above 255 keep only the low byte
        {u"\xD83C\xDFAE", "\x3C\xAE"},   // each half of a surrogate pair on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        ManagedText narrow(String_NarrowFromWide(c.wide));
        ASSERT_NE(narrow.text, nullptr);
        EXPECT_EQ(std::string(narrow.text), c.narrow);
    }
}

TEST(StringNarrowFromWide, NullGivesNull) {
    EXPECT_EQ(String_NarrowFromWide(nullptr), nullptr);
}

} // namespace
