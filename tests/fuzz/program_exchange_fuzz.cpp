// Fuzz target for the code editor's program exchange text (what Ctrl+O reads from the clipboard).
//
// Each input (up to its first NUL byte) is read as a program. When it is accepted, it must hold at
// least one page and every page at least one line; the pages are then written as the export writes
// them (a JSON array of arrays of strings) and that text must read back to the same pages.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/storage/json.h"
#include "game/editor/code_exchange.h"

namespace {

std::string Write(const editor::ProgramPages& pages) {
    json_object* root = json_object_new_array();
    for (const auto& page : pages) {
        json_object* lines = json_object_new_array();
        for (const std::string& line : page)
            json_object_array_add(lines, json_object_new_string_len(line.data(), static_cast<int>(line.size())));
        json_object_array_add(root, lines);
    }
    std::string text = Json_WriteText(root);
    json_object_put(root);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text(input.c_str());
    editor::ProgramPages pages;
    if (!editor::Editor_ParseProgram(text, &pages)) {
        if (!pages.empty()) std::abort();
        return 0;
    }
    if (pages.empty()) std::abort();
    for (const auto& page : pages)
        if (page.empty()) std::abort();

    const std::string written = Write(pages);
    editor::ProgramPages again;
    if (!editor::Editor_ParseProgram(written, &again) || again != pages) {
        std::fprintf(stderr, "the written program does not read back:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
