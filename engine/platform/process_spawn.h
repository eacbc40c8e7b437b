// Starting helper programs (the browser opener, file-choice dialogs) with an argument vector: the
// program is looked up on PATH and run directly, never through a shell, so no argument is ever read
// as a command.
//
// Tests install a hook that stands in for the system: while it is set, nothing is started and the
// hook's answers are used.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] with the arguments and does not wait for it; a helper thread reaps it when it ends.
// True when the program was started.
bool Platform_SpawnDetached(const std::vector<std::string>& argv);

// Runs argv[0] with the arguments, waits for it and gives what it wrote to standard output (at most
// 64 KiB are kept) and its exit status (-1 when it ended by a signal). False when it could not be
// started; then the outputs are untouched.
bool Platform_SpawnAndCapture(const std::vector<std::string>& argv, std::string* output, int* exitStatus);

// A stand-in for the system: gets the argument vector and whether the caller waits; returns whether
// the program "started", and for a waiting call fills the output and exit status. Null removes it.
using SpawnHook = bool (*)(const std::vector<std::string>& argv, bool wait, std::string* output,
                           int* exitStatus);
void Platform_SetSpawnHook(SpawnHook hook);
