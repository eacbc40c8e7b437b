/*
 * Tells whether the environment names a display, and holds SDL's counted video subsystem for the
 * life of a scope object.
 */
#include "engine/platform/sdl_video.h"

#include <SDL.h>

#include <cstdlib>

namespace {

bool EnvironmentNames(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

bool Platform_DisplayNamed() {
    return EnvironmentNames("DISPLAY") || EnvironmentNames("WAYLAND_DISPLAY");
}

SdlVideoScope::SdlVideoScope() : m_ok(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}

SdlVideoScope::~SdlVideoScope() {
    // A failed start added no count, so quitting then would take away another user's.
    if (m_ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
