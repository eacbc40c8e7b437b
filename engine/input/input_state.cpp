#include "engine/input/input_state.h"

#include "engine/base/utf8.h"

namespace {

struct KeyState {
    bool held = false, pressed = false, released = false;
};

KeyState g_Keys[kInputKeyCount];
int g_KeyMap[kInputKeyCount];
bool g_KeyMapReady = false;
int g_KeyboardKey = 0;
int g_KeyboardLastKey = 0;
uint32_t g_KeyboardLastChar = 0;
std::string g_KeyboardString;
int g_MouseButton[kInputMouseDevices] = {};
int g_MouseLastButton[kInputMouseDevices] = {};
KeyState g_MouseButtons[kInputMouseDevices][4];
bool g_WheelUp = false, g_WheelDown = false;

bool KeyInRange(int key) {
    return key >= 0 && key < kInputKeyCount;
}

bool ButtonInRange(int button, int device) {
    return button >= 1 && button <= 3 && device >= 0 && device < kInputMouseDevices;
}

void EnsureKeyMap() {
    if (g_KeyMapReady) return;
    for (int i = 0; i < kInputKeyCount; ++i) g_KeyMap[i] = i;
    g_KeyMapReady = true;
}

} // namespace

bool IO_KeyHeld(int key) {
    return KeyInRange(key) && g_Keys[key].held;
}

bool IO_KeyPressed(int key) {
    return KeyInRange(key) && g_Keys[key].pressed;
}

bool IO_KeyReleased(int key) {
    return KeyInRange(key) && g_Keys[key].released;
}

void IO_SetKeyState(int key, bool held, bool pressed, bool released) {
    if (KeyInRange(key)) g_Keys[key] = KeyState{held, pressed, released};
}

void IO_ClearKeyboard(int key) {
    if (KeyInRange(key)) g_Keys[key] = KeyState{};
}

int IO_GetKeyMap(int key) {
    EnsureKeyMap();
    return KeyInRange(key) ? g_KeyMap[key] : key;
}

void IO_SetKeyMap(int key, int mapped) {
    EnsureKeyMap();
    if (KeyInRange(key) && KeyInRange(mapped)) g_KeyMap[key] = mapped;
}

void IO_UnsetKeyMap() {
    g_KeyMapReady = false;
    EnsureKeyMap();
}

int IO_GetKeyboardKey() {
    return g_KeyboardKey;
}

void IO_SetKeyboardKey(int key) {
    if (KeyInRange(key)) g_KeyboardKey = key;
}

int IO_GetKeyboardLastKey() {
    return g_KeyboardLastKey;
}

void IO_SetKeyboardLastKey(int key) {
    if (KeyInRange(key)) g_KeyboardLastKey = key;
}

uint32_t IO_GetKeyboardLastChar() {
    return g_KeyboardLastChar;
}

void IO_SetKeyboardLastChar(uint32_t code) {
    g_KeyboardLastChar = code;
}

const std::string& IO_GetKeyboardString() {
    return g_KeyboardString;
}

void IO_SetKeyboardString(const char* text) {
    g_KeyboardString.clear();
    if (!text) return;
    const char* p = text;
    for (int kept = 0; *p && kept < kKeyboardStringLimit; ++kept) {
        const char* start = p;
        Utf8_Decode(&p);
        if (p == start) break;
        g_KeyboardString.append(start, static_cast<size_t>(p - start));
    }
}

int IO_GetMouseButton(int device) {
    return device >= 0 && device < kInputMouseDevices ? g_MouseButton[device] : 0;
}

void IO_SetMouseButton(int button, int device) {
    if (button >= 0 && button <= 3 && device >= 0 && device < kInputMouseDevices) g_MouseButton[device] = button;
}

int IO_GetMouseLastButton(int device) {
    return device >= 0 && device < kInputMouseDevices ? g_MouseLastButton[device] : 0;
}

void IO_SetMouseLastButton(int button, int device) {
    if (button >= 0 && button <= 3 && device >= 0 && device < kInputMouseDevices) g_MouseLastButton[device] = button;
}

bool IO_MouseButtonHeld(int button, int device) {
    return ButtonInRange(button, device) && g_MouseButtons[device][button].held;
}

bool IO_MouseButtonPressed(int button, int device) {
    return ButtonInRange(button, device) && g_MouseButtons[device][button].pressed;
}

bool IO_MouseButtonReleased(int button, int device) {
    return ButtonInRange(button, device) && g_MouseButtons[device][button].released;
}

void IO_SetMouseButtonState(int button, int device, bool held, bool pressed, bool released) {
    if (ButtonInRange(button, device)) g_MouseButtons[device][button] = KeyState{held, pressed, released};
}

void IO_ClearMouse(int button, int device) {
    if (ButtonInRange(button, device)) g_MouseButtons[device][button] = KeyState{};
}

bool IO_WheelUp(int device) {
    return device == 0 && g_WheelUp;
}

bool IO_WheelDown(int device) {
    return device == 0 && g_WheelDown;
}

void IO_SetWheel(bool up, bool down) {
    g_WheelUp = up;
    g_WheelDown = down;
}

void IO_ResetState() {
    for (KeyState& key : g_Keys) key = KeyState{};
    g_KeyboardKey = g_KeyboardLastKey = 0;
    g_KeyboardLastChar = 0;
    g_KeyboardString.clear();
    for (int d = 0; d < kInputMouseDevices; ++d) {
        g_MouseButton[d] = g_MouseLastButton[d] = 0;
        for (KeyState& b : g_MouseButtons[d]) b = KeyState{};
    }
    g_WheelUp = g_WheelDown = false;
}
