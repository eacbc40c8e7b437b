// Drives the frame loop headless for tests: a clock of its own that only the frame wait (and the
// presentation's pacing wait) moves, so frames run at once and pacing is exact, and the run flag on
// while frames run.
#pragma once

#include <cstdint>

#include "engine/gpu/frame_pacer.h"
#include "engine/platform/window_messages.h"
#include "engine/world/frame_loop.h"

class FrameDriver {
public:
    FrameDriver() {
        s_now = 1000000;
        Run_SetClock([] { return s_now; });
        Run_SetWait(Wait);
        FramePacer_SetClock([] { return s_now; });
        FramePacer_SetWait(Wait);
        Program_SetRunning(true);
    }
    ~FrameDriver() {
        Run_SetClock(nullptr);
        Run_SetWait(nullptr);
        FramePacer_SetClock(nullptr);
        FramePacer_SetWait(nullptr);
        Program_SetRunning(false);
    }
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Runs up to n main-loop iterations; stops early when the run flag goes off. Returns the number run.
    int Step(int n = 1) {
        int ran = 0;
        for (; ran < n && Program_IsRunning(); ++ran) Run_MainLoopIteration();
        return ran;
    }
    static int64_t Now() { return s_now; }
    static void Advance(int64_t microseconds) { s_now += microseconds; }

private:
    static void Wait(int64_t microseconds) { s_now += microseconds > 0 ? microseconds : 0; }
    static inline int64_t s_now = 0;
};
