#include "game/editor/code_exchange.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>

#include "engine/storage/json.h"

namespace editor {

namespace {

struct NodePut {
    void operator()(json_object* node) const { json_object_put(node); }
};

// The lines of one page, or false when the node is not an array of at least one string.
bool ReadPage(json_object* node, std::vector<std::string>* lines) {
    if (!json_object_is_type(node, json_type_array)) return false;
    const size_t count = json_object_array_length(node);
    if (count == 0) return false;
    lines->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        json_object* line = json_object_array_get_idx(node, i);
        if (!line || !json_object_is_type(line, json_type_string)) return false;
        const char* text = json_object_get_string(line);
        lines->emplace_back(text ? text : "", text ? std::strlen(text) : 0);
    }
    return true;
}

} // namespace

bool Editor_ParseProgram(const std::string& text, ProgramPages* pages) {
    pages->clear();
    json_object* parsed = nullptr;
    if (!Json_Parse(text.c_str(), &parsed)) return false;
    const std::unique_ptr<json_object, NodePut> root(parsed);
    if (!root || !json_object_is_type(root.get(), json_type_array)) return false;
    const size_t count = json_object_array_length(root.get());
    if (count == 0) return false;
    ProgramPages read(count);
    for (size_t p = 0; p < count; ++p) {
        if (!ReadPage(json_object_array_get_idx(root.get(), p), &read[p])) return false;
    }
    *pages = std::move(read);
    return true;
}

} // namespace editor
