/*
 * Plays sprites whose frames are driven by a sequence, keeping the instance's head position and
 * its imageIndex in agreement. A step first compares the two: if imageIndex no longer matches the
 * head, the head is moved to the image, and only then does it advance. Both moves go through
 * Instance_SetSequenceHead, which wraps the position and writes the image back.
 */
#include "engine/world/instance_sequence_head.h"

#include <algorithm>
#include <cmath>

#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/value_compare.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/events.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_events.h"
#include "engine/world/sequence_playback.h"

namespace {

CSequence* SequenceOf(const CInstance* instance) { return Sprite_GetFrameSequence(instance->spriteIndex); }

CSequenceBaseTrack* FramesTrack(const CSequence* sequence) {
    CSequenceBaseTrack* first = sequence ? sequence->firstTrack : nullptr;
    return first && first->type == kTrackSpriteFrames ? first : nullptr;
}

// The id of the layer element that shows the instance, -1 when none.
int32_t ElementIdOf(const CInstance* instance) {
    CRoom* room = Room_GetCurrent();
    const auto* element = room ? room->instanceElementMap.FindAs<CLayerInstanceElement>(instance->id) : nullptr;
    return element ? element->id : -1;
}

} // namespace

// Scales the image index to the keys, then adds whole turns. With 4 images and 4 keys of length 2
// at 0, 2, 4 and 6, index 5.5 gives q 1.375, key 1 and d 0.5: 2 x 0.5 + 2 + 8 x 1 = 11.
float Instance_ImageIndexToHead(CInstance* instance, float index) {
    CSequenceBaseTrack* frames = FramesTrack(SequenceOf(instance));
    const CKeyframeStore* store = frames ? frames->EffectiveKeyframeStore() : nullptr;
    const int32_t k = store ? store->GetKeyframeCount() : 0;
    const auto n = static_cast<int32_t>(Instance_GetImageNumber(instance));
    if (k == 0 || n <= 0) return index;
    const float q = index / static_cast<float>(n);
    float f = q - std::trunc(q);
    // Index -1 of 4 images has fraction -0.25, which becomes 0.75 and picks key 3; turns is then
    // -1, so the head lands just before 0.
    if (f < 0) f += 1;
    const auto e = static_cast<int32_t>(std::trunc(static_cast<float>(k) * f));
    const float d = static_cast<float>(k) * f - static_cast<float>(e);
    const CKeyframe* last = store->keyframes.back();
    const float l = std::trunc(last->frame + last->length);
    // Rounding can lift f to exactly 1, which would make e equal k; the clamp keeps it on the last
    // key.
    const CKeyframe* key = store->keyframes[static_cast<size_t>(std::clamp(e, 0, k - 1))];
    const float turns = q < 0 ? std::trunc(q) - 1 : std::trunc(q);
    return key->length * d + key->frame + l * turns;
}

void Instance_SetSequenceHead(CInstance* instance, float position, bool fromImageIndex) {
    CSequence* sequence = SequenceOf(instance);
    if (!sequence) return;
    const float from = instance->sequenceFramePosition;
    instance->previousSequenceFramePosition = from;
    float direction = instance->imageSpeed * instance->sequenceDirection;
    // Kept because the wrap may change direction, while the messages need the direction the head
    // moved in.
    const float moving = direction;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(sequence, &position, &direction, &finished, &wrapped);
    instance->sequenceFramePosition = position;
    // Ping-pong turns the direction at its ends.
    if (sequence->loopmode == 2 && wrapped) instance->sequenceDirection = instance->imageSpeed < 0 ? -direction : direction;
    if (CSequenceBaseTrack* frames = FramesTrack(sequence)) {
        const float image = SpriteFramesTrack_ImageIndexAt(frames, position);
        if (image >= 0) instance->imageIndex = image;
    }
    // A head moved to match imageIndex did not play the frames between, so it queues no messages.
    if (!fromImageIndex && moving != 0)
        SpriteSequence_QueueMessages(sequence, ElementIdOf(instance), static_cast<float>(GameSpeed_GetFPS()),
                                     instance->imageSpeed, moving < 0 ? -1.0f : 1.0f, from, position);
    // Raised last, so the handler already sees the new head and image.
    if (finished) Event_PerformOnInstance(instance, instance, kEventOther, kOtherAnimationEnd);
}

bool Instance_AdvanceSequenceAnimation(CInstance* instance) {
    if (!GameHeader_IsVersionTwoMode()) return false;
    CSequence* sequence = SequenceOf(instance);
    if (!sequence) return false;
    if (CSequenceBaseTrack* frames = FramesTrack(sequence); frames && frames->GetKeyCount() > 0) {
        const float shown = SpriteFramesTrack_ImageIndexAt(frames, instance->sequenceFramePosition);
        if (std::fabs(instance->imageIndex - shown) > MathEpsilon)
            Instance_SetSequenceHead(instance, Instance_ImageIndexToHead(instance, instance->imageIndex), true);
    }
    float step = sequence->playbackSpeed;
    // Type 0 is a speed per second: 30 at 60 game frames per second moves the head 0.5 a step.
    if (sequence->playbackSpeedType == 0) step /= static_cast<float>(GameSpeed_GetFPS());
    Instance_SetSequenceHead(instance,
                             instance->sequenceFramePosition + instance->imageSpeed * instance->sequenceDirection * step,
                             false);
    return true;
}
