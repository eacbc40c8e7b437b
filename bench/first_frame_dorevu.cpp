// Our side of the start-to-first-frame benchmark (bench/first_frame.py): the dorevu program as it
// ships (the game's code linked in, Dorevu_Main), except that the frame loop's wait is replaced: it
// waits for nothing, and when the second main-loop pass starts (the first frame has been presented) it
// prints "first-frame" and asks the window to quit. With FIRST_FRAME_STEPS set, each start-up step is
// written to stderr with its time (CLOCK_MONOTONIC), to see where the time goes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/app/program_entry.h"
#include "engine/core/code/game_code_link.h"
#include "engine/platform/window_messages.h"
#include "engine/world/frame_loop.h"
#include "game/game_code.h"

namespace {

int g_passes = 0;

void Wait(int64_t) {
    if (++g_passes != 2) return;
    std::printf("first-frame\n");
    std::fflush(stdout);
    Window_PostQuit();
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("FIRST_FRAME_STEPS"))
        Program_SetStepObserver([](const char* step) {
            timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::fprintf(stderr, "%ld.%06ld %s\n", static_cast<long>(t.tv_sec), t.tv_nsec / 1000, step);
        });
    Run_SetWait(Wait);
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    return Dorevu_Main(argc, argv);
}
