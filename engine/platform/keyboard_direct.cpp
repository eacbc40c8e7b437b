/*
 * Answers key queries from SDL's live state and puts made-up key events on SDL's queue. A
 * virtual-key code becomes up to four scancodes: a query is true if any of them is down, while a
 * post uses just the first. Both paths check that SDL's event subsystem is running before they
 * touch the queue.
 */
#include "engine/platform/keyboard_direct.h"

#include <SDL.h>

#include "engine/base/thread.h"
#include "engine/platform/key_codes.h"
#include "engine/platform/main_window.h"

namespace {

constexpr int kVkNumLock = 0x90;
constexpr int kMostScancodes = 4;

bool QueueActive() {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

// The SDL button mask of a mouse-button virtual-key code, 0 for any other code.
uint32_t ButtonMask(int key) {
    switch (key) {
    case 1: return SDL_BUTTON_LMASK;
    case 2: return SDL_BUTTON_RMASK;
    case 4: return SDL_BUTTON_MMASK;
    case 5: return SDL_BUTTON_X1MASK;
    case 6: return SDL_BUTTON_X2MASK;
    default: return 0;
    }
}

} // namespace

bool Keyboard_IsDownNow(int key) {
    if (key < 0 || key > 255) return false;
    // SDL allows pumping on the main thread only; without a pump the state is as old as the last
    // one.
    if (QueueActive() && Thread_IsMainThread()) SDL_PumpEvents();
    if (const uint32_t mask = ButtonMask(key)) return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0;
    int scancodes[kMostScancodes];
    const int count = Key_Scancodes(key, scancodes, kMostScancodes);
    int length = 0;
    const Uint8* state = SDL_GetKeyboardState(&length);
    for (int i = 0; i < count && i < kMostScancodes; ++i)
        if (state && scancodes[i] < length && state[scancodes[i]]) return true;
    return false;
}

bool Keyboard_NumLockOn() {
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

void Keyboard_SetNumLock(bool on) {
    if (on == Keyboard_NumLockOn()) return;
    // The early return leaves only a differing state, so XOR yields the wanted one; flipping first
    // makes both posted events carry the new modifier.
    SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    Keyboard_PostKey(kVkNumLock, true);
    Keyboard_PostKey(kVkNumLock, false);
}

void Keyboard_PostKey(int key, bool down) {
    if (!QueueActive()) return;
    int scancodes[kMostScancodes];
    // Only the low byte counts, so 0x190 posts as 0x90.
    if (Key_Scancodes(key & 0xFF, scancodes, kMostScancodes) == 0) return;
    const SDL_Scancode scancode = static_cast<SDL_Scancode>(scancodes[0]);
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = Window_Id();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    // Pushing an event leaves SDL's keyboard state alone, so Keyboard_IsDownNow does not see this
    // press.
    SDL_PushEvent(&event);
}
