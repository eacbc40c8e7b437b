/*
 * Hands the window's input events to an optional log and then to the installed sink, so an entry
 * is recorded before the sink reacts to it. Pointer moves go to the sink alone. The button
 * handlers first update the capture count in the main window's state, and the wheel handler also
 * reports whether a sink took the turn.
 */
#include "engine/platform/input_messages.h"

#include <SDL.h>

#include "engine/platform/main_window.h"

namespace {

std::vector<InputMessage> g_Recorded;
bool g_Logging = false;
InputMessageSink g_Sink{};
bool g_HasSink = false;

void Record(InputMessageKind kind, int code, int mask, bool repeat, int x, int y) {
    if (g_Logging) g_Recorded.push_back({kind, code, mask, repeat, x, y});
}

} // namespace

void InputMessages_SetSink(const InputMessageSink& sink) {
    g_Sink = sink;
    g_HasSink = true;
}

void InputMessages_SetLogging(bool on) {
    g_Logging = on;
    // Switching the log off also empties it, so read the entries before that.
    if (!on) g_Recorded.clear();
}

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
    if (g_HasSink) g_Sink.keyDown(key, repeat);
}

void IO_OnKeyUpMsg(int key) {
    Record(InputMessageKind::KeyUp, key, IO_ModifierMask(), false, 0, 0);
    if (g_HasSink) g_Sink.keyUp(key);
}

void IO_OnChar(uint32_t character) {
    Record(InputMessageKind::Character, static_cast<int>(character), 0, false, 0, 0);
    if (g_HasSink) g_Sink.character(character);
}

void IO_OnMouseDownMsg(int button, int x, int y) {
    MainWindowState& state = Window_State();
    // Only the step from 0 to 1 captures; further buttons just raise the count.
    if (state.captureCount == 0 && state.window) SDL_CaptureMouse(SDL_TRUE);
    ++state.captureCount;
    Record(InputMessageKind::MouseDown, button, 0, false, x, y);
    if (g_HasSink) g_Sink.mouseDown(button, x, y);
}

void IO_OnMouseUpMsg(int button, int x, int y) {
    MainWindowState& state = Window_State();
    const int before = state.captureCount--;
    // With two buttons held the first release finds 2 and keeps the capture, the second finds 1
    // and ends it. A release without a press finds 0, and the count is put back to 0 instead of
    // staying at -1.
    if (before <= 1) {
        state.captureCount = 0;
        if (state.window) SDL_CaptureMouse(SDL_FALSE);
    }
    Record(InputMessageKind::MouseUp, button, 0, false, x, y);
    if (g_HasSink) g_Sink.mouseUp(button, x, y);
}

void IO_OnMouseMoveMsg(int x, int y) {
    if (g_HasSink) g_Sink.mouseMove(x, y);
}

bool IO_OnWheelMsg(int keyFlags, int delta, int x, int y) {
    if (delta == 0) return true;
    // The modifier bits come from the keyboard state and the other flags are kept: keyFlags 0x9
    // with only Control held gives 0xC.
    const int mask = (keyFlags & ~(kInputMaskShift | kInputMaskAlt | kInputMaskControl)) | IO_ModifierMask();
    Record(delta > 0 ? InputMessageKind::WheelUp : InputMessageKind::WheelDown, delta, mask, false, x, y);
    if (!g_HasSink) return true;
    if (delta > 0) g_Sink.wheelUp();
    else g_Sink.wheelDown();
    return false;
}

void IO_OnActivationMsg() {
    Record(InputMessageKind::ClearKeyboard, 0, 0, false, 0, 0);
    Record(InputMessageKind::ClearMouseDevice, 0, 0, false, 0, 0);
    if (g_HasSink) g_Sink.activation();
}
