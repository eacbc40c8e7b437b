// Linear and potential motion planning: moving an instance towards a goal while avoiding instances.
// The linear planner steps straight at the goal and stops when blocked; the potential planner, when
// blocked, tries directions turned further and further from the goal's, within the turn it may make
// in one step. Each has a step (the instance moves one step) and a path form (the steps are simulated
// from the instance's position and recorded into a path; the instance is then put back).
//
// Blockers are chosen by (obj, checkAll): obj -3 tests solid instances (all instances with checkAll);
// any other obj tests the instances of that object.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct PotentialSettings {
    float maxRotation = 30; // degrees a step may turn from the current direction; the turn on the spot
    float rotationStep = 10; // degrees between the directions tried about the goal's
    float ahead = 3;         // steps ahead a direction must be free as well
    bool rotateOnSpot = true;
};
// Stores each number raised to at least 1. The settings last for the whole run.
void MP_SetPotentialSettings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot);
const PotentialSettings& MP_GetPotentialSettings();

// Direction from one point to another in degrees (y grows downwards, so 90 points up).
float MP_PointDirection(float x1, float y1, float x2, float y2);
bool MP_IsFree(CInstance* instance, float x, float y, int32_t obj, bool checkAll);
// One step; true when the goal is reached or within the step (even when the goal itself is blocked).
bool MP_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t obj, bool checkAll);
bool MP_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t obj, bool checkAll);
// One potential step in a given direction: false when it turns too far from the instance's direction
// or the step point or the look-ahead point is blocked.
bool MP_TryDirection(float direction, CInstance* instance, float step, int32_t obj, bool checkAll);
// The path forms: true when the goal is reached. The path keeps the points recorded; the instance's
// position and direction are restored.
bool MP_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t obj, bool checkAll);
bool MP_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor, int32_t obj,
                      bool checkAll);
