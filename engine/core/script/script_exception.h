// Script exceptions.
//
// Every runtime error of the engine and every throw of script code becomes a script exception. Native
// code carries it as a PLTWCException, whose payload is one script value: for a runtime error the
// exception struct, a struct of class "PLTWCException" with the members
//   "message"      the error's own message
//   "longMessage"  the whole error report (context header, message, location)
//   "script"       the script that was running, "unknown" when none
//   "line"         the line in that script (a real)
//   "stacktrace"   an array of strings, one per script call-stack entry, innermost first
// all added with attribute bits 0 (not enumerable, configurable or writable). Each exception struct
// gets a prototype object of its own, class "[[PLTWCException]]".
//
// Whoever catches a PLTWCException at the top (the frame loop, start-up and shutdown, event dispatch)
// passes its value to Exception_Unhandled, which runs the game's unhandled-exception handler when one
// is installed, or shows the report, and ends the process.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

class PLTWCException : public ScriptRuntimeError {
  public:
    // Builds the exception struct from the texts, the line and `count` call-stack texts (null texts
    // read as empty). what() is the message.
    PLTWCException(const char* message, const char* longMessage, const char* scriptName, int32_t line,
                   const char* const* callstackTexts, int32_t count);
    // Carries any script value (a counted copy), as a script throw does. what() is the text of a string
    // value, the "message" of an exception struct, and empty for anything else.
    explicit PLTWCException(const RValue& value);
    PLTWCException(const PLTWCException& other) noexcept;
    PLTWCException& operator=(const PLTWCException&) = delete;
    ~PLTWCException() override;

    // The carried value (the exception struct for runtime errors).
    const RValue& Value() const { return m_value; }

  private:
    RValue m_value;
};

// The texts of an exception struct's string members; null when `value` is no struct, the member is
// absent or is not a string.
const char* Exception_GetStringMember(const RValue* value, const char* name);
// True for a struct value whose class name is exactly "PLTWCException".
bool Exception_IsExceptionStruct(const RValue* value);

// ---------------------------------------------------------------------------------------------------
// The exception state of code that runs as bytecode.

struct VMState;

struct ScriptExceptionState {
    RValue value;         // the exception being thrown (a counted copy); undefined at start
    bool inFlight;        // set by every throw, cleared when a catch block ends
    bool resumePending;   // set while the handler search runs; stays set when a handler was found
    VMState* handlingRun; // the interpreter run whose try record handles the exception
    void* resumeStack;    // where the handling run resumes on its stack
    int32_t resumeArgCount;
    void* resumeArgs;
};

extern ScriptExceptionState CurrentException;

// The value handling of a throw: the current value is released, a counted copy of `value` takes its
// place (strings and arrays gain a reference, arrays are claimed for the current owner, objects and
// arrays pass the write barrier) and the exception is in flight. The handler search is the
// interpreter's. The current value is a root of every collection.
void CurrentException_SetValue(const RValue* value);

// ---------------------------------------------------------------------------------------------------
// Uncaught exceptions.

// The game's unhandled-exception handler; undefined when none is installed.
const RValue* Exception_GetUnhandledHandler();

// Installs a handler: undefined (none) or a callable value. Writes a copy of the handler installed
// before into `previous` (a raw destination). Any other value raises "argument needs to be callable"
// and leaves the handler unchanged (`previous` is then undefined). An object held by the old handler
// leaves the global object container; one held by the new handler joins it.
void Exception_SetUnhandledHandler(RValue* previous, const RValue* handler);

// Ends the process for an exception that nobody caught. With a callable handler installed: calls it
// with the global object as self and other and `value` as its one argument; its result, converted to
// an integer with errors suppressed, is the exit code. Otherwise: shows the report once through the
// presenter below and exits with code 1. An exception raised by the handler itself is shown the same
// way and ends the process with code 1.
[[noreturn]] void Exception_Unhandled(const RValue* value);

// Shows the report of an exception that nobody caught, as a fatal error. The error display installs
// its own at start-up (engine/app/error_display.cpp); until then, and in programs without it, the
// report goes to standard error as "ERROR!!! :: <report>".
using UnhandledErrorPresenter = void (*)(const char* report);
void Exception_SetUnhandledPresenter(UnhandledErrorPresenter presenter);
