/*
 * Keeps the installed hooks in file-local globals and forwards engine calls to them. While a hook
 * is null, its wrapper gives a fixed answer instead: false, a null state, the sprite's frame count
 * or no action. The two hook tables work differently: they are copied in whole and handed back by
 * reference, so the caller picks a member and must check it for null. A setter takes effect from
 * the next call on, and nothing here locks.
 */
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

SpriteFactsProvider g_spriteFacts = nullptr;
SpriteMaskPointTest g_maskPointTest = nullptr;
SkeletonStateMaker g_skeletonMaker = nullptr;
SkeletonLengthReader g_skeletonLength = nullptr;
SkeletonStateCopier g_skeletonCopier = nullptr;
SkeletonLastFrameRescaler g_skeletonRescaler = nullptr;
SkeletonCollisionHooks g_skeletonCollision;
SpriteMaskShapeTests g_maskShapeTests;

} // namespace

SpriteFactsProvider Sprite_SetFactsProvider(SpriteFactsProvider provider) {
    const SpriteFactsProvider before = g_spriteFacts;
    g_spriteFacts = provider;
    return before;
}

bool Sprite_GetFacts(int32_t sprite, SpriteFacts* out) {
    // Negative indices stop here, so the provider is asked only about 0 and up, and `out` stays
    // untouched.
    if (!g_spriteFacts || sprite < 0) return false;
    return g_spriteFacts(sprite, out);
}

SpriteMaskPointTest Sprite_SetMaskPointTest(SpriteMaskPointTest test) {
    const SpriteMaskPointTest before = g_maskPointTest;
    g_maskPointTest = test;
    return before;
}

bool Sprite_MaskContainsPoint(int32_t sprite, int32_t frame, const InstanceBounds& box, int32_t x, int32_t y,
                              float xscale, float yscale, float angle, int32_t px, int32_t py) {
    return g_maskPointTest && g_maskPointTest(sprite, frame, box, x, y, xscale, yscale, angle, px, py);
}

// Replaces all four tests together: a member left null in `tests` removes the test installed
// before.
void Sprite_SetMaskShapeTests(const SpriteMaskShapeTests& tests) { g_maskShapeTests = tests; }
const SpriteMaskShapeTests& Sprite_GetMaskShapeTests() { return g_maskShapeTests; }

void Skeleton_SetStateHooks(SkeletonStateMaker maker, SkeletonLengthReader length) {
    g_skeletonMaker = maker;
    g_skeletonLength = length;
}

void* Skeleton_CreateState(CInstance* instance, int32_t sprite) {
    return g_skeletonMaker ? g_skeletonMaker(instance, sprite) : nullptr;
}

float Skeleton_TrackFrameCount(CInstance* instance, const SpriteFacts& sprite) {
    // Without a reader, a sprite of 12 frames gives 12.0.
    return g_skeletonLength ? g_skeletonLength(instance, sprite) : static_cast<float>(sprite.frameCount);
}

void Skeleton_SetStateCopyHooks(SkeletonStateCopier copier, SkeletonLastFrameRescaler rescaler) {
    g_skeletonCopier = copier;
    g_skeletonRescaler = rescaler;
}

void Skeleton_CopyState(CInstance* to, const CInstance* from) {
    if (g_skeletonCopier) g_skeletonCopier(to, from);
}

void Skeleton_RescaleLastFrame(CInstance* instance, float ratio) {
    if (g_skeletonRescaler) g_skeletonRescaler(instance, ratio);
}

void Skeleton_SetCollisionHooks(const SkeletonCollisionHooks& hooks) { g_skeletonCollision = hooks; }
const SkeletonCollisionHooks& Skeleton_GetCollisionHooks() { return g_skeletonCollision; }
