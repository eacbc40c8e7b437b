// The engine's side of the remote debugger link: whether a debugger is connected, and sending it
// console text.
#pragma once

// True while a remote debugger is connected.
bool Debugger_IsConnected();

// Sends one piece of console text to the connected debugger.
void Debugger_SendOutput(const char* text);

// Sends an event message (plain text) to the connected debugger: through the installed sink, nothing
// without one. First form: the debugger link installs its sender when it exists.
void Debugger_SendEvent(const char* text);
void Debugger_SetEventSink(void (*sink)(const char* text));

// Appends a formatted message with a level to the debugger's message log.
// First form: the message log is not kept yet; the debugger link completes it.
void Debugger_LogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
