// Play queues: creation, queueing onto the queue's voice, the playback events of finished buffers
// (by the tick, and at shutdown when the queue is freed), and streams made from files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/audio/audio_buffer_sounds.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/ogg_decode.h"
#include "engine/core/runtime_error.h"
#include "tests/audio/ogg_test_support.h"
#include "tests/audio/runtime_sound_fixture.h"

namespace {

using runtime_sound::Events;
using runtime_sound::PostedEvent;
using runtime_sound::RuntimeSoundTest;

// Adds a reader for the posted playback events to the runtime sound fixture, so that the tests can
// compare whole event lists, order included.
class PlayQueueTest : public RuntimeSoundTest {
protected:
    // The playback events posted so far as (buffer_id, queue_shutdown), after checking their kind and
    // queue.
    std::vector<std::pair<int32_t, int32_t>> PlaybackEvents(int32_t queue) {
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const PostedEvent& event : Events()) {
            EXPECT_EQ(event.kind, 74);
            EXPECT_EQ(event.fields.size(), 3u);
            // The EXPECT above only records the failure and carries on, so an event with another
            // field count has to be skipped before its fields are indexed.
            if (event.fields.size() != 3) continue;
            EXPECT_EQ(event.fields[0].first, "queue_id");
            EXPECT_EQ(event.fields[0].second, queue);
            EXPECT_EQ(event.fields[1].first, "buffer_id");
            EXPECT_EQ(event.fields[2].first, "queue_shutdown");
            seen.emplace_back(static_cast<int32_t>(event.fields[1].second),
                              static_cast<int32_t>(event.fields[2].second));
        }
        return seen;
    }
};

// Rates are limited to 1000 to 48000 and not refused: 500 becomes 1000 and 99999 becomes 48000. A
// wrong layout or format raises a script error instead.
TEST_F(PlayQueueTest, CreationChecksLayoutAndFormatAndClampsTheRate) {
    const int32_t queue = Audio_CreatePlayQueue(4, 500, 1);
    EXPECT_EQ(queue, 200000);
    EXPECT_TRUE(Logged("create queue 200000\n"));
    CSoundAsset* record = Audio_FindSound(queue);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isQueue);
    EXPECT_EQ(record->sampleRate, 1000);
    EXPECT_EQ(record->queueFormat, 4);
    EXPECT_EQ(record->queueChannels, 1);
    // The queue has no mixer buffer of its own; the sound comes from the buffers queued on it.
    EXPECT_EQ(record->mixerBuffer, -1);
    EXPECT_EQ(Audio_FindSound(Audio_CreatePlayQueue(1, 99999, 0))->sampleRate, 48000);

    // Each row breaks one rule and keeps the other argument valid, so the message shows which
    // check fired.
    const struct {
        int32_t dataType, channels;
        const char* error;
    } raised[] = {
        {1, 3, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {5, 0, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
    };
    for (const auto& r : raised) {
        try {
            Audio_CreatePlayQueue(r.dataType, 8000, r.channels);
            // Reached only if the call returned without raising.
            ADD_FAILURE() << "no error for " << r.error;
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
    EXPECT_EQ(Audio_SoundTables().queues.size(), 2u) << "nothing made for the refused ones";

    // The first free answers 1, a repeat 0. Since the next creation takes the slot again, an id
    // kept after the free may name a different queue.
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    EXPECT_EQ(Audio_CreatePlayQueue(1, 8000, 0), queue) << "the freed slot is taken again";
}

TEST_F(PlayQueueTest, QueueingRefusesWhatIsNoLiveQueueOrNoData) {
    const int32_t bytes = MakeBuffer(100);
    // 200005 lies in the range of queue ids but was never created, while 5 is outside that range;
    // both answer -1.
    EXPECT_EQ(Audio_QueueSound(200005, bytes, 0, 0), -1);
    EXPECT_TRUE(Logged("audio_queue_buffer_sound : Invalid queue id: 200005\n"));
    EXPECT_EQ(Audio_QueueSound(5, bytes, 0, 0), -1);
    const int32_t queue = Audio_CreatePlayQueue(1, 8000, 0);
    // Buffer 42 does not exist, so no buffer sound can be made from it. The -1 in the log is that
    // failed sound's id, not the buffer's.
    EXPECT_EQ(Audio_QueueSound(queue, 42, 0, 0), -1);
    EXPECT_TRUE(Logged("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"));

    Audio_SetEnabled(false);
    EXPECT_EQ(Audio_QueueSound(queue, bytes, 0, 0), -1);
    // Audio is enabled again before the next check, so the refusal there comes from audioOff
    // alone. Both switches are put back before the test ends.
    Audio_SetEnabled(true);
    g_Settings.audioOff = true;
    EXPECT_EQ(Audio_QueueSound(queue, bytes, 0, 0), -1);
    g_Settings.audioOff = false;
    // A refused call must leave no buffer sound behind: either the table never grew or its first
    // slot holds no live sound.
    EXPECT_TRUE(Audio_SoundTables().bufferSounds.empty() || Audio_FindSound(kSoundIdBufferSounds) == nullptr);
}

// Three buffers on one queue: the queue's voice takes them, a play of the queue starts that voice with
// a new id, and each buffer that finished is reported once by a later tick.
TEST_F(PlayQueueTest, FinishedBuffersAreReportedByTheTick) {
    // At 8000 Hz each 80-frame buffer lasts 10 ms, which is 480 frames of the 48000 Hz output.
    const int32_t queue = Audio_CreatePlayQueue(1, 8000, 0);
    const int32_t buffers[] = {MakeBuffer(80), MakeBuffer(80), MakeBuffer(80)};
    int32_t queueVoice = -1;
    for (int32_t b : buffers) {
        const int32_t id = Audio_QueueSound(queue, b, 0, 0);
        ASSERT_GE(id, kFirstVoiceId);
        if (queueVoice == -1) queueVoice = id;
        EXPECT_EQ(id, queueVoice) << "one voice for the whole queue";
        // Queueing takes a reference on the buffer, held until its finish has been handled by a
        // tick.
        EXPECT_EQ(Buffer_Get(b)->referenceCount, 1);
    }
    CSoundVoice* voice = Audio_FindVoiceForSound(queue);
    ASSERT_NE(voice, nullptr);
    // Goes from the voice to its source index, then to the source's name, then to the record, to
    // look at the queue itself.
    PLALSource* source = Source(Audio_SourceId(voice->sourceIndex));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->buffersQueued, 3);
    EXPECT_EQ(source->state, AL_INITIAL) << "queueing does not start the queue";

    const int32_t played = Audio_PlaySimple(queue, 1.0f, 0);
    EXPECT_GT(played, queueVoice) << "the play gives the queue's voice a new id";
    EXPECT_EQ(Audio_FindVoice(queueVoice), nullptr);
    EXPECT_EQ(Audio_FindVoiceForSound(queue), voice) << "the play starts the queue's own voice";
    EXPECT_EQ(source->state, AL_PLAYING);
    EXPECT_EQ(Audio_PlaySimple(queue, 1.0f, 0), -1) << "a playing queue is not restarted";

    // Nothing has been mixed yet, so this tick has no finished buffer to report.
    Audio_Tick();
    EXPECT_TRUE(Events().empty());
    // 48000 * 240 / 8000 is 1440 output frames for the whole queue. Half of it, 720, covers 120
    // source frames: the first buffer and half of the second.
    Mix(48000 * 240 / 8000 / 2); // half of the three buffers (80 frames each at 8,000 Hz)
    fakeNow += 16000;
    Audio_Tick();
    // Another 1440 output frames are more than the 720 still needed, so the other two buffers
    // finish here.
    Mix(48000 * 240 / 8000);
    fakeNow += 16000;
    Audio_Tick();
    // One more tick with nothing new, to show that finished buffers are not reported again.
    Audio_Tick();
    const std::vector<std::pair<int32_t, int32_t>> expected = {{buffers[0], 0}, {buffers[1], 0}, {buffers[2], 0}};
    EXPECT_EQ(PlaybackEvents(queue), expected);
    for (int32_t b : buffers) EXPECT_EQ(Buffer_Get(b)->referenceCount, 0) << "its buffer sound is freed";
}

// Voice ids name one play only: the id the queueing answered is spent, the play takes the next one.
TEST_F(PlayQueueTest, ThePlayOfAQueueGivesItsVoiceANewId) {
    const int32_t queue = Audio_CreatePlayQueue(1, 8000, 0);
    const int32_t queued = Audio_QueueSound(queue, MakeBuffer(80), 0, 0);
    ASSERT_GE(queued, kFirstVoiceId);
    // Looking at the next id does not use it up, since the play below receives this same number.
    EXPECT_EQ(Audio_NextVoiceId(), queued + 1);
    const int32_t played = Audio_PlaySimple(queue, 1.0f, 0);
    EXPECT_EQ(played, queued + 1);
    // The id from the queueing finds nothing once the queue is played, so callers must keep the
    // one the play returns.
    EXPECT_EQ(Audio_FindVoice(queued), nullptr);
    EXPECT_NE(Audio_FindVoice(played), nullptr);
}

TEST_F(PlayQueueTest, FreeingAQueueReportsWhatWasStillQueued) {
    const int32_t queue = Audio_CreatePlayQueue(4, 8000, 0);
    const int32_t first = MakeBuffer(800);
    const int32_t second = MakeBuffer(800);
    ASSERT_GE(Audio_QueueSound(queue, first, 0, 0), kFirstVoiceId);
    ASSERT_GE(Audio_QueueSound(queue, second, 0, 0), kFirstVoiceId);
    ASSERT_GE(Audio_PlaySimple(queue, 1.0f, 0), kFirstVoiceId);
    // 64 output frames are fewer than 11 source frames at 8000 Hz, so neither buffer is near its
    // end when the queue is freed.
    Mix(64);

    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{first, 1}, {second, 1}};
    // Freeing posts the events itself, before any tick, in queue order and with queue_shutdown set
    // to 1. The buffer that was playing is reported like the one still waiting.
    EXPECT_EQ(PlaybackEvents(queue), expected);
    EXPECT_EQ(Audio_FindSound(queue), nullptr);
    EXPECT_EQ(Buffer_Get(first)->referenceCount, 0);
    EXPECT_EQ(Buffer_Get(second)->referenceCount, 0);
    Audio_Tick();
    EXPECT_EQ(Events().size(), 2u) << "nothing is reported twice";
}

// The files hold a single letter and no Ogg data, yet the streams are made: creation finds the
// file but does not decode it.
TEST_F(PlayQueueTest, StreamsResolveTheirFileAndAreDestroyedOnce) {
    Put(save + "saved.ogg", "x");
    Put(program + "bundled.ogg", "x");
    const int32_t saved = Audio_CreateStream("saved.ogg");
    const int32_t bundled = Audio_CreateStream("bundled.ogg");
    EXPECT_EQ(saved, 300000);
    EXPECT_EQ(bundled, 300001);
    EXPECT_TRUE(Logged("create stream 300000\n"));
    CSoundAsset* record = Audio_FindSound(saved);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->fileName), save + "saved.ogg");
    EXPECT_EQ(std::string(record->resolvedPath), save + "saved.ogg");
    EXPECT_TRUE(record->streamed);
    EXPECT_TRUE(record->compressed);
    // A name that is not in the save folder is found in the program folder.
    EXPECT_EQ(std::string(Audio_FindSound(bundled)->resolvedPath), program + "bundled.ogg");
    EXPECT_EQ(Audio_GetType(saved), 1);

    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_TRUE(Logged("audio_create_stream : could not file file 'missing.ogg'\n"));

    EXPECT_EQ(Audio_DestroyStream(1234), -1);
    EXPECT_TRUE(Logged("audio_destroy_stream : Invalid stream id: 1234\n"));
    // 300009 is in the range of stream ids but was never handed out.
    EXPECT_EQ(Audio_DestroyStream(300009), -1);
    // Destroying happens in two steps: the id stops being found at once, and the slot becomes free
    // at a later tick when no channel plays the stream.
    EXPECT_EQ(Audio_DestroyStream(saved), 1);
    EXPECT_EQ(Audio_FindSound(saved), nullptr) << "a destroyed stream is not found";
    Audio_Tick(); // no channel plays it: the tick frees it
    EXPECT_EQ(Audio_DestroyStream(saved), -1);
    EXPECT_EQ(Audio_CreateStream("bundled.ogg"), saved) << "its slot is free again";
}

// A stream keeps the name it was made with and opens its file afresh, beneath its root, whenever it
// reads it: a folder swapped for a link since the stream was made leads nowhere.
TEST_F(PlayQueueTest, AStreamOpensItsFileBeneathItsRootAtEachUse) {
    namespace fs = std::filesystem;
    const std::string outside = root + "/outside/";
    fs::create_directories(save + "music");
    fs::create_directories(outside);
    // The two files differ in rate and channel count, so the values read back tell which one was
    // opened.
    fs::copy_file(ogg_test::DataPath("tone_mono_44100_1s.ogg"), save + "music/s.ogg");
    fs::copy_file(ogg_test::DataPath("tone_stereo_22050_half.ogg"), outside + "s.ogg");
    const int32_t id = Audio_CreateStream("music/s.ogg");
    CSoundAsset* record = Audio_FindSound(id);
    ASSERT_NE(record, nullptr);
    Ogg_ReadSoundInfo(record);
    EXPECT_EQ(record->sampleRate, 44100);
    EXPECT_EQ(record->channels, 1);

    fs::rename(save + "music", save + "music.real");
    // The link has the old folder's name and an s.ogg exists behind it, so a plain open of the
    // path would succeed and give the other file's values.
    fs::create_directory_symlink(outside, save + "music");
    // Clears the earlier results. If the file cannot be opened, the read leaves both fields alone,
    // and the zeros below could otherwise not be told from old values.
    record->sampleRate = 0;
    record->channels = 0;
    Ogg_ReadSoundInfo(record);
    EXPECT_EQ(record->sampleRate, 0);
    EXPECT_EQ(record->channels, 0);
}

} // namespace
