// The per-step animation of an instance (part of the frame loop's first phase over the active list).
//
// The frame count is the instance's image count (Instance_GetImageNumber): 0 without a sprite.
//
// Main thread only.
#pragma once

class CInstance;

// A sprite whose frames a sequence of its own times moves that sequence's position instead
// (engine/world/instance_sequence_head.h). Otherwise image_index += image_speed, scaled in version-2
// games by the sprite's speed (frames per step, or frames per second over the game speed), then
// wrapped by the frame count n: an index of n or more becomes
// index - n, one below 0 becomes index + n, and either wrap performs the animation-end event on the
// instance. An instance without a sprite (n = 0) and an index of 0 or more thus gets the event every
// step.
void Instance_AdvanceAnimation(CInstance* instance);
