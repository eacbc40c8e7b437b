// Track keys, keyframes and keyframe stores.
//
// A keyframe spans the frames from `frame` to `frame` + `length` and holds one key per channel. A store
// keeps the keyframes of one track (or of one of a sequence's event stores) sorted by frame, without
// two at the same frame, and answers which keyframes the play head passed between two positions under
// the sequence's playback mode.
//
// Keys of every kind share one base; a store knows the kind of key it takes (KeyKind), so that the
// real store can record the curve-table curves its keys name. The channel map keeps its channels in
// the order they were first entered.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/sequence/sequence_base.h"

class CAnimCurve;

enum class KeyKind : int32_t {
    kGraphic,
    kAudio,
    kReal,
    kColour,
    kBool,
    kString,
    kSequence,
    kSpriteFrames,
    kInstance,
    kMessage,
    kMoment,
};

class CTrackKeyBase : public CSequenceBaseClass {
public:
    explicit CTrackKeyBase(KeyKind kind);
    const KeyKind kind;
    int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    CGraphicTrackKey();
    int32_t spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    CAudioTrackKey();
    int32_t soundIndex = -1, emitterIndex = -1, playbackMode = 0;
};

// A real or colour key's curve: with `embedded` set, embeddedCurve is the key's own (outside the curve
// table); otherwise curveIndex names a curve-table entry, -1 none.
class CCurveKey : public CTrackKeyBase {
public:
    using CTrackKeyBase::CTrackKeyBase;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    int32_t embedded = 0;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
};

class CRealTrackKey : public CCurveKey {
public:
    CRealTrackKey();
    float value = 0;
};

class CColorTrackKey : public CCurveKey {
public:
    CColorTrackKey();
    uint32_t colour = 0xFFFFFFFFu; // alpha in bits 24-31, then channels 1-3 in bits 0-7, 8-15, 16-23
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    CBoolTrackKey();
    bool value = false;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    CStringTrackKey();
    ~CStringTrackKey() override;
    char* value = nullptr; // owned
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    CSequenceTrackKey();
    // Keeps the sequence its index names alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    int32_t sequence = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();
    int32_t imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    CInstanceTrackKey();
    int32_t objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
public:
    CMessageEventKey();
    ~CMessageEventKey() override;
    std::vector<char*> events; // owned texts; null entries for messages without text
};

class CMomentEventKey : public CTrackKeyBase {
public:
    CMomentEventKey(); // also gives the key the property "event" = -1
    ~CMomentEventKey() override;
    char* eventName = nullptr; // owned; cleared once preparation has bound it
};

// Channel number -> key, in the order channels were first entered.
class KeyChannelMap {
public:
    // Enters a key under its channel, replacing an earlier key of that channel.
    void Set(int32_t channel, CTrackKeyBase* key);
    CTrackKeyBase* Get(int32_t channel) const;
    const std::vector<std::pair<int32_t, CTrackKeyBase*>>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }

private:
    std::vector<std::pair<int32_t, CTrackKeyBase*>> m_entries;
};

// A keyframe takes keys of one kind, the kind of the store it was made for.
class CKeyframe : public CSequenceBaseClass {
public:
    explicit CKeyframe(KeyKind kind);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void RefreshChangeStamp() override;
    // The key of the first channel entered, or null.
    CTrackKeyBase* GetFirstChannelKey() const;
    float End() const { return frame + length; }

    const KeyKind keyKind;
    float frame = 0, length = 0;
    bool stretch = false, disabled = false;
    KeyChannelMap channels;
};

class CKeyframeStore : public CSequenceBaseClass {
public:
    explicit CKeyframeStore(KeyKind kind);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void RefreshChangeStamp() override;

    int32_t GetKeyframeCount() const { return static_cast<int32_t>(keyframes.size()); }
    // Inserts a keyframe built from the arguments, taking the channels. False, with the store unchanged
    // and the channels left with the caller, when a keyframe with exactly that frame exists.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& channels);

    // The keyframes the head passes moving from `from` to `to`: indices in the order of travel.
    bool FindKeyframesInRange(float from, float to, int32_t* first, int32_t* last, float direction, bool includeEnd,
                              float endPosition) const;
    // The keyframes passed during one step under playback mode `mode` (0 one-shot, 1 loop, 2 ping-pong),
    // as up to two spans (start[k] .. end[k], -1 for a span that found nothing).
    bool FindKeyframes(int32_t mode, float stepTime, float length, float from, float to, float direction,
                       int32_t start[2], int32_t end[2], bool includeEnds, bool wrapped) const;

    const KeyKind keyKind;
    std::vector<CKeyframe*> keyframes; // ascending frame
};
