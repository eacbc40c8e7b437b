/*
 * Builds keys, keyframes and stores as script objects, keeps what they refer to alive for the
 * collector, and works out which keyframes a playback step touches. Marking runs down from store
 * to keyframe to key to curve or sequence, while change stamps are gathered from keys and table
 * curves up to the store. AddKeyframe inserts in ascending frame order, and the binary searches in
 * FindKeyframesInRange depend on that order. FindKeyframes splits a step into one or two spans by
 * playback mode and passes each to FindKeyframesInRange.
 */
#include "engine/sequence/keyframe_store.h"

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/script_objects.h"
#include "engine/sequence/sequence.h"

// ---- Keys ---------------------------------------------------------------------------------------------

CTrackKeyBase::CTrackKeyBase(KeyKind kind_) : kind(kind_) {
    objectType = OBJECT_TYPE_TRACK_KEY;
    // Nothing else refers to the new key yet, so it is rooted while its script class is set up.
    // The derived part is not constructed at this point, so the setup can go by kind but not by
    // derived fields or a dynamic_cast.
    GCRootScope root(this);
    SequenceScript_SetupKey(this);
}

CGraphicTrackKey::CGraphicTrackKey() : CTrackKeyBase(KeyKind::kGraphic) {}
CAudioTrackKey::CAudioTrackKey() : CTrackKeyBase(KeyKind::kAudio) {}
CRealTrackKey::CRealTrackKey() : CCurveKey(KeyKind::kReal) {}
CColorTrackKey::CColorTrackKey() : CCurveKey(KeyKind::kColour) {}
CBoolTrackKey::CBoolTrackKey() : CTrackKeyBase(KeyKind::kBool) {}
CStringTrackKey::CStringTrackKey() : CTrackKeyBase(KeyKind::kString) {}
CStringTrackKey::~CStringTrackKey() { SequenceText_Free(value); }
CSequenceTrackKey::CSequenceTrackKey() : CTrackKeyBase(KeyKind::kSequence) {}
CSpriteFramesTrackKey::CSpriteFramesTrackKey() : CTrackKeyBase(KeyKind::kSpriteFrames) {}
CInstanceTrackKey::CInstanceTrackKey() : CTrackKeyBase(KeyKind::kInstance) {}
CMessageEventKey::CMessageEventKey() : CTrackKeyBase(KeyKind::kMessage) {}
CMessageEventKey::~CMessageEventKey() {
    for (char* e : events) SequenceText_Free(e);
}
CMomentEventKey::CMomentEventKey() : CTrackKeyBase(KeyKind::kMoment) {
    // The root scope of the base constructor has ended, so the key is rooted again while the
    // property is added.
    GCRootScope root(this);
    AddReal("event", -1, 0);
}
CMomentEventKey::~CMomentEventKey() { SequenceText_Free(eventName); }

bool CCurveKey::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    // Both curves are queued whatever the embedded flag says, so switching the flag cannot leave
    // the other pointer dangling.
    Sequence_QueueChild(AnimCurve_Data(curveIndex));
    Sequence_QueueChild(embeddedCurve);
    return true;
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    Sequence_QueueChild(Sequence_Data(sequence));
    return true;
}

// ---- Keyframes ----------------------------------------------------------------------------------------

void KeyChannelMap::Set(int32_t channel, CTrackKeyBase* key) {
    // Replacing keeps the channel's position: Set(2, a), Set(0, b), Set(2, c) leaves 2:c, 0:b, so
    // GetFirstChannelKey returns c. No write barrier is recorded here; AddKeyframe does that once
    // the map is in its keyframe.
    for (auto& entry : m_entries) {
        if (entry.first == channel) {
            entry.second = key;
            return;
        }
    }
    m_entries.emplace_back(channel, key);
}

CTrackKeyBase* KeyChannelMap::Get(int32_t channel) const {
    for (const auto& entry : m_entries)
        if (entry.first == channel) return entry.second;
    return nullptr;
}

CKeyframe::CKeyframe(KeyKind kind) : keyKind(kind) {
    objectType = OBJECT_TYPE_KEYFRAME;
    GCRootScope root(this);
    SequenceScript_SetupKeyframe(this);
}

bool CKeyframe::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (const auto& entry : channels.Entries()) Sequence_QueueChild(entry.second);
    return true;
}

void CKeyframe::RefreshChangeStamp() {
    // Taken once, so that each key is compared with the stamp held on entry and not with one taken
    // over from an earlier key.
    const SequenceStamp s = changeStamp;
    for (const auto& entry : channels.Entries()) {
        CTrackKeyBase* key = entry.second;
        if (!key) continue;
        if (key->kind == KeyKind::kReal) {
            // Real keys pass on the changes of the table curves they name, not their own.
            CAnimCurve* curve = AnimCurve_Data(static_cast<CCurveKey*>(key)->curveIndex);
            if (curve && curve->ChangedSince(s)) TakeStamp(curve->changeStamp);
        } else if (key->ChangedSince(s)) {
            TakeStamp(key->changeStamp);
        }
    }
}

CTrackKeyBase* CKeyframe::GetFirstChannelKey() const {
    return channels.Empty() ? nullptr : channels.Entries().front().second;
}

// ---- Stores -------------------------------------------------------------------------------------------

CKeyframeStore::CKeyframeStore(KeyKind kind) : keyKind(kind) {
    objectType = OBJECT_TYPE_KEYFRAME_STORE;
    GCRootScope root(this);
    SequenceScript_SetupKeyframeStore(this);
}

bool CKeyframeStore::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (CKeyframe* k : keyframes) Sequence_QueueChild(k);
    return true;
}

void CKeyframeStore::RefreshChangeStamp() {
    const SequenceStamp s = changeStamp;
    for (CKeyframe* k : keyframes)
        if (k && k->ChangedSince(s)) TakeStamp(k->changeStamp);
}

bool CKeyframeStore::AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& channels) {
    size_t at = keyframes.size();
    // Runs before anything is created, so a refusal changes nothing. It covers the whole list
    // because a list written by a script need not be sorted.
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i]->frame == frame) return false;
    // The new keyframe goes before the first later one: adding 15 to 0, 10, 20 gives index 2.
    // Without a later one it is appended.
    for (size_t i = 0; i < keyframes.size(); ++i) {
        if (keyframes[i]->frame > frame) {
            at = i;
            break;
        }
    }
    auto* keyframe = new CKeyframe(keyKind);
    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    keyframe->channels = std::move(channels);
    // A moved-from map has unspecified contents, so the caller is given a definitely empty one.
    channels = KeyChannelMap();
    // The keys arrived by a plain move, which the collector does not see, so they are recorded
    // against their new owner here.
    SequenceScript_KeyframeWriteBarrier(keyframe);
    keyframes.insert(keyframes.begin() + static_cast<std::ptrdiff_t>(at), keyframe);
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    if (keyKind == KeyKind::kReal) {
        // The cast relies on the keys being of the store's kind, since only real and colour keys
        // have a curveIndex.
        for (const auto& entry : keyframe->channels.Entries())
            if (entry.second) GC_WriteBarrier(this, AnimCurve_Data(static_cast<CCurveKey*>(entry.second)->curveIndex));
    }
    return true;
}

bool CKeyframeStore::FindKeyframesInRange(float from, float to, int32_t* first, int32_t* last, float direction,
                                          bool includeEnd, float endPosition) const {
    const int32_t n = GetKeyframeCount();
    if (n == 0) return false;
    const float lo = from < to ? from : to;
    const float hi = from < to ? to : from;
    // The end of the span the head is moving towards is included and the other left out only when
    // moving backwards; forwards it is the reverse. A keyframe starting exactly where two steps
    // meet is thus not missed, and includeEnd adds the outermost position that no further step
    // would cover.
    bool loIncluded, hiIncluded;
    if (direction > 0) {
        loIncluded = true;
        hiIncluded = includeEnd && hi == endPosition;
    } else {
        hiIncluded = true;
        loIncluded = includeEnd && lo == 0;
    }
    auto startsPastHi = [&](float f) { return f > hi || (!hiIncluded && f == hi); };
    auto endsBeforeLo = [&](float end) { return end < lo || (!loIncluded && end == lo); };
    // Needed because search returns 0 even when every keyframe is past; without this check the
    // first keyframe would be reported although it starts after the span.
    if (startsPastHi(keyframes.front()->frame)) return false;
    const CKeyframe* final = keyframes.back();
    if (!final->stretch && endsBeforeLo(final->End())) return false;

    // The last keyframe for which `past` is false (0 when none is).
    auto search = [&](auto past) {
        int32_t l = 0, h = n, probe = n / 2;
        while (probe != l) {
            if (past(keyframes[static_cast<size_t>(probe)]->frame)) h = probe;
            else l = probe;
            probe = (l + h) / 2;
        }
        return l;
    };
    // The last keyframe starting at or before lo may still reach into the span; if it has ended,
    // the next one is first. With frames 0, 10, 20 of length 5 and a move from 7 to 12, index 0
    // ends at 5, so a becomes 1, and b is 1 as well.
    int32_t a = search([&](float f) { return f > lo; });
    if (endsBeforeLo(keyframes[static_cast<size_t>(a)]->End())) ++a;
    const int32_t b = search(startsPastHi);
    // The span lies in a gap: with frames 0 and 20 of length 5, moving from 7 to 12 gives a = 1
    // and b = 0.
    if (b < a) return false;
    if (from > to) {
        *first = b;
        *last = a;
    } else {
        *first = a;
        *last = b;
    }
    return true;
}

bool CKeyframeStore::FindKeyframes(int32_t mode, float stepTime, float length, float from, float to, float direction,
                                   int32_t start[2], int32_t end[2], bool includeEnds, bool wrapped) const {
    start[0] = start[1] = end[0] = end[1] = -1;
    auto range = [&](float a, float b, int k, float dir, bool inc, float endAt) {
        return FindKeyframesInRange(a, b, &start[k], &end[k], dir, inc, endAt);
    };
    // Two spans: the result is span 1's when it found keyframes, else span 0's (false when skipped).
    auto twoSpans = [&](bool skipFirst, float a0, float b0, float dir0, bool inc0, float end0, float a1, float b1) {
        // Both spans are searched before the results are combined, as each fills its own slot of
        // start and end.
        const bool first = skipFirst ? false : range(a0, b0, 0, dir0, inc0, end0);
        const bool second = range(a1, b1, 1, direction, includeEnds, length);
        return second || first;
    };
    switch (mode) {
    case 0: return range(from, to, 0, direction, includeEnds, length);
    case 1:
        if (direction > 0) {
            // The wrapped flag matters when the head went round and still landed ahead of from.
            // With length 60, a wrapped step from 58 to 3 searches 58 to 60, then 0 to 3. The
            // first span is skipped when the head already stood on an included end.
            if (!wrapped && from <= to) return range(from, to, 0, direction, includeEnds, length);
            return twoSpans(includeEnds && from == length, from, length, direction, includeEnds, length, 0, to);
        }
        if (!wrapped && to <= from) return range(from, to, 0, direction, includeEnds, length);
        return twoSpans(includeEnds && from == 0, from, 0, direction, includeEnds, length, length, to);
    case 2: {
        // A move shorter than 99% of 1 / stepTime counts as a bounce. With stepTime 1, going from
        // 0.2 to 0.8 covers only 0.6, so the head is taken to have run down to 0 and back up.
        const float step = stepTime > 0 ? 0.99f * (1.0f / stepTime) : 0.0f;
        if (direction > 0) {
            if (!wrapped && from <= to && to - from >= step) return range(from, to, 0, direction, false, -1);
            // The first span runs against the current direction and leaves out the turning point,
            // which the second span includes, so a zero-length keyframe there is found once.
            return twoSpans(includeEnds && from <= 0, from, 0, -direction, false, -1, 0, to);
        }
        if (!wrapped && to <= from && from - to >= step) return range(from, to, 0, direction, false, -1);
        return twoSpans(includeEnds && from >= length, from, length, -direction, false, -1, length, to);
    }
    default: return false;
    }
}
