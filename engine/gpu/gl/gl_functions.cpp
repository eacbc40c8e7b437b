/*
 * Fills the GlFunctions table by asking SDL for each listed entry point, stopping at the first one
 * absent.
 */
#include "engine/gpu/gl/gl_functions.h"

#include <SDL.h>

bool GlFunctions::Load(const char** missing) {
// The `return false` leaves Load itself, and `missing` receives a string literal, so the caller
// never frees it.
#define DOREVU_GL_LOAD(name)                                                                       \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                                    \
    if (!name) {                                                                                         \
        if (missing) *missing = "gl" #name;                                                              \
        return false;                                                                                    \
    }
    DOREVU_GL_FUNCTIONS(DOREVU_GL_LOAD)
#undef DOREVU_GL_LOAD
    return true;
}
