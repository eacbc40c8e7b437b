// The process clock and frame waiting.
//
// Time is measured in microseconds from one process-wide monotonic clock. Waiting sleeps for the
// coarse part; in busy mode it spins (pumping window messages) for the last `sleep margin`
// milliseconds, so that a frame starts neither late nor with the window unresponsive.
#pragma once

#include <cstdint>

// Longest single wait, in microseconds; longer requests are cut to it.
inline constexpr int64_t kTimingMaxSleep = 3000000;

// Sets the clock's origin to now. Called once at game start.
void Timing_Init();

// Microseconds since Timing_Init. Never decreases. Before Timing_Init is called the origin is the
// first call of Timing_Time.
int64_t Timing_Time();

// The clock origin's raw reading (nanoseconds of the monotonic clock), stored beside it; 0 until the
// origin is set. Differs from run to run, unlike Timing_Time.
int64_t Timing_RawStart();

// Waits `microseconds`. Zero or negative returns at once; more than kTimingMaxSleep waits
// kTimingMaxSleep. Not busy: sleeps the whole time. Busy: sleeps the coarse part, then waits out the
// margin pumping window messages (short sleeps, the last 200 microseconds spun), and stops early if
// the clock went back.
void Timing_Sleep(int64_t microseconds, bool busy);
// Same as Timing_Sleep.
void Timing_Wait(int64_t microseconds, bool busy);

// Sleep margin in milliseconds (10 at start): the end of a busy wait that is not slept in one piece.
int32_t Timing_SleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

// Called on every turn of a busy wait's spin. The window layer installs its message pump here;
// null (the default) pumps nothing.
using TimingMessagePump = void (*)();
void Timing_SetMessagePump(TimingMessagePump pump);

// The wait that Timing_Sleep actually performs for a request: 0 for zero or negative requests,
// otherwise the request cut to kTimingMaxSleep.
int64_t Timing_ClampSleep(int64_t microseconds);

// Microseconds a busy wait of `microseconds` (already clamped) sleeps before it starts spinning:
// microseconds - 1000 * margin; 0 when that is not positive. The sleep is not rounded to whole
// milliseconds, so the spin is the margin, not up to a millisecond more. Never more than the whole
// wait, so a negative margin cannot oversleep.
int64_t Timing_BusyCoarseMicroseconds(int64_t microseconds, int32_t sleepMarginMs);
