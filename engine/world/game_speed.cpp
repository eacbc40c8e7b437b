/*
 * Reports a constant 60 frames per second, whatever the room or settings.
 */
#include "engine/world/game_speed.h"

double GameSpeed_GetFPS() { return 60.0; }
