// The title of the input, question and asynchronous dialogs: a fixed text naming the engine until the
// window caption is first set, then the window caption (Window_SetCaption replaces it each time).
//
// Main thread only.
#pragma once

inline constexpr char kDialogCaptionDefault[] = "Dorevu";

// The current dialog title (never null).
const char* DialogCaption_Get();
// Stores a copy of the text (null: the empty text).
void DialogCaption_Set(const char* text);
