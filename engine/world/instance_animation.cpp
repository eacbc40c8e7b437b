#include "engine/world/instance_animation.h"

#include "engine/core/instance.h"
#include "engine/world/events.h"
#include "engine/world/instance_sequence_head.h"
#include "engine/world/instance_state.h"

void Instance_AdvanceAnimation(CInstance* instance) {
    if (Instance_AdvanceSequenceAnimation(instance)) return;
    instance->imageIndex += instance->imageSpeed;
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
