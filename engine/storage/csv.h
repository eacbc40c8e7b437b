// Comma-separated text: counting and splitting lines and fields, as the CSV loader uses them.
//
// Lines end at CR, LF or CR LF. The line count counts every line break (a CR LF pair once) plus the
// last line unless the text ends in a CR; the splitting skips empty lines between lines, so a text can
// count more lines than it splits into (those lines stay null). Fields are separated by commas outside
// quotes: a double quote opens quotes at the start of a line or right after a separating comma; inside
// quotes, a double quote followed by a comma or the end of the line closes them; elsewhere a doubled
// double quote gives one. Quotes that open or close are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The number of lines of the text (0 for null or empty).
int32_t CSV_CountLines(const char* text);
// Splits the text in place (line breaks become zero bytes) into `count` line starts; lines the
// splitting does not reach stay null. Empty for null or empty text or a count of 0 or less.
std::vector<char*> CSV_SplitLines(char* text, int32_t count);
// 1 + the number of separating commas of the line.
int32_t CSV_CountColumns(const char* line);
// Calls `field` with the column and text of each field of the line in order (an empty line gives one
// empty field in column 0).
void CSV_SplitFields(const char* line, const std::function<void(int32_t column, const char* text)>& field);
