/*
 * Turns program text into tokens in one pass from left to right, for scripts through a scanner
 * object and for the compiler without one. ScannerCore holds the rules: for a script it loads the
 * object's fields into locals, runs a step or a whole scan, and Store writes the cursor back for
 * the next script. For the compiler the same core starts from its defaults and sends tokens to a
 * token list and reports to an error batch. Lines count from 0 inside and are reported one higher.
 * A bad character or literal is reported and the scan goes on.
 */
#include "game/lang/scanner.h"

#include <string_view>

#include "engine/core/argument_readers.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/method_value.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script_array.h"
#include "game/lang/common_scripts.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/scan_text.h"
#include "game/lang/script_support.h"
#include "game/lang/token.h"
#include "game/lang/token_types.h"

namespace lang {

namespace {

// The scanner's state in locals: loaded from the scanner's fields, written back by Store.
class ScannerCore {
public:
    // A scan of the scanner object `s` is running on: the state comes from its fields.
    explicit ScannerCore(const ScriptEntry& s) : m_s(s), m_self(s.SelfObject()) {
        const ScriptValue source = s.Self(v_source);
        // A source that is not a string is read as text through Arg_GetString, which takes an
        // argument list and an index; the address of this one value serves as a list of one.
        m_text.Assign(source.Kind() == VALUE_STRING ? source.Text() : Arg_GetString(&source.Raw(), 0));
        m_start = s.Self(v_start).Int();
        m_current = s.Self(v_current).Int();
        m_line = s.Self(v_line).Real();
        m_column = s.Self(v_column).Int();
        m_size = s.Self(v_size).Int();
        m_count = s.Self(v_count).Int();
        m_comments = Truth(s.Self(v_comments));
        m_tokens = s.Self(v_tokens);
    }

    // A whole scan for the compiler, as Scan(source, comments, line) starts one, with no scanner object:
    // the tokens go to `out` as the compiler's records of the token records the scan would make.
    ScannerCore(const ScriptEntry& s, const char* source, bool comments, double line, compiler::TokenList* out,
                ErrorBatch* errors)
        : m_s(s), m_self(nullptr), m_line(line), m_comments(comments), m_out(out), m_errors(errors) {
        m_text.Assign(source);
        // The size as Scan takes it, string_length's count (which text that is no UTF-8 can make
        // differ from the table's).
        m_size = s.Call(f_string_length, {ScriptValue(source)}).Int();
    }

    // Source, size and the comments flag do not change during a scan, and AddToken sets the tokens
    // field itself when it makes the array, so they are left out here. A script that moves the
    // cursor without calling this would leave the next one at the old position.
    void Store() const {
        m_s.SetSelf(v_start, static_cast<double>(m_start));
        m_s.SetSelf(v_current, static_cast<double>(m_current));
        m_s.SetSelf(v_line, m_line);
        m_s.SetSelf(v_column, static_cast<double>(m_column));
        m_s.SetSelf(v_count, static_cast<double>(m_count));
    }

    const ScriptValue& Tokens() const { return m_tokens; }

    // The column goes up with each character, so the first one of a line leaves it at 1. Past the
    // end this returns "" but still moves the cursor. The view points into m_text, which stays
    // unchanged once the core is built.
    std::string_view Advance() {
        ++m_column;
        const std::string_view c = m_text.CharAt(m_current);
        ++m_current;
        return c;
    }
    // Positions start at 1, so a text of 3 characters is used up when m_current reaches 4.
    bool IsAtEnd() const { return m_current > m_size; }
    // Moves only when the character fits, so after a failed match the caller can try another
    // character at the same place.
    bool Match(std::string_view expected) {
        if (IsAtEnd() || m_text.CharAt(m_current) != expected) return false;
        ++m_current;
        ++m_column;
        return true;
    }
    // match with any value as the expected character (compared as script values).
    bool MatchValue(const ScriptValue& expected) {
        if (IsAtEnd() || !Equal(Text(m_text.CharAt(m_current)), expected)) return false;
        ++m_current;
        ++m_column;
        return true;
    }
    // `to` is exclusive: from 3 to 6 gives the characters at 3, 4 and 5. With m_start and
    // m_current it gives the lexeme read so far.
    std::string_view SubString(int64_t from, int64_t to) const { return m_text.Copy(from, to - from); }
    std::string_view PeekChar() const { return IsAtEnd() ? std::string_view() : m_text.CharAt(m_current); }
    std::string_view PeekNext() const {
        return m_current + 1 > m_size ? std::string_view() : m_text.CharAt(m_current + 1);
    }

    // Both branches pass the same five values, with 1 added to the line because lines count from
    // 0. Keep them alike, or the compiler and the scripts would report the same mistake
    // differently.
    void Error(const ScriptValue& line, const ScriptValue& column, const ScriptValue& message) const {
        if (m_errors) {
            m_errors->Report(Add(line, ScriptValue(1)), column, ScriptValue("Scanner"), message, ScriptValue(2));
            return;
        }
        CallScript(twc_Script_Report, m_s,
                   {Add(line, ScriptValue(1)), column, ScriptValue("Scanner"), message, ScriptValue(2)});
    }
    void ErrorHere(const ScriptValue& message) const {
        Error(ScriptValue(m_line), ScriptValue(static_cast<double>(m_column)), message);
    }

    ScriptValue AddToken(const ScriptValue& type, const ScriptValue& literal) {
        if (m_out) {
            // What the compiler reads of the record below: the Token constructor's line and column.
            const double width = static_cast<double>(m_current - m_start);
            // The column is that of the token's first character: after "abc" at the start of a
            // line m_column is 3 and the width 3, so 3 + 1 - 3 = 1. The literal is not passed on;
            // type, lexeme, line and column are all the list gets.
            m_out->Add(compiler::TokenTypeOf(type), SubString(m_start, m_current), ScriptValue(m_line + 1),
                       ScriptValue((static_cast<double>(m_column) + 1) - width));
            ++m_count;
            // There is no record to hand back. NarrowWidth and ForbiddenModify, which would change
            // one, test m_out themselves.
            return ScriptValue();
        }
        const ScriptValue lexeme = Text(SubString(m_start, m_current));
        const ScriptValue token =
            m_s.Call(f_new, {ScriptValue(f_Token.id), type, lexeme, literal, ScriptValue(m_line),
                             ScriptValue(static_cast<double>(m_column)),
                             ScriptValue(static_cast<double>(m_current - m_start))});
        // The new array goes into the field at once, because Store does not write the tokens field
        // and the next script would not find it.
        if (!RValue_GetArray(&m_tokens.Raw())) {
            m_tokens = m_s.Call(f_newArray, {});
            m_s.SetSelf(v_tokens, m_tokens);
        }
        // m_count is the index of the next free slot and has to agree with the array: a lower
        // count would overwrite tokens already stored.
        Array_SetValue(&m_tokens.Raw(), &token.Raw(), m_self, static_cast<int32_t>(m_count));
        ++m_count;
        return token;
    }
    ScriptValue AddToken(int64_t type) { return AddToken(Int64(type), ScriptValue()); }

    void ScanTokens() {
        while (!IsAtEnd()) {
            // The start is fixed before anything is read, since lexeme, width and literal are all
            // cut from it. Each ScanToken call reads at least one character, so the loop ends; no
            // token is added to mark the end of the text.
            m_start = m_current;
            ScanToken();
        }
    }

    void ScanToken() {
        const std::string_view c = Advance();
        // Operators, quotes and white space are all single bytes. A character of several bytes
        // skips the switch and ends in the error branch below.
        if (c.size() == 1) {
            switch (c[0]) {
            case '(': AddToken(TOKEN_LEFT_PAREN); return;
            case ')': AddToken(TOKEN_RIGHT_PAREN); return;
            case '[': AddToken(TOKEN_LEFT_BRACKET); return;
            case ']': AddToken(TOKEN_RIGHT_BRACKET); return;
            case '{': AddToken(TOKEN_LEFT_BRACE); return;
            case '}': AddToken(TOKEN_RIGHT_BRACE); return;
            case ',': AddToken(TOKEN_COMMA); return;
            case ':': AddToken(TOKEN_COLON); return;
            case ';': AddToken(TOKEN_SEMICOLON); return;
            case '?': AddToken(TOKEN_QUESTION); return;
            // Match runs before AddToken because the lexeme is cut at the cursor: for "!=" it has
            // to move past the "=" first, or the lexeme would be "!" alone.
            case '!': AddToken(Match("=") ? TOKEN_BANG_EQUAL : TOKEN_BANG); return;
            case '%': AddToken(Match("=") ? TOKEN_PERCENT_EQUAL : TOKEN_PERCENT); return;
            case '*': AddToken(Match("=") ? TOKEN_STAR_EQUAL : TOKEN_STAR); return;
            case '=': AddToken(Match("=") ? TOKEN_EQUAL_EQUAL : TOKEN_EQUAL); return;
            case '~': AddToken(Match("=") ? TOKEN_TILDE_EQUAL : TOKEN_TILDE); return;
            case '+': AddEqualOrDouble("+", TOKEN_PLUS_EQUAL, TOKEN_PLUS_PLUS, TOKEN_PLUS); return;
            case '-': AddEqualOrDouble("-", TOKEN_MINUS_EQUAL, TOKEN_MINUS_MINUS, TOKEN_MINUS); return;
            case '&': AddEqualOrDouble("&", TOKEN_AMP_EQUAL, TOKEN_AMP_AMP, TOKEN_AMP); return;
            case '|': AddEqualOrDouble("|", TOKEN_BAR_EQUAL, TOKEN_BAR_BAR, TOKEN_BAR); return;
            case '^': AddEqualOrDouble("^", TOKEN_CARET_EQUAL, TOKEN_CARET_CARET, TOKEN_CARET); return;
            case '<': AddShift("<", TOKEN_LESS_EQUAL, TOKEN_LESS_LESS_EQUAL, TOKEN_LESS_LESS, TOKEN_LESS); return;
            case '>':
                AddShift(">", TOKEN_GREATER_EQUAL, TOKEN_GREATER_GREATER_EQUAL, TOKEN_GREATER_GREATER, TOKEN_GREATER);
                return;
            case '"':
            case '\'': LiteralString(c); return;
            case '.':
                // A dot starts a number only when a digit follows: ".5" is one number, while "a.b"
                // gives an identifier, a dot and an identifier.
                if (IsDigitChar(PeekChar()))
                    LiteralNumeric(c);
                else
                    AddToken(TOKEN_DOT);
                return;
            case '/':
                if (PeekChar() == "/")
                    LiteralComment(PeekChar());
                else
                    AddToken(Match("=") ? TOKEN_SLASH_EQUAL : TOKEN_SLASH);
                return;
            case ' ':
            case '\t':
            case '\r': return;
            case '\n':
                m_line += 1;
                // The next Advance raises this to 1, the column of the new line's first character.
                m_column = 0;
                return;
            default: break;
            }
        } else if (c.empty()) {
            // Reached when m_size is larger than the number of positions in the table. Advance has
            // moved the cursor all the same, so ScanTokens still comes to its end.
            return;
        }
        if (IsDigitChar(c)) {
            LiteralNumeric(c);
        } else if (IsAlphaChar(c)) {
            Identifier();
        } else {
            // The bad character stays in the token list as an error token, and the scan continues
            // with the character after it.
            AddToken(TOKEN_ERROR);
            ErrorHere(Add(ScriptValue("Unexpected character: "), Text(c)));
        }
    }

    void LiteralString(std::string_view quote) {
        bool newline = false;
        // Only the quote that opened the string closes it, so the other kind may stand inside. A
        // backslash has no special meaning here.
        while (PeekChar() != quote && !IsAtEnd()) {
            if (PeekChar() == "\n") {
                newline = true;
                break;
            }
            Advance();
        }
        // A string has to close on its own line. The newline is left unread so that ScanToken
        // counts the line; the token is still added, with everything after the opening quote as
        // its literal.
        if (newline || IsAtEnd()) {
            ErrorHere(Add(Add(ScriptValue("Unterminated string - missing "), Text(quote)), ScriptValue(" pair")));
            NarrowWidth(AddToken(Int64(TOKEN_STRING), Text(SubString(m_start + 1, m_current))));
            return;
        }
        Advance();
        // The closing quote has been read, so the literal stops one short of the cursor: for "ab"
        // with its quotes at position 1, m_current is 5 and the cut from 2 to 4 gives ab. The
        // lexeme keeps both quotes.
        NarrowWidth(AddToken(Int64(TOKEN_STRING), Text(SubString(m_start + 1, m_current - 1))));
    }

    void LiteralComment(std::string_view c) {
        // Stops in front of the newline, which ScanToken then reads to count the line.
        if (c == "/") {
            while (PeekChar() != "\n" && !IsAtEnd()) Advance();
        }
        // The text is consumed either way; the flag decides only whether a token is kept. Its
        // literal includes the slashes.
        if (m_comments) NarrowWidth(AddToken(Int64(TOKEN_COMMENT), Text(SubString(m_start, m_current))));
    }

    void LiteralNumeric(std::string_view first) {
        while (IsDigitChar(PeekChar())) Advance();
        // A number takes one dot at most, and one that began with a dot has had it. "1.2.3"
        // therefore scans as 1.2 and then .3.
        if (first != "." && PeekChar() == ".") {
            Advance();
            while (IsDigitChar(PeekChar())) Advance();
        }
        const ScriptValue text = Text(SubString(m_start, m_current));
        ScriptValue value;
        try {
            value = ScriptValue(RValue_ToReal(&text.Raw()));
        } catch (const PLTWCException&) {
            // Text that does not convert still yields a number token, with the text itself as its
            // literal, so the exception does not end the scan.
            ErrorHere(Add(ScriptValue("Malformed number: "), text));
            value = text;
        }
        AddToken(Int64(TOKEN_NUMBER), value);
    }

    void Identifier() {
        while (IsAlphaNumericChar(PeekChar())) Advance();
        const ScriptValue word = Text(SubString(m_start, m_current));
        const ScriptValue keyword = m_s.Call(f_variable_struct_get, {ScriptEntry::Global(v_KEYWORDS), word});
        // The keyword table maps a word to its token type; a word it does not know comes back
        // undefined and is a plain identifier.
        const ScriptValue type = Equal(keyword, ScriptValue()) ? Int64(TOKEN_IDENTIFIER) : keyword;
        AddToken(type, ScriptValue());
        // Has to come straight after AddToken, because it changes the last token in the list.
        ForbiddenModify(type);
    }

    // Turns a forbidden word into an ordinary identifier by putting "_" in front: foo becomes
    // _foo. The last token is edited in place and the change reported as an error. Other types
    // return at once.
    void ForbiddenModify(const ScriptValue& type) {
        if (!Equal(type, Int64(TOKEN_FORBIDDEN))) return;
        ScriptValue oldName, newName;
        if (m_out) {
            compiler::Token& t = m_out->back();
            const std::string renamed = "_" + std::string(m_out->Lexeme(t));
            // The old name is copied before SetLexeme replaces it, since the message below needs
            // both names.
            oldName = Text(m_out->Lexeme(t));
            m_out->SetLexeme(t, renamed);
            t.type = TOKEN_IDENTIFIER;
            newName = Text(renamed);
        } else {
            // The array holds the token object, so setting fields through this value changes the
            // stored token too. At least one token must have been added.
            const ScriptValue token = ScriptValue::Copy(
                *RValue_ArrayIndex(const_cast<RValue*>(&m_tokens.Raw()), static_cast<int32_t>(m_count - 1)));
            oldName = ScriptEntry::Field(token, v_lexeme);
            newName = Add(ScriptValue("_"), oldName);
            ScriptEntry::SetField(token, v_lexeme, newName);
            ScriptEntry::SetField(token, v_type, Int64(TOKEN_IDENTIFIER));
        }
        ScriptValue message = Add(ScriptValue("Forbidden identifier: '"), oldName);
        message = Add(Add(message, ScriptValue("'. Identifier was renamed to: '")), newName);
        ErrorHere(Add(message, ScriptValue("'.")));
    }

private:
    // "=" first, then the doubled character, else the single one.
    void AddEqualOrDouble(std::string_view twice, TokenType withEqual, TokenType doubled, TokenType single) {
        // For "+": "+=" and "++" are one token each, and "+++" gives "++" and then "+".
        if (Match("="))
            AddToken(withEqual);
        else
            AddToken(Match(twice) ? doubled : single);
    }
    // "=" first, then the doubled character, which may take "=".
    void AddShift(std::string_view twice, TokenType withEqual, TokenType shiftEqual, TokenType shift,
                  TokenType single) {
        // For "<": "<<=" fails the first test, matches the second "<" and then the "=", giving one
        // token of three characters.
        if (Match("="))
            AddToken(withEqual);
        else if (Match(twice))
            AddToken(Match("=") ? shiftEqual : shift);
        else
            AddToken(single);
    }
    // A string or comment token covers one character less than its lexeme (the compiler's records
    // hold no width).
    void NarrowWidth(const ScriptValue& token) const {
        if (m_out) return;
        ScriptEntry::SetField(token, v_width, Sub(ScriptEntry::Field(token, v_width), ScriptValue(1)));
    }

    // Held by reference, so a core must not outlive the script entry it was built from.
    const ScriptEntry& m_s;
    PLObjectBase* m_self;
    ScanText m_text;
    // Both positions start at 1 and count code points, not bytes. The current token runs from
    // m_start up to, but not including, m_current.
    int64_t m_start = 1;
    int64_t m_current = 1;
    double m_line = 0;
    int64_t m_column = 0;
    int64_t m_size = 0;
    int64_t m_count = 0;
    bool m_comments = false;
    ScriptValue m_tokens;
    compiler::TokenList* m_out = nullptr; // a scan for the compiler: its tokens
    ErrorBatch* m_errors = nullptr;       // and its reports
};

// A character argument as text (a string's own text, any other value in its string form).
std::string TextOf(const ScriptEntry& s, const ScriptValue& value) {
    // Returns a copy, with "" in place of a null text, so the result does not depend on the value
    // staying alive.
    if (value.Kind() == VALUE_STRING) return value.Text() ? value.Text() : "";
    const ScriptValue text = s.Call(f_string, {value});
    return text.Text() ? text.Text() : "";
}

// Script results are the numbers 1 and 0.
ScriptValue Flag(bool value) { return ScriptValue(value ? 1 : 0); }

void ScannerStatics(PLObjectBase* statics) {
    // Each scanner script is listed here under its name, and a new one needs its own line.
    // ScannerCore calls its own methods and not these, so a change to the scanning rules belongs
    // there.
    SetMethod(statics, v_Scan, twc_Script_Scanner_Scan);
    SetMethod(statics, v_scanTokens, twc_Script_Scanner_scanTokens);
    SetMethod(statics, v_addToken, twc_Script_Scanner_addToken);
    SetMethod(statics, v_scanToken, twc_Script_Scanner_scanToken);
    SetMethod(statics, v_advance, twc_Script_Scanner_advance);
    SetMethod(statics, v_isAtEnd, twc_Script_Scanner_isAtEnd);
    SetMethod(statics, v_match, twc_Script_Scanner_match);
    SetMethod(statics, v_subString, twc_Script_Scanner_subString);
    SetMethod(statics, v_peekChar, twc_Script_Scanner_peekChar);
    SetMethod(statics, v_peekNext, twc_Script_Scanner_peekNext);
    SetMethod(statics, v_literalString, twc_Script_Scanner_literalString);
    SetMethod(statics, v_literalNumeric, twc_Script_Scanner_literalNumeric);
    SetMethod(statics, v_literalComment, twc_Script_Scanner_literalComment);
    SetMethod(statics, v_identifier, twc_Script_Scanner_identifier);
    SetMethod(statics, v_forbiddenModify, twc_Script_Scanner_forbiddenModify);
    SetMethod(statics, v_isAlphaNumeric, twc_Script_Scanner_isAlphaNumeric);
    SetMethod(statics, v_error, twc_Script_Scanner_error);
}

} // namespace

LANG_SCRIPT(twc_Script_Scanner) {
    ScriptEntry s("twc_Script_Scanner", self, other, result, argc, args);
    EnsureStatics(self, ScannerStatics);
    s.SetSelf(v_start, 1);
    s.SetSelf(v_current, 1);
    s.SetSelf(v_line, 0);
    s.SetSelf(v_column, 0);
    s.SetSelf(v_source, "");
    s.SetSelf(v_size, 0);
    s.SetSelf(v_count, 0);
    s.SetSelf(v_tokens, s.Call(f_newArray, {}));
    s.SetSelf(v_comments, 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_Scan) {
    ScriptEntry s("twc_Script_Scanner_Scan", self, other, result, argc, args);
    // Every field is set anew, so one scanner object can scan several texts in turn. All of it has
    // to happen before scanTokens, whose core reads its state from these fields.
    s.SetSelf(v_start, 1);
    s.SetSelf(v_current, 1);
    s.SetSelf(v_line, CallScript(twc_Script_default_argument, s, {s.Arg(2), 0}));
    s.SetSelf(v_column, 0);
    const ScriptValue source = CallScript(twc_Script_default_argument, s, {s.Arg(0), ""});
    s.SetSelf(v_source, source);
    s.SetSelf(v_size, s.Call(f_string_length, {source}));
    s.SetSelf(v_count, 0);
    // A fresh array for each scan leaves the one returned by an earlier scan untouched.
    s.SetSelf(v_tokens, s.Call(f_newArray, {}));
    s.SetSelf(v_comments, CallScript(twc_Script_default_argument, s, {s.Arg(1), 0}));
    return s.Return(CallScript(twc_Script_Scanner_scanTokens, s, {}));
}

LANG_SCRIPT(twc_Script_Scanner_scanTokens) {
    ScriptEntry s("twc_Script_Scanner_scanTokens", self, other, result, argc, args);
    // Building a core copies the source and makes its position table. Here that is done once for
    // the whole text; the scripts for single steps do it on each call.
    ScannerCore core(s);
    core.ScanTokens();
    core.Store();
    return s.Return(core.Tokens());
}

LANG_SCRIPT(twc_Script_Scanner_addToken) {
    ScriptEntry s("twc_Script_Scanner_addToken", self, other, result, argc, args);
    ScannerCore core(s);
    const ScriptValue token = core.AddToken(s.Arg(0), s.Arg(1));
    core.Store();
    return s.Return(token);
}

LANG_SCRIPT(twc_Script_Scanner_scanToken) {
    ScriptEntry s("twc_Script_Scanner_scanToken", self, other, result, argc, args);
    ScannerCore core(s);
    core.ScanToken();
    core.Store();
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_advance) {
    ScriptEntry s("twc_Script_Scanner_advance", self, other, result, argc, args);
    ScannerCore core(s);
    const ScriptValue c = Text(core.Advance());
    core.Store();
    return s.Return(c);
}

LANG_SCRIPT(twc_Script_Scanner_isAtEnd) {
    ScriptEntry s("twc_Script_Scanner_isAtEnd", self, other, result, argc, args);
    // Compares the fields directly, with the same test as IsAtEnd, and so needs no copy of the
    // source.
    return s.Return(Flag(Less(s.Self(v_size), s.Self(v_current))));
}

LANG_SCRIPT(twc_Script_Scanner_match) {
    ScriptEntry s("twc_Script_Scanner_match", self, other, result, argc, args);
    ScannerCore core(s);
    const bool matched = core.MatchValue(s.Arg(0));
    // A failed match has moved nothing, so there is nothing to write back.
    if (matched) core.Store();
    return s.Return(Flag(matched));
}

LANG_SCRIPT(twc_Script_Scanner_subString) {
    ScriptEntry s("twc_Script_Scanner_subString", self, other, result, argc, args);
    ScannerCore core(s);
    return s.Return(Text(core.SubString(s.Arg(0).Int(), s.Arg(1).Int())));
}

LANG_SCRIPT(twc_Script_Scanner_peekChar) {
    ScriptEntry s("twc_Script_Scanner_peekChar", self, other, result, argc, args);
    ScannerCore core(s);
    return s.Return(Text(core.PeekChar()));
}

LANG_SCRIPT(twc_Script_Scanner_peekNext) {
    ScriptEntry s("twc_Script_Scanner_peekNext", self, other, result, argc, args);
    ScannerCore core(s);
    return s.Return(Text(core.PeekNext()));
}

LANG_SCRIPT(twc_Script_Scanner_literalString) {
    ScriptEntry s("twc_Script_Scanner_literalString", self, other, result, argc, args);
    ScannerCore core(s);
    // The opening quote must already be read, with the start field on it. The temporary text lives
    // until the call returns, which is as long as the core needs it.
    core.LiteralString(TextOf(s, s.Arg(0)));
    core.Store();
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_literalNumeric) {
    ScriptEntry s("twc_Script_Scanner_literalNumeric", self, other, result, argc, args);
    ScannerCore core(s);
    // The argument only tells whether the number began with a dot; the digits come from the source
    // at the cursor.
    core.LiteralNumeric(TextOf(s, s.Arg(0)));
    core.Store();
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_literalComment) {
    ScriptEntry s("twc_Script_Scanner_literalComment", self, other, result, argc, args);
    ScannerCore core(s);
    // With any argument but "/" nothing more is read, though a comment token is still added when
    // comments are kept.
    core.LiteralComment(TextOf(s, s.Arg(0)));
    core.Store();
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_identifier) {
    ScriptEntry s("twc_Script_Scanner_identifier", self, other, result, argc, args);
    ScannerCore core(s);
    core.Identifier();
    core.Store();
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_forbiddenModify) {
    ScriptEntry s("twc_Script_Scanner_forbiddenModify", self, other, result, argc, args);
    ScannerCore core(s);
    // Only the last token's record changes, not the cursor or the count, so no Store follows.
    core.ForbiddenModify(s.Arg(0));
    return s.Return();
}

LANG_SCRIPT(twc_Script_Scanner_isAlphaNumeric) {
    ScriptEntry s("twc_Script_Scanner_isAlphaNumeric", self, other, result, argc, args);
    const ScriptValue c = s.Arg(0);
    // The digit script is asked only when the letter script says no.
    const bool yes = Truth(CallScript(twc_Script_isAlpha, s, {c})) || Truth(CallScript(twc_Script_isDigit, s, {c}));
    return s.Return(Flag(yes));
}

LANG_SCRIPT(twc_Script_Scanner_error) {
    ScriptEntry s("twc_Script_Scanner_error", self, other, result, argc, args);
    CallScript(twc_Script_Report, s,
               {Add(s.Arg(0), ScriptValue(1)), s.Arg(1), ScriptValue("Scanner"), s.Arg(2), ScriptValue(2)});
    return s.Return();
}

void Scanner_ScanForCompiler(const ScriptEntry& s, const char* source, bool comments, double line,
                             compiler::TokenList* tokens, ErrorBatch* errors) {
    // With a token list given, the core makes no token records and touches no scanner fields. New
    // tokens are added to the list, which is not cleared here.
    ScannerCore core(s, source, comments, line, tokens, errors);
    core.ScanTokens();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_scanner) {
    ScriptEntry s("twc_GlobalScript_script_vm_scanner", self, other, result, argc, args);
    ScriptValue token, scanner;
    // Stores the two constructors in globals as methods bound to no object, so that scripts can
    // reach them by name.
    RValue_MakeMethod(&token.Raw(), twc_Script_Token, nullptr);
    ScriptEntry::SetGlobal(v_Token, token);
    RValue_MakeMethod(&scanner.Raw(), twc_Script_Scanner, nullptr);
    ScriptEntry::SetGlobal(v_Scanner, scanner);
    return s.Return();
}

} // namespace lang
