// Exchange text for the editor's tests: a program as a JSON array of pages of line strings.
#pragma once

#include <string>

namespace editortest {

// A JSON array of `pages` pages, each of `lines` copies of `line` (written as it is between quotes).
inline std::string ProgramText(int pages, int lines, const std::string& line) {
    std::string text = "[";
    for (int p = 0; p < pages; ++p) {
        text += p ? ",[" : "[";
        for (int l = 0; l < lines; ++l) text += (l ? ",\"" : "\"") + line + "\"";
        text += "]";
    }
    return text + "]";
}

} // namespace editortest
