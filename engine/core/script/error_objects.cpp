#include "engine/core/script/error_objects.h"

#include "engine/core/code/game_header.h"
#include "engine/core/argument_readers.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

// Builds an error object of the type with the message and throws it as a script exception.
void ThrowError(const char* typeName, const char* message) {
    RValue text;
    RValue_InitString(&text, message ? message : "");
    text.flags = 0;
    RValue error = RValue_MakeUndefined();
    try {
        JS_CreateErrorObject(typeName, JS_GetErrorPrototype(typeName), error, nullptr, nullptr, 1, &text);
    } catch (...) {
        RValue_FreeToUndefined(&text);
        throw;
    }
    RValue_FreeToUndefined(&text);
    // The exception carries its own counted copy; the error object stays reachable through it.
    PLTWCException exception(error);
    RValue_FreeToUndefined(&error);
    throw exception;
}

} // namespace

void JS_CreateErrorObject(const char* typeName, PLObjectBase* typePrototype, RValue& result, PLObjectBase* /*self*/,
                          PLObjectBase* /*other*/, int argc, RValue* args) {
    const char* message = argc > 0 && args ? Arg_GetString(args, 0) : "";
    // The message text may live in the argument scratch: keep a counted string of it before building.
    RValue messageValue;
    RValue_InitString(&messageValue, message);
    messageValue.flags = 0;

    result.Free();
    PLObjectBase* error = JS_NewPlainObject(&result);
    if (!error) {
        RValue_FreeToUndefined(&messageValue);
        return;
    }
    GCRootScope root(error);
    PLObjectBase_SetPrototype(error, typePrototype);
    if (typePrototype) GC_WriteBarrier(error, typePrototype);
    error->flags |= kObjectFlagExtensible;
    error->className = "Error";
    error->AddValue("message", &messageValue, 0);
    error->AddString("name", typeName, 0);
    error->AddString("callstack", "", 0);
    RValue_FreeToUndefined(&messageValue);
    JS_AttachConstructorLink(error);
}

void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", message); }

void JS_ThrowReferenceError(const char* message) { ThrowError("ReferenceError", message); }

void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", message); }

void JS_ThrowTypeError(const char* message) {
    if (!g_HeaderObjectRuntime) {
        Error_Runtime("%s", message ? message : "");
        return;
    }
    ThrowError("TypeError", message);
}

void JS_ThrowerAccessor(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                        RValue* /*args*/) {
    JS_ThrowTypeError("NoMessage");
}
