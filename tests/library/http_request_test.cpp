// The HTTP built-ins against a server on 127.0.0.1 started by each test: GET bodies and response
// headers, a chunked body without Content-Length reported by progress events, form and general
// requests with text and buffer bodies, the thread limit and its waiting queue, refused URLs, error
// answers and broken transfers, files and buffers as destinations, and HTTPS with a private CA.
#include "engine/library/http_request.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/http_builtins.h"
#include "engine/library/http_response.h"
#include "engine/library/json_values.h"
#include "engine/platform/process_spawn.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/json.h"
#include "engine/world/async_event.h"
#include "tests/library/async_events_support.h"
#include "tests/library/file_builtin_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"

namespace {

using asyncevents::g_performed;
using test_support::LoopbackHttpServer;
using test_support::LoopbackRequest;

// One delivered event, its map read back as JSON, and the response headers as they were during it.
struct Event {
    int32_t subtype = 0;
    std::string text;
    std::string headers;
    // Owned by the fixture: the copies of an Event share this one reference, and TearDown puts it
    // once for each element of events. It stays null in the placeholder that Await returns on
    // failure, where the lookups below then find no key.
    json_object* node = nullptr;

    // A key that is absent gives -12345, so it cannot pass for the 0, -1 or 200 that the tests
    // expect.
    double Num(const char* key) const {
        json_object* v = nullptr;
        return json_object_object_get_ex(node, key, &v) ? json_object_get_double(v) : -12345;
    }
    std::string Str(const char* key) const {
        json_object* v = nullptr;
        return json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : "<none>";
    }
    bool Has(const char* key) const { return json_object_object_get_ex(node, key, nullptr); }
};

std::vector<std::string> g_headerTexts; // parallel to g_performed

// The JSON of the map that the event's "response_headers" names, taken while the event runs.
void CaptureHeaders() {
    // Stays empty when there is no event map or it has no "response_headers" entry, so progress
    // events and failed requests get a text too.
    std::string text;
    if (CDS_Map* map = DsMap_Get(AsyncLoadMapIndex)) {
        valuetext::Owned key = valuetext::Str("response_headers");
        if (const DsMapEntry* entry = map->Find(key.get())) {
            // The entry holds the index of a second map as a real number. Encoding may give null;
            // json_object_put accepts that, so the put needs no check.
            json_object* node = Json_EncodeDsMapNode(static_cast<int32_t>(entry->value.real));
            if (node) text = Json_WriteText(node);
            json_object_put(node);
        }
    }
    // Relies on the current event already being in g_performed when the hook runs, since back()
    // needs an element. Resizing, instead of pushing, keeps both lists at the same index even if
    // an earlier event left no header text.
    g_headerTexts.resize(g_performed.size());
    g_headerTexts.back() = text;
}

class HttpRequestTest : public FileBuiltinFixture {
protected:
    // Structures left from before are freed first, because a test compares the number of live maps
    // with 0. The hook and the emptied header list have to be in place before the first drain, or
    // the indexes of g_headerTexts and g_performed would drift apart.
    void SetUp() override {
        FileBuiltinFixture::SetUp();
        DS_FreeAll();
        scope = new asyncevents::FakePerformerScope();
        asyncevents::g_hook = CaptureHeaders;
        g_headerTexts.clear();
    }
    void TearDown() override {
        delete scope; // ends and joins the transfers still running
        for (Event& e : events) json_object_put(e.node);
        // These settings live outside the fixture, so a CA file, short time-outs or a small body
        // limit would otherwise reach the next test. They are put back after the transfers are
        // joined, and the buffers are freed after that too, as a running transfer may still use
        // one.
        Http_SetCaFile(nullptr);
        Http_SetTimeouts(0, 0);
        Http_SetBodiesInFlightLimit(0);
        Buffer_FreeAll();
        DS_FreeAll();
        FileBuiltinFixture::TearDown();
    }

    // Calls a built-in by name and gives its request id. A refused request gives -1 itself, so a
    // result that is not a real number is shown as -12345 to keep the two apart.
    static double Start(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = builtincall::CallArgs(name, args);
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
    }

    // Drains until the result event of the request (the one with "http_status") has come.
    const Event& Await(double id) {
        // Each round runs the waiting events on the test's own thread and then turns the newly
        // recorded ones into Events. The whole list is searched, so a result that came while
        // another request was awaited is found as well, and ids may be awaited in a different
        // order from their arrival.
        const bool arrived = test_support::WaitUntil([&] {
            AsyncRequest_RunEvents();
            Collect();
            for (const Event& e : events)
                if (e.Has("http_status") && e.Num("id") == id) return true;
            return false;
        });
        EXPECT_TRUE(arrived) << "no result for request " << id;
        // The reference points into the events vector. A later Await or Collect may append and
        // move the elements, so read everything needed from it, or copy it, before the next call.
        for (const Event& e : events)
            if (e.Has("http_status") && e.Num("id") == id) return e;
        // Static because a reference to it is returned. Its null node makes Num and Str give their
        // fallback values, so the checks that follow fail plainly instead of crashing.
        static const Event none{};
        return none;
    }

    void Collect() {
        // events and g_performed share their indexes, so the size of events is the position of the
        // first record not yet converted. Calling this again without new events does nothing.
        while (events.size() < g_performed.size()) {
            const size_t i = events.size();
            Event e;
            e.subtype = g_performed[i].subtype;
            e.text = g_performed[i].text;
            e.headers = i < g_headerTexts.size() ? g_headerTexts[i] : "";
            // Each parsed tree is kept until TearDown. Text that is not valid JSON gives a null
            // node, and such an event matches no request id.
            e.node = json_tokener_parse(e.text.c_str());
            events.push_back(e);
        }
    }

    // The progress events of a request.
    std::vector<const Event*> Progress(double id) {
        // The pointers have the lifetime of Await's reference: they are good until the next
        // Collect appends to events.
        std::vector<const Event*> found;
        for (const Event& e : events)
            if (!e.Has("http_status") && e.Num("id") == id) found.push_back(&e);
        return found;
    }

    static int32_t StateOf(double id) {
        // Stays -1 when no record has the id, for example after the result event has removed it.
        int32_t state = -1;
        struct Find {
            int32_t id;
            int32_t* state;
        } find{static_cast<int32_t>(id), &state};
        // The callback is a plain function pointer, so its lambda cannot capture; the wanted id
        // and the place for the answer travel through the user pointer.
        AsyncRequest_ForEach(
            [](AsyncRequest* request, void* user) {
                auto* f = static_cast<Find*>(user);
                if (request->id == f->id) *f->state = request->state.load();
            },
            &find);
        return state;
    }

    asyncevents::FakePerformerScope* scope = nullptr;
    std::vector<Event> events;
};

void Hello(const LoopbackRequest&, LoopbackHttpServer&, int fd) {
    // "X-Tag" is sent twice to show which value is kept, and "X-Empty" has a value of no
    // characters. The five-byte body is what the "Content-Length" of "5" in the GET test is
    // checked against.
    LoopbackHttpServer::SendResponse(fd, 200, "OK", "X-Tag: one\r\nX-Tag: two\r\nX-Empty: \r\n", "hello");
}

TEST_F(HttpRequestTest, GetDeliversBodyStatusAndFirstValueOfRepeatedHeaders) {
    LoopbackHttpServer server(Hello);
    const double id = Start("http_get", {server.Url("/greeting?x=1")});
    // PeekId gives the id that the next request will get, so the one just handed out is one less.
    EXPECT_EQ(id, AsyncRequest_PeekId() - 1);
    const Event& e = Await(id);
    EXPECT_EQ(e.subtype, kAsyncHttp);
    EXPECT_EQ(e.Str("url"), server.Url("/greeting?x=1"));
    EXPECT_EQ(e.Str("result"), "hello");
    EXPECT_EQ(e.Num("http_status"), 200);
    EXPECT_EQ(e.Num("status"), 0);
    EXPECT_NE(e.headers.find("\"X-Tag\": \"one\""), std::string::npos) << e.headers;
    // Searches the whole header text, so the second "X-Tag" value must not have been joined to the
    // first or stored under another name either.
    EXPECT_EQ(e.headers.find("two"), std::string::npos) << e.headers;
    EXPECT_NE(e.headers.find("\"Content-Length\": \"5\""), std::string::npos) << e.headers;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    EXPECT_EQ(server.Requests()[0].target, "/greeting?x=1");
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "Tollwick HTTP");
    // The record, its header map and the event map are gone after the event.
    EXPECT_EQ(AsyncRequest_Count(), 0);
    EXPECT_EQ(DsMap_LiveCount(), 0);
}

// 300 KiB in chunks with no Content-Length; the server holds the rest back until the test has seen a
// progress event.
TEST_F(HttpRequestTest, ChunkedBodyWithoutLengthReportsProgressThenTheWholeBody) {
    std::string body;
    // Numbered lines make every part of the body different, so a chunk that is lost, doubled or
    // out of order shows up when the whole text is compared.
    for (int i = 0; body.size() < 300 * 1024; ++i) body += "line " + std::to_string(i) + "\n";
    // The handler runs while the test goes on and reads body by reference. The server is declared
    // after body and so is destroyed before it.
    LoopbackHttpServer server([&body](const LoopbackRequest&, LoopbackHttpServer& s, int fd) {
        LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        auto chunk = [fd](const std::string& piece) {
            char size[32];
            // A chunk is its size in hexadecimal, a line end, the bytes and another line end: the
            // first one, of 1000 bytes, begins with "3e8". A chunk of size 0 ends the body.
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            LoopbackHttpServer::Send(fd, size + piece + "\r\n");
        };
        chunk(body.substr(0, 1000));
        s.WaitGate(0);
        // After the first 1000 bytes a little over 306200 remain, which go out as seven chunks of
        // 40000 and a shorter eighth. substr cuts the last one at the end of the body.
        for (size_t at = 1000; at < body.size(); at += 40000) chunk(body.substr(at, 40000));
        LoopbackHttpServer::Send(fd, "0\r\n\r\n");
    });
    const double id = Start("http_get", {server.Url("/big")});
    ASSERT_TRUE(test_support::WaitUntil([&] {
        AsyncRequest_RunEvents();
        Collect();
        // The body cannot finish here, because the server waits at its gate after 1000 bytes. An
        // earlier progress event may report fewer bytes, so the latest one is looked at.
        return !Progress(id).empty() && Progress(id).back()->Num("sizeDownloaded") >= 1000;
    }));
    const Event* first = Progress(id).front();
    EXPECT_EQ(first->Num("status"), 1);
    // With chunked encoding the total is not known in advance, which is reported as -1, not as 0.
    EXPECT_EQ(first->Num("contentLength"), -1);
    EXPECT_EQ(first->Str("url"), server.Url("/big"));
    server.OpenGates(1);
    const Event& e = Await(id);
    EXPECT_EQ(e.Str("result"), body);
    EXPECT_EQ(e.Num("status"), 0);
    double last = 0;
    // The list is built afresh after Await, since the earlier pointers may no longer be valid.
    // Equal neighbours are allowed: two drains can see the same number of bytes.
    for (const Event* p : Progress(id)) {
        EXPECT_GE(p->Num("sizeDownloaded"), last);
        last = p->Num("sizeDownloaded");
    }
}

// The status line and the header lines read: the transfer is under way (progress events from the next
// drain on) before any byte of the body has come. A redirect's own headers do not count.
TEST_F(HttpRequestTest, ProgressBeginsOnceTheHeadersAreReadBeforeAnyBodyByte) {
    struct Row {
        const char* name;
        const char* path;
        double contentLength;
    };
    const Row rows[] = {
        {"a body of a given length", "/length", 5},
        {"a chunked body", "/chunked", -1},
        {"a body after a redirect", "/moved", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server([](const LoopbackRequest& request, LoopbackHttpServer& s, int fd) {
            if (request.target == "/moved") {
                // The client follows the relative address with a second request to this same
                // server, which then takes the "/length" branch. The events are to show that
                // answer's length of 5 and its "X-Final", not the 302.
                LoopbackHttpServer::SendResponse(fd, 302, "Found", "Location: /length\r\n", "");
            } else if (request.target == "/chunked") {
                LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Final: yes\r\n\r\n");
                s.WaitGate(0);
                LoopbackHttpServer::Send(fd, "5\r\nhello\r\n0\r\n\r\n");
            } else {
                LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Final: yes\r\n\r\n");
                // The headers are out and the body is held back, so a progress event seen now can
                // have come from the headers alone.
                s.WaitGate(0);
                LoopbackHttpServer::Send(fd, "hello");
            }
        });
        const double id = Start("http_get", {server.Url(row.path)});
        ASSERT_TRUE(test_support::WaitUntil([&] {
            AsyncRequest_RunEvents();
            Collect();
            return !Progress(id).empty();
        }));
        const Event* progress = Progress(id).front();
        EXPECT_EQ(progress->Num("status"), 1);
        EXPECT_EQ(progress->Num("contentLength"), row.contentLength);
        // These checks must come before the gate opens: once it does, the five bytes may arrive at
        // any moment, and both the size and the state could change.
        EXPECT_EQ(progress->Num("sizeDownloaded"), 0);
        EXPECT_EQ(StateOf(id), kRequestReceiving);
        server.OpenGates(1);
        const Event& e = Await(id);
        EXPECT_EQ(e.Str("result"), "hello");
        EXPECT_EQ(e.Num("http_status"), 200);
        EXPECT_NE(e.headers.find("\"X-Final\": \"yes\""), std::string::npos) << e.headers;
    }
}

void Echo(const LoopbackRequest& request, LoopbackHttpServer&, int fd) {
    // The answer repeats the method and the body, so a test can check both in the event's "result"
    // without looking into the server.
    LoopbackHttpServer::SendResponse(fd, 200, "OK", "", request.method + " " + request.body);
}

TEST_F(HttpRequestTest, PostStringSendsAFormBody) {
    LoopbackHttpServer server(Echo);
    const Event& e = Await(Start("http_post_string", {server.Url("/form"), "a=1&b=two"}));
    EXPECT_EQ(e.Str("result"), "POST a=1&b=two");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

// http_request: methods with text bodies, header maps, and a buffer body cut to the map's
// Content-Length.
TEST_F(HttpRequestTest, GeneralRequestsSendMethodHeadersAndBodies) {
    LoopbackHttpServer server(Echo);
    struct Row {
        const char* method;
        const char* body;
        const char* echoed;
    };
    const Row rows[] = {
        {"PUT", "put body", "PUT put body"},
        {"POST", "post body", "POST post body"},
        {"DELETE", "", "DELETE "},
        {"GET", "", "GET "},
    };
    for (const Row& row : rows) {
        // The temporary array lives until the end of this statement, which is long enough for the
        // call. The maps made here are not destroyed by the test; TearDown's DS_FreeAll takes
        // them.
        const int32_t map = DsMap_CreateFromPairs(1, std::array<DsMapPair, 1>{{{"X-Test", 0, row.method}}}.data());
        const Event& e = Await(Start("http_request", {server.Url("/r"), row.method, map, row.body}));
        EXPECT_EQ(e.Str("result"), row.echoed) << row.method;
        // Each request is awaited before the next one starts, so the last request recorded is the
        // one of this row.
        EXPECT_EQ(server.Requests().back().Header("X-Test"), row.method);
    }

    const int32_t buffer = Buffer_Create(1000, 1, 1);
    std::string thousand(1000, 'z');
    // The first ten bytes differ from the rest, so the echo shows that a cut body is taken from
    // the start of the buffer.
    thousand.replace(0, 10, "0123456789");
    Buffer_WriteRaw(buffer, reinterpret_cast<const uint8_t*>(thousand.data()), 1000);
    // Makes sure that all 1000 bytes count as written. Otherwise a short body could come from the
    // buffer and not from the map's "Content-Length".
    ASSERT_EQ(Buffer_Get(buffer)->usedSize, 1000);
    const int32_t map = DsMap_CreateFromPairs(1, std::array<DsMapPair, 1>{{{"Content-Length", 0, "10"}}}.data());
    const Event& e = Await(Start("http_request", {server.Url("/cap"), "PUT", map, buffer}));
    EXPECT_EQ(e.Str("result"), "PUT 0123456789");
    EXPECT_EQ(server.Requests().back().Header("Content-Length"), "10");
}

TEST_F(HttpRequestTest, ResponseLandsInAnEmptyBufferAtItsPosition) {
    LoopbackHttpServer server([](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
        LoopbackHttpServer::SendResponse(fd, 200, "OK", "", "payload!");
    });
    const int32_t buffer = Buffer_Create(4, 1, 1); // grow buffer, nothing written
    // The eight bytes go to offsets 2 to 9 of a buffer made with room for 4, so it has to grow.
    // Both the event's "result" and the new position are the end of the body, 2 + 8 = 10, while
    // "contentLength" and "sizeDownloaded" count the body alone, 8.
    Buffer_Get(buffer)->position = 2;
    const Event& e = Await(Start("http_request", {server.Url("/b"), "GET", -1, buffer}));
    EXPECT_EQ(e.Num("result"), 10);
    EXPECT_EQ(e.Num("contentLength"), 8);
    EXPECT_EQ(e.Num("sizeDownloaded"), 8);
    EXPECT_EQ(e.Num("status"), 0);
    // Looked up again after the transfer, because growing may have moved the data.
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data) + 2, 8), "payload!");
    EXPECT_EQ(b->position, 10);
    EXPECT_EQ(b->referenceCount, 0); // in use only until the result was delivered
}

TEST_F(HttpRequestTest, NinthRequestWaitsForAFreeThread) {
    LoopbackHttpServer server([](const LoopbackRequest& request, LoopbackHttpServer& s, int fd) {
        s.WaitGate(0);
        LoopbackHttpServer::SendResponse(fd, 200, "OK", "", request.target);
    });
    std::vector<double> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Start("http_get", {server.Url("/" + std::to_string(i))}));
    // Checked right after the starts: the ninth request already has an id and a record, but no
    // transfer of its own.
    EXPECT_EQ(Http_RunningCount(), 8);
    EXPECT_EQ(StateOf(ids[8]), kRequestWaitingGet);
    // Waits until all eight running requests have reached the server. The ninth must still be
    // waiting then, which shows that it is held back by the limit and not merely slow to start.
    ASSERT_TRUE(test_support::WaitUntil([&] { return server.Arrived() == 8; }));
    EXPECT_EQ(StateOf(ids[8]), kRequestWaitingGet);
    // Opening the gate once is enough for all nine: the ninth request reaches it later and finds
    // it open.
    server.OpenGates(1);
    for (int i = 0; i < 9; ++i) {
        const Event& e = Await(ids[static_cast<size_t>(i)]);
        EXPECT_EQ(e.Str("result"), "/" + std::to_string(i));
    }
    EXPECT_EQ(server.Arrived(), 9u);
    EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpRequestTest, RefusedUrlsGiveMinusOneAndNoRecord) {
    // The prefix is compared exactly: another scheme, capitals, an empty text, a single slash and
    // a letter too many before the colon are each refused.
    const char* urls[] = {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/", "", "http:/127.0.0.1/", "httpss://x"};
    for (const char* url : urls) {
        // A refusal shows at once in the return value, so there is nothing to await. The next id
        // must stay the same, as a refused request uses none up.
        const int32_t next = AsyncRequest_PeekId();
        EXPECT_EQ(Start("http_get", {url}), -1) << url;
        EXPECT_EQ(Start("http_post_string", {url, "a=1"}), -1) << url;
        EXPECT_EQ(Start("http_get_file", {url, "out.txt"}), -1) << url;
        EXPECT_EQ(Start("http_request", {url, "GET", -1, ""}), -1) << url;
        EXPECT_EQ(AsyncRequest_Count(), 0) << url;
        EXPECT_EQ(AsyncRequest_PeekId(), next) << url;
    }
}

TEST_F(HttpRequestTest, ErrorAnswerIsDeliveredWithItsStatus) {
    LoopbackHttpServer server([](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
        LoopbackHttpServer::SendResponse(fd, 404, "Not Found", "", "missing");
    });
    const Event& e = Await(Start("http_get", {server.Url("/nothing")}));
    EXPECT_EQ(e.Num("http_status"), 404);
    EXPECT_EQ(e.Str("result"), "missing");
    // "status" tells how the transfer went and "http_status" what the server answered, so a
    // complete 404 answer still counts as a finished transfer.
    EXPECT_EQ(e.Num("status"), 0);
}

// Transfers that break: the server closes mid-body, or nothing listens. The event still comes, with
// what arrived, and the reason is written to the debug console.
TEST_F(HttpRequestTest, BrokenTransfersReportWhatArrivedAndLogTheError) {
    CapturingConsole console;
    LoopbackHttpServer server([](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
        // Announces 1000 bytes, sends 100 and returns, which ends the connection.
        LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'p'));
    });
    const Event& cut = Await(Start("http_get", {server.Url("/cut")}));
    EXPECT_EQ(cut.Str("result"), std::string(100, 'p'));
    EXPECT_EQ(cut.Num("http_status"), 200);
    // A body cut short still gives 0 when the result is text, so here the sign of the break is the
    // line on the debug console and the short text.
    EXPECT_EQ(cut.Num("status"), 0);

    int closedPort;
    {
        // The server lives just long enough to be given a port. Once it is destroyed nothing
        // listens there, and the connection is refused.
        LoopbackHttpServer gone(Hello);
        closedPort = gone.Port();
    }
    const Event& refused = Await(Start("http_get", {"http://127.0.0.1:" + std::to_string(closedPort) + "/"}));
    EXPECT_EQ(refused.Str("result"), "");
    EXPECT_EQ(refused.Num("status"), -1);
    // 200 is the value reported even though no answer came, so "http_status" alone does not show
    // success; "status" has to be read with it.
    EXPECT_EQ(refused.Num("http_status"), 200); // never read

    std::vector<std::string> errors;
    // rfind with position 0 tests whether the piece begins with the text. The requests were
    // awaited one after the other, so the errors stand in the same order: the cut body first, then
    // the refused connection.
    for (const std::string& piece : console.Pieces())
        if (piece.rfind("HttpError:", 0) == 0) errors.push_back(piece);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("HttpError:InternetReadFile: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("HttpError:InternetConnect: ", 0), 0u) << errors[1];
}

// A finished body becomes the result's text without a copy: while the event runs, the engine's heap
// holds it once (before, the transfer's block and the map's copy both lived until the event was over).
TEST_F(HttpRequestTest, TheBodyIsMovedIntoTheResultMap) {
    // 8 MiB, large enough to stand out from everything else on the heap. The first byte of each
    // 4096-byte block runs through the alphabet ('a' at 0, 'b' at 4096, 'a' again at 106496), so
    // blocks that changed places would be noticed.
    const std::string body = [] {
        std::string text(8 << 20, 'a');
        for (size_t k = 0; k < text.size(); k += 4096)
            text[k] = static_cast<char>('a' + k / 4096 % 26);
        return text;
    }();
    LoopbackHttpServer server([&body](const LoopbackRequest& request, LoopbackHttpServer&, int fd) {
        if (request.target == "/length") {
            LoopbackHttpServer::SendResponse(fd, 200, "OK", "", body);
            return;
        }
        // No length: the block grows as the bytes come.
        LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    });
    // The heap in use as the last event (the result) begins, before the recording performer copies
    // its map.
    static int64_t atEvent;
    // The performer is a plain function pointer and cannot capture, which is why atEvent is
    // static. Each event overwrites it, and the result is the last event of a request, so its
    // value is the one left after Await.
    AsyncRequest_SetEventPerformer([](int32_t subtype) {
        atEvent = MemoryManager_GetTotals().heapBytesInUse;
        asyncevents::Perform(subtype);
    });
    for (const char* target : {"/length", "/grown"}) {
        SCOPED_TRACE(target);
        atEvent = -1;
        const int64_t before = MemoryManager_GetTotals().heapBytesInUse;
        const Event& e = Await(Start("http_get", {server.Url(target)}));
        // Compared as a bool so that a failure does not print two texts of 8 MiB.
        EXPECT_EQ(e.Str("result") == body, true);
        EXPECT_EQ(e.Num("status"), 0);
        ASSERT_GE(atEvent, 0);
        const auto size = static_cast<int64_t>(body.size());
        // The allowance is one and a half bodies and 64 KiB, 12648448 bytes. A single copy of
        // 8388608 fits with room for the slack of a grown block; two copies, 16777216, do not.
        EXPECT_LT(atEvent - before, size + size / 2 + (64 << 10));
        EXPECT_EQ(Http_BodyBytesInFlight(), 0);
    }
    AsyncRequest_SetEventPerformer(asyncevents::Perform);
}

// All bodies under way share one limit: a body that does not fit beside another one held back is
// refused as a read failure (the result with what had arrived, and the error written to the debug
// console); once the bodies are delivered their bytes are given back.
TEST_F(HttpRequestTest, BodiesUnderWayShareOneLimit) {
    CapturingConsole console;
    // One body is 716800 bytes and the limit 1048576: either body fits alone, both together would
    // need 1433600.
    constexpr size_t kBody = 700 << 10;
    Http_SetBodiesInFlightLimit(1 << 20);
    const std::string body(kBody, 'b');
    LoopbackHttpServer server([&body](const LoopbackRequest& request, LoopbackHttpServer& s, int fd) {
        if (request.target != "/held") {
            LoopbackHttpServer::SendResponse(fd, 200, "OK", "", body);
            return;
        }
        // All but the last ten bytes are sent, so 716790 bytes stay counted while the gate is
        // closed. That leaves 331786 for the second body, which therefore breaks off partway.
        LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) +
                                         "\r\nConnection: close\r\n\r\n" + body.substr(0, kBody - 10));
        s.WaitGate(0);
        LoopbackHttpServer::Send(fd, body.substr(kBody - 10));
    });
    const double held = Start("http_get", {server.Url("/held")});
    // Waits for the held bytes to be counted before the second request starts; otherwise the two
    // would race and the wrong one could be refused. Events recorded here are picked up by the
    // next Collect.
    ASSERT_TRUE(test_support::WaitUntil([] {
        AsyncRequest_RunEvents();
        return Http_BodyBytesInFlight() >= static_cast<int64_t>(kBody - 10);
    }));
    const Event& over = Await(Start("http_get", {server.Url("/second")}));
    // Copied out of the event, because the Await calls further down may move it.
    const std::string partial = over.Str("result");
    EXPECT_EQ(over.Num("http_status"), 200);
    EXPECT_EQ(over.Num("status"), 0);
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), kBody);
    EXPECT_EQ(partial, body.substr(0, partial.size()));

    server.OpenGates(1);
    EXPECT_EQ(Await(held).Str("result") == body, true);
    EXPECT_EQ(Http_BodyBytesInFlight(), 0);
    // The same body that was refused beside the held one now passes, which shows that the bytes of
    // the finished and the refused transfer were both given back.
    EXPECT_EQ(Await(Start("http_get", {server.Url("/third")})).Str("result") == body, true);

    std::vector<std::string> errors;
    for (const std::string& piece : console.Pieces())
        if (piece.rfind("HttpError:", 0) == 0) errors.push_back(piece);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "HttpError:InternetReadFile: the response bodies under way are larger than the limit\n\n");
}

TEST_F(HttpRequestTest, GetFileWritesTheBodyAndAFailureLeavesTheOldFile) {
    LoopbackHttpServer server([](const LoopbackRequest& request, LoopbackHttpServer&, int fd) {
        if (request.target == "/cut") LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nab");
        else LoopbackHttpServer::SendResponse(fd, 200, "OK", "", "file body");
    });
    const Event& ok = Await(Start("http_get_file", {server.Url("/f"), "down/new.txt"}));
    EXPECT_EQ(ok.Num("status"), 0);
    // The given name is relative to the save folder, and the event carries the full path and not
    // the body. The folder "down" did not have to exist.
    EXPECT_EQ(ok.Str("result"), save + "down/new.txt");
    EXPECT_EQ(Get(save + "down/new.txt"), "file body");

    Put(save + "kept.txt", "old contents");
    const Event& failed = Await(Start("http_get_file", {server.Url("/cut"), "kept.txt"}));
    // Unlike a text result, a cut body counts as a failure when the destination is a file: 2 of
    // the announced 50 bytes came, and the old contents stay.
    EXPECT_EQ(failed.Num("status"), -1);
    EXPECT_EQ(Get(save + "kept.txt"), "old contents");
}

// The name is checked when the request begins and used when the transfer ends: a folder swapped for a
// link meanwhile leads nowhere, and the file is written whole under its name or not at all.
TEST_F(HttpRequestTest, GetFileResolvesItsNameAgainWhenTheTransferEnds) {
    namespace fs = std::filesystem;
    LoopbackHttpServer server([](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
        LoopbackHttpServer::SendResponse(fd, 200, "OK", "", "file body");
    });
    const std::string outside = root + "/outside/";
    Put(outside + "late.txt", "outside");
    const double id = Start("http_get_file", {server.Url("/f"), "down/late.txt"});
    ASSERT_TRUE(fs::is_directory(save + "down")); // made when the request began
    // No events are run between the start and the swap, so the result is delivered after "down"
    // has become a link to a folder outside the save area.
    fs::rename(save + "down", save + "down.real");
    fs::create_directory_symlink(outside, save + "down");
    const Event& swapped = Await(id);
    EXPECT_EQ(swapped.Num("status"), -1);
    EXPECT_EQ(Get(outside + "late.txt"), "outside");
    // One entry means that the outside folder holds its own file and nothing more, so no partly
    // written file was left there either.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // Without the swap: the body takes the name, and nothing else is left beside it.
    fs::remove(save + "down");
    // The link has to be removed before this, as a folder cannot be renamed onto a link. Removing
    // the link leaves its target alone.
    fs::rename(save + "down.real", save + "down");
    Put(save + "down/late.txt", "older");
    const Event& ok = Await(Start("http_get_file", {server.Url("/f"), "down/late.txt"}));
    EXPECT_EQ(ok.Num("status"), 0);
    EXPECT_EQ(Get(save + "down/late.txt"), "file body");
    EXPECT_EQ(std::distance(fs::directory_iterator(save + "down"), fs::directory_iterator()), 1);
}

TEST_F(HttpRequestTest, CrossOriginBuiltinsDoNothing) {
    // The getter gives a text even when nothing was set before, and the setter takes its argument
    // and returns undefined.
    EXPECT_EQ(builtincall::CallArgs("http_get_request_crossorigin", {}).v.Kind(), VALUE_STRING);
    EXPECT_EQ(builtincall::CallArgs("http_set_request_crossorigin", {"anonymous"}).v.Kind(), VALUE_UNDEFINED);
}

// HTTPS against Python's server with a certificate made for the test: refused while the CA is not
// trusted, fetched once its file is given.
TEST_F(HttpRequestTest, HttpsPeerIsVerifiedAgainstTheGivenCaFile) {
    const std::string key = root + "/key.pem";
    const std::string cert = root + "/cert.pem";
    std::string output;
    int exitStatus = -1;
    if (!Platform_SpawnAndCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                                   cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1"},
                                  &output, &exitStatus) ||
        exitStatus != 0)
        GTEST_SKIP() << "openssl is not installed";
    Put(program + "index.txt", "secure hello");
    const std::string script = root + "/serve.py";
    // Port 0 lets the system pick a free port, which the script writes to a file for the test to
    // read. It handles two connections and then ends: the one refused by the client and the one
    // that fetches the text. Another fetch in this test would need another handle_request call.
    Put(script,
        "import http.server, ssl, sys, os\n"
        "os.chdir(sys.argv[3])\n"
        "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
        "    def log_message(self, *args):\n"
        "        pass\n"
        "server = http.server.HTTPServer(('127.0.0.1', 0), Quiet)\n"
        "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
        "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
        "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
        "open(sys.argv[4], 'w').write(str(server.server_address[1]))\n"
        "server.handle_request()\n"
        "server.handle_request()\n");
    const std::string portFile = root + "/port";
    // The call returns when the script ends, so it runs on a thread of its own while the test
    // makes its requests.
    std::thread python([&] {
        std::string ignored;
        int status = 0;
        Platform_SpawnAndCapture({"python3", script, cert, key, program, portFile}, &ignored, &status);
    });
    // The file exists for a moment before the port is written into it, so an empty one means to
    // keep waiting.
    ASSERT_TRUE(test_support::WaitUntil([&] { return Get(portFile) != "<missing>" && !Get(portFile).empty(); }));
    const std::string url = "https://127.0.0.1:" + Get(portFile) + "/index.txt";

    {
        CapturingConsole console;
        const Event& refused = Await(Start("http_get", {url}));
        EXPECT_EQ(refused.Num("status"), -1);
        EXPECT_EQ(refused.Str("result"), "");
        bool logged = false;
        // The connection itself succeeds and the handshake fails, so the error is logged under
        // HttpSendRequest and not under InternetConnect as for a closed port.
        for (const std::string& piece : console.Pieces()) logged |= piece.rfind("HttpError:HttpSendRequest: ", 0) == 0;
        EXPECT_TRUE(logged);
    }
    Http_SetCaFile(cert.c_str());
    const Event& fetched = Await(Start("http_get", {url}));
    EXPECT_EQ(fetched.Num("http_status"), 200);
    EXPECT_EQ(fetched.Str("result"), "secure hello");
    // Returns once the script has handled its second connection and ended.
    python.join();
}

// A listening socket on 127.0.0.1 that completes no more connections: its queue of connections waiting to
// be accepted holds one, which the fillers take, so the handshake of every later connect goes
// unanswered.
class UnansweredListener {
public:
    UnansweredListener() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port is left at 0, so the system chooses one. getsockname then writes it into the
        // same address, which the fillers connect to.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 0);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The sockets are non-blocking because the handshake of the second one is not expected to
        // finish, and a blocking connect would hold up the constructor. Both stay open for the
        // object's lifetime to keep the queue full.
        for (int& filler : m_fillers) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~UnansweredListener() {
        for (int filler : m_fillers) close(filler);
        close(m_listen);
    }
    // A copy would close the same descriptors a second time.
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::array<int, 2> m_fillers{};
};

// Peers that stop answering: each transfer ends with its result event (what arrived, and the reason on
// the debug console) within the time-outs set for the test, far below the defaults.
TEST_F(HttpRequestTest, PeersThatStopAnsweringEndTheirTransfersWithAnError) {
    Http_SetTimeouts(500, 1);
    // The gate is not opened in this test, so nothing but the client's own time-out can end the
    // transfer.
    LoopbackHttpServer silent([](const LoopbackRequest&, LoopbackHttpServer& s, int) { s.WaitGate(0); });
    LoopbackHttpServer stalling([](const LoopbackRequest&, LoopbackHttpServer& s, int fd) {
        LoopbackHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'p'));
        s.WaitGate(0);
    });
    UnansweredListener unanswered;
    struct Row {
        const char* what;
        std::string url;
        std::string result;
        double status;
        const char* logged;
    };
    // One row for each stage at which a peer can fall silent. Before any answer the status is -1
    // and the text empty; within the body the status is 0 and the text holds the 100 bytes that
    // came. The logged prefix names the stage.
    const Row rows[] = {
        {"accepts and never answers", silent.Url("/"), "", -1, "HttpError:HttpSendRequest: "},
        {"stops in the middle of the body", stalling.Url("/"), std::string(100, 'p'), 0,
         "HttpError:InternetReadFile: "},
        {"never completes the connection", unanswered.Url(), "", -1, "HttpError:InternetConnect: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CapturingConsole console;
        const auto started = std::chrono::steady_clock::now();
        const Event& e = Await(Start("http_get", {row.url}));
        const auto took = std::chrono::steady_clock::now() - started;
        // Half the default connection time-out as the bound: a transfer that ignored the shorter
        // values would miss it.
        EXPECT_LT(took, std::chrono::milliseconds(kHttpConnectTimeoutMs / 2));
        EXPECT_EQ(e.Str("result"), row.result);
        EXPECT_EQ(e.Num("status"), row.status);
        EXPECT_EQ(e.Num("http_status"), 200);
        std::vector<std::string> errors;
        for (const std::string& piece : console.Pieces())
            if (piece.rfind("HttpError:", 0) == 0) errors.push_back(piece);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(row.logged, 0), 0u) << errors[0];
    }
    EXPECT_EQ(Http_RunningCount(), 0);
}

// Eight servers that accept and never answer take every transfer thread; they give them back when
// their transfers time out, and the request waiting behind them is served.
TEST_F(HttpRequestTest, StalledTransfersGiveTheirThreadsBack) {
    Http_SetTimeouts(500, 1);
    LoopbackHttpServer silent([](const LoopbackRequest&, LoopbackHttpServer& s, int) { s.WaitGate(0); });
    LoopbackHttpServer server(Hello);
    std::vector<double> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(Start("http_get", {silent.Url("/" + std::to_string(i))}));
    // The ninth request goes to a server that answers at once, so the stalled transfers are all
    // that can delay it.
    const double waiting = Start("http_get", {server.Url("/after")});
    EXPECT_EQ(StateOf(waiting), kRequestWaitingGet);
    // Awaited first: its answer can come only after at least one of the eight has timed out and
    // given up its thread.
    const Event& served = Await(waiting);
    EXPECT_EQ(served.Str("result"), "hello");
    for (const double id : ids) EXPECT_EQ(Await(id).Num("status"), -1);
    EXPECT_EQ(Http_RunningCount(), 0);
}

// The header text a ds_map gives, and the body length its Content-Length leaves.
TEST_F(HttpRequestTest, HeaderTextFromAMap) {
    struct Row {
        const char* lengthValue; // null: no Content-Length entry
        int32_t bodyLength;
        int32_t expectedLength;
        const char* expectedLine;
    };
    // The length sent is the smaller of the map's value and the body's: 5000 with a body of 1000
    // gives 1000. With a body length of -1 the map's 10 stands as it is, and a value that is no
    // number counts as 0. Without the entry the length is left alone, so that row checks the other
    // header's line instead.
    const Row rows[] = {
        {"10", 1000, 10, "Content-Length: 10\r\n"},
        {"10", -1, 10, "Content-Length: 10\r\n"},
        {"5000", 1000, 1000, "Content-Length: 1000\r\n"},
        {"junk", 1000, 0, "Content-Length: 0\r\n"},
        {nullptr, 1000, 1000, "X-A: b\r\n"},
    };
    for (const Row& row : rows) {
        std::vector<DsMapPair> pairs{{"X-A", 0, "b"}};
        if (row.lengthValue) pairs.push_back({"Content-Length", 0, row.lengthValue});
        const int32_t map = DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
        int32_t length = row.bodyLength;
        const std::string text = Http_BuildHeaderText(map, &length);
        EXPECT_EQ(length, row.expectedLength) << text;
        EXPECT_NE(text.find(row.expectedLine), std::string::npos) << text;
        EXPECT_NE(text.find("X-A: b\r\n"), std::string::npos) << text;
        DsMap_DestroyIndex(map);
    }
    int32_t length = 7;
    // An index that names no map gives no text and leaves the caller's length as it was.
    EXPECT_EQ(Http_BuildHeaderText(12345, &length), "");
    EXPECT_EQ(length, 7);
}

// The response reader: status lines start each response afresh; Content-Length sizes the body block
// only within the limit.
TEST(HttpResponseReaderTest, StatusHeadersAndBodyLimits) {
    struct Row {
        std::vector<std::string> lines;
        int32_t status;
        int32_t contentLength;
        size_t headerCount;
        int32_t capacity;
    };
    // A new status line drops the headers before it, so "Location" is not counted beside "B".
    // Header names match in either case. A length of 300000 reserves one byte more; one too large
    // for int32_t is reported as INT32_MAX and reserves nothing, and a negative one is ignored.
    // "no separator" and "C:tight" both fail to count as headers, since a colon needs a space
    // after it.
    const Row rows[] = {
        {{"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n"}, 200, -1, 1, 0},
        {{"HTTP/1.1 301 Moved\r\n", "Location: /x\r\n", "\r\n", "HTTP/1.1 204 No\r\n", "B: 2\r\n"}, 204, -1, 1, 0},
        {{"HTTP/1.1 200 OK\r\n", "content-length: 300000\r\n"}, 200, 300000, 1, 300001},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999\r\n"}, 200, INT32_MAX, 1, 0},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n"}, 200, -1, 1, 0},
        {{"HTTP/1.1 abc\r\n", "no separator\r\n", "C:tight\r\n"}, 0, -1, 0, 0},
    };
    for (const Row& row : rows) {
        HttpResponseReader reader;
        for (const std::string& line : row.lines) reader.HeaderLine(line.data(), line.size());
        EXPECT_EQ(reader.Status(), row.status) << row.lines[0];
        // The messages print the second line of the row, so each row needs at least two.
        EXPECT_EQ(reader.ContentLength(), row.contentLength) << row.lines[1];
        EXPECT_EQ(reader.Headers().size(), row.headerCount) << row.lines[1];
        EXPECT_EQ(reader.Capacity(), row.capacity) << row.lines[1];
    }
    HttpResponseReader reader;
    const std::string piece(50000, 'x');
    // No length was announced, so the block has to grow while the ten pieces add up to 500000
    // bytes.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(reader.Append(piece.data(), piece.size()));
    EXPECT_EQ(reader.Received(), 500000);
    EXPECT_GE(reader.Capacity(), 500000);
    // The size passed is far larger than piece, so the refusal has to come from the size alone,
    // before any byte is read. The bytes already received stay counted.
    EXPECT_FALSE(reader.Append(piece.data(), static_cast<size_t>(kHttpBodyMaxBytes)));
    EXPECT_EQ(reader.Received(), 500000);
}

// The bytes of all readers count together from their arrival until they are given back.
TEST(HttpResponseReaderTest, BodiesUnderWayShareOneLimit) {
    Http_SetBodiesInFlightLimit(1000);
    const std::string piece(300, 'x');
    {
        HttpResponseReader first;
        HttpResponseReader second;
        ASSERT_TRUE(first.Append(piece.data(), 300));
        ASSERT_TRUE(first.Append(piece.data(), 300));
        ASSERT_TRUE(second.Append(piece.data(), 300));
        EXPECT_EQ(Http_BodyBytesInFlight(), 900);
        // 900 + 300 would pass the limit of 1000. The refused piece adds nothing and marks only
        // the reader that asked; a smaller piece of 100 still fits afterwards and reaches exactly
        // 1000.
        EXPECT_FALSE(second.Append(piece.data(), 300));
        EXPECT_TRUE(second.RefusedForBytesInFlight());
        EXPECT_FALSE(first.RefusedForBytesInFlight());
        EXPECT_EQ(second.Received(), 300);
        EXPECT_TRUE(second.Append(piece.data(), 100));
        // A body taken from its reader stays counted until its taker gives it back.
        uint8_t* taken = first.TakeBody();
        EXPECT_EQ(Http_BodyBytesInFlight(), 1000);
        MemoryManager_Free(taken);
        // Freeing the block does not change the count, so its taker also has to give back the 600
        // bytes it held. The 400 left belong to the second reader, 300 + 100.
        Http_ReleaseBodyBytes(600);
        EXPECT_EQ(Http_BodyBytesInFlight(), 400);
    }
    // A reader destroyed with its body gives its bytes back.
    EXPECT_EQ(Http_BodyBytesInFlight(), 0);
    // This test does not use the fixture, so no TearDown puts the limit back for it.
    Http_SetBodiesInFlightLimit(0);
}

} // namespace
