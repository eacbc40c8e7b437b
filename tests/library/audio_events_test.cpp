// The audio engine's events reach the game as asynchronous events: the installed poster turns their
// fields into the event map and queues the event for the next drain.
#include <gtest/gtest.h>

#include "engine/audio/sound_assets.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/buffer_table.h"
#include "tests/library/async_events_support.h"

namespace {

using asyncevents::g_performed;

class AudioEventsTest : public ::testing::Test {
protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override {
        delete scope;
        scope = nullptr;
        Buffer_FreeAll();
        DS_FreeAll();
    }
    asyncevents::FakePerformerScope* scope = new asyncevents::FakePerformerScope();
};

TEST_F(AudioEventsTest, AudioEventsArriveWithTheirMaps) {
    Audio_PostSystemStatus();
    const AudioEventField loaded[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", 3.0, nullptr}};
    Audio_PostEvent(kAudioEventGroupLoaded, loaded, 2);
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 2u);
    EXPECT_EQ(g_performed[0].subtype, 75);
    EXPECT_EQ(g_performed[0].text, "{ \"event_type\": \"audio_system_status\", \"status\": \"available\" }");
    EXPECT_EQ(g_performed[1].subtype, 72);
    EXPECT_EQ(g_performed[1].text, "{ \"group_id\": 3.0, \"type\": \"audiogroup_load\" }");
    EXPECT_EQ(DsMap_LiveCount(), 0);
}

} // namespace
