// A dialog window of the program's own, for the login dialog and for the input, question and message
// dialogs where no dialog program can be had: a small SDL window beside the game's, drawn in software
// into its window surface, its texts in any characters the system's fonts have (dialog_glyphs.h), so
// that it needs nothing the game does not.
//
// One dialog is open at a time. It is topmost and centred on the screen, titled with its caption, its
// text (prompt, question or message) on top, split at line feeds and wrapped at the width, the window
// as tall as the text needs (up to kDialogMostTextLines lines; further lines are left out and the
// last one shown ends in "..."), with its edit boxes and buttons below:
//   input     one edit box holding the default answer; OK (the default button) and Cancel
//   question  Yes (the default button) and No
//   message   OK
//   login     "Username" and "Password" edit boxes (the password shown as '*'); OK and Cancel
//
// Keys: typed text goes into the edit box with the focus (Tab moves it between a login's two), at the
// caret, which Left, Right, Home and End move; Backspace and Delete remove a character; Ctrl+V pastes
// the clipboard's text (line ends dropped). An input method's composition shows underlined at the caret
// until the input method types it (the keys are the input method's meanwhile), and the input method
// is told where the caret is. An edit box holds at most kDialogEntryMostBytes bytes, cut between
// characters. Return answers with the default button, Escape with Cancel or No (the message
// with OK, its only answer). The mouse presses a button when it is let go over the button it went
// down on, and puts the focus in the edit box it clicks. Closing the window answers as Escape does.
//
// A modeless dialog (DialogWindow_Open) lives beside the game: the message pump hands it its window's
// events (DialogWindow_HandleEvent) and it redraws as they change it, so frames go on while it is
// open. Its answer goes to the function given, once, after the window is gone. A modal one
// (DialogWindow_RunModal) answers before the call returns; while it waits, the events of other
// windows are handled as the message pump handles them, and a quit request cancels the dialog and is
// left queued for the pump.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

enum class DialogWindowKind { Input, Question, Message, Login };

inline constexpr size_t kDialogEntryMostBytes = 8193;
inline constexpr int kDialogMostTextLines = 24;
// A login's labels, beside its two edit boxes.
inline constexpr const char* kDialogLoginLabels[2] = {"Username", "Password"};

struct DialogWindowContent {
    DialogWindowKind kind = DialogWindowKind::Message;
    std::string title;
    std::string text;     // the prompt, question or message (a login shows none)
    std::string entry;    // an input's default answer; a login's default user name
    std::string password; // a login's default password
};

struct DialogWindowAnswer {
    bool ok = false;      // OK or Yes
    std::string entry;    // what the edit box holds (an input; a login's user name)
    std::string password; // a login's password
};

// Where the dialog's parts lie, in pixels of its window.
struct DialogRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
struct DialogWindowLayout {
    int width = 0, height = 0;
    int lineHeight = 0;              // of the text's lines
    DialogRect text;                 // the text's area: as many lines as are shown
    bool centred = false;            // the text's lines centred (a question's)
    std::vector<std::string> lines;  // the lines shown
    std::vector<DialogRect> labels;  // a login's "Username" and "Password"
    std::vector<DialogRect> entries; // the edit boxes in focus order
    std::vector<DialogRect> buttons; // the default button first
    std::vector<std::string> buttonTexts;
};
DialogWindowLayout DialogWindow_Layout(const DialogWindowContent& content);

using DialogWindowDone = void (*)(const DialogWindowAnswer& answer, void* user);

// Opens a modeless dialog; false, with nothing open, when no window can be made. A dialog still open
// is closed first, without an answer.
bool DialogWindow_Open(const DialogWindowContent& content, DialogWindowDone done, void* user);
// Closes the open dialog without an answer (nothing when none is open).
void DialogWindow_Close();
bool DialogWindow_IsOpen();
// The open dialog's SDL window and its id (null and 0 when none is open).
SDL_Window* DialogWindow_Window();
uint32_t DialogWindow_Id();
// Takes an event when it belongs to the open dialog's window (true), answering the dialog when the
// event does; false for every other event.
bool DialogWindow_HandleEvent(const SDL_Event& event);

// Shows a modal dialog and waits for its answer; nothing when no window can be made.
std::optional<DialogWindowAnswer> DialogWindow_RunModal(const DialogWindowContent& content);

// Called with the dialog's window id each time a dialog window opens (tests answer modal dialogs
// through it); null removes it.
void DialogWindow_SetOpenedHook(void (*hook)(uint32_t windowId));
