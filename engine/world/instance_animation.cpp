#include "engine/world/instance_animation.h"

#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/world/events.h"
#include "engine/world/instance_sequence_head.h"
#include "engine/world/instance_state.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

// The frames one step moves: in version-2 games a sprite's own speed scales the image speed, counted
// per step or per second (then over the game speed; nothing while that is 0).
float StepFrames(const CInstance* instance) {
    SpriteFacts sprite;
    if (!GameHeader_IsVersionTwoMode() || !Sprite_GetFacts(instance->spriteIndex, &sprite)) return instance->imageSpeed;
    if (sprite.playbackSpeedType == 1) return instance->imageSpeed * sprite.playbackSpeed;
    const auto fps = static_cast<float>(GameSpeed_GetFPS());
    return fps != 0 ? instance->imageSpeed * sprite.playbackSpeed / fps : 0.0f;
}

} // namespace

void Instance_AdvanceAnimation(CInstance* instance) {
    if (Instance_AdvanceSequenceAnimation(instance)) return;
    instance->imageIndex += StepFrames(instance);
    const float n = Instance_GetImageNumber(instance);
    bool wrapped = false;
    if (instance->imageIndex >= n) {
        instance->imageIndex -= n;
        wrapped = true;
    } else if (instance->imageIndex < 0) {
        instance->imageIndex += n;
        wrapped = true;
    }
    if (wrapped) Event_PerformOnInstance(instance, instance, kEventOther, kOtherAnimationEnd);
}
