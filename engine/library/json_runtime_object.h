// The JSON object of the object runtime: a plain object (class "JSON", prototype the Object
// prototype) held by the global object as "JSON", with `parse` and `stringify`.
//
// JSON.parse gives the text, with its terminating NUL, to json-c's lenient tokener in one go, nested
// at most as deep as the engine's own JSON reader allows. A tokener that stopped before the end of
// the text raises the SyntaxError "JSON.parse - unexpected non-whitespace character at pos <byte
// offset> of input"; any other failure (incomplete text, too deep a nesting) raises "JSON.parse -
// error parsing input data". Objects become plain objects (their members in order, attribute bits
// 7), arrays Array objects (elements with bits 6), everything else what the engine's JSON reader
// makes of it (null a null pointer, booleans and numbers reals, strings strings or int64 markers).
//
// JSON.stringify writes json-c's plain text of the engine's JSON encoding of argument 0 (structs
// with their own properties, unset ones and methods left out; a cycle writes null at the repeat);
// further arguments are not used.
//
// Main thread only.
#pragma once

struct json_object;
class PLObjectBase;
struct RValue;

// Makes the JSON object and defines it on the global object (the object runtime's last set-up step).
void JS_InitJSONObject();

void JS_JsonParse(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_JsonStringify(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// A parsed node (null: the JSON null) to a script value of the object runtime (destination raw).
void Json_NodeToValue(json_object* node, RValue* destination);
// An array node to a new Array object, an object node to a new plain object (destination raw).
void Json_ArrayToValue(json_object* node, RValue* destination);
void Json_ObjectToValue(json_object* node, RValue* destination);
