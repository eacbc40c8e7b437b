// Clipboard and window-handle built-ins: the clipboard as text, and the main window and the graphics
// device as opaque pointers for extensions.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: clipboard_get_text 0, clipboard_has_text 0, clipboard_set_text 1,
// window_device 0, window_handle 0.
void Misc_RegisterWindowFunctions();

#define DOREVU_WINDOW_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// clipboard_get_text(): the clipboard's text, or a string without text when it holds none.
DOREVU_WINDOW_BUILTIN(F_ClipboardGetText);
// clipboard_has_text(): real 1 when the clipboard holds text, else 0.
DOREVU_WINDOW_BUILTIN(F_ClipboardHasText);
// clipboard_set_text(text): puts the text on the clipboard (the empty text empties it). Result
// untouched.
DOREVU_WINDOW_BUILTIN(F_ClipboardSetText);
// window_device(): pointer value of the graphics device (null until the graphics layer makes one).
DOREVU_WINDOW_BUILTIN(F_WindowDevice);
// window_handle(): pointer value of the main window (null without one).
DOREVU_WINDOW_BUILTIN(F_WindowHandle);
#undef DOREVU_WINDOW_BUILTIN
