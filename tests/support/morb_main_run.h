// M-ORB's whole game run through the program's main in this process, windowed under SDL's offscreen
// driver, on a clock the test drives: the main loop and the presentation's pacing read the test's clock
// and wait through its waits (a wait that should end the run asks the program to stop). The game's
// compiled code is linked in, and the data file is the one the build writes (MORB_DATA_FILE).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/program_entry.h"
#include "engine/core/code/game_code_link.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/platform/window_messages.h"
#include "engine/world/frame_loop.h"
#include "game/game_code.h"

// Runs the program on M-ORB's data file with these extra command-line words after it; the main loop
// waits through `frameWait`, the presentation's pacing through `pacerWait` (the frame wait when null).
// The clock and the waits are taken off and the pacer reset afterwards. Returns the exit status.
inline int MorbGame_RunMain(const std::vector<std::string>& extra, RunClock clock, RunWait frameWait,
                            PacerWait pacerWait = nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Run_SetClock(clock);
    Run_SetWait(frameWait);
    FramePacer_SetClock(clock);
    FramePacer_SetWait(pacerWait ? pacerWait : frameWait);
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    std::vector<std::string> words = {"dorevu", "-game", MORB_DATA_FILE};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int status = Dorevu_Main(static_cast<int>(words.size()), argv.data());
    Run_SetClock(nullptr);
    Run_SetWait(nullptr);
    FramePacer_SetClock(nullptr);
    FramePacer_SetWait(nullptr);
    FramePacer_Reset();
    return status;
}

namespace morbmainrun {

// The clock of MorbGame_RunOnWaits: only the waits move it.
inline int64_t g_now = 1000000;
inline int g_waits = 0;
inline const std::function<bool(int)>* g_onWait = nullptr;

inline int64_t Now() { return g_now; }

inline void Wait(int64_t microseconds) {
    g_now += microseconds > 0 ? microseconds : 0;
    ++g_waits;
    if (g_onWait && *g_onWait && !(*g_onWait)(g_waits)) Window_PostQuit();
}

} // namespace morbmainrun

// Runs the program as MorbGame_RunMain does on a clock that only the waits move: at each wait (of the
// main loop or of the pacing) `onWait` is called with the number of waits so far, and the program is
// asked to quit when it returns false. The number of waits goes to `waits`. Returns the exit status.
inline int MorbGame_RunOnWaits(const std::vector<std::string>& extra, const std::function<bool(int)>& onWait,
                               int* waits = nullptr) {
    morbmainrun::g_waits = 0;
    morbmainrun::g_onWait = &onWait;
    const int status = MorbGame_RunMain(extra, morbmainrun::Now, morbmainrun::Wait);
    morbmainrun::g_onWait = nullptr;
    if (waits) *waits = morbmainrun::g_waits;
    return status;
}
