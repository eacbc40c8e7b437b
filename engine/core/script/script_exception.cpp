#include "engine/core/script/script_exception.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/console_sinks.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/script/callable.h"
#include "engine/core/script_array.h"
#include "engine/core/struct_text.h"
#include "engine/core/value_conversion.h"
#include "engine/platform/terminal_text.h"

ScriptExceptionState CurrentException = {
    {{.i64 = 0}, 0, VALUE_UNDEFINED}, false, false, nullptr, nullptr, 0, nullptr,
};

namespace {

void PresentOnStandardError(const char* report) {
    Terminal_PrintF(stderr, "ERROR!!! :: %s\n", report ? report : "");
}

constinit UnhandledErrorPresenter g_unhandledPresenter = PresentOnStandardError;

constexpr const char* kExceptionClassName = "PLTWCException";
constexpr const char* kExceptionPrototypeClassName = "[[PLTWCException]]";

// The unhandled-exception handler; undefined when none.
RValue g_UnhandledHandler = {{.i64 = 0}, 0, VALUE_UNDEFINED};

// The current exception is a root of every collection: the catch block that reads it, or the next
// throw that releases it, may come after one (also where no bytecode ran, whose roots hold it too).
void MarkCurrentException(void*) { GC_QueueValue(&CurrentException.value); }

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// The own member `name` of a struct value, or null.
const RValue* FindMember(const RValue* value, const char* name) {
    if (value->Kind() != VALUE_OBJECT || !value->obj) return nullptr;
    int id = Code_Variable_Find(name);
    if (id < 0) return nullptr;
    return value->obj->PeekSlot(id);
}

// The exception struct: a plain struct of class "PLTWCException" with a prototype of its own and the
// five members, none enumerable, configurable or writable.
void BuildExceptionStruct(RValue* out, const char* message, const char* longMessage, const char* scriptName,
                          int32_t line, const char* const* callstackTexts, int32_t count) {
    PLObjectBase* object = RValue_NewStruct(out);
    GCRootScope root(object);
    object->flags |= kObjectFlagExtensible;
    object->className = kExceptionClassName;

    PLObjectBase* prototype = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    prototype->className = kExceptionPrototypeClassName;
    prototype->prototype = nullptr;
    prototype->flags |= kObjectFlagExtensible;
    PLObjectBase_SetPrototype(object, prototype);
    GC_WriteBarrier(object, prototype);

    object->AddString("message", OrEmpty(message), 0);
    object->AddString("longMessage", OrEmpty(longMessage), 0);
    object->AddString("script", OrEmpty(scriptName), 0);
    object->AddReal("line", static_cast<double>(line), 0);

    // The array is sized once, then filled from its last element down.
    RValue stacktrace;
    stacktrace.arr = Array_Create();
    stacktrace.flags = 0;
    stacktrace.kind = VALUE_ARRAY;
    if (count < 0) count = 0;
    stacktrace.arr->Grow(count);
    for (int32_t i = count - 1; i >= 0; --i)
        RValue_SetString(&stacktrace.arr->items[i], OrEmpty(callstackTexts[i]));
    object->AddValue("stacktrace", &stacktrace, 0);
    RValue_FreeToUndefined(&stacktrace);
}

std::string MessageOf(const RValue& value) {
    if (value.Kind() == VALUE_STRING) return OrEmpty(RValue_GetCString(&value));
    if (Exception_IsExceptionStruct(&value)) return OrEmpty(Exception_GetStringMember(&value, "message"));
    return std::string();
}

// Appends a text of any length (one Output carries at most the sink's scratch size).
void OutputWhole(TErrStreamConsole& stream, const char* text) {
    constexpr size_t kPiece = TErrStreamConsole::kScratchSize - 1;
    size_t length = std::strlen(text);
    for (size_t done = 0; done < length; done += kPiece) {
        size_t piece = length - done < kPiece ? length - done : kPiece;
        stream.Output("%.*s", static_cast<int>(piece), text + done);
    }
}

// The text of a value other than an exception struct, as the object runtime's ToString gives it. First
// form until the object runtime has JS_ToString: structs give the text of their own properties
// (Struct_ToString, which is the "toString" of plain structs), numbers their shortest round-trip text.
std::string ValueText(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_STRING:
        return OrEmpty(RValue_GetCString(value));
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_NULL:
        return "null";
    case VALUE_BOOL:
        return value->real != 0.0 ? "true" : "false";
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        double number = value->Kind() == VALUE_REAL    ? value->real
                        : value->Kind() == VALUE_INT32 ? static_cast<double>(value->i32)
                                                       : static_cast<double>(value->i64);
        if (std::isnan(number)) return "NaN";
        if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
        if (number == 0.0) return "0";
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
        return error == std::errc() ? std::string(buffer, end) : std::string();
    }
    case VALUE_OBJECT: {
        if (!value->obj) return "null";
        RValue text;
        RValue_SetUndefinedRaw(&text);
        Struct_ToString(text, value->obj, value->obj, 0, nullptr);
        std::string result = OrEmpty(RValue_GetCString(&text));
        RValue_FreeToUndefined(&text);
        return result;
    }
    default:
        return "[[unknown]]";
    }
}

// The report of an uncaught exception without a handler: for an exception struct its long message
// and its stack trace between rules of '#', for any other value its text.
[[noreturn]] void ShowUnhandledAndExit(const RValue* value) {
    {
        TErrStreamConsole stream;
        if (Exception_IsExceptionStruct(value)) {
            const std::string rule(92, '#');
            stream.Output("%s\n", rule.c_str());
            OutputWhole(stream, OrEmpty(Exception_GetStringMember(value, "longMessage")));
            stream.Output("%s\n", rule.c_str());
            const RValue* stacktrace = FindMember(value, "stacktrace");
            RefDynamicArrayOfRValue* lines = stacktrace ? RValue_GetArray(stacktrace) : nullptr;
            int32_t count = lines ? lines->length : 0;
            for (int32_t i = 0; i < count; ++i) {
                OutputWhole(stream, OrEmpty(RValue_GetCString(&lines->items[i])));
                stream.Output("\n");
            }
        } else {
            OutputWhole(stream, ValueText(value).c_str());
            stream.Output("\n");
        }
        g_unhandledPresenter(stream.text);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

void Exception_SetUnhandledPresenter(UnhandledErrorPresenter presenter) {
    g_unhandledPresenter = presenter ? presenter : PresentOnStandardError;
}

PLTWCException::PLTWCException(const char* message, const char* longMessage, const char* scriptName,
                               int32_t line, const char* const* callstackTexts, int32_t count)
    : ScriptRuntimeError(OrEmpty(message)) {
    BuildExceptionStruct(&m_value, message, longMessage, scriptName, line, callstackTexts, count);
}

PLTWCException::PLTWCException(const RValue& value) : ScriptRuntimeError(MessageOf(value)) {
    RValue_Copy(&m_value, &value);
}

PLTWCException::PLTWCException(const PLTWCException& other) noexcept : ScriptRuntimeError(other) {
    RValue_Copy(&m_value, &other.m_value);
}

PLTWCException::~PLTWCException() {
    m_value.Free();
}

bool Exception_IsExceptionStruct(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->className &&
           std::strcmp(value->obj->className, kExceptionClassName) == 0;
}

const char* Exception_GetStringMember(const RValue* value, const char* name) {
    const RValue* member = FindMember(value, name);
    return member ? RValue_GetCString(member) : nullptr;
}

void CurrentException_SetValue(const RValue* value) {
    static const bool rooted = (GC_AddRootHook(MarkCurrentException, nullptr), true);
    (void)rooted;
    // The copy is taken first: the value may be the current exception itself.
    RValue copy;
    RValue_Copy(&copy, value);
    CurrentException.value.Free();
    CurrentException.value = copy;
    CurrentException.inFlight = true;
}

const RValue* Exception_GetUnhandledHandler() {
    return &g_UnhandledHandler;
}

void Exception_SetUnhandledHandler(RValue* previous, const RValue* handler) {
    RValue_SetUndefinedRaw(previous);
    if (handler->Kind() != VALUE_UNDEFINED && !JS_IsCallable(handler)) {
        Error_Runtime("argument needs to be callable");
        return;
    }
    if (g_UnhandledHandler.Kind() == VALUE_OBJECT && g_UnhandledHandler.obj)
        ObjectRegistry_Remove(g_UnhandledHandler.obj);
    if (handler->Kind() == VALUE_OBJECT && handler->obj) ObjectContainer_Add(handler->obj);

    RValue_Copy(previous, &g_UnhandledHandler);
    RValue copy;
    RValue_Copy(&copy, handler);
    g_UnhandledHandler.Free();
    g_UnhandledHandler = copy;
}

void Exception_Unhandled(const RValue* value) {
    if (JS_IsCallable(&g_UnhandledHandler)) {
        RValue result;
        result.real = 1.0;
        result.flags = 0;
        result.kind = VALUE_REAL;
        RValue argument;
        RValue_Copy(&argument, value);
        RValue* arguments[1] = {&argument};
        PLObjectBase* global = Variable_GetGlobalObject();
        try {
            Method_Call(global, global, result, 1, &g_UnhandledHandler, arguments);
        } catch (const PLTWCException& raised) {
            // The handler failed itself: its exception is shown without calling it again.
            ShowUnhandledAndExit(&raised.Value());
        }
        g_ErrorsSuppressed = true;
        int code = RValue_ToInt32(&result);
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(code);
    }
    ShowUnhandledAndExit(value);
}
