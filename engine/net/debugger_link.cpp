// Placeholder until the debugger link (socket connection and packet protocol) replaces this file.
#include "engine/net/debugger_link.h"

#include "engine/base/debug_console.h"

// No debugger can connect yet.
bool Debugger_IsConnected() {
    return false;
}

void Debugger_SendOutput(const char* /*text*/) {}

namespace {
void (*g_eventSink)(const char*) = nullptr;

// The consoles copy their output to the debugger while one is connected.
void CopyConsoleText(const char* text) {
    if (Debugger_IsConnected()) Debugger_SendOutput(text);
}

[[maybe_unused]] const bool s_consoleCopyInstalled = (Console_SetDebuggerCopy(CopyConsoleText), true);
} // namespace

void Debugger_SendEvent(const char* text) {
    if (g_eventSink) g_eventSink(text);
}

void Debugger_SetEventSink(void (*sink)(const char* text)) { g_eventSink = sink; }

void Debugger_LogMessage(int /*level*/, const char* /*format*/, ...) {}
