// Sequence events: the moment and message keys that playing sequences pass, the message keys of
// sprites' own frame sequences, and the event functions ("event_create", "event_step", ...) that a
// sequence carries as members.
//
// Passed keys are only queued while the sequences are updated; the queues are dispatched afterwards:
// sequence messages and moments at the end of the sequence update, sprite messages after the step
// event. Each message text is a broadcast: the sequences' "event_broadcast_message" functions run,
// then every instance of every object that handles the broadcast-message event (7/76) that existed
// before the delivery, with event_data naming a map {"event_type", "element_id", "message"}. A queue
// may grow while it is dispatched; it is walked by index and nothing holds on to an entry across a
// call into script code.
//
// Main thread only.
#pragma once

#include <cstdint>

class CRoom;
class CSequence;
class CSequenceInstance;

inline constexpr int32_t kEventSubtypeAsyncSystem = 75;
inline constexpr int32_t kEventSubtypeBroadcastMessage = 76;

// Queue the keys of the sequence's message or moment store passed in the instance's last step.
void SequenceInstance_QueueMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, float fps);
void SequenceInstance_QueueMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, float fps);
// Queues the message keys of a sprite's frame sequence passed between two positions of its own time.
void SpriteSequence_QueueMessages(CSequence* frameSequence, int32_t targetId, float fps, float speedFactor,
                                  float direction, float fromPosition, float toPosition);

// Empties the sequence-message and moment queues (the start of every sequence update).
void Sequence_ClearQueues();
void Sequence_DispatchMessages();
void Sequence_DispatchMoments();
void Sprite_DispatchMessages();
void Sprite_ClearMessageQueue();
// Queue lengths (what the next dispatch would walk).
int32_t Sequence_QueuedMessageCount();
int32_t Sequence_QueuedMomentCount();
int32_t Sprite_QueuedMessageCount();

// Calls "event_create" (0), "event_destroy" (1), "event_step*" (3/0..2) or "event_clean_up" (12) of one
// instance, paused and finished ones too.
void SequenceManager_CallEventFunction(CSequenceInstance* instance, int32_t type, int32_t subtype);
// Calls the step functions (3/0..2), "event_async_system" (7/75) or "event_broadcast_message" (7/76)
// on every playing instance of the room.
void SequenceManager_DispatchEventFunctions(CRoom* room, int32_t type, int32_t subtype);

// The broadcast maps live in the data-structure library above the rooms, which installs these at start.
struct SequenceBroadcastMaps {
    int32_t (*create)(const char* eventType, double elementId, const char* message) = nullptr; // -1 none
    void (*destroy)(int32_t map) = nullptr;
};
void SequenceEvents_SetBroadcastMaps(const SequenceBroadcastMaps& maps);
