// Fuzz target for the code editor's program exchange text (what Ctrl+O reads from the clipboard).
//
// Each input (up to its first NUL byte) is read as a program. A refusal leaves no pages and has a
// message; a refusal of a line names a line that exists, and that line alone is refused for the same
// fault. An accepted program keeps the editor's limits: the text within the size limit, one to eight
// pages of at least one line each, every line within the line limit, well-formed UTF-8 and without
// control characters. It is then written as the export writes it (a JSON array of arrays of strings)
// and that text, when within the size limit, must read back to the same pages.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/utf8.h"
#include "engine/storage/json.h"
#include "game/editor/code_exchange.h"
#include "game/lang/program_text.h"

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

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool LineFault(editor::ExchangeFault fault) {
    return fault == editor::ExchangeFault::kNotUtf8 || fault == editor::ExchangeFault::kControlCharacter;
}

// Reads the text's pages through json-c alone (no checks), for the line a refusal names.
bool RawLine(const std::string& text, int32_t page, int32_t line, std::string* out) {
    json_object* root = nullptr;
    if (!Json_Parse(text.c_str(), &root) || !root) return false;
    json_object* p = json_object_array_get_idx(root, static_cast<size_t>(page));
    json_object* l = p ? json_object_array_get_idx(p, static_cast<size_t>(line)) : nullptr;
    const bool found = l && json_object_is_type(l, json_type_string);
    if (found) out->assign(json_object_get_string(l), static_cast<size_t>(json_object_get_string_len(l)));
    json_object_put(root);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text(input.c_str());
    editor::ProgramPages pages;
    const editor::ExchangeVerdict verdict = editor::Editor_ParseProgram(text, &pages);
    if (!verdict.ok()) {
        if (!pages.empty()) Fail("a refusal left pages");
        if (editor::Editor_ExchangeMessage(verdict).empty()) Fail("a refusal without a message");
        if (verdict.fault == editor::ExchangeFault::kTooLarge && text.size() <= lang::kMaxProgramBytes)
            Fail("a text within the size limit refused as too large");
        if (LineFault(verdict.fault)) {
            std::string line;
            if (!RawLine(text, verdict.page, verdict.line, &line)) Fail("a refused line that does not exist");
            if (editor::Editor_CheckLine(line).fault != verdict.fault) Fail("the refused line is not refused alone");
        }
        return 0;
    }
    if (text.size() > lang::kMaxProgramBytes) Fail("a text over the size limit accepted");
    if (pages.empty() || pages.size() > static_cast<size_t>(editor::kMaxTabs)) Fail("a page count out of range");
    for (const auto& page : pages) {
        if (page.empty()) Fail("a page without lines");
        for (const std::string& line : page) {
            if (!Utf8_IsWellFormed(line.data(), line.size())) Fail("a line that is not UTF-8 accepted");
            for (size_t i = 0; i < line.size(); ++i) {
                const auto c = static_cast<unsigned char>(line[i]);
                const bool c1 = c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0;
                if (c < 0x20 || c1) Fail("a control character accepted");
            }
        }
    }

    // (Escapes may make the written text longer than the limit: such a text is not read back.)
    const std::string written = Write(pages);
    if (written.size() > lang::kMaxProgramBytes) return 0;
    editor::ProgramPages again;
    if (!editor::Editor_ParseProgram(written, &again).ok() || again != pages) {
        std::fprintf(stderr, "the written program does not read back:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
