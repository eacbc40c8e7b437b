// The input, question, message and login dialogs of the interaction built-ins.
//
// The modal dialogs (get_string, get_integer, show_question) answer at once. The asynchronous ones
// (get_string_async, get_integer_async, show_question_async, show_message_async, get_login_async)
// each make a request record of the asynchronous request queue and return its id; they are shown one
// at a time, oldest first, while the game runs on: the next is shown only once the answer to the one
// before has been delivered as a dialog event (subtype 63) by the drain (an answered dialog holds the
// others back until then). The answer fills the record ("id", "result", "value", "status"; a message
// gives "id", "status"; a login "id", "username", "password", "status").
//
// Who shows them is the back end: the installed responder (tests install a scripted one), else the
// system's while a display is present. The system's are dialog programs, zenity or else kdialog, run
// with an argument vector (never a shell; every text is an argument of its own), and where neither
// can be run, the dialog window of our own (engine/platform/dialog_window.h). A modal dialog runs its
// program and waits for it (questions are SDL's box first), or shows our window and waits for its
// answer. An asynchronous one starts its program as a child process and the drain polls it every
// frame without blocking (the dialog request's step); when it ends, its exit status (0 OK or Yes, 1
// Cancel or No, anything else: the next program) and its output give the answer. Our window is shown
// beside the game as well: the message pump hands it its events, and its answer fills the request. A
// login is always our window: one form with the user name and the password (typed hidden), both
// defaults filled in, which no dialog program shows without the default password on its command line,
// where every user of the machine can read it.
//
// Without a display, or where not even our window can be made, no dialog can be shown: the modal
// input dialog then counts as OK with the default text as its answer, the modal question as No (Yes
// would answer a question the player never saw), and an asynchronous dialog is answered with Cancel.
//
// Default texts (an input's default answer, a login's user name and password) and entered texts are
// at most kInputQueryTextMostBytes bytes: a longer one is cut between characters, at or before that
// byte. A login's password is never written anywhere but the event map.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum InputQueryKind : int32_t { kQueryInput = 0, kQueryQuestion = 1, kQueryMessage = 2, kQueryLogin = 3 };

// The most bytes of a default or entered text (the dialogs' text buffer less its terminator).
inline constexpr size_t kInputQueryTextMostBytes = 8193;

struct InputQueryResponder {
    // The modal input dialog: true with the entered text in *out for OK, false for Cancel.
    bool (*getString)(const char* caption, const char* prompt, const char* defaultText, std::string* out) = nullptr;
    // The modal yes/no dialog: true for Yes.
    bool (*showQuestion)(const char* caption, const char* text) = nullptr;
    // An asynchronous dialog is shown (for a login: first = default user name, second = default
    // password); the back end answers later with InputQuery_Answer or InputQuery_AnswerLogin.
    void (*showAsync)(InputQueryKind kind, const char* caption, const char* text, const char* defaultText) = nullptr;
};
// Installs the responder (a copy); a default-constructed one restores the system's dialogs.
void InputQuery_SetResponder(const InputQueryResponder& responder);

// The dialog programs of the system's back end, in the order they are tried, each with the argument
// style it speaks; by default zenity, then kdialog, looked up on PATH. Tests name a stand-in. Empty
// restores the default.
enum class DialogProgramStyle { Zenity, KDialog };
struct DialogProgram {
    std::string path;
    DialogProgramStyle style;
};
void InputQuery_SetDialogPrograms(const std::vector<DialogProgram>& programs);

// The modal input dialog: true with the entered text in *out on OK (the default text when no dialog
// can be shown); false, *out untouched, on Cancel.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out);
// The modal yes/no dialog: true for Yes; false for No and when no dialog can be shown.
bool InputQuery_ShowQuestion(const char* caption, const char* text);

// The asynchronous dialogs: the request id their dialog event will carry.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* text);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);

// The answer to the asynchronous dialog on screen: ok (OK or Yes) with the entered text (input), or
// Cancel / No. Dropped when no dialog is on screen.
void InputQuery_Answer(bool ok, const char* text);
void InputQuery_AnswerLogin(bool ok, const char* userName, const char* password);
// The number of asynchronous dialogs asked for and not yet answered (the one on screen included).
int32_t InputQuery_Pending();
// Forgets every queued dialog (their records belong to the request queue) and ends the dialog
// program or closes the dialog window on screen.
void InputQuery_Reset();
