// The gamepad built-ins: their registration order, the slot check with each built-in's default, the
// threshold and dead-zone ranges, mappings by slot and in the database, options, the missing-support
// warning, reads of a virtual controller, and the connection events' maps.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/settings.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/input/gamepad_xinput.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/gamepad_builtins.h"
#include "tests/library/async_events_support.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;

// The two mapping lines must match the output of gamepad_get_hardware_mappings byte for byte,
// trailing comma included, because MappingsBySlotAndInTheDatabase compares them with the end of
// that text. In SDL's notation a:b0 binds the a button to joystick button 0, leftx:a0 binds to
// axis 0, and dpup:h0.1 to hat 0 with mask 1.
constexpr const char* kAcme = "8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,y:b3,"
                              "leftshoulder:b4,rightshoulder:b6,lefttrigger:b5,righttrigger:b7,start:b9,"
                              "leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
                              "leftx:a0,lefty:a1,rightx:a3,righty:a2,back:b8,";
constexpr const char* kDualShock4 = "4c05c405000000000000504944564944,Sony DualShock 4,platform:Windows,a:b1,b:b2,"
                                    "x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:a3,righttrigger:a4,"
                                    "guide:b12,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,"
                                    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a5,back:b13,";

class GamepadBuiltinsTest : public ::testing::Test {
protected:
    // Clearing the function table before registering lets the registration test read the entries
    // from index 0 and find the gamepad family alone. No slots exist yet: a test that needs them
    // calls MakeSlots or creates them itself.
    void SetUp() override {
        g_Settings.noDirectInput = false;
        GamepadMapping_FreeAll();
        Code_Function_FreeAll();
        DS_FreeAll();
        Gamepad_RegisterFunctions();
    }
    // The slots, the mappings, the function table and the settings are process-wide, so whatever a
    // test changes has to be undone here. The noDirectInput flag, for example, is raised by one
    // test and would otherwise change the slot count seen by later ones.
    void TearDown() override {
        Gamepad_Shutdown();
        XInput_Unload();
        GamepadMapping_FreeAll();
        Code_Function_FreeAll();
        DS_FreeAll();
        g_Settings.noDirectInput = false;
    }

    // The slots as the window makes them, without reading devices.
    static void MakeSlots(int32_t joystickSlots = kDInputSlots) {
        // The total depends on the argument: the default gives 12 slots, and 0 together with
        // noDirectInput gives 4.
        DirectInput_CreateSlots();
        Gamepad_Init(joystickSlots);
    }

    // Insists on a real result, so a built-in that returns a boolean or undefined fails even if
    // its value would compare equal. The expectation cannot stop a function that returns a value,
    // so a number no test expects is handed back and the caller's comparison fails as well.
    static double Num(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = CallArgs(name, args);
        EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345.0;
    }
    // A result of the wrong kind comes back as a marker text, which then shows up in the failed
    // comparison. The text is copied into the returned std::string before the owned value goes out
    // of scope.
    static std::string Str(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = CallArgs(name, args);
        if (r.v.Kind() != VALUE_STRING) return "<not a string>";
        const char* text = RValue_GetCString(r.get());
        return text ? text : "";
    }
};

// Position, name and argument count are all compared, so inserting a built-in in the middle or
// swapping two of them fails here even when the set of names is unchanged. Both spellings of the
// colour setter are separate entries.
TEST_F(GamepadBuiltinsTest, RegistrationOrderIsPinned) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"gamepad_is_supported", 0},
        {"gamepad_get_device_count", 0},
        {"gamepad_is_connected", 1},
        {"gamepad_get_description", 1},
        {"gamepad_get_button_threshold", 1},
        {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1},
        {"gamepad_set_axis_deadzone", 2},
        {"gamepad_button_count", 1},
        {"gamepad_button_check", 2},
        {"gamepad_button_check_pressed", 2},
        {"gamepad_button_check_released", 2},
        {"gamepad_button_value", 2},
        {"gamepad_axis_count", 1},
        {"gamepad_axis_value", 2},
        {"gamepad_hat_value", 2},
        {"gamepad_hat_count", 1},
        {"gamepad_remove_mapping", 1},
        {"gamepad_test_mapping", 2},
        {"gamepad_get_mapping", 1},
        {"gamepad_get_guid", 1},
        {"gamepad_set_vibration", 3},
        {"gamepad_add_hardware_mapping_from_string", 1},
        {"gamepad_add_hardware_mapping_from_file", 1},
        {"gamepad_get_hardware_mappings", 0},
        {"gamepad_set_color", 2},
        {"gamepad_set_colour", 2},
        {"gamepad_set_option", 3},
        {"gamepad_get_option", 2},
    };
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

TEST_F(GamepadBuiltinsTest, SlotsOutsideTheArrayGiveEachBuiltInsDefault) {
    // In the first pass no slot exists, so even 0 and 4 are out of range. In the second there are
    // 12, so the cases are one below the first slot, one past the last (12) and one far beyond.
    for (const bool made : {false, true}) {
        if (made) MakeSlots();
        for (const double slot : made ? std::vector<double>{-1, 12, 99} : std::vector<double>{0, 4}) {
            const std::string label = (made ? "slots, " : "no slots, ") + std::to_string(slot);
            for (const char* name : {"gamepad_is_connected", "gamepad_get_button_threshold", "gamepad_get_axis_deadzone",
                                     "gamepad_button_count", "gamepad_axis_count", "gamepad_hat_count"})
                EXPECT_EQ(Num(name, {slot}), 0.0) << name << " " << label;
            for (const char* name : {"gamepad_button_check", "gamepad_button_check_pressed",
                                     "gamepad_button_check_released", "gamepad_button_value",
                                     "gamepad_axis_value", "gamepad_hat_value", "gamepad_set_color"})
                EXPECT_EQ(Num(name, {slot, 32769}), 0.0) << name << " " << label;
            EXPECT_EQ(Num("gamepad_set_vibration", {slot, 1, 1}), 0.0) << label;
            EXPECT_EQ(Str("gamepad_get_description", {slot}), "") << label;
            // These two answer a bad slot with an explanatory text, whereas the description is
            // simply empty.
            EXPECT_EQ(Str("gamepad_get_mapping", {slot}), "device index out of range") << label;
            EXPECT_EQ(Str("gamepad_get_guid", {slot}), "device index out of range") << label;
            // The slot is checked before the value: 1.5 and -1 raise an error on an existing slot,
            // as the range test shows, but pass silently when the slot itself is out of range.
            EXPECT_EQ(ErrorOfArgs("gamepad_set_axis_deadzone", {slot, 1.5}), "<no error>") << label;
            EXPECT_EQ(ErrorOfArgs("gamepad_set_button_threshold", {slot, -1}), "<no error>") << label;
            // The pair answers with different kinds for a bad slot: setting gives a boolean,
            // getting gives undefined.
            const builtincall::Owned set = CallArgs("gamepad_set_option", {slot, "name", 1});
            EXPECT_EQ(set.v.Kind(), VALUE_BOOL) << label;
            EXPECT_EQ(CallArgs("gamepad_get_option", {slot, "name"}).v.Kind(), VALUE_UNDEFINED) << label;
        }
    }
}

TEST_F(GamepadBuiltinsTest, ThresholdsAndDeadZonesAreRangeChecked) {
    MakeSlots();
    EXPECT_EQ(Num("gamepad_get_device_count", {}), 12.0);
    // Untouched slots start with a threshold of 0.5 and a dead zone of 0, whether the slot is
    // among the first four or beyond them.
    EXPECT_EQ(Num("gamepad_get_button_threshold", {0}), 0.5);
    EXPECT_EQ(Num("gamepad_get_axis_deadzone", {5}), 0.0);
    const struct {
        const char* setter;
        const char* getter;
        const char* error;
    } pairs[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside the accepted range"},
    };
    for (const auto& p : pairs) {
        // Both ends of the range are accepted, 0.0 and 1.0. The value 0.25 comes last because it
        // is what slot 4 must still hold below; it is exact in binary, so strict equality is fine
        // even after a trip through float.
        for (const double value : {0.0, 1.0, 0.25}) {
            EXPECT_EQ(Num(p.setter, {4, value}), 0.0) << p.setter;
            EXPECT_EQ(Num(p.getter, {4}), value) << p.setter;
        }
        // The refused values go to slot 0, just above and just below the range, and slot 4 must
        // keep its 0.25 through the errors.
        for (const double bad : {1.5, -0.01}) EXPECT_EQ(ErrorOfArgs(p.setter, {0, bad}), p.error) << bad;
        EXPECT_EQ(Num(p.getter, {4}), 0.25) << p.setter;
    }
}

TEST_F(GamepadBuiltinsTest, WithoutTheJoystickBackEndThereAreFourSlots) {
    // The flag has to be set before the slots are made. With no joystick slots the valid range is
    // 0 to 3, which makes 4 the first slot refused below.
    g_Settings.noDirectInput = true;
    MakeSlots(0);
    EXPECT_EQ(Num("gamepad_get_device_count", {}), 4.0);
    EXPECT_EQ(Str("gamepad_get_guid", {4}), "device index out of range");
}

TEST_F(GamepadBuiltinsTest, MappingsBySlotAndInTheDatabase) {
    MakeSlots();
    EXPECT_EQ(Str("gamepad_get_guid", {0}), "none");
    EXPECT_EQ(Str("gamepad_get_mapping", {4}), "no mapping");
    // The mapping is parsed and written out again, not echoed. The platform moves to the front,
    // the bindings come out in a fixed order (a, dpup, righty) whatever order they were given in,
    // and the sign and inversion marks are dropped: a:+b0 reads back as a:b0 and righty:-a5~ as
    // righty:a5.
    CallArgs("gamepad_test_mapping", {4, "03000000aa,Tested,righty:-a5~,a:+b0,platform:linux,dpup:h0.1,"});
    EXPECT_EQ(Str("gamepad_get_mapping", {4}), "03000000aa,Tested,platform:linux,a:b0,dpup:h0.1,righty:a5,");
    CallArgs("gamepad_remove_mapping", {4});
    EXPECT_EQ(Str("gamepad_get_mapping", {4}), "no mapping");

    // The database: SDL's lines at the head, then the two of our own, the first one last.
    const std::string all = Str("gamepad_get_hardware_mappings", {});
    const std::string ours = std::string(kDualShock4) + "\n" + kAcme + "\n";
    // This must stop the test: if the text were shorter than the expected tail, the unsigned
    // subtraction below would wrap and substr would throw.
    ASSERT_GE(all.size(), ours.size());
    EXPECT_EQ(all.substr(all.size() - ours.size()), ours);

    CapturingConsole console;
    // The two calls fail differently. Text that is not a mapping prints one message, while a line
    // that parses prints nothing; neither changes the database text compared below.
    EXPECT_EQ(CallArgs("gamepad_add_hardware_mapping_from_string", {"not a mapping"}).v.Kind(), VALUE_UNDEFINED);
    CallArgs("gamepad_add_hardware_mapping_from_string", {"01,Parsed and dropped,a:b0,"});
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"Unable to parse mapping string - not a mapping\n"}));
    EXPECT_EQ(Str("gamepad_get_hardware_mappings", {}), all);
    EXPECT_EQ(Num("gamepad_add_hardware_mapping_from_file", {"no such file.txt"}), 0.0);
}

TEST_F(GamepadBuiltinsTest, OptionsAreNeverThere) {
    MakeSlots();
    CapturingConsole console;
    const builtincall::Owned set = CallArgs("gamepad_set_option", {1, "light", 3});
    EXPECT_EQ(set.v.Kind(), VALUE_BOOL);
    EXPECT_EQ(set.v.real, 0.0);
    // The option name here is a number, not a string, and the message shows it as an empty name.
    // The call still returns undefined and raises no error.
    EXPECT_EQ(CallArgs("gamepad_get_option", {6, 42}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"Failed to set option 'light' for gamepad 1.\n",
                                                        "Could not get option '' for gamepad 6.\n"}));
}

TEST_F(GamepadBuiltinsTest, MissingSupportIsReportedOnceAndUnsupported) {
    EXPECT_EQ(Num("gamepad_is_supported", {}), 1.0);
    // Support is there after SetUp, as the line above shows, and is taken away before the slots
    // are made. The console starts capturing after that, so it sees only what the built-in calls
    // print.
    XInput_Unload();
    MakeSlots();
    CapturingConsole console;
    EXPECT_EQ(Num("gamepad_is_supported", {}), 0.0);
    EXPECT_EQ(Num("gamepad_button_check", {0, 12}), 0.0);
    EXPECT_EQ(Num("gamepad_axis_value", {4, 0}), 0.0);
    EXPECT_EQ(Num("gamepad_is_connected", {0}), 0.0);
    // Four calls, on slots 0 and 4, leave a single message: the first prints it and the rest
    // return 0 silently.
    EXPECT_EQ(console.pieces,
              (std::vector<std::string>{"!!!!! SDL game controller support not found. Gamepad support disabled"}));
}

TEST_F(GamepadBuiltinsTest, AVirtualControllerReadThroughTheBuiltIns) {
    // The device has six axes, fifteen buttons and no hats. A negative index means SDL could not
    // attach it, and nothing below would then make sense.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    XInput_SetActiveWindowQuery([] { return true; });
    // MakeSlots is not enough here because it reads no devices; DirectInput_Init is called in
    // place of its Gamepad_Init.
    DirectInput_CreateSlots();
    DirectInput_Init();
    // The inputs are set before the one update, so that single step sees the button go down: it
    // reads as held and pressed, not as released.
    SDL_JoystickSetVirtualButton(joystick, 0, 1);      // A
    SDL_JoystickSetVirtualAxis(joystick, 1, -32768); // left stick up
    Gamepad_Update();

    EXPECT_EQ(Num("gamepad_is_connected", {0}), 1.0);
    EXPECT_EQ(Str("gamepad_get_description", {0}), "XInput STANDARD GAMEPAD");
    // The counts are those of the standard layout the slot reports, 16 buttons and 4 axes, not the
    // 15 and 6 of the attached device.
    EXPECT_EQ(Num("gamepad_button_count", {0}), 16.0);
    EXPECT_EQ(Num("gamepad_axis_count", {0}), 4.0);
    EXPECT_EQ(Num("gamepad_button_check", {0, 12}), 1.0);
    // The same button answers to the raw index 12 and to the constant 32769.
    EXPECT_EQ(Num("gamepad_button_check", {0, 32769}), 1.0);
    EXPECT_EQ(Num("gamepad_button_check_pressed", {0, 32769}), 1.0);
    EXPECT_EQ(Num("gamepad_button_check_released", {0, 32769}), 0.0);
    // Stick up is negative. The lowest raw value, -32768, comes out as -32767/32768, about
    // -0.99997, so it stops one step short of -1.
    EXPECT_FLOAT_EQ(static_cast<float>(Num("gamepad_axis_value", {0, 32786})), -32767.0f / 32768.0f);
    EXPECT_EQ(Num("gamepad_hat_value", {0, 0}), 0.0);
    EXPECT_EQ(Num("gamepad_hat_count", {0}), 0.0);
    EXPECT_EQ(Num("gamepad_set_vibration", {0, 0.5, 2}), 0.0);
    // The motor strength is clamped: the 2 passed for the right motor is stored as 1.
    EXPECT_EQ(Gamepad_Get(0)->GetRightMotor(), 1.0f);

    SDL_JoystickClose(joystick);
    Gamepad_Shutdown();
    SDL_JoystickDetachVirtual(index);
    // The query is process-wide, so it is cleared to keep this lambda from answering in later
    // tests.
    XInput_SetActiveWindowQuery(nullptr);
}

TEST_F(GamepadBuiltinsTest, ConnectionEventsArriveAsSystemEvents) {
    asyncevents::FakePerformerScope scope;
    MakeSlots();
    // Each change of connection posts its own event, so slot 5 yields a discovery and a loss.
    // Gamepad_PostDiscovered then announces the slots connected at that moment: slot 2 a second
    // time, and slot 5 not at all.
    Gamepad_Get(5)->SetConnected(true);
    Gamepad_Get(5)->SetConnected(false);
    Gamepad_Get(2)->SetConnected(true);
    Gamepad_PostDiscovered();
    AsyncRequest_RunEvents();
    std::vector<std::string> texts;
    for (const asyncevents::Performed& p : asyncevents::g_performed) {
        EXPECT_EQ(p.subtype, 75);
        texts.push_back(p.text);
    }
    // Events come out in the order they were posted, and the slot index is a real, hence 5.0.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "{ \"pad_index\": 5.0, \"event_type\": \"gamepad discovered\" }",
                         "{ \"pad_index\": 5.0, \"event_type\": \"gamepad lost\" }",
                         "{ \"pad_index\": 2.0, \"event_type\": \"gamepad discovered\" }",
                         "{ \"pad_index\": 2.0, \"event_type\": \"gamepad discovered\" }",
                     }));
}

} // namespace
