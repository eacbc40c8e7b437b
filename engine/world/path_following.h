// Instances on paths: the per-step move along the path with its end actions, and the facts the
// frame loop's phases read.
//
// Main thread only.
#pragma once

class CInstance;

// Whether the instance follows a path (its path index is 0 or more).
bool Path_InstanceHasPath(const CInstance* instance);
// The instance's previous path position becomes its position (start of a step).
void Path_KeepPreviousPosition(CInstance* instance);
// One step along the instance's path: the position advances by the path speed scaled by the speed
// factor at the current position, the end action applies at an end (0 stop, 1 restart, 2 continue
// from the end point, 3 reverse; any other value stops at the end), and the instance is placed on the
// path (turned by the orientation, scaled, from the path origin) with its speeds left at 0 and its
// direction along the move. True when an end was reached while the path speed was not 0. An instance
// without a path, or on a path that no longer exists or has no length, is left alone (false).
bool Path_AdvanceInstance(CInstance* instance);
