// Applying animations to a skeleton: each timeline writes its keyed value at a time, blended with
// what the skeleton holds by an alpha and a blend mode.
#pragma once

#include <vector>

#include "engine/skeleton/skeleton_pose.h"

namespace skel {

// How a timeline's value meets the current one: `kSetup` blends from the setup pose, `kFirst` and
// `kReplace` from the current value (before the first key `kFirst` moves toward the setup value and
// `kReplace` leaves it), `kAdd` adds the keyed change to the current value.
enum class MixBlend : uint8_t { kSetup, kFirst, kReplace, kAdd };
// Whether the animation is mixing in or out; instant keys (attachments, draw order) act only mixing in.
enum class MixDirection : uint8_t { kIn, kOut };

void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend,
                    MixDirection direction);

// Applies every timeline but the event keys at `time` (wrapped into the animation when looping).
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float time, bool loop, float alpha,
                     MixBlend blend, MixDirection direction);

// Event keys with time in (from, to], in key order (from < 0 takes keys at 0 too).
void Animation_CollectEvents(const Animation& animation, float from, float to, std::vector<const Event*>* out);

} // namespace skel
