// Instance motion: friction and gravity, and the two frame-loop passes that move instances (the start
// of a step and the motion pass).
//
// Angles are in degrees; a direction d becomes d x 3.1415927 / 180 in single precision, and cosine
// and sine are taken in double precision and rounded to single precision before use.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The recomputations of direction, speed and the speed components and the position setter are
// instance operations (engine/world/instance_state.h).
#include "engine/world/instance_state.h"

// One step of friction (towards speed 0, never past it; a negative friction speeds up) and gravity
// (gravity pixels per step towards gravityDirection added to the speed components).
void Instance_ApplyFrictionAndGravity(CInstance* instance);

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
