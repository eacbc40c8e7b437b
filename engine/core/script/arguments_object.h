// Arguments objects of the object runtime: what a bytecode function whose code asks for one
// (kCodeFlagArgumentsObject) sees of the values it was called with.
//
// An arguments object is a plain object of class "Arguments", extensible, with "length" (the argument
// count, attribute bits 6), "callee" (the method called, attribute bits 6) unless the caller asks for
// none, and in internal slot 1 an element store (engine/core/script/array_objects.h): a plain object
// whose cells 0 to n-1 hold counted copies of the arguments (attribute bits 7). The store holds as many
// cells as the larger of the argument count and the method's "length"; the ones past the arguments
// are undefined. Index names below the store's length read its cells.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// The raw result becomes a new arguments object of `method` called with `argc` values of
// the contiguous array `args` (read; each value gains its own reference). With `noCallee` set the
// object has no "callee". Returns the object.
PLObjectBase* JS_CreateArgumentsObject(RValue* result, PLObjectBase* method, int argc, const RValue* args,
                                       bool noCallee);

// The get-own operation of arguments objects: an index name below the store's length copies that cell
// bit for bit (no reference taken); any other name reads the property map as the default does.
void JS_Arguments_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name);
// Assignment to an existing data property of an arguments object: an index name below the store's
// length stores a counted copy of `value` (its flags word included) into that cell, the length
// unchanged; any other name is defined through the chain's put operation (throw flag clear). Returns
// the put operation's code.
int JS_Arguments_PutByName(PLObjectBase* object, const char* name, const RValue* value);
