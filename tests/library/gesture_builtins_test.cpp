// The gesture built-ins: their defaults as the getters give them, what the setters store (times in
// seconds kept as whole microseconds, distances, speeds and angles as floats, tap counting as a
// boolean), values out of any sensible range kept as given, and wrong argument types.
#include "engine/library/gesture_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/input/gestures.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::ErrorOfArgs;
using builtincall::Real;

class GestureBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Gesture_RegisterFunctions();
        Gesture_Reset();
    }
    void TearDown() override {
        Gesture_Reset();
        Code_Function_FreeAll();
    }
};

TEST_F(GestureBuiltinsTest, GettersGiveTheDefaults) {
    const struct {
        const char* name;
        double value;
    } defaults[] = {
        {"gesture_get_drag_time", 0.16},
        {"gesture_get_drag_distance", static_cast<double>(0.1f)}, // 0.10000000149011612
        {"gesture_get_flick_speed", 2.0},
        {"gesture_get_double_tap_time", 0.1},
        {"gesture_get_double_tap_distance", static_cast<double>(0.1f)},
        {"gesture_get_pinch_distance", static_cast<double>(0.1f)},
        {"gesture_get_pinch_angle_towards", 45.0},
        {"gesture_get_pinch_angle_away", 45.0},
        {"gesture_get_rotate_time", 0.16},
        {"gesture_get_rotate_angle", 5.0},
        {"gesture_get_tap_count", 1.0},
    };
    for (const auto& d : defaults) EXPECT_EQ(Real(d.name, {}), d.value) << d.name;
    EXPECT_EQ(Real("gesture_get_drag_distance", {}), 0.10000000149011612);
}

// Each setter with its getter: the value read back is the value as stored.
TEST_F(GestureBuiltinsTest, SettersStoreWhatTheGettersGiveBack) {
    const struct {
        const char* setter;
        const char* getter;
        double given;
        double read;
    } cases[] = {
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.5, 0.5},
        // Seconds become whole microseconds, truncated toward zero.
        {"gesture_drag_time", "gesture_get_drag_time", 0.0000019, 0.000001},
        {"gesture_rotate_time", "gesture_get_rotate_time", -0.25, -0.25},
        {"gesture_rotate_time", "gesture_get_rotate_time", -0.0000019, -0.000001},
        {"gesture_drag_distance", "gesture_get_drag_distance", 0.3, static_cast<double>(0.3f)},
        {"gesture_flick_speed", "gesture_get_flick_speed", -7, -7},
        {"gesture_double_tap_distance", "gesture_get_double_tap_distance", 0, 0},
        {"gesture_pinch_distance", "gesture_get_pinch_distance", 1e6, 1e6},
        {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30, 30},
        {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 720, 720},
        {"gesture_rotate_angle", "gesture_get_rotate_angle", 12.5, 12.5},
        {"gesture_tap_count", "gesture_get_tap_count", 0.7, 1},
        {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.given));
        builtincall::Owned result = builtincall::Call(c.setter, {c.given});
        EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Real(c.getter, {}), c.read);
    }
    // What the recogniser reads.
    EXPECT_EQ(Gesture_Settings().rotateTime, -1);
    EXPECT_EQ(Gesture_Settings().doubleTapTime, 500000);
    EXPECT_FALSE(Gesture_Settings().tapCount);
}

// A time beyond the 64-bit microsecond range (or no number at all) is kept as the integer indefinite
// value, as the processor's truncating conversion gives it; the getter reads it back as such.
TEST_F(GestureBuiltinsTest, TimesBeyondTheRangeBecomeTheIndefiniteValue) {
    for (const double given : {1e300, -1e300, std::nan("")}) {
        builtincall::Call("gesture_drag_time", {given});
        EXPECT_EQ(Gesture_Settings().dragTime, INT64_MIN) << given;
        EXPECT_EQ(Real("gesture_get_drag_time", {}), static_cast<double>(INT64_MIN) / 1e6);
    }
}

TEST_F(GestureBuiltinsTest, WrongArgumentTypesRaiseTheReadersErrors) {
    EXPECT_NE(ErrorOfArgs("gesture_drag_time", {"fast"}), "<no error>");
    EXPECT_NE(ErrorOfArgs("gesture_flick_speed", {"fast"}), "<no error>");
    EXPECT_EQ(Gesture_Settings().dragTime, 160000);
    EXPECT_EQ(Gesture_Settings().flickSpeed, 2.0f);
}

} // namespace
