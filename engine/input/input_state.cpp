/*
 * Collects keyboard, mouse and touch input on a message side as it arrives and hands it over to a
 * frame side that the queries read. The IO_On handlers write the message side; IO_CopyMessageState
 * then copies levels such as held, raises the frame's pressed and released flags and empties the
 * pending ones. The transfer does not lower those two frame flags, so they stay up until something
 * else clears them. A setter that writes the frame side alone is overruled wherever the next
 * transfer copies a message value over it. The state is file-wide and unlocked, so calls must not
 * overlap across threads.
 */
#include "engine/input/input_state.h"

#include <cstring>

#include "engine/base/utf8.h"
#include "engine/input/input_clear.h"
#include "engine/platform/window_sources.h"

namespace {

// The message side: the keyboard fields, mouse device 0 and the mouse position.
struct InputMessageState {
    int32_t lastChar = 0;
    // One code point per entry, ended by a 0; the extra entry leaves room for that 0 when the text
    // is full.
    uint32_t text[kKeyboardStringLimit + 1] = {};
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    int32_t previousKey = 0; // current before the last key-down
    uint8_t held[kInputKeyCount] = {};
    // Released and pressed are edges: they stay up until a transfer has delivered them, while held
    // follows the current state.
    uint8_t released[kInputKeyCount] = {};
    uint8_t pressed[kInputKeyCount] = {};
    int32_t mouseLastButton = 0;
    int32_t mouseButton = 0;
    uint8_t mouseHeld[kInputMouseButtons] = {};
    uint8_t mouseReleased[kInputMouseButtons] = {};
    uint8_t mousePressed[kInputMouseButtons] = {};
    uint8_t wheelUp = 0, wheelDown = 0;
    int32_t x = 0, y = 0;
};

constexpr int kVkLeftShift = 160;
constexpr int kVkRightShift = 161;
constexpr int kVkBackspace = 8;

// The message side of touch devices 1..9 (entry 0 unused: device 0 is the mouse above).
struct TouchDeviceMessage {
    uint8_t held = 0, pressed = 0, released = 0;
    int32_t x = 0, y = 0;
};

InputFrameState g_Frame;
InputMessageState g_Message;
TouchDeviceMessage g_TouchMessage[kInputMouseDevices];
int32_t g_TextLength = 0; // code points in the message side's text
bool g_FirstTransfer = true;
int32_t g_DeviceX[kInputMouseDevices] = {};
int32_t g_DeviceY[kInputMouseDevices] = {};
TouchPoint g_LiveTouch[kTouchPointCount];
TouchPoint g_TouchSnapshot[kTouchPointCount];
// Maps a message's key to the key recorded for it; filled with the identity on first use by
// EnsureKeyMap.
int g_KeyMap[kInputKeyCount];
bool g_KeyMapReady = false;
std::string g_TextOut;

bool NoShiftDown(int) {
    return false;
}

// Never null, because IO_SetShiftPoll puts NoShiftDown in place of a null; the transfer calls it
// unchecked.
bool (*g_ShiftPoll)(int) = NoShiftDown;
void (*g_CursorPoll)(int32_t* x, int32_t* y) = nullptr;

bool KeyInRange(int key) {
    return key >= 0 && key < kInputKeyCount;
}

bool DeviceInRange(int device) {
    return device >= 0 && device < kInputMouseDevices;
}

bool ButtonInRange(int button, int device) {
    return button >= 1 && button <= kInputMouseButtons && DeviceInRange(device);
}

// Button 1 of device 0 is slot 0 and button 2 of device 1 is slot kInputMouseButtons + 1. Device 0
// therefore fills the first slots, which lets the transfer use one index for both sides.
int ButtonSlot(int button, int device) {
    return device * kInputMouseButtons + button - 1;
}

void EnsureKeyMap() {
    if (g_KeyMapReady) return;
    for (int i = 0; i < kInputKeyCount; ++i) g_KeyMap[i] = i;
    g_KeyMapReady = true;
}

// The key a message for virtual key v stands for, or -1 when the map makes it unusable.
int MappedKey(int v) {
    // IO_GetKeyMap returns an out-of-range key unchanged, so this one check on the result catches
    // bad keys and unusable mappings alike.
    const int k = IO_GetKeyMap(v);
    return KeyInRange(k) ? k : -1;
}

// Copies the whole array by the frame side's size, so both text arrays must keep the same length.
// The caller sets g_TextLength to match.
void CopyTextToMessage() {
    std::memcpy(g_Message.text, g_Frame.text, sizeof g_Frame.text);
}

void ClearMouseDeviceOfFrame(int device) {
    g_Frame.mouseLastButton[device] = g_Frame.mouseButton[device] = 0;
    for (int b = 1; b <= kInputMouseButtons; ++b) {
        const int slot = ButtonSlot(b, device);
        g_Frame.mouseHeld[slot] = g_Frame.mouseReleased[slot] = g_Frame.mousePressed[slot] = 0;
    }
    g_Frame.wheelUp[device] = g_Frame.wheelDown[device] = 0;
}

void ClearMouseOfMessage() {
    g_Message.mouseLastButton = g_Message.mouseButton = 0;
    for (int i = 0; i < kInputMouseButtons; ++i) {
        g_Message.mouseHeld[i] = g_Message.mouseReleased[i] = g_Message.mousePressed[i] = 0;
    }
    g_Message.wheelUp = g_Message.wheelDown = 0;
}

} // namespace

InputFrameState& IO_FrameState() {
    return g_Frame;
}

int32_t IO_DeviceMouseX(int device) {
    return DeviceInRange(device) ? g_DeviceX[device] : 0;
}

int32_t IO_DeviceMouseY(int device) {
    return DeviceInRange(device) ? g_DeviceY[device] : 0;
}

const TouchPoint* IO_LiveTouchPoints() {
    return g_LiveTouch;
}

const TouchPoint* IO_TouchSnapshot() {
    return g_TouchSnapshot;
}

TouchPoint* IO_TouchSnapshotPoints() {
    return g_TouchSnapshot;
}

void IO_SnapshotTouch() {
    // The snapshot is a full copy, so later mouse messages alter the live points without
    // disturbing it.
    std::memcpy(g_TouchSnapshot, g_LiveTouch, sizeof g_LiveTouch);
}

void IO_ClearTouchSnapshot() {
    for (TouchPoint& point : g_TouchSnapshot) point = TouchPoint{};
}

void IO_ClearLiveTouch() {
    for (TouchPoint& point : g_LiveTouch) point = TouchPoint{};
}

// ---- The message side ----------------------------------------------------------------------------------

void IO_OnKeyDown(int key, bool repeat) {
    const int k = MappedKey(key);
    if (k < 0) return;
    // Must come before currentKey changes. With 65 down and then 66 pressed, previousKey is 65,
    // and releasing 66 makes 65 current again.
    g_Message.previousKey = g_Message.currentKey;
    g_Message.lastKey = g_Message.currentKey = k;
    // Tested before held is set below: a key already down, or an auto-repeat, gives no new press.
    if (!g_Message.held[k] && !repeat) g_Message.pressed[k] = 1;
    g_Message.held[k] = 1;
}

void IO_OnKeyUp(int key) {
    const int k = MappedKey(key);
    if (k < 0) return;
    if (g_Message.currentKey == k) {
        const int p = g_Message.previousKey;
        // Falls back only to a different key that is still down. Auto-repeat of k makes
        // previousKey equal k, and the result is then 0.
        g_Message.currentKey = (p != k && KeyInRange(p) && g_Message.held[p]) ? p : 0;
    }
    g_Message.held[k] = 0;
    // A pending press is left alone, so a key tapped between two transfers reaches the frame as
    // both pressed and released, but not held.
    g_Message.released[k] = 1;
}

void IO_OnCharacter(uint32_t code) {
    // Recorded for every code, including backspace and the control codes that do not enter the
    // text.
    g_Message.lastChar = static_cast<int32_t>(code);
    if (code == kVkBackspace) {
        if (g_Message.text[0] != 0 && g_TextLength > 0) --g_TextLength;
    } else if (code >= 32 && g_TextLength < kKeyboardStringLimit) {
        g_Message.text[g_TextLength++] = code;
    }
    // Ends the text at its new length, which is also how backspace removes a character: "ab" drops
    // to length 1 and entry 1 becomes 0.
    g_Message.text[g_TextLength] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
    if (button < 1 || button > kInputMouseButtons) return;
    g_Message.mouseLastButton = g_Message.mouseButton = button;
    if (!g_Message.mouseHeld[button - 1]) g_Message.mousePressed[button - 1] = 1;
    g_Message.mouseHeld[button - 1] = 1;
    // Button 1 also drives live touch point 0 at once, without waiting for the transfer; its
    // release writes state 0 there.
    if (button == 1) g_LiveTouch[0] = TouchPoint{0x80000003u, x, y};
}

void IO_OnMouseUp(int button, int x, int y) {
    if (button < 1 || button > kInputMouseButtons) return;
    g_Message.mouseButton = 0;
    g_Message.mouseHeld[button - 1] = 0;
    // Drops a press not yet transferred, so a click that begins and ends between two transfers
    // reaches the frame as a release alone, unlike a key or a touch.
    g_Message.mousePressed[button - 1] = 0;
    g_Message.mouseReleased[button - 1] = 1;
    if (button == 1) g_LiveTouch[0] = TouchPoint{0, x, y};
}

void IO_OnMouseMove(int x, int y) {
    // The position of device 0 comes from moves alone. Coordinates passed with a button go to live
    // touch point 0, where the next transfer replaces them with this position.
    g_Message.x = x;
    g_Message.y = y;
}

void IO_OnWheelUp() {
    g_Message.wheelUp = 1;
}

void IO_OnWheelDown() {
    g_Message.wheelDown = 1;
}

namespace {

bool TouchDeviceInRange(int device) {
    return device >= 1 && device < kInputMouseDevices;
}

// Moves the touch devices' message side into the frame side, as the transfer does for device 0.
void CopyTouchDevices() {
    for (int d = 1; d < kInputMouseDevices; ++d) {
        TouchDeviceMessage& m = g_TouchMessage[d];
        const int slot = ButtonSlot(1, d);
        // Held is overwritten at each transfer, while the two edges below are only ever raised, so
        // an edge the frame has not yet cleared survives.
        g_Frame.mouseHeld[slot] = m.held;
        if (m.pressed) {
            g_Frame.mousePressed[slot] = 1;
            g_Frame.mouseLastButton[d] = 1;
        }
        if (m.released) g_Frame.mouseReleased[slot] = 1;
        g_Frame.mouseButton[d] = m.held ? 1 : 0;
        // The window layer's copy is written together with the device position, so both agree
        // after a transfer.
        g_DeviceX[d] = g_WindowSources.mouseX[d] = m.x;
        g_DeviceY[d] = g_WindowSources.mouseY[d] = m.y;
        m.pressed = m.released = 0;
    }
}

} // namespace

void IO_OnTouchDown(int device, int x, int y) {
    if (!TouchDeviceInRange(device)) return;
    TouchDeviceMessage& m = g_TouchMessage[device];
    // A second down without an up between them moves the touch but does not count as a new press.
    if (!m.held) m.pressed = 1;
    m.held = 1;
    m.x = x;
    m.y = y;
}

void IO_OnTouchMove(int device, int x, int y) {
    if (!TouchDeviceInRange(device)) return;
    g_TouchMessage[device].x = x;
    g_TouchMessage[device].y = y;
}

void IO_OnTouchUp(int device, int x, int y) {
    if (!TouchDeviceInRange(device)) return;
    TouchDeviceMessage& m = g_TouchMessage[device];
    m.held = 0;
    // The press stays pending, so a touch that lands and lifts between two transfers still
    // delivers both edges.
    m.released = 1;
    m.x = x;
    m.y = y;
}

void IO_OnActivation() {
    // Without this, a key or button whose release message never arrives would stay held. The typed
    // text and the touch devices are kept.
    IO_ClearKeys();
    IO_ClearMouseDevice(0);
}

void IO_SetShiftPoll(bool (*poll)(int key)) {
    g_ShiftPoll = poll ? poll : NoShiftDown;
}

void IO_SetCursorPoll(void (*poll)(int32_t* x, int32_t* y)) {
    g_CursorPoll = poll;
}

void IO_CopyMessageState() {
    // The first transfer runs backwards first: values already set on the frame side seed the
    // message side, or the copy below would wipe them. Key and button messages that came earlier
    // are overwritten by this, but the mouse position is not.
    if (g_FirstTransfer) {
        g_FirstTransfer = false;
        g_Message.lastChar = g_Frame.lastChar;
        CopyTextToMessage();
        g_Message.lastKey = g_Frame.lastKey;
        g_Message.currentKey = g_Frame.currentKey;
        g_Message.mouseLastButton = g_Frame.mouseLastButton[0];
        g_Message.mouseButton = g_Frame.mouseButton[0];
        for (int i = 0; i < kInputMouseButtons; ++i) {
            g_Message.mouseHeld[i] = g_Frame.mouseHeld[i];
            g_Message.mouseReleased[i] = g_Frame.mouseReleased[i];
            g_Message.mousePressed[i] = g_Frame.mousePressed[i];
        }
        std::memcpy(g_Message.held, g_Frame.held, sizeof g_Frame.held);
        std::memcpy(g_Message.released, g_Frame.released, sizeof g_Frame.released);
        std::memcpy(g_Message.pressed, g_Frame.pressed, sizeof g_Frame.pressed);
        g_Message.wheelUp = g_Frame.wheelUp[0];
        g_Message.wheelDown = g_Frame.wheelDown[0];
    }

    // Without a poll the frame's cursor position keeps its last value.
    if (g_CursorPoll) g_CursorPoll(&g_Frame.cursorX, &g_Frame.cursorY);
    g_Frame.windowMouseX = g_DeviceX[0] = g_LiveTouch[0].x = g_Message.x;
    g_Frame.windowMouseY = g_DeviceY[0] = g_LiveTouch[0].y = g_Message.y;
    // The window layer's mouse positions read the same place.
    g_WindowSources.mouseX[0] = g_DeviceX[0];
    g_WindowSources.mouseY[0] = g_DeviceY[0];

    // The two shift keys follow the poll, not the messages. Edges come from comparing the poll
    // with the frame's held flag, so this must run before held is copied below. If the frame has 0
    // and the poll says down, pressed becomes 1; at the next transfer the frame has 1 and no new
    // press is raised.
    for (const int key : {kVkLeftShift, kVkRightShift}) {
        const bool was = g_Frame.held[key] != 0;
        if (g_ShiftPoll(key)) {
            g_Message.held[key] = 1;
            g_Message.released[key] = 0;
            g_Message.pressed[key] = was ? 0 : 1;
        } else {
            g_Message.held[key] = 0;
            g_Message.pressed[key] = 0;
            g_Message.released[key] = was ? 1 : 0;
        }
    }

    g_Frame.lastChar = g_Message.lastChar;
    std::memcpy(g_Frame.text, g_Message.text, sizeof g_Frame.text);
    g_Frame.lastKey = g_Message.lastKey;
    g_Frame.currentKey = g_Message.currentKey;
    for (int k = 0; k < kInputKeyCount; ++k) {
        g_Frame.held[k] = g_Message.held[k];
        // Raised but not lowered, so a press stays visible if a second transfer runs before the
        // frame's flags are cleared.
        if (g_Message.pressed[k]) g_Frame.pressed[k] = 1;
        if (g_Message.released[k]) g_Frame.released[k] = 1;
    }

    g_Frame.mouseLastButton[0] = g_Message.mouseLastButton;
    g_Frame.mouseButton[0] = g_Message.mouseButton;
    for (int i = 0; i < kInputMouseButtons; ++i) {
        g_Frame.mouseHeld[i] = g_Message.mouseHeld[i];
        if (g_Message.mousePressed[i]) g_Frame.mousePressed[i] = 1;
        if (g_Message.mouseReleased[i]) g_Frame.mouseReleased[i] = 1;
    }
    // Copied outright, unlike the button edges: a wheel step lasts until the next transfer, and
    // several steps between two transfers count as one.
    g_Frame.wheelUp[0] = g_Message.wheelUp;
    g_Frame.wheelDown[0] = g_Message.wheelDown;
    CopyTouchDevices();

    // Must follow the copying, or edges would be lost; without it each edge would be raised again
    // at every transfer.
    std::memset(g_Message.pressed, 0, sizeof g_Message.pressed);
    std::memset(g_Message.released, 0, sizeof g_Message.released);
    std::memset(g_Message.mousePressed, 0, sizeof g_Message.mousePressed);
    std::memset(g_Message.mouseReleased, 0, sizeof g_Message.mouseReleased);
    g_Message.wheelUp = g_Message.wheelDown = 0;
}

// ---- The frame side ------------------------------------------------------------------------------------

bool IO_KeyHeld(int key) {
    return KeyInRange(key) && g_Frame.held[key];
}

bool IO_KeyPressed(int key) {
    return KeyInRange(key) && g_Frame.pressed[key];
}

bool IO_KeyReleased(int key) {
    return KeyInRange(key) && g_Frame.released[key];
}

void IO_SetKeyState(int key, bool held, bool pressed, bool released) {
    if (!KeyInRange(key)) return;
    // Changes the frame side alone. The next transfer puts the message side's held value back,
    // while pressed and released can only be raised by it.
    g_Frame.held[key] = held;
    g_Frame.pressed[key] = pressed;
    g_Frame.released[key] = released;
}

void IO_ClearKeyboard(int key) {
    if (!KeyInRange(key)) return;
    g_Frame.held[key] = g_Frame.pressed[key] = g_Frame.released[key] = 0;
    // Clearing the message side too keeps a pending edge from returning at the next transfer. If
    // the key is still down, its auto-repeat makes it held again but not pressed.
    g_Message.held[key] = g_Message.pressed[key] = g_Message.released[key] = 0;
}

int IO_GetKeyMap(int key) {
    EnsureKeyMap();
    return KeyInRange(key) ? g_KeyMap[key] : key;
}

void IO_SetKeyMap(int key, int mapped) {
    EnsureKeyMap();
    // A mapped key above 255 makes the key unusable (its messages are dropped); a negative one is refused.
    if (KeyInRange(key) && mapped >= 0) g_KeyMap[key] = mapped;
}

void IO_UnsetKeyMap() {
    // Lowering the flag makes EnsureKeyMap write the identity again.
    g_KeyMapReady = false;
    EnsureKeyMap();
}

int IO_GetKeyboardKey() {
    return g_Frame.currentKey;
}

void IO_SetKeyboardKey(int key) {
    // Lasts until the next transfer, which copies the message side's current key over it.
    if (KeyInRange(key)) g_Frame.currentKey = key;
}

int IO_GetKeyboardLastKey() {
    return g_Frame.lastKey;
}

void IO_SetKeyboardLastKey(int key) {
    // Set on both sides so that the transfer does not bring the old key back. The frame's current
    // key keeps its value until that transfer, then becomes 0.
    g_Frame.lastKey = g_Message.lastKey = key;
    g_Message.currentKey = 0;
}

uint32_t IO_GetKeyboardLastChar() {
    return static_cast<uint32_t>(g_Frame.lastChar);
}

void IO_SetKeyboardLastChar(uint32_t code) {
    g_Frame.lastChar = g_Message.lastChar = static_cast<int32_t>(code);
}

const std::string& IO_GetKeyboardString() {
    // The result is a shared buffer that the next call rewrites, so a caller that needs the text
    // for longer must copy it.
    g_TextOut.clear();
    char bytes[4];
    for (int i = 0; i < kKeyboardStringLimit && g_Frame.text[i] != 0; ++i) {
        char* cursor = bytes;
        Utf8_Encode(&cursor, g_Frame.text[i]);
        g_TextOut.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return g_TextOut;
}

void IO_SetKeyboardString(const char* text) {
    int32_t n = 0;
    if (text) {
        const char* p = text;
        // The limit counts code points, not bytes; longer text is cut off there. A null text
        // leaves n at 0 and empties the string.
        while (*p && n < kKeyboardStringLimit) {
            const char* start = p;
            const uint32_t code = Utf8_Decode(&p);
            // Stops when the decoder makes no progress, which would otherwise loop forever.
            if (p == start || code == 0) break;
            g_Frame.text[n++] = code;
        }
    }
    g_Frame.text[n] = 0;
    // Typing continues after the new text only because the length and the message side's copy
    // change with it; otherwise the next transfer would restore the old text.
    g_TextLength = n;
    CopyTextToMessage();
}

int IO_GetMouseButton(int device) {
    return DeviceInRange(device) ? g_Frame.mouseButton[device] : 0;
}

void IO_SetMouseButton(int button, int device) {
    // Button 0 is refused, so this cannot report that no button is down; the next transfer sets
    // the value again from the messages.
    if (button >= 1 && button <= kInputMouseButtons && DeviceInRange(device)) g_Frame.mouseButton[device] = button;
}

int IO_GetMouseLastButton(int device) {
    return DeviceInRange(device) ? g_Frame.mouseLastButton[device] : 0;
}

void IO_SetMouseLastButton(int button, int device) {
    // For device 0 the next transfer overwrites this; for a touch device it stays until a new
    // press.
    if (button >= 1 && button <= kInputMouseButtons && DeviceInRange(device)) g_Frame.mouseLastButton[device] = button;
}

bool IO_MouseButtonHeld(int button, int device) {
    return ButtonInRange(button, device) && g_Frame.mouseHeld[ButtonSlot(button, device)];
}

bool IO_MouseButtonPressed(int button, int device) {
    return ButtonInRange(button, device) && g_Frame.mousePressed[ButtonSlot(button, device)];
}

bool IO_MouseButtonReleased(int button, int device) {
    return ButtonInRange(button, device) && g_Frame.mouseReleased[ButtonSlot(button, device)];
}

void IO_SetMouseButtonState(int button, int device, bool held, bool pressed, bool released) {
    if (!ButtonInRange(button, device)) return;
    const int slot = ButtonSlot(button, device);
    g_Frame.mouseHeld[slot] = held;
    g_Frame.mousePressed[slot] = pressed;
    g_Frame.mouseReleased[slot] = released;
}

void IO_ClearMouse(int button, int device) {
    if (!ButtonInRange(button, device)) return;
    const int slot = ButtonSlot(button, device);
    g_Frame.mouseHeld[slot] = g_Frame.mousePressed[slot] = g_Frame.mouseReleased[slot] = 0;
    // Device 0 alone loses its message state here. A touch that is still down shows as held again
    // after the next transfer.
    if (device == 0) {
        g_Message.mouseHeld[button - 1] = g_Message.mousePressed[button - 1] = g_Message.mouseReleased[button - 1] = 0;
    }
}

bool IO_WheelUp(int device) {
    return DeviceInRange(device) && g_Frame.wheelUp[device];
}

bool IO_WheelDown(int device) {
    return DeviceInRange(device) && g_Frame.wheelDown[device];
}

void IO_SetWheel(bool up, bool down) {
    // Sets device 0 on the frame side only, so the next transfer replaces both flags.
    g_Frame.wheelUp[0] = up;
    g_Frame.wheelDown[0] = down;
}

void IO_ClearKeys() {
    g_Frame.lastKey = g_Frame.currentKey = g_Frame.lastChar = 0;
    // The previous key is not reset, but IO_OnKeyUp returns to it only while it is held, and every
    // held flag is cleared below.
    g_Message.lastKey = g_Message.currentKey = g_Message.lastChar = 0;
    std::memset(g_Frame.held, 0, sizeof g_Frame.held);
    std::memset(g_Frame.released, 0, sizeof g_Frame.released);
    std::memset(g_Frame.pressed, 0, sizeof g_Frame.pressed);
    std::memset(g_Message.held, 0, sizeof g_Message.held);
    std::memset(g_Message.released, 0, sizeof g_Message.released);
    std::memset(g_Message.pressed, 0, sizeof g_Message.pressed);
}

void IO_ClearMouseDevice(int device) {
    if (!DeviceInRange(device)) return;
    ClearMouseDeviceOfFrame(device);
    if (device == 0) ClearMouseOfMessage();
}

void IO_Clear() {
    // A 0 in the first entry is enough to empty the text, as readers stop there. The length must
    // drop with it, or the next character would land behind that 0.
    g_Frame.text[0] = 0;
    g_TextLength = 0;
    CopyTextToMessage();
    IO_ClearKeys();
    IO_ClearMouseDevice(0);
}

// Puts both sides, the positions and the touch points back to their start. The key map and the
// installed polls are kept.
void IO_ResetState() {
    g_Frame = InputFrameState{};
    g_Message = InputMessageState{};
    for (TouchDeviceMessage& m : g_TouchMessage) m = TouchDeviceMessage{};
    g_TextLength = 0;
    // Makes the next transfer seed the message side again, so frame values set after the reset are
    // carried over.
    g_FirstTransfer = true;
    for (int d = 0; d < kInputMouseDevices; ++d) g_DeviceX[d] = g_DeviceY[d] = 0;
    IO_ClearLiveTouch();
    IO_ClearTouchSnapshot();
}
