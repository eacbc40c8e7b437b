/*
 * Drives the game frame by frame. An iteration measures the last frame, waits out the remaining
 * time, runs Run_Frame and then acts on a requested room change. Run_Frame performs the update
 * phases in a fixed order; after nearly every phase Check applies queued changes and ends the
 * frame early if a room change is pending. The room-change code is the shared signal: event
 * dispatch reads it to hold back handlers, and the iteration acts on it only after the graphics
 * frame has ended. Run_EnterMainLoop sets the starting times and belongs before the first
 * iteration.
 */
#include "engine/world/frame_loop.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_tick.h"
#include "engine/base/debug_console.h"
#include "engine/core/game_speed.h"
#include "engine/core/gc.h"
#include "engine/core/profiler.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script_call_stack.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gpu_device.h"
#include "engine/input/gamepad.h"
#include "engine/input/input_update.h"
#include "engine/input/virtual_keys.h"
#include "engine/net/debugger_link.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_messages.h"
#include "engine/world/collision_tree.h"
#include "engine/world/event_pumps.h"
#include "engine/world/events.h"
#include "engine/world/game_resets.h"
#include "engine/net/socket_table.h"
#include "engine/world/sequence_playback.h"
#include "engine/world/input_events.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_motion.h"
#include "engine/world/layer_animation.h"
#include "engine/world/particle_rooms.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"

namespace {

// Hooks through which other subsystems join the frame; a null hook is skipped.
void (*g_platformServicesStep)() = nullptr;
void (*g_steamStep)() = nullptr;
void (*g_drawPass)() = nullptr;
void (*g_loadQueueStep)() = nullptr;

// Holds kRoomChangeNone, the index of the room to go to (0 or more), or one of the special request
// codes.
int g_roomChangeCode = kRoomChangeNone;
bool g_versionTwo = false;
bool g_prototypeModel = false;
bool g_debuggerLog = false;
int64_t g_passCounter = 0;
// Replacements for the platform clock and wait, in microseconds; null selects the platform's own.
RunClock g_clock = nullptr;
RunWait g_wait = nullptr;

struct LoopState {
    // Taken after the wait, so the time measured from here to the next iteration covers the
    // frame's work and not its pacing.
    int64_t frameStart = 0;
    // Frames begun in the current clock second; copied to fps when the second changes.
    int32_t fpsCount = 0;
    int64_t fpsSecondStart = 0;
    int32_t fps = 0;
    float fpsReal = 0;
    int32_t swapInterval = 1;
    bool drawEnabled = true;
    int64_t deltaTime = 0;
    // Belongs to Run_Frame alone. It stands still while the debugger pauses the game, so the first
    // deltaTime after a pause includes the pause.
    int64_t previousFrameStart = 0;
    int32_t roomSteps = 0;
    bool presented = false;
    bool debuggerPaused = false;
    bool freezeWhenInactive = false;
    bool frameLimiter = true;
};
LoopState g_loop;

int64_t Now() { return g_clock ? g_clock() : Timing_Time(); }

void Wait(int64_t microseconds) {
    if (g_wait) {
        g_wait(microseconds);
    } else {
        Timing_Wait(microseconds, true);
    }
}

// After a phase: applies the queued changes; true when the frame must stop (a room change).
bool Check() {
    // Applying the queue comes first, so a room change that arises from it is seen by the test
    // below at once.
    Run_ProcessPendingChanges();
    return g_roomChangeCode != kRoomChangeNone;
}

// Other than a room index: acts on the code; returns false when the loop ends.
void ActOnRoomChange() {
    const int code = g_roomChangeCode;
    if (code == kRoomChangeNone) return;
    if (code >= 0) {
        if (Room_Exists(code)) {
            Room_Goto(code);
        } else {
            // A request for a room that does not exist ends the program. The code is replaced so
            // that the iteration also returns before it serves the debugger.
            g_roomChangeCode = kRoomChangeQuit;
            Program_SetRunning(false);
        }
        return;
    }
    switch (code) {
    case kRoomChangeGameEnd:
    case kRoomChangeQuit:
        Program_SetRunning(false);
        break;
    case kRoomChangeRestart:
        // The running game is ended completely before the first room starts again, with gamepads
        // and the debugger told in between.
        Game_EndAll();
        Gamepad_PostDiscovered();
        Debugger_OnGameRestart();
        Game_StartFirstRoom();
        break;
    default:
        // A load by room-change code names its saved game through a pending name that nothing sets
        // (game_load queues its file instead): the request is dropped.
        g_roomChangeCode = kRoomChangeNone;
        break;
    }
}

void MainLoopIteration();

} // namespace

int Run_GetRoomChangeCode() { return g_roomChangeCode; }
void Run_SetRoomChangeCode(int code) { g_roomChangeCode = code; }

bool Run_IsVersionTwoMode() { return g_versionTwo; }
void Run_SetVersionTwoMode(bool on) { g_versionTwo = on; }
bool Run_IsPrototypeObjectModel() { return g_prototypeModel; }
void Run_SetPrototypeObjectModel(bool on) { g_prototypeModel = on; }
bool Run_IsDebuggerLogOn() { return g_debuggerLog; }
void Run_SetDebuggerLog(bool on) { g_debuggerLog = on; }

int64_t Run_GetPassCounter() { return g_passCounter; }
// The counter moves on while the old value is returned. With the counter at 7, the pass gets 7,
// and an instance stamped from the counter during that pass gets 8 and is left out; the next pass
// gets 8 and includes it.
int64_t Run_TakePassStamp() { return g_passCounter++; }

void Run_SetClock(RunClock clock) { g_clock = clock; }
int64_t Run_Now() { return Now(); }
void Run_SetWait(RunWait wait) { g_wait = wait; }
int32_t Run_GetSwapInterval() { return g_loop.swapInterval; }
int32_t Run_GetRoomStepCount() { return g_loop.roomSteps; }
void Run_ResetRoomStepCount() { g_loop.roomSteps = 0; }
void Run_SetRoomStepCount(int32_t count) { g_loop.roomSteps = count; }
int32_t Run_GetFps() { return g_loop.fps; }
float Run_GetFpsReal() { return g_loop.fpsReal; }
int64_t Run_GetDeltaTime() { return g_loop.deltaTime; }
bool Run_LastFramePresented() { return g_loop.presented; }
void Run_SetDrawEnabled(bool on) { g_loop.drawEnabled = on; }
bool Run_IsDrawEnabled() { return g_loop.drawEnabled; }
void Run_SetDebuggerPaused(bool on) { g_loop.debuggerPaused = on; }
bool Run_IsDebuggerPaused() { return g_loop.debuggerPaused; }
void Run_SetFreezeWhenInactive(bool on) { g_loop.freezeWhenInactive = on; }
void Run_SetFrameLimiter(bool on) { g_loop.frameLimiter = on; }
bool Run_IsFrameLimiterOn() { return g_loop.frameLimiter; }

// Works out how long to wait and how many screen refreshes a frame should span. The budget is the
// target frame time less the time already used: target 60 and 5000 microseconds elapsed leave
// 11666.
FramePacing Run_ComputePacing(int32_t target, int64_t elapsed, double refreshRate, bool vsync, bool vsyncShortcut) {
    FramePacing p{0, vsync ? 1 : 0};
    if (target < 1) target = 1;
    float b = 1000000.0f / static_cast<float>(target) - static_cast<float>(elapsed);
    // Cut to whole microseconds and held between 0 and one second; a frame that overran gets no
    // wait rather than a negative one.
    b = static_cast<float>(static_cast<int64_t>(std::fmax(0.0f, b)));
    b = static_cast<float>(static_cast<int64_t>(std::fmin(b, 1000000.0f)));
    p.budget = static_cast<int64_t>(b);
    if (vsyncShortcut) {
        // Refreshes per frame. When this is close to a whole number, the display can do the pacing
        // and the budget falls to 0.
        const float r = static_cast<float>(refreshRate) / static_cast<float>(target);
        float t = std::floor(r), u = r - t;
        // Picks the nearer whole number, with u as the distance to it. A 59.94 Hz display with
        // target 60 gives 0.999, which becomes 1 with a distance of 0.001.
        if (u > 1 - u) {
            t = std::ceil(r);
            u = 1 - u;
        }
        const int n = static_cast<int>(t);
        // 60 Hz with target 30 gives 2: no wait and a swap interval of 2. 144 Hz with target 60
        // gives 2.4, which is too far off, so the timed wait stays. Ratios of 5 or more also keep
        // the timed wait.
        if (u < 0.1f && n < 5) {
            p.budget = 0;
            p.swapInterval = n > p.swapInterval ? n : p.swapInterval;
        }
    }
    return p;
}

void Run_EnterMainLoop() {
    // All reference times start at the present, so the first frame's measurements do not reach
    // back to clock zero.
    g_loop.frameStart = Now();
    g_loop.fpsSecondStart = g_loop.frameStart;
    g_loop.fpsCount = 0;
    g_loop.fps = 0;
    g_loop.fpsReal = 0;
    g_loop.previousFrameStart = g_loop.frameStart;
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
}

void Run_ProcessPendingChanges() {
    const ProfileScope profile(kProfileStage, kProfilePendingChangesStage);
    PendingChanges_Apply();
}

void Run_MainLoopIteration() {
    try {
        MainLoopIteration();
    } catch (const PLTWCException& e) {
        // The iteration ends here: the room change is not acted on and the debugger not served.
        Exception_Unhandled(&e.Value());
    }
}

namespace {

void MainLoopIteration() {
    // No script runs between iterations: a frame left behind by an escaped error is dropped.
    ScriptStack_RestoreHead(nullptr);
    // The profiler's own time in the frame that ends is no part of the frame's time.
    const int64_t profilerOverhead = static_cast<int64_t>(Profiler_FrameBegin());
    int64_t now = Now();
    // If the clock went backwards, the start is pulled back with it, so the elapsed time is not
    // negative.
    if (now < g_loop.frameStart) g_loop.frameStart = now;
    int32_t target = 60;
    bool shortcut = true;
    bool noWait = false;
    if (g_versionTwo) {
        GameSpeed_Tick(now);
        if (GameSpeed_GetSpeed() > 0) {
            const double fps = GameSpeed_GetFPS();
            target = fps < 1 ? 1 : fps > 1000000 ? 1000000 : static_cast<int32_t>(fps);
        } else {
            // A game speed of 0 or less means no pacing by time: the wait is dropped and the
            // refresh shortcut is off.
            shortcut = false;
            noWait = true;
        }
    } else if (CRoom* room = Room_GetCurrent()) {
        target = room->speed < 1 ? 1 : room->speed;
    }
    // Under sleep pacing (chosen by the game, or vertical-blank waits unusable) the loop waits out
    // every frame itself and the swap interval stays as it was.
    const bool sleepPacing = FramePacer_SleepPacing();
    // What the previous frame took, from its start to now: the measured frame rate. A frame shorter
    // than the clock's microsecond counts as one microsecond.
    const int64_t elapsed = std::max<int64_t>(0, now - g_loop.frameStart - profilerOverhead);
    // The rate the work alone would allow: a frame that took 4000 microseconds reads 250, even
    // when pacing holds the game at 60.
    g_loop.fpsReal = 1000000.0f / static_cast<float>(elapsed > 0 ? elapsed : 1);
    FramePacing pacing = Run_ComputePacing(target, elapsed, FramePacer_RefreshRate(), GR_Display().vsync,
                                           shortcut && !sleepPacing);
    if (noWait) pacing.budget = 0;
    // With the limiter off the frame neither waits nor changes the swap interval.
    if (g_loop.frameLimiter && !sleepPacing) g_loop.swapInterval = pacing.swapInterval;
    FramePacer_SetFrame(target, g_loop.swapInterval);
    if (g_loop.frameLimiter) {
        TimingBar_Begin(0xFF804040u, "TimingWait");
        {
            const ProfileScope sync(kProfileStage, kProfileFrameWaitStage);
            Wait(pacing.budget);
        }
        TimingBar_End();
    }
    // Tested after the wait, so a stop requested meanwhile does not start another frame.
    if (!Program_IsRunning()) return;

    g_loop.frameStart = Now();
    if (g_loop.frameStart < g_loop.fpsSecondStart) g_loop.fpsSecondStart = g_loop.frameStart;
    // Compares whole clock seconds, not a span of one second: going from 1999900 to 2000100
    // microseconds crosses from second 1 to 2 and publishes the count.
    if (g_loop.frameStart / 1000000 > g_loop.fpsSecondStart / 1000000) {
        g_loop.fps = g_loop.fpsCount;
        g_loop.fpsCount = 0;
        g_loop.fpsSecondStart = g_loop.frameStart;
    }
    ++g_loop.fpsCount;
    Audio_Tick();
    IO_SnapshotTouch();
    // Cleared before the pause test, so a paused iteration reports no presented frame.
    g_loop.presented = false;
    if (!g_loop.debuggerPaused && !Debugger_IsPaused()) {
        Display_TickResetCountdown();
        Graphics_StartFrame();
        Profiler_StepBegin();
        Run_Frame();
        Profiler_StepEnd();
        IO_DrawVirtualKeys();
        // A frame that ends with a room index pending is not shown, since its phases may have
        // stopped before drawing.
        g_loop.presented = g_roomChangeCode < 0 && g_loop.drawEnabled;
        Graphics_EndFrame(g_loop.presented);
        // The change waits until the graphics frame is closed, so no room is swapped while one is
        // open.
        ActOnRoomChange();
        Profiler_FrameEnd();
        // The loop is about to end, so the debugger is not served again.
        if (g_roomChangeCode == kRoomChangeGameEnd || g_roomChangeCode == kRoomChangeQuit) return;
    }
    Debugger_Update();
}

} // namespace

void Run_SetPlatformServicesStep(void (*step)()) {
    g_platformServicesStep = step;
}

void Run_SetSteamStep(void (*step)()) { g_steamStep = step; }

void Run_SetDrawPass(void (*pass)()) {
    g_drawPass = pass;
}

void Run_SetLoadQueueStep(void (*step)()) {
    g_loadQueueStep = step;
}

void Run_Frame() {
    const int64_t start = Now();
    g_loop.deltaTime = start - g_loop.previousFrameStart;
    // Updated before any early return, so time spent frozen or without a room does not pile up
    // into one large deltaTime.
    g_loop.previousFrameStart = start;
    TimingBar_Begin(0xFFFF0000u, "Garbage Collector");
    TimingBar_End();
    Graphics_FlushState();
    if (g_loadQueueStep) g_loadQueueStep();
    TimingBar_Begin(0xFF00FF00u, "IO&Pellarin");
    IO_Update();
    if (g_platformServicesStep) g_platformServicesStep();
    TimingBar_End();
    // Input and platform services have already run, so they stay alive while the game is frozen.
    if (g_loop.freezeWhenInactive && !Window_HasFocus()) return;
    // The debug overlay's bars of the phases (0xAARRGGBB); a frame that stops early leaves "Update"
    // open, and the overlay closes it.
    TimingBar_Begin(0xFF0000FFu, "Update");
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    // The notes are taken before any event of the step and steer the later phases: a timeline pass
    // is skipped if none was noted as running here, even if a begin-step handler starts one.
    const StepStartNotes notes = Run_StartStepInstances();
    Room_AnimateLayers(room);
    Sequences_DispatchEvent(kEventStep, kStepBegin);
    Run_StepEvents(kStepBegin);
    // Leaving here keeps the remaining phases from running on a room that is about to be replaced.
    if (Check()) return;
    Network_Update();
    if (g_steamStep) g_steamStep();
    if (Check()) return;
    if (notes.timelineRunning) {
        Run_TimelineEvents();
        if (Check()) return;
    }
    Run_AlarmEvents();
    if (Check()) return;
    Run_KeyboardEvents();
    if (Check()) return;
    Joystick_Poll();
    if (Check()) return;
    Run_MouseEvents();
    if (Check()) return;
    Sequences_Advance();
    Sequences_DispatchEvent(kEventStep, kStepNormal);
    Run_StepEvents(kStepNormal);
    if (Check()) return;
    Sprite_DeliverBroadcasts();
    const bool physicsStepped = Run_MoveInstances(notes.pathAssigned);
    if (Check()) return;
    Run_OutsideEvents();
    if (Check()) return;
    Run_AsyncEvents();
    if (Check()) return;
    // When Run_MoveInstances reports a physics step, collision events are not run from here.
    if (!physicsStepped) Run_CollisionEvents();
    if (Check()) return;
    Sequences_DispatchEvent(kEventStep, kStepEnd);
    Run_StepEvents(kStepEnd);
    if (Check()) return;
    Particles_Update();
    TimingBar_End();
    TimingBar_Begin(0xFF00FFFFu, "Draw");
    // The last Check lies behind, so from here on the frame runs to its end; a frame cut short by
    // a room change does not reach this purge.
    Room_PurgeDeleted();
    if (g_loop.drawEnabled) {
        if (g_drawPass) g_drawPass();
        // Applies what the draw pass queued, but without a stop: a room change requested there is
        // acted on after the frame.
        Run_ProcessPendingChanges();
    }
    TimingBar_End();
    TimingBar_Begin(0xFF008080u, "Scroll");
    // The current room is fetched again, because the changes just applied may have altered it
    // since the frame began.
    if (CRoom* current = Room_GetCurrent()) Room_ScrollBackgrounds(current);
    Run_ProcessPendingChanges();
    // A saved game sets the count to any number: past the largest it goes on from the smallest.
    g_loop.roomSteps = static_cast<int32_t>(static_cast<uint32_t>(g_loop.roomSteps) + 1u);
    TimingBar_End();
    TimingBar_Begin(0xFFFF0000u, "Garbage Collector");
    // Placed after the last event, so frames that stop early do not collect here.
    GC_CollectGenerations(-1);
    TimingBar_End();
}
