#include "engine/platform/window_messages.h"

#include <SDL.h>

#include "engine/base/thread.h"
#include "engine/platform/dialog_window.h"
#include "engine/platform/input_messages.h"
#include "engine/platform/key_codes.h"
#include "engine/platform/main_window.h"
#include "engine/platform/touch_fingers.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_sources.h"

namespace {

bool g_QuitPosted = false;
// The posted quit also sits in SDL's queue as a quit event.
bool g_QuitQueued = false;
bool g_Running = true;
bool g_QuitReceived = false;
void (*g_DeactivationHandler)() = nullptr;
void (*g_DeviceChangeHandler)() = nullptr;

// One wheel notch in the engine's units.
constexpr int kWheelDelta = 120;

void TakeQuit() {
    g_Running = false;
    g_QuitReceived = true;
    g_QuitPosted = false;
    g_QuitQueued = false;
}

bool QueueActive() {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

// Size changes start a display reset unless one is running; moving and sizing by hand are finished
// by the window manager before SDL reports them, so every reported size is a final one.
void OnSizeChanged(int width, int height) {
    MainWindowState& state = Window_State();
    if (state.fullscreen || g_WindowSources.resettingDisplay) return;
    if (state.skipNextSize) {
        state.skipNextSize = false;
        return;
    }
    state.windowChanged = true;
    if (state.resetCountdown <= 0) {
        if (width != 0 && height != 0) {
            state.rememberedWidth = width;
            state.rememberedHeight = height;
        } else {
            state.rememberedWidth = state.rememberedHeight = -1;
        }
        state.resetCountdown = 10;
    }
}

void OnFocusChange(bool gained) {
    IO_OnActivationMsg();
    Window_State().focus = gained;
    if (!gained && g_DeactivationHandler) g_DeactivationHandler();
}

void OnWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: Window_PostQuit(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: OnSizeChanged(event.data1, event.data2); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: OnFocusChange(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: OnFocusChange(false); break;
    default: break;
    }
}

void OnKey(const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const int scancode = event.keysym.scancode;
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    const bool control = (event.keysym.mod & KMOD_CTRL) != 0;
    const int key = Key_VirtualKey(scancode);

    // Alt+F4 closes the window.
    if (down && alt && key == kVkF4) {
        Window_PostQuit();
        return;
    }

    int codes[2];
    const int count = Key_ReportedCodes(scancode, codes);
    if (count == 2 || key == kVkShift) {
        for (int i = 0; i < count; ++i) {
            if (down) IO_OnKeyDownMsg(codes[i], false);
            else IO_OnKeyUpMsg(codes[i]);
        }
        return;
    }
    if (count == 0) return;
    if (!down) {
        IO_OnKeyUpMsg(key);
        return;
    }
    IO_OnKeyDownMsg(key, event.repeat != 0);

    // Text input delivers no control characters: they are made from the key presses.
    const int character = Key_ControlCharacter(key, control, alt);
    if (character != 0) IO_OnChar(static_cast<uint32_t>(character));

    // Alt+Enter switches between full screen and a window when the options allow it.
    if (alt && key == kVkReturn && !event.repeat && g_WindowSources.optionAllowFullscreenSwitch) {
        Window_SetFullscreen(!Window_GetFullscreen());
    }
}

// Decodes UTF-8 text and hands each code point on; malformed bytes are skipped.
void OnText(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t code = *p;
        int extra = 0;
        if (code >= 0xF0 && code < 0xF8) {
            code &= 0x07;
            extra = 3;
        } else if (code >= 0xE0) {
            code &= 0x0F;
            extra = 2;
        } else if (code >= 0xC0) {
            code &= 0x1F;
            extra = 1;
        } else if (code >= 0x80) {
            ++p;
            continue;
        }
        ++p;
        bool valid = code < 0xF8;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*p & 0x3F);
        }
        if (valid) IO_OnChar(code);
    }
}

int MouseButton(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

void OnWheel(const SDL_MouseWheelEvent& event) {
    int delta = event.y * kWheelDelta;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
    int flags = IO_ModifierMask();
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) flags |= kInputMaskLeftButton;
    if (buttons & SDL_BUTTON_RMASK) flags |= kInputMaskRightButton;
    if (buttons & SDL_BUTTON_MMASK) flags |= kInputMaskMiddleButton;
    IO_OnWheelMsg(flags, delta, event.mouseX, event.mouseY);
}

// A finger of a touch screen: the mouse (through SDL's own mouse events) or a touch device.
void OnFinger(const SDL_Event& event) {
    int width = 0, height = 0;
    if (SDL_Window* window = Window_Handle()) SDL_GetWindowSize(window, &width, &height);
    TouchFingers_Handle(event, width, height, SDL_GetHintBoolean(SDL_HINT_TOUCH_MOUSE_EVENTS, SDL_TRUE) == SDL_TRUE);
}

// The window an event belongs to, 0 for events of no window.
uint32_t EventWindow(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: return event.tfinger.windowID;
    default: return 0;
    }
}

} // namespace

void ProcessMessages() {
    if (!Thread_IsMainThread()) return;
    if (!QueueActive()) {
        // A quit posted while there was no queue to carry it, or whose queue has gone since.
        if (g_QuitPosted) TakeQuit();
        return;
    }
    // Events pushed while the queue drains (a quit posted by the handling among them) are drained too.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_QUIT) {
            TakeQuit();
            return;
        }
        Window_HandleEvent(event);
    }
    // A quit posted before the queue existed.
    if (g_QuitPosted && !g_QuitQueued) TakeQuit();
}

void Window_SetDeactivationHandler(void (*handler)()) {
    g_DeactivationHandler = handler;
}

void Window_SetDeviceChangeHandler(void (*handler)()) {
    g_DeviceChangeHandler = handler;
}

void Window_HandleEvent(const SDL_Event& event) {
    // The open dialog window handles its own events.
    if (DialogWindow_HandleEvent(event)) return;
    // Devices belong to no window.
    if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_JOYDEVICEREMOVED) {
        if (g_DeviceChangeHandler) g_DeviceChangeHandler();
        return;
    }
    const uint32_t id = Window_Id();
    if (id == 0 || EventWindow(event) != id) return;
    MainWindowState& state = Window_State();
    switch (event.type) {
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); break;
    case SDL_TEXTINPUT: OnText(event.text.text); break;
    case SDL_MOUSEMOTION:
        state.lastMouseX = event.motion.x;
        state.lastMouseY = event.motion.y;
        IO_OnMouseMoveMsg(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (const int button = MouseButton(event.button.button)) IO_OnMouseDownMsg(button, event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (const int button = MouseButton(event.button.button)) IO_OnMouseUpMsg(button, event.button.x, event.button.y);
        break;
    case SDL_MOUSEWHEEL: OnWheel(event.wheel); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: OnFinger(event); break;
    default: break;
    }
}

void Window_PostQuit() {
    g_QuitPosted = true;
    if (!g_QuitQueued && QueueActive()) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        event.quit.timestamp = SDL_GetTicks();
        g_QuitQueued = SDL_PushEvent(&event) == 1;
    }
}

bool Window_IsQuitPosted() {
    return g_QuitPosted;
}

void Window_ClearQuit() {
    if (g_QuitQueued && QueueActive()) SDL_FlushEvent(SDL_QUIT);
    g_QuitPosted = false;
    g_QuitQueued = false;
}

bool Program_IsRunning() {
    return g_Running;
}

void Program_SetRunning(bool running) {
    g_Running = running;
}

bool Program_QuitReceived() {
    return g_QuitReceived;
}

void Program_SetQuitReceived(bool received) {
    g_QuitReceived = received;
}
