// Placeholder until the debugger link (socket connection and packet protocol) replaces this file.
#include "engine/net/debugger_link.h"

// No debugger can connect yet.
bool Debugger_IsConnected() {
    return false;
}

void Debugger_SendOutput(const char* /*text*/) {}

namespace {
void (*g_eventSink)(const char*) = nullptr;
} // namespace

void Debugger_SendEvent(const char* text) {
    if (g_eventSink) g_eventSink(text);
}

void Debugger_SetEventSink(void (*sink)(const char* text)) { g_eventSink = sink; }

void Debugger_LogMessage(int /*level*/, const char* /*format*/, ...) {}
