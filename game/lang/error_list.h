// The compile-error list (script file script_vm_errors): the global CODE_ERROR_ARRAY_LIST, an array of
// error records {message, short, line, column, width}, oldest first, at most 64; Report, through which
// the scanner, the compiler and the virtual machine record an error (and write its long text as a
// debug line); EmptyErrors, which gives the list a new empty array.
//
//   message  "[" + string(line) + "][" + string(column) + "] Error at " + origin + ": " + text
//   short    string(line) + ": " + text
//   line, column, width  the arguments as given
//
// Main thread only.
#pragma once

#include <deque>

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"

namespace lang {

inline constexpr int kErrorListLimit = 64;

// Report(line, column, origin, text, width). origin and text must be strings: otherwise the string
// addition raises "unable to add a number to string" before anything is written or recorded.
LANG_SCRIPT(twc_Script_Report);
// EmptyErrors(): CODE_ERROR_ARRAY_LIST := a new empty array (readers of the old array keep it).
LANG_SCRIPT(twc_Script_EmptyErrors);
// The file's initialiser (self: the global object): the empty list, then EmptyErrors and Report as
// method values bound to self.
LANG_SCRIPT(twc_GlobalScript_script_vm_errors);

// Reports of a task that can make very many of them (a compile of a long program): each report is
// checked and writes its debug line at once, as Report does, but the records are made by Finish, and
// only those the list would still hold, so that a long run of reports leaves no heap of dropped
// records behind. The list then ends as the same reports made one by one would have left it. A batch
// never finished (an exception ended its task) makes no records.
class ErrorBatch {
public:
    // `s` is the script the reports are made for; it must outlive the batch.
    explicit ErrorBatch(const ScriptEntry& s) : m_s(s) {}
    ErrorBatch(const ErrorBatch&) = delete;
    ErrorBatch& operator=(const ErrorBatch&) = delete;

    // Report(line, column, origin, text, width).
    void Report(const ScriptValue& line, const ScriptValue& column, const ScriptValue& origin,
                const ScriptValue& text, const ScriptValue& width);
    // Makes the records of the reports so far, oldest first.
    void Finish();

private:
    struct Record {
        ScriptValue message, shortText, line, column, width;
    };
    const ScriptEntry& m_s;
    std::deque<Record> m_records; // the last kErrorListLimit reports, oldest first
};

} // namespace lang
