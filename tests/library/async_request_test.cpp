// The asynchronous request queue driven by a fake event performer: delivery order within one drain,
// async_load around events, progress events, subtypes that are not performed, ids, and the records and
// maps freed after delivery and at shutdown.
#include "engine/library/async_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/library/ds_engine.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/buffer_table.h"
#include "engine/world/async_event.h"
#include "tests/library/async_events_support.h"

namespace {

using asyncevents::g_performed;

// Each test starts with an empty queue and no data structures, then posts records, drains them
// with AsyncRequest_RunEvents and checks what the fake performer noted. The queue owns the records
// and maps given to it, so a test must not use a record once a drain may have delivered it.
class AsyncRequestTest : public ::testing::Test {
protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override {
        // The scope goes first because its destructor empties the queue, and queued records still
        // refer to maps and buffers in the tables cleared below.
        delete scope;
        scope = nullptr;
        Buffer_FreeAll();
        DS_FreeAll();
    }
    static int32_t EventMap(const char* tag) {
        const DsMapPair pair{"tag", 0, tag};
        return DsMap_CreateFromPairs(1, &pair);
    }
    // Built with the fixture, so the performer is already in place when SetUp runs.
    asyncevents::FakePerformerScope* scope = new asyncevents::FakePerformerScope();
};

// A record of a test: finished at creation, its completion notes what async_load was on entry.
struct Probe {
    // Starts at -2 so that a completion that never ran cannot pass for one that saw async_load at
    // -1.
    int32_t seenOnEntry = -2;
    int cleanups = 0;
};

// The map returned through mapOut passes to the queue, which destroys it after the event; the
// return value is the event's subtype.
int32_t ProbeCompletion(AsyncRequest*, void* user, int32_t* mapOut) {
    auto* probe = static_cast<Probe*>(user);
    probe->seenOnEntry = AsyncLoadMapIndex;
    const DsMapPair pair{"tag", 0, "probe"};
    *mapOut = DsMap_CreateFromPairs(1, &pair);
    return kAsyncDialog;
}

// Writes through userData into a Probe on the test's stack, so the record has to be freed before
// the test body returns.
void ProbeCleanup(AsyncRequest* request) { ++static_cast<Probe*>(request->userData)->cleanups; }

TEST_F(AsyncRequestTest, PostedEventsComeInOrderWithinOneDrain) {
    const int32_t first = EventMap("first");
    AsyncRequest_CreateEvent(first, kAsyncSystem);
    Probe probe;
    // The constructor links the record into the queue, which is why the count below reaches 3 with
    // no separate call to add it.
    auto* record = new AsyncRequest(nullptr, 0, ProbeCompletion, ProbeCleanup, &probe, true);
    record->state = kRequestFinished;
    const int32_t third = EventMap("third");
    AsyncRequest_CreateEvent(third, kAsyncNetworking);
    EXPECT_EQ(AsyncRequest_Count(), 3);

    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 3u);
    EXPECT_EQ(g_performed[0].subtype, kAsyncSystem);
    EXPECT_EQ(g_performed[0].text, "{ \"tag\": \"first\" }");
    EXPECT_EQ(g_performed[1].subtype, kAsyncDialog);
    EXPECT_EQ(g_performed[1].text, "{ \"tag\": \"probe\" }");
    EXPECT_EQ(g_performed[2].text, "{ \"tag\": \"third\" }");
    // This completion runs after the first event, so -1 here also shows that async_load was reset
    // once that event was over.
    EXPECT_EQ(probe.seenOnEntry, -1); // async_load is -1 between events
    EXPECT_EQ(probe.cleanups, 1);
    EXPECT_EQ(AsyncLoadMapIndex, -1);
    // The JSON text was taken while each map was alive; the index kept beside it serves only to
    // show that the map is gone.
    for (const auto& event : g_performed) EXPECT_EQ(DsMap_Get(event.map), nullptr);
    EXPECT_EQ(AsyncRequest_Count(), 0);
    EXPECT_EQ(DsMap_LiveCount(), 0); // event maps and header maps are gone
}

TEST_F(AsyncRequestTest, EventPostedByAHandlerComesInTheSameDrain) {
    AsyncRequest_CreateEvent(EventMap("outer"), kAsyncSaveLoad);
    bool posted = false;
    asyncevents::g_hook = [&] {
        // The hook runs for the inner event too. Without this flag each event would post another
        // and the drain would never end.
        if (posted) return;
        posted = true;
        AsyncRequest_CreateEvent(EventMap("inner"), kAsyncSaveLoad);
    };
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 2u);
    EXPECT_EQ(g_performed[1].text, "{ \"tag\": \"inner\" }");
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(AsyncRequestTest, SubtypesThatAreNotPerformedStillDestroyTheirMaps) {
    // These values lie just outside the performed ones checked below: 59 before 60, 65 between 64
    // and 66, and 76 after 75.
    for (int32_t subtype : {59, 65, 76}) {
        const int32_t map = EventMap("quiet");
        AsyncRequest_CreateEvent(map, subtype);
        AsyncRequest_RunEvents();
        EXPECT_TRUE(g_performed.empty()) << subtype;
        EXPECT_EQ(DsMap_Get(map), nullptr) << subtype;
        EXPECT_EQ(AsyncLoadMapIndex, -1);
    }
    for (int32_t subtype : {60, 64, 66, 75}) EXPECT_TRUE(AsyncRequest_IsPerformedSubtype(subtype)) << subtype;
}

int32_t ResultCompletion(AsyncRequest* request, void*, int32_t* mapOut) {
    const DsMapPair pairs[] = {{"id", static_cast<double>(request->id), nullptr}, {"status", 200, nullptr}};
    *mapOut = DsMap_CreateFromPairs(2, pairs);
    return kAsyncHttp;
}

TEST_F(AsyncRequestTest, ProgressEventsUntilTheResult) {
    auto* transfer = new AsyncRequest("http://example.invalid/x", 64, ResultCompletion, nullptr, nullptr, false);
    // Copied now because the record is freed on delivery, and the last checks still need the
    // index.
    const int32_t headers = transfer->headerMap;
    ASSERT_NE(DsMap_Get(headers), nullptr);
    // With a size of 64, index 63 is the last byte, so the fill reaches the end of the block.
    EXPECT_EQ(transfer->data[63], 0xFF);
    transfer->contentLength = 100;
    // While receiving, a drain performs a progress event with status 1 and keeps the record; the
    // completion, with its status 200, runs only once the state is finished.
    transfer->state = kRequestReceiving;
    for (int32_t received : {10, 60}) {
        transfer->received = received;
        g_performed.clear();
        AsyncRequest_RunEvents();
        ASSERT_EQ(g_performed.size(), 1u);
        EXPECT_EQ(g_performed[0].subtype, kAsyncHttp);
        // The map's own order is its hash order: each member is looked for on its own.
        const std::string& text = g_performed[0].text;
        for (const std::string& member :
             {"\"id\": " + std::to_string(transfer->id) + ".0", std::string("\"status\": 1.0"),
              std::string("\"url\": \"http:\\/\\/example.invalid\\/x\""), std::string("\"contentLength\": 100.0"),
              "\"sizeDownloaded\": " + std::to_string(received) + ".0"})
            EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
        EXPECT_EQ(AsyncRequest_Count(), 1);
    }
    // Read before the drain that frees the record.
    const int32_t id = transfer->id;
    transfer->state = kRequestFinished;
    g_performed.clear();
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_NE(g_performed[0].text.find("\"id\": " + std::to_string(id) + ".0"), std::string::npos);
    EXPECT_NE(g_performed[0].text.find("\"status\": 200.0"), std::string::npos);
    EXPECT_EQ(DsMap_Get(headers), nullptr);
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(AsyncRequestTest, IdsRiseByOneAcrossKinds) {
    const int32_t first = AsyncRequest_TakeId();
    auto* record = new AsyncRequest(nullptr, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(record->id, first + 1);
    AsyncRequest_CreateEvent(EventMap("x"), kAsyncSystem);
    // Records and posted events draw on one counter: if first is 7, the record gets 8, the event 9
    // and this call returns 10.
    EXPECT_EQ(AsyncRequest_TakeId(), first + 3);
    // Without a completion, a finished record goes without an event.
    record->state = kRequestFinished;
    AsyncRequest_RunEvents();
    // The one event is the posted map; the finished record adds none.
    EXPECT_EQ(g_performed.size(), 1u);
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(AsyncRequestTest, InactiveAndPendingRecordsStay) {
    auto* pending = new AsyncRequest(nullptr, 0, ResultCompletion, nullptr, nullptr, false);
    auto* inactive = new AsyncRequest(nullptr, 0, ResultCompletion, nullptr, nullptr, false);
    // A finished state alone is not enough for delivery: the record must also be active.
    inactive->active = false;
    inactive->state = kRequestFinished;
    AsyncRequest_RunEvents();
    EXPECT_TRUE(g_performed.empty());
    EXPECT_EQ(AsyncRequest_Count(), 2);
    AsyncRequest_Remove(pending);
    AsyncRequest_Remove(pending); // no longer in the list: nothing
    // The inactive record is left for the scope's destructor to free.
    EXPECT_EQ(AsyncRequest_Count(), 1);
}

TEST_F(AsyncRequestTest, ShutdownFreesRecordsLeftInTheList) {
    Probe probe;
    new AsyncRequest(nullptr, 16, ProbeCompletion, ProbeCleanup, &probe, false);
    const int32_t buffer = Buffer_Create(8, 0, 1);
    AsyncRequest_CreateEventWithData(EventMap("packet"), buffer, kAsyncNetworking);
    // Called here rather than left to TearDown, while the probe still exists. Cleanups run and
    // maps and buffers go, but no event is performed.
    AsyncRequest_FreeAll();
    EXPECT_EQ(probe.cleanups, 1);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(AsyncRequest_Count(), 0);
    EXPECT_EQ(DsMap_LiveCount(), 0);
    EXPECT_TRUE(g_performed.empty());
}

TEST_F(AsyncRequestTest, WithDataFreesTheBufferAfterTheEvent) {
    const int32_t buffer = Buffer_Create(8, 0, 1);
    bool seenDuringEvent = false;
    // Looks the buffer up from inside the event, since after the drain it is already gone.
    asyncevents::g_hook = [&] { seenDuringEvent = Buffer_Get(buffer) != nullptr; };
    AsyncRequest_CreateEventWithData(EventMap("packet"), buffer, kAsyncNetworking);
    AsyncRequest_RunEvents();
    EXPECT_TRUE(seenDuringEvent);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncRequestTest, ARequestThreadFinishesItsRecord) {
    auto* transfer = new AsyncRequest("u", 0, ResultCompletion, nullptr, nullptr, false);
    transfer->state = kRequestSending;
    std::thread worker([transfer] {
        transfer->contentLength = 5;
        transfer->received = 5;
        transfer->status = 200;
        // The state is written last: finished lets a drain deliver and free the record, so the
        // other fields must be set by then and the thread must not touch it afterwards.
        transfer->state = kRequestFinished;
    });
    // Joining first makes the result certain: the drain finds the record finished and performs one
    // event, with no progress event before it.
    worker.join();
    AsyncRequest_RunEvents();
    EXPECT_EQ(g_performed.size(), 1u);
    EXPECT_EQ(AsyncRequest_Count(), 0);
}

} // namespace
