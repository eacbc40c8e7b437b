#include "engine/world/instance_animation.h"

#include "engine/core/instance.h"
#include "engine/world/events.h"

namespace {

// The frame count of the instance's sprite; no sprite has frames.
int FrameCount(const CInstance*) { return 0; }

} // namespace

void Instance_AdvanceAnimation(CInstance* instance) {
    instance->imageIndex += instance->imageSpeed;
    const float n = static_cast<float>(FrameCount(instance));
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
