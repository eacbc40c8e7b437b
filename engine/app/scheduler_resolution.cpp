/*
 * Keeps one timer period as module state and ties the sleep margin to it: setting first releases
 * the old period, clamps the new one to the capability limits, then remembers and lowers the
 * margin, and releasing puts the margin back.
 */
#include "engine/app/scheduler_resolution.h"

#include <algorithm>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/platform/timing.h"

namespace {

int32_t s_smallestPeriod = 1;
int32_t s_largestPeriod = 1000000;
bool s_set = false;
int32_t s_period = 0;
int32_t s_savedSleepMargin = 10;

} // namespace

void Scheduler_SetCapabilities(int32_t smallestPeriod, int32_t largestPeriod) {
    s_smallestPeriod = smallestPeriod;
    s_largestPeriod = largestPeriod;
}

int32_t Scheduler_SmallestPeriod() {
    return s_smallestPeriod;
}

void Scheduler_Release() {
    if (!s_set) return;
    s_set = false;
    DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", s_period);
    StartupSettings_SetSleepMargin(s_savedSleepMargin);
}

void Scheduler_SetResolution(int32_t milliseconds) {
    // Must come first: otherwise the margin saved below would be the already lowered one.
    Scheduler_Release();
    if (milliseconds <= 0) return;
    const int32_t period = std::max(s_smallestPeriod, std::min(milliseconds, s_largestPeriod));
    s_set = true;
    s_period = period;
    DebugConsole->Output("Setting scheduler resolution to %d\n", period);
    s_savedSleepMargin = Timing_SleepMargin();
    // With a margin of 10, a period of 1 lowers it to 1 and one of 20 leaves it.
    StartupSettings_SetSleepMargin(std::min(s_savedSleepMargin, period));
}

int32_t Scheduler_GetResolution() {
    return s_set ? s_period : -1;
}
