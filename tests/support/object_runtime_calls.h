// Calling the object runtime's natives from tests: the text of what a call raised (a thrown error
// object as "name: message", a runtime error as its message), value makers and a scope that turns the
// object runtime on with its standard objects made.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/type_conversion.h"
#include "engine/library/json_runtime_object.h"

namespace jsrt {

// Calls a native and returns the text of the error it raised ("" when none).
inline std::string Call(BuiltinFunctionPtr fn, RValue& result, std::vector<RValue> args, PLObjectBase* self = nullptr) {
    try {
        fn(result, self, self, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    } catch (const PLTWCException& e) {
        const RValue& v = e.Value();
        if (v.Kind() == VALUE_OBJECT && v.obj && v.obj->className && std::string(v.obj->className) == "Error") {
            RValue name, message;
            JS_GetProperty(v.obj, &name, "name");
            JS_GetProperty(v.obj, &message, "message");
            return std::string(RValue_GetCString(&name)) + ": " + RValue_GetCString(&message);
        }
        return e.what();
    }
    return "";
}

// A string value the caller releases (or leaves to the test's end).
inline RValue Str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}
inline RValue Obj(PLObjectBase* object) { return RValue_MakeObject(object); }
inline RValue Null() {
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_NULL;
    return v;
}
inline RValue Bool(bool b) {
    RValue v = RValue_MakeReal(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}
inline RValue Unset() {
    RValue v = RValue_MakeUndefined();
    RValue_SetUnset(&v);
    return v;
}

// A value as text: strings as they are, the other kinds named ("real 1.5", "bool true", "object
// Array").
inline std::string Text(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_STRING: return RValue_GetCString(&v);
    case VALUE_REAL: {
        RValue out = RValue_MakeUndefined();
        JS_ToString(&out, &v);
        std::string t = "real " + std::string(RValue_GetCString(&out));
        RValue_FreeToUndefined(&out);
        return t;
    }
    case VALUE_BOOL: return v.real != 0 ? "bool true" : "bool false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_NULL: return "null";
    case VALUE_UNSET: return "unset";
    case VALUE_OBJECT: return std::string("object ") + (v.obj ? v.obj->className : "none");
    default: return "kind " + std::to_string(v.Kind());
    }
}

// Calls a native: the result's text, or the text of what it raised.
inline std::string Outcome(BuiltinFunctionPtr fn, std::vector<RValue> args, PLObjectBase* self = nullptr) {
    RValue result = RValue_MakeUndefined();
    const std::string error = jsrt::Call(fn, result, std::move(args), self);
    const std::string text = error.empty() ? Text(result) : error;
    RValue_FreeToUndefined(&result);
    return text;
}

// A property read through the chain (getters called), as text.
inline std::string Read(PLObjectBase* o, const char* name) {
    RValue v = RValue_MakeUndefined();
    JS_GetPropertyValue(o, &v, name);
    std::string t = Text(v);
    RValue_FreeToUndefined(&v);
    return t;
}

// The own names of an object, hidden ones included, each with its attribute bits ("name/bits"), sorted
// and joined with spaces (the property map keeps no definition order).
inline std::string OwnNames(PLObjectBase* object) {
    std::set<std::string> names;
    PropertyIterator walk(object, 0);
    walk.withHidden = true;
    for (RValue name; walk.Next(&name);) {
        RValue value;
        JS_GetOwnProperty(object, &value, RValue_GetCString(&name));
        names.insert(std::string(RValue_GetCString(&name)) + "/" + std::to_string(value.flags));
        RValue_FreeToUndefined(&name);
    }
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
    return text;
}

// The elements of an array object, joined with commas.
inline std::string Elements(PLObjectBase* array) {
    std::string text;
    PLObjectBase* store = JS_ArrayStore(array);
    for (uint32_t i = 0; store && i < JS_ArrayStoreLength(store); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%u", i);
        text += (i ? "," : "") + Read(array, name);
    }
    return text;
}

// The object runtime on (error objects thrown, standard objects made) for the scope's life.
class RuntimeOn {
  public:
    RuntimeOn() : m_was(g_HeaderObjectRuntime) {
        g_HeaderObjectRuntime = true;
        JS_SetJsonObjectSetup(JS_InitJSONObject); // as start-up installs it
        JS_InitPrototypes(true);
    }
    ~RuntimeOn() {
        JS_InitPrototypes(false);
        g_HeaderObjectRuntime = m_was;
    }
    RuntimeOn(const RuntimeOn&) = delete;
    RuntimeOn& operator=(const RuntimeOn&) = delete;

  private:
    bool m_was;
};

// A new global object for the scope's life; made before a RuntimeOn, it receives the set-up's globals
// (the constructors, Math, JSON).
class GlobalOn {
  public:
    GlobalOn() { Variable_CreateGlobalObject(0); }
    ~GlobalOn() { Variable_ClearGlobalObject(); }
    GlobalOn(const GlobalOn&) = delete;
    GlobalOn& operator=(const GlobalOn&) = delete;
};

} // namespace jsrt
