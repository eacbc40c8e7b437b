// The token record and the scanner object: constructors and their shared methods, the fields a scan
// leaves, the character methods called one by one, and scanner errors.
#include <string>
#include <vector>

#include "game/lang/token_types.h"
#include "tests/game/lang/lang_fixture.h"

namespace {

using namespace lang;
using langtest::LangGame;

// Drives token records and the scanner object through script-level calls, reading results back
// from their fields. Most character tests first run a whole scan to fill the source and size, then
// rewind the position and call single methods. Those methods share the current and column fields,
// so each expectation depends on the calls made before it on the same scanner. Constructor tests
// instead compare object identities to show that methods sit on a shared prototype. Failures that
// would make a later index or dereference invalid are asserted rather than expected.
class ScannerObject : public LangGame {
protected:
    // A scanner that has scanned `source` (so its fields describe it), moved back to current = 1.
    ScriptValue ScannerOn(const char* source) {
        // Scan has to run before the rewind because it fills source and size, which the character
        // methods work from. Only current and column are put back; start, line, count and tokens
        // keep what the scan left, so a test that depends on those must set them itself.
        ScriptValue scanner = NewScanner();
        CallMethod(scanner, v_Scan, {ScriptValue(source)});
        // Current is a one-based position of the next character, while column counts the
        // characters already taken. At the start they are therefore 1 and 0, and after one advance
        // 2 and 1.
        ScriptEntry::SetField(scanner, v_current, 1);
        ScriptEntry::SetField(scanner, v_column, 0);
        return scanner;
    }
    static double Num(const ScriptValue& object, const NameIdRef& field) { return Field(object, field).Real(); }
};

TEST_F(ScannerObject, TokenConstructorTurnsCountersIntoPositions) {
    const struct {
        int64_t type;
        const char* lexeme;
        double line, column, width;
        double wantLine, wantColumn;
    } cases[] = {
        {TOKEN_LEFT_PAREN, "(", 0, 1, 1, 1, 1},
        {TOKEN_GREATER_EQUAL, ">=", 4, 7, 2, 5, 6},
        {TOKEN_EOF, "End of File", 10, 0, 0, 11, 1}, // the compiler's end-of-file token after 10 tokens
    };
    for (const auto& c : cases) {
        const ScriptValue token = New(f_Token, {Int64(c.type), ScriptValue(c.lexeme), ScriptValue(), ScriptValue(c.line),
                                                ScriptValue(c.column), ScriptValue(c.width)});
        // Reads the integer directly from the raw value, since the type is passed in as a 64-bit
        // integer while the positions are reals.
        EXPECT_EQ(Field(token, v_type).Raw().i64, c.type);
        EXPECT_EQ(Str(Field(token, v_lexeme)), c.lexeme);
        EXPECT_EQ(Field(token, v_literal).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Num(token, v_line), c.wantLine) << c.lexeme;
        EXPECT_EQ(Num(token, v_column), c.wantColumn) << c.lexeme;
        EXPECT_EQ(Num(token, v_width), c.width) << c.lexeme;
    }
}

// An undefined literal is printed as the word "undefined", and a string literal without quotes, so
// the quotes in the second result come from the lexeme alone.
TEST_F(ScannerObject, TokensShareOneToStringThatJoinsTypeLexemeAndLiteral) {
    const ScriptValue a = New(f_Token, {Int64(0), ScriptValue("("), ScriptValue(), 0, 1, 1});
    const ScriptValue b = New(f_Token, {Int64(49), ScriptValue("\"hi\""), ScriptValue("hi"), 0, 4, 4});
    EXPECT_EQ(Str(CallMethod(a, v_toString, {})), "0 ( undefined");
    EXPECT_EQ(Str(CallMethod(b, v_toString, {})), "49 \"hi\" hi");
    // Comparing object pointers, not just results, shows that a lookup on either token yields the
    // same method object rather than a copy bound to that token.
    EXPECT_EQ(Field(a, v_toString).Obj(), Field(b, v_toString).Obj());
    EXPECT_EQ(a.Obj()->prototype, b.Obj()->prototype);
    EXPECT_EQ(a.Obj()->FindSlot(v_toString.id), nullptr); // on the shared object, not on each token
}

// A method is reached through the prototype: Field finds it on both scanners as one object, while
// FindSlot on the instance itself finds nothing. Giving an instance its own slot for a method
// would break the last check of the loop.
TEST_F(ScannerObject, ConstructorSetsFieldsAndScannersShareTheirSeventeenMethods) {
    const ScriptValue a = NewScanner();
    const ScriptValue b = NewScanner();
    EXPECT_EQ(Num(a, v_start), 1);
    EXPECT_EQ(Num(a, v_current), 1);
    EXPECT_EQ(Num(a, v_line), 0);
    EXPECT_EQ(Num(a, v_column), 0);
    EXPECT_EQ(Str(Field(a, v_source)), "");
    EXPECT_EQ(Num(a, v_size), 0);
    EXPECT_EQ(Num(a, v_count), 0);
    EXPECT_EQ(Length(Field(a, v_tokens)), 0);
    EXPECT_EQ(Num(a, v_comments), 0);
    const NameIdRef* methods[] = {&v_Scan,       &v_scanTokens,     &v_addToken,       &v_scanToken,
                                  &v_advance,    &v_isAtEnd,        &v_match,          &v_subString,
                                  &v_peekChar,   &v_peekNext,       &v_literalString,  &v_literalNumeric,
                                  &v_literalComment, &v_identifier, &v_forbiddenModify, &v_isAlphaNumeric,
                                  &v_error};
    for (const NameIdRef* m : methods) {
        // Two missing methods would both be null and compare equal, so presence has to be asserted
        // before identity.
        ASSERT_NE(Field(a, *m).Obj(), nullptr) << m->name;
        EXPECT_EQ(Field(a, *m).Obj(), Field(b, *m).Obj()) << m->name;
        EXPECT_EQ(a.Obj()->FindSlot(m->id), nullptr) << m->name;
    }
    // The globals hold the constructors, unbound.
    const ScriptValue scanner = GlobalVar(v_Scanner);
    // The casts below dereference this object, so the test has to stop here if the global holds
    // none.
    ASSERT_NE(scanner.Obj(), nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(scanner.Obj())->boundSelf.Kind(), VALUE_UNSET);
    // The constructor's static object is the very object that instances have as prototype, which
    // is what makes the methods shared.
    EXPECT_EQ(static_cast<CScriptRef*>(scanner.Obj())->staticObject, a.Obj()->prototype);
}

// Called without arguments, Scan treats the source as empty and returns an empty array.
TEST_F(ScannerObject, ScanDefaultsResetsAndLeavesTheFieldsOfItsScan) {
    const ScriptValue scanner = NewScanner();
    ScriptValue tokens = CallMethod(scanner, v_Scan, {});
    EXPECT_EQ(Length(tokens), 0);
    EXPECT_EQ(Num(scanner, v_count), 0);

    // The source has seven characters, with é counted once, and gives four tokens: "ab", "=", an
    // error token for é, and "1". Current ends one past the size at 8, and start stays at 7, where
    // the last token began. The third argument is the starting line.
    const ScriptValue first = CallMethod(scanner, v_Scan, {ScriptValue("ab = é1"), ScriptValue(), ScriptValue(3)});
    EXPECT_EQ(Str(Field(scanner, v_source)), "ab = é1");
    EXPECT_EQ(Num(scanner, v_size), 7);
    EXPECT_EQ(Num(scanner, v_current), 8);
    EXPECT_EQ(Num(scanner, v_start), 7);
    EXPECT_EQ(Num(scanner, v_column), 7);
    EXPECT_EQ(Num(scanner, v_line), 3);
    EXPECT_EQ(Num(scanner, v_count), 4);
    EXPECT_EQ(Length(first), 4);
    // Scan returns the array held in the tokens field itself, not a copy.
    EXPECT_EQ(Field(scanner, v_tokens).Raw().arr, first.Raw().arr);

    // A later scan makes a new array; the earlier one keeps its tokens.
    const ScriptValue second = CallMethod(scanner, v_Scan, {ScriptValue("x\ny"), ScriptValue(0)});
    EXPECT_NE(second.Raw().arr, first.Raw().arr);
    EXPECT_EQ(Length(first), 4);
    EXPECT_EQ(Str(Field(At(first, 0), v_lexeme)), "ab");
    // With no line argument the count starts again from 0 instead of going on from the earlier 3,
    // and the single newline raises it to 1.
    EXPECT_EQ(Num(scanner, v_line), 1);
    EXPECT_EQ(Num(scanner, v_count), 2);
}

// The lexeme runs from start up to but not including current, so 2 and 4 select "bc" from "abc".
// Width is 4 - 2 = 2, and the token's column is 3 - 2 + 1 = 2. Count and tokens are reset first
// because the helper's scan has already stored a token.
TEST_F(ScannerObject, AddTokenAppendsAtCountAndReturnsTheToken) {
    const ScriptValue scanner = ScannerOn("abc");
    ScriptEntry::SetField(scanner, v_count, 0);
    ScriptEntry::SetField(scanner, v_tokens, Array({}));
    ScriptEntry::SetField(scanner, v_start, 2);
    ScriptEntry::SetField(scanner, v_current, 4);
    ScriptEntry::SetField(scanner, v_column, 3);
    const ScriptValue token = CallMethod(scanner, v_addToken, {Int64(48), ScriptValue("lit")});
    EXPECT_EQ(Str(Field(token, v_lexeme)), "bc");
    EXPECT_EQ(Str(Field(token, v_literal)), "lit");
    EXPECT_EQ(Num(token, v_column), 2);
    EXPECT_EQ(Num(token, v_width), 2);
    EXPECT_EQ(Num(scanner, v_count), 1);
    EXPECT_EQ(At(Field(scanner, v_tokens), 0).Obj(), token.Obj());
}

TEST_F(ScannerObject, CharacterMethodsOneByOne) {
    const ScriptValue empty = ScannerOn("");
    EXPECT_EQ(CallMethod(empty, v_isAtEnd, {}).Real(), 1);
    EXPECT_EQ(Str(CallMethod(empty, v_peekChar, {})), "");
    EXPECT_EQ(Str(CallMethod(empty, v_peekNext, {})), "");
    // At the end peekChar also gives "", so a bare comparison would succeed here; match has to
    // refuse at the end whatever it is given.
    EXPECT_EQ(CallMethod(empty, v_match, {ScriptValue("")}).Real(), 0);

    const ScriptValue ab = ScannerOn("ab");
    EXPECT_EQ(Str(CallMethod(ab, v_peekChar, {})), "a");
    EXPECT_EQ(Str(CallMethod(ab, v_peekNext, {})), "b");
    EXPECT_EQ(CallMethod(ab, v_isAtEnd, {}).Real(), 0);
    EXPECT_EQ(Str(CallMethod(ab, v_advance, {})), "a");
    EXPECT_EQ(Num(ab, v_current), 2);
    EXPECT_EQ(Num(ab, v_column), 1);
    // With current at 2 in a text of size 2, one character is still unread, so isAtEnd is false
    // although peekNext has nothing to give. The end is reached only once current exceeds size.
    EXPECT_EQ(Str(CallMethod(ab, v_peekNext, {})), "");
    EXPECT_EQ(CallMethod(ab, v_isAtEnd, {}).Real(), 0);
    EXPECT_EQ(Str(CallMethod(ab, v_advance, {})), "b");
    EXPECT_EQ(Num(ab, v_column), 2);
    EXPECT_EQ(CallMethod(ab, v_isAtEnd, {}).Real(), 1);
    // Past the end advance gives "" and still moves on.
    EXPECT_EQ(Str(CallMethod(ab, v_advance, {})), "");
    EXPECT_EQ(Num(ab, v_current), 4);
    EXPECT_EQ(Num(ab, v_column), 3);

    const ScriptValue eq = ScannerOn("=x");
    // A failed match leaves current and column alone, so several alternatives can be tried in
    // turn; a successful one consumes the character and moves both by one.
    EXPECT_EQ(CallMethod(eq, v_match, {ScriptValue("x")}).Real(), 0);
    EXPECT_EQ(Num(eq, v_current), 1);
    EXPECT_EQ(CallMethod(eq, v_match, {ScriptValue("=")}).Real(), 1);
    EXPECT_EQ(Num(eq, v_current), 2);
    EXPECT_EQ(Num(eq, v_column), 1);

    const ScriptValue text = ScannerOn("aé b");
    EXPECT_EQ(Num(text, v_size), 4);
    // The end position is exclusive: 2 and 4 select characters 2 and 3, and equal positions give
    // an empty string. Positions count characters, not bytes, so é takes one of them.
    EXPECT_EQ(Str(CallMethod(text, v_subString, {3, 3})), "");
    EXPECT_EQ(Str(CallMethod(text, v_subString, {1, 5})), "aé b");
    EXPECT_EQ(Str(CallMethod(text, v_subString, {2, 4})), "é ");
    CallMethod(text, v_advance, {});
    EXPECT_EQ(Str(CallMethod(text, v_advance, {})), "é");
    EXPECT_EQ(Num(text, v_current), 3);
    EXPECT_EQ(Num(text, v_column), 2);
}

// The empty string must give 0, because that is what peeking past the end returns and a word has
// to stop there. Letters outside ASCII give 0 as well.
TEST_F(ScannerObject, IsAlphaNumeric) {
    const ScriptValue scanner = NewScanner();
    const struct {
        const char* c;
        double want;
    } cases[] = {{"_", 1}, {"Q", 1}, {"7", 1}, {"-", 0}, {" ", 0}, {"", 0}, {"é", 0}};
    for (const auto& c : cases) EXPECT_EQ(CallMethod(scanner, v_isAlphaNumeric, {ScriptValue(c.c)}).Real(), c.want) << c.c;
}

// The line is raised by one for the report, but the column is used as given. A percent sign in the
// message comes through unchanged.
TEST_F(ScannerObject, ErrorReportsOneLineDownWithWidthTwo) {
    const ScriptValue scanner = NewScanner();
    CallMethod(scanner, v_error, {4, 9, ScriptValue("Unexpected character: %")});
    const ScriptValue list = GlobalVar(v_CODE_ERROR_ARRAY_LIST);
    ASSERT_EQ(Length(list), 1);
    const ScriptValue record = At(list, 0);
    EXPECT_EQ(Str(Field(record, v_message)), "[5][9] Error at Scanner: Unexpected character: %");
    EXPECT_EQ(Num(record, v_line), 5);
    EXPECT_EQ(Num(record, v_column), 9);
    EXPECT_EQ(Num(record, v_width), 2);
}

TEST_F(ScannerObject, AForbiddenWordIsRenamedAndReported) {
    // Adding an entry to the global keyword table is enough to forbid a word, as the scanner takes
    // the type from there.
    CallBuiltin(f_variable_struct_set, {GlobalVar(v_KEYWORDS), ScriptValue("secret"), Int64(TOKEN_FORBIDDEN)});
    const ScriptValue scanner = NewScanner();
    const ScriptValue tokens = CallMethod(scanner, v_Scan, {ScriptValue("x secret")});
    ASSERT_EQ(Length(tokens), 2);
    const ScriptValue token = At(tokens, 1);
    EXPECT_EQ(Field(token, v_type).Raw().i64, TOKEN_IDENTIFIER);
    EXPECT_EQ(Str(Field(token, v_lexeme)), "_secret");
    // Width counts the six characters in the source, not the seven of the renamed lexeme, so the
    // column is still 8 - 6 + 1 = 3. The report uses column 8, that of the word's last character.
    EXPECT_EQ(Num(token, v_column), 3);
    EXPECT_EQ(Num(token, v_width), 6);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].first,
              "[1][8] Error at Scanner: Forbidden identifier: 'secret'. Identifier was renamed to: '_secret'.");
}

// Each spelling is a key of its own, so aliases such as "fn", "fun", "func" and "function" count
// as four. Adding or dropping a keyword means changing this number.
TEST_F(ScannerObject, KeywordTableHoldsTwentyNineWords) {
    const ScriptValue keywords = GlobalVar(v_KEYWORDS);
    EXPECT_EQ(CallBuiltin(f_variable_struct_names_count, {keywords}).Real(), 29);
    EXPECT_EQ(CallBuiltin(f_variable_struct_get, {keywords, ScriptValue("class")}).Raw().i64, TOKEN_CLASS);
    EXPECT_EQ(CallBuiltin(f_variable_struct_get, {keywords, ScriptValue("for")}).Raw().i64, TOKEN_FOR);
    EXPECT_EQ(CallBuiltin(f_variable_struct_get, {keywords, ScriptValue("mod")}).Kind(), VALUE_INT64);
}

} // namespace
