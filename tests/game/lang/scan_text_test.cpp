// The scanner's table of character positions gives exactly what string_char_at, string_copy and
// string_length give, multibyte characters and malformed sequences included.
#include <string>

#include "game/lang/scan_text.h"
#include "tests/game/lang/lang_fixture.h"

namespace {

using namespace lang;
using langtest::LangGame;

using ScanTextTest = LangGame;

TEST_F(ScanTextTest, MatchesTheStringBuiltins) {
    int32_t charAt = -1, copy = -1;
    ASSERT_TRUE(Code_Function_Find("string_char_at", &charAt));
    ASSERT_TRUE(Code_Function_Find("string_copy", &copy));
    const NameIdRef f_charAt{"string_char_at", charAt}, f_copy{"string_copy", copy};
    const char* texts[] = {
        "",
        "abc",
        "aé b",
        "日本語",
        "\xF0\x9F\x99\x82x",
        ("\xFF" "abc"),   // a lead byte that takes the next two bytes
        "ab\xC3",         // a sequence cut short by the end
        "a\xE2\x82",      // likewise, three bytes announced
        "\x80\x80z",      // stray continuation bytes
        "x\r\n\t'\"",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ScanText table;
        table.Assign(text);
        const ScriptValue value(text);
        const int64_t length = table.Length();
        EXPECT_EQ(length, CallBuiltin(f_string_length, {value}).Real());
        for (int64_t position = -1; position <= length + 2; ++position) {
            EXPECT_EQ(std::string(table.CharAt(position)),
                      Str(CallBuiltin(f_charAt, {value, static_cast<double>(position)})))
                << position;
            for (int64_t count = -1; count <= length + 1; ++count)
                EXPECT_EQ(std::string(table.Copy(position, count)),
                          Str(CallBuiltin(f_copy, {value, static_cast<double>(position), static_cast<double>(count)})))
                    << position << " " << count;
        }
    }
}

// A long line with multibyte characters scans to its end with the right columns.
TEST_F(ScanTextTest, ALongLineScansCompletely) {
    std::string line;
    for (int i = 0; i < 20000; ++i) line += "ab 'é'+1 ";
    const ScriptValue scanner = NewScanner();
    const ScriptValue tokens = CallMethod(scanner, v_Scan, {ScriptValue(line.c_str())});
    ASSERT_EQ(Length(tokens), 20000 * 4);
    EXPECT_EQ(Str(Field(At(tokens, 20000 * 4 - 3), v_literal)), "é");
    EXPECT_EQ(Field(At(tokens, 20000 * 4 - 1), v_column).Real(), 20000 * 9 - 1);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
