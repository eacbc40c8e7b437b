/*
 * Sets up the standard error types from one table, whose rows pair a type with its name and a
 * constructor routine stamped out by the Construct template. JS_InitErrorTypes walks the table
 * twice: first InitErrorType makes and registers each prototype and returns its constructor, then
 * the constructors are published on the global object. Error has to be the first row, because the
 * later rows look up its registered prototype as their parent. The prototypes share
 * JS_ErrorToString, which reads "name" and "message" through the prototype chain.
 */
#include "engine/core/script/error_prototypes.h"

#include <cstring>
#include <string>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"

namespace {

// The enumerable bit is left out, so scripts can change or delete these members but do not meet
// them when enumerating an error.
constexpr uint32_t kMethodBits = kValueFlagConfigurable | kValueFlagWritable;

// Declared without a body, so using a type that has no ERROR_TYPE line fails to compile.
template <StandardPrototype Type>
struct ErrorType;

// The text is made from the enumerator itself, so a type's name and its enum value cannot drift
// apart.
#define ERROR_TYPE(Name)                                                                                 \
    template <>                                                                                          \
    struct ErrorType<StandardPrototype::Name> {                                                          \
        static constexpr const char* kName = #Name;                                                      \
    };
ERROR_TYPE(Error)
ERROR_TYPE(EvalError)
ERROR_TYPE(RangeError)
ERROR_TYPE(ReferenceError)
ERROR_TYPE(SyntaxError)
ERROR_TYPE(TypeError)
ERROR_TYPE(URIError)
#undef ERROR_TYPE

// The constructor routine of a type: its call and construct operation.
template <StandardPrototype Type>
void Construct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    // The prototype is looked up on each call, which lets the routine be a plain function pointer
    // with no state of its own.
    JS_CreateErrorObject(ErrorType<Type>::kName, JS_GetStandardPrototype(Type), result, self, other, argc, args);
}

struct TypeEntry {
    StandardPrototype type;
    const char* name;
    BuiltinFunctionPtr routine;
};
// Takes the type once and derives name and routine from it, so a row cannot mix two types.
template <StandardPrototype Type>
constexpr TypeEntry Entry() {
    return {Type, ErrorType<Type>::kName, Construct<Type>};
}
constexpr TypeEntry kTypes[] = {
    Entry<StandardPrototype::Error>(),          Entry<StandardPrototype::EvalError>(),
    Entry<StandardPrototype::RangeError>(),     Entry<StandardPrototype::ReferenceError>(),
    Entry<StandardPrototype::SyntaxError>(),    Entry<StandardPrototype::TypeError>(),
    Entry<StandardPrototype::URIError>(),
};

// A property's text through the chain, "" when it is missing or does not convert.
std::string TextOf(PLObjectBase* object, const char* name) {
    RValue value = RValue_MakeUndefined();
    JS_GetPropertyValue(object, &value, name);
    RValue text = RValue_MakeUndefined();
    std::string out;
    // The characters are copied into out before text, which owns them, is freed. A member that is
    // not a string is converted, so a "name" of 5 reads as "5".
    if (JS_ToString(&text, &value) == kJSConvertOk && text.Kind() == VALUE_STRING)
        if (const char* t = RValue_GetCString(&text)) out = t;
    RValue_FreeToUndefined(&text);
    RValue_FreeToUndefined(&value);
    return out;
}

// JS_InitErrorType: the prototype under its parent, kept for the type, and the constructor.
CScriptRef* InitErrorType(const TypeEntry& entry, PLObjectBase* parent) {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, parent, "[[Error]]");
    if (!prototype) return nullptr;
    // Registered by type so that later rows and the Construct routines can find it.
    JS_SetStandardPrototype(entry.type, prototype);
    prototype->AddString("name", entry.name, kMethodBits);
    prototype->AddString("message", "", kMethodBits);
    Function_DefineMethod(prototype, "toString", JS_ErrorToString, 0, kMethodBits);
    // Call and construct share one routine, so Error("x") and new Error("x") both make a new error
    // object.
    return Function_CreateConstructor(entry.routine, entry.routine, 0, prototype, 0);
}

} // namespace

void JS_ErrorToString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    // The prototypes have the class "[[Error]]", so calling toString on a prototype itself raises
    // the TypeError as well.
    if (!JS_IsClass(self, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const std::string name = TextOf(self, "name");
    const std::string message = TextOf(self, "message");
    // "TypeError" and "bad" give "TypeError: bad"; an empty message gives "TypeError", an empty
    // name gives "bad", and two empty texts give "".
    const std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
    RValue_SetString(&result, text.c_str());
}

void JS_InitErrorTypes() {
    CScriptRef* constructors[std::size(kTypes)] = {};
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        // The Object prototype is read here, so it has to be made before this routine runs.
        PLObjectBase* parent = i == 0 ? JS_GetObjectPrototype() : JS_GetStandardPrototype(StandardPrototype::Error);
        constructors[i] = InitErrorType(kTypes[i], parent);
        // Held by its prototype's "constructor" from here on.
    }
    // Without a global object the prototypes stay registered and only the global names are left
    // out.
    if (PLObjectBase* global = Variable_GetGlobalObject())
        for (size_t i = 0; i < std::size(kTypes); ++i) global->AddObject(kTypes[i].name, constructors[i], 0);
}
