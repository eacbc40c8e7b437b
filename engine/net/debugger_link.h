// The engine's side of the remote debugger link: whether a debugger is connected, and sending it
// console text.
#pragma once

// True while a remote debugger is connected.
bool Debugger_IsConnected();

// Sends one piece of console text to the connected debugger.
void Debugger_SendOutput(const char* text);
