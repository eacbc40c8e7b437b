// The interaction family: built-ins that talk with the user outside the game world. Modal and
// asynchronous message, question and input dialogs (engine/library/input_query.h), file-name dialogs
// (engine/library/file_dialogs.h), error and information stubs, the splash settings and media display
// (no effect on this platform), keyboard and mouse shortcuts over the input state
// (engine/input/input_state.h) and the high-score built-ins (engine/library/hiscore.h).
//
// Messages and defaults are rendered in their text form and go through ConvertHashNewlines. Every
// modal dialog, file dialog, media display and the show_info stub clear the input state (IO_Clear)
// afterwards; so do show_message_async and show_question_async. A name chosen in the open (save)
// dialog is added, as that exact whole name, to the read (write) allow list of the save area, so that
// file may be read (written) although it lies outside the program folder (save area); nothing else is
// let through.
//
// keyboard_check_direct and keyboard_get_numlock read the keyboard at the moment of the call;
// keyboard_key_press, keyboard_key_release and keyboard_set_numlock post key events to our own window
// only (engine/platform/keyboard_direct.h). The keyboard_virtual_* built-ins do nothing and give
// undefined (there is no on-screen keyboard here).
//
// The gesture built-ins (engine/library/gesture_builtins.h) come last, in version-2 mode only.
//
// draw_highscore (x1, y1, x2, y2) draws the table through the text drawing (engine/render/text.h) in
// the current font, colour and alignment: ten rows from y1, (y2 - y1) / 10 apart (integer division),
// each name at x1 and each score right-aligned to end at x2.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Registers the family in its fixed order; the keyboard_virtual_* and gesture built-ins only in
// version-2 mode. Sets the dialogs' title to its default.
void Interaction_RegisterFunctions();

// Key tests, also called directly by compiled scripts. Key 0 (no key): true while no key 0..255 is
// held; key 1 (any key): true while some key is held; keys 2..255 that key; other keys false.
bool Keyboard_CheckKey(int32_t key);
// keyboard_check_direct's answer for the key: down at this moment.
bool Keyboard_CheckDirect(int32_t key);

// The values given to the splash_set_* built-ins and to the media display built-ins. Nothing reads
// them.
struct SplashSettings {
    bool adapt = false;
    bool border = false;
    std::string caption;
    int32_t colour = 0;
    bool cursor = false;
    bool fullScreen = false;
    bool interrupt = false;
    bool main = false;
    double scale = 0;
    int32_t width = 0, height = 0;
    bool stopKey = false;
    bool stopMouse = false;
    bool top = false;
};
const SplashSettings& Interaction_GetSplashSettings();
