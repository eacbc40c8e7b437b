/*
 * Mode requests are answered by matching them against a list of SDL's modes for display 0. Setting
 * and testing share one lookup, so they accept the same modes; setting also needs a game window
 * and hands it the mode found. The single-field setters pass 0 for whatever should stay as it is.
 * Nothing is cached: each call asks SDL afresh.
 */
#include "engine/platform/display_mode.h"

#include <SDL.h>

#include "engine/platform/main_window.h"

namespace {

bool Video() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

DisplayModeInfo Info(const SDL_DisplayMode& m) {
    // Whole bytes are counted because SDL gives XRGB8888 a depth of 24 bits though it fills 4
    // bytes, which yields 32 here.
    return {m.w, m.h, m.refresh_rate, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8};
}

bool CurrentMode(SDL_DisplayMode* mode) { return Video() && SDL_GetCurrentDisplayMode(0, mode) == 0; }

// The display's mode for the request, or false.
bool FindMode(int width, int height, int frequency, int bits, SDL_DisplayMode* found) {
    SDL_DisplayMode current;
    if (!CurrentMode(&current)) return false;
    const int count = SDL_GetNumDisplayModes(0);
    // The current mode always counts: some drivers leave it out of their list.
    std::vector<SDL_DisplayMode> modes = {current};
    // Both lists grow in step, so an index into infos also picks the full SDL mode, with its pixel
    // format and driver data.
    std::vector<DisplayModeInfo> infos = {Info(current)};
    // A negative count, SDL's failure result, skips the loop and leaves just the current mode.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        modes.push_back(m);
        infos.push_back(Info(m));
    }
    const int index = DisplayMode_Select(infos, Info(current), width, height, frequency, bits);
    if (index < 0) return false;
    *found = modes[static_cast<size_t>(index)];
    return true;
}

} // namespace

int DisplayMode_Select(const std::vector<DisplayModeInfo>& modes, const DisplayModeInfo& current, int width,
                       int height, int frequency, int bitsPerPixel) {
    DisplayModeInfo wanted = current;
    if (width > 0) wanted.width = width;
    if (height > 0) wanted.height = height;
    if (frequency > 0) wanted.frequency = frequency;
    if (bitsPerPixel > 0) wanted.bitsPerPixel = bitsPerPixel;
    // The match is exact: from 1920x1080 at 60 Hz, asking for 1280x720 finds nothing if that size
    // is listed only at 59 Hz. Among duplicates the first wins.
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i] == wanted) return static_cast<int>(i);
    return -1;
}

int Display_GetColourDepth() {
    SDL_DisplayMode m;
    return CurrentMode(&m) ? Info(m).bitsPerPixel : -1;
}

int Display_GetFrequency() {
    SDL_DisplayMode m;
    // SDL reports an unspecified refresh rate as 0, which becomes -1.
    return CurrentMode(&m) && m.refresh_rate > 0 ? m.refresh_rate : -1;
}

bool Display_SetMode(int width, int height, int frequency, int bitsPerPixel) {
    SDL_DisplayMode mode;
    SDL_Window* window = Window_Handle();
    return window && FindMode(width, height, frequency, bitsPerPixel, &mode) &&
           SDL_SetWindowDisplayMode(window, &mode) == 0;
}

bool Display_TestMode(int width, int height, int frequency, int bitsPerPixel) {
    SDL_DisplayMode mode;
    return FindMode(width, height, frequency, bitsPerPixel, &mode);
}

bool Display_SetColourDepth(int bits) { return Display_SetMode(0, 0, 0, bits); }
bool Display_SetFrequency(int hz) { return Display_SetMode(0, 0, hz, 0); }
bool Display_SetSize(int width, int height) { return Display_SetMode(width, height, 0, 0); }

bool Display_ReadDesktopEdges(int* right, int* bottom) {
    SDL_Rect r;
    // The edges lie one past the last pixel: x 0 and width 1920 give 1920.
    if (!Video() || SDL_GetDisplayBounds(0, &r) != 0) return false;
    *right = r.x + r.w;
    *bottom = r.y + r.h;
    return true;
}

int Display_GetMouseX() {
    int x = 0, y = 0;
    if (Video()) SDL_GetGlobalMouseState(&x, &y);
    return x;
}

int Display_GetMouseY() {
    int x = 0, y = 0;
    if (Video()) SDL_GetGlobalMouseState(&x, &y);
    return y;
}

void Display_SetMousePosition(int x, int y) {
    if (Window_HasFocus()) SDL_WarpMouseGlobal(x, y);
}
