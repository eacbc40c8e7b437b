// The asynchronous request queue: work that finishes outside the ordinary event flow (HTTP transfers,
// dialogs, buffer-group saves and loads, and events other subsystems post) is one request record in a
// process-wide list. Once per frame the drain (AsyncRequest_RunEvents) walks the list, reports progress
// of transfers under way, and turns every finished record into one asynchronous "other" event whose data
// the game reads through async_load (engine/world/async_event.h), a ds_map index; then it deletes the
// record.
//
// Locks: "HttpMutex" guards the list and every record's link; where DsMutex is held too, HttpMutex is
// taken first (creation, destruction, the drain). Both are recursive: the drain holds them while the
// game's handlers run, and a handler may create requests. Request threads never change the list; they
// write their own record's state, status, content length and received count, which are atomics, and
// the drain reads those. Everything else is main-thread work.
//
// The events themselves are performed through the performer set with AsyncRequest_SetEventPerformer
// (the frame loop installs the event dispatch; tests install a fake). Without one, events are not
// performed, and their maps are still destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/memory_manager.h"

// Event subtypes of the asynchronous events (event type "other").
enum AsyncEventSubtype : int32_t {
    kAsyncImageLoaded = 60,
    kAsyncHttp = 62,
    kAsyncDialog = 63,
    kAsyncNetworking = 68,
    kAsyncSteam = 69,
    kAsyncSaveLoad = 72,
    kAsyncAudioRecording = 73,
    kAsyncAudioPlayback = 74,
    kAsyncSystem = 75,
};

// Record states.
enum AsyncRequestState : int32_t {
    kRequestCreated = 1,
    kRequestReceiving = 3, // a progress event at every drain
    kRequestSending = 5,
    kRequestPosting = 6,
    kRequestFinished = 7, // delivered and deleted at the next drain
    kRequestWaitingPost = 8,
    kRequestWaitingGet = 9,
    kRequestWaitingRequest = 10,
};

class AsyncRequest {
public:
    MEMORY_MANAGER_OBJECTS

    // Builds the event's map, stores its index through mapOut and returns the event subtype.
    using Completion = int32_t (*)(AsyncRequest* request, void* userData, int32_t* mapOut);
    using Cleanup = void (*)(AsyncRequest* request);
    using Step = void (*)(AsyncRequest* request);

    // Creates the record and links it (appended at the tail when `append` is set and the list is not
    // empty, else pushed at the head): a data block of `size` bytes filled with 0xFF (none for size 0),
    // a copy of the name, the next request id, status 200, state 1, active, and a new empty header map.
    AsyncRequest(const char* name, int32_t size, Completion completion, Cleanup cleanup, void* userData,
                 bool append);
    // Frees the data block and the name and destroys the header map (under HttpMutex, then DsMutex).
    virtual ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    AsyncRequest* next = nullptr;
    uint8_t* data = nullptr;
    void* userData = nullptr;
    char* name = nullptr;
    Completion completion = nullptr;
    Cleanup cleanup = nullptr;
    Step step = nullptr;
    std::atomic<bool> active{true};
    std::atomic<int32_t> state{kRequestCreated};
    int32_t id = 0;
    std::atomic<int32_t> status{200};
    int32_t headerMap = -1;
    int32_t capacity = 0;
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> contentLength{-1};
};

// The performer of one asynchronous event of the subtype (async_load names its map while it runs).
using AsyncEventPerformer = void (*)(int32_t subtype);
void AsyncRequest_SetEventPerformer(AsyncEventPerformer performer);
// Subtypes 60 to 64 and 66 to 75 are performed; the rest are not (their maps are still destroyed).
bool AsyncRequest_IsPerformedSubtype(int32_t subtype);

// Posts a finished record that delivers one event of the subtype with the map as async_load at the
// next drain (events are delivered in the order posted; one posted by a handler during a drain comes
// in that drain), then destroys the map. The caller gives up the map. The WithData form also frees the
// buffer of that index after the event.
void AsyncRequest_CreateEvent(int32_t map, int32_t subtype);
void AsyncRequest_CreateEventWithData(int32_t map, int32_t buffer, int32_t subtype);

// Unlinks the record and deletes it without its completion or cleanup; a record not in the list is
// left alone.
void AsyncRequest_Remove(AsyncRequest* request);

// Takes the next request id (ids start at 0 and rise by one, shared by all kinds of request).
int32_t AsyncRequest_TakeId();
// The id the next request will take, without taking it.
int32_t AsyncRequest_PeekId();

// The drain, once per frame at the asynchronous-events step: first the HTTP reaper (ended transfers
// become finished records), then for each active record (from the head),
// its step callback; in state 3 with a completion, a progress event (subtype 62, the map "id",
// "status" 1, "url", "contentLength", "sizeDownloaded"); in state 7, unlinks it, performs its
// completion's event, destroys the event map, runs the cleanup, deletes the record, and starts again at
// the head. async_load is -1 outside each event.
void AsyncRequest_RunEvents();

// Calls the function with each record of the list, head first (under HttpMutex).
void AsyncRequest_ForEach(void (*function)(AsyncRequest* request, void* user), void* user);

// The number of records in the list.
int32_t AsyncRequest_Count();

// Shutdown: ends and joins the HTTP transfer threads, then runs the cleanup of each record left in the
// list and deletes it, without events.
void AsyncRequest_FreeAll();
