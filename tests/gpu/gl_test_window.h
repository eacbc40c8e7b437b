// A hidden window on SDL's offscreen driver (Mesa's llvmpipe, no display needed) with a GL 3.3 core
// backend and the graphics layer started on it, for the fixtures that draw and read pixels back.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"

namespace gltest {

// Video and the GL library stay loaded for the whole program once started (call it from a
// fixture's SetUpTestSuite): Mesa's drivers keep allocations for their lifetime, which the leak
// checker reports without symbols once they are unloaded. Empty when video runs, else why not.
inline std::string StartVideo() {
    static std::string why = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no SDL video: ") + SDL_GetError();
        SDL_GL_LoadLibrary(nullptr);
        return std::string();
    }();
    return why;
}

// Opens the window and starts the graphics layer on it. Empty when the device runs, else the
// reason, for the test to skip with; what was made is in `window` and `backend` either way, for
// CloseWindow.
inline std::string OpenWindow(int width, int height, uint32_t flags, SDL_Window*& window, GlBackend*& backend) {
    if (std::string why = StartVideo(); !why.empty()) return why;
    window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return std::string("no window: ") + SDL_GetError();
    backend = new GlBackend(window);
    GR_Init(backend, width, height, flags);
    if (!backend->HasDevice()) return "no GL 3.3 core context: " + backend->LastError();
    return std::string();
}

// Back to the window, the graphics layer shut down, the device and the window gone.
inline void CloseWindow(SDL_Window*& window, GlBackend*& backend) {
    if (backend) {
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        RenderTarget_Set(0, nullptr);
        TexturePages_FreeAll();
        GR_Shutdown();
        delete backend;
        backend = nullptr;
    }
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
}

} // namespace gltest
