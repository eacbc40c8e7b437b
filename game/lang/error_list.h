// The compile-error list (script file script_vm_errors): the global CODE_ERROR_ARRAY_LIST, an array of
// error records {message, short, line, column, width}, oldest first, at most 64; Report, through which
// the scanner, the compiler and the virtual machine record an error (and write its long text as a
// debug line); EmptyErrors, which gives the list a new empty array. A list older than the collector's
// youngest generation gets a new array holding its records before a record is added (readers of the
// old array keep it), so that the records it drops do not outlive it (error_list.cpp).
//
//   message  "[" + string(line) + "][" + string(column) + "] Error at " + origin + ": " + text
//   short    string(line) + ": " + text
//   line, column, width  the arguments as given
//
// The virtual machine's runtime errors are recorded through ReportRuntimeError, which makes the same
// records, but writes their debug lines within an output limit: a program whose error repeats every
// frame must not flood the output.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"

namespace lang {

inline constexpr int kErrorListLimit = 64;

// The output limit of runtime error reports. A report's debug line is written unless
//   - the same text was written before (it is among the last kRecentReportTexts texts written since
//     the list was last emptied): a repeat is counted, not written again;
//   - the lines written in the current second of the frame loop's clock (Run_Now) would pass
//     kReportBytesPerSecond: it is counted, and written once a later second has room for it.
// A written text longer than kReportLineBytes is cut there (at a character's start) and followed by
// kReportCutMark. The first report of a new second is preceded by one line that counts the reports
// the seconds before it held back (kHeldBackLine, with that count and kReportBytesPerSecond).
inline constexpr int kRecentReportTexts = 256;
inline constexpr int64_t kReportBytesPerSecond = 4096;
inline constexpr int64_t kReportLineBytes = 1024;
inline constexpr char kReportCutMark[] = " ... (cut)";
inline constexpr char kHeldBackLine[] =
    "... %lld more runtime error reports not written (repeats, or past %lld bytes a second)";

// Report(line, column, origin, text, width). origin and text must be strings: otherwise the string
// addition raises "unable to add a number to string" before anything is written or recorded.
LANG_SCRIPT(twc_Script_Report);
// Report(line, -1, "VM", text, undefined) for the virtual machine, with its debug line written within
// the output limit above.
void ReportRuntimeError(const ScriptEntry& s, const ScriptValue& line, const ScriptValue& text);
// EmptyErrors(): CODE_ERROR_ARRAY_LIST := a new empty array (readers of the old array keep it). The
// output limit forgets the texts it has written, so that they are written again when they recur.
LANG_SCRIPT(twc_Script_EmptyErrors);
// The file's initialiser (self: the global object): the empty list, then EmptyErrors and Report as
// method values bound to self. The output limit starts afresh.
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
