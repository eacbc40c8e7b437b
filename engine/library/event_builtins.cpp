/*
 * Lets scripts raise events, read and write an instance's alarms, and change or read the game's
 * speed. Handlers take their arguments by position, then pass the work to the event or game-speed
 * code, or touch the alarm array of `self` directly. Nothing is stored here, and the handlers
 * reach scripts through the three registration functions at the end.
 */
#include "engine/library/event_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/timing.h"
#include "engine/world/events.h"

namespace {

constexpr int kAlarmCount = 12;

// Null when `self` is null or is an object other than an instance, so callers must test the result
// before using it.
CInstance* AsInstance(PLObjectBase* self) { return dynamic_cast<CInstance*>(self); }

void F_EventInherited(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue*) {
    Event_InheritedCall(self, other);
}

void F_EventPerform(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    Event_PerformOnInstance(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_EventUser(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    // The sum is made in 64 bits because a large script number added to the base could overflow an
    // int32 before the range test.
    const int64_t subtype = int64_t{kOtherUser0} + Arg_GetInt32(args, 0);
    if (subtype > INT32_MAX) return; // names no event
    Event_PerformOnInstance(self, other, kEventOther, static_cast<int32_t>(subtype));
}

void F_EventPerformObject(RValue&, PLObjectBase* self, PLObjectBase* other, int, RValue* args) {
    Event_PerformGuarded(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_AlarmSet(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t value = Arg_GetInt32(args, 1);
    CInstance* instance = AsInstance(self);
    // Valid indices are 0 to 11; index 12, or a `self` that is no instance, changes nothing and
    // raises no error.
    if (instance && index >= 0 && index < kAlarmCount) instance->alarm[index] = value;
}

void F_AlarmGet(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    CInstance* instance = AsInstance(self);
    // The -1 for a bad index looks the same as an alarm that holds -1.
    RValue_SetReal(&result, instance && index >= 0 && index < kAlarmCount ? instance->alarm[index] : -1);
}

void F_GameSetSpeed(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const double value = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    if (value < 0) {
        Error_Runtime("game_set_speed() - game time can't run backwards");
        return;
    }
    // NaN passes the negative test above, since comparisons with it are false, so it has to be
    // stopped here.
    if (value != value) return; // not a number: no speed
    // Zero is handled before the type is looked at, which also keeps it out of the division below.
    if (value == 0) {
        GameSpeed_Set(0, Timing_Time());
    } else if (type == 0) {
        GameSpeed_Set(value, Timing_Time());
    } else if (type == 1) {
        // Type 1 gives microseconds per frame: 20000 becomes 50 frames per second. Types other
        // than 0 and 1 leave the speed alone.
        GameSpeed_Set(1000000.0 / value, Timing_Time());
    }
}

void F_GameGetSpeed(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0);
    const double speed = GameSpeed_GetSpeed();
    if (speed <= 0) {
        RValue_SetReal(&result, 0);
    } else {
        const double fps = GameSpeed_GetFPS();
        // Every type but 0 reads as microseconds, so 50 frames per second gives 20000.
        RValue_SetReal(&result, type == 0 ? fps : 1000000.0 / fps);
    }
}

} // namespace

// The handlers do not look at argc, so the count given here must cover every argument they read.
void Misc_RegisterEventFunctions() {
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
}

void Misc_RegisterAlarmFunctions() {
    Code_Function_Add("alarm_set", F_AlarmSet, 2);
    Code_Function_Add("alarm_get", F_AlarmGet, 1);
}

void Misc_RegisterGameSpeedFunctions() {
    Code_Function_Add("game_set_speed", F_GameSetSpeed, 2);
    Code_Function_Add("game_get_speed", F_GameGetSpeed, 2);
}
