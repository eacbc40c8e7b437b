/*
 * Moves the active instances one step at a time. The start pass saves each position before
 * anything moves, then the motion pass applies friction, gravity, the path and the speed
 * components in that order. Speed is kept in two forms, speed with direction and hspeed with
 * vspeed, so a change to one form is followed at once by recomputing the other.
 */
#include "engine/world/instance_motion.h"

#include <cmath>
#include <vector>

#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_animation.h"
#include "engine/world/path_following.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"

namespace {

constexpr float kPi = 3.1415927f;
float Radians(float degrees) { return degrees * kPi / 180.0f; }

} // namespace

void Instance_ApplyFrictionAndGravity(CInstance* instance) {
    if (instance->friction != 0) {
        const float s = instance->speed;
        const float next = s > 0 ? s - instance->friction : s + instance->friction;
        // Friction that would cross zero stops the instance: speed 1 with friction 3 gives -2, so
        // the speed becomes 0.
        if ((s > 0 && next < 0) || (s < 0 && next > 0)) {
            instance->speed = 0;
            Instance_ComputeSpeedComponents(instance);
        } else if (s != 0 && next != s) {
            instance->speed = next;
            Instance_ComputeSpeedComponents(instance);
        }
    }
    if (instance->gravity != 0) {
        const float r = Radians(instance->gravityDirection);
        const float c = static_cast<float>(std::cos(static_cast<double>(r)));
        const float s = static_cast<float>(std::sin(static_cast<double>(r)));
        instance->hspeed = c * instance->gravity + instance->hspeed;
        // The sine is subtracted because y grows downwards: direction 270 has sine -1, so vspeed
        // rises.
        instance->vspeed = instance->vspeed - s * instance->gravity;
        Instance_ComputeDirectionAndSpeed(instance);
    }
}

StepStartNotes Run_StartStepInstances() {
    StepStartNotes notes;
    for (PLObjectBase* item : Room_ActiveSnapshot()) {
        auto* instance = dynamic_cast<CInstance*>(item);
        if (!instance) continue;
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        Path_KeepPreviousPosition(instance);
        Instance_AdvanceAnimation(instance);
        notes.timelineRunning |= (instance->flags & kInstanceFlagTimelineRunning) != 0;
        notes.pathAssigned |= Path_InstanceHasPath(instance);
    }
    return notes;
}

bool Run_MoveInstances(bool movePaths) {
    const CRoom* room = Room_GetCurrent();
    if (!room) return false;
    const int32_t frameRate = Run_IsVersionTwoMode() ? static_cast<int32_t>(GameSpeed_GetFPS()) : room->speed;
    // A stepped physics world ends the pass here, so friction, gravity and hspeed are not applied
    // on top.
    if (Physics_StepWorld(frameRate, movePaths)) return true;
    const int64_t stamp = Run_TakePassStamp();
    // A copy of the list: the end-of-path handler may create and destroy instances.
    for (PLObjectBase* item : Room_ActiveSnapshot()) {
        auto* instance = dynamic_cast<CInstance*>(item);
        if (!instance) continue;
        Instance_ApplyFrictionAndGravity(instance);
        // The path step comes first in the condition, so it is taken even when the stamp holds
        // back the event.
        if (Path_AdvanceInstance(instance) && instance->creationStamp <= stamp)
            Event_PerformOnInstance(instance, instance, kEventOther, kOtherEndOfPath);
        // Read after the event, so a position or speed set by its handler counts in this same
        // step.
        Instance_SetPosition(instance, instance->x + instance->hspeed, instance->y + instance->vspeed);
    }
    return false;
}
