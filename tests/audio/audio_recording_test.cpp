// Recording: the recorder list and recording slots on SDL's dummy capture device, and the tick step
// that delivers captured samples as byte buffers with recording events.
#include "engine/audio/audio_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/alc_device.h"
#include "engine/audio/alc_devices.h"
#include "engine/audio/sound_assets.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"

namespace {

// A capture device with a fixed number of samples waiting: 0, 1, 2, ... as 16-bit values.
class FakeCapture : public ALCdevice_struct {
public:
    explicit FakeCapture(int32_t waiting) : waiting(waiting) {}
    int32_t CapturedSamples() override { return waiting; }
    // Values continue from one call to the next, so a sample's value tells its place in the whole
    // capture. Reading lowers `waiting`, and the next poll sees only what is left. The count asked
    // for is not checked against `waiting`.
    void ReadCaptured(void* buffer, int32_t samples) override {
        auto* out = static_cast<int16_t*>(buffer);
        for (int32_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(next++);
        waiting -= samples;
        read += samples;
    }
    // Tests raise this directly to stand for more audio having been captured.
    int32_t waiting;
    int32_t next = 0;
    int32_t read = 0;
};

// A copy of one posted event, kept so that a test can look at the fields after the poster has
// returned. `buffer` is the index to pass to Buffer_Get.
struct PostedEvent {
    int32_t kind;
    std::vector<std::pair<std::string, double>> fields;
    int32_t buffer;
};
// Global because the poster is a plain function with no room for a fixture pointer; SetUp empties
// it for each test.
std::vector<PostedEvent> g_events;

// Keeps only the key and the real number of each field, in the order they were posted.
void RecordEvent(int32_t kind, const AudioEventField* fields, int32_t count, int32_t buffer) {
    PostedEvent event{kind, {}, buffer};
    for (int32_t i = 0; i < count; ++i) event.fields.emplace_back(fields[i].key, fields[i].real);
    g_events.push_back(event);
}

class AudioRecordingTest : public ::testing::Test {
protected:
    // The driver name has to be set before the first recorder call, so that SDL opens its dummy
    // device and not real hardware.
    void SetUp() override {
        environment.Set("SDL_AUDIODRIVER", "dummy");
        g_events.clear();
        Audio_SetEventPoster(RecordEvent);
    }
    void TearDown() override {
        Audio_FreeRecordings();
        Audio_SetEventPoster(nullptr);
        Buffer_FreeAll();
    }

    // Matches one whole printed piece, including its newline; a part of a message does not count.
    bool Logged(const std::string& text) {
        const auto& pieces = console.pieces;
        return std::find(pieces.begin(), pieces.end(), text) != pieces.end();
    }

    // Starts recorder 0 and puts a fake device with `waiting` samples in place of the real one.
    FakeCapture* StartFake(int32_t waiting) {
        // EXPECT is used here since ASSERT needs a function that returns void.
        EXPECT_GE(Audio_GetRecorderCount(), 1);
        const int32_t slot = Audio_StartRecording(0);
        EXPECT_EQ(slot, 0);
        CAudioRecording* record = Audio_GetRecording(slot);
        // Closing a capture device does not free the object, so it is deleted separately before
        // the record gets the fake. From then on the record holds the fake, and the tests never
        // delete it themselves.
        alcCaptureCloseDevice(record->captureDevice);
        delete record->captureDevice;
        auto* fake = new FakeCapture(waiting);
        record->captureDevice = fake;
        return fake;
    }

    EnvironmentScope environment;
    CapturingConsole console;
};

TEST_F(AudioRecordingTest, DummyDriverListsOneRecorderAndSlotsFollowStartAndStop) {
    const int32_t count = Audio_GetRecorderCount();
    ASSERT_GE(count, 1) << "SDL's dummy driver offers a capture device";

    struct Case {
        int32_t index;
        int32_t expected;
        std::string message; // "" for none
    };
    // The order matters: the last case fails only because the one before it started recorder 0.
    // With one recorder listed, index 2 is out of range while index 1 passes the range check and
    // is then not available.
    const Case cases[] = {
        {-1, -1, "audio_start_recording: device -1 out of range\n"},
        {count + 1, -1, "audio_start_recording: device " + std::to_string(count + 1) + " out of range\n"},
        {count, -1, "audio_start_recording: device " + std::to_string(count) + " not available\n"},
        {0, 0, ""},
        {0, -1, "audio_start_recording: device 0 already recording\n"},
    };
    for (const Case& c : cases) {
        console.pieces.clear();
        EXPECT_EQ(Audio_StartRecording(c.index), c.expected) << c.index;
        if (!c.message.empty()) {
            EXPECT_TRUE(Logged(c.message)) << c.message;
        }
    }
    ASSERT_NE(Audio_GetRecording(0), nullptr);
    EXPECT_TRUE(Audio_GetRecording(0)->recording);
    // This rate sets the delivery threshold used by the tests below: a tenth of a second is 1600
    // samples.
    EXPECT_EQ(Audio_GetRecording(0)->sampleRate, 16000);

    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_GetRecording(0), nullptr) << "the slot is emptied";
    console.pieces.clear();
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_TRUE(Logged("audio_stop_recording : recorder 0 is not currently recording\n"));
    EXPECT_EQ(Audio_StopRecording(7), -1);

    EXPECT_EQ(Audio_StartRecording(0), 0) << "a stopped recorder starts again";
}

TEST_F(AudioRecordingTest, RecorderInfoNamesOnlyListedDevices) {
    const int32_t count = Audio_GetRecorderCount();
    ASSERT_GE(count, 1);
    ASSERT_NE(Audio_RecorderInfoName(0), nullptr);
    EXPECT_GT(std::strlen(Audio_RecorderInfoName(0)), 0u);

    // The index just past the list and a negative index both give null, but each has its own
    // message.
    EXPECT_EQ(Audio_RecorderInfoName(count), nullptr);
    EXPECT_TRUE(Logged("audio_get_recorder_info: device " + std::to_string(count) + " no longer attached\n"));
    EXPECT_EQ(Audio_RecorderInfoName(-1), nullptr);
    EXPECT_TRUE(Logged("audio_get_recorder_info: device -1 not available\n"));
}

TEST_F(AudioRecordingTest, CapturedAudioIsDeliveredOnlyPastATenthOfASecond) {
    FakeCapture* fake = StartFake(1600); // exactly 0.1 s at 16,000 Hz
    Audio_UpdateRecordings();
    EXPECT_TRUE(g_events.empty()) << "0.1 s is not more than 0.1 s";
    EXPECT_EQ(fake->read, 0) << "the samples wait for a later tick";

    // One sample more than the threshold is enough, and the whole backlog is then taken, not just
    // the excess.
    fake->waiting = 1601;
    Audio_UpdateRecordings();
    ASSERT_EQ(g_events.size(), 1u);
    const PostedEvent& event = g_events[0];
    EXPECT_EQ(event.kind, 73);
    const int32_t index = event.buffer;
    // The comparison covers field order as well as values. The length is in bytes: 1601 samples of
    // 2 bytes make 3202.
    const std::vector<std::pair<std::string, double>> expected = {
        {"buffer_id", index}, {"channel_index", 0}, {"data_len", 3202}};
    EXPECT_EQ(event.fields, expected);

    IBuffer* buffer = Buffer_Get(index);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->type, 3) << "a fast buffer";
    EXPECT_EQ(buffer->size, 3202);
    EXPECT_EQ(buffer->usedSize, 3202);
    EXPECT_EQ(fake->read, 1601);
    const auto* samples = reinterpret_cast<const int16_t*>(buffer->data);
    // The first and last values show that the block was copied whole and in order, since sample n
    // holds the value n.
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1600], 1600);

    Audio_UpdateRecordings();
    EXPECT_EQ(g_events.size(), 1u) << "nothing new captured";
}

TEST_F(AudioRecordingTest, StoppedRecordingsDeliverNothing) {
    // Half a second is waiting, far beyond the threshold, so only the stop can explain that no
    // event comes. The returned pointer is not kept, as the fake must not be used after the stop.
    StartFake(8000);
    ASSERT_EQ(Audio_StopRecording(0), 0);
    Audio_UpdateRecordings();
    EXPECT_TRUE(g_events.empty());
}

// The real capture thread fills the ring while the main thread delivers it.
TEST_F(AudioRecordingTest, DummyDeviceRecordingDeliversSilenceThroughTheTick) {
    ASSERT_GE(Audio_GetRecorderCount(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ALCdevice_struct* device = Audio_GetRecording(0)->captureDevice;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        // Updating only once more than 1600 samples are there makes the first update deliver. The
        // wait then ends at once, which keeps the event count at exactly one.
        if (device->CapturedSamples() > 1600) Audio_UpdateRecordings();
        return !g_events.empty();
    }));
    ASSERT_EQ(g_events.size(), 1u);
    IBuffer* buffer = Buffer_Get(g_events[0].buffer);
    ASSERT_NE(buffer, nullptr);
    // The capture thread may add samples before the update reads them, so only the lower bound is
    // certain: more than 1600 samples of 2 bytes.
    EXPECT_GT(buffer->usedSize, 3200);
    EXPECT_EQ(Audio_StopRecording(0), 0);
}

} // namespace
