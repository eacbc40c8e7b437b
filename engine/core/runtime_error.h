// Runtime errors.
//
// Engine code and built-ins report a failure by raising a runtime error: Error_Runtime formats the
// message and hands it to Error_ReportFatal, which builds the full report (what the game was doing,
// the message, the script call stack) and throws it as a script exception, PLTWCException
// (engine/core/script/script_exception.h). Script try/catch may catch it; one that nobody catches ends in
// Exception_Unhandled, which shows the report and ends the game.
//
// PLTWCException derives from ScriptRuntimeError, whose what() is the error's own message (not the
// whole report), so native code can catch ScriptRuntimeError and read the message.
//
// Callers that want a fallback value instead of an exception set the suppressed flag around the
// operation (ErrorSuppressionScope): Error_Runtime then only marks the error pending and returns.
//
// Main thread only: the flags and the error context are plain globals.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

struct ScriptRuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// While set, Error_Runtime only marks the error pending and returns.
extern bool g_ErrorsSuppressed;
// Set by Error_Runtime while errors are suppressed; cleared by the code runner before every run.
extern bool g_ErrorPending;

// The longest message (longer ones are cut) and the longest report.
inline constexpr int kErrorMessageMaxLength = 1023;
inline constexpr int kErrorReportMaxLength = 32767;
// A report buffer: the longest report and its terminating zero.
inline constexpr size_t kErrorReportBufferSize = static_cast<size_t>(kErrorReportMaxLength) + 1;

// Raises a runtime error with the formatted message (cut at kErrorMessageMaxLength characters).
// Returns only while errors are suppressed.
void Error_Runtime(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Raises a runtime error whose message is the given text (the image decoder's error exit); the text
// is not read as a format. Returns only while errors are suppressed.
void ImageDecoder_RaiseError(const char* text);

// Builds the report for the message (null counts as the empty text) and throws it as a
// PLTWCException. Never returns, whatever the suppressed flag says.
[[noreturn]] void Error_ReportFatal(const char* message);

// Writes the context header of a report into `report` (kErrorReportBufferSize bytes): what the game
// was doing when the error happened (the event and its object, the room's creation code, a timeline
// moment, a shader compilation), then the message. `actionNumber` is the action the error happened in
// (1 when unknown). The world installs its own at start-up (engine/world/event_context.cpp); until
// then, and in programs without it, the header is the message alone (also after installing null).
// Returns the formatter installed before.
using ErrorContextFormatter = void (*)(char* report, int actionNumber, const char* message);
ErrorContextFormatter Error_SetContextFormatter(ErrorContextFormatter formatter);

// Sets g_ErrorsSuppressed for a scope and restores the previous value on exit.
class ErrorSuppressionScope {
  public:
    ErrorSuppressionScope() : m_saved(g_ErrorsSuppressed) { g_ErrorsSuppressed = true; }
    ~ErrorSuppressionScope() { g_ErrorsSuppressed = m_saved; }
    ErrorSuppressionScope(const ErrorSuppressionScope&) = delete;
    ErrorSuppressionScope& operator=(const ErrorSuppressionScope&) = delete;

  private:
    bool m_saved;
};
