/*
 * Turns a code offset into a source line in two steps: DebugInfo_FindPosition maps the offset to a
 * source position, and DebugInfo_GetSourceLine maps that position to a line number and file. The
 * second step searches a line table that is built on the first request for a text and then reused.
 * Debug_GetSourceLineText needs no table and scans the text itself.
 */
#include "engine/core/code/debug_info.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Line tables by source text, kept for the rest of the run.
std::map<const char*, std::unique_ptr<LineTable>>& LineTables() {
    static auto* tables = new std::map<const char*, std::unique_ptr<LineTable>>();
    return *tables;
}

const LineTable& LineTableOf(const char* text) {
    auto& tables = LineTables();
    // The key is the pointer, not the characters, so a text has to stay unchanged at its address
    // once it has been looked up.
    auto it = tables.find(text);
    if (it == tables.end()) it = tables.emplace(text, std::make_unique<LineTable>(LineTable_Build(text))).first;
    return *it->second;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

const DebugEntry* DebugInfo_FindPosition(const std::vector<DebugEntry>& table, int32_t offset) {
    const DebugEntry* found = nullptr;
    for (const DebugEntry& entry : table) {
        // Stopping early relies on the ascending order. With offsets 0, 8 and 20, asking for 12
        // gives the entry at 8; among equal offsets the last one wins.
        if (entry.codeOffset > offset) break;
        found = &entry;
    }
    return found;
}

LineTable LineTable_Build(const char* text) {
    LineTable table;
    const size_t length = text ? std::strlen(text) : 0;
    table.textLength = static_cast<int32_t>(length);
    int32_t breaks = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n') ++breaks;
    table.lineCount = breaks + 1;
    table.entries.reserve(static_cast<size_t>(table.lineCount) + 1);
    table.entries.push_back({0, 1, {}});
    int32_t line = 1;
    std::string file;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        const size_t s = i + 1;
        if (std::strncmp(text + s, "#line ", 6) == 0) {
            size_t p = s + 6;
            while (p < length && IsSpace(text[p])) ++p;
            const size_t tokenStart = p;
            while (p < length && !IsSpace(text[p]) && text[p] != '\n') ++p;
            file.assign(text + tokenStart, p - tokenStart);
            line = static_cast<int32_t>(std::strtol(text + p, nullptr, 10)) - 1;
        }
        ++line;
        table.entries.push_back({static_cast<int32_t>(s), line, file});
    }
    // Closes the last line's range, so the search can read entry k + 1 for the last line too. A
    // position equal to the text length falls in no range and gives -1.
    table.entries.push_back({table.textLength, line, {}});
    return table;
}

int32_t DebugInfo_GetSourceLine(const DebugEntry* entry, const char* text, std::string* file) {
    if (!entry || !text) return -1;
    const LineTable& table = LineTableOf(text);
    const int32_t position = entry->sourcePosition;
    int32_t low = 0;
    int32_t high = table.lineCount - 1;
    while (low <= high) {
        const int32_t k = low + (high - low) / 2;
        const LineEntry& here = table.entries[static_cast<size_t>(k)];
        const LineEntry& next = table.entries[static_cast<size_t>(k) + 1];
        if (position < here.start) {
            high = k - 1;
        } else if (position >= next.start) {
            low = k + 1;
        } else {
            // Without a directive in force *file keeps what it held, so the caller should set it
            // beforehand.
            if (file && !here.file.empty()) *file = here.file;
            return here.line;
        }
    }
    return -1;
}

std::string Debug_GetSourceLineText(const DebugEntry* entry, const char* text) {
    if (!entry || !text) return "<unknown source line>";
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length == 0) return {};
    int32_t n = entry->sourcePosition;
    if (n >= length) n = length - 1;
    if (n < 0) n = 0;
    int32_t start = 0;
    // Only breaks before n count, so a position on a break belongs to the line it ends: with ab, a
    // break at 2, then cd, position 2 gives ab and 3 gives cd.
    for (int32_t i = 0; i < n; ++i)
        if (text[i] == '\n') start = i + 1;
    int32_t end = start;
    while (end < length && text[end] != '\n' && end - start < 255) ++end;
    return std::string(text + start, static_cast<size_t>(end - start));
}
