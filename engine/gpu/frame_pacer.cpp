/*
 * Holds a frame back before it is presented and picks the sync interval to present it with. All
 * state sits in one global FramePacer, beside three function pointers that replace the clock, the
 * sleep and the vertical-blank wait. GR_PresentInterval runs GR_VsyncWait unless sleep pacing is
 * in force, and FramePacer_UpdateRefreshRate then takes in what the display reports. A wait feeds
 * later frames in two ways: drift corrects the next sleep, and the history of vertical-blank waits
 * can switch to sleep pacing.
 */
#include "engine/gpu/frame_pacer.h"

#include <algorithm>

#include "engine/base/debug_console.h"
#include "engine/platform/timing.h"

namespace {

FramePacer g_pacer;
PacerClock g_clock = nullptr;
PacerWait g_wait = nullptr;
PacerVBlankWait g_vblank = nullptr;

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

// The refresh period in microseconds.
float RefreshPeriod(const FramePacer& p) { return 1000000.0f / p.refreshRate; }

void ClearHistory(FramePacer& p) {
    p.writeIndex = 0;
    p.readIndex = 0;
    p.outOfBounds = 0;
}

// One measured vertical-blank wait into the ring of the last 60; too many long ones give up
// vertical-blank pacing.
void RecordVBlankWait(FramePacer& p, int64_t d, float period) {
    const float limit = 1.1f * period;
    const int next = (p.writeIndex + 1) % kPacerHistory;
    // One slot stays free, because equal indices mean an empty ring. The oldest entry therefore
    // leaves before the new one is written, and its share of outOfBounds leaves with it.
    if (next == p.readIndex) {
        if (static_cast<float>(p.waitHistory[p.readIndex]) > limit) --p.outOfBounds;
        p.readIndex = (p.readIndex + 1) % kPacerHistory;
    }
    p.waitHistory[p.writeIndex] = d;
    if (static_cast<float>(d) > limit) ++p.outOfBounds;
    p.writeIndex = next;
    if (p.outOfBounds >= 10) {
        Log("Vsync wait times out of bounds - reverting to sleep based timing\n");
        p.sleepFallback = true;
        ClearHistory(p);
    }
}

} // namespace

FramePacer& FramePacer_State() { return g_pacer; }
// The injected clock, sleep and vertical-blank wait lie outside the struct and survive a reset.
void FramePacer_Reset() { g_pacer = FramePacer{}; }

void FramePacer_SetFrame(int32_t frameRate, int32_t vsyncInterval) {
    g_pacer.frameRate = frameRate;
    g_pacer.vsyncInterval = vsyncInterval;
}
bool FramePacer_SleepPacing() { return g_pacer.sleepTiming || g_pacer.sleepFallback; }
float FramePacer_RefreshRate() { return g_pacer.refreshRate; }
void FramePacer_SetSleepTiming(bool on) { g_pacer.sleepTiming = on; }

void FramePacer_SetClock(PacerClock clock) { g_clock = clock; }
void FramePacer_SetWait(PacerWait wait) { g_wait = wait; }
void FramePacer_SetVBlankWait(PacerVBlankWait wait) { g_vblank = wait; }
int64_t FramePacer_Now() { return g_clock ? g_clock() : Timing_Time(); }

bool GR_VsyncWait(bool resetDue) {
    FramePacer& p = g_pacer;
    p.prevEnd = p.lastEnd;
    const int64_t now = FramePacer_Now();
    if (p.lastEnd == kPacerUnset) p.lastEnd = now;
    const float period = RefreshPeriod(p);
    const int64_t budget = static_cast<int64_t>(1000000.0f / static_cast<float>(std::max(p.frameRate, 1)));
    bool noVBlankWait = false;
    if (resetDue) {
        noVBlankWait = false;
    } else if (p.vsyncInterval <= 0) {
        noVBlankWait = true;
    } else if (const int64_t elapsed = now - p.lastEnd; elapsed - p.drift >= budget) {
        noVBlankWait = true; // already late: neither sleep nor wait
    } else {
        // Sleep until about nine tenths of a refresh period before the frame is due.
        const double w = static_cast<double>(budget) - 0.9 * static_cast<double>(period) -
                         static_cast<double>(elapsed) + static_cast<double>(p.drift);
        // At 60 Hz and 30 frames per second, with 1000 us elapsed and no drift, this is 33333 -
        // 15000 - 1000 = 17333 us. A negative result becomes 0, and one second is the most.
        const int64_t sleep = std::clamp<int64_t>(static_cast<int64_t>(w), 0, 1000000);
        if (g_wait) {
            g_wait(sleep);
        } else {
            Timing_Wait(sleep, true);
        }
        const int64_t t0 = FramePacer_Now();
        if (!g_vblank || !g_vblank()) {
            Log("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
            p.sleepFallback = true;
            ClearHistory(p);
        } else {
            RecordVBlankWait(p, FramePacer_Now() - t0, period);
        }
    }
    const int64_t end = FramePacer_Now();
    p.lastEnd = end;
    // The first call has no previous end to measure from. A 20000 us frame against a budget of
    // 16666 takes 3334 off the drift, so the next frame counts as late sooner.
    if (p.prevEnd != kPacerUnset) {
        const auto limit = static_cast<int64_t>(period);
        p.drift = std::clamp<int64_t>(p.drift + budget - (end - p.prevEnd), -limit, limit);
    }
    return noVBlankWait;
}

int GR_PresentInterval(bool resetDue, bool vsync) {
    FramePacer& p = g_pacer;
    p.vsyncWaitTime = 0;
    if (resetDue) return -1;
    if (FramePacer_SleepPacing()) return vsync ? 1 : 0;
    const int64_t t0 = FramePacer_Now();
    const bool noVBlankWait = GR_VsyncWait(false);
    p.vsyncWaitTime = FramePacer_Now() - t0;
    // A late frame with a vsyncInterval of 1 still presents with interval 1.
    return noVBlankWait && p.vsyncInterval == 0 ? 0 : 1;
}

void FramePacer_UpdateRefreshRate(const RefreshReadings& r) {
    FramePacer& p = g_pacer;
    if (r.compositorKnown) {
        p.compositorRate = r.compositorRate;
        p.refreshRate = p.compositorRate;
    }
    if (r.monitor != p.lastMonitor) {
        p.lastMonitor = r.monitor;
        p.sleepFallback = false;
        ClearHistory(p);
    }
    if (r.monitorRate != 0) {
        const auto f = static_cast<float>(r.monitorRate);
        // Rates within one percent count as the same, so 59.94 from the compositor stands against
        // 60 from the monitor. A 144 Hz monitor under a 60 Hz compositor is cut back to 60 below.
        if (std::max(f, p.refreshRate) / std::min(f, p.refreshRate) > 1.01f) p.refreshRate = f;
    }
    p.refreshRate = std::min(p.refreshRate, p.compositorRate);
}
