// Sequence playback in rooms: the per-step update of every sequence element of a room, the walk over a
// sequence's tracks that fills the instance's evaluation tree, and the tracks' work on the rest of the
// game: graphic tracks pick their sprite (and queue its frame sequence's messages), sequence tracks play
// a nested sequence at a derived head, audio tracks start and stop sounds on emitters, instance tracks
// move, show and hide the instances they drive.
//
// Sounds and instances are made on an instance's first update, one per key and nesting context (the
// key's object path). Freeing an instance destroys the instances it made and stops its sounds.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;
class CSequence;
class CSequenceBaseClass;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct CLayerSequenceElement;

// Evaluates a sibling list of tracks into the nodes at *nodeLink (see the file comment). worldMatrix is
// multiplied into and restored.
void Sequence_EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** nodeLink, CSequenceBaseClass* parentObject, float worldMatrix[16],
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head,
                             float previousHead, float direction, bool force);

// The update of every sequence element of the room, then the dispatch of the passed messages and moments.
void SequenceManager_UpdateRoom(CRoom* room);

// The transform an element places its sequence with: the identity for an untransformed element on an
// unshifted layer and a sequence without origin; else translation(-origin) x scale x rotation x
// translation(layer offset + position).
void SequenceElement_RootMatrix(const CLayerSequenceElement* element, const CSequence* sequence, float out[16]);

// Creation mode (object -1): an instance of each instance key's object, made once. Replacement mode
// (object -3 or a key's object): that key's instance is let go (destroyed when the sequence made it) and
// the key gets the object index (below 10000) or the existing instance id.
void SequenceInstance_CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack, int32_t object,
                                           int32_t instanceOrObject, int32_t layerId);
// One emitter per audio key with a sound.
void SequenceInstance_CreateTrackEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack);

void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);
// Lets go of the driven instances (in_sequence cleared, sequence_instance forgotten).
void SequenceInstance_UnmarkInstances(CSequenceInstance* instance);
// Releases the instances and sounds, then the slot.
void SequenceManager_FreeInstance(CSequenceInstance* instance);

// The distinct object indices the sequence's instance keys name (nested sequences included).
std::vector<int32_t> Sequence_GetObjects(CSequence* sequence);

// A sprite's own frame sequence (null without one). Sprites live above the rooms: the sprite table
// installs the reader at start-up.
using SpriteFrameSequenceReader = CSequence* (*)(int32_t sprite);
void SequencePlayback_SetFrameSequenceReader(SpriteFrameSequenceReader reader);
CSequence* Sprite_GetFrameSequence(int32_t sprite);

// ---- The frame loop's sequence work (on the current room) -------------------------------------------
// The room's sequences' event functions for a step (3/0..2) or an asynchronous event (7/subtype).
void Sequences_DispatchEvent(int32_t type, int32_t subtype);
// The sequence update (heads advance, tracks evaluated, messages and moments dispatched).
void Sequences_Advance();
// The sprite messages queued this frame, delivered and then forgotten.
void Sprite_DeliverBroadcasts();
