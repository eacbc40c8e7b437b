// The skeleton built-ins: animation, skin, attachment, bone, slot, bounds and drawing built-ins of
// skeleton sprites (engine/render/skeleton.h). The per-instance built-ins act on the calling instance's
// skeleton state and leave their preset result when it has none; the sprite built-ins take a sprite
// index. List arguments must name a live ds_list ("Data structure with index does not exist.").
//
// The Graphic family's registrar (engine/app) registers them. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

struct SkeletonEventKey;

// The map an animation event hands to event_data: "name" (the event data's name), "track", "integer",
// "float" and "string" (the key's own string, else the event data's, else an empty text). Its index.
int32_t Skeleton_MakeEventMap(const SkeletonEventKey& key);

#define DOREVU_SKELETON_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSetExt);
// skeleton_animation_get and skeleton_animation_get_ext: the track is read only with one argument.
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationClear);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationMix);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetDuration);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetFrames);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetFrame);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationSetFrame);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationGetEventFrames);
DOREVU_SKELETON_BUILTIN(F_SkeletonSkinSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonSkinGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentCreate);
DOREVU_SKELETON_BUILTIN(F_SkeletonAttachmentCreateColour);
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneDataGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneDataSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneStateGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneStateSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotColourSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotColourGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotAlphaGet);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotDataInstance);
DOREVU_SKELETON_BUILTIN(F_SkeletonCollisionDrawSet);
DOREVU_SKELETON_BUILTIN(F_SkeletonGetMinmax);
DOREVU_SKELETON_BUILTIN(F_SkeletonGetNumBounds);
DOREVU_SKELETON_BUILTIN(F_SkeletonGetBounds);
DOREVU_SKELETON_BUILTIN(F_SkeletonFindSlot);
DOREVU_SKELETON_BUILTIN(F_SkeletonAnimationList);
DOREVU_SKELETON_BUILTIN(F_SkeletonSkinList);
DOREVU_SKELETON_BUILTIN(F_SkeletonBoneList);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotList);
DOREVU_SKELETON_BUILTIN(F_SkeletonSlotData);
DOREVU_SKELETON_BUILTIN(F_DrawSkeleton);
DOREVU_SKELETON_BUILTIN(F_DrawSkeletonTime);
DOREVU_SKELETON_BUILTIN(F_DrawSkeletonInstance);
DOREVU_SKELETON_BUILTIN(F_DrawSkeletonCollision);
