/*
 * The state of playing sequences is kept here: the instance table, the evaluation nodes under each
 * instance, the sounds an instance has started and the rule that keeps the playback head within
 * the sequence. Instances are rooted by their table slot and refer to their sequence by index, not
 * by pointer. Object paths, copied from the sequence object stack, tell apart the same track
 * reached through different nestings. Audio calls go through a replaceable table of functions.
 */
#include "engine/sequence/sequence_instance.h"

#include <cmath>
#include <cstdint>

#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_voices.h"
#include "engine/core/gc.h"
#include "engine/platform/matrix_identity.h"

// ---- Object paths ---------------------------------------------------------------------------------------

uint32_t ObjectPath_Hash(const ObjectPath& path) {
    uint32_t hash = 0;
    for (size_t i = 0; i < path.words.size(); ++i) {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(path.words[i]));
        const auto w = static_cast<uint32_t>(bits ^ (bits >> 32));
        const uint32_t s = static_cast<uint32_t>((i + 7) % 32);
        hash ^= (w >> s) | (w << (31 - s));
    }
    return hash;
}

ObjectPath ObjectPath_FromStack() {
    ObjectPath path;
    int32_t count = 0;
    CSequenceBaseClass** entries = SequenceStack_Snapshot(&count);
    // With an empty stack the snapshot is null and the count 0, which gives an empty path;
    // delete[] then accepts the null.
    path.words.assign(entries, entries + count);
    delete[] entries;
    return path;
}

// ---- Nodes and instances ----------------------------------------------------------------------------------

TrackEvalNode::TrackEvalNode() {
    objectType = OBJECT_TYPE_TRACK_EVAL_NODE;
    Matrix_Identity(matrix);
    SequenceScript_SetupEvalNode(this);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    Sequence_QueueChild(track);
    Sequence_QueueChild(primarySequence);
    Sequence_QueueChild(parent); // a node a script holds hands it out as "parent"
    Sequence_QueueChild(firstChild);
    Sequence_QueueChild(nextSibling);
    return true;
}

// The ids are not bit positions: each listed one is mapped to its own bit of nodeFlags, and an
// unlisted id gives false.
bool TrackEvalNode::HasNodeFlag(int32_t id) const {
    switch (id) {
    case 24: return (nodeFlags & kScriptXOrigin) != 0;
    case 25: return (nodeFlags & kScriptYOrigin) != 0;
    case 17: return (nodeFlags & kImageSpeedAnimated) != 0;
    case 18: return (nodeFlags & kImageIndexAnimated) != 0;
    case 22: return (nodeFlags & kWidthAnimated) != 0;
    case 23: return (nodeFlags & kHeightAnimated) != 0;
    default: return false;
    }
}

// The link is a cursor that the call moves on to the next sibling's place. Calling this once per
// track, starting from the address of the first child pointer, builds the list on the first pass
// and reuses the same nodes in the same order on later ones.
TrackEvalNode* TrackEvalNode_GetOrCreate(CSequenceBaseClass* parentObject, TrackEvalNode**& link) {
    TrackEvalNode* node = *link;
    if (!node) {
        node = new TrackEvalNode();
        // Under a parent object that is not a node, such as an instance, the cast gives null and
        // the node has no parent.
        node->parent = dynamic_cast<TrackEvalNode*>(parentObject);
        *link = node;
        GC_WriteBarrier(parentObject, node);
    }
    link = &node->nextSibling;
    return node;
}

CSequenceInstance::CSequenceInstance() {
    objectType = OBJECT_TYPE_SEQUENCE_INSTANCE;
    SequenceScript_SetupInstance(this);
    startedSounds.reserve(8);
    startedInstances.reserve(8);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    Sequence_QueueChild(activeTracks);
    // Looked up by index at each collection, so an instance whose sequence has left the table
    // finds null or the slot's new occupant and does not keep the old sequence alive.
    Sequence_QueueChild(Sequence_Data(sequence));
    for (auto& entry : startedInstances) {
        // Paths are compared by address. Keeping their objects alive stops a freed address from
        // being reused and matching a path it does not belong to.
        for (const CSequenceBaseClass* word : entry.first.words) Sequence_QueueChild(const_cast<CSequenceBaseClass*>(word));
        Sequence_QueueChild(entry.second.key);
    }
    for (auto& entry : startedSounds)
        for (const CSequenceBaseClass* word : entry.first.words) Sequence_QueueChild(const_cast<CSequenceBaseClass*>(word));
    return true;
}

void CSequenceInstance::PreFree() {
    const SequenceAudioOps& audio = SequenceAudio();
    for (auto& entry : startedSounds) {
        StartedSound& s = entry.second;
        // A negative emitter means there is nothing to release. Otherwise the voice is stopped
        // before the emitter it plays on is freed, and both are set to -1 so that a second pass
        // skips them.
        if (s.emitter < 0) continue;
        if (s.voice != -1) audio.stop(s.voice);
        audio.freeEmitter(s.emitter);
        s.voice = s.emitter = -1;
    }
    CSequenceBaseClass::PreFree();
}

// ---- Audio ---------------------------------------------------------------------------------------------

namespace {

// The entries are matched to the members of SequenceAudioOps by position, so their order must
// follow that struct.
const SequenceAudioOps kEngineAudio = {
    Audio_CreateEmitter,     Audio_EmitterFree,      Audio_PlaySoundOnEmitter, Audio_StopSound,
    Audio_SetTrackPos,       Audio_EmitterSetGain,   Audio_EmitterSetPitch,    Audio_EmitterSetPosition,
    Audio_IsPaused,          Audio_PauseSound,       Audio_ResumeSound,
};
const SequenceAudioOps* g_audio = &kEngineAudio;

} // namespace

const SequenceAudioOps& SequenceAudio() { return *g_audio; }
// Only the pointer is kept, so the given table must outlive its use; null brings back the engine's
// own functions.
void SequenceAudio_Set(const SequenceAudioOps* ops) { g_audio = ops ? ops : &kEngineAudio; }

void SequenceInstance_PauseSounds(CSequenceInstance* instance) {
    const SequenceAudioOps& audio = SequenceAudio();
    for (auto& entry : instance->startedSounds) {
        const int32_t voice = entry.second.voice;
        if (voice != -1 && !audio.isPaused(voice)) audio.pause(voice);
    }
}

// Nothing records who paused a voice, so this also resumes voices of the instance that were paused
// by other means.
void SequenceInstance_ResumeSounds(CSequenceInstance* instance) {
    const SequenceAudioOps& audio = SequenceAudio();
    for (auto& entry : instance->startedSounds) {
        const int32_t voice = entry.second.voice;
        if (voice != -1 && audio.isPaused(voice)) audio.resume(voice);
    }
}

// ---- The instance table -----------------------------------------------------------------------------------

namespace {

// The count must equal the number of slots that are not null, since creation relies on it to
// decide whether the table is full.
struct InstanceTable {
    std::vector<CSequenceInstance*> slots;
    int32_t count = 0;
    bool hooked = false;
};

InstanceTable& Instances() {
    static InstanceTable& table = *new InstanceTable();
    return table;
}

void MarkInstances(void*) {
    for (CSequenceInstance* i : Instances().slots) Sequence_QueueChild(i);
}

} // namespace

CSequenceInstance* SequenceInstance_Create() {
    InstanceTable& t = Instances();
    if (!t.hooked) {
        GC_AddRootHook(MarkInstances, nullptr);
        t.hooked = true;
    }
    // Growing only when every slot is taken guarantees that the search below finds a free one.
    // With 2 of 2 in use the table grows to 4 and the new instance gets id 2.
    if (t.count == static_cast<int32_t>(t.slots.size())) t.slots.resize(t.slots.empty() ? 1 : t.slots.size() * 2, nullptr);
    size_t slot = 0;
    while (slot < t.slots.size() && t.slots[slot]) ++slot;
    auto* instance = new CSequenceInstance();
    t.slots[slot] = instance;
    instance->id = static_cast<int32_t>(slot);
    ++t.count;
    return instance;
}

CSequenceInstance* SequenceInstance_Get(int32_t id) {
    const InstanceTable& t = Instances();
    return id >= 0 && id < static_cast<int32_t>(t.slots.size()) ? t.slots[static_cast<size_t>(id)] : nullptr;
}

int32_t SequenceInstance_TableLength() { return static_cast<int32_t>(Instances().slots.size()); }
int32_t SequenceInstance_Count() { return Instances().count; }

// The instance is not freed and keeps its id. Releasing it twice is harmless to the count, because
// the second call finds no slot holding it.
void SequenceInstance_ReleaseSlot(CSequenceInstance* instance) {
    if (!instance) return;
    InstanceTable& t = Instances();
    for (CSequenceInstance*& slot : t.slots) {
        if (slot != instance) continue;
        slot = nullptr;
        --t.count;
        return;
    }
}

void SequenceInstance_FreeAll() {
    InstanceTable& t = Instances();
    t.slots.clear();
    t.slots.shrink_to_fit();
    t.count = 0;
}

// ---- Playback modes ---------------------------------------------------------------------------------------

namespace {

// The remainder of h by l made positive; h unchanged when l <= 0.
float PositiveRemainder(float h, float l) {
    if (!(l > 0)) return h;
    // fmod keeps the sign of h, hence the added length: for h -3 and l 10 it gives -3, then 7. For
    // h 13 the sum is 3 + 10, and the outer fmod brings it back to 3.
    return std::fmod(std::fmod(h, l) + l, l);
}

} // namespace

// finished is reset on each call, but wrapped is only ever set, so the caller must clear it
// beforehand. A null sequence leaves all outputs untouched.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
    if (!sequence) return;
    *finished = false;
    const float l = sequence->length;
    float& h = *head;
    switch (sequence->loopmode) {
    case 0:
        // Reaching an end finishes playback only when moving towards it. A head at the end with a
        // negative direction is clamped but not finished, so a sequence can be started backwards
        // from its end.
        if (h <= 0) {
            h = 0;
            if (*direction < 0) *finished = *wrapped = true;
        } else if (h >= l) {
            h = l;
            if (*direction > 0) *finished = *wrapped = true;
        }
        break;
    case 1:
        // The end itself counts as outside: with length 60, a head of 60 becomes 0 and one of -5
        // becomes 55.
        if (h < 0 || h >= l) {
            *wrapped = true;
            h = PositiveRemainder(h, l);
        }
        break;
    case 2:
        // A head below zero is mirrored and goes on through the code below even if it now lies in
        // range, since the direction has to turn forward.
        if (h < 0) h = -h;
        else if (h < l) break;
        if (!(l > 0)) {
            // A ping-pong of no length behaves as a loop of that length.
            *wrapped = true;
            break;
        }
        {
            // The number of whole lengths passed tells which way the head is travelling. With
            // length 60, a head of 65 has passed one, so its remainder 5 becomes 55 moving
            // backwards; 125 has passed two and becomes 5 moving forwards.
            const bool odd = std::fmod(std::trunc(h / l), 2.0f) != 0;
            h = PositiveRemainder(h, l);
            if (odd) {
                h = l - h;
                *direction = -1;
            } else {
                *direction = 1;
            }
            *wrapped = true;
        }
        break;
    // Any other mode leaves the head where it is, even beyond the ends.
    default: break;
    }
}
