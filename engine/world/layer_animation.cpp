/*
 * Advances the room's layers by one step: a layer moves by its own speeds, then its element list
 * is walked and background, sprite and tilemap elements get their frame position moved on, until a
 * deactivated instance ends that walk. Room_AnimateLayers drives the loop and AnimateElement picks
 * the step by element kind. Sprites try the sequence path first and fall back to plain image
 * stepping. Frame counts and tile set timings come through two installed reader pointers; until
 * those are set, sprites do not wrap and tilemaps stand still.
 */
#include "engine/world/layer_animation.h"

#include <cmath>

#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_events.h"
#include "engine/world/sequence_playback.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

int32_t (*g_frameCounter)(int32_t) = nullptr;
TilesetAnimationReader g_tilesetReader = nullptr;

// An image index advanced by a speed counted in frames per step (speed type 1) or per second, then
// wrapped once by the sprite's frame count.
void AdvanceImage(float& index, float speed, int32_t speedType, double fps, int32_t sprite) {
    if (speedType == 1) {
        index += speed;
    } else if (fps != 0) {
        // At 60 frames per second a speed of 15 adds 0.25, so 3.75 becomes 4.0, which a 4-frame
        // sprite wraps to 0. At 0 frames per second the index stays as it is, which also avoids
        // the division.
        index = static_cast<float>(index + speed / fps);
    }
    const auto n = static_cast<float>(Sprite_GetFrameCount(sprite));
    // One wrap per step only: index 0 with speed 10 per step and 4 frames ends at 6. With a frame
    // count of 0 both branches leave the index unchanged.
    if (index >= n) {
        index -= n;
    } else if (index < 0) {
        index += n;
    }
}

// A tile set without a positive frame time or frame count (a tile set that is not animated) keeps
// its frame: the step would be infinite and the frame no number.
void AdvanceTilemap(CLayerTilemapElement& tilemap, double fps) {
    TilesetAnimation animation;
    if (!g_tilesetReader || tilemap.tileset < 0 || !g_tilesetReader(tilemap.tileset, &animation)) return;
    if (animation.frameTime <= 0 || animation.framesPerTile <= 0 || !(fps > 0)) return;
    // A frame time of 100000 microseconds at 60 frames per second gives a step of about 0.167;
    // with 4 frames per tile, 3.9 becomes about 0.067.
    const double step = 1000000.0 / static_cast<double>(animation.frameTime) / fps;
    tilemap.frame = static_cast<float>(std::fmod(tilemap.frame + step, static_cast<double>(animation.framesPerTile)));
}

// False when a deactivated instance ends the layer's walk.
bool AnimateElement(CLayerElement* element, double fps) {
    switch (element->kind) {
    case kLayerElementBackground:
        if (CLayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(element)->data)
            AdvanceImage(b->imageIndex, b->animationSpeed, b->speedType, fps, b->sprite);
        return true;
    case kLayerElementSprite: {
        auto* sprite = static_cast<CLayerSpriteElement*>(element);
        if (!Layers_AdvanceSpriteSequence(*sprite, fps))
            AdvanceImage(sprite->imageIndex, sprite->imageSpeed, sprite->speedType, fps, sprite->sprite);
        return true;
    }
    case kLayerElementTilemap:
        AdvanceTilemap(*static_cast<CLayerTilemapElement*>(element), fps);
        return true;
    case kLayerElementInstance: {
        const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
        // An element with no bound instance lets the walk go on; only a bound, deactivated one
        // ends it.
        return !(instance && (instance->flags & kInstanceFlagDeactivated));
    }
    default:
        return true;
    }
}

} // namespace

void Layers_SetSpriteFrameCounter(int32_t (*counter)(int32_t)) { g_frameCounter = counter; }
void Layers_SetTilesetAnimationReader(TilesetAnimationReader reader) { g_tilesetReader = reader; }

int32_t Sprite_GetFrameCount(int32_t sprite) { return g_frameCounter && sprite >= 0 ? g_frameCounter(sprite) : 0; }

bool Layers_AdvanceSpriteSequence(CLayerSpriteElement& element, double fps) {
    CSequence* sequence = Sprite_GetFrameSequence(element.sprite);
    SpriteFacts facts;
    if (!sequence || !Sprite_GetFacts(element.sprite, &facts)) return false;
    const double perStep = facts.playbackSpeedType != 0 ? 1.0 : fps;
    // Start and direction are saved before the wrap, which can change both head and head
    // direction; the message step at the end needs them as they were for this move.
    const float from = element.headPosition;
    const float moving = element.headDirection * element.imageSpeed;
    if (perStep != 0)
        element.headPosition = static_cast<float>(element.headPosition + facts.playbackSpeed / perStep * moving);
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(sequence, &element.headPosition, &element.headDirection, &finished, &wrapped);
    CSequenceBaseTrack* frames = sequence->firstTrack;
    if (frames && frames->type == kTrackSpriteFrames && frames->GetKeyCount() > 0) {
        const CKeyframeStore* store = frames->EffectiveKeyframeStore();
        const int32_t k = KeyframeStore_FindAt(store, element.headPosition, sequence->length);
        const CTrackKeyBase* key = k >= 0 ? store->keyframes[static_cast<size_t>(k)]->GetFirstChannelKey() : nullptr;
        // The key's kind is checked before the cast; a missing key or one of another kind gives
        // -1.
        element.imageIndex = key && key->kind == KeyKind::kSpriteFrames
                                 ? static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex)
                                 : -1.0f;
    }
    // A move of 0 counts as forward.
    SpriteSequence_QueueMessages(sequence, element.id, static_cast<float>(fps), element.imageSpeed,
                                 moving < 0 ? -1.0f : 1.0f, from, element.headPosition);
    return true;
}

void Room_AnimateLayers(CRoom* room) {
    if (!room || !Run_IsVersionTwoMode()) return;
    // Layer visibility is not checked, so hidden layers move and animate as well.
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
        const double fps = GameSpeed_GetFPS();
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* element = layer->elements.first; element; element = element->next)
            if (!AnimateElement(element, fps)) break;
    }
}
