// Sprites from a URL: sprite_add gives a named slot with an empty sprite at once; the PNG served on
// 127.0.0.1 arrives later, is decoded into the slot, and the image-loaded event names the URL and the
// sprite. A missing image or one that does not decode leaves the empty sprite and still raises the
// event.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "engine/base/debug_console.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/sprite_url_load.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/async_events_support.h"
#include "tests/support/image_encoders.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"

namespace {

using asyncevents::g_performed;
using test_support::LoopbackHttpServer;
using test_support::LoopbackRequest;

// Drives URL sprites end to end on a recording graphics backend: a test's loopback server answers
// through a lambda, Sprite_Add takes its URL, and AwaitImageEvent drains the request queue until
// the image-loaded event shows up in g_performed. Fields then flattens the event's JSON so that
// one string comparison covers it, and the sprite slot is inspected last. The sprite table,
// graphics device and g_performed are global, so the fixture builds them up before each test and
// takes them down after it.
class HttpSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        Sprite_Init();
        DS_FreeAll();
        Sprite_SetUrlLoader(SpriteUrl_Start);
        scope = new asyncevents::FakePerformerScope();
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp fails; scope is then still null and the
        // delete does nothing.
        delete scope;
        Sprite_FreeAll();
        // Flushed while the texture pages and the device still exist, since both are released just
        // below.
        VertexBatch_Flush();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
        DS_FreeAll();
    }

    // Drains until the image-loaded event has come; its JSON text.
    static std::string AwaitImageEvent() {
        std::string text;
        const bool arrived = test_support::WaitUntil([&] {
            AsyncRequest_RunEvents();
            // The list is not cleared here, so an image event left over from an earlier request
            // would end the wait at once. With several matches the last one wins.
            for (const auto& e : g_performed)
                if (e.subtype == kAsyncImageLoaded) text = e.text;
            return !text.empty();
        });
        EXPECT_TRUE(arrived);
        return text;
    }

    // The event map's fields as "filename id http_status status".
    static std::string Fields(const std::string& text) {
        json_object* node = json_tokener_parse(text.c_str());
        std::string out;
        for (const char* key : {"filename", "id", "http_status", "status"}) {
            json_object* v = nullptr;
            if (!out.empty()) out += " ";
            // The value found is borrowed from the map, so its text is copied into out and only
            // the root is released afterwards.
            out += json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : "<none>";
        }
        json_object_put(node);
        return out;
    }

    RecordingBackend backend;
    asyncevents::FakePerformerScope* scope = nullptr;
};

TEST_F(HttpSpriteTest, AddFromUrlLoadsThePngLater) {
    testimg::Bytes pixels;
    // Eighteen opaque red pixels in RGBA byte order, making a strip 6 wide and 3 high.
    for (int i = 0; i < 6 * 3; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
    const testimg::Bytes png = testimg::EncodePngRgba(pixels, 6, 3);
    LoopbackHttpServer server([&png](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
        LoopbackHttpServer::SendResponse(fd, 200, "OK", "Content-Type: image/png\r\n",
                                         std::string(png.begin(), png.end()));
    });
    const std::string url = server.Url("/red.png");
    // Asks for 2 frames and the origin (1, 2). The index is 0 because SetUp has just initialised
    // the sprite table.
    const int32_t index = Sprite_Add(url.c_str(), 2, false, false, false, false, 1, 2);
    ASSERT_EQ(index, 0);
    ASSERT_TRUE(Sprite_Exists(index));
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    // The server may already have answered by now; the check relies on frames not appearing before
    // the events are drained.
    EXPECT_EQ(Sprite_Data(index)->frameBitmaps.size(), 0u);

    const std::string text = AwaitImageEvent();
    EXPECT_EQ(Fields(text), url + " 0.0 200.0 0.0");
    const CSprite* s = Sprite_Data(index);
    // The strip is cut by the frame count: 6 / 2 gives frames 3 wide. This must be an assertion,
    // because frame 1 is indexed below.
    ASSERT_EQ(s->frameBitmaps.size(), 2u);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 3);
    EXPECT_EQ(s->xOrigin, 1);
    EXPECT_EQ(s->yOrigin, 2);
    // The last pixel of the second frame, column 5 of the strip. Red is in the low byte and alpha
    // in the high one.
    EXPECT_EQ(s->frameBitmaps[1]->Pixel(2, 2), 0xFF0000FFu);
}

TEST_F(HttpSpriteTest, FailedDownloadsKeepTheEmptySpriteAndStillRaiseTheEvent) {
    struct Row {
        int status;
        std::string body;
        // The id, http_status and status that follow the URL. Only the failed request has status
        // -1; a body that does not decode still reports 0, and the console line alone tells it
        // apart.
        const char* eventTail;
        bool logsDecodeFailure;
    };
    const Row rows[] = {
        {404, "", " 0.0 404.0 -1.0", false},
        {200, "not an image", " 0.0 200.0 0.0", true},
    };
    for (const Row& row : rows) {
        // Without this the second row would be handed the first row's event.
        g_performed.clear();
        // Empties the table again so that each row gets index 0, which the expected id of 0.0
        // depends on.
        Sprite_Init();
        CapturingConsole console;
        LoopbackHttpServer server([&row](const LoopbackRequest&, LoopbackHttpServer&, int fd) {
            LoopbackHttpServer::SendResponse(fd, row.status, "X", "", row.body);
        });
        const std::string url = server.Url("/x.png");
        const int32_t index = Sprite_Add(url.c_str(), 1, false, false, false, false, 0, 0);
        ASSERT_EQ(index, 0);
        const std::string text = AwaitImageEvent();
        EXPECT_EQ(Fields(text), url + row.eventTail);
        ASSERT_TRUE(Sprite_Exists(index));
        EXPECT_EQ(Sprite_Data(index)->frameBitmaps.size(), 0u);
        bool logged = false;
        // The whole piece must match, newline included, while other console output is ignored. The
        // 404 row proves that the message is absent there.
        for (const std::string& piece : console.Pieces())
            logged |= piece == "Failed to decode data in Sprite_Add " + url + "\n";
        EXPECT_EQ(logged, row.logsDecodeFailure) << row.status;
    }
}

} // namespace
