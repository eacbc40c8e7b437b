#include "engine/platform/input_messages.h"

#include <SDL.h>

#include "engine/platform/main_window.h"

namespace {

std::vector<InputMessage> g_Recorded;

void Record(InputMessageKind kind, int code, int mask, bool repeat, int x, int y) {
    g_Recorded.push_back({kind, code, mask, repeat, x, y});
}

} // namespace

const std::vector<InputMessage>& InputMessages_Recorded() {
    return g_Recorded;
}

void InputMessages_Clear() {
    g_Recorded.clear();
}

int IO_ModifierMask() {
    const SDL_Keymod mod = SDL_GetModState();
    int mask = 0;
    if (mod & KMOD_SHIFT) mask |= kInputMaskShift;
    if (mod & KMOD_ALT) mask |= kInputMaskAlt;
    if (mod & KMOD_CTRL) mask |= kInputMaskControl;
    return mask;
}

void IO_OnKeyDownMsg(int key, bool repeat) {
    Record(InputMessageKind::KeyDown, key, IO_ModifierMask(), repeat, 0, 0);
}

void IO_OnKeyUpMsg(int key) {
    Record(InputMessageKind::KeyUp, key, IO_ModifierMask(), false, 0, 0);
}

void IO_OnChar(uint32_t character) {
    Record(InputMessageKind::Character, static_cast<int>(character), 0, false, 0, 0);
}

void IO_OnMouseDownMsg(int button, int x, int y) {
    MainWindowState& state = Window_State();
    if (state.captureCount == 0 && state.window) SDL_CaptureMouse(SDL_TRUE);
    ++state.captureCount;
    Record(InputMessageKind::MouseDown, button, 0, false, x, y);
}

void IO_OnMouseUpMsg(int button, int x, int y) {
    MainWindowState& state = Window_State();
    const int before = state.captureCount--;
    if (before <= 1) {
        state.captureCount = 0;
        if (state.window) SDL_CaptureMouse(SDL_FALSE);
    }
    Record(InputMessageKind::MouseUp, button, 0, false, x, y);
}

bool IO_OnWheelMsg(int keyFlags, int delta, int x, int y) {
    if (delta == 0) return true;
    const int mask = (keyFlags & ~(kInputMaskShift | kInputMaskAlt | kInputMaskControl)) | IO_ModifierMask();
    Record(delta > 0 ? InputMessageKind::WheelUp : InputMessageKind::WheelDown, delta, mask, false, x, y);
    // Nothing marks a turn as handled until the input layer does.
    return true;
}

void IO_ClearKeyboard() {
    Record(InputMessageKind::ClearKeyboard, 0, 0, false, 0, 0);
}

void IO_ClearMouseDevice(int device) {
    Record(InputMessageKind::ClearMouseDevice, device, 0, false, 0, 0);
}
