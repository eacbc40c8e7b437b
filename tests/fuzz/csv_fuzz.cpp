// Fuzz target for the comma-separated text rules the CSV loader uses.
//
// Each input is a text (up to its first NUL byte). It is counted, split into lines and each line into
// fields, as the loader does, and the results are checked against one another: the splitting fills at
// most the counted lines, every line it reaches lies inside the text, and a line's fields come in
// column order starting at 0, never past the columns the line counts, each field inside the line's
// own bounds or a text of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');

    const int32_t count = CSV_CountLines(buffer.data());
    if (count < 0) std::abort();
    const std::vector<char*> lines = CSV_SplitLines(buffer.data(), count);
    if (lines.size() > static_cast<size_t>(count)) std::abort();
    const char* begin = buffer.data();
    const char* end = begin + buffer.size();
    for (const char* line : lines) {
        if (!line) continue;
        if (line < begin || line >= end) std::abort();
        const int32_t columns = CSV_CountColumns(line);
        if (columns < 1) std::abort();
        int32_t next = 0;
        CSV_SplitFields(line, [&](int32_t column, const char* field) {
            if (column != next++ || column >= columns || !field) std::abort();
            (void)std::strlen(field);
        });
        if (next < 1) std::abort();
    }
    return 0;
}
