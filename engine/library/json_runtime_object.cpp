/*
 * Gives the object runtime its JSON object. JS_InitJSONObject needs the Object prototype and the
 * global object to exist before it hangs the two functions on it. Parsing converts the argument to
 * a string, lets a json-c tokener build a tree and walks that tree through Json_NodeToValue, which
 * calls the array and object converters, and they call it again for their children. Stringify goes
 * the opposite way through Json_EncodeValue, shared with json_stringify. Trees and tokener are
 * owned by unique_ptr, so an error return releases them.
 */
#include "engine/library/json_runtime_object.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"

namespace {

constexpr uint32_t kMemberAttributes = 7;

struct TokenerFree {
    void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
};
struct NodePut {
    void operator()(json_object* node) const { json_object_put(node); }
};

} // namespace

void Json_NodeToValue(json_object* node, RValue* destination) {
    switch (json_object_get_type(node)) {
    case json_type_object:
        return Json_ObjectToValue(node, destination);
    case json_type_array:
        return Json_ArrayToValue(node, destination);
    // A JSON null is a null node pointer in json-c, whose type reads as json_type_null, so it
    // lands here and needs no test of its own.
    default:
        return Json_ToValue(node, destination);
    }
}

void Json_ArrayToValue(json_object* node, RValue* destination) {
    const size_t count = json_object_array_length(node);
    *destination = RValue_MakeUndefined();
    PLObjectBase* array = JS_CreateArrayObject(*destination, static_cast<int32_t>(count));
    // Rooted because the conversions below create further objects before the finished array is
    // handed to the script.
    GCRootScope root(array);
    PLObjectBase* store = JS_ArrayStore(array);
    for (size_t i = 0; i < count; ++i) {
        RValue item;
        Json_NodeToValue(json_object_array_get_idx(node, i), &item);
        JS_ArraySetElement(store, static_cast<uint32_t>(i), &item); // attribute bits 6
        item.Free();
    }
}

void Json_ObjectToValue(json_object* node, RValue* destination) {
    PLObjectBase* object = JS_NewPlainObject(destination);
    GCRootScope root(object);
    // Repeated names are already merged by json-c: {"a":1,"a":2} arrives as the single member a
    // with 2.
    json_object_object_foreach(node, key, member) {
        RValue value;
        Json_NodeToValue(member, &value);
        object->AddValue(key, &value, kMemberAttributes);
        value.Free();
    }
}

void JS_JsonParse(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue undefined = RValue_MakeUndefined();
    RValue text = RValue_MakeUndefined();
    const int code = JS_ToString(&text, argc > 0 ? &args[0] : &undefined);
    if (code == kJSConvertException) return;
    if (code != kJSConvertOk || text.Kind() != VALUE_STRING) {
        RValue_FreeToUndefined(&text);
        JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const char* chars = RValue_GetCString(&text);
    if (!chars) chars = "";
    const size_t length = std::strlen(chars);

    // json-c counts the innermost value as a level too, so one more is asked for to allow
    // kJsonMaxParseDepth nested containers.
    std::unique_ptr<json_tokener, TokenerFree> tokener(json_tokener_new_ex(kJsonMaxParseDepth + 1));
    // The terminating NUL ends a number that closes the text ("42"), which the tokener otherwise
    // reads as unfinished.
    std::unique_ptr<json_object, NodePut> document(
        json_tokener_parse_ex(tokener.get(), chars, static_cast<int>(length + 1)));
    const size_t stop = json_tokener_get_parse_end(tokener.get());
    // The error code decides, not the document: the text null parses with success to a null
    // pointer.
    const bool failed = json_tokener_get_error(tokener.get()) != json_tokener_success;
    RValue_FreeToUndefined(&text);
    // For "{} x" the tokener finishes after the object and the blank, at 3 of 4 bytes, and the
    // error names position 3. "[1," is read to its end and is caught by the next test.
    if (stop < length) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(stop));
        JS_ThrowSyntaxError(message);
        return;
    }
    if (failed) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    RValue value;
    Json_NodeToValue(document.get(), &value);
    result.Free();
    result = value;
}

void JS_JsonStringify(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue undefined = RValue_MakeUndefined();
    std::unique_ptr<json_object, NodePut> document(Json_EncodeValue(argc > 0 ? &args[0] : &undefined));
    // The text belongs to the document, which must therefore live until the result has been set. A
    // null document stands for JSON null.
    const char* text =
        document ? json_object_to_json_string_ext(document.get(), JSON_C_TO_STRING_PLAIN) : "null";
    RValue_SetString(&result, text);
}

void JS_InitJSONObject() {
    RValue holder;
    PLObjectBase* json = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "JSON");
    if (!json) return;
    json->flags |= kObjectFlagExtensible;
    Function_DefineMethod(json, "parse", JS_JsonParse, 0, 6);
    Function_DefineMethod(json, "stringify", JS_JsonStringify, 0, 6);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("JSON", json, 0);
}
