// A device plugged in or out reaches the window as a device change: the gamepads are scanned again,
// the standard controllers' slots and (unless -nodirectinput) the joysticks' slots.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/settings.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_xinput.h"
#include "engine/platform/window_messages.h"

namespace {

// Events in the order they were posted. The tests compare the whole list, so an unexpected extra
// event fails them too.
std::vector<std::pair<std::string, int32_t>> g_Events;
void RecordEvent(const char* type, int32_t pad) { g_Events.emplace_back(type, pad); }

class GamepadDeviceChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Settings.noDirectInput = false;
        g_Events.clear();
        Gamepad_SetEventPoster(RecordEvent);
        // Reports an active window at all times, so the tests do not depend on real window focus.
        XInput_SetActiveWindowQuery([] { return true; });
        XInput_Load();
        ASSERT_TRUE(XInput_IsLoaded()) << SDL_GetError();
        DirectInput_CreateSlots();
        DirectInput_Init();
    }
    void TearDown() override {
        g_Settings.noDirectInput = false;
        Gamepad_Shutdown();
        // Goes from the last index down because detaching a device shifts the later ones: with
        // sticks at 0 and 1, removing 0 first would move the other to 0 and the loop would miss
        // it. Real devices are left attached.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        XInput_Unload();
        XInput_SetActiveWindowQuery(nullptr);
        Gamepad_SetEventPoster(nullptr);
    }
    static void DeviceChange(uint32_t type) {
        // Only the type is filled in, and the event goes straight to the window's handler without
        // passing through SDL's queue.
        SDL_Event event{};
        event.type = type;
        Window_HandleEvent(event);
    }
    static void AttachStick(Uint16 vendor) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // Not declared as a game controller, so that the stick is left to the joystick slots.
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.vendor_id = vendor;
        desc.product_id = 1;
        desc.name = "Stick";
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
    }
};

TEST_F(GamepadDeviceChangeTest, PluggingInAndOutScansBothKindsOfSlot) {
    ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0), 0) << SDL_GetError();
    AttachStick(0x0102);
    DeviceChange(SDL_JOYDEVICEADDED);
    EXPECT_EQ(g_Events, (decltype(g_Events){{"gamepad discovered", 0}}));
    // The joystick lands in slot 4. Its GUID starts with the vendor's bytes swapped, 0x0102 as
    // 0201, then product 1 as 0100.
    EXPECT_EQ(Gamepad_Get(4)->GetGuid(), "02010100000000000000504944564944");

    g_Events.clear();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    DeviceChange(SDL_JOYDEVICEREMOVED);
    EXPECT_EQ(g_Events, (decltype(g_Events){{"gamepad lost", 0}}));
    // The slot object outlives the device and only its description becomes empty.
    EXPECT_STREQ(Gamepad_Get(4)->GetDescription(), "");
}

TEST_F(GamepadDeviceChangeTest, WithoutTheJoystickBackEndOnlyControllersAreScanned) {
    // Set after SetUp has already created the slots, so the scan itself has to honour the setting.
    g_Settings.noDirectInput = true;
    AttachStick(0x0304);
    DeviceChange(SDL_JOYDEVICEADDED);
    EXPECT_EQ(Gamepad_Get(4)->GetGuid(), "");
}

} // namespace
