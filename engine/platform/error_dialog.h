// The error dialog: a modal box that shows an error report and lets the user abort the game, copy
// the text to the clipboard, or (when allowed) ignore the error.
//
// On this platform the dialog is an SDL2 message box with the buttons "Copy", "Abort" and, when
// ignoring is allowed, "Ignore". "Copy" puts the text on the clipboard and shows the box again.
// Without a display (no DISPLAY or WAYLAND_DISPLAY, or SDL's video cannot start) no box is shown and
// the caller falls back to the console.
//
// Tests never open a window: they install a hook that stands in for the user.
#pragma once

enum ErrorDialogResult : int {
    kErrorDialogFailed = -1, // no dialog could be shown
    kErrorDialogIgnore = 0,
    kErrorDialogAbort = 1,
};

// Shows the text modally and returns the user's choice.
int Platform_RunErrorDialog(const char* text, bool ignoreAllowed);

// True when a dialog can be attempted: a hook is installed, or a display is named in the environment.
bool Platform_ErrorDialogAvailable();

// A stand-in for the user: while set, Platform_RunErrorDialog calls it instead of showing a window
// and returns its result. Null removes it.
using ErrorDialogHook = int (*)(const char* text, bool ignoreAllowed);
void Platform_SetErrorDialogHook(ErrorDialogHook hook);
