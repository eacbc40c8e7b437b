/*
 * Turns JSON text into pages of lines, or into a verdict that says which rule the text broke. The
 * checks run in a fixed order: the text's size, its JSON, the page count, the shape of each page,
 * then the characters of each line, and the first failure ends the read. The pages gather in a
 * local value that moves to the caller only at the end, so a refused text never leaves a partial
 * program behind. The verdict alone carries what the message needs.
 */
#include "game/editor/code_exchange.h"

#include <json-c/json.h>

#include <memory>

#include "engine/base/utf8.h"
#include "engine/storage/json.h"
#include "game/lang/program_text.h"

namespace editor {

namespace {

// Releases the parsed root, and with it the tree, on every return path after the parse.
struct NodePut {
    void operator()(json_object* node) const { json_object_put(node); }
};

ExchangeVerdict Fault(ExchangeFault fault, size_t page = 0, size_t line = 0) {
    return {fault, static_cast<int32_t>(page), static_cast<int32_t>(line)};
}

// A C0 control character (a byte below 0x20, the zero byte among them) or a C1 one (U+0080 to U+009F,
// the bytes C2 80 to C2 9F), in well-formed UTF-8.
bool HoldsControlCharacter(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20) return true;
        // C2 leads U+0080 to U+00BF, so C2 85 is refused while C2 A0, the no-break space, passes.
        // The second byte needs no lower bound because the text is already known to be
        // well-formed.
        if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// The lines of one page; false when the node is not an array of at least one string.
bool ReadPage(json_object* node, std::vector<std::string>* lines) {
    if (!json_object_is_type(node, json_type_array)) return false;
    const size_t count = json_object_array_length(node);
    if (count == 0) return false;
    lines->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        json_object* line = json_object_array_get_idx(node, i);
        // json-c hands out a JSON null as a null pointer, so the pointer is tested too.
        if (!line || !json_object_is_type(line, json_type_string)) return false;
        const char* text = json_object_get_string(line);
        const int length = json_object_get_string_len(line);
        // Taking the stored length keeps a zero byte inside the line, where the control character
        // check can find it. The copy also lets the lines outlive the JSON tree.
        lines->emplace_back(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    }
    return true;
}

} // namespace

ExchangeVerdict Editor_CheckLine(const std::string& line) {
    // This test must come first, since the control character test relies on well-formed bytes.
    if (!Utf8_IsWellFormed(line.data(), line.size())) return Fault(ExchangeFault::kNotUtf8);
    if (HoldsControlCharacter(line)) return Fault(ExchangeFault::kControlCharacter);
    return {};
}

ExchangeVerdict Editor_ParseProgram(const std::string& text, ProgramPages* pages) {
    pages->clear();
    if (text.empty()) return Fault(ExchangeFault::kNoText);
    if (text.size() > lang::kMaxProgramBytes) return Fault(ExchangeFault::kTooLarge);
    json_object* parsed = nullptr;
    if (!Json_Parse(text.c_str(), &parsed)) return Fault(ExchangeFault::kNotAProgram);
    const std::unique_ptr<json_object, NodePut> root(parsed);
    if (!root || !json_object_is_type(root.get(), json_type_array)) return Fault(ExchangeFault::kNotAProgram);
    const size_t count = json_object_array_length(root.get());
    if (count == 0) return Fault(ExchangeFault::kNotAProgram);
    if (count > static_cast<size_t>(kMaxTabs)) return Fault(ExchangeFault::kTooManyPages);
    ProgramPages read(count);
    for (size_t p = 0; p < count; ++p) {
        if (!ReadPage(json_object_array_get_idx(root.get(), p), &read[p])) return Fault(ExchangeFault::kNotAProgram);
    }
    // Characters are checked only once every page has the right shape: a bad line on page 0
    // followed by a page that is no array is reported as no program.
    for (size_t p = 0; p < count; ++p) {
        for (size_t l = 0; l < read[p].size(); ++l) {
            const ExchangeVerdict line = Editor_CheckLine(read[p][l]);
            if (!line.ok()) return Fault(line.fault, p, l);
        }
    }
    *pages = std::move(read);
    return {};
}

std::string Editor_ExchangeMessage(const ExchangeVerdict& verdict) {
    const std::string where = "Page " + std::to_string(verdict.page) + ", line " + std::to_string(verdict.line + 1);
    switch (verdict.fault) {
    case ExchangeFault::kNone: return "";
    case ExchangeFault::kNoText: return "Clipboard is empty, or its text is too large to read.";
    case ExchangeFault::kNotAProgram: return "Clipboard does not hold a program.";
    case ExchangeFault::kTooLarge:
        return "Program too large for the clipboard (more than " + std::to_string(lang::kMaxProgramBytes) +
               " bytes).";
    case ExchangeFault::kTooManyPages: return "Program has more than " + std::to_string(kMaxTabs) + " pages.";
    case ExchangeFault::kNotUtf8: return where + " is not UTF-8 text.";
    case ExchangeFault::kControlCharacter: return where + " holds a control character.";
    }
    return "";
}

} // namespace editor
