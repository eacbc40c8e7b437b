/*
 * Collects the message and moment keys that playing heads pass, later delivers them to script
 * code, and calls the event functions held as members of sequences. The queue functions reduce a
 * step to an advance and a direction, look up the passed keyframes and append them to one of three
 * shared queues. The dispatch functions walk a queue without emptying it, so it has to be cleared
 * before the next round is queued. Script code runs inside the dispatch and may change instances,
 * elements and the queues, so little is held across a call.
 */
#include "engine/world/sequence_events.h"

#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/script/invocation.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/async_event.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/room.h"

namespace {

// The instance is set for moments only; messages carry null there and are addressed by target.
struct QueuedKey {
    CKeyframe* keyframe;
    int32_t target;                // element id (sequence messages) or target id (sprite messages)
    CSequenceInstance* instance;   // moments
};

struct Queues {
    std::vector<QueuedKey> messages, moments, spriteMessages;
    SequenceBroadcastMaps maps;
    bool hooked = false;
};

void MarkQueues(void*);

// Allocated once and not deleted, so the queues outlive static destructors. hooked is set before
// the hook is added, so a call back through MarkQueues does not add it again.
Queues& Q() {
    static Queues& q = *new Queues();
    if (!q.hooked) {
        q.hooked = true;
        GC_AddRootHook(MarkQueues, nullptr);
    }
    return q;
}

// Queued keyframes and instances stay alive until their dispatch, whatever the handlers edit.
void MarkQueues(void*) {
    Queues& q = Q();
    // Entries already dispatched are marked too, until their queue is cleared.
    for (auto* list : {&q.messages, &q.moments, &q.spriteMessages}) {
        for (const QueuedKey& k : *list) {
            Sequence_QueueChild(k.keyframe);
            Sequence_QueueChild(k.instance);
        }
    }
}

void Push(std::vector<QueuedKey>& queue, const QueuedKey& key) {
    // Capacity doubles from 1.
    if (queue.size() == queue.capacity()) queue.reserve(queue.empty() ? 1 : queue.capacity() * 2);
    queue.push_back(key);
}

// Steps 2-4 of finding passed keys, shared by the three queues.
void QueuePassed(const CKeyframeStore* store, int32_t mode, float advance, float direction, float length, float from,
                 float to, bool wrapped, std::vector<QueuedKey>& queue, int32_t target, CSequenceInstance* instance) {
    if (!store || store->keyframes.empty()) return;
    // The sign moves into the direction: an advance of -0.5 with direction 1 is looked up as 0.5
    // with direction -1.
    if (advance < 0) {
        advance = -advance;
        direction = -direction;
    }
    int32_t start[2], end[2];
    // The advance is passed as its reciprocal, 0.5 as 2; an advance of 0 is passed as 0 to avoid
    // the division.
    store->FindKeyframes(mode, advance != 0 ? 1.0f / advance : 0.0f, length, from, to, direction, start, end, true,
                         wrapped);
    KeyframeSpans_ForEach(start, end, [&](int32_t i) {
        if (i < store->GetKeyframeCount()) Push(queue, {store->keyframes[static_cast<size_t>(i)], target, instance});
    });
}

// Frames moved per step. A playbackSpeedType of 0 counts per second, so 60 at 30 fps gives 2, and
// a speedScale of 0.5 makes that 1; other types are already per step. A scale of 0 is skipped.
float Advance(const CSequence* sequence, float fps, float speedScale) {
    float advance = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0) advance /= fps;
    if (speedScale != 0) advance *= speedScale;
    return advance;
}

// Reads the span from previousHeadPosition to headPosition, so it must run after the head has
// moved in this step.
void QueueInstanceKeys(const CKeyframeStore* store, CSequenceInstance* instance, CSequence* sequence, float fps,
                       std::vector<QueuedKey>& queue, int32_t target, CSequenceInstance* moment) {
    if (!instance || !sequence) return;
    QueuePassed(store, sequence->loopmode, Advance(sequence, fps, instance->speedScale), instance->headDirection,
                sequence->length, instance->previousHeadPosition, instance->headPosition, instance->wrapped, queue,
                target, moment);
}

// The method a member holds, or null.
CScriptRef* MethodMember(PLObjectBase* object, const char* name) {
    if (!object) return nullptr;
    RValue* slot = object->FindSlotByName(name);
    if (!slot || slot->Kind() != VALUE_OBJECT || !slot->obj || slot->obj->objectType != OBJECT_TYPE_METHOD) return nullptr;
    return static_cast<CScriptRef*>(slot->obj);
}

// Calls the method with the given self (its bound receiver reset), no arguments, the result dropped.
void CallWithSelf(CScriptRef* method, PLObjectBase* self) {
    // The script may drop the member that holds the method, so it is rooted for the call.
    GCRootScope keep(method);
    // The receiver stays reset after the call; self reaches the method through Method_TryCall.
    method->boundSelf.Free();
    method->boundSelf = RValue_MakeReal(0);
    RValue value = RValue_MakeObject(method);
    RValue result = RValue_MakeUndefined();
    Method_TryCall(self, &result, &value, 0, nullptr);
    RValue_FreeToUndefined(&result);
}

// The method is looked up on the sequence but runs with the instance as self.
void CallMember(CSequenceInstance* instance, const char* name) {
    if (CScriptRef* method = MethodMember(Sequence_Data(instance->sequence), name)) CallWithSelf(method, instance);
}

const char* StepName(int32_t subtype) {
    switch (subtype) {
    case 0: return "event_step";
    case 1: return "event_step_begin";
    case 2: return "event_step_end";
    default: return nullptr;
    }
}

// For each text: create the map, publish it in EventDataMapIndex, run the sequence functions, run
// the object handlers, then destroy the map and reset the index to -1.
void DispatchBroadcasts(std::vector<QueuedKey>& queue, const char* eventType) {
    Queues& q = Q();
    for (size_t i = 0; i < queue.size(); ++i) {
        // A copy, because a handler that queues keys may make the vector move its storage.
        const QueuedKey pair = queue[i];
        const CTrackKeyBase* key = pair.keyframe ? pair.keyframe->GetFirstChannelKey() : nullptr;
        if (!key || key->kind != KeyKind::kMessage) continue;
        const auto* message = static_cast<const CMessageEventKey*>(key);
        for (size_t t = 0; t < message->events.size(); ++t) {
            // Copied before any handler of this message runs; a null text is delivered as an empty
            // one.
            const std::string text = message->events[t] ? message->events[t] : "";
            const int32_t map = q.maps.create ? q.maps.create(eventType, pair.target, text.c_str()) : -1;
            EventDataMapIndex = map;
            SequenceManager_DispatchEventFunctions(Room_GetCurrent(), kEventOther, kEventSubtypeBroadcastMessage);
            // Taken after the sequence functions and before the first handler; instances with a
            // higher creationStamp are passed over, which leaves out those the handlers create.
            const int64_t stamp = Run_TakePassStamp();
            // A copy: a rebuild of the lists during a handler must not pull the list away.
            const std::vector<int32_t> objects = ObjectLists_Get(kEventOther, kEventSubtypeBroadcastMessage);
            for (const int32_t object : objects) {
                // The count is read again on each turn because handlers may create or destroy
                // instances.
                for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
                    auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
                    if (!instance || (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) ||
                        instance->creationStamp > stamp)
                        continue;
                    Event_PerformOnInstance(instance, instance, kEventOther, kEventSubtypeBroadcastMessage);
                }
            }
            if (map >= 0 && q.maps.destroy) q.maps.destroy(map);
            EventDataMapIndex = -1;
        }
    }
}

} // namespace

void SequenceInstance_QueueMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, float fps) {
    if (sequence)
        QueueInstanceKeys(sequence->messageEventKeyframes, instance, sequence, fps, Q().messages, elementId, nullptr);
}

// The instance goes into the entry as well: it becomes self when the moment is called.
void SequenceInstance_QueueMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, float fps) {
    if (sequence) QueueInstanceKeys(sequence->momentKeyframes, instance, sequence, fps, Q().moments, elementId, instance);
}

void SpriteSequence_QueueMessages(CSequence* frameSequence, int32_t targetId, float fps, float speedFactor,
                                  float direction, float fromPosition, float toPosition) {
    if (!frameSequence) return;
    float advance = frameSequence->playbackSpeed;
    if (frameSequence->playbackSpeedType == 0) advance /= fps;
    if (speedFactor != 0) advance *= speedFactor;
    QueuePassed(frameSequence->messageEventKeyframes, frameSequence->loopmode, advance, direction,
                frameSequence->length, fromPosition, toPosition, false, Q().spriteMessages, targetId, nullptr);
}

// The sprite queue is left alone, as it has its own clear after its own dispatch.
void Sequence_ClearQueues() {
    Q().messages.clear();
    Q().moments.clear();
}

void Sequence_DispatchMessages() { DispatchBroadcasts(Q().messages, "sequence event"); }

void Sequence_DispatchMoments() {
    std::vector<QueuedKey>& queue = Q().moments;
    for (size_t i = 0; i < queue.size(); ++i) {
        const QueuedKey pair = queue[i];
        if (!pair.keyframe || !pair.instance) continue;
        CTrackKeyBase* key = pair.keyframe->GetFirstChannelKey();
        // A moment calls the method in its key's "event" member; a key without one is passed over.
        if (CScriptRef* method = MethodMember(key, "event")) CallWithSelf(method, pair.instance);
    }
}

void Sprite_DispatchMessages() { DispatchBroadcasts(Q().spriteMessages, "sprite event"); }
void Sprite_ClearMessageQueue() { Q().spriteMessages.clear(); }

int32_t Sequence_QueuedMessageCount() { return static_cast<int32_t>(Q().messages.size()); }
int32_t Sequence_QueuedMomentCount() { return static_cast<int32_t>(Q().moments.size()); }
int32_t Sprite_QueuedMessageCount() { return static_cast<int32_t>(Q().spriteMessages.size()); }

void SequenceManager_CallEventFunction(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    if (!instance) return;
    const char* name = nullptr;
    switch (type) {
    case kEventCreate: name = "event_create"; break;
    case kEventDestroy: name = "event_destroy"; break;
    // An unknown subtype gives a null name, and then nothing is called.
    case kEventStep: name = StepName(subtype); break;
    case kEventCleanUp: name = "event_clean_up"; break;
    default: break;
    }
    if (name) CallMember(instance, name);
}

void SequenceManager_DispatchEventFunctions(CRoom* room, int32_t type, int32_t subtype) {
    if (!room) return;
    const char* name = nullptr;
    if (type == kEventStep) name = StepName(subtype);
    else if (type == kEventOther && subtype == kEventSubtypeAsyncSystem) name = "event_async_system";
    else if (type == kEventOther && subtype == kEventSubtypeBroadcastMessage) name = "event_broadcast_message";
    if (!name) return;
    // Functions may add or remove elements, so the size is read on each turn and the element is
    // found again by its id.
    for (size_t i = 0; i < room->sequenceElements.size(); ++i) {
        CLayerElement* element = Layer_FindElement(room, room->sequenceElements[i], nullptr);
        if (!element || element->kind != kLayerElementSequence) continue;
        CSequenceInstance* instance = SequenceInstance_Get(static_cast<CLayerSequenceElement*>(element)->instance);
        if (!instance || instance->paused || instance->finished || !Sequence_Exists(instance->sequence)) continue;
        CallMember(instance, name);
    }
}

// Until this is called the messages go out all the same, with EventDataMapIndex at -1.
void SequenceEvents_SetBroadcastMaps(const SequenceBroadcastMaps& maps) { Q().maps = maps; }
