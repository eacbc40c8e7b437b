// Handling of fatal signals: a report of what the program was doing, then the process ends.
//
// First form: installing does nothing yet; the crash-handling work completes it.
#pragma once

// Installs the fatal-signal handlers (start-up, when crash reports are on). Safe to call again.
void Crash_InstallHandlers();
