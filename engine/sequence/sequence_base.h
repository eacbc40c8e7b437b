// The base of every sequence object (sequences, tracks, keyframe stores, keyframes, keys, animation
// curves with their channels and points): a collectable script object with two change stamps, through
// which caches built from these objects notice edits.
//
// SequenceChangeCounter is one global counter (1 at start). A new object takes the counter's value as
// both stamps and the counter moves on; MarkChanged gives the object the counter's value and moves it
// on again. ChangedSince(s) first lets the object refresh its stamp from its parts (at most once per
// counter value) and then says whether its stamp is newer than s. Refreshing never lowers a stamp.
//
// Objects are freed one by one by the collector, never by their owners: a destructor releases only
// what is not collectable.
//
// Also here: the sequence object stack, the path from the outermost sequence to the object being
// evaluated or drawn.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

// Stamps are 64-bit: a counter moved on at every change of any sequence object never wraps.
using SequenceStamp = int64_t;
extern SequenceStamp SequenceChangeCounter;

class CSequenceBaseClass : public PLObjectBase {
public:
    // Stamps both to the counter (then moves the counter on), registers with the collector. Kind 0
    // until a subclass sets its own.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override = default;

    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;

    // Raises changeStamp to the newest change of the object's parts; nothing for most classes.
    virtual void RefreshChangeStamp() {}
    // Refreshes when anything changed since the last refresh, then: stamp < changeStamp.
    bool ChangedSince(SequenceStamp stamp);
    // changeStamp takes the counter's value; the counter moves on.
    void MarkChanged();
    // Raises changeStamp to `stamp` when that is newer.
    void TakeStamp(SequenceStamp stamp) {
        if (stamp > changeStamp) changeStamp = stamp;
    }

    SequenceStamp changeStamp;
    SequenceStamp derivedStamp;
};

// Marks a collectable child during a collection (nothing for null).
void Sequence_QueueChild(PLObjectBase* child);

// ---- The sequence object stack ------------------------------------------------------------------
void SequenceStack_Push(CSequenceBaseClass* object);
// Nothing when the stack is empty.
void SequenceStack_Pop();
int32_t SequenceStack_Count();
int32_t SequenceStack_Capacity();
// Whether the object is on the stack (a sequence nested in itself is).
bool SequenceStack_Contains(const CSequenceBaseClass* object);
// Pushes the object for the entry's lifetime.
class SequenceStackEntry {
public:
    explicit SequenceStackEntry(CSequenceBaseClass* object) { SequenceStack_Push(object); }
    ~SequenceStackEntry() { SequenceStack_Pop(); }
    SequenceStackEntry(const SequenceStackEntry&) = delete;
    SequenceStackEntry& operator=(const SequenceStackEntry&) = delete;
};
// A copy of the entries, outermost first (the caller owns it; free with delete[]). Null when empty.
CSequenceBaseClass** SequenceStack_Snapshot(int32_t* count);

// Owned texts of sequence objects: a copy (null stays null), and its release.
char* SequenceText_Copy(const char* text);
void SequenceText_Free(char* text);
