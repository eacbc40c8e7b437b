/*
 * Gives scripts the clipboard as text, and the main window and graphics device as raw pointers.
 * Misc_RegisterWindowFunctions enters each built-in in the function table under its script name
 * with its argument count. The built-ins keep no state here: each asks the platform layer at the
 * time of the call and answers through result.
 */
#include "engine/library/window_builtins.h"

#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/platform/clipboard.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_sources.h"

namespace {

// Turns result into a raw pointer value. Free has to come first, since writing ptr over a held
// string or other reference would lose it.
void SetPointer(RValue& result, void* pointer) {
    result.Free();
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

} // namespace

void F_ClipboardGetText(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                        RValue* /*args*/) {
    std::string text;
    if (Clipboard_GetText(text)) RValue_SetString(&result, text.c_str());
    else RValue_SetString(&result, nullptr);
}

void F_ClipboardHasText(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                        RValue* /*args*/) {
    RValue_SetReal(&result, Clipboard_HasText() ? 1.0 : 0.0);
}

void F_ClipboardSetText(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                        RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // Without a text the clipboard stays as it is and the answer is 0; with one, result is not
    // written.
    if (!text) {
        RValue_SetReal(&result, 0.0);
        return;
    }
    Clipboard_SetText(text);
}

void F_WindowDevice(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                    RValue* /*args*/) {
    SetPointer(result, g_WindowSources.graphicsDevice);
}

void F_WindowHandle(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                    RValue* /*args*/) {
    SetPointer(result, Window_Handle());
}

void Misc_RegisterWindowFunctions() {
    Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Code_Function_Add("window_device", F_WindowDevice, 0);
    Code_Function_Add("window_handle", F_WindowHandle, 0);
}
