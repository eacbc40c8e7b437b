// Handling of fatal signals: a report of what the program was doing, then the process ends.
//
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT are caught on an alternate signal stack (so that a
// stack overflow of the installing thread can still be reported). The handler uses only
// async-signal-safe calls: write(2) to standard output and to the report file, open, mkdir and _exit;
// nothing is allocated, locked or formatted by the C library, and nothing is thrown. It prints
//
//   (empty line)
//   Exception detected during headless!
//   TWC stack frame is!
//   one line per script call-stack frame, innermost first: the script's name, or name:line (the
//   line counted from 1, as debug_get_callstack gives it)
//   "Failing function is" and the innermost script's name, when a script was running
//
// then writes the same lines and "Exception happened code=<signal, 8 hex digits> address=<fault
// address>" into the report <folder>/<uuid>.txt (the folder created, one level, when missing), prints
// that line and the report's path, and ends the process with _exit(1). The full form of the report
// also holds the process's memory map (/proc/self/maps).
//
// The script call stack is read from the main thread's frame records as they are, without locks: a
// crash that corrupted those records may crash the handler itself; it is installed with SA_RESETHAND,
// so that second fault ends the process the system's default way. Threads other than the installing
// one report on their own stacks. The report name's UUID is read at install time (from the kernel's
// random UUID source, else made from getrandom).
//
// The C run time's run-time-check error reporter of the Windows build has no counterpart here.
#pragma once

// Installs the handlers when crash reports are on (-minidump, -fullminidump, -headless), writing the
// report into -minidumpdir's folder or else the runtime's crash-report folder
// (SaveArea_GetCrashReportFolder); nothing while they are off. Safe to call again (each call picks a
// new report name). Defined with the start-up settings (engine/app/crash_reports.cpp).
void Crash_InstallHandlers();

// Installs the handlers with the report going into `folder` (joined with one '/', none when it ends in
// one; an empty folder writes no report); `fullReport` adds the memory map. False when the alternate
// stack or a handler could not be set.
bool Crash_InstallHandlersIn(const char* folder, bool fullReport);

// The script call stack a crash report lists, innermost first. The script call stack installs its
// reader at start-up (engine/core/script_call_stack.cpp); without one the report lists no frames.
// A reader fills `out` with the frame after `position` (the innermost frame for null) and returns
// false when there is none; out->position is what to pass for the frame after that one. It must be
// async-signal-safe: no allocation, no locks.
struct CrashStackFrame {
    const char* name; // may be null
    int line;         // as shown (counted from 1); negative: none
    const void* position;
};
using CrashStackReader = bool (*)(const void* position, CrashStackFrame* out);
void Crash_SetScriptStackReader(CrashStackReader reader);

// The path of the report a crash would write now ("" before any install, without a folder, or when the
// path would be too long).
const char* Crash_ReportPath();
