// The game-speed clock of version-2 games: the frames per second the game runs at.
//
// With a speed above 0 the clock advances by a fixed step per frame (1,000,000 / speed microseconds);
// with 0 or less it follows the real clock and frames run as fast as they come.
//
// Main thread only, except GameSpeed_GetFPS, which the collector thread also calls to pace itself.
#pragma once

#include <cstdint>

// Once per main-loop iteration (version-2 mode); `now` is the frame loop's clock.
void GameSpeed_Tick(int64_t now);
// The speed when above 0; else 1,000,000 / the last delta when that is above 0; else 30.
double GameSpeed_GetFPS();
// The stored speed (0 or less: none).
double GameSpeed_GetSpeed();
// Stores the speed and restarts the clock at `now` (at 0 for a speed of 0 or less).
void GameSpeed_Set(double speed, int64_t now);
