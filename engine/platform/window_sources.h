// What the window layer reads from other subsystems, kept in one place.
//
// Plain state that the subsystem named at each group fills (the layers above the window's own, which
// it may not include); tests set the fields directly. The defaults give a windowed game with a shown
// cursor and no room.
//
// Main thread only.
#pragma once

#include <cstdint>

class tagIConsole;

// Header info flags that the window reads.
constexpr uint32_t kWindowFlagFullscreen = 0x1;
constexpr uint32_t kWindowFlagKeepAspect = 0x10;
constexpr uint32_t kWindowFlagShowCursor = 0x20;
constexpr uint32_t kWindowFlagResizable = 0x40;
constexpr uint32_t kWindowFlagBorderless = 0x4000;

// A camera as the view mapping uses it: both matrices row-major, 16 floats.
struct WindowCamera {
    float viewProjection[16];
    float inverseViewProjection[16];
};

constexpr int kWindowRoomViews = 8;
constexpr int kWindowInputDevices = 10;

struct WindowSources {
    // Consoles (start-up points these at ReleaseConsole, ErrorConsole and DebugConsole; null is silent).
    tagIConsole* releaseLog = nullptr;
    tagIConsole* errorLog = nullptr;
    tagIConsole* debugLog = nullptr;

    // Game data header (set by start-up from the game file header): info flags and the display name.
    uint32_t infoFlags = kWindowFlagShowCursor;
    const char* displayName = "";

    // Game options (set by the options chunk reader).
    bool optionShowCursor = true;
    bool optionAllowFullscreenSwitch = true;

    // Window decorations used by the size arithmetic (caption height and sizing-frame thickness);
    // refreshed from the window manager once a window exists.
    int captionHeight = 23;
    int sizingFrame = 4;

    // Graphics device: the display size (0: ask SDL), the back buffer, the application surface's
    // scale, whether a display reset is under way, and the device pointer. The GPU layer publishes the
    // sizes and the device when its device is made, resized or shut down (engine/gpu/adapter_info.h).
    int displayWidth = 0;
    int displayHeight = 0;
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    float appSurfaceScaleX = 1.0f;
    float appSurfaceScaleY = 1.0f;
    bool resettingDisplay = false;
    void* graphicsDevice = nullptr;

    // Render pipeline (read by the draw pass): the application surface on and drawn automatically.
    bool appSurfaceEnabled = true;
    bool appSurfaceAutoDraw = true;

    // Input devices (set by the input layer): mouse or touch positions in window pixels.
    int mouseX[kWindowInputDevices] = {};
    int mouseY[kWindowInputDevices] = {};

    // Rooms (set by the room layer when a room starts, cleared when it ends and when the rooms are
    // freed): whether a room is current, its size and which of its eight views are visible.
    bool roomCurrent = false;
    int roomWidth = 0;
    int roomHeight = 0;
    bool roomViewVisible[kWindowRoomViews] = {};

    // Cameras (installed by the camera manager): the camera with an id, null when there is none.
    const WindowCamera* (*findCamera)(int id) = nullptr;
};

extern WindowSources g_WindowSources;
