/*
 * Takes a fatal error from its text to its consequences: presentation, log line, last-error record
 * and, if it aborts, the request to quit. Error_Show drives this and calls Error_ShowDialog, which
 * fills the shared g_ErrorForm, hands it to a connected debugger or the modal dialog, and clears
 * it afterwards. g_ErrorShown is the latch between calls: an aborting error sets it, and later
 * reports then return at once. Uncaught script exceptions join the same path through a presenter
 * installed during static initialisation.
 */
#include "engine/app/error_display.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/app/game_options.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/script_exception.h"
#include "engine/gpu/display_hooks.h"
#include "engine/input/input_clear.h"
#include "engine/library/debug_event.h"
#include "engine/net/debugger_link.h"
#include "engine/net/debugger_pause.h"
#include "engine/platform/error_dialog.h"
#include "engine/platform/terminal_text.h"
#include "engine/platform/window_messages.h"
#include "engine/world/frame_loop.h"

bool g_ErrorShown = false;
bool g_ShowErrorDialog = true;
ErrorForm g_ErrorForm;

namespace {

constexpr const char* kDialogRule = "___________________________________________";

// Holds one reference of its own, or null; both writers below release the record they replace.
RefString* g_ErrorLast = nullptr;
bool g_ErrorOccurred = false;

// Without a dialog the report goes to standard error as well as to the main log.
void WriteToStandardError(const char* text) {
    Terminal_PrintF(stderr, "ERROR!!! :: %s\n", text ? text : "");
}

// True when a native debugger traces this process.
bool NativeDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 10 characters long, and atoi skips the blank after it: "TracerPid:"
        // followed by 0 gives false, by 4321 gives true.
        if (line.compare(0, 10, "TracerPid:") == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

// Uncaught script exceptions are shown here, as aborting fatal errors.
void ShowUnhandled(const char* report) {
    Error_Show(report, true);
}

// The constant exists only for its initialiser: the comma expression installs the presenter and
// then yields true.
[[maybe_unused]] const bool s_unhandledPresenterInstalled = (Exception_SetUnhandledPresenter(ShowUnhandled), true);

void PauseAndDrainMessages() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
}

} // namespace

std::string Error_LayoutDialogText(const char* text) {
    std::string out;
    out.append("\r\n").append(kDialogRule).append("\r\n");
    if (!text) return out;

    std::string line;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n') {
            // Reading p[1] stays in bounds because c is not the terminator. "a\r\n\r\nb" is
            // consumed as two pairs, giving "a", an empty line and "b".
            if (p[1] == '\r' || p[1] == '\n') ++p;
            out.append(line).append("\r\n"); // an empty line too
            line.clear();
        } else if (c == '\t') {
            line.append(7, ' ');
        } else {
            line.push_back(c);
        }
    }
    out.append(line);
    return out;
}

void ErrorForm_Create() {}

int ErrorForm_ShowModal() {
    // The tracer check matters because SIGTRAP with nobody to catch it ends the process by
    // default.
    if (g_DebugBreakOnError && NativeDebuggerAttached()) std::raise(SIGTRAP);
    PauseAndDrainMessages();
    PauseAndDrainMessages();
    return Platform_RunErrorDialog(g_ErrorForm.hasText ? g_ErrorForm.text.c_str() : " ",
                                   g_ErrorForm.ignoreAllowed);
}

bool Error_ShowDialog(const char* text, bool ignoreAllowed) {
    Display_BeforeModalDialog();
    g_ErrorForm.text = Error_LayoutDialogText(text);
    g_ErrorForm.hasText = true;
    g_ErrorForm.ignoreAllowed = ignoreAllowed;

    bool abort;
    // Debugger_PauseLoop takes the place of the user's choice, so this branch returns false. A
    // caller that already decided to abort must keep its own decision, as Error_Show does.
    if (Debugger_IsConnected()) {
        Debugger_SetErrorText(g_ErrorForm.text.c_str());
        Debugger_RequestPause();
        Debugger_PauseLoop();
        // Withdrawn while g_ErrorForm.text still holds the string that was passed in.
        Debugger_SetErrorText(nullptr);
        abort = false;
    } else {
        const int choice = ErrorForm_ShowModal();
        if (choice == kErrorDialogFailed) {
            WriteToStandardError(text);
            abort = !ignoreAllowed;
        } else {
            abort = choice == kErrorDialogAbort;
        }
    }
    g_ErrorForm.text.clear();
    g_ErrorForm.hasText = false;
    return abort;
}

void Error_Show(const char* text, bool abort) {
    if (g_ErrorShown) return;
    // Done before the dialog is opened, so that Ignore is not offered for an error that will end
    // the game anyway.
    if (g_OptionAbortOnAllErrors) abort = true;

    bool dialogAttempted = false;
    if (!g_Settings.headless) {
        Display_BeforeModalDialog();
        if (g_ShowErrorDialog && Platform_ErrorDialogAvailable()) {
            // Set before the call because Error_ShowDialog writes to standard error itself when
            // the dialog fails; the text would otherwise appear there twice.
            dialogAttempted = true;
            if (abort) {
                Error_ShowDialog(text, false);
            } else {
                abort = Error_ShowDialog(text, true);
            }
        }
    }
    if (!dialogAttempted) WriteToStandardError(text);

    IO_Clear();

    // The old record is released only after the new one is in place, so g_ErrorLast never points
    // to a released record.
    RefString* previous = g_ErrorLast;
    g_ErrorLast = RefString::Create(text);
    RefString_Release(previous);

    if (!g_ErrorsSuppressed) ErrorConsole->Output("ERROR!!! :: %s\n", text ? text : "");

    g_ErrorOccurred = true;

    if (abort) {
        // Latched only here, so an ignored error leaves the next one free to be shown.
        g_ErrorShown = true;
        Run_SetRoomChangeCode(kRoomChangeQuit);
        Window_PostQuit();
    }
}

// No reference is added for the caller; the pointer is good only until the record is replaced,
// unless the caller takes its own.
RefString* Error_GetLastErrorRecord() {
    return g_ErrorLast;
}

void Error_SetLastErrorRecord(RefString* record) {
    // The new reference first: the record may be the one held now.
    if (record) ++record->count;
    RefString* previous = g_ErrorLast;
    g_ErrorLast = record;
    RefString_Release(previous);
}

bool Error_GetOccurred() {
    return g_ErrorOccurred;
}

void Error_SetOccurred(bool occurred) {
    g_ErrorOccurred = occurred;
}
