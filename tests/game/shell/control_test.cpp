// The controller through the running game: the pass-through start, the room flow of F5, Escape and
// Ctrl+Shift+R as input playback gives them, the caption and the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "game/console/console_names.h"
#include "game/editor/editor_names.h"
#include "game/shell/control.h"
#include "game/shell/shell_names.h"
#include "tests/game/shell/shell_game.h"

namespace {

using shelltest::Input;
using shelltest::InputRow;
using shelltest::ShellGame;
using shelltest::kKeyCtrl;
using shelltest::kKeyEscape;
using shelltest::kKeyF5;
using shelltest::kKeyR;
using shelltest::kKeyShift;
using shelltest::kObjControl;
using shelltest::kObjScreen;

// What a run shows at each wait: the room and the id of its screen (a room entered again, or started
// again, has a new screen).
struct Visit {
    int room;
    int32_t screen;
    bool operator==(const Visit& o) const { return room == o.room && screen == o.screen; }
};

int32_t ScreenId() {
    PLObjectBase* screen = ShellGame::First(kObjScreen);
    return screen ? Instance_GetId(screen) : -1;
}

// The rooms at waits 1 .. last, going first to `start` (asked for at wait 2, so the game is there from
// wait 3 on) and then playing `input`, whose rows begin with 4 idle ones.
std::vector<int> RoomsFrom(int start, const Input& input, int last, std::vector<int32_t>* screens = nullptr) {
    std::vector<int> rooms;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 2 && start != 2) g.GotoRoom(start);
        rooms.push_back(g.Room());
        if (screens) screens->push_back(ScreenId());
        return wait < last;
    });
    return rooms;
}

// The game starts in room 4, the only room that places the controller, whose start moves on to the
// IDE before the first frame waits.
TEST(ShellControl, StartUpPassesThroughRoomFourToTheIde) {
    std::vector<int> rooms, controls;
    std::vector<int32_t> controlIds;
    double depth = 0, pointerOn = 0, pointer = 0;
    bool persistent = false;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        rooms.push_back(g.Room());
        controls.push_back(g.Count(kObjControl));
        PLObjectBase* control = g.First(kObjControl);
        controlIds.push_back(control ? Instance_GetId(control) : -1);
        if (wait == 1 && control) {
            depth = static_cast<CInstance*>(control)->depth;
            pointerOn = g.Field(control, shell::v_MOUSE).Real();
            pointer = g.Field(control, editor::v_mouse).Real();
            persistent = (Instance_GetFlags(control) & kInstanceFlagPersistent) != 0;
        }
        return wait < 6;
    });
    EXPECT_EQ(rooms, (std::vector<int>(6, 2)));
    EXPECT_EQ(controls, (std::vector<int>(6, 1)));
    EXPECT_EQ(controlIds, (std::vector<int32_t>(6, controlIds.front())));
    EXPECT_EQ(depth, -1000);
    EXPECT_EQ(pointerOn, 1);
    EXPECT_EQ(pointer, 10);
    EXPECT_TRUE(persistent);
}

// F5 acts when pressed, Escape when released; the room is looked at after the key's down row (wait 6)
// and after its up row (wait 7).
TEST(ShellControl, FiveAndEscapeMoveBetweenTheRooms) {
    struct Case {
        int from, key, afterDown, afterUp;
    };
    const Case cases[] = {
        {0, kKeyF5, 1, 1},     {2, kKeyF5, 1, 1},     {3, kKeyF5, 1, 1},     {1, kKeyF5, 1, 1},
        {2, kKeyEscape, 2, 0}, {0, kKeyEscape, 0, 2}, {1, kKeyEscape, 1, 2}, {3, kKeyEscape, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from room " + std::to_string(c.from) + " key " + std::to_string(c.key));
        Input input;
        input.Idle(4).Tap(c.key).Idle(1);
        std::vector<int32_t> screens;
        const std::vector<int> rooms = RoomsFrom(c.from, input, 8, &screens);
        ASSERT_EQ(rooms.size(), 8u);
        EXPECT_EQ(rooms[2], c.from);
        EXPECT_EQ(rooms[5], c.afterDown);
        EXPECT_EQ(rooms[6], c.afterUp);
        EXPECT_EQ(rooms[7], c.afterUp);
        // A key that changes nothing does not start the room again either.
        if (c.afterUp == c.from) {
            EXPECT_EQ(screens[7], screens[2]);
        }
    }
}

TEST(ShellControl, HoldingFiveRunsTheProgramOnce) {
    Input input;
    input.Idle(4).Down(kKeyF5).Idle(6);
    std::vector<int32_t> screens;
    const std::vector<int> rooms = RoomsFrom(2, input, 12, &screens);
    ASSERT_EQ(rooms.size(), 12u);
    for (size_t i = 5; i < rooms.size(); ++i) {
        EXPECT_EQ(rooms[i], 1) << i;
        EXPECT_EQ(screens[i], screens[5]) << i;
    }
}

// The pass-through room is left at its start, before any step: keys never act there. Its start
// handler acts in no other room.
TEST(ShellControl, RoomStartOutsideThePassThroughRoomDoesNothing) {
    std::vector<Visit> visits;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 3) {
            PLObjectBase* control = g.First(kObjControl);
            ScriptValue out;
            if (control) shell::twc_Object_Control_Other_4(control, control, out.Raw(), 0, nullptr);
        }
        if (wait >= 3) visits.push_back({g.Room(), ScreenId()});
        return wait < 5;
    });
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].room, 2);
    EXPECT_EQ(visits[2], visits[0]);
}

// Ctrl+Shift+R: the room after R's down row is 4 (wait 6), the next one 2 (wait 7), from every room.
TEST(ShellControl, ControlShiftRGoesThroughThePassThroughRoomToTheIde) {
    for (int from : {0, 1, 2, 3}) {
        for (bool modifiersFirst : {false, true}) {
            SCOPED_TRACE("from room " + std::to_string(from) + (modifiersFirst ? ", modifiers first" : ""));
            Input input;
            if (modifiersFirst)
                input.Idle(2).Down(kKeyShift).Down(kKeyCtrl).Down(kKeyR).UpAll().Idle(1);
            else
                input.Idle(4).Down(kKeyR, {kKeyCtrl, kKeyShift}).UpAll().Idle(1);
            std::vector<int32_t> screens;
            const std::vector<int> rooms = RoomsFrom(from, input, 9, &screens);
            ASSERT_EQ(rooms.size(), 9u);
            EXPECT_EQ(rooms[2], from);
            EXPECT_EQ(rooms[5], 4);
            EXPECT_EQ(rooms[6], 2);
            EXPECT_EQ(rooms[8], 2);
        }
    }
}

TEST(ShellControl, ControlShiftRNeedsBothModifiersHeldWhenRGoesDown) {
    struct Case {
        const char* name;
        Input input;
    };
    std::vector<Case> cases;
    cases.push_back({"Ctrl+R", Input()});
    cases.back().input.Idle(4).Down(kKeyR, {kKeyCtrl}).Idle(2).UpAll();
    cases.push_back({"Shift+R", Input()});
    cases.back().input.Idle(4).Down(kKeyR, {kKeyShift}).Idle(2).UpAll();
    cases.push_back({"R alone", Input()});
    cases.back().input.Idle(4).Down(kKeyR).Idle(2).UpAll();
    cases.push_back({"Shift after R", Input()});
    cases.back().input.Idle(4).Down(kKeyR, {kKeyCtrl}).Down(kKeyShift).Idle(2).UpAll();
    cases.push_back({"Ctrl after R", Input()});
    cases.back().input.Idle(4).Down(kKeyR, {kKeyShift}).Down(kKeyCtrl).Idle(2).UpAll();
    for (const Case& c : cases) {
        for (int from : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " in room " + std::to_string(from));
            std::vector<int32_t> screens;
            const std::vector<int> rooms = RoomsFrom(from, c.input, 10, &screens);
            ASSERT_EQ(rooms.size(), 10u);
            for (size_t i = 2; i < rooms.size(); ++i) {
                EXPECT_EQ(rooms[i], from) << i;
                EXPECT_EQ(screens[i], screens[2]) << i;
            }
        }
    }
}

// The controller keeps its own fields when the game comes back to the room that places it.
TEST(ShellControl, TheFirstControllerOutlivesTheCopiesOfThePassThroughRoom) {
    Input input;
    input.Idle(4).Down(kKeyR, {kKeyCtrl, kKeyShift}).UpAll().Idle(2);
    std::vector<int> counts, rooms;
    std::vector<int32_t> ids;
    std::vector<double> pointerOn;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 3) g.SetField(kObjControl, shell::v_MOUSE, ScriptValue(0));
        rooms.push_back(g.Room());
        counts.push_back(g.Count(kObjControl));
        PLObjectBase* control = g.First(kObjControl);
        ids.push_back(control ? Instance_GetId(control) : -1);
        pointerOn.push_back(g.Field(kObjControl, shell::v_MOUSE).Real());
        return wait < 9;
    });
    ASSERT_EQ(rooms.size(), 9u);
    EXPECT_EQ(rooms[5], 4);
    EXPECT_EQ(rooms[6], 2);
    EXPECT_EQ(counts, (std::vector<int>(9, 1)));
    EXPECT_EQ(ids, (std::vector<int32_t>(9, ids.front())));
    for (size_t i = 3; i < pointerOn.size(); ++i) EXPECT_EQ(pointerOn[i], 0) << i;
}

// The caption shows the measured frame rate every step, in every room: round(fps_real) as the step
// read it, which the frame loop measured, before the frame's wait, from the time the previous frame
// took. On the fixture's clock only waits take time (the first frames' presentation sleeps a little
// before sleep pacing takes over), so the rates are high; never the counted rate, which is 0 during
// the first second.
TEST(ShellControl, CaptionShowsTheFrameRateEveryStep) {
    Input input;
    input.Idle(30).Tap(kKeyF5);
    std::vector<std::string> captions, expected;
    std::vector<int> rooms;
    double measured = 0; // fps_real as the coming frame's step reads it
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait >= 2) {
            captions.push_back(g.Caption());
            expected.push_back("M-ORB  ---  " + std::to_string(std::lround(measured)));
            rooms.push_back(g.Room());
        }
        measured = g.Builtin(nullptr, "fps_real").Real();
        return wait < 100;
    });
    EXPECT_EQ(captions, expected);
    ASSERT_FALSE(captions.empty());
    for (const std::string& caption : captions) EXPECT_NE(caption, "M-ORB  ---  0");
    EXPECT_EQ(rooms.back(), 1);
}

// Without a picture: the pointer frame is back at 10 after every drawn frame; while the pointer is
// hidden it keeps what it was given until the first drawn frame.
TEST(ShellControl, PointerFrameResetsOnlyWhileShown) {
    std::vector<double> pointer;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        if (wait >= 4) pointer.push_back(g.Field(kObjControl, editor::v_mouse).Real());
        if (wait == 4) g.SetField(kObjControl, editor::v_mouse, ScriptValue(9));
        if (wait == 5) {
            g.SetField(kObjControl, shell::v_MOUSE, ScriptValue(0));
            g.SetField(kObjControl, editor::v_mouse, ScriptValue(9));
        }
        if (wait == 7) g.SetField(kObjControl, shell::v_MOUSE, ScriptValue(1));
        return wait < 8;
    });
    EXPECT_EQ(pointer, (std::vector<double>{10, 10, 9, 9, 10}));
}

// The pointer drawn over the closing screen (room 3, whose picture is empty but for "Closed." at
// (64, 64) once its fill is over): its outline (frame 1) in the background colour, its ink (frame 0)
// in colour 7, the origin on the mouse's pixel; sprite 9 when an object asked for it in the frame, 5
// when it did and the left or right button is held.
TEST(ShellControl, PointerSpriteFollowsHoverAndButtons) {
    constexpr int kBackground = 1;
    struct Case {
        bool hover;
        std::vector<int> buttons;
        int x, y;
        const char* sprite;
        int originX, originY;
    };
    const Case cases[] = {
        {false, {}, 20, 30, "pointer.txt", 1, 1},
        {true, {}, 20, 30, "pointer_hand.txt", 2, 1},
        {true, {shelltest::kMouseLeft}, 20, 30, "pointer_press.txt", 2, 1},
        {true, {shelltest::kMouseRight}, 40, 90, "pointer_press.txt", 2, 1},
        {true, {shelltest::kMouseMiddle}, 40, 90, "pointer_hand.txt", 2, 1},
        {false, {shelltest::kMouseLeft}, 40, 90, "pointer.txt", 1, 1},
        {false, {}, 0, 0, "pointer.txt", 1, 1},
        {true, {shelltest::kMouseLeft, shelltest::kMouseMiddle}, 100, 5, "pointer_press.txt", 2, 1},
    };
    constexpr int kSettle = shelltest::kWindowSettledRows; // into room 3, past its fill, the window sized
    Input input;
    input.Idle(kSettle);
    for (const Case& c : cases) {
        InputRow row;
        row.mouseX = c.x;
        row.mouseY = c.y;
        row.buttonsHeld = c.buttons;
        input.Row(row);
    }
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<double> pointerAfter;
    bool device = false;
    uint32_t ink = 0, outline = 0;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 2) g.GotoRoom(3);
        if (wait == 4) ScriptEntry::SetGlobal(console::v_gBACKGROUND_COLOR, ScriptValue(kBackground));
        // Row k is drawn by the frame after wait k + 1 and read at wait k + 2.
        const int next = wait - 1 - kSettle;
        if (next >= 1 && next <= static_cast<int>(std::size(cases))) {
            pictures.push_back(g.Picture());
            pointerAfter.push_back(g.Field(kObjControl, editor::v_mouse).Real());
        }
        if (next >= 0 && next < static_cast<int>(std::size(cases)) && cases[next].hover)
            g.SetField(kObjControl, editor::v_mouse, ScriptValue(9));
        device = g.HasDevice();
        ink = ShellGame::Pixel(ShellGame::PaletteColour(7));
        outline = ShellGame::Pixel(ShellGame::PaletteColour(kBackground));
        return next < static_cast<int>(std::size(cases));
    });
    ASSERT_EQ(pictures.size(), std::size(cases));
    for (double p : pointerAfter) EXPECT_EQ(p, 10);
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const std::vector<uint32_t>& picture = pictures[i];
        ASSERT_EQ(picture.size(), static_cast<size_t>(shelltest::kScreenSide * shelltest::kScreenSide));
        int w = 0, h = 0;
        const auto art = ShellGame::SpriteArt(c.sprite, &w, &h);
        ASSERT_GE(art.size(), 2u);
        // An empty pixel far from the pointer and the text.
        const uint32_t empty = picture[static_cast<size_t>(120 * shelltest::kScreenSide + 120)];
        ASSERT_NE(empty, ink);
        ASSERT_NE(empty, outline);
        int wrong = 0;
        // The sprite's box and one pixel around it.
        for (int sy = -1; sy <= h; ++sy)
            for (int sx = -1; sx <= w; ++sx) {
                const int px = c.x - c.originX + sx, py = c.y - c.originY + sy;
                if (px < 0 || py < 0 || px >= shelltest::kScreenSide || py >= shelltest::kScreenSide) continue;
                const bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
                const size_t k = static_cast<size_t>(sy * w + sx);
                const uint32_t expected = inside && art[0][k] ? ink : inside && art[1][k] ? outline : empty;
                const uint32_t got = picture[static_cast<size_t>(py * shelltest::kScreenSide + px)];
                if (got != expected && ++wrong <= 5)
                    ADD_FAILURE() << px << ", " << py << " shows " << std::hex << got << ", not " << expected;
            }
    }
}

} // namespace
