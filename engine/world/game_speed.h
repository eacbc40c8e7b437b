// The game-speed clock: the frames per second the game runs at.
//
// First form: a fixed 60 frames per second; the frame-loop code completes it (GameSpeed_Set, the
// room speed in version-1 games).
#pragma once

double GameSpeed_GetFPS();
