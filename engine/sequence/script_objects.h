// The script classes of the sequence and curve objects: each object's constructor gives it its class
// (names and properties as scripts see them), and a track or key whose class depends on its type gets
// the class of that type.
//
//   sequence "Sequence", tracks "SequenceTrack" (real tracks "SequenceRealTrack", colour tracks
//   "SequenceColourTrack", clip-mask tracks "SequenceClipMaskTrack"), keyframes "SequenceKeyframe",
//   keys "Sequence<Kind>KeyframeData", curves "AnimationCurve", channels "AnimationCurveChannel",
//   points "CurvePoint". A keyframe store is a plain struct of class "SequenceKeyframeStore" with its
//   own accessor "keyframes".
//
// Main thread only.
#pragma once

#include <cstdint>

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
class CKeyframe;
class CKeyframeStore;
class CSequence;
class CSequenceBaseTrack;
class CTrackKeyBase;
struct RValue;

void SequenceScript_SetupSequence(CSequence* sequence);
void SequenceScript_SetupTrack(CSequenceBaseTrack* track);
void SequenceScript_SetupKeyframeStore(CKeyframeStore* store);
void SequenceScript_SetupKeyframe(CKeyframe* keyframe);
void SequenceScript_SetupKey(CTrackKeyBase* key);
void SequenceScript_SetupCurve(CAnimCurve* curve);
void SequenceScript_SetupChannel(CAnimCurveChannel* channel);
void SequenceScript_SetupPoint(CCurvePoint* point);

// Keyframe lists as the "keyframes" properties of tracks, stores and sequences read and write them.
// A read without an index gives a snapshot array; `indexed` false refuses an index with the scalar
// error, true reads one keyframe ("trying to access index %d from an array with %d elements"). A
// write replaces the store's keyframes by the array's, in order (not sorted), when every element is
// a keyframe of the store's key kind.
void SequenceScript_GetKeyframes(CKeyframeStore* store, int32_t index, RValue& result, bool indexed);
void SequenceScript_SetKeyframes(CKeyframeStore* store, int32_t index, const RValue& value);
// Records every key of the keyframe's channel map through the collector's write barrier.
void SequenceScript_KeyframeWriteBarrier(CKeyframe* keyframe);
