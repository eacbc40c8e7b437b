// The window of the bare SDL and GL programs (the peers of the start-up and idle benchmarks): SDL's
// video, a shown window of the given size and a double-buffered OpenGL 3.3 core context on it.
// Nothing but SDL.
#pragma once

#include <SDL.h>

#include <cstdio>

struct BareGlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// False, with the failing step and SDL's reason on stderr, when the window or its context cannot be
// had.
inline bool BareGlWindow_Open(const char* title, int width, int height, BareGlWindow* out) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    out->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!out->window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    out->context = SDL_GL_CreateContext(out->window);
    if (!out->context) {
        std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

inline void BareGlWindow_Close(BareGlWindow& w) {
    if (w.context) SDL_GL_DeleteContext(w.context);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_Quit();
    w = BareGlWindow{};
}
