// The runner's platform library: SDL's window, display, event, mouse, joystick, game-controller, audio
// and message-box entry points that the engine's platform layer refers to, answered here as SDL answers
// them while its video, event, joystick and audio subsystems are not started (the runner never starts
// them: it opens no window and reads no device).
//
// The runner links these instead of SDL, so that starting it loads neither SDL nor the window-system,
// sound and graphics libraries SDL brings (most of the runner's start-up time otherwise). The game
// program `dorevu` links SDL itself. An SDL function that the engine starts to use and that is missing
// here brings SDL back into the runner; the runner's tests check that it stays out.
#include <SDL.h>

#include <chrono>

namespace {

// Nothing is ever started: every subsystem query answers "not initialised".
constexpr int kFailed = -1;

} // namespace

extern "C" {

// Subsystems and hints.
int SDL_InitSubSystem(Uint32) { return kFailed; }
void SDL_QuitSubSystem(Uint32) {}
Uint32 SDL_WasInit(Uint32) { return 0; }
SDL_bool SDL_SetHint(const char*, const char*) { return SDL_TRUE; }
SDL_bool SDL_ResetHint(const char*) { return SDL_TRUE; }
SDL_bool SDL_GetHintBoolean(const char*, SDL_bool defaultValue) { return defaultValue; }
const char* SDL_GetCurrentVideoDriver(void) { return nullptr; }

// Milliseconds since the first call, as SDL counts them from its first use.
Uint32 SDL_GetTicks(void) {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<Uint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Events: the queue is not running.
void SDL_PumpEvents(void) {}
int SDL_PeepEvents(SDL_Event*, int, SDL_eventaction, Uint32, Uint32) { return kFailed; }
int SDL_WaitEventTimeout(SDL_Event*, int) { return 0; }
int SDL_PushEvent(SDL_Event*) { return kFailed; }
void SDL_FlushEvent(Uint32) {}

// Displays: none without video.
int SDL_GetNumVideoDisplays(void) { return 0; }
int SDL_GetNumDisplayModes(int) { return kFailed; }
int SDL_GetDisplayMode(int, int, SDL_DisplayMode*) { return kFailed; }
int SDL_GetCurrentDisplayMode(int, SDL_DisplayMode*) { return kFailed; }
int SDL_GetDesktopDisplayMode(int, SDL_DisplayMode*) { return kFailed; }
int SDL_GetDisplayBounds(int, SDL_Rect*) { return kFailed; }
int SDL_GL_SetAttribute(SDL_GLattr, int) { return kFailed; }

// Windows: none can be made, and every call on one is a call on no window.
SDL_Window* SDL_CreateWindow(const char*, int, int, int, int, Uint32) { return nullptr; }
void SDL_DestroyWindow(SDL_Window*) {}
void SDL_ShowWindow(SDL_Window*) {}
void SDL_RaiseWindow(SDL_Window*) {}
int SDL_SetWindowInputFocus(SDL_Window*) { return kFailed; }
Uint32 SDL_GetWindowFlags(SDL_Window*) { return 0; }
Uint32 SDL_GetWindowID(SDL_Window*) { return 0; }
int SDL_GetWindowDisplayIndex(SDL_Window*) { return kFailed; }
void SDL_GetWindowPosition(SDL_Window*, int*, int*) {}
void SDL_GetWindowSize(SDL_Window*, int*, int*) {}
int SDL_GetWindowBordersSize(SDL_Window*, int* top, int* left, int* bottom, int* right) {
    for (int* edge : {top, left, bottom, right})
        if (edge) *edge = 0;
    return kFailed;
}
const char* SDL_GetWindowTitle(SDL_Window*) { return ""; }
void SDL_SetWindowTitle(SDL_Window*, const char*) {}
void SDL_SetWindowPosition(SDL_Window*, int, int) {}
void SDL_SetWindowSize(SDL_Window*, int, int) {}
void SDL_SetWindowMinimumSize(SDL_Window*, int, int) {}
void SDL_SetWindowMaximumSize(SDL_Window*, int, int) {}
void SDL_SetWindowBordered(SDL_Window*, SDL_bool) {}
void SDL_SetWindowResizable(SDL_Window*, SDL_bool) {}
int SDL_SetWindowFullscreen(SDL_Window*, Uint32) { return kFailed; }
int SDL_SetWindowDisplayMode(SDL_Window*, const SDL_DisplayMode*) { return kFailed; }
SDL_Window* SDL_GetKeyboardFocus(void) { return nullptr; }
void SDL_SetWindowIcon(SDL_Window*, SDL_Surface*) {}

// Surfaces: none can be made (the runner draws nothing into one), and no window has one.
SDL_Surface* SDL_CreateRGBSurfaceWithFormat(Uint32, int, int, int, Uint32) { return nullptr; }
void SDL_FreeSurface(SDL_Surface*) {}
SDL_Surface* SDL_GetWindowSurface(SDL_Window*) { return nullptr; }
int SDL_UpdateWindowSurface(SDL_Window*) { return kFailed; }
int SDL_LockSurface(SDL_Surface*) { return kFailed; }
void SDL_UnlockSurface(SDL_Surface*) {}
int SDL_ConvertPixels(int, int, Uint32, const void*, int, Uint32, void*, int) { return kFailed; }

// Keyboard and mouse: nothing held, the pointer at the origin, no cursors.
SDL_Keymod SDL_GetModState(void) { return KMOD_NONE; }
void SDL_SetModState(SDL_Keymod) {}
const Uint8* SDL_GetKeyboardState(int* numkeys) {
    static const Uint8 kNoKeyDown[SDL_NUM_SCANCODES] = {};
    if (numkeys) *numkeys = SDL_NUM_SCANCODES;
    return kNoKeyDown;
}
SDL_Keycode SDL_GetKeyFromScancode(SDL_Scancode) { return SDLK_UNKNOWN; }
// Text input: off, as SDL has it before video starts.
SDL_bool SDL_IsTextInputActive(void) { return SDL_FALSE; }
void SDL_StartTextInput(void) {}
void SDL_StopTextInput(void) {}
void SDL_SetTextInputRect(const SDL_Rect*) {}
Uint32 SDL_GetMouseState(int* x, int* y) {
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
}
Uint32 SDL_GetGlobalMouseState(int* x, int* y) { return SDL_GetMouseState(x, y); }
int SDL_CaptureMouse(SDL_bool) { return kFailed; }
int SDL_WarpMouseGlobal(int, int) { return kFailed; }
void SDL_WarpMouseInWindow(SDL_Window*, int, int) {}
int SDL_ShowCursor(int) { return 0; }
SDL_Cursor* SDL_CreateSystemCursor(SDL_SystemCursor) { return nullptr; }
void SDL_SetCursor(SDL_Cursor*) {}
void SDL_FreeCursor(SDL_Cursor*) {}

// Joysticks: none without the joystick subsystem.
void SDL_JoystickUpdate(void) {}
int SDL_NumJoysticks(void) { return 0; }
SDL_Joystick* SDL_JoystickOpen(int) { return nullptr; }
void SDL_JoystickClose(SDL_Joystick*) {}
SDL_bool SDL_JoystickGetAttached(SDL_Joystick*) { return SDL_FALSE; }
int SDL_JoystickNumAxes(SDL_Joystick*) { return kFailed; }
Sint16 SDL_JoystickGetAxis(SDL_Joystick*, int) { return 0; }
int SDL_JoystickNumButtons(SDL_Joystick*) { return kFailed; }
Uint8 SDL_JoystickGetButton(SDL_Joystick*, int) { return 0; }
int SDL_JoystickNumHats(SDL_Joystick*) { return kFailed; }
Uint8 SDL_JoystickGetHat(SDL_Joystick*, int) { return SDL_HAT_CENTERED; }
SDL_JoystickID SDL_JoystickGetDeviceInstanceID(int) { return -1; }
Uint16 SDL_JoystickGetDeviceVendor(int) { return 0; }
Uint16 SDL_JoystickGetDeviceProduct(int) { return 0; }
const char* SDL_JoystickNameForIndex(int) { return nullptr; }
SDL_JoystickType SDL_JoystickGetType(SDL_Joystick*) { return SDL_JOYSTICK_TYPE_UNKNOWN; }

// Game controllers: none, and no controller database.
void SDL_GameControllerUpdate(void) {}
SDL_bool SDL_IsGameController(int) { return SDL_FALSE; }
SDL_GameController* SDL_GameControllerOpen(int) { return nullptr; }
void SDL_GameControllerClose(SDL_GameController*) {}
SDL_bool SDL_GameControllerGetAttached(SDL_GameController*) { return SDL_FALSE; }
SDL_Joystick* SDL_GameControllerGetJoystick(SDL_GameController*) { return nullptr; }
Uint8 SDL_GameControllerGetButton(SDL_GameController*, SDL_GameControllerButton) { return 0; }
Sint16 SDL_GameControllerGetAxis(SDL_GameController*, SDL_GameControllerAxis) { return 0; }
int SDL_GameControllerRumble(SDL_GameController*, Uint16, Uint16, Uint32) { return kFailed; }
int SDL_GameControllerNumMappings(void) { return 0; }
char* SDL_GameControllerMappingForIndex(int) { return nullptr; }
void SDL_free(void*) {}

// Audio: no device can be opened (the engine then mixes into its silent null device).
SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) { return 0; }
void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}
void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
int SDL_GetNumAudioDevices(int) { return 0; }
const char* SDL_GetAudioDeviceName(int, int) { return nullptr; }
const char* SDL_GetError(void) { return "the audio subsystem is not started"; }

// Clipboard: none without video (the engine keeps its text in the process then).
SDL_bool SDL_HasClipboardText(void) { return SDL_FALSE; }
char* SDL_GetClipboardText(void) { return nullptr; }
int SDL_SetClipboardText(const char*) { return kFailed; }

// Message boxes: a command-line runner shows none.
int SDL_ShowSimpleMessageBox(Uint32, const char*, const char*, SDL_Window*) { return kFailed; }
int SDL_ShowMessageBox(const SDL_MessageBoxData*, int*) { return kFailed; }

} // extern "C"
