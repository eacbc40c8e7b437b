/*
 * Keeps up to two SDL joysticks open and translates their state into the old interface's ranges.
 * LegacyJoystick_Probe opens and closes the handles; LegacyJoystick_Read only uses a handle that a
 * probe has opened, so a probe must come first.
 */
#include "engine/input/legacy_joystick.h"

#include <SDL.h>

namespace {

constexpr int kJoysticks = 2;
constexpr int kButtons = 32;

SDL_Joystick* g_Joystick[kJoysticks] = {};

bool InRange(int id) { return id >= 0 && id < kJoysticks; }

void Close(int id) {
    if (g_Joystick[id]) SDL_JoystickClose(g_Joystick[id]);
    g_Joystick[id] = nullptr;
}

// SDL's axes run from -32768 to 32767.
uint32_t Position(Sint16 axis) { return static_cast<uint32_t>(static_cast<int32_t>(axis) + 32768); }

} // namespace

bool LegacyJoystick_Probe(int id) {
    if (!InRange(id)) return false;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    SDL_JoystickUpdate();
    // A handle whose device was unplugged is dropped here, so that the open below can pick up a
    // new device at the same index.
    if (g_Joystick[id] && !SDL_JoystickGetAttached(g_Joystick[id])) Close(id);
    if (id >= SDL_NumJoysticks()) {
        Close(id);
        return false;
    }
    if (!g_Joystick[id]) g_Joystick[id] = SDL_JoystickOpen(id);
    return g_Joystick[id] != nullptr;
}

bool LegacyJoystick_Read(int id, LegacyJoystickInfo* info) {
    if (!InRange(id) || !g_Joystick[id]) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = g_Joystick[id];
    if (!SDL_JoystickGetAttached(joystick)) return false;
    LegacyJoystickInfo read;
    const int axes = SDL_JoystickNumAxes(joystick);
    // A missing axis reads as centred. Real axes are shifted by 32768, so -32768 gives 0 and 32767
    // gives 65535.
    read.x = axes > 0 ? Position(SDL_JoystickGetAxis(joystick, 0)) : 32767;
    read.y = axes > 1 ? Position(SDL_JoystickGetAxis(joystick, 1)) : 32767;
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < buttons && b < kButtons; ++b)
        if (SDL_JoystickGetButton(joystick, b)) read.buttons |= 1u << b;
    *info = read;
    return true;
}

void LegacyJoystick_Close() {
    for (int id = 0; id < kJoysticks; ++id) Close(id);
}
