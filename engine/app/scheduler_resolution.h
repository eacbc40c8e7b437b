// The scheduler resolution: the system timer period the program asks for while it runs, which also
// bounds the frame-wait sleep margin. On this platform there is no system call to make (the kernel's
// timers are fine-grained already), so setting and releasing are bookkeeping: the period, the lines on
// the debug console and the sleep margin behave as they would with a real timer period.
//
// Main thread only.
#pragma once

#include <cstdint>

// The supported periods in milliseconds (smallest 1, largest 1000000 at start); start-up asks for the
// smallest. Tests may narrow them.
void Scheduler_SetCapabilities(int32_t smallestPeriod, int32_t largestPeriod);
int32_t Scheduler_SmallestPeriod();

// Releases a period that is set (writing "Unsetting previous scheduler resolution of %d\n" to the debug
// console and restoring the sleep margin saved when it was set); then, for ms > 0, sets the period
// max(smallest, min(ms, largest)), writes "Setting scheduler resolution to %d\n", saves the sleep
// margin and lowers it to at most the period.
void Scheduler_SetResolution(int32_t milliseconds);
// The period set, or -1 when none is set.
int32_t Scheduler_GetResolution();
// Releases a period that is still set (the program's last step); nothing when none is.
void Scheduler_Release();
