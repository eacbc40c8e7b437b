// Instance motion: the recomputations that keep direction, speed and the speed components of an
// instance consistent, friction and gravity, the position setter, and the two frame-loop passes that
// use them (the start of a step and the motion pass).
//
// Angles are in degrees; a direction d becomes d x 3.1415927 / 180 in single precision, and cosine
// and sine are taken in double precision and rounded to single precision before use. Results within
// 1e-4 of a whole number snap to it.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Instance flag: the bounding box must be recomputed before its next use.
inline constexpr uint32_t kInstanceFlagBoundsStale = 1u << 3;

// hspeed = cos(direction) x speed, vspeed = -sin(direction) x speed; bounding box stale.
void Instance_ComputeSpeedComponents(CInstance* instance);
// Direction and speed from hspeed and vspeed (direction 0 when both are 0); bounding box stale.
void Instance_ComputeDirectionAndSpeed(CInstance* instance);
// One step of friction (towards speed 0, never past it; a negative friction speeds up) and gravity
// (gravity pixels per step towards gravityDirection added to the speed components).
void Instance_ApplyFrictionAndGravity(CInstance* instance);
// Stores the position when it changes (or the instance has a skeleton state); bounding box stale.
void Instance_SetPosition(CInstance* instance, float x, float y);

// What the start of a step noted over the active instances.
struct StepStartNotes {
    bool timelineRunning = false; // some instance runs a timeline
    bool pathAssigned = false;    // some instance has a path
};
// The first phase of a step, over the current room's active list in list order: previous x and y
// become x and y (and the path's previous position its position), then the animation advances.
StepStartNotes Run_StartStepInstances();
// The motion pass. With a physics world in the room the world steps (moving path followers itself
// when movePaths) and the result is true. Otherwise every active instance, in list order: friction
// and gravity, one step along its path (the end-of-path event when an end is reached, unless the
// instance was made during this pass), then it moves by (hspeed, vspeed); the result is false.
bool Run_MoveInstances(bool movePaths);
