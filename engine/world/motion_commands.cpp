/*
 * Moves instances or changes their motion by what stands around them. The contact, outside and
 * bounce commands turn the given object into an instance, ask IsFree about one place after
 * another, and set position, speed or direction by the answers. Snapping, heading for a point and
 * adding a motion do no collision test.
 */
#include "engine/world/motion_commands.h"

#include <cmath>

#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/world/collision_queries.h"
#include "engine/world/instance_state.h"

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }
float Cos(float r) { return static_cast<float>(std::cos(static_cast<double>(r))); }
float Sin(float r) { return static_cast<float>(std::sin(static_cast<double>(r))); }

// Nearest integer, ties to even, in double precision.
double Nearest(double v) { return std::nearbyint(v); }

// A null value also fails the cast and raises the error. Callers check the result for null and
// stop.
CInstance* AsInstance(PLObjectBase* value) {
    auto* instance = dynamic_cast<CInstance*>(value);
    if (!instance) Error_Runtime("current self is not an instance");
    return instance;
}

bool IsFree(CInstance* instance, float x, float y, bool againstAll) {
    return againstAll ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
}

// A distance that is no number (NaN) counts as none given, like one of 0: it must not ask for 2^31
// steps.
int32_t StepCount(float maxDistance) {
    if (!(maxDistance > 0)) return 1000;
    // Rounds to whole steps: 2.5 gives 2, and 0.4 gives 0, which means no movement at all. Larger
    // results are capped, since converting a double beyond the int32 range is undefined.
    const double n = Nearest(static_cast<double>(maxDistance));
    return n < 2147483647.0 ? static_cast<int32_t>(n) : 2147483647;
}

} // namespace

void Command_MoveContact(PLObjectBase* value, float direction, float maxDistance, bool againstAll) {
    CInstance* instance = AsInstance(value);
    if (!instance) return;
    const int32_t n = StepCount(maxDistance);
    // y grows downwards, hence the minus: direction 90 gives a step of about (0, -1).
    const float r = Radians(direction), dx = Cos(r), dy = -Sin(r);
    if (!IsFree(instance, instance->x, instance->y, againstAll)) return;
    for (int32_t i = 1; i <= n; ++i) {
        const float x = instance->x + dx, y = instance->y + dy;
        if (!IsFree(instance, x, y, againstAll)) break;
        Instance_SetPosition(instance, x, y);
    }
}

void Command_MoveOutside(PLObjectBase* value, float direction, float maxDistance, bool againstAll) {
    CInstance* instance = AsInstance(value);
    if (!instance) return;
    const int32_t n = StepCount(maxDistance);
    const float r = Radians(direction), dx = Cos(r), dy = -Sin(r);
    if (IsFree(instance, instance->x, instance->y, againstAll)) return;
    for (int32_t i = 1; i <= n; ++i) {
        // Moves first and tests after, so if no free place turns up the instance stays n steps
        // away from where it started.
        Instance_SetPosition(instance, instance->x + dx, instance->y + dy);
        if (IsFree(instance, instance->x, instance->y, againstAll)) break;
    }
}

void Command_MoveBounce(PLObjectBase* value, bool advanced, bool againstAll) {
    CInstance* instance = AsInstance(value);
    if (!instance) return;
    bool bounced = false;
    if (!IsFree(instance, instance->x, instance->y, againstAll)) {
        Instance_SetPosition(instance, instance->xprevious, instance->yprevious);
        bounced = true;
    }
    const float x = instance->x, y = instance->y;
    if (!advanced) {
        const float h = instance->hspeed, v = instance->vspeed;
        const bool freeH = IsFree(instance, x + h, y, againstAll);
        const bool freeV = IsFree(instance, x, y + v, againstAll);
        if (!freeH && freeV) {
            Instance_SetHSpeed(instance, -h);
        } else if (!freeH && !freeV) {
            Instance_SetHSpeed(instance, -h);
            Instance_SetVSpeed(instance, -v);
        } else if (freeH && !freeV) {
            Instance_SetVSpeed(instance, -v);
        } else if (!IsFree(instance, x + h, y + v, againstAll)) {
            // Each axis alone is free but the two together are not, as when meeting a corner, so
            // both components turn round.
            Instance_SetHSpeed(instance, -h);
            Instance_SetVSpeed(instance, -v);
        }
        return;
    }
    const float speed = instance->speed;
    // To the nearest 10 degrees, ties to even: 47 becomes 50, 45 becomes 40.
    const float heading = static_cast<float>(Nearest(static_cast<double>(instance->direction / 10.0f)) * 10.0);
    const auto probeFree = [&](float angle) {
        const float r = Radians(angle);
        return IsFree(instance, x + Cos(r) * speed, y - Sin(r) * speed, againstAll);
    };
    float e = heading;
    for (int k = 1; k <= 35; ++k) {
        e = heading - 10.0f * static_cast<float>(k);
        if (probeFree(e)) break;
        bounced = true;
    }
    float g = heading;
    bool foundFree = false;
    for (int k = 1; k <= 35; ++k) {
        g = heading + 10.0f * static_cast<float>(k);
        if (probeFree(g)) {
            foundFree = true;
            break;
        }
        bounced = true;
    }
    // Both first probes were free and the instance was not put back, so it keeps its direction.
    if (foundFree && !bounced) return;
    // Heading 30 against a wall on the right, free first at -90 and 90, gives -90 + 90 + 180 - 30
    // = 150, the mirrored heading. With no free probe on either side e and g end 350 degrees away,
    // and the instance turns straight round.
    Instance_SetDirection(instance, e + g + 180.0f - heading);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    // The components first hold the whole offset to the point, which gives the direction; the
    // speed must therefore be set last.
    Instance_SetHSpeed(instance, x - instance->x);
    Instance_SetVSpeed(instance, y - instance->y);
    Instance_SetSpeed(instance, speed);
}

void Command_MoveSnap(PLObjectBase* value, float hsnap, float vsnap) {
    CInstance* instance = AsInstance(value);
    if (!instance) return;
    float x = instance->x, y = instance->y;
    // With a snap of 16, 37 / 16 = 2.3125 goes to 2 and gives 32; 40 / 16 = 2.5 is a tie and also
    // gives 32.
    if (hsnap > 0) x = static_cast<float>(Nearest(static_cast<double>(x / hsnap)) * static_cast<double>(hsnap));
    if (vsnap > 0) y = static_cast<float>(Nearest(static_cast<double>(y / vsnap)) * static_cast<double>(vsnap));
    Instance_SetPosition(instance, x, y);
}

void Instance_AddMotion(CInstance* instance, float direction, float speed) {
    const float r = Radians(direction);
    instance->hspeed = instance->hspeed + Cos(r) * speed;
    instance->vspeed = instance->vspeed - Sin(r) * speed;
    // Runs once, after both components are changed: hspeed 3 and vspeed 0 with 4 added at
    // direction 90 become 3 and -4, a speed of 5.
    Instance_ComputeDirectionAndSpeed(instance);
}
