// The touch-gesture recogniser over synthetic touches: a clock of the test's own that moves 10 ms per
// frame, devices driven through the input state's message side, event-data maps kept by a stand-in
// host, and the events each frame performs recorded in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/input/gestures.h"
#include "engine/input/input_state.h"

namespace {

constexpr int64_t kFrame = 10000; // 10 ms per frame

int64_t g_Now = 0;
int64_t Clock() { return g_Now; }

struct FakeMap {
    std::vector<std::pair<std::string, double>> entries;
    bool live = true;

    double Get(const std::string& key) const {
        for (const auto& [k, v] : entries)
            if (k == key) return v;
        ADD_FAILURE() << "no key " << key;
        return -12345;
    }
    bool Has(const std::string& key) const {
        for (const auto& [k, v] : entries)
            if (k == key) return true;
        return false;
    }
};

std::vector<FakeMap> g_Maps;

int32_t CreateMap(int32_t count, const GestureMapPair* pairs) {
    FakeMap map;
    for (int32_t i = 0; i < count; ++i) map.entries.emplace_back(pairs[i].key, pairs[i].value);
    g_Maps.push_back(map);
    return static_cast<int32_t>(g_Maps.size() - 1);
}
void AddReal(int32_t map, const char* key, double value) {
    FakeMap& m = g_Maps.at(static_cast<size_t>(map));
    if (!m.Has(key)) m.entries.emplace_back(key, value);
}
void DestroyMap(int32_t map) { g_Maps.at(static_cast<size_t>(map)).live = false; }

// The events performed, in order, with a copy of their maps as they were at that moment.
struct Performed {
    int32_t kind;
    FakeMap map;
    std::vector<int32_t> instances;
};
std::vector<Performed> g_Performed;

void Perform(const GestureEvent& event) {
    const FakeMap map = event.map >= 0 ? g_Maps.at(static_cast<size_t>(event.map)) : FakeMap{};
    EXPECT_TRUE(map.live);
    g_Performed.push_back({event.kind, map, event.instances});
}

// Every instance "under" a point: its id is 1000 × subtype + x, so that tests can tell where and for
// which subtype the recogniser collected.
void Collect(int32_t subtype, int rx, int, std::vector<int32_t>& ids, bool append) {
    const int32_t id = 1000 * subtype + rx;
    for (const int32_t known : ids)
        if (append && known == id) return;
    ids.push_back(id);
}

class GestureRecogniserTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameHeader_SetVersionTwoMode(true);
        ResetTouches();
        g_Now = 1000000;
        g_Maps.clear();
        g_Performed.clear();
        GestureHost host;
        host.createMap = CreateMap;
        host.addReal = AddReal;
        host.destroyMap = DestroyMap;
        host.collect = Collect;
        host.perform = Perform;
        Gesture_SetHost(host);
        Gesture_SetClock(Clock);
    }
    void TearDown() override {
        Gesture_Reset();
        Gesture_SetHost(GestureHost{});
        Gesture_SetClock(nullptr);
        IO_ResetState();
        GameHeader_SetVersionTwoMode(false);
    }

    // No device touching, no recogniser, the settings at their defaults. The first transfer after a
    // reset only seeds the message side, so it is done here.
    static void ResetTouches() {
        IO_ResetState();
        IO_CopyMessageState();
        Gesture_Reset();
    }

    // Device 0 is the mouse (left button); devices 1..9 are touch devices.
    static void Down(int device, int x, int y) {
        if (device == 0) {
            IO_OnMouseMove(x, y);
            IO_OnMouseDown(1, x, y);
        } else {
            IO_OnTouchDown(device, x, y);
        }
    }
    static void Move(int device, int x, int y) {
        if (device == 0) {
            IO_OnMouseMove(x, y);
        } else {
            IO_OnTouchMove(device, x, y);
        }
    }
    static void Up(int device) {
        if (device == 0) {
            IO_OnMouseUp(1, IO_DeviceMouseX(0), IO_DeviceMouseY(0));
        } else {
            IO_OnTouchUp(device, IO_DeviceMouseX(device), IO_DeviceMouseY(device));
        }
    }

    // One frame: the clock moves on, the messages reach the frame state, the gesture step runs. Returns
    // the events it performed.
    static std::vector<Performed> Frame() {
        g_Now += kFrame;
        g_Performed.clear();
        IO_CopyMessageState();
        Gesture_Update();
        return g_Performed;
    }
    static std::vector<int32_t> Kinds(const std::vector<Performed>& events) {
        std::vector<int32_t> kinds;
        for (const Performed& e : events) kinds.push_back(e.kind);
        return kinds;
    }
    // Only the events of kinds first..last.
    static std::vector<Performed> Between(const std::vector<Performed>& events, int32_t first, int32_t last) {
        std::vector<Performed> out;
        for (const Performed& e : events)
            if (e.kind >= first && e.kind <= last) out.push_back(e);
        return out;
    }
    // Frames until (and including) the one that performs an event of `kind`; -1 when none in `limit`.
    static int FramesUntil(int32_t kind, int limit, std::vector<Performed>* events) {
        for (int f = 1; f <= limit; ++f) {
            *events = Frame();
            for (const Performed& e : *events)
                if (e.kind == kind) return f;
        }
        return -1;
    }
    static int RecognisersOfKind(int32_t kind) {
        int n = 0;
        for (const GestureRecogniserInfo& r : Gesture_Recognisers()) n += r.kind == kind;
        return n;
    }
};

// A click that neither lasts the drag time nor moves: one tap event in the frame the release is seen,
// with "tapcount" 1 and 21 keys. Its previous position is still 0, so the raw difference equals the
// position. The instances are collected at the tap's point for the tap subtype.
TEST_F(GestureRecogniserTest, AShortClickIsOneTap) {
    Down(0, 50, 60);
    EXPECT_TRUE(Frame().empty());
    Up(0);
    const std::vector<Performed> events = Frame();
    ASSERT_EQ(Kinds(events), std::vector<int32_t>{kGestureTap});
    const FakeMap& map = events[0].map;
    EXPECT_EQ(map.entries.size(), 21u);
    const char* const kKeys[] = {"gesture",      "touch",        "posX",          "posY",         "rawposX",
                                 "rawposY",      "guiposX",      "guiposY",       "diffX",        "diffY",
                                 "rawdiffX",     "rawdiffY",     "guidiffX",      "guidiffY",     "rawstartposX",
                                 "rawstartposY", "guistartposX", "guistartposY",  "viewstartposX", "viewstartposY",
                                 "tapcount"};
    for (size_t k = 0; k < std::size(kKeys); ++k) EXPECT_EQ(map.entries[k].first, kKeys[k]) << k;
    EXPECT_EQ(map.Get("tapcount"), 1);
    EXPECT_EQ(map.Get("touch"), 0);
    EXPECT_EQ(map.Get("rawposX"), 50);
    EXPECT_EQ(map.Get("rawposY"), 60);
    EXPECT_EQ(map.Get("rawdiffX"), 50);
    EXPECT_EQ(map.Get("rawdiffY"), 60);
    EXPECT_EQ(map.Get("rawstartposX"), 50);
    EXPECT_EQ(events[0].instances, std::vector<int32_t>{50});
    // The tap waits out the double-tap time (100 ms) and ends without another event.
    for (int f = 0; f < 11; ++f) EXPECT_TRUE(Frame().empty()) << f;
    EXPECT_TRUE(Gesture_Recognisers().empty());
}

// Tap counting on: a second click in time and in place gives, in the frame of its release, a tap with
// "tapcount" 2 and then the double tap; a third click a tap with 3 and no second double tap.
TEST_F(GestureRecogniserTest, TapCountingCountsClicksAndGivesOneDoubleTap) {
    std::vector<std::vector<int32_t>> kinds;
    std::vector<double> counts;
    for (int click = 0; click < 3; ++click) {
        Down(0, 80, 80);
        Frame();
        Up(0);
        const std::vector<Performed> events = Frame();
        kinds.push_back(Kinds(events));
        for (const Performed& e : events)
            if (e.kind == kGestureTap) counts.push_back(e.map.Get("tapcount"));
    }
    EXPECT_EQ(kinds, (std::vector<std::vector<int32_t>>{{kGestureTap}, {kGestureTap, kGestureDoubleTap}, {kGestureTap}}));
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 3}));
}

// A second touch too far from the first (farther than the double-tap distance, 0.1 inch = 9.6 pixels at
// 96 DPI) or too late (after the double-tap time) starts a new gesture: two single taps.
TEST_F(GestureRecogniserTest, ASecondTouchTooFarOrTooLateIsANewTap) {
    struct Case {
        const char* name;
        int secondX;
        int waitFrames;
    } cases[] = {{"far", 80 + 10, 0}, {"late", 80, 10}, {"near and in time", 80 + 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTouches();
        Down(0, 80, 80);
        Frame();
        Up(0);
        Frame();
        for (int f = 0; f < c.waitFrames; ++f) Frame();
        Down(0, c.secondX, 80);
        Frame();
        Up(0);
        std::vector<Performed> all = Frame();
        for (int f = 0; f < 12; ++f) Frame();
        const bool doubleTap = std::string(c.name) == "near and in time";
        const std::vector<int32_t> expected =
            doubleTap ? std::vector<int32_t>{kGestureTap, kGestureDoubleTap} : std::vector<int32_t>{kGestureTap};
        EXPECT_EQ(Kinds(all), expected);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].map.Get("tapcount"), doubleTap ? 2 : 1);
        EXPECT_EQ(all[0].map.Get("rawposX"), c.secondX);
    }
}

// Tap counting off: a single click gives its tap only once the double-tap time has passed after the
// release (above 100 ms, not at it); a double click gives only the double tap.
TEST_F(GestureRecogniserTest, WithoutTapCountingATapWaitsAndADoubleClickIsOnlyADoubleTap) {
    Gesture_Settings().tapCount = false;
    Down(0, 30, 30);
    Frame();
    Up(0);
    EXPECT_TRUE(Frame().empty()); // the release frame: the tap starts waiting
    for (int f = 1; f <= 10; ++f) EXPECT_TRUE(Frame().empty()) << f; // 100 ms: not yet above
    const std::vector<Performed> late = Frame();
    ASSERT_EQ(Kinds(late), std::vector<int32_t>{kGestureTap});
    EXPECT_EQ(late[0].map.Get("tapcount"), 1);

    std::vector<int32_t> kinds;
    Down(0, 30, 30);
    Frame();
    Up(0);
    Frame();
    Down(0, 31, 30);
    for (const Performed& e : Frame()) kinds.push_back(e.kind);
    Up(0);
    for (int f = 0; f < 15; ++f)
        for (const Performed& e : Frame()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, std::vector<int32_t>{kGestureDoubleTap});
}

// Holding still for longer than the drag time (160 ms) makes a drag: drag start at the start position,
// dragging only in frames with movement, drag end at release.
TEST_F(GestureRecogniserTest, HoldingStillPastTheDragTimeStartsADrag) {
    Down(0, 100, 100);
    Frame();
    int frames = 1;
    std::vector<Performed> events;
    while (events.empty() && frames < 40) {
        events = Frame();
        ++frames;
    }
    // The touch began at frame 1: the 17th frame after it is 170 ms later, the first above 160 ms.
    EXPECT_EQ(frames, 18);
    ASSERT_EQ(Kinds(events), std::vector<int32_t>{kGestureDragStart});
    EXPECT_EQ(events[0].map.entries.size(), 20u);
    EXPECT_EQ(events[0].map.Get("rawposX"), 100);
    EXPECT_EQ(events[0].map.Get("rawdiffX"), 0);
    // The drag's instances: drag start at the start position, then dragging, drag end and flick.
    EXPECT_EQ(events[0].instances, (std::vector<int32_t>{2100, 3100, 4100, 5100}));

    Move(0, 104, 100);
    std::vector<Performed> moved = Frame();
    ASSERT_EQ(Kinds(moved), std::vector<int32_t>{kGestureDragging});
    EXPECT_EQ(moved[0].map.entries.size(), 20u);
    EXPECT_EQ(moved[0].map.Get("rawposX"), 104);
    EXPECT_EQ(moved[0].map.Get("rawdiffX"), 4);
    EXPECT_EQ(moved[0].map.Get("rawstartposX"), 100);
    EXPECT_TRUE(Frame().empty()); // no movement, no dragging event
    Up(0);
    std::vector<Performed> end = Frame();
    ASSERT_EQ(Kinds(end), std::vector<int32_t>{kGestureDragEnd});
    EXPECT_EQ(end[0].map.entries.size(), 21u);
    EXPECT_EQ(end[0].map.Get("isflick"), 0);
}

// A movement above the drag distance in one frame makes a drag at once: its start event carries the
// start position, not where the touch is now.
TEST_F(GestureRecogniserTest, MovingFarInOneFrameStartsADragAtTheStartPosition) {
    Down(0, 100, 100);
    Frame();
    Move(0, 110, 100); // 10 pixels: above 9.6
    const std::vector<Performed> events = Frame();
    ASSERT_EQ(Kinds(events), std::vector<int32_t>{kGestureDragStart});
    EXPECT_EQ(events[0].map.Get("rawposX"), 100);
    EXPECT_EQ(RecognisersOfKind(3), 1);

    // 9 pixels in one frame stays a touch until the drag time runs out.
    ResetTouches();
    Down(0, 100, 100);
    Frame();
    Move(0, 109, 100);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(RecognisersOfKind(0), 1);
}

// Releasing a drag: drag end with "isflick" 1 followed by a flick when the last frame moved faster than
// the flick speed (2 inches per second = 192 pixels per second at 96 DPI), else "isflick" 0 alone.
TEST_F(GestureRecogniserTest, TheLastFramesSpeedDecidesTheFlick) {
    struct Case {
        int lastStep; // pixels moved in the last held frame (10 ms)
        bool flick;
    } cases[] = {{1, false}, {2, true}, {0, false}, {30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastStep);
        ResetTouches();
        Down(0, 100, 100);
        Frame();
        Move(0, 120, 100);
        Frame(); // drag start
        Move(0, 120 + c.lastStep, 100);
        Frame();
        Up(0);
        const std::vector<Performed> events = Frame();
        const std::vector<int32_t> expected = c.flick ? std::vector<int32_t>{kGestureDragEnd, kGestureFlick}
                                                      : std::vector<int32_t>{kGestureDragEnd};
        ASSERT_EQ(Kinds(events), expected);
        EXPECT_EQ(events[0].map.Get("isflick"), c.flick ? 1 : 0);
        EXPECT_EQ(events[0].map.Get("rawposX"), 120 + c.lastStep);
        if (c.flick) {
            EXPECT_EQ(events[1].map.entries.size(), 20u);
            // The flick's instances: the drag's, then those under the release point for the flick.
            EXPECT_EQ(events[1].instances,
                      (std::vector<int32_t>{2100, 3100, 4100, 5100, 5000 + 120 + c.lastStep}));
            EXPECT_EQ(events[0].instances, (std::vector<int32_t>{2100, 3100, 4100, 5100}));
        }
    }
}

// Inches come from the host's DPI, asked for in the frame; an unknown DPI (0) counts as 96.
double g_Dpi = 96;
double Dpi() { return g_Dpi; }

TEST_F(GestureRecogniserTest, TheDragDistanceIsInInchesOfTheScreensDpi) {
    struct Case {
        double dpi;
        int step;
        bool drag;
    } cases[] = {{96, 10, true}, {192, 10, false}, {192, 20, true}, {0, 10, true}, {48, 5, true}, {48, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.step));
        GestureHost host;
        host.dpiX = host.dpiY = Dpi;
        host.createMap = CreateMap;
        host.perform = Perform;
        Gesture_SetHost(host);
        g_Dpi = c.dpi;
        ResetTouches();
        Down(0, 100, 100);
        Frame();
        Move(0, 100, 100 + c.step);
        EXPECT_EQ(Kinds(Frame()), c.drag ? std::vector<int32_t>{kGestureDragStart} : std::vector<int32_t>{});
    }
}

// With tap counting off, a double tap whose second touch turns into a drag gives a tap for the first
// touch (at the start position) and a drag.
TEST_F(GestureRecogniserTest, WithoutTapCountingADoubleTapTurningIntoADragGivesATapAndADrag) {
    Gesture_Settings().tapCount = false;
    Down(0, 60, 60);
    Frame();
    Up(0);
    Frame();
    Down(0, 62, 60);
    Frame();
    Move(0, 80, 60);
    const std::vector<Performed> events = Frame();
    ASSERT_EQ(Kinds(events), (std::vector<int32_t>{kGestureTap, kGestureDragStart}));
    EXPECT_EQ(events[0].map.Get("tapcount"), 1);
    EXPECT_EQ(events[0].map.Get("rawposX"), 62);
    EXPECT_EQ(events[1].map.Get("rawposX"), 62);
}

// Touch tracks: opened in the first frame of a touch, marked released in the first frame without it,
// removed in the frame after.
TEST_F(GestureRecogniserTest, TracksLiveOneFrameAfterTheirRelease) {
    Down(3, 10, 10);
    Frame();
    ASSERT_EQ(Gesture_Tracks().size(), 1u);
    EXPECT_EQ(Gesture_Tracks()[0].device, 3);
    EXPECT_FALSE(Gesture_Tracks()[0].released);
    Up(3);
    Frame();
    ASSERT_EQ(Gesture_Tracks().size(), 1u);
    EXPECT_TRUE(Gesture_Tracks()[0].released);
    Frame();
    EXPECT_TRUE(Gesture_Tracks().empty());
}

// Outside version-2 mode the step does nothing.
TEST_F(GestureRecogniserTest, OutsideVersionTwoModeNothingIsRecognised) {
    GameHeader_SetVersionTwoMode(false);
    Down(0, 50, 50);
    Frame();
    Up(0);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(Gesture_Tracks().empty());
    EXPECT_TRUE(Gesture_Recognisers().empty());
}

// The maps of one frame's events are destroyed at the start of the next gesture step.
TEST_F(GestureRecogniserTest, EventMapsLastUntilTheNextStep) {
    Down(0, 50, 50);
    Frame();
    Up(0);
    Frame();
    ASSERT_EQ(Gesture_QueuedEvents().size(), 1u);
    const int32_t map = Gesture_QueuedEvents()[0].map;
    EXPECT_TRUE(g_Maps.at(static_cast<size_t>(map)).live);
    Frame();
    EXPECT_FALSE(g_Maps.at(static_cast<size_t>(map)).live);
    EXPECT_TRUE(Gesture_QueuedEvents().empty());
}

TEST_F(GestureRecogniserTest, EventSubtypes) {
    EXPECT_EQ(Gesture_EventSubtype(0, false), 0);
    EXPECT_EQ(Gesture_EventSubtype(12, false), 12);
    EXPECT_EQ(Gesture_EventSubtype(0, true), 64);
    EXPECT_EQ(Gesture_EventSubtype(12, true), 76);
    EXPECT_EQ(Gesture_EventSubtype(13, false), -1);
    EXPECT_EQ(Gesture_EventSubtype(-1, true), -1);
}

// Room positions go through the view under the touch (found at its first move) and through the views
// when there is none; GUI positions through the GUI transform. Here the views are a stand-in: view 2
// covers x below 100 and adds 1000, the views together add 500, the GUI doubles.
int FakeViewAt(int wx, int) { return wx < 100 ? 2 : -1; }
void FakeToRoom(int view, int wx, int wy, int& rx, int& ry) {
    rx = wx + 1000 * view / 2;
    ry = wy + 1000 * view / 2;
}
void FakeViaViews(int wx, int wy, int& rx, int& ry) {
    rx = wx + 500;
    ry = wy + 500;
}
void FakeGui(float wx, float wy, float& gx, float& gy) {
    gx = 2 * wx;
    gy = 2 * wy;
}

TEST_F(GestureRecogniserTest, PositionsGoThroughTheViewUnderTheTouchOrThroughTheViews) {
    GestureHost host;
    host.createMap = CreateMap;
    host.addReal = AddReal;
    host.destroyMap = DestroyMap;
    host.collect = Collect;
    host.perform = Perform;
    host.viewAtPoint = FakeViewAt;
    host.toRoom = FakeToRoom;
    host.toRoomViaViews = FakeViaViews;
    host.toGui = FakeGui;
    Gesture_SetHost(host);
    struct Case {
        int x;
        double room; // of x
    } cases[] = {{50, 1050}, {150, 650}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        ResetTouches();
        Down(0, c.x, 20);
        Frame();
        Move(0, c.x + 20, 20);
        const std::vector<Performed> start = Frame();
        ASSERT_EQ(Kinds(start), std::vector<int32_t>{kGestureDragStart});
        EXPECT_EQ(start[0].map.Get("posX"), c.room);
        EXPECT_EQ(start[0].map.Get("viewstartposX"), c.room);
        EXPECT_EQ(start[0].map.Get("rawposX"), c.x);
        EXPECT_EQ(start[0].map.Get("guiposX"), 2 * c.x);
        // The instances are collected through the views, whatever the view under the touch.
        EXPECT_EQ(start[0].instances[0], 2000 + c.x + 500);
        Move(0, c.x + 25, 20);
        const std::vector<Performed> dragging = Frame();
        ASSERT_EQ(Kinds(dragging), std::vector<int32_t>{kGestureDragging});
        const FakeMap& map = dragging[0].map;
        EXPECT_EQ(map.Get("posX"), c.room + 25);
        EXPECT_EQ(map.Get("diffX"), 5);
        EXPECT_EQ(map.Get("guidiffX"), 10);
        EXPECT_EQ(map.Get("guistartposX"), 2 * c.x);
        EXPECT_EQ(map.Get("viewstartposX"), c.room);
        Up(0);
        Frame();
    }
    // A tap's recogniser starts at the release and never sees the touch held: it has no view, and its
    // room positions go through the views.
    ResetTouches();
    Down(0, 50, 20);
    Frame();
    Up(0);
    const std::vector<Performed> tap = Frame();
    ASSERT_EQ(Kinds(tap), std::vector<int32_t>{kGestureTap});
    EXPECT_EQ(tap[0].map.Get("posX"), 550);
    EXPECT_EQ(tap[0].map.Get("diffX"), 550 - 500);
}

// ---- Pinch ------------------------------------------------------------------------------------------

// Two touches moving apart along their line: pinch start in the frame after the detection, pinch out
// while the distance grows, nothing while neither moves, pinch in while it shrinks, pinch end when one
// lifts. The midpoint keeps its start value; the map holds 23 keys.
TEST_F(GestureRecogniserTest, APinchReportsOutInAndEnd) {
    Down(1, 100, 100);
    Down(2, 200, 100);
    Frame();
    Move(1, 80, 100);
    Move(2, 220, 100); // each 20 pixels from its start: above the pinch distance, in opposite directions
    EXPECT_TRUE(Between(Frame(), kGesturePinchStart, kGesturePinchEnd).empty());
    EXPECT_EQ(RecognisersOfKind(4), 1);

    std::vector<Performed> start = Between(Frame(), kGesturePinchStart, kGesturePinchEnd);
    ASSERT_EQ(Kinds(start), std::vector<int32_t>{kGesturePinchStart});
    const FakeMap& s = start[0].map;
    const char* const kKeys[] = {"gesture",      "touch1",       "touch2",       "posX1",        "posY1",
                                 "rawposX1",     "rawposY1",     "guiposX1",     "guiposY1",     "posX2",
                                 "posY2",        "rawposX2",     "rawposY2",     "guiposX2",     "guiposY2",
                                 "midpointX",    "midpointY",    "rawmidpointX", "rawmidpointY", "guimidpointX",
                                 "guimidpointY", "relativescale", "absolutescale"};
    ASSERT_EQ(s.entries.size(), std::size(kKeys));
    for (size_t k = 0; k < std::size(kKeys); ++k) EXPECT_EQ(s.entries[k].first, kKeys[k]) << k;
    EXPECT_EQ(s.Get("touch1"), 1);
    EXPECT_EQ(s.Get("touch2"), 2);
    EXPECT_EQ(s.Get("rawposX1"), 80);
    EXPECT_EQ(s.Get("rawposX2"), 220);
    EXPECT_EQ(s.Get("rawmidpointX"), 150);
    EXPECT_EQ(s.Get("relativescale"), 1);
    EXPECT_EQ(s.Get("absolutescale"), 1);
    // Collected at the midpoint: pinch in first, then out, start and end.
    EXPECT_EQ(start[0].instances, (std::vector<int32_t>{7150, 8150, 6150, 9150}));

    Move(2, 240, 100);
    std::vector<Performed> out = Between(Frame(), kGesturePinchStart, kGesturePinchEnd);
    ASSERT_EQ(Kinds(out), std::vector<int32_t>{kGesturePinchOut});
    EXPECT_NEAR(out[0].map.Get("relativescale"), 160.0 / 140.0, 1e-5);
    EXPECT_NEAR(out[0].map.Get("absolutescale"), 160.0 / 140.0, 1e-5);

    EXPECT_TRUE(Between(Frame(), kGesturePinchStart, kGesturePinchEnd).empty());

    Move(2, 230, 100);
    std::vector<Performed> in = Between(Frame(), kGesturePinchStart, kGesturePinchEnd);
    ASSERT_EQ(Kinds(in), std::vector<int32_t>{kGesturePinchIn});
    EXPECT_NEAR(in[0].map.Get("relativescale"), 150.0 / 160.0, 1e-5);
    EXPECT_NEAR(in[0].map.Get("absolutescale"), 150.0 / 140.0, 1e-5);
    EXPECT_EQ(in[0].map.Get("rawmidpointX"), 150);
    EXPECT_EQ(in[0].map.Get("midpointX"), 150);

    Up(1);
    std::vector<Performed> end = Between(Frame(), kGesturePinchStart, kGesturePinchEnd);
    ASSERT_EQ(Kinds(end), std::vector<int32_t>{kGesturePinchEnd});
    EXPECT_EQ(end[0].map.Get("relativescale"), 1);
    EXPECT_EQ(end[0].map.Get("touch1"), 1);
    EXPECT_EQ(end[0].map.Get("rawposX1"), 80);
    EXPECT_EQ(RecognisersOfKind(4), 0);
}

// Two touches moving the same way (a two-finger drag) never pinch, however far they go; one touch
// still and the other moving straight towards it does.
TEST_F(GestureRecogniserTest, OnlyTouchesMovingTowardsOrAwayFromEachOtherPinch) {
    struct Case {
        const char* name;
        int stepX1, stepY1, stepX2, stepY2;
        bool pinch;
    } cases[] = {
        {"same direction", 0, 5, 0, 5, false},
        {"side by side, same direction", 5, 0, 5, 0, false},
        {"one still, the other towards it", 0, 0, -5, 0, true},
        {"one still, the other sideways", 0, 0, 0, 5, false},
        {"apart", -5, 0, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTouches();
        int x1 = 100, y1 = 100, x2 = 300, y2 = 100;
        Down(1, x1, y1);
        Down(2, x2, y2);
        Frame();
        bool pinched = false;
        for (int f = 0; f < 10; ++f) {
            x1 += c.stepX1;
            y1 += c.stepY1;
            x2 += c.stepX2;
            y2 += c.stepY2;
            Move(1, x1, y1);
            Move(2, x2, y2);
            Frame();
            pinched = pinched || RecognisersOfKind(4) > 0;
        }
        EXPECT_EQ(pinched, c.pinch);
    }
}

// ---- Rotate -----------------------------------------------------------------------------------------

// Touch 2 on a circle of 1000 pixels round touch 1, at an angle (degrees from the y axis towards x).
void PlaceOnCircle(double degrees) {
    const double r = degrees * 3.14159265358979 / 180.0;
    IO_OnTouchMove(2, 2000 + static_cast<int>(std::lround(1000 * std::sin(r))),
                   2000 + static_cast<int>(std::lround(1000 * std::cos(r))));
}

// Circling for longer than the rotate time by more than the rotate angle starts a rotation: rotate
// start, rotating events whose relative angles add up in absoluteangle, and rotate end with the final
// angle. Crossing the angle 0 either way counts as the small turn it is.
TEST_F(GestureRecogniserTest, CirclingTouchesRotate) {
    struct Case {
        double start, step;
    } cases[] = {{30, 3}, {297, 3}, {63, -3}, {200, -2}}; // the second and third cross 0 while rotating
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ResetTouches();
        double angle = c.start;
        IO_OnTouchDown(1, 2000, 2000);
        IO_OnTouchDown(2, 0, 0);
        PlaceOnCircle(angle);
        Frame();
        std::vector<Performed> events;
        int frames = 0;
        for (; frames < 40 && Between(events, kGestureRotateStart, kGestureRotateStart).empty(); ++frames) {
            angle += c.step;
            PlaceOnCircle(angle);
            events = Frame();
        }
        // Not before the touches' history covers the rotate time (160 ms).
        EXPECT_EQ(frames, 17);
        const std::vector<Performed> start = Between(events, kGestureRotateStart, kGestureRotateEnd);
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].map.entries.size(), 23u);
        EXPECT_EQ(start[0].map.entries[15].first, "pivotX");
        EXPECT_EQ(start[0].map.entries[21].first, "relativeangle");
        EXPECT_EQ(start[0].map.Get("relativeangle"), 0);
        EXPECT_EQ(start[0].map.Get("absoluteangle"), 0);
        const double pivotX = start[0].map.Get("rawpivotX");
        double total = 0;
        for (int f = 1; f <= 8; ++f) {
            angle += c.step;
            PlaceOnCircle(angle);
            const std::vector<Performed> turning = Between(Frame(), kGestureRotateStart, kGestureRotateEnd);
            ASSERT_EQ(Kinds(turning), std::vector<int32_t>{kGestureRotating});
            EXPECT_NEAR(turning[0].map.Get("relativeangle"), c.step, 0.1);
            total += turning[0].map.Get("relativeangle");
            EXPECT_NEAR(turning[0].map.Get("absoluteangle"), total, 1e-3);
            EXPECT_EQ(turning[0].map.Get("rawpivotX"), pivotX);
        }
        EXPECT_NEAR(total, 8 * c.step, 0.3);
        IO_OnTouchUp(2, 0, 0);
        const std::vector<Performed> end = Between(Frame(), kGestureRotateStart, kGestureRotateEnd);
        ASSERT_EQ(Kinds(end), std::vector<int32_t>{kGestureRotateEnd});
        EXPECT_EQ(end[0].map.Get("relativeangle"), 0);
        EXPECT_NEAR(end[0].map.Get("absoluteangle"), total, 1e-3);
    }
}

// A turn that changes direction within the rotate time does not start a rotation: looking back from
// the newest samples, the walk stops where the turning changes direction, short of the rotate time.
// Without that stop the older, larger turn would count. Once the new direction has lasted long enough,
// it is a rotation.
TEST_F(GestureRecogniserTest, AReversalWithinTheRotateTimeDoesNotRotate) {
    Gesture_Settings().rotateTime = 50000; // 5 frames
    double angle = 90;
    IO_OnTouchDown(1, 2000, 2000);
    IO_OnTouchDown(2, 0, 0);
    PlaceOnCircle(angle);
    Frame();
    const double steps[] = {3, 3, 3, 3, -2, -2, -2, -2};
    for (const double step : steps) {
        angle += step;
        PlaceOnCircle(angle);
        Frame();
        EXPECT_EQ(RecognisersOfKind(5), 0) << angle;
    }
    angle -= 2;
    PlaceOnCircle(angle);
    Frame();
    EXPECT_EQ(RecognisersOfKind(5), 1);
}

} // namespace
