// Instances whose sprite times its frames by a sequence of its own (a sprite-frames track): the
// instance keeps a position in that sequence, which its image speed moves each step under the
// sequence's playback speed and mode; the image index follows the track's frame there, and an image
// index set by a script moves the position to the matching place. The sequence's message keys passed
// by a move are queued as sprite messages for the instance's layer element.
//
// Main thread only.
#pragma once

class CInstance;

// The step's animation of such an instance; false (nothing done) in legacy mode or when its sprite has
// no sequence of its own.
bool Instance_AdvanceSequenceAnimation(CInstance* instance);
// Moves the instance's sequence position (wrapped by the playback mode), sets the image index from the
// sprite-frames track, queues the passed messages (unless the move came from the image index) and
// performs the animation-end event when a one-shot sequence finished.
void Instance_SetSequenceHead(CInstance* instance, float position, bool fromImageIndex);
// The position in the sprite's sequence that shows the image index (the index unchanged without keys).
float Instance_ImageIndexToHead(CInstance* instance, float index);
