/*
 * Lets scripts define and call functions in native libraries, and read extension options. A
 * definition yields an id that later calls pass back, with the external-call layer holding the
 * definitions and checking each call against them. Options come from an ini file kept here, which
 * start-up must supply before the first lookup.
 */
#include "engine/library/external_builtins.h"

#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/external_calls.h"
#include "engine/storage/ini_file.h"

namespace {

IniFile& Options() {
    static auto* options = new IniFile();
    return *options;
}

} // namespace

void F_ExternalDefine(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // Set first so that every early return below leaves -1, the id of a failed definition.
    RValue_SetReal(&result, -1);
    // The five fixed arguments must exist before they are read; the argument types follow from
    // position 5.
    if (argc < 5) {
        Error_Runtime("Wrong number of arguments to external_define()");
        return;
    }
    const std::string library = Arg_GetString(args, 0);
    const std::string function = Arg_GetString(args, 1);
    const int32_t convention = Arg_GetInt32(args, 2);
    const int32_t resultType = Arg_GetInt32(args, 3);
    const int32_t n = Arg_GetInt32(args, 4);
    // With n = 2, argc must be exactly 7.
    if (n < 0 || argc != n + 5) {
        Error_Runtime("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop, which writes n entries into the fixed array.
    if (n > kDllMaxArgs) {
        Error_Runtime("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t types[kDllMaxArgs + 1] = {};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = Arg_GetInt32(args, 5 + i);
        // Beyond four arguments only the exact real type is accepted; up to four, any type that is
        // not string counts as real.
        if (n > 4 && type != kDllArgReal) {
            Error_Runtime("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        types[i] = type == kDllArgString ? kDllArgString : kDllArgReal;
    }
    // Defining the same library and function again gives the same id, with the new types replacing
    // the old.
    const int32_t id = DLL_Define(library.c_str(), function.c_str(), convention, n, types,
                                  resultType == kDllArgString ? kDllArgString : kDllArgReal);
    RValue_SetReal(&result, id);
    if (id == -1) Error_Runtime("Error defining an external function.");
}

void F_ExternalCall(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc < 1) {
        Error_Runtime("Wrong number of arguments to external_call()");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    // The -1 of a failed definition comes back as -1, unlike an unknown id of 0 or more, which
    // gives 0.
    if (id < 0) {
        RValue_SetReal(&result, -1);
        return;
    }
    // A call that does not fit its definition's count, like one of an unknown id or of a freed
    // library, gives 0 without calling; an argument of the wrong kind is an error, since native code
    // would take a string's pointer for a number or a number for a pointer.
    RValue output = RValue_MakeReal(0);
    // Counts from 0 after the id: a value of 1 is reported as argument 2 and is found in args[2].
    int32_t bad = -1;
    switch (DLL_Call(id, argc - 1, args + 1, &output, &bad)) {
    case DllCallOutcome::WrongType:
        Error_Runtime("external_call(): argument %d of function %d has the wrong type (%s)", bad + 1, id,
                      RValue_KindName(&args[1 + bad]));
        // Nothing needs releasing here, as the output still holds the real 0.
        return;
    default:
        break;
    }
    RValue_Copy(&result, &output);
    RValue_FreeToUndefined(&output);
}

void F_ExternalFree(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string library = Arg_GetString(args, 0);
    DLL_Free(library.c_str());
}

void F_ExtensionGetString(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The error paths return this empty text.
    RValue_SetString(&result, "");
    if (argc != 2) {
        Error_Runtime("extension_get_string() - should be passed two parameters");
        return;
    }
    const std::string extension = Arg_GetString(args, 0);
    const std::string option = Arg_GetString(args, 1);
    if (!Options().FindSection(extension.c_str())) {
        Error_Runtime("extension_get_string() - Extension not found, extension name not listed with options");
        return;
    }
    RValue_SetString(&result, Options().ReadString(extension.c_str(), option.c_str(), "<none>"));
}

void ExtensionOptions_Set(const IniFile& options) { Options() = options; }
