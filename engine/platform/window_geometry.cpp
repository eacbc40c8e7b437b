/*
 * Answers and changes the main window's size, position, fullscreen state and size limits, and
 * works out which parts of a rectangle the displays show. Positions and limits go to SDL at once,
 * while size and fullscreen changes are only recorded in Window_State together with a reset
 * countdown. Positions are worked out for the outer frame from the border and caption sizes in
 * g_WindowSources, and MoveOuterTo turns them back into the client position SDL takes.
 */
#include "engine/platform/window_geometry.h"

#include <SDL.h>

#include <algorithm>

#include "engine/base/console_sinks.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_sources.h"

namespace {

bool Borderless() {
    return Window_State().style == WindowStyle::Borderless;
}

int SideBorder() {
    return Borderless() ? 0 : g_WindowSources.sizingFrame;
}

// Moves the window so that its outer top-left corner is at the point (SDL places the client area).
void MoveOuterTo(WindowPoint outer) {
    SDL_Window* window = Window_Handle();
    if (!window) return;
    // The client area lies below the caption and the top border, so both are added; a borderless
    // window has neither.
    const int top = Borderless() ? 0 : g_WindowSources.captionHeight + g_WindowSources.sizingFrame;
    SDL_SetWindowPosition(window, outer.x + SideBorder(), outer.y + top);
}

// Sends all four limits again whenever one changes. The state keeps the values as given; only what
// SDL gets is adjusted, with negative minimums becoming 0.
void ApplyLimits() {
    SDL_Window* window = Window_Handle();
    if (!window) return;
    const MainWindowState& state = Window_State();
    SDL_SetWindowMinimumSize(window, std::max(state.minWidth, 0), std::max(state.minHeight, 0));
    // SDL has no "no limit" for the maximum: a very large one stands for it.
    constexpr int kNoLimit = 16384;
    SDL_SetWindowMaximumSize(window, state.maxWidth > 0 ? state.maxWidth : kNoLimit,
                             state.maxHeight > 0 ? state.maxHeight : kNoLimit);
}

} // namespace

int Window_CountdownAfterSizeRequest(int countdown) {
    // A countdown of 1 is left to run out, and one above kDisplayResetFrames is not shortened; any
    // other starts again at kDisplayResetFrames.
    if (countdown <= kDisplayResetFrames && countdown != 1) return kDisplayResetFrames;
    return countdown;
}

WindowPoint Window_OuterPosition(int x, int y, int windowWidth, int clientWidth, int captionHeight,
                                 bool borderless) {
    // Half the width difference is one side border, also used as the top one. With widths 816 and
    // 800, a caption of 30 and the point (100, 100), the border is 8 and the result (92, 62).
    const int border = (windowWidth - clientWidth) / 2;
    return {x - border, y - border - (borderless ? 0 : captionHeight)};
}

WindowPoint Window_CentredPosition(int windowWidth, int windowHeight, int displayWidth, int displayHeight) {
    // An 816 x 638 window on a 1920 x 1080 display goes to (552, 221). A window larger than the
    // display gets negative coordinates.
    return {(displayWidth - windowWidth) / 2, (displayHeight - windowHeight) / 2};
}

bool Window_GetFullscreen() {
    return Window_State().fullscreen;
}

void Window_SetFullscreen(bool on) {
    MainWindowState& state = Window_State();
    // Setting the same state again must not reach the lines below, or the restore size would be
    // overwritten with the fullscreen one.
    if (state.fullscreen == on) return;
    if (on) {
        // The client size is taken before the change, while the window still has its windowed
        // size.
        state.restoreWidth = Window_GetClientWidth();
        state.restoreHeight = Window_GetClientHeight();
    }
    state.fullscreen = on;
    state.resetCountdown = kDisplayResetFrames;
}

int Window_GetWidth() {
    return Window_State().engineWidth;
}

int Window_GetHeight() {
    return Window_State().engineHeight;
}

int Window_GetClientWidth() {
    SDL_Window* window = Window_Handle();
    if (!window) {
        // Only the width getter logs a missing window, so asking for both sizes leaves one line.
        if (g_WindowSources.debugLog) g_WindowSources.debugLog->Output("GetClientRect failed (%d)\n", 0);
        return 0;
    }
    int width = 0;
    SDL_GetWindowSize(window, &width, nullptr);
    return width;
}

int Window_GetClientHeight() {
    SDL_Window* window = Window_Handle();
    if (!window) return 0;
    int height = 0;
    SDL_GetWindowSize(window, nullptr, &height);
    return height;
}

// Gives the client area's left edge as SDL reports it, or 0 without a window.
int Window_GetX() {
    int x = 0;
    if (SDL_Window* window = Window_Handle()) SDL_GetWindowPosition(window, &x, nullptr);
    return x;
}

int Window_GetY() {
    int y = 0;
    if (SDL_Window* window = Window_Handle()) SDL_GetWindowPosition(window, nullptr, &y);
    return y;
}

void Window_SetPosition(int x, int y) {
    if (Window_GetFullscreen() || !Window_Exists()) return;
    const int clientWidth = Window_GetClientWidth();
    // The frame added here is taken off again in Window_OuterPosition and MoveOuterTo, so the
    // client area's corner ends up at (x, y).
    const int windowWidth = clientWidth + 2 * SideBorder();
    MoveOuterTo(Window_OuterPosition(x, y, windowWidth, clientWidth, g_WindowSources.captionHeight, Borderless()));
}

void Window_SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    MainWindowState& state = Window_State();
    // Stored before the checks below, so a size asked for in fullscreen is remembered although no
    // reset is started for it.
    state.requestedWidth = width;
    state.requestedHeight = height;
    if (state.fullscreen) return;
    // A window that already has the size needs no reset; a countdown already running is left as it
    // is.
    if (Window_Exists() && Window_GetClientWidth() == width && Window_GetClientHeight() == height) return;
    state.resetCountdown = Window_CountdownAfterSizeRequest(state.resetCountdown);
}

void Window_SetRectangle(int x, int y, int width, int height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set even when the position or size was ignored, for example in fullscreen.
    Window_State().windowChanged = true;
}

void Window_Center() {
    if (Window_GetFullscreen() || !Window_Exists()) return;
    int displayWidth = g_WindowSources.displayWidth;
    int displayHeight = g_WindowSources.displayHeight;
    // Without a usable size in g_WindowSources the desktop mode of display 0 is used; if that
    // cannot be read, the window stays where it is.
    if (displayWidth <= 0 || displayHeight <= 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
        displayWidth = mode.w;
        displayHeight = mode.h;
    }
    const int windowWidth = Window_GetClientWidth() + 2 * SideBorder();
    const int windowHeight = Window_GetClientHeight() + Window_FrameHeight(Borderless());
    MoveOuterTo(Window_CentredPosition(windowWidth, windowHeight, displayWidth, displayHeight));
}

void Window_MouseSet(int x, int y) {
    // Without focus the pointer is left alone, so the game does not pull it away from another
    // program. The coordinates are relative to the client area.
    if (!Window_HasFocus()) return;
    SDL_WarpMouseInWindow(Window_Handle(), x, y);
}

void Window_SetMinWidth(int value) {
    Window_State().minWidth = value;
    ApplyLimits();
}

void Window_SetMinHeight(int value) {
    Window_State().minHeight = value;
    ApplyLimits();
}

void Window_SetMaxWidth(int value) {
    Window_State().maxWidth = value;
    ApplyLimits();
}

void Window_SetMaxHeight(int value) {
    Window_State().maxHeight = value;
    ApplyLimits();
}

int Window_VisibleRectsOn(double x1, double y1, double x2, double y2, const std::vector<DisplayRect>& displays,
                          std::vector<double>& out) {
    // Each display gets eight numbers: the visible part (left, top, right, bottom), then the
    // display's own rectangle. The first four stay 0 when nothing is visible there.
    out.assign(displays.size() * 8, 0.0);
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayRect& d = displays[i];
        double* entry = &out[i * 8];
        entry[4] = d.left;
        entry[5] = d.top;
        entry[6] = d.right;
        entry[7] = d.bottom;
        // The comparisons are strict, so touching edges do not count. With displays 0-1920 and
        // 1920-3840 wide, a rectangle from x 1800 to 2000 gives 1800-1920 on the first and
        // 1920-2000 on the second.
        if (x2 > d.left && x1 < d.right && y2 > d.top && y1 < d.bottom) {
            entry[0] = std::max(x1, d.left);
            entry[1] = std::max(y1, d.top);
            entry[2] = std::min(x2, d.right);
            entry[3] = std::min(y2, d.bottom);
        }
    }
    return static_cast<int>(displays.size());
}

int Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>& out) {
    // Cleared first, so the early returns give an empty list along with the count 0.
    out.clear();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const int count = SDL_GetNumVideoDisplays();
    if (count <= 0) return 0;
    std::vector<DisplayRect> displays;
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        // A display whose bounds cannot be read is left out, so the count returned can be lower
        // than SDL's and an entry's index need not be SDL's display index.
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        displays.push_back({static_cast<double>(bounds.x), static_cast<double>(bounds.y),
                            static_cast<double>(bounds.x + bounds.w), static_cast<double>(bounds.y + bounds.h)});
    }
    return Window_VisibleRectsOn(x1, y1, x2, y2, displays, out);
}
