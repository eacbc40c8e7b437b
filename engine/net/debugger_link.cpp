// Placeholder until the debugger link (socket connection and packet protocol) replaces this file.
#include "engine/net/debugger_link.h"

// No debugger can connect yet.
bool Debugger_IsConnected() {
    return false;
}

void Debugger_SendOutput(const char* /*text*/) {}

void Debugger_LogMessage(int /*level*/, const char* /*format*/, ...) {}
