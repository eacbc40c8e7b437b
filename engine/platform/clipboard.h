// The system clipboard as text (UTF-8), through SDL. The clipboard needs SDL's video subsystem (the
// main window starts it); while no video driver runs (headless runs, tests), the text is kept in the
// process instead, so that what is set can be read back there. When SDL's clipboard fails, reads give
// no text and writes report failure.
//
// Main thread only.
#pragma once

#include <string>

// True when the clipboard holds text (non-empty).
bool Clipboard_HasText();
// The clipboard's text into out; false (out emptied) when it holds none.
bool Clipboard_GetText(std::string& out);
// Replaces the clipboard's contents with the text; the empty text leaves it empty. False when the
// clipboard could not be written.
bool Clipboard_SetText(const char* text);
