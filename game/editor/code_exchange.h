// The program's exchange text: the JSON form in which a whole program leaves the game through the
// system clipboard and comes back. A program is a JSON array of pages, each page a JSON array of its
// lines as JSON strings.
//
// Any thread (no script state).
#pragma once

#include <string>
#include <vector>

namespace editor {

using ProgramPages = std::vector<std::vector<std::string>>;

// Reads a program from exchange text with the engine's JSON reader (the one behind json_parse). True,
// with the pages in `pages`, when the text holds an array of at least one page and every page is an
// array of at least one string; false otherwise, `pages` then empty. A line keeps its text up to a
// zero byte, as a script string does.
bool Editor_ParseProgram(const std::string& text, ProgramPages* pages);

} // namespace editor
