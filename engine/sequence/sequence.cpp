/*
 * Two process-wide registries live here, the track map and the sequence table, along with the
 * tracks and sequences entered in them. A track takes an id and enters the map while it is being
 * constructed, and link tags are later resolved through that map to find the keyframe store a
 * track plays from. A root hook reports the table slots and the held list to the collector, and
 * marking then runs from sequence to tracks to stores and curves. The track map is not reported,
 * so an entry there keeps no track alive. Emptying a slot therefore only drops a reference, and
 * the memory goes when the collector finds nothing else pointing at it.
 */
#include "engine/sequence/sequence.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/script_objects.h"

const char* const SequenceEventFunctionNames[7] = {"event_create",     "event_destroy",  "event_clean_up",
                                                   "event_step",       "event_step_begin", "event_step_end",
                                                   "event_async_system"};

namespace {

struct Tracks {
    std::unordered_map<int32_t, CSequenceBaseTrack*> map;
    int32_t nextId = 0;
};

Tracks& TrackState() {
    // Allocated once and not deleted, so no destructor runs at exit and a track freed late can
    // still take itself out of the map.
    static Tracks& tracks = *new Tracks();
    return tracks;
}

} // namespace

// On false, *kind is left unwritten, so callers must test the result before reading it.
bool SequenceTrack_KeyKind(int32_t type, KeyKind* kind) {
    switch (type) {
    case kTrackGraphic: *kind = KeyKind::kGraphic; return true;
    case kTrackAudio: *kind = KeyKind::kAudio; return true;
    case kTrackReal: *kind = KeyKind::kReal; return true;
    case kTrackColour: *kind = KeyKind::kColour; return true;
    case kTrackBool: *kind = KeyKind::kBool; return true;
    case kTrackString: *kind = KeyKind::kString; return true;
    case kTrackSequence: *kind = KeyKind::kSequence; return true;
    case kTrackSpriteFrames: *kind = KeyKind::kSpriteFrames; return true;
    case kTrackInstance: *kind = KeyKind::kInstance; return true;
    default: return false;
    }
}

// The class has to agree with the type: real and colour tracks need the parameter track's sample
// cache, and clip masks need the mask and subject pointers. A number outside the enum, such as 12,
// gives null.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type) {
    switch (type) {
    case kTrackReal:
    case kTrackColour: return new CSequenceParameterTrack(type);
    case kTrackClipMask: return new CSequenceClipMaskTrack();
    case kTrackGraphic:
    case kTrackAudio:
    case kTrackBool:
    case kTrackString:
    case kTrackSequence:
    case kTrackClipMaskMask:
    case kTrackClipMaskSubject:
    case kTrackGroup:
    case kTrackSpriteFrames:
    case kTrackInstance: return new CSequenceBaseTrack(type);
    default: return nullptr;
    }
}

// ---- Tracks -------------------------------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack(int32_t type_) : id(TrackMap_TakeId()), type(type_) {
    objectType = OBJECT_TYPE_SEQUENCE_TRACK;
    TrackState().map[id] = this;
    // The map entry does not protect the new track, so it is rooted here while script setup and
    // the store allocation run.
    GCRootScope root(this);
    SequenceScript_SetupTrack(this);
    KeyKind kind;
    if (SequenceTrack_KeyKind(type_, &kind)) {
        keyframeStore = new CKeyframeStore(kind);
        GC_WriteBarrier(this, keyframeStore);
    }
}

CSequenceBaseTrack::~CSequenceBaseTrack() { SequenceText_Free(name); }

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (CAnimCurve* c : ownedCurves) Sequence_QueueChild(c);
    Sequence_QueueChild(parent);
    Sequence_QueueChild(firstChild);
    Sequence_QueueChild(nextSibling);
    // The effective store may belong to another track, while the own store is still handed out by
    // GetKeyframeStore and read by the change checks, so both are queued. The linked track is
    // queued too because its tag caches a raw pointer to it, which must not outlive the track.
    Sequence_QueueChild(EffectiveKeyframeStore());
    Sequence_QueueChild(keyframeStore);
    Sequence_QueueChild(GetLinkedTrack());
    return true;
}

void CSequenceBaseTrack::PreFree() {
    for (CAnimCurve* c : ownedCurves) AnimCurve_Destroy(c);
    auto& map = TrackState().map;
    auto it = map.find(id);
    // Ids repeat once the counter has gone all the way round, so the entry may by then belong to a
    // newer track; only an entry that still points here is removed.
    if (it != map.end() && it->second == this) map.erase(it);
    PLObjectBase::PreFree();
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
    if (!tags) return nullptr;
    for (const auto& t : *tags)
        if (t->kind == kind) return t.get();
    return nullptr;
}

void CSequenceBaseTrack::EnsureTagMap() {
    if (!tags) tags = std::make_unique<std::vector<std::unique_ptr<TrackTag>>>();
}

// The tag must come from new and must not already belong to a track, since replacing a tag deletes
// the one that was there.
void CSequenceBaseTrack::AddTag(TrackTag* tag) {
    EnsureTagMap();
    for (auto& t : *tags) {
        if (t->kind == tag->kind) {
            t.reset(tag);
            return;
        }
    }
    tags->emplace_back(tag);
}

void CSequenceBaseTrack::SetVisible(bool visible) {
    // Returning early also avoids making a tag map for nothing: showing a track that is already
    // visible leaves HasTagMap false.
    if (IsVisible() == visible) return;
    EnsureTagMap();
    // The tag stands for the hidden state, so making the track visible means removing it.
    if (visible) tags->erase(std::remove_if(tags->begin(), tags->end(), [](const auto& t) { return t->kind == kTagInvisible; }), tags->end());
    else AddTag(new TrackTag(kTagInvisible));
}

void CSequenceBaseTrack::SetEnabled(bool enabled) {
    if (IsEnabled() == enabled) return;
    EnsureTagMap();
    if (enabled) tags->erase(std::remove_if(tags->begin(), tags->end(), [](const auto& t) { return t->kind == kTagDisable; }), tags->end());
    else AddTag(new TrackTag(kTagDisable));
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
    auto* link = static_cast<TagLink*>(FindTag(kTagLink));
    if (!link) return nullptr;
    // A failed lookup is not remembered, so a link to a track that is created later starts to work
    // on the first call after that track enters the map.
    if (!link->linkedTrack) link->linkedTrack = TrackMap_Find(link->linkedTrackId);
    return link->linkedTrack;
}

CKeyframeStore* CSequenceBaseTrack::GetLinkedKeyframeStore() {
    CSequenceBaseTrack* track = this;
    // The bound is inclusive because the last pass only confirms that the chain has ended. A chain
    // of exactly 64 links returns on the pass with links at 64, while 65 links, or a loop such as
    // A to B to A, use up the passes and fall through to the own store.
    for (int32_t links = 0; links <= kMostTrackLinks; ++links) {
        CSequenceBaseTrack* next = track->GetLinkedTrack();
        if (!next) return track->keyframeStore;
        track = next;
    }
    return keyframeStore; // a chain that loops (or runs on too long): no link
}

CKeyframeStore* CSequenceBaseTrack::EffectiveKeyframeStore() { return GetLinkedKeyframeStore(); }

int32_t CSequenceBaseTrack::GetKeyCount() {
    const CKeyframeStore* store = EffectiveKeyframeStore();
    return store ? store->GetKeyframeCount() : 0;
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const {
    for (CAnimCurve* c : ownedCurves)
        if (c && c->index == curveIndex) return c;
    return nullptr;
}

// The track takes over the curve: PreFree hands each listed curve to AnimCurve_Destroy.
void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
    ownedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

// The child must not be in another list, as it is not unlinked from one first. Adding A and then B
// gives the order B, A, so a caller that wants to keep an order adds the last child first.
void CSequenceBaseTrack::AddChildFront(CSequenceBaseTrack* child) {
    child->parent = this;
    GC_WriteBarrier(child, this);
    child->nextSibling = firstChild;
    child->prevSibling = nullptr;
    if (firstChild) firstChild->prevSibling = child;
    else lastChild = child;
    firstChild = child;
    GC_WriteBarrier(this, child);
}

CSequenceParameterTrack::CSequenceParameterTrack(int32_t type_) : CSequenceBaseTrack(type_) {}

bool CSequenceParameterTrack::KeysChangedSince(SequenceStamp stamp) {
    return keyframeStore ? keyframeStore->ChangedSince(stamp) : false;
}

// This reads the stamp as it stands, without the refresh that KeysChangedSince triggers, so call
// that first when edits inside the keys must count. The -1 is below every real stamp, as the
// counter starts at 1 and rises.
SequenceStamp CSequenceParameterTrack::KeysChangeStamp() const { return keyframeStore ? keyframeStore->changeStamp : -1; }

CSequenceClipMaskTrack::CSequenceClipMaskTrack() : CSequenceBaseTrack(kTrackClipMask) {}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    // Linked or not: the walks that make instances and emitters and the "mask" and "subject"
    // properties read them.
    Sequence_QueueChild(mask);
    Sequence_QueueChild(subject);
    return true;
}

int32_t TrackMap_TakeId() {
    Tracks& t = TrackState();
    const int32_t id = t.nextId;
    t.nextId = static_cast<int32_t>(static_cast<uint32_t>(id) + 1); // wraps rather than overflows
    return id;
}

CSequenceBaseTrack* TrackMap_Find(int32_t id) {
    auto& map = TrackState().map;
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

int32_t TrackMap_NextId() { return TrackState().nextId; }
int32_t TrackMap_Count() { return static_cast<int32_t>(TrackState().map.size()); }

// ---- Sequences ----------------------------------------------------------------------------------------

CSequence::CSequence() {
    objectType = OBJECT_TYPE_SEQUENCE;
    GCRootScope root(this);
    SequenceScript_SetupSequence(this);
    messageEventKeyframes = new CKeyframeStore(KeyKind::kMessage);
    GC_WriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new CKeyframeStore(KeyKind::kMoment);
    GC_WriteBarrier(this, momentKeyframes);
    for (const char* property : SequenceEventFunctionNames) AddReal(property, -1, 0);
    AddReal("event_broadcast_message", -1, 0);
}

CSequence::~CSequence() { SequenceText_Free(name); }

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    Sequence_QueueChild(messageEventKeyframes);
    Sequence_QueueChild(momentKeyframes);
    // Sub-tracks need no walk here, because each track queues its own first child and next
    // sibling.
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextSibling) Sequence_QueueChild(t);
    return true;
}

// The track must be in no other list. Its parent is left untouched, which for a new track means
// null, the sign of a top-level track.
void CSequence::AddTrackFront(CSequenceBaseTrack* track) {
    track->nextSibling = firstTrack;
    track->prevSibling = nullptr;
    if (firstTrack) firstTrack->prevSibling = track;
    else lastTrack = track;
    firstTrack = track;
    GC_WriteBarrier(this, track);
}

void CSequence::SetEventFunction(int32_t id, int32_t function) {
    for (auto& entry : eventFunctions) {
        if (entry.first == id) {
            entry.second = function;
            return;
        }
    }
    eventFunctions.emplace_back(id, function);
}

// ---- The sequence table -------------------------------------------------------------------------------

namespace {

// Slots may hold null where a sequence was destroyed; positions are not compacted, because a
// sequence's index is its slot.
struct SequenceTable {
    std::vector<CSequence*> slots;
    std::vector<CSequence*> held;
    bool hooked = false;
};

SequenceTable& Table() {
    static SequenceTable& table = *new SequenceTable();
    return table;
}

void MarkTable(void*) {
    for (CSequence* s : Table().slots) Sequence_QueueChild(s);
    for (CSequence* s : Table().held) Sequence_QueueChild(s);
}

// Both Sequence_Create and Sequence_Hold call this, so the table is reported to the collector from
// whichever comes first, and only once.
void Hook() {
    SequenceTable& t = Table();
    if (t.hooked) return;
    GC_AddRootHook(MarkTable, nullptr);
    t.hooked = true;
}

} // namespace

CSequence* Sequence_Create() {
    Hook();
    SequenceTable& t = Table();
    auto* sequence = new CSequence();
    // The lowest free slot is reused: with A, empty, C the new sequence gets index 1, and with A,
    // B it is appended as 2. An index kept after a destroy can therefore come to name a different
    // sequence.
    size_t slot = 0;
    while (slot < t.slots.size() && t.slots[slot]) ++slot;
    if (slot == t.slots.size()) t.slots.push_back(nullptr);
    t.slots[slot] = sequence;
    sequence->index = static_cast<int32_t>(slot);
    return sequence;
}

void Sequence_Destroy(CSequence* sequence) {
    if (!sequence) return;
    for (CSequence*& slot : Table().slots)
        if (slot == sequence) slot = nullptr;
}

// Only addresses are compared and the object is not dereferenced, so this can be asked about a
// pointer whose object may already be gone.
bool Sequence_Contains(const PLObjectBase* object) {
    if (!object) return false;
    for (const CSequence* s : Table().slots)
        if (s == object) return true;
    return false;
}

CSequence* Sequence_Data(int32_t index) {
    const SequenceTable& t = Table();
    return index >= 0 && index < static_cast<int32_t>(t.slots.size()) ? t.slots[static_cast<size_t>(index)] : nullptr;
}

bool Sequence_Exists(int32_t index) { return Sequence_Data(index) != nullptr; }

int32_t Sequence_Find(const char* name) {
    if (!name) return -1;
    for (const CSequence* s : Table().slots)
        if (s && s->name && std::strcmp(s->name, name) == 0) return s->index;
    return -1;
}

const char* Sequence_GetName(int32_t index) {
    const CSequence* s = Sequence_Data(index);
    return s ? s->name : nullptr;
}

// Emptied slots are counted too, so a loop up to this length must check each index with
// Sequence_Exists.
int32_t Sequence_TableLength() { return static_cast<int32_t>(Table().slots.size()); }

// The index is not set here and stays at its default of 0, so it must not be used to look up a
// held sequence.
void Sequence_Hold(CSequence* sequence) {
    if (!sequence) return;
    Hook();
    Table().held.push_back(sequence);
}

// No object is deleted here. The root hook stays registered and the hooked flag stays set, so
// sequences created afterwards are marked without a second registration.
void Sequence_FreeAll() {
    SequenceTable& t = Table();
    t.slots.clear();
    t.slots.shrink_to_fit();
    t.held.clear();
    t.held.shrink_to_fit();
    AnimCurve_FreeAll();
}
