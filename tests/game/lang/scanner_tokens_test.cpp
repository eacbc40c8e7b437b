// What the scanner makes of source lines: the exact tokens (type, lexeme, literal, line, column,
// width) and the errors it reports, for every operator form, strings, comments, numbers, words and
// characters that start no token.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/lang/token_types.h"
#include "tests/game/lang/lang_fixture.h"

namespace {

using namespace lang;
using langtest::LangGame;

// An expected literal: undefined, a string or a number.
struct Lit {
    // The kind decides which of the two value fields counts; the other keeps its default and is
    // not compared. A default-constructed literal is undefined.
    enum Kind { Undefined, String, Number } kind = Undefined;
    std::string text;
    double number = 0;
};
// Shorthand for the expected literals keeps the token tables to one short row per token; U serves
// every token that carries no literal.
const Lit U{};
Lit S(std::string text) { return {Lit::String, std::move(text), 0}; }
Lit N(double number) { return {Lit::Number, "", number}; }

// The member order is the order of the braces in the tables: type, lexeme, literal, line, column,
// width. Line and column are one-based. They are doubles because the script fields are read as
// reals, and the small whole numbers used here compare exactly.
struct Tok {
    int64_t type;
    std::string lexeme;
    Lit literal;
    double line;
    double column;
    double width;
};

std::string Describe(const Tok& t) {
    std::string literal = t.literal.kind == Lit::Undefined ? "undefined"
                          : t.literal.kind == Lit::String  ? "'" + t.literal.text + "'"
                                                           : std::to_string(t.literal.number);
    return std::to_string(t.type) + " [" + t.lexeme + "] " + literal + " @" + std::to_string(t.line) + ":" +
           std::to_string(t.column) + " w" + std::to_string(t.width);
}

// Declared early because the fixture's Run takes a vector of cases by reference before the struct
// is defined. The incomplete type is enough there, as Run's body comes after the definition.
struct Case;
void ExpectTokens(const std::vector<Tok>& got, const Case& c);

class ScannerTokens : public LangGame {
protected:
    // Reports collect in a global list that outlives a single scan. A test that checks the list
    // after several scans has to empty it in between, or earlier reports would be counted again.
    void EmptyErrorsNow() { CallGlobal(v_EmptyErrors, {}); }
    // Scans each case's source with a fresh error list and compares tokens and reports.
    void Run(const std::vector<Case>& cases);

    // Scans with a new scanner and reads the tokens back through their fields.
    std::vector<Tok> Scan(const std::string& source, bool comments = true, int line = 0) {
        // A new scanner for each call keeps positions and tokens of one case out of the next.
        const ScriptValue scanner = NewScanner();
        // All three arguments are passed every time, so the defaults of Scan are not exercised
        // through this helper.
        const ScriptValue tokens =
            CallMethod(scanner, v_Scan, {ScriptValue(source.c_str()), ScriptValue(comments ? 1 : 0), ScriptValue(line)});
        std::vector<Tok> out;
        for (int32_t i = 0; i < Length(tokens); ++i) {
            const ScriptValue token = At(tokens, i);
            const ScriptValue type = Field(token, v_type);
            // The type is read below from the raw integer, which means something only if the value
            // really holds a 64-bit integer; the kind is therefore checked first.
            EXPECT_EQ(type.Kind(), VALUE_INT64) << source << " token " << i;
            const ScriptValue literal = Field(token, v_literal);
            // Starts as undefined and is replaced only for a string or a real. A literal of
            // another kind stays undefined here but fails the expectation in the last branch.
            Lit lit;
            if (literal.Kind() == VALUE_STRING)
                lit = S(Str(literal));
            else if (literal.Kind() == VALUE_REAL)
                lit = N(literal.Real());
            else
                EXPECT_EQ(literal.Kind(), VALUE_UNDEFINED) << source << " token " << i;
            out.push_back({type.Raw().i64, Str(Field(token, v_lexeme)), lit, Field(token, v_line).Real(),
                           Field(token, v_column).Real(), Field(token, v_width).Real()});
        }
        return out;
    }
};

// The constructor's defaults let a table row give just source and tokens. Such a row still makes a
// claim about errors: the empty list means that no report is expected.
struct Case {
    Case(std::string s, std::vector<Tok> t, std::vector<std::string> e = {}, bool c = true)
        : source(std::move(s)), tokens(std::move(t)), errors(std::move(e)), comments(c) {}
    std::string source;
    std::vector<Tok> tokens;
    std::vector<std::string> errors; // the short texts of the reports, in order
    bool comments;
};

// A differing token count ends this function at once, since the loop indexes both lists by the
// same number. The assertion returns from this function only, so Run still goes on to compare the
// errors.
void ExpectTokens(const std::vector<Tok>& got, const Case& c) {
    ASSERT_EQ(got.size(), c.tokens.size()) << "[" << c.source << "]";
    for (size_t i = 0; i < got.size(); ++i) {
        const Tok& a = got[i];
        const Tok& e = c.tokens[i];
        // Kinds must agree before values are looked at, so an empty string never passes for
        // undefined.
        bool literalSame = a.literal.kind == e.literal.kind;
        if (literalSame && e.literal.kind == Lit::String) literalSame = a.literal.text == e.literal.text;
        // Numbers are compared exactly, with no tolerance: the scanned ".2" must be the same
        // double as 0.2 in the table. Infinity is accepted for infinity, which the overlong number
        // needs.
        if (literalSame && e.literal.kind == Lit::Number)
            literalSame = a.literal.number == e.literal.number ||
                          (std::isinf(a.literal.number) && std::isinf(e.literal.number));
        // One combined check per token makes a failure print both tokens whole, rather than one
        // message for each differing field.
        EXPECT_TRUE(a.type == e.type && a.lexeme == e.lexeme && literalSame && a.line == e.line &&
                    a.column == e.column && a.width == e.width)
            << "[" << c.source << "] token " << i << ": got " << Describe(a) << ", expected " << Describe(e);
    }
}

// The error list is emptied before each scan and read after it, so the reports compared belong to
// this case alone. The starting line is fixed at 0; tests of other starting lines call Scan
// themselves.
void ScannerTokens::Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EmptyErrorsNow();
        ExpectTokens(Scan(c.source, c.comments, 0), c);
        std::vector<std::string> shorts;
        // Each error is a pair: first is the full text with line and column in brackets, second
        // the short text that begins with the line. The tables use the short one, so report
        // columns need checks of their own.
        for (const auto& e : Errors()) shorts.push_back(e.second);
        EXPECT_EQ(shorts, c.errors) << "[" << c.source << "]";
    }
}

// The types are written as plain numbers, so a changed value of a token constant shows up here.
// Each operator takes as much as its own rule allows before the next begins. In "<<<=" the first
// two characters form a shift, the third is not "=", so the shift ends with width 2 and "<="
// follows at column 3.
TEST_F(ScannerTokens, OperatorsAndPunctuation) {
    const std::vector<Case> cases = {
        {"()[]{},:;?",
         {{0, "(", U, 1, 1, 1}, {1, ")", U, 1, 2, 1}, {2, "[", U, 1, 3, 1}, {3, "]", U, 1, 4, 1}, {4, "{", U, 1, 5, 1},
          {5, "}", U, 1, 6, 1}, {6, ",", U, 1, 7, 1}, {8, ":", U, 1, 8, 1}, {9, ";", U, 1, 9, 1}, {10, "?", U, 1, 10, 1}}},
        {"! != % %= * *= = == ~ ~=",
         {{11, "!", U, 1, 1, 1}, {12, "!=", U, 1, 3, 2}, {13, "%", U, 1, 6, 1}, {14, "%=", U, 1, 8, 2},
          {22, "*", U, 1, 11, 1}, {23, "*=", U, 1, 13, 2}, {26, "=", U, 1, 16, 1}, {27, "==", U, 1, 18, 2},
          {38, "~", U, 1, 21, 1}, {39, "~=", U, 1, 23, 2}}},
        {"+ += ++ - -= -- / /=",
         {{16, "+", U, 1, 1, 1}, {17, "+=", U, 1, 3, 2}, {18, "++", U, 1, 6, 2}, {19, "-", U, 1, 9, 1},
          {20, "-=", U, 1, 11, 2}, {21, "--", U, 1, 14, 2}, {24, "/", U, 1, 17, 1}, {25, "/=", U, 1, 19, 2}}},
        {"& &= && | |= || ^ ^= ^^",
         {{44, "&", U, 1, 1, 1}, {33, "&=", U, 1, 3, 2}, {32, "&&", U, 1, 6, 2}, {45, "|", U, 1, 9, 1},
          {35, "|=", U, 1, 11, 2}, {34, "||", U, 1, 14, 2}, {46, "^", U, 1, 17, 1}, {37, "^=", U, 1, 19, 2},
          {36, "^^", U, 1, 22, 2}}},
        {"< <= << <<= > >= >> >>=",
         {{30, "<", U, 1, 1, 1}, {31, "<=", U, 1, 3, 2}, {40, "<<", U, 1, 6, 2}, {41, "<<=", U, 1, 9, 3},
          {28, ">", U, 1, 13, 1}, {29, ">=", U, 1, 15, 2}, {42, ">>", U, 1, 18, 2}, {43, ">>=", U, 1, 21, 3}}},
        // A doubled character takes no "=" after it (shifts excepted); "=" is tested first.
        {"&&=", {{32, "&&", U, 1, 1, 2}, {26, "=", U, 1, 3, 1}}},
        {"&=&", {{33, "&=", U, 1, 1, 2}, {44, "&", U, 1, 3, 1}}},
        {"||=", {{34, "||", U, 1, 1, 2}, {26, "=", U, 1, 3, 1}}},
        {"^^=", {{36, "^^", U, 1, 1, 2}, {26, "=", U, 1, 3, 1}}},
        {"++=", {{18, "++", U, 1, 1, 2}, {26, "=", U, 1, 3, 1}}},
        {"+++", {{18, "++", U, 1, 1, 2}, {16, "+", U, 1, 3, 1}}},
        {"-->", {{21, "--", U, 1, 1, 2}, {28, ">", U, 1, 3, 1}}},
        {"!==", {{12, "!=", U, 1, 1, 2}, {26, "=", U, 1, 3, 1}}},
        {"=>", {{26, "=", U, 1, 1, 1}, {28, ">", U, 1, 2, 1}}},
        {"<<=", {{41, "<<=", U, 1, 1, 3}}},
        {">>=", {{43, ">>=", U, 1, 1, 3}}},
        {"< <", {{30, "<", U, 1, 1, 1}, {30, "<", U, 1, 3, 1}}},
        {"<<<=", {{40, "<<", U, 1, 1, 2}, {31, "<=", U, 1, 3, 2}}},
        // No block comments.
        {"/*x*/", {{24, "/", U, 1, 1, 1}, {22, "*", U, 1, 2, 1}, {48, "x", U, 1, 3, 1}, {22, "*", U, 1, 4, 1},
                   {24, "/", U, 1, 5, 1}}},
        // Dots: member access, a number, the end of the text.
        {"a.b", {{48, "a", U, 1, 1, 1}, {7, ".", U, 1, 2, 1}, {48, "b", U, 1, 3, 1}}},
        {"a.", {{48, "a", U, 1, 1, 1}, {7, ".", U, 1, 2, 1}}},
        // An operator character that ends the text gives its one-character token.
        {"x|", {{48, "x", U, 1, 1, 1}, {45, "|", U, 1, 2, 1}}},
        {"x!", {{48, "x", U, 1, 1, 1}, {11, "!", U, 1, 2, 1}}},
        {"x<", {{48, "x", U, 1, 1, 1}, {30, "<", U, 1, 2, 1}}},
        {"/", {{24, "/", U, 1, 1, 1}}},
    };
    Run(cases);
}

TEST_F(ScannerTokens, WhiteSpaceLinesAndColumns) {
    const std::vector<Case> cases = {
        // Carriage return, tab and blank make no token but each takes a column.
        {"\r\t x", {{48, "x", U, 1, 4, 1}}},
        {"x\ny", {{48, "x", U, 1, 1, 1}, {48, "y", U, 2, 1, 1}}},
        {"\r\nx", {{48, "x", U, 2, 1, 1}}},
        {"\n\n  (", {{0, "(", U, 3, 3, 1}}},
        {"", {}},
        {"   \t", {}},
    };
    Run(cases);
}

// The lexeme keeps its quotes and the literal drops them. The width is one less than the number of
// characters in the lexeme: "hello" with its quotes has seven and gives 6, and an empty string
// gives 1. The column is that of the opening quote, and é counts as one character.
TEST_F(ScannerTokens, StringsHaveNoEscapesAndEndAtTheSameQuote) {
    const std::vector<Case> cases = {
        {"\"hello\"", {{49, "\"hello\"", S("hello"), 1, 1, 6}}},
        {"'hello'", {{49, "'hello'", S("hello"), 1, 1, 6}}},
        {"\"\"", {{49, "\"\"", S(""), 1, 1, 1}}},
        {"'say \"hi\"'", {{49, "'say \"hi\"'", S("say \"hi\""), 1, 1, 9}}},
        {"\"it's\"", {{49, "\"it's\"", S("it's"), 1, 1, 5}}},
        // A backslash is an ordinary character: it escapes nothing.
        {"\"a\\\"", {{49, "\"a\\\"", S("a\\"), 1, 1, 3}}},
        {"\"a\\n\"", {{49, "\"a\\n\"", S("a\\n"), 1, 1, 4}}},
        // A carriage return is content; only a newline stops a string.
        {"\"a\rb\"", {{49, "\"a\rb\"", S("a\rb"), 1, 1, 4}}},
        {"x = \"é\"", {{48, "x", U, 1, 1, 1}, {26, "=", U, 1, 3, 1}, {49, "\"é\"", S("é"), 1, 5, 2}}},
    };
    Run(cases);
}

TEST_F(ScannerTokens, UnterminatedStringsAreReportedAndStillMakeATokenAndTheNextLineScans) {
    const std::vector<Case> cases = {
        {"\"abc", {{49, "\"abc", S("abc"), 1, 1, 3}}, {"1: Unterminated string - missing \" pair"}},
        {"x = 'ab\ny",
         {{48, "x", U, 1, 1, 1}, {26, "=", U, 1, 3, 1}, {49, "'ab", S("ab"), 1, 5, 2}, {48, "y", U, 2, 1, 1}},
         {"1: Unterminated string - missing ' pair"}},
        {"'", {{49, "'", S(""), 1, 1, 0}}, {"1: Unterminated string - missing ' pair"}},
        {"\"a'", {{49, "\"a'", S("a'"), 1, 1, 2}}, {"1: Unterminated string - missing \" pair"}},
    };
    Run(cases);
    // The report's column is that of the string's last character (the quote's for an empty rest).
    EmptyErrorsNow();
    // Two blanks and a quote take columns 1 to 3, a and b take 4 and 5, so the report names column
    // 5.
    Scan("  \"ab\nq");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].first, "[1][5] Error at Scanner: Unterminated string - missing \" pair");
    // Without emptying the list again, index 0 would still be the report of the previous scan.
    EmptyErrorsNow();
    Scan("x '");
    EXPECT_EQ(Errors()[0].first, "[1][3] Error at Scanner: Unterminated string - missing ' pair");
}

// A comment token has the whole text, slashes included, as both lexeme and literal, and its width
// is one less than that length. It stops before the newline but keeps a carriage return, so "//
// c\r" has five characters and width 4.
TEST_F(ScannerTokens, CommentsAreKeptOnlyWhenAsked) {
    std::vector<Case> cases = {
        {"// hi", {{79, "// hi", S("// hi"), 1, 1, 4}}},
        {"x //", {{48, "x", U, 1, 1, 1}, {79, "//", S("//"), 1, 3, 1}}},
        {"a // c\nb", {{48, "a", U, 1, 1, 1}, {79, "// c", S("// c"), 1, 3, 3}, {48, "b", U, 2, 1, 1}}},
        {"// c\r\nx", {{79, "// c\r", S("// c\r"), 1, 1, 4}, {48, "x", U, 2, 1, 1}}},
        {"a ///b", {{48, "a", U, 1, 1, 1}, {79, "///b", S("///b"), 1, 3, 3}}},
    };
    Run(cases);
    // With comments switched off the text is still consumed but leaves no token, and the following
    // line keeps its number. The vector is not const because it is refilled here.
    cases = {
        {"// hi", {}, {}, false},
        {"a // c\nb", {{48, "a", U, 1, 1, 1}, {48, "b", U, 2, 1, 1}}, {}, false},
    };
    Run(cases);
}

// A number takes one dot at most, and digits after it are optional. In "1..2" the first token is
// "1." in columns 1 and 2; the next dot is followed by a digit and so starts ".2" at column 3.
// There is no exponent or hexadecimal form: "1e5" splits into 1 and the word e5. A sign is a
// separate token. Four hundred nines exceed the range of a double and give infinity without a
// report.
TEST_F(ScannerTokens, NumberForms) {
    const std::vector<Case> cases = {
        {"42", {{50, "42", N(42), 1, 1, 2}}},
        {"3.25", {{50, "3.25", N(3.25), 1, 1, 4}}},
        {"007", {{50, "007", N(7), 1, 1, 3}}},
        {"1.", {{50, "1.", N(1), 1, 1, 2}}},
        {"1.x", {{50, "1.", N(1), 1, 1, 2}, {48, "x", U, 1, 3, 1}}},
        {"1..2", {{50, "1.", N(1), 1, 1, 2}, {50, ".2", N(0.2), 1, 3, 2}}},
        {".5", {{50, ".5", N(0.5), 1, 1, 2}}},
        {".5.3", {{50, ".5", N(0.5), 1, 1, 2}, {50, ".3", N(0.3), 1, 3, 2}}},
        {"-7", {{19, "-", U, 1, 1, 1}, {50, "7", N(7), 1, 2, 1}}},
        {"1e5", {{50, "1", N(1), 1, 1, 1}, {48, "e5", U, 1, 2, 2}}},
        {"0x1F", {{50, "0", N(0), 1, 1, 1}, {48, "x1F", U, 1, 2, 3}}},
        {"1x", {{50, "1", N(1), 1, 1, 1}, {48, "x", U, 1, 2, 1}}},
        {std::string(400, '9'), {{50, std::string(400, '9'), N(std::numeric_limits<double>::infinity()), 1, 1, 400}}},
    };
    Run(cases);
}

// Aliases share a type but keep the lexeme as written, so "fn" and "function" are both 53 and
// differ in text and width. Keywords carry no literal, not even true, false and nil. The whole
// word is read before it is looked up, which is why "iff" is not split into "if" and f.
TEST_F(ScannerTokens, WordsAndKeywordsByExactCase) {
    const std::vector<Case> cases = {
        {"while While WHILE", {{62, "while", U, 1, 1, 5}, {48, "While", U, 1, 7, 5}, {48, "WHILE", U, 1, 13, 5}}},
        {"fn fun func function",
         {{53, "fn", U, 1, 1, 2}, {53, "fun", U, 1, 4, 3}, {53, "func", U, 1, 8, 4}, {53, "function", U, 1, 13, 8}}},
        {"nil null undefined", {{58, "nil", U, 1, 1, 3}, {58, "null", U, 1, 5, 4}, {58, "undefined", U, 1, 10, 9}}},
        {"this self super", {{55, "this", U, 1, 1, 4}, {55, "self", U, 1, 6, 4}, {54, "super", U, 1, 11, 5}}},
        {"and or true false var if else print return",
         {{65, "and", U, 1, 1, 3}, {66, "or", U, 1, 5, 2}, {56, "true", U, 1, 8, 4}, {57, "false", U, 1, 13, 5},
          {59, "var", U, 1, 19, 3}, {61, "if", U, 1, 23, 2}, {52, "else", U, 1, 26, 4}, {68, "print", U, 1, 31, 5},
          {69, "return", U, 1, 37, 6}}},
        {"break continue switch case default",
         {{70, "break", U, 1, 1, 5}, {71, "continue", U, 1, 7, 8}, {64, "switch", U, 1, 16, 6}, {72, "case", U, 1, 23, 4},
          {73, "default", U, 1, 28, 7}}},
        // mod is the % token; div has no operator character.
        {"a mod b", {{48, "a", U, 1, 1, 1}, {13, "mod", U, 1, 3, 3}, {48, "b", U, 1, 7, 1}}},
        {"a % b", {{48, "a", U, 1, 1, 1}, {13, "%", U, 1, 3, 1}, {48, "b", U, 1, 5, 1}}},
        {"div", {{15, "div", U, 1, 1, 3}}},
        // The class and for statements have their words.
        {"class for", {{51, "class", U, 1, 1, 5}, {60, "for", U, 1, 7, 3}}},
        // Anything that differs from a key in a character, in case or in length is an identifier.
        {"If TRUE Print iff fu Class FOR",
         {{48, "If", U, 1, 1, 2}, {48, "TRUE", U, 1, 4, 4}, {48, "Print", U, 1, 9, 5}, {48, "iff", U, 1, 15, 3},
          {48, "fu", U, 1, 19, 2}, {48, "Class", U, 1, 22, 5}, {48, "FOR", U, 1, 28, 3}}},
        // Names of struct members and methods are no keywords either.
        {"toString type Scan", {{48, "toString", U, 1, 1, 8}, {48, "type", U, 1, 10, 4}, {48, "Scan", U, 1, 15, 4}}},
        {"_x1 x_1y _", {{48, "_x1", U, 1, 1, 3}, {48, "x_1y", U, 1, 5, 4}, {48, "_", U, 1, 10, 1}}},
        {"foo-bar", {{48, "foo", U, 1, 1, 3}, {19, "-", U, 1, 4, 1}, {48, "bar", U, 1, 5, 3}}},
    };
    Run(cases);
}

// Each such character gives a token of type 78 and one report, and scanning goes on behind it, so
// four in a row give four of each. Columns count characters: the two in "日本" stand at 1 and 2, and
// after the three bytes taken together from 0xFF the semicolon is at column 2.
TEST_F(ScannerTokens, CharactersThatStartNoTokenBecomeErrorTokens) {
    const std::vector<Case> cases = {
        {"a#b", {{48, "a", U, 1, 1, 1}, {78, "#", U, 1, 2, 1}, {48, "b", U, 1, 3, 1}}, {"1: Unexpected character: #"}},
        {"\\@$`", {{78, "\\", U, 1, 1, 1}, {78, "@", U, 1, 2, 1}, {78, "$", U, 1, 3, 1}, {78, "`", U, 1, 4, 1}},
         {"1: Unexpected character: \\", "1: Unexpected character: @", "1: Unexpected character: $",
          "1: Unexpected character: `"}},
        // Letters outside A-Z and a-z end a word and start no token; a character of several bytes is
        // one character.
        {"xé", {{48, "x", U, 1, 1, 1}, {78, "é", U, 1, 2, 1}}, {"1: Unexpected character: é"}},
        {"日本 = 1",
         {{78, "日", U, 1, 1, 1}, {78, "本", U, 1, 2, 1}, {26, "=", U, 1, 4, 1}, {50, "1", N(1), 1, 6, 1}},
         {"1: Unexpected character: 日", "1: Unexpected character: 本"}},
        {"\xF0\x9F\x99\x82!", {{78, "\xF0\x9F\x99\x82", U, 1, 1, 1}, {11, "!", U, 1, 2, 1}},
         {"1: Unexpected character: \xF0\x9F\x99\x82"}},
        // Bytes that form no valid UTF-8 are taken by the lead-byte rule, as the string built-ins take
        // them: 0xFF starts a three-byte sequence.
        {"\xFF" "ab;", {{78, "\xFF" "ab", U, 1, 1, 1}, {9, ";", U, 1, 2, 1}}, {"1: Unexpected character: \xFF" "ab"}},
    };
    Run(cases);
    EmptyErrorsNow();
    Scan("\n  a#");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].first, "[2][4] Error at Scanner: Unexpected character: #");
}

TEST_F(ScannerTokens, StartLineAndLinesAfterNewlines) {
    ExpectTokens(Scan("a = 1", true, 4),
                 {"", {{48, "a", U, 5, 1, 1}, {26, "=", U, 5, 3, 1}, {50, "1", N(1), 5, 5, 1}}});
    ExpectTokens(Scan("a\n\"x", true, 9), {"", {{48, "a", U, 10, 1, 1}, {49, "\"x", S("x"), 11, 1, 1}}});
    // Takes the latest report, as the list is not emptied between these scans. Its line follows
    // the starting line in the same way as the token's.
    EXPECT_EQ(Errors().back().second, "11: Unterminated string - missing \" pair");
}

} // namespace
