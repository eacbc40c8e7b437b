// Frame pacing around presentation: the wait before a frame is presented, the choice of swap
// interval, and the display refresh rate the pacing and the frame loop work with.
//
// Pacing aims to present on a vertical blank when the game's frame rate fits the refresh rate: it
// sleeps until about nine tenths of a refresh period before the frame is due and then waits for the
// vertical blank, measuring those waits. When no vertical-blank wait can be had, or the waits
// misbehave (10 of the last 60 longer than 1.1 refresh periods), it falls back to sleep pacing: the
// frame loop then sleeps out each frame itself and presentation only follows the vsync switch. On
// this platform no vertical-blank wait is installed, so sleep pacing is the normal path; tests
// install one.
//
// The clock, the sleep and the vertical-blank wait are injectable; by default they are Timing_Time,
// Timing_Wait (busy) and none. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int64_t kPacerUnset = -1; // all bits set
inline constexpr int kPacerHistory = 60;

struct FramePacer {
    int64_t lastEnd = kPacerUnset; // when the previous pacing wait ended
    int64_t prevEnd = kPacerUnset; // lastEnd as it was when the current wait began
    float refreshRate = 60.0f;     // Hz, used for pacing
    float compositorRate = 60.0f;  // the last rate read from the compositor
    int32_t frameRate = 60;        // the game's target frames per second (written by the frame loop)
    int32_t vsyncInterval = 0;     // 0: not paced by the vertical blank (written by the frame loop)
    int64_t drift = 0;             // frame budget minus frame time, accumulated, within one refresh period
    int64_t waitHistory[kPacerHistory] = {};
    int32_t writeIndex = 0, readIndex = 0, outOfBounds = 0;
    bool sleepFallback = false; // vertical-blank pacing given up
    bool sleepTiming = false;   // the game chose sleep pacing
    int lastMonitor = -1;       // the display that held the window at the previous presentation
    int64_t vsyncWaitTime = 0;  // last frame: time spent in GR_VsyncWait during presentation
    int64_t presentTime = 0;    // last frame: presentation time without that wait
    bool windowShown = false;
    int32_t sceneOpen = 0;
};

FramePacer& FramePacer_State();
// Back to the start values (a restart of the engine; tests).
void FramePacer_Reset();

// The frame loop's inputs, before each frame.
void FramePacer_SetFrame(int32_t frameRate, int32_t vsyncInterval);
// Sleep pacing is in force: the game chose it or vertical-blank pacing was given up. The frame loop
// then does its own waiting and leaves the swap interval alone.
bool FramePacer_SleepPacing();
float FramePacer_RefreshRate();
// display_set_timing_method: 0 chooses sleep timing, 1 clears that choice.
void FramePacer_SetSleepTiming(bool on);

using PacerClock = int64_t (*)();
using PacerWait = void (*)(int64_t microseconds);
// Waits for the next vertical blank of the display that holds the window; false when there is no
// such display to wait on (nothing was waited).
using PacerVBlankWait = bool (*)();
void FramePacer_SetClock(PacerClock clock);     // null: Timing_Time
void FramePacer_SetWait(PacerWait wait);        // null: Timing_Wait, busy
void FramePacer_SetVBlankWait(PacerVBlankWait); // null: none
int64_t FramePacer_Now();

// The pacing wait. True when no vertical-blank wait was done and presentation must not rely on one.
// resetDue: a display reset runs at the start of the next frame (its countdown is 1).
bool GR_VsyncWait(bool resetDue);

// Steps before presenting: -1 when presentation is skipped this frame (resetDue), else the sync
// interval to present with (0 or 1). Runs the pacing wait unless sleep pacing is in force, and
// records its duration as vsyncWaitTime. vsync: the device's vsync switch.
int GR_PresentInterval(bool resetDue, bool vsync);

// What the display reports after a presentation. compositorKnown: the desktop compositor's refresh
// rate could be read (compositorRate). monitor: the display that holds the window. monitorRate: that
// display's current mode's rate, 0 when unknown.
struct RefreshReadings {
    bool compositorKnown = false;
    float compositorRate = 0.0f;
    int monitor = -1;
    int monitorRate = 0;
};
// Updates refreshRate from the readings; a change of monitor re-enables vertical-blank pacing.
void FramePacer_UpdateRefreshRate(const RefreshReadings& readings);
