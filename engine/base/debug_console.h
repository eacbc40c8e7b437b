// The printing console and the three process-wide consoles.
//
// TConsole::Output writes each text to standard output, to the debugger's copy, to the debugger
// output when -outputdebugstring is on, and appends it to a log file when one was named:
// a console with the debug-output flag set appends to the -debugoutput file, one with it clear to
// the -output file. Where standard output (or standard error, the debugger output) is a terminal,
// control characters other than newline and tab are written out as "\xHH" (Terminal_Write), so that
// a game's text cannot command the user's terminal; the log files and the debugger get the bytes.
#pragma once

#include <cstdio>

#include "engine/base/console_sinks.h"

class TConsole : public tagIConsole {
public:
    // constexpr so that the process-wide consoles are ready before any static initialiser logs.
    constexpr explicit TConsole(bool debugOutput) : m_debugOutput(debugOutput) {}

    bool Check(int a, int b) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    bool DebugOutputFlag() const { return m_debugOutput; }

private:
    bool m_debugOutput;
};

// Process-wide consoles, made with the program image and never freed.
//   ReleaseConsole: silent (a DummyConsole) until -debugoutput turns it into a printing console whose
//                   debug-output flag is clear; start-up steps and loader progress go here.
//   DebugConsole:   most engine logging; debug-output flag set.
//   ErrorConsole:   errors of start-up, the window and the loader, and script messages; flag clear.
extern tagIConsole* ReleaseConsole;
extern tagIConsole* DebugConsole;
extern tagIConsole* ErrorConsole;

// The debugger's copy of console output: each printed console text goes to it. The debugger link
// installs it at start-up (engine/net/debugger_link.cpp); without one nothing is copied.
void Console_SetDebuggerCopy(void (*copy)(const char* text));

// Makes ReleaseConsole a printing console (the -debugoutput switch does this).
void Console_EnableReleaseOutput();

// printf-style output to an open C file.
void File_PrintF(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
