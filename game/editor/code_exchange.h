// The program's exchange text: the JSON form in which a whole program leaves the game through the
// system clipboard and comes back. A program is a JSON array of pages, each page a JSON array of its
// lines as JSON strings.
//
// A program read from exchange text keeps the editor's own limits, each refused with its own message
// (Editor_ExchangeMessage): the text at most lang::kMaxProgramBytes, at most kMaxTabs pages (the tab
// strip adds pages up to that many), every line well-formed UTF-8 with no control character (U+0000 to U+001F, U+0080 to U+009F; DEL, which typing makes, is kept). Such a
// line is one row of the editor: no line feed, carriage return or tab breaks the rows apart or away
// from the columns the editor and its error markers count. A line may be as long as the text allows:
// the editor holds lines of any length, so whatever Ctrl+S wrote loads back.
//
// Any thread (no script state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

using ProgramPages = std::vector<std::vector<std::string>>;

// The most pages of a program: the tab strip offers to add a page below this many, and a load takes
// no more.
inline constexpr int32_t kMaxTabs = 8;

// Why exchange text gives no program.
enum class ExchangeFault {
    kNone,
    kNoText,           // the text is empty: the clipboard holds none, or more than its transfer passed on
    kNotAProgram,      // not JSON, or not an array of pages that are each an array of at least one string
    kTooLarge,         // the text is longer than lang::kMaxProgramBytes
    kTooManyPages,     // more than kMaxTabs pages
    kNotUtf8,          // a line that is not well-formed UTF-8
    kControlCharacter, // a line holding a control character
};

// The outcome of a read; `page` and `line` (from 0) name the line of a line's fault.
struct ExchangeVerdict {
    ExchangeFault fault = ExchangeFault::kNone;
    int32_t page = 0, line = 0;
    bool ok() const { return fault == ExchangeFault::kNone; }
};

// Reads a program from exchange text with the engine's JSON reader (the one behind json_parse). With
// no fault, the pages are in `pages`; otherwise `pages` is empty. The size is checked before the text
// is parsed; the lines in page order, each for its UTF-8, then its characters.
ExchangeVerdict Editor_ParseProgram(const std::string& text, ProgramPages* pages);

// The fault of one line (page and line left 0).
ExchangeVerdict Editor_CheckLine(const std::string& line);

// The message that tells the player what was refused: "Clipboard does not hold a program." for text
// that is no program; the others name the limit, and the page (as its tab shows it, from 0) and the
// line (as the status line counts, from 1) of a line's fault. Empty for kNone.
//
// The empty text is not told apart from a text too large to pass: SDL's X11 clipboard gives the empty
// text, without an error, for a transfer it does not complete, the incremental one that other programs
// use for a large text (xclip above 1 MiB, others from a few hundred KB on), as for an empty clipboard.
std::string Editor_ExchangeMessage(const ExchangeVerdict& verdict);

} // namespace editor
