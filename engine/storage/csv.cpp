/*
 * Cuts CSV text into lines and lines into fields, each in one pass over the characters. The line
 * splitter returns pointers into the caller's text, so that text must outlive them. Column
 * counting and field splitting take one such line and follow the same quote rules, so the column
 * count equals the number of callbacks.
 */
#include "engine/storage/csv.h"

#include <cstring>
#include <string>

int32_t CSV_CountLines(const char* text) {
    if (!text || !*text) return 0;
    bool afterCr = false;
    int64_t count = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') {
            if (!afterCr) ++count;
            // Stays set across a following LF, so the pair counts once and a closing CR LF adds no
            // last line: "a\r\nb" gives 2, "a\r\n" gives 1, "a\n" gives 2.
            afterCr = true;
        } else if (*c == '\n') {
            if (!afterCr) ++count;
        } else {
            afterCr = false;
        }
    }
    if (!afterCr) ++count;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

std::vector<char*> CSV_SplitLines(char* text, int32_t count) {
    std::vector<char*> lines;
    if (!text || !*text || count <= 0) return lines;
    lines.assign(static_cast<size_t>(count), nullptr);
    bool afterCr = false;
    bool lineStart = true;
    int32_t i = 0;
    char* c = text;
    for (; i < count && *c; ++c) {
        if (*c == '\r') {
            *c = '\0';
            // The index moves on only after a line with text, so an empty line leaves its slot to
            // the next one: "a\n\nb" with count 3 gives a, b and null.
            if (!afterCr && !lineStart) ++i;
            else lineStart = false;
            afterCr = true;
        } else if (*c == '\n') {
            *c = '\0';
            if (!afterCr && !lineStart) ++i;
            else afterCr = false;
            lineStart = true;
        } else {
            if (afterCr || lineStart) lines[static_cast<size_t>(i)] = c;
            afterCr = false;
            lineStart = false;
        }
    }
    // After a closing break no character has filled the next slot, so it gets the terminator as an
    // empty line: "a\n" with count 2 gives "a" and "".
    if ((afterCr || lineStart) && i < count) lines[static_cast<size_t>(i)] = c;
    return lines;
}

// The line must not be null, so skip the null slots of CSV_SplitLines first. The line a,"b,c",d
// gives 3.
int32_t CSV_CountColumns(const char* line) {
    int32_t columns = 1;
    bool quoted = false;
    bool afterSeparator = false;
    for (const char* c = line; *c; ++c) {
        const bool separator = *c == ',' && !quoted;
        if (*c == '"') {
            if (!quoted && (c == line || afterSeparator)) quoted = true;
            else if (quoted && (c[1] == ',' || c[1] == '\0')) quoted = false;
        } else if (separator) {
            ++columns;
        }
        afterSeparator = separator;
    }
    return columns;
}

void CSV_SplitFields(const char* line, const std::function<void(int32_t, const char*)>& field) {
    std::string buffer;
    buffer.reserve(std::strlen(line) + 1);
    bool quoted = false;
    bool afterSeparator = false;
    bool pendingQuote = false; // not reset between the fields of a line
    int32_t column = 0;
    for (const char* c = line; *c; ++c) {
        if (*c == ',' && !quoted) {
            // The text lives in the reused buffer, so the callback must copy what it keeps.
            field(column, buffer.c_str());
            buffer.clear();
            ++column;
            afterSeparator = true;
            continue;
        }
        if (*c == '"') {
            if (quoted && (c[1] == ',' || c[1] == '\0')) {
                quoted = false;
            } else if (!quoted && (afterSeparator || c == line)) {
                quoted = true;
            } else if (!pendingQuote) {
                // The first quote of a pair is only remembered and the second adds the character:
                // "a""b" gives a"b.
                pendingQuote = true;
            } else {
                buffer.push_back('"');
                pendingQuote = false;
            }
        } else {
            buffer.push_back(*c);
        }
        afterSeparator = false;
    }
    field(column, buffer.c_str());
}
