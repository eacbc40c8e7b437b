// The "Debugger Thread": while a modal dialog blocks the main thread, this thread keeps the debugger
// link answering. It runs one pass of the debug server (Debugger_ProcessServer) every 16 ms until it
// is asked to stop, so the debugger's commands then run on it; the main thread touches neither the
// server nor the game meanwhile. The dialog built-ins frame their modal dialogs with Start and Stop
// while a debugger is connected.
#pragma once

// Suspends the profiler; when no thread runs, clears the interpreter's pending break and starts one.
void Debugger_StartServiceThread();
// Resumes the profiler; when a thread runs, asks it to stop, waits for it and frees it.
void Debugger_StopServiceThread();
bool Debugger_ServiceThreadRunning();
