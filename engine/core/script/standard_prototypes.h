// The standard prototypes of the object runtime (Object, Function, Boolean, Number, Array, String, Date,
// RegExp and the seven error types) and the Object constructor, which the runtime's set-up makes for games whose header has the
// object-runtime flag. Without it every one stays null: plain objects then have no prototype.
//
// Every collection keeps what is held here. A new game load forgets the previous game's objects
// (JS_ForgetStandardPrototypes) before its set-up runs, since their properties are keyed by that
// game's variable ids.
//
// Main thread only.
#pragma once

class PLObjectBase;

enum class StandardPrototype {
    Object,
    Function,
    Boolean,
    Number,
    Array,
    String,
    Date,
    RegExp,
    Error,
    EvalError,
    RangeError,
    ReferenceError,
    SyntaxError,
    TypeError,
    URIError,
    Count,
};

PLObjectBase* JS_GetStandardPrototype(StandardPrototype which);
void JS_SetStandardPrototype(StandardPrototype which, PLObjectBase* prototype);

PLObjectBase* JS_GetObjectPrototype();
PLObjectBase* JS_GetFunctionPrototype();
// The prototype of an error type ("Error", "RangeError", "TypeError", ...); null for other names.
PLObjectBase* JS_GetErrorPrototype(const char* typeName);

// The Object constructor (a function object), null before the set-up made it.
PLObjectBase* JS_GetObjectConstructor();
void JS_SetObjectConstructor(PLObjectBase* constructor);

// The engine object ("tw"), null until its first use made it.
PLObjectBase* JS_GetHeldEngineObject();
void JS_SetHeldEngineObject(PLObjectBase* engine);

// Drops every held prototype, the engine object and the Object constructor (the collector frees them when nothing else
// holds them).
void JS_ForgetStandardPrototypes();
