/*
 * Turns script motion calls into calls on the world code. The bodies take their arguments by
 * position and pass them to Instance_ or Command_ functions; only move_random and move_wrap work
 * out positions here, from the current room's size. The bounce, contact, outside and snap forms
 * hand self on uncast, while the others go through Self and skip a non-instance. kBodies ties
 * script names to bodies for registration.
 */
#include "engine/app/motion_builtins.h"

#include <cmath>

#include "engine/base/random.h"
#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/rvalue.h"
#include "engine/render/sprite_table.h"
#include "engine/world/collision_queries.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/motion_commands.h"
#include "engine/world/room.h"

namespace {

// No body here looks at the argument count, so the array must hold every index a body reads.
float F(const RValue* args, int k) { return Arg_GetFloat(args, k); }

// The built-ins that only change self's own motion do nothing for a self that is no instance.
CInstance* Self(PLObjectBase* self) { return dynamic_cast<CInstance*>(self); }

void F_MotionSet(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) {
        Instance_SetDirection(i, F(a, 0));
        Instance_SetSpeed(i, F(a, 1));
    }
}

void F_MotionAdd(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) Instance_AddMotion(i, F(a, 0), F(a, 1));
}

void F_MoveTowardsPoint(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    if (CInstance* i = Self(self)) Command_MoveTowardsPoint(i, F(a, 0), F(a, 1), F(a, 2));
}

// The solid and all forms share one command and differ only in its last flag, false here and true
// for all; the contact and outside pairs split the same way.
void F_MoveBounceSolid(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveBounce(self, Arg_GetBool(a, 0), false);
}
void F_MoveBounceAll(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveBounce(self, Arg_GetBool(a, 0), true);
}
void F_MoveContactSolid(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveContact(self, F(a, 0), F(a, 1), false);
}
void F_MoveContactAll(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveContact(self, F(a, 0), F(a, 1), true);
}
void F_MoveOutsideSolid(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveOutside(self, F(a, 0), F(a, 1), false);
}
void F_MoveOutsideAll(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Command_MoveOutside(self, F(a, 0), F(a, 1), true);
}
void F_MoveSnap(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) { Command_MoveSnap(self, F(a, 0), F(a, 1)); }

// One random coordinate from low to high (exclusive), snapped down to a multiple of the snap; an empty
// range draws nothing and keeps the current coordinate.
float RandomCoordinate(int32_t low, int32_t high, int32_t snap, float current) {
    // Taken in 64 bits because the difference of two 32-bit bounds can overflow, as with high 1
    // and low INT32_MIN.
    const int64_t range = int64_t{high} - low;
    if (range == 0 || range < INT32_MIN || range > INT32_MAX) return current;
    float v = static_cast<float>(static_cast<int32_t>(low + static_cast<int64_t>(Random_Int(static_cast<int32_t>(range)))));
    // With snap 16, a draw of 37 becomes 16 * floor(2.3125) = 32. Flooring goes towards minus
    // infinity, so -5 becomes -16 and the result can fall below low. A snap of zero or less leaves
    // the draw alone.
    if (snap > 0) v = static_cast<float>(snap) * std::floor(v / static_cast<float>(snap));
    return v;
}

// NaN and values outside int32 give INT32_MIN, because casting them would be undefined. In the
// default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t Nearest(float v) {
    const double n = std::nearbyint(static_cast<double>(v));
    return n >= -2147483648.0 && n < 2147483648.0 ? static_cast<int32_t>(n) : INT32_MIN;
}

void F_MoveRandom(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    CInstance* i = Self(self);
    const CRoom* room = Room_GetCurrent();
    if (!i || !room) return;
    const int32_t hsnap = Arg_GetInt32(a, 0), vsnap = Arg_GetInt32(a, 1);
    int32_t xLow = 0, xHigh = room->width, yLow = 0, yHigh = room->height;
    // With a sprite or mask, the bounds before snapping keep the whole box in the room. For room
    // width 640, x 100 and a box from 84 to 116, x is drawn from 16 up to but not including 624.
    if (Sprite_Exists(i->spriteIndex) || Sprite_Exists(i->maskIndex)) {
        const InstanceBounds& box = Instance_GetFreshBox(i);
        xLow = Nearest(i->x - static_cast<float>(box.left));
        xHigh = Nearest(static_cast<float>(room->width) + i->x - static_cast<float>(box.right));
        yLow = Nearest(i->y - static_cast<float>(box.top));
        yHigh = Nearest(static_cast<float>(room->height) + i->y - static_cast<float>(box.bottom));
    }
    // The first free spot wins; after 100 misses the instance stays where it was.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const float x = RandomCoordinate(xLow, xHigh, hsnap, i->x);
        const float y = RandomCoordinate(yLow, yHigh, vsnap, i->y);
        if (Command_PlaceFree(i, x, y)) {
            Instance_SetPosition(i, x, y);
            return;
        }
    }
}

void F_MoveWrap(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    CInstance* i = Self(self);
    const CRoom* room = Room_GetCurrent();
    if (!i || !room) return;
    const float margin = F(a, 2);
    // Shifts by the size plus both margins, at most once per call. With size 640 and margin 16,
    // -20 becomes 652 and 660 becomes -12, but -700 only reaches -28. A value exactly on a limit
    // stays.
    const auto wrap = [margin](float v, float size) {
        if (v < -margin) v = size + v + 2 * margin;
        if (v > size + margin) v = v - size - 2 * margin;
        return v;
    };
    if (Arg_GetBool(a, 0)) {
        const float x = wrap(i->x, static_cast<float>(room->width));
        if (x != i->x) Instance_SetPosition(i, x, i->y);
    }
    // This step reads i->x after the horizontal one may have changed it, so leaving through a
    // corner wraps both axes in one call.
    if (Arg_GetBool(a, 1)) {
        const float y = wrap(i->y, static_cast<float>(room->height));
        if (y != i->y) Instance_SetPosition(i, i->x, y);
    }
}

// path_start(path, speed, endaction, absolute); path_end() starts path -1.
void F_PathStart(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // The absolute argument is passed negated, and the end action goes last although the script
    // gives it third.
    if (CInstance* i = Self(self))
        Instance_StartPath(i, Arg_GetInt32(a, 0), F(a, 1), 1.0f, 0.0f, !Arg_GetBool(a, 3), Arg_GetInt32(a, 2));
}
void F_PathEnd(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (CInstance* i = Self(self)) Instance_StartPath(i, -1, 0.0f, 1.0f, 0.0f, false, 0);
}

constexpr BuiltinBody kBodies[] = {
    {"motion_set", F_MotionSet},
    {"motion_add", F_MotionAdd},
    {"move_towards_point", F_MoveTowardsPoint},
    {"move_bounce_solid", F_MoveBounceSolid},
    {"move_bounce_all", F_MoveBounceAll},
    {"move_contact_solid", F_MoveContactSolid},
    {"move_contact_all", F_MoveContactAll},
    {"move_outside_solid", F_MoveOutsideSolid},
    {"move_outside_all", F_MoveOutsideAll},
    {"move_snap", F_MoveSnap},
    {"move_random", F_MoveRandom},
    {"move_wrap", F_MoveWrap},
    {"path_start", F_PathStart},
    {"path_end", F_PathEnd},
};

} // namespace

std::span<const BuiltinBody> MotionBuiltins_Bodies() { return kBodies; }
