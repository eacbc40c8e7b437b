// Sequences and their tracks.
//
// A sequence is an animation asset: a timeline of `length` frames along which tracks hold keyframes,
// plus two event stores (broadcast messages and moments). Tracks form a tree (sub-tracks); each track
// with keys has its own keyframe store. A track may carry tags, at most one per kind: a link (kind 0)
// makes it use the store of the last track of its link chain, invisible (1), disabled (2).
//
// Every track takes the next id of a global counter and is entered under it in the track map, which
// link tags name tracks by. A link chain that comes back to a track already on it resolves as no link,
// and so does one of more than kMostTrackLinks links (every chain that loops is that long: following
// one costs at most that many steps).
//
// The sequence table keeps its sequences alive, and so does the list of held sequences (a sprite's
// frame sequence, which is in no table slot).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/sequence/keyframe_store.h"

class CAnimCurve;

enum SequenceTrackType : int32_t {
    kTrackGraphic = 1,
    kTrackAudio = 2,
    kTrackReal = 3,
    kTrackColour = 4,
    kTrackBool = 5,
    kTrackString = 6,
    kTrackSequence = 7,
    kTrackClipMask = 8,
    kTrackClipMaskMask = 9,
    kTrackClipMaskSubject = 10,
    kTrackGroup = 11,
    kTrackSpriteFrames = 13,
    kTrackInstance = 14,
};

enum TrackTagKind : int32_t { kTagLink = 0, kTagInvisible = 1, kTagDisable = 2 };

class CSequenceBaseTrack;

inline constexpr int32_t kMostTrackLinks = 64;

struct TrackTag {
    explicit TrackTag(int32_t kind_) : kind(kind_) {}
    virtual ~TrackTag() = default;
    int32_t kind;
};
struct TagLink : TrackTag {
    explicit TagLink(int32_t id) : TrackTag(kTagLink), linkedTrackId(id) {}
    ~TagLink() override { linkedTrack = nullptr; }
    int32_t linkedTrackId;
    CSequenceBaseTrack* linkedTrack = nullptr; // resolved on first use
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // Takes the next track id and enters the track map; a type with keys gets its empty store.
    explicit CSequenceBaseTrack(int32_t type);
    ~CSequenceBaseTrack() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Releases the owned curves from the curve table and leaves the track map.
    void PreFree() override;

    // The track's own store; null for the types without keys.
    CKeyframeStore* GetKeyframeStore() const { return keyframeStore; }
    // The track the link tag names, looked up in the track map until found (then cached); null when
    // the track has no link tag or the id names no track (yet).
    CSequenceBaseTrack* GetLinkedTrack();
    // The own store of the last track of the link chain that starts here; this track's own store when
    // the chain loops or has more than kMostTrackLinks links.
    CKeyframeStore* GetLinkedKeyframeStore();
    // What the reader, the script properties and the evaluation use: the linked store when linked,
    // else the own store.
    CKeyframeStore* EffectiveKeyframeStore();
    int32_t GetKeyCount();

    bool IsVisible() const { return !FindTag(kTagInvisible); }
    bool IsEnabled() const { return !FindTag(kTagDisable); }
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    // Makes the (empty) tag map when the track has none.
    void EnsureTagMap();
    bool HasTagMap() const { return tags != nullptr; }
    // Enters a tag, replacing the tag of its kind; the track owns it.
    void AddTag(TrackTag* tag);
    TrackTag* FindTag(int32_t kind) const;

    // The first owned curve with that curve-table index, or null.
    CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;
    void AddOwnedCurve(CAnimCurve* curve);
    // Puts a sub-track at the front of the sub-track list.
    void AddChildFront(CSequenceBaseTrack* child);

    int32_t id;
    const int32_t type;
    char* name = nullptr; // owned
    int32_t subType = 0;
    int32_t traits = 0;
    bool evalFlag = false;
    std::vector<CAnimCurve*> ownedCurves;
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    CSequenceBaseTrack* nextSibling = nullptr;
    CSequenceBaseTrack* prevSibling = nullptr;
    CKeyframeStore* keyframeStore = nullptr;

protected:
    std::unique_ptr<std::vector<std::unique_ptr<TrackTag>>> tags; // null until the first tag
};

// Real (3) and colour (4) tracks: animated numbers.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    explicit CSequenceParameterTrack(int32_t type);
    // Whether the track's own store (never a linked one) changed since the stamp; false without one.
    bool KeysChangedSince(SequenceStamp stamp);
    // The own store's stamp, -1 without one.
    SequenceStamp KeysChangeStamp() const;
    int32_t interpolation = 0;

    // The sampled points of each channel (engine/sequence/track_eval.h): a row of count -1 was never
    // built. Shared by every instance that plays the track; rebuilt when the keys changed.
    struct CachePoint {
        float x, y;
    };
    struct CacheRow {
        int32_t count = -1;
        std::vector<CachePoint> points;
    };
    std::vector<CacheRow> cacheRows;
    SequenceStamp cacheStamp = 0;     // the keys' stamp at the last build
    SequenceStamp cacheCheckedAt = 0; // the change counter when the keys were last looked at
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMaskTrack();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    CSequenceBaseTrack* mask = nullptr;    // set through script only
    CSequenceBaseTrack* subject = nullptr;
};

// A new track of a type (a type with no class gives null).
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);
// The key kind of a track type's store; false for the types without keys.
bool SequenceTrack_KeyKind(int32_t type, KeyKind* kind);

// ---- The track map ------------------------------------------------------------------------------------
CSequenceBaseTrack* TrackMap_Find(int32_t id);
// The id the next track gets.
int32_t TrackMap_NextId();
// Hands out the next id (after the largest id the counter wraps round to the smallest).
int32_t TrackMap_TakeId();
int32_t TrackMap_Count();

// ---- Sequences ----------------------------------------------------------------------------------------
extern const char* const SequenceEventFunctionNames[7];
inline constexpr int32_t kSequenceEventFunctionCount = 7;

class CSequence : public CSequenceBaseClass {
public:
    // Speed 30, volume 1, empty event stores, no tracks; the event-function properties are -1.
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // Puts a top-level track at the front of the track list.
    void AddTrackFront(CSequenceBaseTrack* track);
    // Maps an event-function id to a function id (a later entry replaces an earlier one).
    void SetEventFunction(int32_t id, int32_t function);

    int32_t index = 0;
    char* name = nullptr; // owned
    int32_t loopmode = 0; // 0 one-shot, 1 loop, 2 ping-pong
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1;
    bool fromFile = false;
    CKeyframeStore* messageEventKeyframes;
    CKeyframeStore* momentKeyframes;
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t eventFunctionCount = 0;
    std::vector<std::pair<int32_t, int32_t>> eventFunctions; // (event-function id, function id)
};

// ---- The sequence table -------------------------------------------------------------------------------
// A new sequence in the first free slot (its index is the slot).
CSequence* Sequence_Create();
// Empties the sequence's slot (nothing when no slot holds it); the collector frees it once nothing
// refers to it.
void Sequence_Destroy(CSequence* sequence);
CSequence* Sequence_Data(int32_t index);
// Whether a slot of the table holds that very object.
bool Sequence_Contains(const PLObjectBase* object);
bool Sequence_Exists(int32_t index);
// The lowest slot whose sequence has exactly that name (unnamed ones never match); -1 when none.
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);
// The number of slots.
int32_t Sequence_TableLength();
// Keeps a sequence that is in no slot alive until Sequence_FreeAll.
void Sequence_Hold(CSequence* sequence);
// Empties the sequence table, the held sequences and the curve table: the collector frees what
// nothing else reaches.
void Sequence_FreeAll();
