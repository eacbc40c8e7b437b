/*
 * Turns one frame's input state into object events. Each event goes out in a dispatch pass that
 * takes a fresh stamp from the frame loop's pass counter, copies the object list and visits the
 * instances that are neither deleted, deactivated nor newer than the stamp. Run_MouseEvents has to
 * take the room position before its passes, because the at-mouse passes and the enter/leave test
 * share g_MouseX and g_MouseY. Joystick events depend on a decision made at the first poll and
 * kept until InputEvents_Reset.
 */
#include "engine/world/input_events.h"

#include <vector>

#include "engine/base/settings.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/input/gestures.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_xinput.h"
#include "engine/input/input_state.h"
#include "engine/input/legacy_joystick.h"
#include "engine/platform/window_messages.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_collision.h"
#include "engine/world/object_event_lists.h"

namespace {

constexpr int kFirstKeyEvent = 8;
constexpr int kJoystickPresent1 = 0x1;
constexpr int kJoystickPresent2 = 0x2;
constexpr int kJoystickDetect = 0x10000;
// The old joystick interface's dead zone: below 20000 or above 44000 counts as deflected.
constexpr uint32_t kJoystickLow = 20000;
constexpr uint32_t kJoystickHigh = 44000;

MouseRoomPosition g_RoomPosition = nullptr;
int32_t g_MouseX = 0, g_MouseY = 0;
int32_t g_PreviousMouseX = 0, g_PreviousMouseY = 0;
// Starts with just the detect bit, so the first poll that finds joystick handlers also probes for
// devices.
int g_JoystickFlags = kJoystickDetect;
bool g_JoystickUsed = false;
bool g_JoystickDecided = false;

// Calls fn on every own instance of every object listed for (type, subtype) that a pass stamped
// `stamp` may visit.
template <typename Fn> void ForCandidates(int32_t type, int32_t subtype, int64_t stamp, Fn fn) {
    // A copy: a rebuild during a handler must not pull the list away.
    const std::vector<int32_t> objects = ObjectLists_Get(type, subtype);
    for (int32_t object : objects) {
        // The count is read again each round, so the loop keeps to the list's current length when
        // a handler changes it.
        for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
            auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
            if (!instance || (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
            // With stamp 7 the counter already stands at 8, so an instance made by a handler
            // carries 8 or more and waits for a later pass.
            if (instance->creationStamp > stamp) continue;
            fn(instance);
        }
    }
}

void PerformToAll(int32_t type, int32_t subtype) {
    const int64_t stamp = Run_TakePassStamp();
    ForCandidates(type, subtype, stamp, [&](CInstance* i) { Event_PerformOnInstance(i, i, type, subtype); });
}

bool AtMouse(CInstance* instance) {
    return Instance_CollisionPoint(instance, static_cast<float>(g_MouseX), static_cast<float>(g_MouseY), true);
}

// Held or pressed: a click that went down and up between two frames still counts as held once.
bool ButtonDown(int button) { return IO_MouseButtonHeld(button, 0) || IO_MouseButtonPressed(button, 0); }

void ButtonBlock() {
    bool none = true;
    for (int b = 1; b <= 3; ++b) {
        if (!ButtonDown(b)) continue;
        // Buttons 1 to 3 map to consecutive subtypes: button 2 gives 0 + 2 - 1 = 1 at the mouse
        // and 50 + 2 - 1 = 51 to all.
        Event_PerformMouseAtPoint(kMouseLeftButton + b - 1);
        Event_PerformMouseGlobal(kMouseGlobalLeftButton + b - 1);
        none = false;
    }
    if (none) Event_PerformMouseAtPoint(kMouseNoButton);
}

void TakeMouseRoomPosition() {
    // The old position must be saved before the new one overwrites it; after a reset the first
    // frame's previous position is therefore 0, 0.
    g_PreviousMouseX = g_MouseX;
    g_PreviousMouseY = g_MouseY;
    if (g_RoomPosition) {
        g_RoomPosition(&g_MouseX, &g_MouseY);
    } else {
        g_MouseX = IO_DeviceMouseX(0);
        g_MouseY = IO_DeviceMouseY(0);
    }
}

bool JoystickEventsUsed() {
    // Decided once: a joystick handler that is listed after the first poll has no effect until
    // InputEvents_Reset.
    if (!g_JoystickDecided) {
        g_JoystickDecided = true;
        size_t handlers = 0;
        // The gaps at 20, 29, 30 and 35 are subtypes PollJoystick does not raise: directions use
        // the first subtype + 0 to 3, buttons + 5 to 12.
        for (const auto& [first, last] : {std::pair{16, 19}, {21, 28}, {31, 34}, {36, 43}})
            for (int32_t s = first; s <= last; ++s) handlers += ObjectLists_Get(kEventMouse, s).size();
        g_JoystickUsed = handlers > 0;
    }
    return g_JoystickUsed;
}

void PollJoystick(int id, int32_t firstSubtype) {
    LegacyJoystickInfo info;
    if (!LegacyJoystick_Read(id, &info)) return;
    // Each axis is tested on its own, so a diagonal raises two events, while values from 20000 to
    // 44000 inclusive raise none.
    if (info.x < kJoystickLow) Event_PerformJoystick(firstSubtype);
    if (info.x > kJoystickHigh) Event_PerformJoystick(firstSubtype + 1);
    if (info.y < kJoystickLow) Event_PerformJoystick(firstSubtype + 2);
    if (info.y > kJoystickHigh) Event_PerformJoystick(firstSubtype + 3);
    // Button k is bit k - 1. For the first joystick, button 1 gives 16 + 4 + 1 = 21 and button 8
    // gives 28.
    for (int k = 1; k <= 8; ++k)
        if (info.buttons & (1u << (k - 1))) Event_PerformJoystick(firstSubtype + 4 + k);
}

// A joystick plugged in or out: probe again at once, and look for gamepads that came or went.
void OnDeviceChange() {
    // Returns without probing until a poll has found joystick handlers; the detect bit, still set
    // until then, makes that poll probe instead.
    Joystick_Detect();
    XInput_ScanDevices();
    if (!g_Settings.noDirectInput) DirectInput_ScanDevices();
}
// The comma expression makes the call run during static initialisation and gives the otherwise
// unread bool its value.
[[maybe_unused]] const bool s_deviceChangeInstalled = (Window_SetDeviceChangeHandler(OnDeviceChange), true);

} // namespace

void Event_PerformKeyboard(int32_t subtype) { PerformToAll(kEventKeyboard, subtype); }
void Event_PerformKeyPress(int32_t subtype) { PerformToAll(kEventKeyPress, subtype); }
void Event_PerformKeyRelease(int32_t subtype) { PerformToAll(kEventKeyRelease, subtype); }
void Event_PerformMouseGlobal(int32_t subtype) { PerformToAll(kEventMouse, subtype); }
void Event_PerformJoystick(int32_t subtype) { PerformToAll(kEventMouse, subtype); }

void Event_PerformMouseAtPoint(int32_t subtype) {
    const int64_t stamp = Run_TakePassStamp();
    // The hit test runs right before each instance's event, so a handler that moves another
    // instance can change whether that one is hit later in the pass.
    ForCandidates(kEventMouse, subtype, stamp, [&](CInstance* i) {
        if (AtMouse(i)) Event_PerformOnInstance(i, i, kEventMouse, subtype);
    });
}

void Run_KeyboardEvents() {
    bool any = false, anyPress = false, anyRelease = false;
    for (int k = kFirstKeyEvent; k < kInputKeyCount; ++k) {
        const bool pressed = IO_KeyPressed(k);
        // A key reported as pressed but no longer held still gets its keyboard event, ahead of its
        // key press.
        if (IO_KeyHeld(k) || pressed) {
            Event_PerformKeyboard(k);
            any = true;
            if (pressed) {
                Event_PerformKeyPress(k);
                anyPress = true;
            }
        }
        if (IO_KeyReleased(k)) {
            Event_PerformKeyRelease(k);
            anyRelease = true;
        }
    }
    // Exactly one summary pass per event type. Holding key 65 without a new press or release gives
    // keyboard 65 and 1, then key press 0 and key release 0.
    Event_PerformKeyboard(any ? 1 : 0);
    Event_PerformKeyPress(anyPress ? 1 : 0);
    Event_PerformKeyRelease(anyRelease ? 1 : 0);
}

void Run_MouseEvents() {
    const ProfileScope profile(kProfileStage, kProfileMouseEventsStage);
    Gesture_Update();
    TakeMouseRoomPosition();
    // Read once, so the button block runs exactly one time per frame even if a handler switches
    // the mode. A fresh click of button 1 gives subtypes 0, 50, 4, 12, 53, or 4, 12, 53, 0, 50 in
    // version-2 mode.
    const bool versionTwo = Run_IsVersionTwoMode();
    if (!versionTwo) ButtonBlock();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        Event_PerformMouseAtPoint(kMouseLeftPress + b - 1);
        Event_PerformMouseGlobal(kMouseGlobalPress);
        Event_PerformMouseGlobal(kMouseGlobalLeftPress + b - 1);
    }
    if (versionTwo) ButtonBlock();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        Event_PerformMouseAtPoint(kMouseLeftRelease + b - 1);
        Event_PerformMouseGlobal(kMouseGlobalRelease);
        Event_PerformMouseGlobal(kMouseGlobalLeftRelease + b - 1);
    }
    Run_MouseEnterLeave();
    if (IO_WheelUp(0)) Event_PerformMouseGlobal(kMouseWheelUp);
    if (IO_WheelDown(0)) Event_PerformMouseGlobal(kMouseWheelDown);
}

void Run_MouseEnterLeave() {
    // The test: each instance once, even when its object handles both events; instances made since the
    // last pass wait for the next frame.
    const int64_t test = Run_TakePassStamp();
    for (const int32_t subtype : {kMouseEnter, kMouseLeave}) {
        const std::vector<int32_t> objects = ObjectLists_Get(kEventMouse, subtype);
        for (int32_t object : objects) {
            for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
                auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
                if (!instance || (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
                if (instance->creationStamp >= test) continue;
                // Marks the instance as tested: an object listed for both events comes up again
                // under leave, where the stamp equals test and is skipped. A second test would
                // compare the new state with itself and wipe the change bits. The stamp stays
                // below those of the two passes that follow, so they still visit the instance.
                instance->creationStamp = test;
                const uint16_t now = AtMouse(instance) ? kMouseOverInside : kMouseOverOutside;
                // The XOR keeps the bits that differ. From outside (2) to inside (1): 2 ^ 1 = 3,
                // stored as 3 << 2 | 1 = 13. Without a move the change bits are 0.
                const uint16_t changed = static_cast<uint16_t>((instance->mouseOverState & 3) ^ now);
                instance->mouseOverState = static_cast<uint16_t>(changed << 2 | now);
            }
        }
    }
    const int64_t enter = Run_TakePassStamp();
    ForCandidates(kEventMouse, kMouseEnter, enter, [&](CInstance* i) {
        // Needs bit 0 (inside now) and bit 2 (changed): 13 & 5 = 5 passes. Both event passes use
        // the stored result, so an enter handler that moves an instance does not alter who gets
        // leave.
        if ((i->mouseOverState & 0x5) == 0x5) Event_PerformOnInstance(i, i, kEventMouse, kMouseEnter);
    });
    const int64_t leave = Run_TakePassStamp();
    ForCandidates(kEventMouse, kMouseLeave, leave, [&](CInstance* i) {
        // Needs bit 1 (outside now) and bit 3 (changed). From inside to outside 1 ^ 2 = 3 is
        // stored as 3 << 2 | 2 = 14, and 14 & 10 = 10.
        if ((i->mouseOverState & 0xA) == 0xA) Event_PerformOnInstance(i, i, kEventMouse, kMouseLeave);
    });
}

void Joystick_Poll() {
    if (g_Settings.noDirectInput) return;
    // Has to come before the probe below, since Joystick_Detect returns early until this decision
    // is made.
    if (!JoystickEventsUsed()) return;
    if (g_JoystickFlags & kJoystickDetect) {
        // Dropping the bit makes this probe run once per reset and leaves only presence bits for
        // the zero test below. Later changes arrive through OnDeviceChange.
        g_JoystickFlags &= ~kJoystickDetect;
        Joystick_Detect();
    }
    if (g_JoystickFlags == 0) return;
    if (g_JoystickFlags & kJoystickPresent1) PollJoystick(0, kJoystick1Left);
    if (g_JoystickFlags & kJoystickPresent2) PollJoystick(1, kJoystick2Left);
}

void Joystick_Detect() {
    if (!g_JoystickDecided || !g_JoystickUsed) return;
    for (const auto& [id, bit] : {std::pair{0, kJoystickPresent1}, {1, kJoystickPresent2}}) {
        if (LegacyJoystick_Probe(id)) {
            g_JoystickFlags |= bit;
        } else {
            // Clearing the bit stops the polling of a joystick that has been unplugged.
            g_JoystickFlags &= ~bit;
        }
    }
}

void InputEvents_SetMouseRoomPosition(MouseRoomPosition position) { g_RoomPosition = position; }
int32_t InputEvents_MouseRoomX() { return g_MouseX; }
int32_t InputEvents_MouseRoomY() { return g_MouseY; }
int32_t InputEvents_PreviousMouseRoomX() { return g_PreviousMouseX; }
int32_t InputEvents_PreviousMouseRoomY() { return g_PreviousMouseY; }

// The installed room-position source stays in place; only the values taken from it and the
// joystick state are reset.
void InputEvents_Reset() {
    g_MouseX = g_MouseY = g_PreviousMouseX = g_PreviousMouseY = 0;
    g_JoystickFlags = kJoystickDetect;
    g_JoystickUsed = false;
    g_JoystickDecided = false;
    LegacyJoystick_Close();
}
