/*
 * Defines the shared settings object and passes sleep-margin changes on to frame waiting;
 * sleepMarginGiven stays untouched.
 */
#include "engine/base/settings.h"

#include "engine/platform/timing.h"

StartupSettings g_Settings;

void StartupSettings_SetSleepMargin(int32_t milliseconds) {
    g_Settings.sleepMargin = milliseconds;
    Timing_SetSleepMargin(milliseconds);
}
