// The newline rule of the message, question and input dialogs' texts.
#pragma once

#include <cstdint>

// Rewrites the text in place: a null text gives 0. In version-2 mode the text stays as it is; otherwise
// each '#' becomes a line feed, except that a '#' right after a written backslash replaces that
// backslash ("\#" gives "#"). UTF-8 characters are copied whole. Returns the length of the result in
// characters.
int32_t ConvertHashNewlines(char* text);
