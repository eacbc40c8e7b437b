// The frame loop: one main-loop iteration paces the frame, counts the frame rate, runs one game step
// (Run_Frame) with its event phases in a fixed order, presents it and then acts on the room-change
// code that the step set:
//   -1 nothing, a room index to go to, -100 game end, -200 restart, -300 load a saved game, -400 quit.
// After every phase the deferred instance changes are applied and the frame stops early when that
// phase asked for a room change. A frame that asks for another room is not presented.
//
// The clock is injectable (tests drive frames with a clock of their own); by default it is
// Timing_Time.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kRoomChangeNone = -1;
inline constexpr int kRoomChangeGameEnd = -100;
inline constexpr int kRoomChangeRestart = -200;
inline constexpr int kRoomChangeLoadGame = -300;
inline constexpr int kRoomChangeQuit = -400;

int Run_GetRoomChangeCode();
void Run_SetRoomChangeCode(int code);

// Game settings the loop and the rooms read: version-2 mode (the frame rate comes from the game-speed
// clock; rooms send clean-up events) and the prototype object model (room creation code runs with the
// global object as self). Set from the game data header.
bool Run_IsVersionTwoMode();
void Run_SetVersionTwoMode(bool on);
bool Run_IsPrototypeObjectModel();
void Run_SetPrototypeObjectModel(bool on);
// Whether room switches and restarts are written to the debugger's message log (version-2 games whose
// header's debug byte is 0).
bool Run_IsDebuggerLogOn();
void Run_SetDebuggerLog(bool on);

// The pass counter: a pass over instances takes its value as the pass stamp and increments it; an
// instance made during the pass carries a greater creation stamp and is skipped by that pass.
int64_t Run_GetPassCounter();
int64_t Run_TakePassStamp();

// The clock in microseconds (null restores Timing_Time) and the frame wait (null restores the busy
// wait of Timing_Wait).
using RunClock = int64_t (*)();
using RunWait = void (*)(int64_t microseconds);
void Run_SetClock(RunClock clock);
void Run_SetWait(RunWait wait);
// The loop's clock now, in microseconds.
int64_t Run_Now();

// The platform services' per-frame step, run right after the input update (installed by the platform
// services; nothing without one).
void Run_SetPlatformServicesStep(void (*step)());
// The Steam layer's per-frame service, run after the network update (installed by the Steam layer;
// nothing without one).
void Run_SetSteamStep(void (*step)());
// The draw pass, run as the frame's draw step while drawing is enabled (installed by the render
// pipeline; nothing is drawn without one).
void Run_SetDrawPass(void (*pass)());
// The saved-game load queue, run at the start of every frame before the input update (installed by
// saved games; nothing without one).
void Run_SetLoadQueueStep(void (*step)());

// Frame pacing for a target frame rate.
struct FramePacing {
    int64_t budget;       // microseconds to wait
    int32_t swapInterval; // vertical blanks a present waits for
};
// elapsed: microseconds since the frame start; refreshRate: the display's; vsyncShortcut: whether
// pacing may move to the swap interval (not in version-2 mode with a game speed of 0 or less).
FramePacing Run_ComputePacing(int32_t target, int64_t elapsed, double refreshRate, bool vsync, bool vsyncShortcut);
// The loop paces by the display's vsync switch (GR_Display().vsync, set at graphics start-up from the
// game's header) and the refresh rate of the presentation's pacer (frame_pacer.h), which the loop also
// tells the frame rate and swap interval.
int32_t Run_GetSwapInterval();

// Start of the loop: timers reset, "Entering main loop." logged.
void Run_EnterMainLoop();
// One pass of the main loop.
void Run_MainLoopIteration();
// One game step with its phases.
void Run_Frame();
// Applies the queued instance changes (activation, object and depth changes).
void Run_ProcessPendingChanges();

// Frames completed (the room-step counter), the frame rate of the last whole second, delta_time.
int32_t Run_GetRoomStepCount();
void Run_ResetRoomStepCount(); // at game start
void Run_SetRoomStepCount(int32_t count); // a saved game's
int32_t Run_GetFps();
// The measured frame rate: 1,000,000 / the microseconds from the previous frame's start (after its
// wait) to the start of this iteration, that is the time the frame's work took (at least 1); 0 until the
// first iteration.
float Run_GetFpsReal();
int64_t Run_GetDeltaTime();
// Whether the last iteration presented its frame (the draw-enabled flag and no room switch).
bool Run_LastFramePresented();
void Run_SetDrawEnabled(bool on);
bool Run_IsDrawEnabled();
// While the debugger holds the game, iterations tick the audio and serve the debugger but run and
// present no frame. Run_Start clears it.
void Run_SetDebuggerPaused(bool on);
bool Run_IsDebuggerPaused();
// The frame-rate limiter (on at start): while it is off, iterations run one after another without the
// frame wait and leave the swap interval as it is. The debugger switches it.
void Run_SetFrameLimiter(bool on);
bool Run_IsFrameLimiterOn();
// The option to freeze when inactive: while the game window does not have the focus, frames run
// input and the platform pump only (no events, no draw, no collection).
void Run_SetFreezeWhenInactive(bool on);
