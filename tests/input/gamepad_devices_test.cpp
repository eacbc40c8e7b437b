// The gamepad slots over SDL's virtual joysticks: the standard controllers' layout in slots 0 to 3 with
// their rumble, the joysticks' raw and mapped layouts in slots 4 to 11, connection events as devices
// come and go, the ninth joystick, -nodirectinput and the game file's gamepad bit.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/input/gamepad_xinput.h"

namespace {

using Events = std::vector<std::pair<std::string, int32_t>>;
// Plays virtual SDL joysticks into the gamepad code and checks what the slots show and which
// events are posted. The fixture loads the controller back end and hooks in recorders; a test then
// attaches devices, calls Start, changes the devices' state and calls Gamepad_Update before
// reading any slot. Controllers land in slots 0 to 3 and other joysticks in slots 4 to 11. Posted
// events and rumble commands collect in the two global lists, which SetUp empties and which tests
// clear between steps to look at one change alone.
Events g_Events;
// Low-frequency speed first, then high-frequency, in the order in which SDL passes them to the
// rumble callback.
std::vector<std::pair<Uint16, Uint16>> g_Rumbles;

void RecordEvent(const char* type, int32_t pad) { g_Events.emplace_back(type, pad); }
// Returning 0 tells SDL that the rumble succeeded. The unused pointer is the descriptor's user
// data, which Attach leaves null.
int RecordRumble(void*, Uint16 low, Uint16 high) {
    g_Rumbles.emplace_back(low, high);
    return 0;
}

// The virtual controller's buttons and axes (SDL's own layout for a virtual game controller).
enum { kA = 0, kB = 1, kStart = 6, kDpUp = 11 };
enum { kLeftX = 0, kLeftY = 1, kRightY = 3, kLeftTrigger = 4 };

// Codes as a game passes them. They are not indices into a slot; the Button and Axis helpers first
// send them through Gamepad_MapButtonCode or Gamepad_MapAxisCode.
constexpr int32_t kFace1 = 32769, kFace3 = 32771, kSelect = 32777, kPadU = 32781;
constexpr int32_t kAxisLH = 32785, kAxisLV = 32786, kAxisRH = 32787, kAxisRV = 32788;

class GamepadDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The header facts are shared by the whole process, so the old value is kept for TearDown.
        // Setting each bit also sets the gamepad bit, without which controllers are ignored.
        m_classifications = GameHeader_Facts().classifications;
        GameHeader_Facts().classifications = ~uint64_t{0};
        g_Settings.noDirectInput = false;
        g_Events.clear();
        g_Rumbles.clear();
        GamepadMapping_FreeAll();
        // Starts from the built-in mappings alone; the mapped joystick test relies on one of their
        // lines.
        GamepadMapping_AddFromText(kGamepadBuiltinMappings, std::strlen(kGamepadBuiltinMappings));
        Gamepad_SetEventPoster(RecordEvent);
        // There is no window in this test, and controllers are read only while the query says it
        // is active.
        XInput_SetActiveWindowQuery([] { return true; });
        // The fixture never calls SDL_Init itself, so SDL's joystick support has to be up after
        // this load for the tests to attach virtual devices.
        XInput_Load();
        ASSERT_TRUE(XInput_IsLoaded()) << SDL_GetError();
    }

    void TearDown() override {
        // The order matters: the slots let go of their devices first, then the test's own handles
        // are closed, then the devices are detached, and the back end is unloaded last because the
        // steps before it still call SDL.
        Gamepad_Shutdown();
        for (SDL_Joystick* j : m_opened) SDL_JoystickClose(j);
        // Counts down because detaching a device shifts the indices of those after it; counting up
        // would skip some.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        XInput_Unload();
        XInput_SetActiveWindowQuery(nullptr);
        Gamepad_SetEventPoster(nullptr);
        GamepadMapping_FreeAll();
        g_Settings.noDirectInput = false;
        GameHeader_Facts().classifications = m_classifications;
    }

    // The window creation's steps.
    static void Start() {
        // A controller that is already attached is reported during these two calls, while a
        // joystick is reported only at its first Gamepad_Update.
        DirectInput_CreateSlots();
        DirectInput_Init();
    }

    // Attaches a virtual device and opens it for the test to drive.
    SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats, Uint16 vendor, Uint16 product,
                         const char* name) {
        // Zeroed so that the callbacks and user data not set below are null.
        SDL_VirtualJoystickDesc desc{};
        // SDL refuses a descriptor whose version it does not know.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        desc.Rumble = RecordRumble;
        // The result is a device index, which can change as devices come and go, so it is used at
        // once to open the device; the handle is what the test keeps.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        m_opened.push_back(joystick);
        return joystick;
    }
    // The game controller type with 6 axes and 15 buttons matches SDL's standard layout, so SDL
    // maps the device by itself and it goes to a controller slot.
    SDL_Joystick* AttachController(const char* name = "Virtual Pad") {
        return Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, 0, 0, name);
    }
    // The unknown type keeps SDL from treating the device as a game controller by its type. Note
    // the order of the defaults: buttons come before axes here, but after them in Attach.
    SDL_Joystick* AttachStick(Uint16 vendor, Uint16 product, const char* name, int buttons = 12, int axes = 3,
                              int hats = 1) {
        return Attach(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats, vendor, product, name);
    }
    // Unplugs a device in the middle of a test. The instance id is read first because the handle
    // is invalid once closed, and it then finds the device again whatever index it has by now.
    // Removing the handle from the list keeps TearDown from closing it twice.
    void Detach(SDL_Joystick* joystick) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        m_opened.erase(std::find(m_opened.begin(), m_opened.end(), joystick));
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickUpdate();
    }

    // On a missing slot this records a failure and returns an empty stand-by pad, so the test can
    // go on without a null dereference. The pad is static because a reference to it leaves the
    // function.
    static Gamepad& Pad(int32_t slot) {
        Gamepad* pad = Gamepad_Get(slot);
        EXPECT_NE(pad, nullptr) << slot;
        static Gamepad s_none(0, 0);
        return pad ? *pad : s_none;
    }
    static float Button(int32_t slot, int32_t code) {
        return Pad(slot).ButtonValue(Gamepad_MapButtonCode(slot, code));
    }
    static float Axis(int32_t slot, int32_t code) { return Pad(slot).AxisValue(Gamepad_MapAxisCode(slot, code)); }

private:
    uint64_t m_classifications = 0;
    // Handles the test has to close: Attach adds them, Detach takes them out, and TearDown closes
    // the rest.
    std::vector<SDL_Joystick*> m_opened;
};

TEST_F(GamepadDevicesTest, ControllersFillSlotsZeroToThreeInTheStandardLayout) {
    SDL_Joystick* pad = AttachController();
    Start();
    // Four controller slots and eight joystick slots.
    EXPECT_EQ(Gamepad_GetCount(), 12);
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 0}}));
    EXPECT_STREQ(Pad(0).GetDescription(), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Pad(0).GetGuid(), "");
    EXPECT_EQ(Pad(0).GetButtonCount(), 16);
    EXPECT_EQ(Pad(0).GetAxisCount(), 4);
    EXPECT_EQ(Pad(0).GetHatCount(), 0);
    // SDL also lists the controller as a joystick, yet it must not show up a second time in a
    // joystick slot.
    for (int32_t slot = 4; slot < 12; ++slot) EXPECT_FALSE(Pad(slot).IsConnected()) << slot;

    SDL_JoystickSetVirtualButton(pad, kA, 1);
    SDL_JoystickSetVirtualButton(pad, kDpUp, 1);
    SDL_JoystickSetVirtualButton(pad, kStart, 1);
    SDL_JoystickSetVirtualAxis(pad, kLeftTrigger, 32767);
    SDL_JoystickSetVirtualAxis(pad, kLeftX, -32768);
    SDL_JoystickSetVirtualAxis(pad, kLeftY, -32768); // fully up
    SDL_JoystickSetVirtualAxis(pad, kRightY, 32767); // fully down
    // SDL applies the virtual values only when it next updates its joysticks, so nothing set above
    // is visible before this read.
    Gamepad_Update();

    // Small numbers are used directly as button indices, and for a controller they are the bit
    // positions in XInput's button word: 0 is D-pad up, 4 Start, 12 A and 13 B. The left trigger
    // is index 10, where a full pull reads 255/256, just short of 1.
    const struct {
        int32_t code;
        float value;
    } buttons[] = {
        {kFace1, 1.0f}, {12, 1.0f}, {13, 0.0f}, {0, 1.0f}, {kPadU, 1.0f}, {4, 1.0f},
        {32775, 255.0f / 256.0f}, {10, 255.0f / 256.0f}, {kAxisLH, 1.0f}, // gp_axislh tests button 0
    };
    for (const auto& b : buttons) EXPECT_FLOAT_EQ(Button(0, b.code), b.value) << b.code;
    EXPECT_TRUE(Pad(0).ButtonPressed(12));
    EXPECT_FLOAT_EQ(Pad(0).AxisValue(0), -1.0f);
    // SDL gives -32768 for fully up. Turned round that would be 32768, which a signed 16-bit value
    // cannot hold, so the result stops at 32767.
    EXPECT_FLOAT_EQ(Pad(0).AxisValue(1), 32767.0f / 32768.0f); // positive is up
    // Asked for by its vertical code, an axis has the opposite sign to the raw one, so down is
    // positive: the right stick pushed down reads 32767/32768 below.
    EXPECT_FLOAT_EQ(Axis(0, kAxisLV), -32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(Axis(0, kAxisRV), 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(Axis(0, kAxisRH), 0.0f);
    EXPECT_FLOAT_EQ(Axis(0, kFace1), -1.0f); // other constants read axis 0 as an axis
    EXPECT_EQ(Gamepad_MapAxisCode(0, kFace1), 0);
    // A number past the known codes falls back to button 0, while one below them, such as -5,
    // passes through unchanged.
    EXPECT_EQ(Gamepad_MapButtonCode(0, 40000), 0);
    EXPECT_EQ(Gamepad_MapButtonCode(0, -5), -5);

    SDL_JoystickSetVirtualButton(pad, kA, 0);
    Gamepad_Update();
    // The release edge comes from comparing two reads, so it needs the earlier read in which the
    // button was down.
    EXPECT_TRUE(Pad(0).ButtonReleased(12));
}

// The speeds are sent at every read; SDL passes a change on to the device.
TEST_F(GamepadDevicesTest, MotorSpeedsGoToTheControllersRumble) {
    AttachController();
    Start();
    Pad(0).SetVibration(0.5f, 2.0f);
    Gamepad_Update();
    Gamepad_Update();
    Pad(0).SetVibration(0.0f, 0.25f);
    Gamepad_Update();
    // Speeds are clamped to 1 and scaled by 65535, dropping the fraction: 0.5 gives 32767, 2.0
    // gives 65535 and 0.25 gives 16383. Three updates leave two entries because the second repeats
    // the same speeds.
    EXPECT_EQ(g_Rumbles, (std::vector<std::pair<Uint16, Uint16>>{{32767, 65535}, {0, 16383}}));
}

TEST_F(GamepadDevicesTest, ControllersAreReadOnlyWhileTheWindowIsActive) {
    SDL_Joystick* pad = AttachController();
    Start();
    SDL_JoystickSetVirtualButton(pad, kB, 1);
    // This read, with the window still active, is the state that the slot must hold on to below.
    Gamepad_Update();
    XInput_SetActiveWindowQuery([] { return false; });
    SDL_JoystickSetVirtualButton(pad, kB, 0);
    Gamepad_Update();
    // A further real read would clear the pressed edge even if the button were still down, so the
    // edge surviving two updates shows that the slot was not touched.
    Gamepad_Update();
    EXPECT_FLOAT_EQ(Button(0, 13), 1.0f);
    EXPECT_TRUE(Pad(0).ButtonPressed(13)); // the last read's edge stays
}

TEST_F(GamepadDevicesTest, GamesThatDoNotUseGamepadsNeverSeeControllers) {
    // Clears only bit 2, the value 4, which marks a game as using gamepads. It has to happen
    // before Start looks for devices.
    GameHeader_Facts().classifications = ~uint64_t{4};
    AttachController();
    Start();
    XInput_ScanDevices();
    Gamepad_Update();
    EXPECT_FALSE(Pad(0).IsConnected());
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(GamepadDevicesTest, AJoystickWithoutAMappingShowsItsRawLayout) {
    SDL_Joystick* stick = AttachStick(0x1234, 0x5678, "Stick");
    AttachStick(0x045E, 0x028E, "Known standard controller"); // never a joystick slot's
    Start();
    // The vendor and product numbers lead with their low bytes first: 0x1234 becomes 3412 and
    // 0x5678 becomes 7856. The rest is the same for the other devices in these tests.
    EXPECT_EQ(Pad(4).GetGuid(), "34127856000000000000504944564944");
    EXPECT_STREQ(Pad(4).GetDescription(), "Stick");
    EXPECT_FALSE(Pad(4).HasMapping());
    EXPECT_TRUE(g_Events.empty()); // connected at its first read

    SDL_JoystickSetVirtualButton(stick, 0, 1);
    SDL_JoystickSetVirtualButton(stick, 11, 1);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualAxis(stick, 2, -32768);
    SDL_JoystickSetVirtualAxis(stick, 0, 16384);
    Gamepad_Update();
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 4}}));
    EXPECT_EQ(Pad(4).GetButtonCount(), 12);
    EXPECT_EQ(Pad(4).GetAxisCount(), 3);
    EXPECT_EQ(Pad(4).GetHatCount(), 1);
    // Without a mapping, a button code counts raw buttons from 32769: that code is button 0, and
    // 32780 is button 11.
    EXPECT_FLOAT_EQ(Button(4, kFace1), 1.0f);
    EXPECT_FLOAT_EQ(Button(4, 32780), 1.0f); // gp_stickr: raw button 11
    // A diagonal sets both direction bits of the hat at once.
    EXPECT_EQ(Pad(4).HatValue(0), kHatUp | kHatRight);
    EXPECT_FLOAT_EQ(Axis(4, kAxisRH), -1.0f);
    // Axis values are divided by 32768, so 16384 reads as 0.5.
    EXPECT_FLOAT_EQ(Axis(4, kAxisLH), 0.5f);
    // The second device attached above is a known standard controller, so it takes no joystick
    // slot.
    EXPECT_FALSE(Pad(5).IsConnected());
}

TEST_F(GamepadDevicesTest, AMappedJoystickShowsTheStandardLayout) {
    // Acme's built-in line: a b x y are buttons 0 to 3, the D-pad hat 0, the sticks axes 0, 1, 3, 2.
    SDL_Joystick* stick = AttachStick(0x0E8F, 0x0012, "Raw name", 14, 5, 1);
    Start();
    EXPECT_EQ(Pad(4).GetGuid(), "8f0e1200000000000000504944564944");
    EXPECT_STREQ(Pad(4).GetDescription(), "Acme");
    ASSERT_TRUE(Pad(4).HasMapping());

    SDL_JoystickSetVirtualButton(stick, 2, 1);  // x
    SDL_JoystickSetVirtualButton(stick, 8, 1);  // back
    SDL_JoystickSetVirtualButton(stick, 13, 1); // not in the mapping
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualAxis(stick, 3, 32767);  // rightx
    SDL_JoystickSetVirtualAxis(stick, 4, -32768); // not in the mapping
    Gamepad_Update();
    // The 17 standard buttons come first, followed by the raw ones the mapping does not use. Of
    // the 14 here, 12 and 13 are left over and become 17 and 18. Axes work the same way: four
    // standard ones, then raw axis 4 as index 4.
    EXPECT_EQ(Pad(4).GetButtonCount(), 17 + 2);
    EXPECT_EQ(Pad(4).GetAxisCount(), 4 + 1);
    EXPECT_EQ(Pad(4).GetHatCount(), 0);
    const struct {
        int32_t code;
        float value;
    } buttons[] = {{kFace1, 0.0f}, {kFace3, 1.0f}, {kPadU, 1.0f}, {32782, 0.0f}, {kSelect, 0.0f},
                   {16, 1.0f},     {17, 0.0f},     {18, 1.0f}};
    for (const auto& b : buttons) EXPECT_FLOAT_EQ(Button(4, b.code), b.value) << b.code;
    EXPECT_FLOAT_EQ(Axis(4, kAxisRH), 1.0f);
    EXPECT_FLOAT_EQ(Pad(4).AxisValue(4), -1.0f);
    // The hat is held up, but the mapping has used it for the D-pad, so it shows as a button and
    // no longer as a hat.
    EXPECT_EQ(Pad(4).HatValue(0), 0);

    // A mapping tested on the slot takes over at the next read: a is raw button 13 now.
    Pad(4).TestMapping("x,Tested,a:b13,leftx:h0.1,");
    Gamepad_Update();
    EXPECT_FLOAT_EQ(Button(4, kFace1), 1.0f);
    // Hat 0 is still held up from before, and h0.1 names its up direction, so the left stick's
    // horizontal axis reads full.
    EXPECT_FLOAT_EQ(Axis(4, kAxisLH), 1.0f);
    // The tested mapping uses just one of the 14 raw buttons, so 13 follow the standard ones.
    EXPECT_EQ(Pad(4).GetButtonCount(), 17 + 13);
}

TEST_F(GamepadDevicesTest, DevicesComingAndGoingPostDiscoveredAndLost) {
    Start();
    EXPECT_TRUE(g_Events.empty());
    SDL_Joystick* pad = AttachController();
    // Each back end looks for its own kind of device: this scan finds the controller, and the
    // DirectInput scan below finds the joystick.
    XInput_ScanDevices();
    SDL_Joystick* stick = AttachStick(0x1111, 0x2222, "Stick");
    DirectInput_ScanDevices();
    Gamepad_Update();
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 0}, {"gamepad discovered", 4}}));
    EXPECT_EQ(Pad(4).GetGuid(), "11112222000000000000504944564944");

    g_Events.clear();
    Detach(pad);
    Gamepad_Update(); // the frame's read finds the controller gone
    EXPECT_EQ(g_Events, (Events{{"gamepad lost", 0}}));
    EXPECT_STREQ(Pad(0).GetDescription(), "");

    g_Events.clear();
    Detach(stick);
    // For a joystick the scan itself posts the loss; no Gamepad_Update is needed, unlike for the
    // controller above.
    DirectInput_ScanDevices();
    EXPECT_EQ(g_Events, (Events{{"gamepad lost", 4}}));
    EXPECT_STREQ(Pad(4).GetDescription(), "");
    EXPECT_EQ(Pad(4).GetGuid(), "11112222000000000000504944564944"); // kept until the slot is given again

    // The slot given back is the next one taken.
    g_Events.clear();
    AttachStick(0x3333, 0x4444, "Another");
    DirectInput_ScanDevices();
    Gamepad_Update();
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 4}}));
    EXPECT_EQ(Pad(4).GetGuid(), "33334444000000000000504944564944");

    g_Events.clear();
    // Posts the event again for the pads connected now. Slot 0 was lost earlier and stays out.
    Gamepad_PostDiscovered();
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 4}}));
}

TEST_F(GamepadDevicesTest, ANinthJoystickGetsNoSlot) {
    // Each stick gets its own vendor number and so its own GUID, which lets the comparison below
    // notice a slot that changed hands.
    for (Uint16 i = 0; i < 8; ++i) AttachStick(static_cast<Uint16>(0x100 + i), 1, "Stick");
    Start();
    Gamepad_Update();
    ASSERT_EQ(g_Events.size(), 8u);
    std::vector<std::string> guids;
    for (int32_t slot = 4; slot < 12; ++slot) guids.push_back(Pad(slot).GetGuid());

    g_Events.clear();
    AttachStick(0x999, 1, "Ninth");
    DirectInput_ScanDevices();
    Gamepad_Update();
    EXPECT_TRUE(g_Events.empty());
    for (int32_t slot = 4; slot < 12; ++slot) {
        // With the eight slots taken, the newcomer must neither push out a device nor post an
        // event.
        EXPECT_EQ(Pad(slot).GetGuid(), guids[static_cast<size_t>(slot - 4)]) << slot;
        EXPECT_STRNE(Pad(slot).GetDescription(), "Ninth") << slot;
    }
}

TEST_F(GamepadDevicesTest, WithoutTheJoystickBackEndOnlyTheFourControllerSlotsExist) {
    g_Settings.noDirectInput = true;
    AttachStick(0x1234, 0x5678, "Stick");
    AttachController();
    // Init is called directly rather than through Start, to see its result: with the setting on it
    // gives -1. The attached stick then gets no slot and no event, while the controller still
    // appears in slot 0.
    EXPECT_EQ(DirectInput_Init(), -1);
    Gamepad_Update();
    EXPECT_EQ(Gamepad_GetCount(), 4);
    EXPECT_EQ(g_Events, (Events{{"gamepad discovered", 0}}));
}

} // namespace
