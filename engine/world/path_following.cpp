/*
 * Moves an instance along its path by one step. Path_AdvanceInstance turns the path speed into a
 * fraction of the length, applies the end action if that fraction reaches or passes an end, and
 * maps the resulting path point into the room. The path itself is only read; progress, origin and
 * speed live in the instance's path state, so instances can share a path.
 */
#include "engine/world/path_following.h"

#include <cmath>

#include "engine/core/instance.h"
#include "engine/world/instance_state.h"
#include "engine/world/path_table.h"

namespace {

// Degrees to radians in single precision; sine and cosine in double precision, rounded to single.
struct Turn {
    float c, s;
    explicit Turn(float degrees) {
        const float radians = degrees * 3.1415927f / 180.0f;
        c = static_cast<float>(std::cos(static_cast<double>(radians)));
        s = static_cast<float>(std::sin(static_cast<double>(radians)));
    }
};

} // namespace

bool Path_InstanceHasPath(const CInstance* instance) {
    return instance->pathState && instance->pathState->pathIndex >= 0;
}

void Path_KeepPreviousPosition(CInstance* instance) {
    if (instance->pathState) instance->pathState->pathPositionPrevious = instance->pathState->pathPosition;
}

bool Path_AdvanceInstance(CInstance* instance) {
    InstancePathState* state = instance->pathState;
    if (!state) return false;
    const CPath* path = Path_Data(state->pathIndex);
    if (!path) return false;
    const float length = path->GetLength();
    // Written as a negation so that a NaN length is refused along with zero; the length is a
    // divisor below.
    if (!(length > 0)) return false;
    const Turn turn(state->pathOrientation);
    const float factor = path->GetSpeed(state->pathPosition);
    // Example: speed 4 at factor 100 and scale 1 on a path of length 200 advances 4 / 200 = 0.02.
    // At scale 2 it advances 0.01, because the scaled path is twice as long in the room.
    Instance_SetPathPosition(instance, state->pathPosition + state->pathSpeed * (factor / (state->pathScale * 100)) / length);
    float p = state->pathPosition;

    bool ended = false;
    if (!(p > 0 && p < 1) && !std::isnan(p)) {
        ended = state->pathSpeed != 0;
        // Exactly 0 or 1 counts as an end only when the speed points out of the path, so an
        // instance starting at 0 and moving forwards is not on the start side.
        const bool startSide = p < 0 || (p == 0 && state->pathSpeed < 0);
        const bool endSide = p > 1 || (p == 1 && state->pathSpeed > 0);
        // Clearing the index does not cut the step short: the code below still places the instance
        // at p on this path.
        const auto stop = [&](float at) {
            p = at;
            Instance_SetPathIndex(instance, -1);
        };
        switch (state->pathEndAction) {
        case 0:
            if (startSide) stop(0);
            else if (endSide) stop(1);
            break;
        case 1:
            // Keeps the overshoot: 1.25 becomes 0.25, and -0.25 becomes 0.75.
            if (startSide) p += 1;
            else if (endSide) p -= 1;
            break;
        case 2:
            if (startSide || endSide) {
                // The vector from the path's first point to its last, turned and scaled as the
                // placement below does it. Shifting the origin by it puts the start of the next
                // lap where this one ended; running backwards shifts it the other way.
                const float dx = path->GetX(1) - path->GetX(0), dy = path->GetY(1) - path->GetY(0);
                const float ex = (dx * turn.c + dy * turn.s) * state->pathScale;
                const float ey = (dy * turn.c - dx * turn.s) * state->pathScale;
                const float sign = startSide ? -1.0f : 1.0f;
                p -= sign;
                state->pathOriginX += sign * ex;
                state->pathOriginY += sign * ey;
            }
            break;
        case 3:
            if (startSide) {
                // Reflects the overshoot at the end: -0.25 becomes 0.25 here, and 1.25 becomes
                // 0.75 at the far end.
                p = -p;
                state->pathSpeed = std::fabs(state->pathSpeed);
            } else if (endSide) {
                p = 2 - p;
                state->pathSpeed = -std::fabs(state->pathSpeed);
            }
            break;
        default:
            stop(1);
            break;
        }
        state->pathPosition = p;
    }

    const PathPosition at = path->GetPosition(p);
    // Measured from the path's first point, so that this point lands on the path origin whatever
    // its own coordinates are.
    const float u = at.x - path->GetX(0), v = at.y - path->GetY(0);
    const float x = (u * turn.c + v * turn.s) * state->pathScale + state->pathOriginX;
    const float y = (v * turn.c - u * turn.s) * state->pathScale + state->pathOriginY;
    // The move is put into hspeed and vspeed just long enough to derive the direction, then the
    // speed is zeroed. The position has to be set last, since both differences are taken from the
    // old one.
    if (instance->hspeed != x - instance->x) {
        instance->hspeed = x - instance->x;
        Instance_ComputeDirectionAndSpeed(instance);
    }
    if (instance->vspeed != y - instance->y) {
        instance->vspeed = y - instance->y;
        Instance_ComputeDirectionAndSpeed(instance);
    }
    if (instance->speed != 0) {
        instance->speed = 0;
        Instance_ComputeSpeedComponents(instance);
    }
    Instance_SetPosition(instance, x, y);
    return ended;
}
