// Sequence instances: one playback of one sequence, with its head, direction, speed, volume, pause
// and finish state, its evaluation tree of TrackEvalNode objects, and the sounds and instances that
// its audio and instance tracks started (keyed by the object path of each key).
//
// The instance table keeps its instances alive: an instance's `id` is its slot. The playback itself
// (the per-step update, the tracks' work on instances and sounds) lives with the rooms
// (engine/world/sequence_playback.h); this file holds the records, the table and the playback modes.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/sequence/sequence.h"

class CInstanceTrackKey;

// The path of one key in one nesting context: the entries of the sequence object stack while the walk
// stands on the key (outer sequence, then per nesting level the sequence track, keyframe, key and
// nested sequence, finally the track, keyframe and key).
struct ObjectPath {
    std::vector<const CSequenceBaseClass*> words;
    bool operator==(const ObjectPath& other) const { return words == other.words; }
};
// XOR over the words w at positions i of (w >> s) | (w << (31 - s)), s = (i + 7) mod 32, in 32-bit
// arithmetic; a reference counts as the XOR of its two 32-bit halves.
uint32_t ObjectPath_Hash(const ObjectPath& path);
// The path of the current sequence object stack.
ObjectPath ObjectPath_FromStack();

struct ObjectPathHasher {
    size_t operator()(const ObjectPath& path) const { return ObjectPath_Hash(path); }
};

struct StartedSound {
    int32_t voice = -1;         // -1: no sound playing
    int32_t startDirection = 1; // +1 or -1
    int32_t emitter = -1;
};

struct StartedInstance {
    CInstanceTrackKey* key = nullptr;
    int32_t objectIndex = -1; // -1 none
    int32_t instanceId = -1;  // -1 none
    bool createdBySequence = false;
};

template <typename V> using PathHashMap = std::unordered_map<ObjectPath, V, ObjectPathHasher>;

// What a track's evaluation left for the draw pass and the scripts.
class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // Node flag bits by parameter id: 24 bit 0, 25 bit 1, 17 bit 2, 18 bit 3, 22 bit 4, 23 bit 5.
    bool HasNodeFlag(int32_t id) const;

    enum NodeFlag : uint8_t {
        kScriptXOrigin = 1,
        kScriptYOrigin = 2,
        kImageSpeedAnimated = 4,
        kImageIndexAnimated = 8,
        kWidthAnimated = 16,
        kHeightAnimated = 32,
    };

    CSequenceBaseTrack* track = nullptr;
    float matrix[16];
    float lastHeadPosition = -1.0f;
    uint8_t nodeFlags = 0;
    uint32_t latchedParameters = 0;
    uint32_t evaluatedParameters = 0;
    float posx = 0, posy = 0;
    float rotation = 0;
    float scalex = 1, scaley = 1;
    float colormultiply[4] = {1, 1, 1, 1}; // r, g, b, a
    float coloradd[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float width = 0, height = 0;
    float imageindex = 0, imagespeed = 1;
    // Graphic track: sprite index (-1 none); audio track: emitter id (-1); instance track: instance id
    // (-4 none); sequence track: the nested sequence's index, with the sequence in primarySequence.
    int32_t primaryId = -1;
    CSequence* primarySequence = nullptr;
    // Audio track: voice of the playing sound (-1); sequence track: the nested sequence's index (-1).
    int32_t secondaryId = -1;

    TrackEvalNode* parent = nullptr; // set only for a node made under another node
    TrackEvalNode* firstChild = nullptr;
    TrackEvalNode* nextSibling = nullptr;
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Stops the voices and frees the emitters of the started sounds left.
    void PreFree() override;

    int32_t id = -1;
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequence = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    float volume = 1;
    bool paused = false, finished = false, started = false, wrapped = false;
    int32_t cachedElementId = -1;
    PathHashMap<StartedSound> startedSounds;
    PathHashMap<StartedInstance> startedInstances;
};

// The node at *link (made when empty: its parent is parentObject when that is a node); link moves on
// to the node's nextSibling field.
TrackEvalNode* TrackEvalNode_GetOrCreate(CSequenceBaseClass* parentObject, TrackEvalNode**& link);

// ---- Script classes -------------------------------------------------------------------------------
// "SequenceInstance" and "SequenceEvalNode" (engine/sequence/instance_script.cpp); the constructors
// call these.
void SequenceScript_SetupInstance(CSequenceInstance* instance);
void SequenceScript_SetupEvalNode(TrackEvalNode* node);
// What the instance's "elementID", "async_load" and "event_data" read: the rooms know them and install
// these at start-up (without them each reads -1).
struct SequenceInstanceHost {
    double (*elementOf)(CSequenceInstance* instance) = nullptr;
    double (*asyncLoad)() = nullptr;
    double (*eventData)() = nullptr;
};
void SequenceInstance_SetHost(const SequenceInstanceHost& host);

// ---- The instance table ------------------------------------------------------------------------------
// A new instance in the first free slot (its id is the slot).
CSequenceInstance* SequenceInstance_Create();
// Null outside the table or for an empty slot.
CSequenceInstance* SequenceInstance_Get(int32_t id);
int32_t SequenceInstance_TableLength();
int32_t SequenceInstance_Count();
// Empties the instance's slot; the collector frees it once nothing refers to it.
void SequenceInstance_ReleaseSlot(CSequenceInstance* instance);
// Empties the whole table.
void SequenceInstance_FreeAll();

// The audio engine as sequences use it; tests put a recording stand-in in its place.
struct SequenceAudioOps {
    int32_t (*createEmitter)();
    void (*freeEmitter)(int32_t emitter);
    int32_t (*playOnEmitter)(int32_t emitter, int32_t sound, int32_t loop, float priority);
    void (*stop)(int32_t voice);
    void (*setTrackPosition)(int32_t voice, float seconds);
    void (*setEmitterGain)(int32_t emitter, float gain);
    void (*setEmitterPitch)(int32_t emitter, float pitch);
    void (*setEmitterPosition)(int32_t emitter, float x, float y, float z);
    bool (*isPaused)(int32_t voice);
    void (*pause)(int32_t voice);
    void (*resume)(int32_t voice);
};
const SequenceAudioOps& SequenceAudio();
// Null puts back the audio engine's own operations.
void SequenceAudio_Set(const SequenceAudioOps* ops);

// Pauses: the started voices that play are paused. (The driven instances are let go by the caller.)
void SequenceInstance_PauseSounds(CSequenceInstance* instance);
// Resumes the paused started voices.
void SequenceInstance_ResumeSounds(CSequenceInstance* instance);

// ---- Playback modes ---------------------------------------------------------------------------------
// Applies the sequence's playback mode to the head: one-shot stops at the ends (finished when it
// stops in its direction), loop wraps into [0, length), ping-pong reflects and sets the direction.
// Nothing for a null sequence; a length of 0 or less leaves a wrapped head where it is.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);
