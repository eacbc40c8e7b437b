// String objects of the object runtime: the String constructor with fromCharCode, String wrapper
// objects, and the String prototype's methods.
//
// A String object has class "String", the String prototype and the own properties
// "[[PrimitiveValue]]" (the string), "[[PrimitiveValue_UTF16]]" (an owned UTF-16 copy) and "length"
// (its UTF-16 unit count). Its get-own operation answers index names ("0", "1", ...) with the unit at
// that index as a one-unit string (enumerable), undefined past the end; the property iterator walks
// these indices. No property is made per index (a long text would otherwise register a variable name
// and make a property for each of its units, every time it is wrapped).
//
// The methods convert self with ToString first. Those that count characters (charAt, charCodeAt,
// indexOf, lastIndexOf, slice, substring) count UTF-16 units; match, replace, search and split count
// bytes of the UTF-8 text.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

void JS_InitStringPrototype();

// The construct operation of String (new String(value)): a String object of ToString of argument 0
// ("" without one).
void String_Construct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_FromCharCode(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name);
// The UTF-16 unit count of a String object (the indices its get-own operation answers); -1 for any
// other object.
int64_t String_UnitCount(PLObjectBase* object);

void String_ValueOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_CharAt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_CharCodeAt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Concat(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_IndexOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_LastIndexOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_LocaleCompare(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Match(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Replace(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Search(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Slice(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Split(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Substring(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_ToLowerCase(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_ToUpperCase(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void String_Trim(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
