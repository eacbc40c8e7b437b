#include "engine/storage/json.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// json-c counts the levels of its parse stack; the top-level value takes one.
constexpr int kTokenerDepth = kJsonMaxParseDepth + 1;

// json-c's lenient tokener reads the bare words NaN and Infinity as doubles; this engine does not. A
// double node made by the tokener keeps its source text, so a non-finite double whose text does not
// begin with a digit, a point or a sign followed by one of those came from such a word.
bool CameFromBareWord(json_object* node) {
    const char* text = json_object_to_json_string_ext(node, JSON_C_TO_STRING_PLAIN);
    if (!text) return true;
    if (*text == '-' || *text == '+') ++text;
    return !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '.');
}

// True when the tree holds a non-finite double that the text gave as a bare word. Depth is bounded by
// the tokener's depth limit.
bool HoldsBareWordNumber(json_object* node) {
    switch (json_object_get_type(node)) {
    case json_type_double: {
        const double d = json_object_get_double(node);
        return !std::isfinite(d) && CameFromBareWord(node);
    }
    case json_type_array: {
        const size_t n = json_object_array_length(node);
        for (size_t i = 0; i < n; ++i)
            if (HoldsBareWordNumber(json_object_array_get_idx(node, i))) return true;
        return false;
    }
    case json_type_object: {
        json_object_object_foreach(node, key, value) {
            (void)key;
            if (value && HoldsBareWordNumber(value)) return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// json-c's lenient tokener also takes a comma before a closing bracket or brace and raw control
// characters inside strings; this engine refuses both. Scans the part of the text the tokener read.
bool HasRefusedLeniency(const char* text, size_t end) {
    char quote = 0;        // the open string's quote character, 0 outside strings
    char lastSignificant = 0; // outside strings: the last character that is no whitespace or comment
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (quote) {
            if (c < 0x20) return true;
            if (c == '\\') ++i;
            else if (c == static_cast<unsigned char>(quote)) {
                quote = 0;
                lastSignificant = '"';
            }
            continue;
        }
        if (c == '/' && i + 1 < end && text[i + 1] == '*') {
            const char* close = std::strstr(text + i + 2, "*/");
            if (!close || static_cast<size_t>(close - text) >= end) return false;
            i = static_cast<size_t>(close - text) + 1;
            continue;
        }
        if (c == '/' && i + 1 < end && text[i + 1] == '/') {
            while (i < end && text[i] != '\n') ++i;
            continue;
        }
        if (std::isspace(c)) continue;
        if ((c == ']' || c == '}') && lastSignificant == ',') return true;
        if (c == '"' || c == '\'') quote = static_cast<char>(c);
        lastSignificant = static_cast<char>(c);
    }
    return false;
}

void PutEscaped(std::string& out, const char* text, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void PutNode(std::string& out, const json_object* constNode) {
    json_object* node = const_cast<json_object*>(constNode); // json-c's getters take non-const nodes
    switch (json_object_get_type(node)) {
    case json_type_null:
        out += "null";
        return;
    case json_type_boolean:
        out += json_object_get_boolean(node) ? "true" : "false";
        return;
    case json_type_int: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%" PRId64, json_object_get_int64(node));
        out += buffer;
        return;
    }
    case json_type_double:
        out += Json_DoubleText(json_object_get_double(node));
        return;
    case json_type_string:
        PutEscaped(out, json_object_get_string(node), static_cast<size_t>(json_object_get_string_len(node)));
        return;
    case json_type_array: {
        const size_t n = json_object_array_length(node);
        out.push_back('[');
        for (size_t i = 0; i < n; ++i) {
            out += i == 0 ? " " : ", ";
            PutNode(out, json_object_array_get_idx(node, i));
        }
        out += " ]";
        return;
    }
    case json_type_object: {
        out.push_back('{');
        bool first = true;
        json_object_object_foreach(node, key, value) {
            out += first ? " " : ", ";
            first = false;
            PutEscaped(out, key, std::strlen(key));
            out += ": ";
            PutNode(out, value);
        }
        out += " }";
        return;
    }
    }
}

} // namespace

bool Json_Parse(const char* text, json_object** node) {
    *node = nullptr;
    if (!text) return false;
    json_tokener* tokener = json_tokener_new_ex(kTokenerDepth);
    if (!tokener) return false;
    json_object* parsed = json_tokener_parse_ex(tokener, text, -1);
    bool ok = json_tokener_get_error(tokener) == json_tokener_success;
    if (ok) ok = !HasRefusedLeniency(text, json_tokener_get_parse_end(tokener));
    json_tokener_free(tokener);
    if (ok && parsed && HoldsBareWordNumber(parsed)) ok = false;
    if (!ok) {
        json_object_put(parsed);
        return false;
    }
    *node = parsed;
    return true;
}

json_object* Json_ParseText(const char* text) {
    json_object* node = nullptr;
    Json_Parse(text, &node);
    return node;
}

std::string Json_WriteText(const json_object* node) {
    std::string out;
    PutNode(out, node);
    return out;
}

std::string Json_DoubleText(double value) {
    if (std::isnan(value)) return "\"nan\"";
    if (std::isinf(value)) return value > 0 ? "\"infinity\"" : "\"-infinity\"";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.32g", value);
    std::string text = buffer;
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string Json_Int64Marker(int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "@i64@%llx$i64$",
                  static_cast<unsigned long long>(static_cast<uint64_t>(value)));
    return buffer;
}

bool Json_ReadInt64Marker(const char* text, int64_t* value) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length <= 10 || std::strncmp(text, "@i64@", 5) != 0 || std::strcmp(text + length - 5, "$i64$") != 0)
        return false;
    unsigned long long bits = 0;
    if (std::sscanf(text, "@i64@%llx", &bits) != 1) bits = 0;
    *value = static_cast<int64_t>(bits);
    return true;
}
