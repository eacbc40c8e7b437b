// Showing a fatal error report: the error dialog, the main log, the last-error text, and ending the
// game.
//
// Error_Show shows a report once: in the error dialog (or to an attached debugger), on the main log
// as "ERROR!!! :: <text>", as the game's last-error text, and, when the error aborts, by asking the
// frame loop to quit. Without a dialog (headless, -noerrors, no display) the report also goes to
// standard error. After an aborting error no later report is shown; after an ignored one the next is
// shown again.
//
// Main thread only.
#pragma once

#include <string>

struct RefString;

// Set once a fatal error has been shown and the game is ending; cleared only when the runtime
// restarts on another game file.
extern bool g_ErrorShown;
// True at start; the -noerrors switch clears it (no error dialog, the report still goes to the log).
extern bool g_ShowErrorDialog;

// Shows a fatal error report. With abort false the dialog offers Ignore, and the user's choice
// decides whether the game ends.
void Error_Show(const char* text, bool abort);

// Lays out the text and shows it in the error dialog; true when the user chose Abort. When no dialog
// can be shown the text goes to standard error and the result is true unless Ignore was allowed.
bool Error_ShowDialog(const char* text, bool ignoreAllowed);

// The dialog layout: "\r\n", a rule of 43 underscores, "\r\n", then the text's lines each ended by
// "\r\n" except the last (empty lines included). A CR or LF ends a line together with one directly
// following CR or LF; a tab becomes 7 spaces.
std::string Error_LayoutDialogText(const char* text);

// The error form: the text and whether Ignore is offered, for the modal dialog.
struct ErrorForm {
    std::string text;
    bool hasText = false; // false: the text was cleared
    bool ignoreAllowed = false;
};
extern ErrorForm g_ErrorForm;

// Start-up step; the form needs no initialisation.
void ErrorForm_Create();
// Runs the modal error dialog on the form: 1 for Abort, 0 for Ignore, -1 when no dialog could be
// shown.
int ErrorForm_ShowModal();

// The last-error text (the built-in variable error_last): a record shared with the built-in variable;
// null until the first error.
RefString* Error_GetLastErrorRecord();
// Replaces the last-error text: takes a reference of its own to the record (null: none) and releases
// the one held before.
void Error_SetLastErrorRecord(RefString* record);
// The built-in variable error_occurred.
bool Error_GetOccurred();
void Error_SetOccurred(bool occurred);
