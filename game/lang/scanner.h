// The scanner of the game's language (script file script_vm_scanner): a struct made by the constructor
// Scanner (script twc_Script_Scanner, used with new) that turns a source text into an array of tokens
// (game/lang/token.h).
//
// Fields, in the order the constructor sets them: start 1, current 1, line 0, column 0, source "",
// size 0, count 0, tokens [], comments 0. Positions count code points from 1 (as the string built-ins
// do); `line` is the start line plus the newlines read; `column` the characters read since the last
// newline. Every scanner's prototype is the constructor's shared object, which holds the 17 methods
// (stored by the first construction, in this order): Scan, scanTokens, addToken, scanToken, advance,
// isAtEnd, match, subString, peekChar, peekNext, literalString, literalNumeric, literalComment,
// identifier, forbiddenModify, isAlphaNumeric, error.
//
//   Scan(source = "", comments = 0, line = 0)  resets the fields and returns scanTokens()
//   scanTokens()        while not at the end: start := current, scanToken(); returns tokens
//   addToken(type, literal)  the token from start to current, appended at tokens[count]; returns it
//   scanToken()         one token (or skipped character) from the character dispatch
//   advance()           column + 1, the character at current, current + 1
//   isAtEnd()           current > size
//   match(c)            consumes the next character when it equals c
//   subString(from, to) string_copy(source, from, to - from)
//   peekChar(), peekNext()  the character at current / current + 1, "" past size
//   literalString(q), literalNumeric(first), literalComment(c), identifier(), forbiddenModify(type)
//                       the lexeme readers (strings, numbers, line comments, words)
//   isAlphaNumeric(c)   isAlpha(c) or isDigit(c)
//   error(line, column, message)  Report(line + 1, column, "Scanner", message, 2)
//
// Truth values are returned as the reals 1 and 0. The scanner never stops at bad input: unexpected
// characters become error tokens (78), and every problem is reported to the compile-error list
// (game/lang/error_list.h) with one of the messages "Unexpected character: c",
// "Unterminated string - missing q pair", "Malformed number: text" and
// "Forbidden identifier: 'w'. Identifier was renamed to: '_w'.".
//
// Each method works on the scanner's fields as the script fields they are; a whole scan runs on local
// copies of the counters over a table of the text's character positions (game/lang/scan_text.h) and
// writes the counters back when it ends, with the same tokens, reports and final fields.
//
// The file's initialiser sets the globals Token and Scanner to the two constructors (unbound method
// values).
//
// Main thread only.
#pragma once

#include "game/lang/compiler_records.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_script.h"

namespace lang {

LANG_SCRIPT(twc_Script_Scanner);
LANG_SCRIPT(twc_Script_Scanner_Scan);
LANG_SCRIPT(twc_Script_Scanner_scanTokens);
LANG_SCRIPT(twc_Script_Scanner_addToken);
LANG_SCRIPT(twc_Script_Scanner_scanToken);
LANG_SCRIPT(twc_Script_Scanner_advance);
LANG_SCRIPT(twc_Script_Scanner_isAtEnd);
LANG_SCRIPT(twc_Script_Scanner_match);
LANG_SCRIPT(twc_Script_Scanner_subString);
LANG_SCRIPT(twc_Script_Scanner_peekChar);
LANG_SCRIPT(twc_Script_Scanner_peekNext);
LANG_SCRIPT(twc_Script_Scanner_literalString);
LANG_SCRIPT(twc_Script_Scanner_literalNumeric);
LANG_SCRIPT(twc_Script_Scanner_literalComment);
LANG_SCRIPT(twc_Script_Scanner_identifier);
LANG_SCRIPT(twc_Script_Scanner_forbiddenModify);
LANG_SCRIPT(twc_Script_Scanner_isAlphaNumeric);
LANG_SCRIPT(twc_Script_Scanner_error);
LANG_SCRIPT(twc_GlobalScript_script_vm_scanner);

// Scan(source, comments, line) for the compiler alone, with no scanner object and no token records:
// appends to `tokens` the compiler's records of the tokens that scan would make, with the same reports
// (made through `errors`). `s` is the script the scan runs for.
void Scanner_ScanForCompiler(const ScriptEntry& s, const char* source, bool comments, double line,
                             compiler::TokenList* tokens, ErrorBatch* errors);

} // namespace lang
