// Calling the object runtime's natives from tests: the text of what a call raised (a thrown error
// object as "name: message", a runtime error as its message), value makers and a scope that turns the
// object runtime on with its standard objects made.
#pragma once

#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/core/script/script_exception.h"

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

// The object runtime on (error objects thrown, standard objects made) for the scope's life.
class RuntimeOn {
  public:
    RuntimeOn() : m_was(g_HeaderObjectRuntime) {
        g_HeaderObjectRuntime = true;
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

} // namespace jsrt
