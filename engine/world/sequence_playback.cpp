/*
 * Plays the sequences of a room: each update moves the heads, walks the tracks into a tree of
 * evaluation nodes, and drives instances, sounds and nested sequences from the results. The first
 * update of an instance creates its keyed instances and emitters, stored under the path on the
 * object stack. The evaluation finds them again by building the same path, so both walks must push
 * the same objects in the same order. Passed keys are queued along the way and dispatched once the
 * elements of the room are done. Pausing, finishing and freeing give the driven instances back.
 */
#include "engine/world/sequence_playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/core/game_speed.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/matrices.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/frame_loop.h"
#include "engine/world/async_event.h"
#include "engine/world/events.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_events.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

SpriteFrameSequenceReader g_frameSequenceReader = nullptr;

// "elementID" of a sequence instance: the cached element while it still shows the instance, else the
// first sequence element of the current room that does.
double ElementOf(CSequenceInstance* instance) {
    CRoom* room = Room_GetCurrent();
    if (!room) {
        instance->cachedElementId = -1;
        return -1;
    }
    auto shows = [&](const CLayerElement* e) {
        return e && e->kind == kLayerElementSequence &&
               static_cast<const CLayerSequenceElement*>(e)->instance == instance->id;
    };
    // Trying the cached id first avoids walking the layers of the room on each read.
    if (instance->cachedElementId != -1 && shows(Layer_FindElement(room, instance->cachedElementId, nullptr)))
        return instance->cachedElementId;
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
        for (CLayerElement* e = layer->elements.first; e; e = e->next)
            if (shows(e)) {
                instance->cachedElementId = e->id;
                return e->id;
            }
    instance->cachedElementId = -1;
    return -1;
}

// The lambda runs during static initialisation and installs the host; the bool exists only to make
// it run. The two index lambdas read the globals at each call, so they follow the event being
// handled.
[[maybe_unused]] const bool s_hostInstalled = [] {
    SequenceInstanceHost host;
    host.elementOf = ElementOf;
    host.asyncLoad = [] { return static_cast<double>(AsyncLoadMapIndex); };
    host.eventData = [] { return static_cast<double>(EventDataMapIndex); };
    SequenceInstance_SetHost(host);
    return true;
}();

CInstance* LiveInstance(int32_t id) {
    if (id < 0) return nullptr;
    auto* instance = static_cast<CInstance*>(CInstance_Find(id));
    return instance && !(instance->flags & kInstanceFlagDeleted) ? instance : nullptr;
}

void MarkDriven(CInstance* driven, CSequenceInstance* by) {
    driven->flags |= kInstanceFlagInSequence;
    driven->sequenceInstance = by;
    GC_WriteBarrier(driven, by);
}

void Unmark(CInstance* driven) {
    driven->flags &= ~kInstanceFlagInSequence;
    driven->sequenceInstance = nullptr;
}

// ---- Per-type work ---------------------------------------------------------------------------------------

void EvaluateGraphic(CSequence* sequence, CSequenceInstance* instance, CSequenceBaseTrack* track, TrackEvalNode* n,
                     float head, float previousHead, float fps) {
    // Preset so that the early returns before a sprite is found leave the node without one.
    n->primaryId = -1;
    const CKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t k = KeyframeStore_FindAt(store, head, sequence->length);
    if (k < 0) return;
    const CTrackKeyBase* key = store->keyframes[static_cast<size_t>(k)]->GetFirstChannelKey();
    if (!key || key->kind != KeyKind::kGraphic) return;
    const int32_t sprite = static_cast<const CGraphicTrackKey*>(key)->spriteIndex;
    SpriteFacts facts;
    if (!Sprite_GetFacts(sprite, &facts)) return;
    n->primaryId = sprite;
    if (!(n->nodeFlags & TrackEvalNode::kScriptXOrigin)) n->xorigin += static_cast<float>(facts.xOrigin);
    if (!(n->nodeFlags & TrackEvalNode::kScriptYOrigin)) n->yorigin += static_cast<float>(facts.yOrigin);

    CSequence* frames = Sprite_GetFrameSequence(sprite);
    if (!frames || facts.frameCount <= 1) return;
    // The sprite-local frame position at a head of the outer sequence.
    const int32_t local = KeyframeStore_FindAt(store, head, frames->length);
    if (local < 0) return;
    const float t = store->keyframes[static_cast<size_t>(local)]->frame;
    const float keyEnd = t + KeyframeStore_KeyframeLength(store, local, frames->length);
    // Scales outer frames into the sprite's own time: 1 for a playbackSpeedType of 0, else the
    // game's frames per second, in both cases times an animated image speed.
    float factor = frames->playbackSpeedType == 0 ? 1.0f : static_cast<float>(GameSpeed_GetFPS());
    if (n->nodeFlags & TrackEvalNode::kImageSpeedAnimated) factor *= n->imagespeed;
    // Clamped to the key before scaling. With a key from 10 to 20 and factor 1, a head of 14 gives
    // 4, 25 gives 10 and 5 gives 0.
    auto framePosition = [&](float h) {
        h = std::max(h, t);
        if (keyEnd <= h) h = keyEnd;
        return factor * (h - t);
    };
    float direction = previousHead > head ? -1.0f : 1.0f;
    float to = framePosition(head), from = framePosition(previousHead);
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(frames, &to, &direction, &finished, &wrapped);
    // The start of the span is wrapped with its own copy of the direction, so a turn there does
    // not alter the direction handed on.
    float fromDirection = direction;
    Sequence_WrapHeadPosition(frames, &from, &fromDirection, &finished, &wrapped);
    if (frames->firstTrack && frames->firstTrack->type == kTrackSpriteFrames)
        SpriteSequence_QueueMessages(frames, instance->id, fps, frames->playbackSpeed, direction, from, to);
}

// Calls fn(keyframe, key, nested sequence, keyframe time, key span) for each keyframe of a sequence
// track passed in this step that is current at the head, with the three pushed on the object stack.
template <typename Fn>
void ForCurrentNestedKeys(CSequence* sequence, CSequenceBaseTrack* track, float head, float previousHead,
                          float direction, Fn fn) {
    const CKeyframeStore* store = track->GetLinkedKeyframeStore();
    if (!store || store->keyframes.empty()) return;
    float speed = sequence->playbackSpeed;
    if (speed < 0) {
        speed = -speed;
        direction = -direction;
    }
    int32_t start[2], end[2];
    store->FindKeyframes(sequence->loopmode, speed, sequence->length, previousHead, head, direction, start, end, false,
                         false);
    const int32_t count = store->GetKeyframeCount();
    KeyframeSpans_ForEach(start, end, [&](int32_t i) {
        if (i >= count) return;
        CKeyframe* k = store->keyframes[static_cast<size_t>(i)];
        CTrackKeyBase* key = k->GetFirstChannelKey();
        CSequence* nested =
            key && key->kind == KeyKind::kSequence ? Sequence_Data(static_cast<CSequenceTrackKey*>(key)->sequence) : nullptr;
        // A sequence that plays itself (at any depth) is not entered again.
        if (!nested || SequenceStack_Contains(nested)) return;
        const float t = k->frame;
        // A stretched key reaches to the next key, or to the end of the sequence for the last one:
        // at 10 with the next at 25 it lasts 15 frames.
        float length = k->length;
        if (k->stretch)
            length = (i + 1 < count ? store->keyframes[static_cast<size_t>(i) + 1]->frame : sequence->length) - t;
        // Whole frames decide. A key at 10 with length 5 is current for a head of 14.9, cut to 14,
        // and no longer at 15.
        const float whole = std::trunc(head);
        if (!(t <= whole && whole < t + length)) return;
        // Keyframe, key, nested sequence: the order in which WalkKeyedTracks pushes them, so the
        // paths of nested instances and sounds match those stored at creation.
        SequenceStackEntry a(k), b(key), c(nested);
        fn(nested, t, length);
    });
}

// Runs before the node's matrix is built, because the nested origins must already be in it;
// EvaluateNested follows once the world matrix is known.
void NestedOrigins(CSequence* sequence, CSequenceBaseTrack* track, TrackEvalNode* n, float head, float previousHead,
                   float direction) {
    n->secondaryId = -1;
    n->primarySequence = nullptr;
    ForCurrentNestedKeys(sequence, track, head, previousHead, direction, [&](CSequence* nested, float, float) {
        if (!(n->nodeFlags & TrackEvalNode::kScriptXOrigin)) n->xorigin += nested->xorigin;
        if (!(n->nodeFlags & TrackEvalNode::kScriptYOrigin)) n->yorigin += nested->yorigin;
    });
}

void EvaluateNested(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                    CSequenceBaseTrack* track, TrackEvalNode* n, float world[16], float head, float previousHead,
                    float direction, bool force) {
    ForCurrentNestedKeys(sequence, track, head, previousHead, direction, [&](CSequence* nested, float t, float length) {
        n->secondaryId = nested->index;
        n->primaryId = nested->index;
        n->primarySequence = nested;
        GC_WriteBarrier(n, nested);
        // The last frame of the key. With a key at 10 of length 5, a head of 12 gives now = 2 and
        // a head of 20 is held at 4.
        const float end = t + length - 1;
        const float now = std::min(std::max(head, t), end) - t;
        const float before = std::min(std::max(previousHead, t), end) - t;
        // Nested frames per outer frame. For a playbackSpeedType of 0 it is the ratio of the
        // speeds, so 30 inside 60 gives 0.5 and now = 2 becomes a nested head of 1. An outer speed
        // of 0 keeps the factor at 1 and avoids the division.
        float factor = 1.0f;
        if (sequence->playbackSpeed != 0)
            factor = sequence->playbackSpeedType == 0 ? nested->playbackSpeed / sequence->playbackSpeed
                                                      : nested->playbackSpeed;
        float nestedHead = factor * now;
        float nestedDirection = previousHead > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_WrapHeadPosition(nested, &nestedHead, &nestedDirection, &finished, &wrapped);
        Sequence_EvaluateTracks(element, nested, instance, &n->firstChild, n, world, track, nested->firstTrack,
                                nestedHead, factor * before, nestedDirection, force);
    });
}

// Calls fn(keyframe index, keyframe, key, path) for every key of the track's (linked) store, each with
// its keyframe and key pushed on the stack.
template <typename Fn> void ForEveryKey(CSequenceBaseTrack* track, Fn fn) {
    const CKeyframeStore* store = track->GetLinkedKeyframeStore();
    if (!store) return;
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
        CKeyframe* k = store->keyframes[static_cast<size_t>(i)];
        for (const auto& entry : k->channels.Entries()) {
            SequenceStackEntry a(k), b(entry.second);
            fn(i, k, entry.second);
        }
    }
}

// Starts, restarts, moves and stops the sounds of an audio track. Only keys that got an emitter in
// SequenceInstance_CreateTrackEmitters have an entry; others stay silent.
void EvaluateAudio(CSequence* sequence, CSequenceInstance* instance, CSequenceBaseTrack* track, TrackEvalNode* n,
                   const float world[16], float head, float previousHead, float direction) {
    n->primaryId = -1;
    n->secondaryId = -1;
    const SequenceAudioOps& audio = SequenceAudio();
    const float x = world[12], y = world[13];
    const float gain = instance->volume * n->gain * sequence->volume;
    int32_t active = KeyframeStore_FindAt(track->GetLinkedKeyframeStore(), head, sequence->length);
    // No key has the index -1, so a finished or paused instance or an invisible track stops its
    // voices in the loop below.
    if (instance->finished || instance->paused || !track->IsVisible()) active = -1;
    ForEveryKey(track, [&](int32_t i, CKeyframe* k, CTrackKeyBase* key) {
        auto found = instance->startedSounds.find(ObjectPath_FromStack());
        if (found == instance->startedSounds.end()) return;
        StartedSound& e = found->second;
        if (i != active) {
            // The voice is stopped but the emitter kept, so the sound can start again when the
            // head returns to the key.
            if (e.voice != -1) {
                audio.stop(e.voice);
                e.voice = -1;
            }
            return;
        }
        // A running voice is kept only while the head goes on in the direction it was started in.
        // A loop from 59 back to 1 gives (1 - 59) * 1 < 0, so the sound starts anew.
        const bool keep = e.voice != -1 && static_cast<float>(e.startDirection) * direction > 0 &&
                          (head - previousHead) * static_cast<float>(e.startDirection) > 0;
        if (!keep && key->kind == KeyKind::kAudio) {
            const auto* sound = static_cast<const CAudioTrackKey*>(key);
            if (e.voice != -1) audio.stop(e.voice);
            e.startDirection = static_cast<int32_t>(direction);
            e.voice = audio.playOnEmitter(e.emitter, sound->soundIndex, sound->playbackMode == 0 ? 1 : 0, 1.0f);
            // The position inside the sound in frames. For a key at 10 with length 20 and the head
            // at 12, forward play starts at 2 and backward play at 10 + 20 - 1 - 12 = 17.
            float offset = e.startDirection > 0 ? head - k->frame : std::max(0.0f, k->frame + k->length - 1 - head);
            const float rate = sequence->playbackSpeed * instance->speedScale;
            // Turns frames into time: 30 frames at a rate of 60 become 0.5. A rate of 0 or less
            // leaves the offset undivided.
            if (rate > 0) offset /= rate;
            audio.setTrackPosition(e.voice, offset);
        }
        if (e.voice != -1) {
            audio.setEmitterGain(e.emitter, gain);
            audio.setEmitterPitch(e.emitter, n->pitch);
            audio.setEmitterPosition(e.emitter, x, y, 0);
        }
        n->primaryId = e.emitter;
        n->secondaryId = e.voice;
    });
}

// Writes only what the track evaluated or the element and its layer change, so other properties of
// the instance keep the values they had.
void ApplyToInstance(CLayerSequenceElement* element, TrackEvalNode* n, CInstance* driven, float angle, float sx,
                     float sy, float x, float y) {
    const uint32_t own = n->evaluatedParameters, set = element->overrideFlags;
    const CLayer* layer = element->layer;
    const bool layerShifted = layer && (layer->x != 0 || layer->y != 0);
    if ((own & kEvalPosition) || (set & kEvalPosition) || layerShifted) Instance_SetPosition(driven, x, y);
    if ((own & kEvalRotation) || (set & 0x80000)) Instance_SetImageAngle(driven, angle);
    if ((own & kEvalScale) || (set & kEvalScale)) {
        Instance_SetImageXScale(driven, sx);
        Instance_SetImageYScale(driven, sy);
    }
    const bool white = (element->blend & 0xFFFFFF) == 0xFFFFFF;
    if ((own & kEvalColourMultiply) || !white || element->alpha != 1) {
        float tint[3] = {1, 1, 1};
        if (!white) Colour_Unpack(element->blend, tint);
        uint32_t blend = 0;
        for (int c = 0; c < 3; ++c) {
            const float v = std::trunc(n->colormultiply[c] * tint[c] * 255.0f);
            // Only the low 8 bits are kept, so a multiplier of 1.5 with a white tint gives 382 and
            // ends as 126. A value that is not finite becomes 0, as converting it to an integer
            // would be undefined.
            const auto bits = std::isfinite(v) ? static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF : 0u;
            blend |= bits << (8 * c);
        }
        driven->imageBlend = blend;
        Instance_UpdatePlainDrawing(driven);
        driven->imageAlpha = n->colormultiply[3] * element->alpha;
        Instance_UpdatePlainDrawing(driven);
    }
    if (own & kEvalImageSpeed) driven->imageSpeed = n->imagespeed;
    if (own & kEvalImageIndex) Instance_SetImageIndex(driven, n->imageindex);
}

void EvaluateInstanceTrack(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           CSequenceBaseTrack* track, TrackEvalNode* n, const float m[16], float head) {
    // Stays -4 unless the key at the head has a live instance.
    n->primaryId = -4;
    // Angle and scales are read back out of the world matrix, since the instance takes them
    // separately: the direction of the first row gives the angle in degrees, the row lengths the
    // scales.
    float angle = -std::atan2(m[1], m[0]) * 57.2957763671875f;
    float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // A negative determinant means mirrored, but not along which axis. If the angle differs from
    // the node's own rotation, x is taken as mirrored: scale (-2, 1) with m[1] = 0 reads as -180
    // degrees and becomes sx = -2 at -360, a full turn. If the angle matches, y is mirrored.
    if (m[5] * m[0] - m[4] * m[1] < 0) {
        if (std::fabs(angle - n->rotation) > 0.0001f) {
            sx = -sx;
            angle -= 180;
        } else {
            sy = -sy;
        }
    }
    const int32_t active = KeyframeStore_FindAt(track->GetLinkedKeyframeStore(), head, sequence->length);
    ForEveryKey(track, [&](int32_t i, CKeyframe*, CTrackKeyBase*) {
        auto found = instance->startedInstances.find(ObjectPath_FromStack());
        if (found == instance->startedInstances.end()) return;
        CInstance* driven = LiveInstance(found->second.instanceId);
        if (!driven) return;
        // Marked on each evaluation because pausing and finishing take the mark off again.
        MarkDriven(driven, instance);
        // Instances of keys away from the head are hidden and not destroyed, so they are there
        // when the head returns.
        if (i != active) {
            driven->flags &= ~kInstanceFlagVisible;
            return;
        }
        n->primaryId = driven->id;
        driven->flags |= kInstanceFlagVisible;
        ApplyToInstance(element, n, driven, angle, sx, sy, m[12], m[13]);
    });
}

// ---- Instances and emitters of tracks ---------------------------------------------------------------------

// Visits the tracks of a list as the creation walks do: keyed tracks, clip-mask mask and subject, nested
// sequences through their keys, sub-tracks; fn(track) for every instance and audio track, with the stack
// holding the path to it.
template <typename Fn> void WalkKeyedTracks(CSequenceBaseTrack* first, Fn& fn, bool single = false) {
    for (CSequenceBaseTrack* t = first; t; t = single ? nullptr : t->nextSibling) {
        SequenceStackEntry pushed(t);
        if (t->type == kTrackInstance || t->type == kTrackAudio) fn(t);
        if (t->type == kTrackClipMask) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
            if (clip->mask) WalkKeyedTracks(clip->mask, fn, true);
            if (clip->subject) WalkKeyedTracks(clip->subject, fn, true);
        }
        if (t->type == kTrackSequence) {
            ForEveryKey(t, [&](int32_t, CKeyframe*, CTrackKeyBase* key) {
                if (key->kind != KeyKind::kSequence) return;
                CSequence* nested = Sequence_Data(static_cast<CSequenceTrackKey*>(key)->sequence);
                // Ends the recursion for a sequence that contains itself. This works for the
                // outermost one only if the caller has pushed it before the walk.
                if (!nested || SequenceStack_Contains(nested)) return;
                SequenceStackEntry inner(nested);
                WalkKeyedTracks(nested->firstTrack, fn);
            });
        }
        if (t->firstChild) WalkKeyedTracks(t->firstChild, fn);
    }
}

CInstance* CreateDriven(int32_t object, int32_t layerId, CSequenceInstance* owner) {
    if (!Object_Exists(object)) {
        DebugConsole->Output("Creating instance for non-existing object: %d\n", object);
        return nullptr;
    }
    // The new instance is driven by the owner already when its pre-create and create events run.
    return layerId == -1 ? Command_InstanceCreateDepth(object, 0, 0, 0, owner)
                         : Command_InstanceCreateLayer(object, 0, 0, layerId, owner);
}

} // namespace

// ---- The walk ------------------------------------------------------------------------------------------------

void Sequence_EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** nodeLink, CSequenceBaseClass* parentObject, float world[16],
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head,
                             float previousHead, float direction, bool force) {
    // Each track gets a node, its parameters, a local matrix and a world matrix, then its type's
    // own work and its children. The steps depend on each other: origins go into the local matrix,
    // and the world matrix places sounds, instances and nested tracks.
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextSibling) {
        // Tracks from kTrackReal to kTrackString get no node here; the test relies on the order of
        // the enum.
        if ((t->type >= kTrackReal && t->type <= kTrackString) || !t->IsEnabled()) continue;
        SequenceStackEntry pushed(t);
        TrackEvalNode* n = TrackEvalNode_GetOrCreate(parentObject, nodeLink);
        n->track = t;
        GC_WriteBarrier(n, t);
        // Written with ! so that a head that is not a number is evaluated as well. The result is
        // handed to the children as force, so a node evaluated anew takes its subtree along.
        const bool evaluate = force || !(n->lastHeadPosition == head);
        if (evaluate) {
            // Clears the bits of parameters the parent evaluated and did not latch. With evaluated
            // 0b0110 and latched 0b0010, bit 2 is cleared and the others stay set; a node without
            // parent has every bit set.
            const uint32_t mask = n->parent ? n->parent->latchedParameters | ~n->parent->evaluatedParameters : ~0u;
            SequenceTrack_EvaluateParameters(t, head, sequence->length, n, mask);
            n->lastHeadPosition = head;
        }
        if (t->type == kTrackGraphic)
            EvaluateGraphic(sequence, instance, t, n, head, previousHead, static_cast<float>(Run_GetFps()));
        else if (t->type == kTrackSequence)
            NestedOrigins(sequence, t, n, head, previousHead, direction);
        if (evaluate) {
            // Built before the merge with the parent, so it comes from the node's own values; the
            // parent's transform comes in through world.
            Matrix_BuildTrackTransform(n->matrix, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin,
                                       n->yorigin);
            if (n->parent) {
                // The child is placed relative to the parent's origin point, unless there is a
                // parent track with its lowest traits bit set.
                if (!parentTrack || !(parentTrack->traits & 1)) {
                    n->matrix[12] += n->parent->xorigin;
                    n->matrix[13] += n->parent->yorigin;
                }
                TrackEvalNode_MergeWithParent(n, n->parent);
            }
        }
        float saved[16];
        // world is shared by the whole walk: it is changed for this track and its children and
        // must be put back, or the next sibling would inherit this track's transform.
        std::memcpy(saved, world, sizeof saved);
        Matrix_Multiply(world, n->matrix, saved);
        if (t->type == kTrackAudio) EvaluateAudio(sequence, instance, t, n, world, head, previousHead, direction);
        else if (t->type == kTrackSequence)
            EvaluateNested(element, sequence, instance, t, n, world, head, previousHead, direction, evaluate);
        else if (t->type == kTrackInstance) EvaluateInstanceTrack(element, sequence, instance, t, n, world, head);
        if (t->firstChild)
            Sequence_EvaluateTracks(element, sequence, instance, &n->firstChild, n, world, t, t->firstChild, head,
                                    previousHead, direction, evaluate);
        std::memcpy(world, saved, sizeof saved);
    }
}

void SequenceElement_RootMatrix(const CLayerSequenceElement* element, const CSequence* sequence, float out[16]) {
    const float lx = element->layer ? element->layer->x : 0, ly = element->layer ? element->layer->y : 0;
    const float xo = sequence ? sequence->xorigin : 0, yo = sequence ? sequence->yorigin : 0;
    // A fully neutral element skips the build and gets the exact identity. Every input has to be
    // listed here, or its effect would be lost whenever the others are neutral.
    if (xo == 0 && yo == 0 && element->x == 0 && element->y == 0 && element->angle == 0 && element->xscale == 1 &&
        element->yscale == 1 && lx == 0 && ly == 0) {
        Matrix_Identity(out);
        return;
    }
    Matrix_BuildTrackTransform(out, lx + element->x, ly + element->y, element->xscale, element->yscale, element->angle,
                               xo, yo);
}

void SequenceManager_UpdateRoom(CRoom* room) {
    if (!room) return;
    // Dispatching leaves entries in the queues, so without this the keys of the last update would
    // be delivered again.
    Sequence_ClearQueues();
    const auto fps = static_cast<float>(GameSpeed_GetFPS());
    for (size_t e = 0; e < room->sequenceElements.size(); ++e) {
        CLayer* layer = nullptr;
        CLayerElement* found = Layer_FindElement(room, room->sequenceElements[e], &layer);
        if (!found || found->kind != kLayerElementSequence) continue;
        auto* element = static_cast<CLayerSequenceElement*>(found);
        CSequenceInstance* instance = SequenceInstance_Get(element->instance);
        if (!instance) continue;
        // Finished and paused instances are passed over unless the element has overrides pending.
        // A paused one that has not started still goes through once, so its instances and emitters
        // get created.
        if (element->overrideFlags == 0 && (instance->finished || (instance->paused && instance->started))) continue;
        GCRootScope keep(instance);
        instance->wrapped = false;
        CSequence* sequence = Sequence_Data(instance->sequence);
        if (!instance->started) {
            if (sequence) {
                // The path begins with the sequence, here and again for the evaluation, so that
                // the stored paths are found.
                SequenceStackEntry pushed(sequence);
                SequenceInstance_CreateTrackInstances(instance, sequence->firstTrack, -1, -1, layer ? layer->id : -1);
                SequenceInstance_CreateTrackEmitters(instance, sequence->firstTrack);
            }
            instance->started = true;
        }
        if (!sequence) continue;
        SequenceStackEntry pushed(sequence);
        const bool playing = !instance->paused && !instance->finished;
        // Set while paused too, so that the previous position does not lag behind a head that
        // stands still.
        instance->previousHeadPosition = instance->headPosition;
        if (playing) {
            float step = sequence->playbackSpeed;
            if (sequence->playbackSpeedType == 0) step /= fps;
            // A speed of 30 per second at 60 fps is a step of 0.5; with speedScale 2 and direction
            // -1 the head moves by -1.
            instance->headPosition += instance->speedScale * instance->headDirection * step;
        }
        bool finishedNow = false, wrappedNow = false;
        Sequence_WrapHeadPosition(sequence, &instance->headPosition, &instance->headDirection, &finishedNow, &wrappedNow);
        instance->wrapped = wrappedNow;
        float world[16];
        SequenceElement_RootMatrix(element, sequence, world);
        Sequence_EvaluateTracks(element, sequence, instance, &instance->activeTracks, instance, world, nullptr,
                                sequence->firstTrack, instance->headPosition, instance->previousHeadPosition,
                                instance->headDirection, false);
        if (playing) {
            SequenceInstance_QueueMessages(instance, sequence, element->id, fps);
            SequenceInstance_QueueMoments(instance, sequence, element->id, fps);
        }
        if (finishedNow) SequenceInstance_UnmarkInstances(instance);
        instance->finished = finishedNow;
        element->overrideFlags = 0;
    }
    // After the loop, so handlers run once the room's elements have been updated; messages go
    // before moments.
    Sequence_DispatchMessages();
    Sequence_DispatchMoments();
}

// With object -1 this creates the missing instances; with another value it only replaces entries,
// and the new instances are made by a later call with -1.
void SequenceInstance_CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack, int32_t object,
                                           int32_t instanceOrObject, int32_t layerId) {
    if (!instance) return;
    auto fn = [&](CSequenceBaseTrack* track) {
        if (track->type != kTrackInstance) return;
        ForEveryKey(track, [&](int32_t, CKeyframe*, CTrackKeyBase* any) {
            if (any->kind != KeyKind::kInstance) return;
            auto* key = static_cast<CInstanceTrackKey*>(any);
            if (key->objectIndex == -1) return;
            ObjectPath path = ObjectPath_FromStack();
            auto found = instance->startedInstances.find(path);
            if (object != -1) {
                // Replacement: only the keys of that object (or all for -3).
                if (object != -3 && object != key->objectIndex) return;
                if (found != instance->startedInstances.end()) {
                    // An instance handed in from outside is left alive; only one the sequence
                    // created is destroyed.
                    if (found->second.createdBySequence)
                        if (CInstance* old = LiveInstance(found->second.instanceId)) Command_InstanceDestroy(old);
                    instance->startedInstances.erase(found);
                }
                StartedInstance entry{key, instanceOrObject, -1, true};
                // From 10000 up the value is stored as an instance id and not as an object index:
                // 10005 becomes the entry's instanceId, 5 its objectIndex. Such an instance counts
                // as not created here, so freeing the sequence instance does not destroy it.
                if (instanceOrObject >= 10000) entry = {key, -1, instanceOrObject, false};
                instance->startedInstances.emplace(std::move(path), entry);
                return;
            }
            if (found == instance->startedInstances.end()) {
                if (CInstance* made = CreateDriven(key->objectIndex, layerId, instance))
                    instance->startedInstances.emplace(std::move(path), StartedInstance{key, -1, made->id, true});
            } else if (found->second.objectIndex != -1 && found->second.instanceId == -1) {
                // An entry left by a replacement: the object is known, the instance not made yet.
                // The index is copied because creation may change the map.
                const int32_t objectIndex = found->second.objectIndex;
                if (CInstance* made = CreateDriven(objectIndex, layerId, instance)) {
                    // The creation may have run script code: look the entry up again.
                    auto again = instance->startedInstances.find(path);
                    if (again != instance->startedInstances.end()) again->second.instanceId = made->id;
                }
            }
        });
    };
    WalkKeyedTracks(firstTrack, fn);
}

// One emitter per audio key with a sound; the voice stays -1 until EvaluateAudio starts it.
// Calling this again keeps the emitters already there, and a key whose emitter fails gets no
// entry.
void SequenceInstance_CreateTrackEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack) {
    if (!instance) return;
    auto fn = [&](CSequenceBaseTrack* track) {
        if (track->type != kTrackAudio) return;
        ForEveryKey(track, [&](int32_t, CKeyframe*, CTrackKeyBase* any) {
            if (any->kind != KeyKind::kAudio || static_cast<CAudioTrackKey*>(any)->soundIndex == -1) return;
            ObjectPath path = ObjectPath_FromStack();
            if (instance->startedSounds.count(path)) return;
            const int32_t emitter = SequenceAudio().createEmitter();
            if (emitter != -1) instance->startedSounds.emplace(std::move(path), StartedSound{-1, 1, emitter});
        });
    };
    WalkKeyedTracks(firstTrack, fn);
}

// Pausing also unmarks the driven instances, so they are not held by the sequence meanwhile.
void SequenceInstance_Pause(CSequenceInstance* instance) {
    if (!instance || instance->paused) return;
    instance->paused = true;
    SequenceInstance_PauseSounds(instance);
    SequenceInstance_UnmarkInstances(instance);
}

// The instances are not marked here; the next update does it when it evaluates their tracks.
void SequenceInstance_Play(CSequenceInstance* instance) {
    if (!instance || !instance->paused) return;
    instance->paused = false;
    SequenceInstance_ResumeSounds(instance);
}

void SequenceInstance_UnmarkInstances(CSequenceInstance* instance) {
    if (!instance) return;
    for (auto& entry : instance->startedInstances)
        if (CInstance* driven = LiveInstance(entry.second.instanceId)) Unmark(driven);
}

void SequenceManager_FreeInstance(CSequenceInstance* instance) {
    if (!instance) return;
    GCRootScope keep(instance);
    // Destroy events may run script code that edits the map: collect the ids first.
    std::vector<std::pair<int32_t, bool>> driven;
    for (auto& entry : instance->startedInstances) {
        driven.emplace_back(entry.second.instanceId, entry.second.createdBySequence);
        // Cleared before any destroy event runs, so a second call from script code finds no
        // instance to destroy again.
        entry.second.instanceId = -1;
    }
    for (const auto& [id, created] : driven) {
        CInstance* live = LiveInstance(id);
        if (!live) continue;
        // Unmarked first, so the destroy event runs on an instance no longer tied to the sequence.
        Unmark(live);
        if (created) Command_InstanceDestroy(live);
    }
    const SequenceAudioOps& audio = SequenceAudio();
    for (auto& entry : instance->startedSounds) {
        StartedSound& s = entry.second;
        if (s.emitter < 0) continue;
        // The voice stops before its emitter is freed, and both become -1 so that another call
        // skips the entry.
        if (s.voice != -1) audio.stop(s.voice);
        audio.freeEmitter(s.emitter);
        s.voice = s.emitter = -1;
    }
    SequenceInstance_ReleaseSlot(instance);
}

// Each object once, in the order of first appearance; keys without an object, at -1, are left out.
std::vector<int32_t> Sequence_GetObjects(CSequence* sequence) {
    std::vector<int32_t> objects;
    if (!sequence) return objects;
    auto fn = [&](CSequenceBaseTrack* track) {
        if (track->type != kTrackInstance) return;
        ForEveryKey(track, [&](int32_t, CKeyframe*, CTrackKeyBase* key) {
            if (key->kind != KeyKind::kInstance) return;
            const int32_t object = static_cast<CInstanceTrackKey*>(key)->objectIndex;
            if (object != -1 && std::find(objects.begin(), objects.end(), object) == objects.end())
                objects.push_back(object);
        });
    };
    SequenceStackEntry pushed(sequence);
    WalkKeyedTracks(sequence->firstTrack, fn);
    return objects;
}

void SequencePlayback_SetFrameSequenceReader(SpriteFrameSequenceReader reader) { g_frameSequenceReader = reader; }
CSequence* Sprite_GetFrameSequence(int32_t sprite) { return g_frameSequenceReader ? g_frameSequenceReader(sprite) : nullptr; }

// ---- Elements -------------------------------------------------------------------------------------------------

void Layer_CreateSequenceInstance(CRoom* room, CLayer*, CLayerSequenceElement* element) {
    if (!element) return;
    CSequenceInstance* instance = SequenceInstance_Create();
    if (!instance) {
        DebugConsole->Output("Couldn't create new sequence instance for layer element\n");
        return;
    }
    instance->sequence = element->sequence;
    instance->headPosition = element->headPosition;
    if (Sequence_Exists(element->sequence)) instance->speedScale = element->speedScale;
    if (room) room->sequenceElements.push_back(element->id);
    element->instance = instance->id;
    element->built = true;
    // Last, when element and instance are already linked and the head is set. The keyed instances
    // do not exist yet; the first update makes them.
    SequenceManager_CallEventFunction(instance, kEventCreate, 0);
}

void Layer_ReleaseSequenceElement(CRoom* room, CLayerSequenceElement* element) {
    if (!element) return;
    if (room) {
        auto& list = room->sequenceElements;
        list.erase(std::remove(list.begin(), list.end(), element->id), list.end());
    }
    CSequenceInstance* instance = SequenceInstance_Get(element->instance);
    // Detached before script code runs, so event_clean_up can no longer reach the instance through
    // this element.
    element->instance = -1;
    if (!instance) return;
    // Called before the instance is freed, while its driven instances and sounds have not been
    // taken down yet.
    SequenceManager_CallEventFunction(instance, kEventCleanUp, 0);
    SequenceManager_FreeInstance(instance);
}

// ---- The frame loop's sequence work -------------------------------------------------------------------

void Sequences_DispatchEvent(int32_t type, int32_t subtype) {
    SequenceManager_DispatchEventFunctions(Room_GetCurrent(), type, subtype);
}

void Sequences_Advance() { SequenceManager_UpdateRoom(Room_GetCurrent()); }

void Sprite_DeliverBroadcasts() {
    // The dispatch also walks messages that handlers add meanwhile, so the clear afterwards loses
    // none.
    Sprite_DispatchMessages();
    Sprite_ClearMessageQueue();
}
