/*
 * Converts script values to JSON text and back by way of json-c trees. The writers build a tree
 * from a ds_map or a value and pass its text to SetString; the readers parse text to a tree and
 * turn that into a new ds_map or a script value. Each tree is held by a NodeTree, so every return
 * path drops its reference. Failure is told differently: json_decode answers -1, while json_parse
 * raises a runtime error.
 */
#include "engine/library/json_builtins.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"

namespace {

struct NodePut {
    void operator()(json_object* node) const { json_object_put(node); }
};
using NodeTree = std::unique_ptr<json_object, NodePut>;

// json_decode's text: the text itself for an object, else wrapped as the member "default" (an array as
// it is, anything else inside double quotes, unescaped).
std::string WrapForDecode(const char* text) {
    // The trimmed range serves only to find the outer characters; the text is passed on with its
    // blanks. For " [1] " the pair is [ and ], so the array is not quoted.
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    const char first = begin < end ? *begin : '\0';
    const char last = begin < end ? end[-1] : '\0';
    if (first == '{' && last == '}') return text;
    if (first == '[' && last == ']') return std::string("{ \"default\" : ") + text + " }";
    return std::string("{ \"default\" : \"") + text + "\" }";
}

void SetString(RValue& result, const std::string& text) {
    RValue_FreeToUndefined(&result);
    RValue_InitString(&result, text.c_str());
    result.flags = 0;
}

} // namespace

void F_JsonEncode(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    NodeTree node(Json_EncodeDsMapNode(index));
    SetString(result, node ? Json_WriteText(node.get()) : std::string());
}

void F_JsonDecode(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    // Set first, so that each early return below answers -1.
    result = RValue_MakeReal(-1);
    std::string text;
    if (args[0].Kind() == VALUE_STRING) {
        const char* given = RValue_GetCString(&args[0]);
        if (!given) return;
        text = given;
    } else {
        const double number = Arg_GetReal(args, 0);
        char buffer[400];
        // A number is decoded as a string with two decimals: 3.14159 gives the member "3.14". The
        // longest double needs 313 characters in this form, which fits together with the wrapping.
        std::snprintf(buffer, sizeof buffer, "{ \"default\" : \"%.2f\" }", number);
        text = buffer;
    }
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::string wrapped = WrapForDecode(text.c_str() + start);
    NodeTree node(Json_ParseText(wrapped.c_str()));
    if (!node || !json_object_is_type(node.get(), json_type_object)) {
        // Text in braces that does not parse is tried again whole, as a quoted string: {abc}
        // becomes { "default" : "{abc}" }. If that fails too, the -1 stays.
        node.reset(Json_ParseText(("{ \"default\" : \"" + wrapped + "\" }").c_str()));
        if (!node || !json_object_is_type(node.get(), json_type_object)) return;
    }
    result.real = Json_DecodeObjectToDsMap(node.get());
}

void F_JsonStringify(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc < 1) {
        Error_Runtime("json_stringify expects a parameter");
        return;
    }
    NodeTree node(Json_EncodeValue(&args[0]));
    SetString(result, Json_WriteText(node.get()));
}

void F_JsonParse(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        Error_Runtime("json_parse : expects a string argument");
        return;
    }
    RValue_FreeToUndefined(&result);
    const char* text = RValue_GetCString(&args[0]);
    NodeTree node(Json_ParseText(text ? text : ""));
    if (!node) {
        Error_Runtime("JSON parse error");
        return;
    }
    RValue value;
    Json_ToScriptValue(node.get(), &value);
    result = value;
}
