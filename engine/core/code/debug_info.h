// Debug information of code: tables from code offsets to source positions, line tables of source
// texts, and the source line of a position.
//
// A debug table is a sequence of (code offset, source position) pairs in ascending code-offset order.
// A source text's line table is built once and kept for the rest of the run, keyed by the text's
// address; a line that starts with "#line FILE N" is line N of FILE, and the lines after it count on
// from there in that file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DebugEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

struct LineEntry {
    int32_t start;     // byte offset where the line begins
    int32_t line;      // its number
    std::string file;  // the file of a #line directive in force, else empty
};

struct LineTable {
    int32_t lineCount = 0;
    int32_t textLength = 0;
    std::vector<LineEntry> entries; // lineCount entries, then the closing {textLength, line, ""}
};

// The last entry whose code offset is not above `offset`; null for an empty table or an offset below
// the first entry.
const DebugEntry* DebugInfo_FindPosition(const std::vector<DebugEntry>& table, int32_t offset);

// The line table of a text.
LineTable LineTable_Build(const char* text);

// The line of the entry's position in the text, -1 for a null entry or a position outside the text.
// `file` (when given) receives the file of a #line directive in force there.
int32_t DebugInfo_GetSourceLine(const DebugEntry* entry, const char* text, std::string* file = nullptr);

// The text of the line that holds the entry's position (at most 255 bytes; a position past the end is
// taken as the last character); "<unknown source line>" for a null entry.
std::string Debug_GetSourceLineText(const DebugEntry* entry, const char* text);
