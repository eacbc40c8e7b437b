// The standard prototypes of the object runtime (Object, Function and the error types), which plain
// objects, function objects and error objects are linked to.
//
// First form: the object runtime's set-up (the prototype and constructor set-up run for games whose
// header has the object-runtime flag) completes it. Until then every prototype is unset (null), which
// is exactly the state of a game whose header lacks that flag: plain objects then have no prototype.
#pragma once

class PLObjectBase;

PLObjectBase* JS_GetObjectPrototype();
PLObjectBase* JS_GetFunctionPrototype();
// The prototype of an error type ("Error", "RangeError", "TypeError", ...); null for other names.
PLObjectBase* JS_GetErrorPrototype(const char* typeName);
