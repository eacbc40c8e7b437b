/*
 * Switches the main window's mode, sizes its client area, and removes the size events such changes
 * leave in SDL's queue.
 */
#include "engine/platform/window_mode.h"

#include <SDL.h>

#include <vector>

#include "engine/platform/main_window.h"

void Window_ApplyFullscreen(bool on) {
    SDL_Window* window = Window_Handle();
    if (!window) return;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Border and resizing are set only on the way back to a window.
    if (on) return;
    const WindowStyle style = Window_State().style;
    SDL_SetWindowBordered(window, style == WindowStyle::Borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window, style == WindowStyle::Resizable ? SDL_TRUE : SDL_FALSE);
}

void Window_ResizeClient(int width, int height, bool centre) {
    SDL_Window* window = Window_Handle();
    if (!window || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(window, width, height);
    if (centre) SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool Window_PrimaryScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    // On failure the outputs are left unwritten.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void Window_DiscardSizeEvents() {
    if (!Window_Handle() || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    // Brings pending system events into the queue first, so that their size events are found too.
    SDL_PumpEvents();
    std::vector<SDL_Event> kept;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
        const bool size = e.window.windowID == Window_Id() &&
                          (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
        if (!size) kept.push_back(e);
    }
    // Put back only after the loop, which would otherwise fetch the same events again without end.
    // They rejoin at the tail, behind queued events of other types.
    if (!kept.empty()) SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, 0, 0);
}
