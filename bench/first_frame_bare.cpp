// The bare side of the start-to-first-frame benchmark (bench/first_frame.py): an SDL window with an
// OpenGL 3.3 core context, one cleared frame presented, then "first-frame" on stdout and exit. Nothing
// but SDL is linked, so this is what any SDL and GL program pays before its first frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "support/bare_gl_window.h"

namespace {

using ClearColourFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using FinishFn = void (*)();
constexpr unsigned kColourBufferBit = 0x4000;

} // namespace

int main(int argc, char** argv) {
    int width = 576, height = 512;
    if (argc == 3) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
    }
    BareGlWindow w;
    if (!BareGlWindow_Open("first frame", width, height, &w)) return 1;
    auto clearColour = reinterpret_cast<ClearColourFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    clearColour(0, 0, 0, 1);
    clear(kColourBufferBit);
    SDL_GL_SwapWindow(w.window);
    finish();
    std::printf("first-frame\n");
    std::fflush(stdout);
    BareGlWindow_Close(w);
    return 0;
}
