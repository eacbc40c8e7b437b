// Keyboard, mouse and joystick events of a game written by the game-data builder, driven by an input
// playback file: each frame's keys, buttons and wheel come from the file, the handlers log what ran.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/base/settings.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/platform/window_messages.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/input_events.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// The game: every handler logs "<object>@<type>/<subtype>"; a test may add behaviour through g_hook.

std::vector<std::string> g_log;
std::function<void(CInstance* self, int type, int subtype)> g_hook;

RValue& Handler(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    std::string line = std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" + std::to_string(g_CurrentEventType) + "/" +
                       std::to_string(g_CurrentEventSubtype);
    if (other != self) line += " (other is not self)";
    g_log.push_back(line);
    if (g_hook) g_hook(static_cast<CInstance*>(self), g_CurrentEventType, g_CurrentEventSubtype);
    return result;
}

constexpr int32_t kButton = 0, kWatcher = 1, kStick = 2;
constexpr int kMouseX = 100, kMouseY = 100;

// obj_button stands under the mouse and handles the key events and every mouse event at the mouse;
// obj_watcher stands away from it and handles the mouse events at the mouse and the global ones;
// obj_stick handles joystick events.
gamedata::GameDataContents InputGame(bool withStick) {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    ObjectDef button;
    button.name = "obj_button";
    for (uint32_t s : {0u, 1u, 65u, 66u}) button.events.push_back({5, s, 0});
    for (uint32_t s : {0u, 1u, 65u}) button.events.push_back({9, s, 0});
    for (uint32_t s : {0u, 1u, 65u}) button.events.push_back({10, s, 0});
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 10u, 11u, 12u, 13u, 50u, 53u, 56u, 60u, 61u})
        button.events.push_back({6, s, 0});
    ObjectDef watcher;
    watcher.name = "obj_watcher";
    for (uint32_t s : {0u, 4u, 10u, 12u, 50u}) watcher.events.push_back({6, s, 0});
    ObjectDef stick;
    stick.name = "obj_stick";
    if (withStick)
        for (uint32_t s : {16u, 17u, 18u, 19u, 21u, 22u, 28u, 31u, 36u}) stick.events.push_back({6, s, 0});
    // A 17 x 17 square about each instance's position is its shape.
    const int32_t square = buildersprites::AddSprite(g, "spr_square", 17, 17, 8, 8);
    for (ObjectDef* o : {&button, &watcher, &stick}) o->sprite = square;
    g.objects = {button, watcher, stick};
    RoomDef room;
    room.name = "rm_input";
    room.width = 320;
    room.height = 240;
    room.speed = 60;
    room.instances = {{kMouseX, kMouseY, kButton, 0, -1, -1}, {200, 200, kWatcher, 0, -1, -1}};
    if (withStick) room.instances.push_back({10, 10, kStick, 0, -1, -1});
    g.rooms = {room};
    return g;
}

// One frame of the playback file, by the lists of what is held, pressed and released.
struct FrameInput {
    std::vector<int> keysHeld, keysPressed, keysReleased;
    std::vector<int> buttonsHeld, buttonsPressed, buttonsReleased;
    bool wheelUp = false, wheelDown = false;
};

FrameInput Keys(std::vector<int> held, std::vector<int> pressed = {}, std::vector<int> released = {}) {
    FrameInput in;
    in.keysHeld = std::move(held);
    in.keysPressed = std::move(pressed);
    in.keysReleased = std::move(released);
    return in;
}
FrameInput Buttons(std::vector<int> held, std::vector<int> pressed = {}, std::vector<int> released = {}) {
    FrameInput in;
    in.buttonsHeld = std::move(held);
    in.buttonsPressed = std::move(pressed);
    in.buttonsReleased = std::move(released);
    return in;
}
FrameInput Wheel(bool up, bool down) {
    FrameInput in;
    in.wheelUp = up;
    in.wheelDown = down;
    return in;
}

InputFrameState StateOf(const FrameInput& in) {
    InputFrameState s;
    for (int k : in.keysHeld) s.held[k] = 1;
    for (int k : in.keysPressed) s.pressed[k] = 1;
    for (int k : in.keysReleased) s.released[k] = 1;
    for (int b : in.buttonsHeld) s.mouseHeld[b - 1] = 1;
    for (int b : in.buttonsPressed) s.mousePressed[b - 1] = 1;
    for (int b : in.buttonsReleased) s.mouseReleased[b - 1] = 1;
    s.wheelUp[0] = in.wheelUp;
    s.wheelDown[0] = in.wheelDown;
    return s;
}

class InputEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = fs::temp_directory_path() /
                 ("dorevu_events_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        g_log.clear();
        g_hook = nullptr;
        IO_ResetRecording();
        IO_ResetState();
        InputEvents_Reset();
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
    }
    void TearDown() override {
        g_hook = nullptr;
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Run_SetVersionTwoMode(false);
        g_Settings.noDirectInput = false;
        InputEvents_Reset();
        IO_ResetRecording();
        IO_ResetState();
        fs::remove(m_file);
    }

    // Loads the game, rests the mouse at (kMouseX, kMouseY), plays the frames back from a file and
    // starts the first room.
    void Start(const std::vector<FrameInput>& frames, bool withStick = false, bool versionTwo = false) {
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(InputGame(withStick));
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        Run_SetVersionTwoMode(versionTwo);
        std::FILE* f = std::fopen(m_file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const FrameInput& in : frames) {
            uint8_t record[kInputRecordFrameSize];
            IO_EncodeFrame(StateOf(in), record);
            ASSERT_EQ(std::fwrite(record, 1, sizeof record, f), sizeof record);
        }
        std::fclose(f);
        // The pointer rests where the last transfer before playback left it.
        IO_OnMouseMove(kMouseX, kMouseY);
        IO_CopyMessageState();
        IO_SetPlaybackFile(m_file.string().c_str());
        IO_Init();
        ASSERT_TRUE(IO_IsPlayingBack());
        Run_Start();
        g_log.clear();
    }
    // Runs one frame; the events of the given types it logged, in order (by default the mouse event,
    // which the joystick raises too).
    std::vector<std::string> Frame(std::initializer_list<int> types = {6}) {
        driver.Step();
        std::vector<std::string> out;
        for (const std::string& line : g_log) {
            const int type = std::atoi(line.c_str() + line.find('@') + 1);
            if (std::find(types.begin(), types.end(), type) != types.end()) out.push_back(line);
        }
        g_log.clear();
        return out;
    }
    static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    static CInstance* First(int32_t object) {
        return static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, object));
    }

    using Log = std::vector<std::string>;
    FrameDriver driver;
    fs::path m_file;
};

// Keys, frame by frame: a press and release between two frames gives all three events at once; a held
// key its keyboard event each frame; keys below 8 never count; the file's end keeps the last frame's
// held keys and no further edges.
TEST_F(InputEventsTest, KeyEventsFollowThePlayedBackFrames) {
    const std::vector<FrameInput> frames = {
        Keys({}, {65}, {65}),
        Keys({65}, {65}),
        Keys({65, 66}),
        Keys({3}, {3}, {65, 66}),
        {},
        Keys({66}, {66}),
    };
    const Log expected[] = {
        {"obj_button@5/65", "obj_button@9/65", "obj_button@10/65", "obj_button@5/1", "obj_button@9/1",
         "obj_button@10/1"},
        {"obj_button@5/65", "obj_button@9/65", "obj_button@5/1", "obj_button@9/1", "obj_button@10/0"},
        {"obj_button@5/65", "obj_button@5/66", "obj_button@5/1", "obj_button@9/0", "obj_button@10/0"},
        {"obj_button@10/65", "obj_button@5/0", "obj_button@9/0", "obj_button@10/1"},
        {"obj_button@5/0", "obj_button@9/0", "obj_button@10/0"},
        // 66 has no key-press handler but counts for "any key pressed".
        {"obj_button@5/66", "obj_button@5/1", "obj_button@9/1", "obj_button@10/0"},
        // Past the end of the file: still held, no new press.
        {"obj_button@5/66", "obj_button@5/1", "obj_button@9/0", "obj_button@10/0"},
    };
    Start(frames);
    for (size_t f = 0; f < std::size(expected); ++f) EXPECT_EQ(Frame({5, 9, 10}), expected[f]) << "frame " << f;
}

// The frame of a left press over obj_button: the button events come before the press events, and in
// version-2 mode after them. The press events at the mouse reach only obj_button; the global ones
// every object that handles them.
TEST_F(InputEventsTest, ThePressFrameOrdersButtonAndPressEventsByMode) {
    const FrameInput press = Buttons({1}, {1});
    const Log buttonBlock = {"obj_button@6/0", "obj_button@6/50", "obj_watcher@6/50"};
    const Log pressBlock = {"obj_button@6/4", "obj_button@6/12", "obj_watcher@6/12", "obj_button@6/53"};
    for (bool versionTwo : {false, true}) {
        SCOPED_TRACE(versionTwo);
        Start({press, Buttons({1})}, false, versionTwo);
        Log expected = versionTwo ? pressBlock : buttonBlock;
        const Log& second = versionTwo ? buttonBlock : pressBlock;
        expected.insert(expected.end(), second.begin(), second.end());
        expected.push_back("obj_button@6/10"); // the first enter/leave test finds the mouse inside
        EXPECT_EQ(Frame(), expected);
        // Held: the button events only.
        EXPECT_EQ(Frame(), buttonBlock);
        Game_EndAll();
        GameData_Free();
        InputEvents_Reset();
    }
}

// Releases, two buttons at once, no button and the wheel.
TEST_F(InputEventsTest, ReleasesTwoButtonsAndTheWheel) {
    Start({
        Buttons({1, 2}, {1, 2}),
        Buttons({}, {}, {1, 2}),
        Wheel(true, false),
        Wheel(false, true),
        Buttons({}, {3}, {3}),
    });
    const Log frames[] = {
        {"obj_button@6/0", "obj_button@6/50", "obj_watcher@6/50", "obj_button@6/1", "obj_button@6/4", "obj_button@6/12",
         "obj_watcher@6/12", "obj_button@6/53", "obj_button@6/5", "obj_button@6/12", "obj_watcher@6/12",
         "obj_button@6/10"},
        {"obj_button@6/3", "obj_button@6/7", "obj_button@6/13", "obj_button@6/56", "obj_button@6/13"},
        {"obj_button@6/3", "obj_button@6/60"},
        {"obj_button@6/3", "obj_button@6/61"},
        // A middle click between two frames: a button event, a press and a release.
        {"obj_button@6/2", "obj_button@6/12", "obj_watcher@6/12", "obj_button@6/13"},
    };
    for (size_t f = 0; f < std::size(frames); ++f) EXPECT_EQ(Frame(), frames[f]) << "frame " << f;
}

// Enter and leave at a resting mouse: moving obj_button off the mouse gives one leave, back one enter;
// an instance made under the mouse gets its enter in the first frame that tests it, and no leave while
// the mouse stays.
TEST_F(InputEventsTest, EnterAndLeaveComeOncePerCrossing) {
    Start(std::vector<FrameInput>(8));
    CInstance* button = First(kButton);
    ASSERT_NE(button, nullptr);
    auto crossings = [&] {
        Log out;
        for (const std::string& line : Frame())
            if (line.ends_with("/10") || line.ends_with("/11")) out.push_back(line);
        return out;
    };
    EXPECT_EQ(crossings(), (Log{"obj_button@6/10"}));
    EXPECT_EQ(crossings(), Log{});
    Instance_SetPosition(button, 150, button->y);
    EXPECT_EQ(crossings(), (Log{"obj_button@6/11"}));
    EXPECT_EQ(crossings(), Log{});
    Instance_SetPosition(button, kMouseX, button->y);
    EXPECT_EQ(crossings(), (Log{"obj_button@6/10"}));

    bool made = false;
    g_hook = [&](CInstance*, int type, int subtype) {
        if (type == 6 && subtype == 3 && !made) {
            made = true;
            Command_InstanceCreateDepth(kWatcher, kMouseX, kMouseY, 0);
        }
    };
    // Made in the frame's last pass before the test: tested from the next frame on.
    EXPECT_EQ(crossings(), Log{});
    g_hook = nullptr;
    EXPECT_EQ(crossings(), (Log{"obj_watcher@6/10"}));
    EXPECT_EQ(crossings(), Log{});
}

// A pass skips instances made during it and deactivated ones; each instance is its own other. A game
// without joystick handlers never starts the joystick reader.
TEST_F(InputEventsTest, PassesSkipNewAndDeactivatedInstances) {
    const bool joysticksWereStarted = SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
    Start({Buttons({1}), Buttons({1}), Buttons({1})});
    int made = 0;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (type == 6 && subtype == 50 && self->objectIndex == kWatcher && made++ == 0)
            Command_InstanceCreateDepth(kWatcher, 300, 300, 0);
    };
    EXPECT_EQ(Only(Frame(), "obj_watcher@6/50"), (Log{"obj_watcher@6/50"}));
    g_hook = nullptr;
    EXPECT_EQ(Only(Frame(), "obj_watcher@6/50"), (Log{"obj_watcher@6/50", "obj_watcher@6/50"}));
    Instance_SetDeactivated(First(kButton), true);
    Run_ProcessPendingChanges();
    EXPECT_EQ(Frame(), (Log{"obj_watcher@6/50", "obj_watcher@6/50"}));
    if (!joysticksWereStarted) {
        EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    }
}

// A handler that changes the room drops the key events after it, and the frame ends after the
// keyboard step: no mouse events.
TEST_F(InputEventsTest, ARoomChangeInAKeyEventEndsTheFrameAfterTheKeyboardStep) {
    Start({Keys({65}, {65})});
    g_hook = [](CInstance*, int type, int subtype) {
        if (type == 5 && subtype == 65) Command_RoomGoto(0);
    };
    EXPECT_EQ(Frame({5, 6, 9, 10}), (Log{"obj_button@5/65"}));
}

// The joystick on SDL's virtual joysticks: deflections below 20000 and above 44000 (of 0..65535) and
// buttons 1..8 give the joystick subtypes; a second joystick plugged in is found by the device change.
TEST_F(InputEventsTest, JoysticksRaiseTheirSubtypes) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << SDL_GetError();
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_EQ(first, 0) << SDL_GetError();
    SDL_Joystick* one = SDL_JoystickOpen(0);
    ASSERT_NE(one, nullptr);
    Start(std::vector<FrameInput>(6), true);

    struct Case {
        Sint16 x, y;
        std::vector<int> buttons;
        Log events;
    } cases[] = {
        {0, 0, {}, {}},
        {-32768, 32767, {0, 7}, {"obj_stick@6/16", "obj_stick@6/19", "obj_stick@6/21", "obj_stick@6/28"}},
        // 20000 - 32768 is not below 20000; 44001 - 32768 is above 44000.
        {20000 - 32768, 44001 - 32768, {1}, {"obj_stick@6/19", "obj_stick@6/22"}},
        {19999 - 32768, 44000 - 32768, {}, {"obj_stick@6/16"}},
    };
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(one, 0, c.x);
        SDL_JoystickSetVirtualAxis(one, 1, c.y);
        for (int b = 0; b < 8; ++b)
            SDL_JoystickSetVirtualButton(one, b, std::find(c.buttons.begin(), c.buttons.end(), b) != c.buttons.end());
        EXPECT_EQ(Only(Frame(), "obj_stick@"), c.events) << c.x << "," << c.y;
    }

    // A second joystick: nothing until the device change says so.
    ASSERT_EQ(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0), 1) << SDL_GetError();
    SDL_Joystick* two = SDL_JoystickOpen(1);
    ASSERT_NE(two, nullptr);
    SDL_JoystickSetVirtualButton(two, 0, 1);
    EXPECT_EQ(Only(Frame(), "obj_stick@"), (Log{"obj_stick@6/16"}));
    SDL_Event added{};
    added.type = SDL_JOYDEVICEADDED;
    added.jdevice.which = 1;
    Window_HandleEvent(added);
    EXPECT_EQ(Only(Frame(), "obj_stick@"), (Log{"obj_stick@6/16", "obj_stick@6/36"}));

    // -nodirectinput: no joystick events at all.
    g_Settings.noDirectInput = true;
    EXPECT_EQ(Only(Frame(), "obj_stick@"), Log{});

    InputEvents_Reset();
    SDL_JoystickClose(two);
    SDL_JoystickClose(one);
    SDL_JoystickDetachVirtual(1);
    SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace
