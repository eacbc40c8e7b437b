/*
 * Keeps one linked list of asynchronous request records and turns their progress and completion
 * into script events. Constructing an AsyncRequest links it into the list, and
 * AsyncRequest_RunEvents later steps each active record, delivers its event through the installed
 * performer and frees it once finished. Events with a ready-made map, the audio engine's among
 * them, travel the same path as records that are finished as soon as they are posted. HttpMutex
 * guards the list and the id counter. RunEvents deletes records and performs events while holding
 * it, so the thread that owns it must be able to lock it again.
 */
#include "engine/library/async_request.h"

#include <cstring>
#include <vector>

#include "engine/audio/sound_assets.h"
#include "engine/base/memory_manager.h"
#include "engine/base/mutex.h"
#include "engine/core/ref_string.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/http_request.h"
#include "engine/library/input_query.h"
#include "engine/storage/buffer_table.h"
#include "engine/world/async_event.h"

namespace {

Mutex g_HttpMutex("HttpMutex");
AsyncRequest* g_Head = nullptr;
AsyncRequest* g_Tail = nullptr; // the last record of the list, for appends
int32_t g_NextId = 0; // under HttpMutex
AsyncEventPerformer g_Performer = nullptr;

class HttpMutexLock {
public:
    HttpMutexLock() { g_HttpMutex.Lock(); }
    ~HttpMutexLock() { g_HttpMutex.Unlock(); }
    HttpMutexLock(const HttpMutexLock&) = delete;
    HttpMutexLock& operator=(const HttpMutexLock&) = delete;
};

// Unlinks the record when it is in the list (under HttpMutex); false when it is not.
bool Unlink(AsyncRequest* request) {
    AsyncRequest* before = nullptr;
    for (AsyncRequest** link = &g_Head; *link; before = *link, link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            // Removing the last record moves the tail back to its predecessor: with A then B,
            // unlinking B leaves A as tail, and unlinking A after that leaves null.
            if (g_Tail == request) g_Tail = before;
            request->next = nullptr;
            return true;
        }
    }
    return false;
}

// Performs the event of the subtype when it is performed, then destroys the map async_load names and
// sets async_load back to -1.
void DeliverEvent(int32_t subtype) {
    if (AsyncRequest_IsPerformedSubtype(subtype) && g_Performer) g_Performer(subtype);
    // The map goes even when the subtype is not performed or no performer is set, so an
    // undelivered event does not keep its map.
    if (AsyncLoadMapIndex >= 0) DsMap_DestroyIndex(AsyncLoadMapIndex);
    AsyncLoadMapIndex = -1;
}

void ProgressEvent(AsyncRequest* request) {
    const DsMapPair pairs[] = {
        {"id", static_cast<double>(request->id), nullptr},
        {"status", 1, nullptr},
        {"url", 0, request->name ? request->name : ""},
        {"contentLength", static_cast<double>(request->contentLength.load()), nullptr},
        {"sizeDownloaded", static_cast<double>(request->received.load()), nullptr},
    };
    AsyncLoadMapIndex = -1;
    // The count passed must match the number of pairs above.
    AsyncLoadMapIndex = DsMap_CreateFromPairs(5, pairs);
    DeliverEvent(kAsyncHttp);
}

// A posted event: its map, subtype and the buffer freed after it (-1: none).
struct PostedEvent {
    int32_t map;
    int32_t subtype;
    int32_t buffer;
};

int32_t PostedCompletion(AsyncRequest*, void* userData, int32_t* mapOut) {
    const auto* event = static_cast<PostedEvent*>(userData);
    *mapOut = event->map;
    return event->subtype;
}

void PostedCleanup(AsyncRequest* request) {
    const auto* event = static_cast<PostedEvent*>(request->userData);
    // When the record is freed by AsyncRequest_FreeAll, no event was delivered, and this call is
    // what releases the map.
    DsMap_DestroyIndex(event->map); // already gone after a delivered event
    if (event->buffer >= 0) Buffer_Free(event->buffer);
    request->userData = nullptr;
}

// The record of a posted event, holding its event record.
struct PostedRequest final : AsyncRequest {
    PostedRequest(int32_t map, int32_t buffer, int32_t subtype)
        : AsyncRequest(nullptr, 0, PostedCompletion, PostedCleanup, &event, true), event{map, subtype, buffer} {}
    // Lives inside the record, so userData points into the record itself and must not be freed
    // separately.
    PostedEvent event;
};

void Post(int32_t map, int32_t buffer, int32_t subtype) {
    auto* request = new PostedRequest(map, buffer, subtype);
    // Set only after construction, when the event fields are filled in, because this state makes
    // RunEvents call the completion that reads them.
    request->state = kRequestFinished;
}

} // namespace

AsyncRequest::AsyncRequest(const char* requestName, int32_t size, Completion completionFn, Cleanup cleanupFn,
                           void* user, bool append) {
    HttpMutexLock http;
    // HttpMutex is taken before the ds lock here, in the destructor, in RunEvents and in FreeAll.
    // Reversing the order in one place could deadlock two threads.
    DsMutexLock ds;
    if (size > 0) {
        data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
        if (data) std::memset(data, 0xFF, static_cast<size_t>(size));
        // A failed allocation gives capacity 0, so capacity never promises bytes that data lacks.
        capacity = data ? size : 0;
    }
    if (append && g_Head) {
        g_Tail->next = this;
        g_Tail = this;
    } else {
        // Also taken for an append to an empty list, where next becomes null and the record is
        // both head and tail.
        next = g_Head;
        g_Head = this;
        if (!next) g_Tail = this;
    }
    completion = completionFn;
    cleanup = cleanupFn;
    userData = user;
    name = requestName ? String_Duplicate(requestName) : nullptr;
    id = g_NextId++;
    headerMap = DsMap_Publish(new CDS_Map());
}

AsyncRequest::~AsyncRequest() {
    HttpMutexLock http;
    MemoryManager_Free(data);
    MemoryManager_Free(name);
    data = nullptr;
    name = nullptr;
    if (headerMap != -1) {
        DsMutexLock ds;
        DsMap_DestroyIndex(headerMap);
        headerMap = -1;
    }
}

void AsyncRequest_SetEventPerformer(AsyncEventPerformer performer) {
    g_Performer = performer;
}

bool AsyncRequest_IsPerformedSubtype(int32_t subtype) {
    // For example 60 and 75 pass, while 59, 65 and 76 do not; DeliverEvent then skips the
    // performer but still destroys the map.
    return subtype >= 60 && subtype <= 75 && subtype != 65;
}

void AsyncRequest_CreateEvent(int32_t map, int32_t subtype) {
    Post(map, -1, subtype);
}

void AsyncRequest_CreateEventWithData(int32_t map, int32_t buffer, int32_t subtype) {
    Post(map, buffer, subtype);
}

void AsyncRequest_Remove(AsyncRequest* request) {
    bool linked;
    {
        HttpMutexLock http;
        linked = Unlink(request);
    }
    // Unlink only compares addresses, so a record already taken off the list is not deleted a
    // second time. The cleanup callback is not run on this path.
    if (linked) delete request;
}

int32_t AsyncRequest_TakeId() {
    HttpMutexLock http;
    // Shares the counter with the records, so an id taken here is not given to a later record.
    return g_NextId++;
}

int32_t AsyncRequest_PeekId() {
    HttpMutexLock http;
    return g_NextId;
}

void AsyncRequest_RunEvents() {
    Http_ReapThreads();
    HttpMutexLock http;
    DsMutexLock ds;
    AsyncRequest* request = g_Head;
    while (request) {
        if (!request->active.load()) {
            request = request->next;
            continue;
        }
        if (request->step) request->step(request);
        // Read once, so both tests below see the same value even if another thread changes the
        // state in between.
        const int32_t state = request->state.load();
        if (state == kRequestReceiving && request->completion) {
            ProgressEvent(request);
        } else if (state == kRequestFinished) {
            // Off the list before its callbacks run, so an AsyncRequest_Remove of this record from
            // within them finds nothing and leaves the delete to this loop.
            Unlink(request);
            // A completion that supplies no map leaves -1, and DeliverEvent then destroys none.
            AsyncLoadMapIndex = -1;
            if (request->completion) {
                const int32_t subtype = request->completion(request, request->userData, &AsyncLoadMapIndex);
                DeliverEvent(subtype);
            }
            AsyncLoadMapIndex = -1;
            if (request->cleanup) request->cleanup(request);
            delete request;
            // Callbacks may have changed the list, so a saved next pointer could be stale.
            // Restarting means an active, unfinished record ahead of this one is stepped again in
            // the same call, and its progress event can repeat.
            request = g_Head;
            continue;
        }
        request = request->next;
    }
}

void AsyncRequest_ForEach(void (*function)(AsyncRequest* request, void* user), void* user) {
    HttpMutexLock http;
    for (AsyncRequest* request = g_Head; request; request = request->next) function(request, user);
}

int32_t AsyncRequest_Count() {
    HttpMutexLock http;
    int32_t count = 0;
    for (AsyncRequest* request = g_Head; request; request = request->next) ++count;
    return count;
}

void AsyncRequest_FreeAll() {
    Http_StopAll();
    InputQuery_Reset();
    HttpMutexLock http;
    DsMutexLock ds;
    while (AsyncRequest* request = g_Head) {
        // Unlinked before cleanup, so the loop advances whatever the callback does to the list.
        // Completions are not run and no events are delivered here.
        g_Head = request->next;
        if (!g_Head) g_Tail = nullptr;
        request->next = nullptr;
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
}

namespace {
// The audio engine's events (groups loaded, recording, queues, system status) become posted events.
void PostAudioEvent(int32_t subtype, const AudioEventField* fields, int32_t count, int32_t buffer) {
    std::vector<DsMapPair> pairs;
    pairs.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) pairs.push_back({fields[i].key, fields[i].real, fields[i].text});
    const int32_t map = DsMap_CreateFromPairs(count, pairs.data());
    // A negative buffer means the event has none to free.
    if (buffer >= 0) AsyncRequest_CreateEventWithData(map, buffer, subtype);
    else AsyncRequest_CreateEvent(map, subtype);
}
// The comma expression installs the poster during static initialisation, and its true merely gives
// the constant a value.
[[maybe_unused]] const bool s_audioPosterInstalled = (Audio_SetEventPoster(PostAudioEvent), true);
} // namespace
