// Fuzz target for JSON.parse of the object runtime.
//
// Each input (up to its first NUL byte) is parsed as JSON.parse parses a string; a text it refuses
// raises one of its two SyntaxErrors. What it accepts is written with JSON.stringify, and that text
// must parse again. The standard objects are made once; a collection every few inputs frees what the
// inputs made.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/library/json_runtime_object.h"

namespace {

DummyConsole g_silent;

void MarkGlobal(void*) {
    if (PLObjectBase* global = Variable_GetGlobalObject()) GC_QueueObject(global, true);
}

// Calls a JSON native on one string; false when it raised.
bool Call(BuiltinFunctionPtr native, const char* text, RValue* result) {
    RValue argument;
    RValue_InitString(&argument, text);
    argument.flags = 0;
    bool ok = true;
    try {
        native(*result, nullptr, nullptr, 1, &argument);
    } catch (const ScriptRuntimeError&) {
        ok = false;
    }
    g_ErrorsSuppressed = false;
    g_ErrorPending = false;
    RValue_FreeToUndefined(&argument);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        DebugConsole = &g_silent;
        ErrorConsole = &g_silent;
        Variable_CreateGlobalObject(0);
        GC_AddRootHook(MarkGlobal, nullptr);
        g_HeaderObjectRuntime = true;
        JS_SetJsonObjectSetup(JS_InitJSONObject);
        JS_InitPrototypes(true);
        started = true;
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    RValue parsed = RValue_MakeUndefined();
    if (Call(JS_JsonParse, text.c_str(), &parsed)) {
        RValue written = RValue_MakeUndefined();
        JS_JsonStringify(written, nullptr, nullptr, 1, &parsed);
        const std::string again = RValue_GetCString(&written) ? RValue_GetCString(&written) : "";
        RValue reparsed = RValue_MakeUndefined();
        if (!Call(JS_JsonParse, again.c_str(), &reparsed)) {
            std::fprintf(stderr, "written text does not parse: %s\n", again.c_str());
            std::abort();
        }
        RValue_FreeToUndefined(&reparsed);
        RValue_FreeToUndefined(&written);
    }
    RValue_FreeToUndefined(&parsed);

    // What the input made is unreachable now; a collection every few inputs frees it.
    static int inputs = 0;
    if (++inputs % 64 == 0) {
        const bool enabled = GCEnabled;
        GCEnabled = true;
        GC_StressCollect();
        GCEnabled = enabled;
    }
    return 0;
}
