/*
 * Gives scripts read and write access to the single settings object behind Gesture_Settings. Every
 * body is one line that goes through S(), so setters and getters work on the same fields and a new
 * value can be read back at once. Times pass through SetTime and GetTime, which convert between
 * the script's seconds and the stored microseconds; the other settings are stored without scaling.
 * Gesture_RegisterFunctions makes the bodies callable by walking a table of names, functions and
 * argument counts.
 */
#include "engine/library/gesture_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/number_conversion.h"
#include "engine/core/rvalue.h"
#include "engine/input/gestures.h"

namespace {

// Keeps the bodies to one line while matching the signature that registration expects. Setters
// leave result alone and getters leave args alone, hence the maybe_unused marks; the two object
// parameters have no names because no body uses them.
#define GESTURE_BUILTIN(name)                                                                              \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, [[maybe_unused]] int argc,        \
              [[maybe_unused]] RValue* args)

constexpr double kMicroseconds = 1000000.0;

// Takes the setting by reference, so the caller's field is written directly. 0.25 seconds becomes
// 250000. A part below one microsecond is dropped: 0.0000019 gives 1.9 and is stored as 1.
void SetTime(int64_t& setting, const RValue* args) {
    setting = Real_TruncateToInt64(Arg_GetReal(args, 0) * kMicroseconds);
}

void GetTime(RValue& result, int64_t setting) {
    RValue_SetReal(&result, static_cast<double>(setting) / kMicroseconds);
}

GestureSettings& S() {
    return Gesture_Settings();
}

GESTURE_BUILTIN(F_GestureDragTime) { SetTime(S().dragTime, args); }
GESTURE_BUILTIN(F_GestureDragDistance) { S().dragDistance = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GestureFlickSpeed) { S().flickSpeed = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GestureDoubleTapTime) { SetTime(S().doubleTapTime, args); }
GESTURE_BUILTIN(F_GestureDoubleTapDistance) { S().doubleTapDistance = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GesturePinchDistance) { S().pinchDistance = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GesturePinchAngleTowards) { S().pinchAngleTowards = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GesturePinchAngleAway) { S().pinchAngleAway = Arg_GetFloat(args, 0); }
GESTURE_BUILTIN(F_GestureRotateTime) { SetTime(S().rotateTime, args); }
GESTURE_BUILTIN(F_GestureRotateAngle) { S().rotateAngle = Arg_GetFloat(args, 0); }
// An on/off switch in spite of its name: the argument is reduced to a boolean, so no number of
// taps is kept.
GESTURE_BUILTIN(F_GestureTapCount) { S().tapCount = Arg_GetBool(args, 0); }

GESTURE_BUILTIN(F_GestureGetDragTime) { GetTime(result, S().dragTime); }
GESTURE_BUILTIN(F_GestureGetDragDistance) { RValue_SetReal(&result, S().dragDistance); }
GESTURE_BUILTIN(F_GestureGetFlickSpeed) { RValue_SetReal(&result, S().flickSpeed); }
GESTURE_BUILTIN(F_GestureGetDoubleTapTime) { GetTime(result, S().doubleTapTime); }
GESTURE_BUILTIN(F_GestureGetDoubleTapDistance) { RValue_SetReal(&result, S().doubleTapDistance); }
GESTURE_BUILTIN(F_GestureGetPinchDistance) { RValue_SetReal(&result, S().pinchDistance); }
GESTURE_BUILTIN(F_GestureGetPinchAngleTowards) { RValue_SetReal(&result, S().pinchAngleTowards); }
GESTURE_BUILTIN(F_GestureGetPinchAngleAway) { RValue_SetReal(&result, S().pinchAngleAway); }
GESTURE_BUILTIN(F_GestureGetRotateTime) { GetTime(result, S().rotateTime); }
GESTURE_BUILTIN(F_GestureGetRotateAngle) { RValue_SetReal(&result, S().rotateAngle); }
GESTURE_BUILTIN(F_GestureGetTapCount) { RValue_SetReal(&result, S().tapCount ? 1.0 : 0.0); }

} // namespace

void Gesture_RegisterFunctions() {
    struct Entry {
        const char* name;
        BuiltinFunctionPtr function;
        int arguments;
    };
    // Registration follows the order of this table, so moving a row changes the order of the
    // built-ins. The argument count has to fit the body: the setters read args[0] and are listed
    // with 1, the getters read no argument and are listed with 0.
    static const Entry kEntries[] = {
        {"gesture_drag_time", F_GestureDragTime, 1},
        {"gesture_drag_distance", F_GestureDragDistance, 1},
        {"gesture_flick_speed", F_GestureFlickSpeed, 1},
        {"gesture_double_tap_time", F_GestureDoubleTapTime, 1},
        {"gesture_double_tap_distance", F_GestureDoubleTapDistance, 1},
        {"gesture_pinch_distance", F_GesturePinchDistance, 1},
        {"gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1},
        {"gesture_pinch_angle_away", F_GesturePinchAngleAway, 1},
        {"gesture_rotate_time", F_GestureRotateTime, 1},
        {"gesture_rotate_angle", F_GestureRotateAngle, 1},
        {"gesture_tap_count", F_GestureTapCount, 1},
        {"gesture_get_drag_time", F_GestureGetDragTime, 0},
        {"gesture_get_drag_distance", F_GestureGetDragDistance, 0},
        {"gesture_get_flick_speed", F_GestureGetFlickSpeed, 0},
        {"gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0},
        {"gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0},
        {"gesture_get_pinch_distance", F_GestureGetPinchDistance, 0},
        {"gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0},
        {"gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0},
        {"gesture_get_rotate_time", F_GestureGetRotateTime, 0},
        {"gesture_get_rotate_angle", F_GestureGetRotateAngle, 0},
        {"gesture_get_tap_count", F_GestureGetTapCount, 0},
    };
    for (const Entry& e : kEntries) Code_Function_Add(e.name, e.function, e.arguments);
}
