// Builds sequences in code for tests: tracks with keyframes of one key each, parameter sub-tracks, and
// sequences in the sequence table. Objects are left to the caller to keep alive (a table sequence is).
#pragma once

#include <initializer_list>

#include "engine/sequence/sequence.h"
#include "engine/sequence/track_eval.h"

namespace seqbuild {

// Adds a keyframe holding `key` in channel 0 (or `channel`) to the track's own store.
inline CKeyframe* Key(CSequenceBaseTrack* track, float frame, float length, CTrackKeyBase* key, bool stretch = false,
                      int32_t channel = 0) {
    KeyChannelMap keys;
    key->channel = channel;
    keys.Set(channel, key);
    track->GetKeyframeStore()->AddKeyframe(frame, length, stretch, false, keys);
    for (CKeyframe* k : track->GetKeyframeStore()->keyframes)
        if (k->frame == frame) return k;
    return nullptr;
}

inline CRealTrackKey* Real(float value) {
    auto* key = new CRealTrackKey();
    key->value = value;
    return key;
}

inline CColorTrackKey* Colour(uint32_t packed) {
    auto* key = new CColorTrackKey();
    key->colour = packed;
    return key;
}

inline CGraphicTrackKey* Graphic(int32_t sprite) {
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    return key;
}

// A real parameter track named by its parameter (its subType set from the name); two channels when
// given pairs (channel 0 and channel 1 keys at the same frames).
inline CSequenceParameterTrack* RealParameter(CSequenceBaseTrack* owner, const char* name, bool interpolate = true) {
    auto* track = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(kTrackReal));
    track->name = SequenceText_Copy(name);
    SequenceTrack_SetSubTypeFromName(track);
    track->interpolation = interpolate ? 1 : 0;
    if (owner) owner->AddChildFront(track);
    return track;
}

// A keyframe with channel 0 = x and channel 1 = y.
inline void KeyXY(CSequenceBaseTrack* track, float frame, float length, float x, float y) {
    KeyChannelMap keys;
    CRealTrackKey* kx = Real(x);
    CRealTrackKey* ky = Real(y);
    kx->channel = 0;
    ky->channel = 1;
    keys.Set(0, kx);
    keys.Set(1, ky);
    track->GetKeyframeStore()->AddKeyframe(frame, length, false, false, keys);
}

inline CSequenceParameterTrack* ColourParameter(CSequenceBaseTrack* owner, const char* name) {
    auto* track = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(kTrackColour));
    track->name = SequenceText_Copy(name);
    SequenceTrack_SetSubTypeFromName(track);
    track->interpolation = 1;
    if (owner) owner->AddChildFront(track);
    return track;
}

// A sequence in the table: length, playback speed (frames per second) and loop mode.
inline CSequence* Table(float length, float speed = 30, int32_t loopmode = 0) {
    CSequence* s = Sequence_Create();
    s->length = length;
    s->playbackSpeed = speed;
    s->loopmode = loopmode;
    return s;
}

// A top-level graphic track showing `sprite` from 0 for `length` frames.
inline CSequenceBaseTrack* GraphicTrack(CSequence* sequence, int32_t sprite, float length) {
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackGraphic);
    Key(track, 0, length, Graphic(sprite));
    sequence->AddTrackFront(track);
    return track;
}

// A sub-track of `owner` of a type without keys of its own (a clip mask, its mask or subject, a group).
inline CSequenceBaseTrack* ChildTrack(CSequenceBaseTrack* owner, int32_t type) {
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    owner->AddChildFront(track);
    return track;
}

// A graphic sub-track of `owner` showing `sprite` from 0 for `length` frames, placed at (x, y).
inline CSequenceBaseTrack* GraphicChild(CSequenceBaseTrack* owner, int32_t sprite, float length, float x = 0,
                                        float y = 0) {
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackGraphic);
    Key(track, 0, length, Graphic(sprite));
    KeyXY(RealParameter(track, "position"), 0, length, x, y);
    owner->AddChildFront(track);
    return track;
}

} // namespace seqbuild
