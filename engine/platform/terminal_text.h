// Text bound for a terminal. A terminal takes control characters as commands (an escape sequence sets
// its title, clears it, moves the cursor or answers with text of its own), so text that comes from a
// game is shown there with those characters written out instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The text with each control character other than newline and tab written as "\xHH" (two lower-case
// hexadecimal digits per byte): the bytes 0x00-0x1F and 0x7F, the UTF-8 forms of U+0080-U+009F
// (each of their two bytes), and the bytes 0x80-0x9F that are not part of a UTF-8 sequence. All other
// bytes are kept.
std::string Terminal_Escaped(const char* text, size_t length);

// Writes the bytes to the stream: escaped (Terminal_Escaped) when the stream is a terminal and the
// text holds a control character, else as they are.
void Terminal_Write(FILE* stream, const char* text, size_t length);

// printf-style output through Terminal_Write, then a flush (for the lines that go straight to standard
// error with a game's text in them: message boxes, error reports).
void Terminal_PrintF(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
