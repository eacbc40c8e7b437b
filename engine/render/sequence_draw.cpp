/*
 * Draws one sequence element by walking its track tree and its evaluation node tree side by side,
 * so the nodes must come from an evaluation that saw the same enabled tracks.
 * Render_DrawSequenceElement sets the placement and enters DrawTracks, which picks a drawing
 * routine by track type and then descends into the sub-tracks. Nested sequences and clip masks
 * come back into the same walk with their own head or node. The GPU's world matrix is the shared
 * state: each level multiplies into it and puts it back before its next sibling draws.
 */
#include "engine/render/sequence_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/render/clip_mask_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/sequence_playback.h"

namespace {

CSequence* FrameSequenceOf(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s ? s->frameSequence : nullptr;
}

// The comma expression exists for its side effect: the reader is installed while this variable is
// initialised, before any sequence here is drawn.
[[maybe_unused]] const bool s_readerInstalled = (SequencePlayback_SetFrameSequenceReader(FrameSequenceOf), true);

// Borrowed pointers that stay the same through the whole recursion; they live as long as the one
// Render_DrawSequenceElement call that fills them.
struct DrawContext {
    const int32_t* view;
    const CLayer* layer;
    const CLayerSequenceElement* element;
    void (*drawInstance)(CInstance*);
};

// Replaces the world matrix by m x world for its lifetime.
class WorldScope {
public:
    // With m on the left, a point goes through m first and then through the enclosing matrices, so
    // nested scopes compose from the inside out. Each scope restores what it found, so they must
    // end in reverse order of creation.
    explicit WorldScope(const float m[16]) {
        Matrix_Get(kMatrixWorld, m_saved);
        float product[16];
        Matrix_Multiply(product, m, m_saved);
        Matrix_Set(kMatrixWorld, product);
    }
    ~WorldScope() { Matrix_Set(kMatrixWorld, m_saved); }
    // A copy would put the saved matrix back a second time, at the wrong moment.
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    float m_saved[16];
};

// The scale a track matrix gives each axis (the length of its first and second row) where it lies
// outside 0.999 .. 1.001, else 1; false when both are 1 or either is 0 (nothing to divide out).
bool NineSliceScales(const float m[16], float* xscale, float* yscale) {
    auto axis = [](float a, float b, float c) {
        const float length = std::sqrt(a * a + b * b + c * c);
        return length < 0.999f || length > 1.001f ? length : 1.0f;
    };
    const float x = axis(m[0], m[1], m[2]), y = axis(m[4], m[5], m[6]);
    // Written as !(x > 0) rather than x <= 0 so that a NaN is refused too; the caller divides by
    // both values.
    if ((x == 1 && y == 1) || !(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y)) return false;
    *xscale = x;
    *yscale = y;
    return true;
}

// Clamps before the cast, since converting an out-of-range float to a byte is undefined. Fractions
// are cut off: 127.5 gives 127.
uint8_t ClampByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

void DrawInstance(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* track, const TrackEvalNode* node,
                  float head, float previousHead, float direction);

void DrawGraphic(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* track, const TrackEvalNode* node,
                 float head, float previousHead) {
    const CKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t k = KeyframeStore_FindAt(store, head, sequence->length);
    if (k < 0) return;
    const CKeyframe* keyframe = store->keyframes[static_cast<size_t>(k)];
    const CTrackKeyBase* key = keyframe->GetFirstChannelKey();
    if (!key || key->kind != KeyKind::kGraphic) return;
    const int32_t spriteIndex = static_cast<const CGraphicTrackKey*>(key)->spriteIndex;
    CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite) return;
    // Time since the key began, never negative: head 12.5 in a key at 10 gives 2.5, and a head
    // before the key gives 0.
    const float time = std::max(head, keyframe->frame) - keyframe->frame;
    const float frame = SequenceDraw_GraphicFrame(
        spriteIndex, time, sequence->playbackSpeed,
        (node->nodeFlags & TrackEvalNode::kImageSpeedAnimated) ? node->imagespeed : 1.0f,
        (node->nodeFlags & TrackEvalNode::kImageIndexAnimated) ? node->imageindex : -1.0f, head, previousHead);
    const uint32_t blend = c.element->blend;
    // The node's multiply and add are summed first and then scaled by the element's blend, so the
    // added part is tinted as well. With multiply 0.5, add 0.25 and a blend channel of 200 the
    // result is 150. The lowest byte pairs with index 0.
    const uint32_t colour = ClampByte((node->colormultiply[0] + node->coloradd[0]) * static_cast<float>(blend & 0xFF)) |
                            ClampByte((node->colormultiply[1] + node->coloradd[1]) * static_cast<float>((blend >> 8) & 0xFF)) << 8 |
                            ClampByte((node->colormultiply[2] + node->coloradd[2]) * static_cast<float>((blend >> 16) & 0xFF)) << 16;
    const float alpha = std::clamp((node->colormultiply[3] + node->coloradd[3]) * c.element->alpha, 0.0f, 1.0f);
    float xscale = 1, yscale = 1;
    // A nine-slice sprite keeps its slices at their size: the node's scale of each axis comes out of
    // the world matrix and is drawn as the sprite's own scale.
    float world[16];
    const bool corrected = sprite->NineSliceEnabled() && NineSliceScales(node->matrix, &xscale, &yscale);
    if (corrected) {
        Matrix_Get(kMatrixWorld, world);
        // The inverse scale goes on the left, next to the track matrix's own scale. A track scaled
        // by 2 gets 0.5 here, and the 2 is handed to the sprite as xscale instead.
        const float unscale[16] = {1 / xscale, 0, 0, 0, 0, 1 / yscale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float product[16];
        Matrix_Multiply(product, unscale, world);
        Matrix_Set(kMatrixWorld, product);
    }
    // An animated width replaces the scale found so far, so this has to follow the matrix
    // correction, which needs the matrix's own scale. Width 96 on a sprite 32 wide gives 3; a
    // sprite width of 0 counts as 1 to avoid dividing by zero.
    if (node->nodeFlags & TrackEvalNode::kWidthAnimated)
        xscale = node->width / static_cast<float>(sprite->width > 0 ? sprite->width : 1);
    if (node->nodeFlags & TrackEvalNode::kHeightAnimated)
        yscale = node->height / static_cast<float>(sprite->height > 0 ? sprite->height : 1);
    // The origin offset uses the final scales, so it must be computed after both overrides: origin
    // 16 at scale 2 shifts the position by 32.
    sprite->Draw(frame, c.layer->x + static_cast<float>(sprite->xOrigin) * xscale,
                 c.layer->y + static_cast<float>(sprite->yOrigin) * yscale, xscale, yscale, 0, colour, alpha);
    if (corrected) Matrix_Set(kMatrixWorld, world);
}

// Every key of the keyframe at the head plays its sequence (one per channel), each at the nested head
// its keyframe gives.
void DrawNested(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* track, const TrackEvalNode* node,
                float head, float previousHead) {
    const CKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t k = KeyframeStore_FindAt(store, head, sequence->length);
    if (k < 0) return;
    CKeyframe* keyframe = store->keyframes[static_cast<size_t>(k)];
    const float t = keyframe->frame;
    float span = keyframe->length;
    // A stretched key lasts until the next key, or until the sequence ends: a key at 10 followed
    // by one at 40 spans 30 frames, and as the last key of a 100-frame sequence it spans 90.
    if (keyframe->stretch)
        span = (k + 1 < store->GetKeyframeCount() ? store->keyframes[static_cast<size_t>(k) + 1]->frame : sequence->length) - t;
    const float whole = std::trunc(head);
    // The test uses the whole frame, with the end excluded. A key at 10 spanning 5 still plays at
    // head 14.9 but not at 15.
    if (!(t <= whole && whole < t + span)) return;
    // The head is held at the key's last whole frame and made relative to its start: in that same
    // key, 14.9 becomes 14 and then 4.
    const float h = std::min(std::max(head, t), t + span - 1) - t;
    const float hp = std::min(std::max(previousHead, t), t + span - 1) - t;
    for (const auto& [channel, key] : keyframe->channels.Entries()) {
        if (!key || key->kind != KeyKind::kSequence) continue;
        CSequence* nested = Sequence_Data(static_cast<CSequenceTrackKey*>(key)->sequence);
        // A sequence already being drawn is skipped, which keeps one that contains itself from
        // recursing without end.
        if (!nested || SequenceStack_Contains(nested)) continue;
        SequenceStackEntry a(keyframe), b(key), s(nested);
        float speed = 1;
        // Type 0 speeds are turned into a ratio to the outer sequence: nested 30 inside outer 60
        // gives 0.5, so 20 outer frames advance the nested head by 10. An outer speed of 0 leaves
        // the factor at 1 instead of dividing by it.
        if (sequence->playbackSpeed != 0)
            speed = sequence->playbackSpeedType == 0 ? nested->playbackSpeed / sequence->playbackSpeed : nested->playbackSpeed;
        if (node->nodeFlags & TrackEvalNode::kImageSpeedAnimated) speed *= node->imagespeed;
        float nestedHead = h * speed;
        float direction = head < previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        // Brings the head back into the nested sequence's range and may change the direction. The
        // finished and wrapped results are not needed for drawing.
        Sequence_WrapHeadPosition(nested, &nestedHead, &direction, &finished, &wrapped);
        DrawInstance(c, nested, nested->firstTrack, node->firstChild, nestedHead, hp * speed, direction);
    }
}

void DrawTracks(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* first, const TrackEvalNode* node,
                float head, float previousHead, float direction);

// The clip mask's subject drawn through its mask: its first mask and first subject sub-tracks (each
// drawn as its sub-tracks under the clip mask's matrix); a missing part draws nothing.
void DrawClipMask(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* clip, const TrackEvalNode* node,
                  float head, float previousHead, float direction) {
    CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
    const TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
    node = node->firstChild;
    // Nodes exist only for enabled tracks that are not of the real to string types, so the node
    // pointer advances only past those. With a real track, a mask and a subject as children, the
    // mask takes the first node and the subject the second.
    for (CSequenceBaseTrack* t = clip->firstChild; t && node; t = t->nextSibling) {
        if ((t->type >= kTrackReal && t->type <= kTrackString) || !t->IsEnabled()) continue; // no node
        if (t->type == kTrackClipMaskMask && !mask) {
            mask = t;
            maskNode = node;
        } else if (t->type == kTrackClipMaskSubject && !subject) {
            subject = t;
            subjectNode = node;
        }
        node = node->nextSibling;
    }
    auto children = [&](CSequenceBaseTrack* part, const TrackEvalNode* partNode) {
        // The part and its node are captured by value because they are parameters of the outer
        // lambda, gone by the time ClipMask_Draw runs this one.
        return [&c, sequence, part, partNode, head, previousHead, direction] {
            if (part && part->firstChild)
                DrawTracks(c, sequence, part->firstChild, partNode->firstChild, head, previousHead, direction);
        };
    };
    ClipMask_Draw(children(mask, maskNode), children(subject, subjectNode));
}

void DrawTracks(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* first, const TrackEvalNode* node,
                float head, float previousHead, float direction) {
    for (CSequenceBaseTrack* t = first; t && node; t = t->nextSibling) {
        if (t->type >= kTrackReal && t->type <= kTrackString) continue;
        if (!t->IsEnabled()) continue; // the evaluation gave it no node
        // The node is taken and advanced before the visibility test, because a hidden track still
        // owns one; skipping it later would give every following sibling its neighbour's node.
        const TrackEvalNode* mine = node;
        node = node->nextSibling;
        // Leaving here also hides the whole subtree, since the sub-tracks are drawn at the end of
        // the loop body.
        if (!t->IsVisible()) continue;
        // Masks and subjects are drawn by DrawClipMask alone. Without this test the descent below
        // would draw them a second time, unmasked.
        if (t->type == kTrackClipMaskMask || t->type == kTrackClipMaskSubject) continue;
        SequenceStackEntry pushed(t);
        // Stays in force until the end of the loop body, so the sub-tracks inherit this track's
        // matrix.
        WorldScope world(mine->matrix);
        switch (t->type) {
        case kTrackGraphic: DrawGraphic(c, sequence, t, mine, head, previousHead); break;
        case kTrackSequence: DrawNested(c, sequence, t, mine, head, previousHead); break;
        case kTrackClipMask: DrawClipMask(c, sequence, t, mine, head, previousHead, direction); break;
        case kTrackInstance:
            if (CInstance* driven = mine->primaryId >= 0 ? static_cast<CInstance*>(CInstance_Find(mine->primaryId))
                                                         : nullptr) {
                constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;
                if ((driven->flags & kInstanceFlagVisible) && !(driven->flags & kGone) && driven->objectResource) {
                    float identity[16], saved[16];
                    Matrix_Identity(identity);
                    Matrix_Get(kMatrixWorld, saved);
                    // The instance is drawn with an identity world matrix, so neither the tracks
                    // nor the element's placement transform it. The saved matrix must return
                    // before the sub-tracks draw.
                    Matrix_Set(kMatrixWorld, identity);
                    c.drawInstance(driven);
                    Matrix_Set(kMatrixWorld, saved);
                }
            }
            break;
        default: break;
        }
        if (t->firstChild) DrawTracks(c, sequence, t->firstChild, mine->firstChild, head, previousHead, direction);
    }
}

void DrawInstance(const DrawContext& c, CSequence* sequence, CSequenceBaseTrack* first, const TrackEvalNode* node,
                  float head, float previousHead, float direction) {
    DrawTracks(c, sequence, first, node, head, previousHead, direction);
}

} // namespace

// Turns key time into sprite frames through a speed factor, then picks the frame: a given image
// index wins, next the sprite's own frame sequence, and otherwise plain wrapping. Returns 0 for a
// missing sprite or one with fewer than two frames, and -1 when the frame sequence has no usable
// key.
float SequenceDraw_GraphicFrame(int32_t spriteIndex, float time, float outerSpeed, float imageSpeed, float imageIndex,
                                float head, float previousHead) {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite || sprite->frameCount < 2) return 0;
    const auto frames = static_cast<float>(sprite->frameCount);
    CSequence* own = sprite->frameSequence;
    float speed;
    if (!own) {
        speed = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1.0f;
        if (sprite->playbackSpeedType == 0) speed /= outerSpeed;
    } else if (own->playbackSpeedType == 0) {
        speed = own->playbackSpeed / outerSpeed;
    } else {
        // The other speed type counts per game step, so the game's frame rate converts it first:
        // 0.5 at 60 steps per second under an outer speed of 30 gives 1.
        speed = own->playbackSpeed * (static_cast<float>(GameSpeed_GetFPS()) / outerSpeed);
    }
    speed *= imageSpeed;
    float w = time * speed;
    // Clamped rather than wrapped, and fractions survive: with 4 frames, 7.2 gives 3 and 2.5 stays
    // 2.5.
    if (imageIndex >= 0) return std::clamp(imageIndex, 0.0f, frames - 1);
    if (own) {
        float direction = head < previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_WrapHeadPosition(own, &w, &direction, &finished, &wrapped);
        CSequenceBaseTrack* framesTrack = own->firstTrack;
        if (!framesTrack || framesTrack->type != kTrackSpriteFrames) return -1;
        const CKeyframeStore* store = framesTrack->GetLinkedKeyframeStore();
        const int32_t k = KeyframeStore_FindAt(store, w, own->length);
        if (k < 0) return -1;
        const CTrackKeyBase* key = store->keyframes[static_cast<size_t>(k)]->GetFirstChannelKey();
        return key && key->kind == KeyKind::kSpriteFrames
                   ? static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex)
                   : -1.0f;
    }
    float v = std::trunc(w);
    // An infinite or NaN position, such as one from an outer speed of 0, falls back to the first
    // frame.
    if (!std::isfinite(v)) return 0;
    if (v < 0) {
        // fmod keeps the sign of its operand, so negative positions are wrapped by hand. With 4
        // frames, -1 gives 3 and -4 gives 0 rather than 4.
        const float r = std::fmod(-v, frames);
        v = r == 0 ? 0 : frames - r;
    } else if (v >= frames) {
        v = std::fmod(v, frames);
    }
    return v;
}

void Render_DrawSequenceElement(const int32_t view[4], const CLayer& layer, const CLayerSequenceElement& element,
                                void (*drawInstance)(CInstance* instance)) {
    CSequenceInstance* instance = SequenceInstance_Get(element.instance);
    CSequence* sequence = instance ? Sequence_Data(instance->sequence) : nullptr;
    if (!sequence) return;
    // The earlier value is kept and put back, not simply cleared, so a caller that already had the
    // bypass on keeps it.
    const uint8_t bypass = Surface_GetSpriteCullBypass();
    Surface_SetSpriteCullBypass(1);
    float placement[16];
    Matrix_BuildTrackTransform(placement, element.x, element.y, element.xscale, element.yscale, element.angle, 0, 0);
    {
        WorldScope placed(placement);
        SequenceStackEntry pushed(instance);
        float origin[16];
        Matrix_Identity(origin);
        // The origin shift is entered after the placement and so applies to points before it. With
        // origin 50, scale 2, no rotation and the element at x 200, local 50 lands on 200 and
        // local 60 on 220.
        origin[12] = -sequence->xorigin;
        origin[13] = -sequence->yorigin;
        WorldScope shifted(origin);
        const DrawContext c{view, &layer, &element, drawInstance};
        DrawInstance(c, sequence, sequence->firstTrack, instance->activeTracks, instance->headPosition,
                     instance->previousHeadPosition, instance->headDirection);
    }
    Surface_SetSpriteCullBypass(bypass);
}
