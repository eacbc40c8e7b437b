#include "engine/platform/main_window.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#if DOREVU_SANITIZE
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

#include "engine/base/console_sinks.h"
#include "engine/platform/sdl_video.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_icon.h"
#include "engine/platform/window_sources.h"

namespace {

MainWindowState g_Window;
// The video subsystem was started for the window and is stopped with it.
bool g_VideoStarted = false;

void Log(tagIConsole* console, const char* text) {
    if (console) console->Output("%s", text);
}

// The screen size: the graphics layer's display size when it knows one, else SDL's desktop mode.
void ScreenSize(int& width, int& height) {
    width = g_WindowSources.displayWidth;
    height = g_WindowSources.displayHeight;
    if (width > 0 && height > 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = height = 0;
    }
}

// Starts SDL's video subsystem. When no display is named and no driver is chosen (SDL_VIDEODRIVER), the
// window lives on the offscreen driver (or the dummy one), so that start-up runs the same without a
// screen.
bool StartVideo() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if ((chosen && *chosen) || Platform_DisplayNamed()) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    bool ok = false;
    for (const char* driver : {"offscreen", "dummy"}) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (ok) break;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return ok;
}

#if DOREVU_SANITIZE
// Under the sanitizers only: every library loaded so far (the GL driver that an OpenGL window pulls in
// among them) stays loaded for the rest of the process. Mesa keeps allocations in its globals for its
// lifetime; unloaded with the window, they would be reported as leaks of an unknown module.
void PinLoadedLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

int ClampToInt(int64_t v) {
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// A scaled size as an int (a float beyond int's range has no int value).
int ScaledToInt(float v) {
    if (!(v > static_cast<float>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(v < static_cast<float>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

MainWindowState& Window_State() {
    return g_Window;
}

WindowSize Window_FitToScreen(int width, int height, int screenWidth, int screenHeight, int frameHeight,
                              bool keepAspect) {
    if (width > screenWidth) {
        if (keepAspect) height = ScaledToInt(static_cast<float>(screenWidth) / width * height);
        width = screenWidth;
    }
    const int available = ClampToInt(int64_t{screenHeight} - frameHeight);
    if (height > available) {
        if (keepAspect) width = ScaledToInt(static_cast<float>(available) / height * width);
        height = available;
    }
    return {width, height};
}

WindowPlacement Window_CentreOnScreen(int width, int height, int screenWidth, int screenHeight, int side,
                                      int frameHeight, int top) {
    const int64_t outerWidth = int64_t{width} + 2 * int64_t{side};
    const int64_t outerHeight = int64_t{height} + frameHeight;
    const int64_t outerX = (int64_t{screenWidth} - outerWidth) / 2;
    const int64_t outerY = (int64_t{screenHeight} - outerHeight) / 2;
    return {ClampToInt(outerWidth), ClampToInt(outerHeight), ClampToInt(outerX + side), ClampToInt(outerY + top)};
}

int Window_FrameHeight(bool borderless) {
    if (borderless) return 0;
    return g_WindowSources.captionHeight + 2 * g_WindowSources.sizingFrame;
}

void Window_Create(int width, int height) {
    // Input device slots are made by the input layer when it starts.
    if (g_Window.window) return;
    if (!StartVideo()) {
        Log(g_WindowSources.errorLog, "Failed to create mainwindow\n");
        return;
    }
    g_VideoStarted = true;
    // Closing the window posts the quit message itself; SDL must not add a second one.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");

    const uint32_t flags = g_WindowSources.infoFlags;
    const bool borderless = (flags & kWindowFlagBorderless) != 0;
    const bool keepAspect = (flags & kWindowFlagKeepAspect) != 0;

    int screenWidth = 0;
    int screenHeight = 0;
    ScreenSize(screenWidth, screenHeight);
    const int defaultWidth = width;
    const int defaultHeight = height;
    if (screenWidth > 0 && screenHeight > 0) {
        const WindowSize fitted =
            Window_FitToScreen(width, height, screenWidth, screenHeight, Window_FrameHeight(borderless), keepAspect);
        width = fitted.width;
        height = fitted.height;
    }

    g_Window.requestedWidth = g_Window.windowWidth = width;
    g_Window.requestedHeight = g_Window.windowHeight = height;
    g_Window.engineWidth = width;
    g_Window.engineHeight = height;
    g_Window.style = borderless                          ? WindowStyle::Borderless
                     : (flags & kWindowFlagResizable) != 0 ? WindowStyle::Resizable
                                                           : WindowStyle::Fixed;
    g_Window.defaultWidth = defaultWidth;
    g_Window.defaultHeight = defaultHeight;
    g_Window.fullscreen = (flags & kWindowFlagFullscreen) != 0;
    if (g_Window.fullscreen) {
        g_Window.restoreWidth = defaultWidth;
        g_Window.restoreHeight = defaultHeight;
    }

    // The window size with its frame, centred on the screen.
    Log(g_WindowSources.releaseLog, "AdjustWindowRectEx\n");
    const int side = borderless ? 0 : g_WindowSources.sizingFrame;
    const int top = borderless ? 0 : g_WindowSources.captionHeight + g_WindowSources.sizingFrame;
    const WindowPlacement placed =
        Window_CentreOnScreen(width, height, screenWidth, screenHeight, side, Window_FrameHeight(borderless), top);
    g_Window.windowWidth = placed.outerWidth;
    g_Window.windowHeight = placed.outerHeight;

    uint32_t sdlFlags = SDL_WINDOW_SHOWN;
    if (g_Window.fullscreen) {
        sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else if (g_Window.style == WindowStyle::Borderless) {
        sdlFlags |= SDL_WINDOW_BORDERLESS;
    } else if (g_Window.style == WindowStyle::Resizable) {
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    }

    // SDL has no window classes; the step loads the icons and keeps its line in the start-up log.
    WindowIcon_Load();
    Log(g_WindowSources.releaseLog, "RegisterClassEx\n");
    Log(g_WindowSources.releaseLog, "CreateWindowEx\n");
    // The graphics layer draws through an OpenGL 3.3 core context on this window. A video driver
    // without OpenGL (the dummy one) still gets a window, and the game runs without drawing.
    Window_RequestGLAttributes();
    g_Window.window = SDL_CreateWindow("", placed.clientX, placed.clientY, width, height, sdlFlags | SDL_WINDOW_OPENGL);
    if (g_Window.window) {
#if DOREVU_SANITIZE
        PinLoadedLibraries();
#endif
    } else {
        g_Window.window = SDL_CreateWindow("", placed.clientX, placed.clientY, width, height, sdlFlags);
    }
    if (!g_Window.window) {
        Log(g_WindowSources.errorLog, "Failed to create mainwindow\n");
        WindowIcon_Free();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_VideoStarted = false;
        return;
    }
    g_Window.destroyed = false;
    g_Window.focus = (SDL_GetWindowFlags(g_Window.window) & SDL_WINDOW_INPUT_FOCUS) != 0;

    // The window manager's real decorations replace the assumed ones once they are known.
    int bordersTop = 0, bordersLeft = 0;
    if (!borderless && SDL_GetWindowBordersSize(g_Window.window, &bordersTop, &bordersLeft, nullptr, nullptr) == 0 &&
        bordersTop > 0) {
        g_WindowSources.captionHeight = bordersTop - bordersLeft;
        g_WindowSources.sizingFrame = bordersLeft;
    }

    Window_SetCaption(g_WindowSources.displayName, true);
    WindowIcon_Apply(g_Window.window);

    Window_LoadCursors();
    Window_ResetCursor();
    // The input layer starts its devices itself.
}

bool Window_Exists() {
    return g_Window.window != nullptr;
}

void Window_Destroy() {
    if (!g_Window.window) return;
    Window_FreeCursors();
    SDL_DestroyWindow(g_Window.window);
    WindowIcon_Free();
    g_Window.iconSize = 0;
    g_Window.window = nullptr;
    g_Window.destroyed = true;
    g_Window.focus = false;
    g_Window.captureCount = 0;
    if (g_VideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_VideoStarted = false;
    }
}

bool Window_WasDestroyed() {
    return g_Window.destroyed;
}

void Window_TakeFocus() {
    if (!g_Window.window) return;
    SDL_RaiseWindow(g_Window.window);
    SDL_SetWindowInputFocus(g_Window.window);
}

void Window_BringToFront() {
    if (g_Window.window) SDL_RaiseWindow(g_Window.window);
}

bool Window_HasFocus() {
    return g_Window.window && SDL_GetKeyboardFocus() == g_Window.window;
}

SDL_Window* Window_Handle() {
    return g_Window.window;
}

uint32_t Window_Id() {
    return g_Window.window ? SDL_GetWindowID(g_Window.window) : 0;
}

void Window_RequestGLAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
