// Track evaluation: what a track's keys say at a head position.
//
// Key lookups find the keyframe whose span covers a position (a stretched keyframe reaches to the next
// one, the last stretched one to the end of time). Real and colour tracks are sampled through per-channel
// caches of points sorted by x, built from the keys' values and curves. A track's parameter sub-tracks
// are evaluated into a TrackEvalNode by parameter id, with apply-once tracks latched; a node's local
// transform is built from its parameters and merged colour, gain and image values come from its parent.
//
// The walk over a sequence's tracks and their work on sprites, sounds and instances is the playback's
// (engine/world/sequence_playback.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/sequence/sequence_instance.h"

// Parameter ids: a track's subType.
enum SequenceParameterId : int32_t {
    kParamGain = 5,
    kParamPitch = 6,
    kParamFalloff = 7,
    kParamRotation = 8,
    kParamBlendAdd = 9,
    kParamBlendMultiply = 10,
    kParamMask = 12,
    kParamSubject = 13,
    kParamPosition = 14,
    kParamScale = 15,
    kParamOrigin = 16,
    kParamImageSpeed = 17,
    kParamImageIndex = 18,
    kParamImageAngle = 19,
    kParamImageBlend = 20,
    kParamWidth = 22,
    kParamHeight = 23,
};

// Bits of evaluatedParameters by what they stand for.
inline constexpr uint32_t kEvalGain = 0x20, kEvalPitch = 0x40, kEvalFalloff = 0x80, kEvalRotation = 0x80100,
                          kEvalColourAdd = 0x200, kEvalColourMultiply = 0x100400, kEvalPosition = 0x4000,
                          kEvalScale = 0x8000, kEvalOrigin = 0x10000, kEvalImageSpeed = 0x20000,
                          kEvalImageIndex = 0x40000, kEvalWidth = 0x400000, kEvalHeight = 0x800000;

// The parameter id a name gives, ignoring case (0 for null or an unknown name).
int32_t SequenceParameter_IdFromName(const char* name);
// subType = the id of the track's name.
void SequenceTrack_SetSubTypeFromName(CSequenceBaseTrack* track);

// ---- Key lookups -------------------------------------------------------------------------------------
// The keyframe whose span covers p, or -1; a last keyframe ending exactly at the sequence's end also
// covers p = sequenceLength.
int32_t KeyframeStore_FindAt(const CKeyframeStore* store, float p, float sequenceLength);
// The same without the end rule; current and next (when there is one) are set only when found.
void KeyframeStore_FindAndNext(const CKeyframeStore* store, float p, int32_t* current, int32_t* next);
// 0 outside the store; a stretched keyframe reaches to one frame before the next (or the end).
float KeyframeStore_KeyframeLength(const CKeyframeStore* store, int32_t index, float sequenceLength);

// Calls fn(index) for every keyframe index of the (up to two) spans FindKeyframes gives, each walked
// from its first to its last index; a span whose first index is -1 is absent.
template <typename Fn> void KeyframeSpans_ForEach(const int32_t start[2], const int32_t end[2], Fn fn) {
    for (int span = 0; span < 2; ++span) {
        if (start[span] < 0 || end[span] < 0) continue;
        const int32_t step = end[span] >= start[span] ? 1 : -1;
        for (int32_t i = start[span];; i += step) {
            fn(i);
            if (i == end[span]) break;
        }
    }
}

// ---- Parameter channels ------------------------------------------------------------------------------
// Packs 0xAABBGGRR <-> r, g, b, a in 0..1.
void Colour_Unpack(uint32_t colour, float out[4]);
// The track at the end of the track's link chain (the track itself without a link or for a loop).
CSequenceBaseTrack* SequenceTrack_LinkEnd(CSequenceBaseTrack* track);
// Real track: channel 0 or 1 into *out. Colour track: the packed colour (the channel is not used).
bool ParameterTrack_EvaluateChannel(CSequenceParameterTrack* track, int32_t channel, float head, float sequenceLength,
                                    float* realOut, uint32_t* colourOut);
// Samples one cache row (rebuilt when needed).
bool ParameterTrack_SampleChannel(CSequenceParameterTrack* track, int32_t channel, float head, float sequenceLength,
                                  float* out);
void ParameterTrack_BuildChannelCache(CSequenceParameterTrack* track, int32_t row, float sequenceLength);

// ---- Nodes -------------------------------------------------------------------------------------------
// Evaluates the parameter sub-tracks of `track` into the node (apply-once latches by parentMask).
void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float sequenceLength, TrackEvalNode* node,
                                      uint32_t parentMask);
// local = translation(-origin) x scale x rotationZ x translation(position), row vectors.
void Matrix_BuildTrackTransform(float matrix[16], float posx, float posy, float scalex, float scaley, float rotation,
                                float xorigin, float yorigin);
// Merges the parent's colour, gain, pitch, falloff and image values into the node.
void TrackEvalNode_MergeWithParent(TrackEvalNode* node, const TrackEvalNode* parent);

// The fractional image index a sprite-frames track shows at p; -1 without keys.
float SpriteFramesTrack_ImageIndexAt(CSequenceBaseTrack* track, float p);
