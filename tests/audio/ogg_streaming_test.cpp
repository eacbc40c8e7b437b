/*
 * Plays Ogg sounds through OpenAL sources and compares the mixed output, sample by sample, with a
 * direct decode. PlaySound leaves commands on a channel; a pool round carries them out and keeps
 * the source's buffers filled; the device mixes a block; Tick then releases finished voices, frees
 * streams and prints the errors that rounds have collected. Rounds and mixing are stepped by the
 * test instead of by threads and a clock, which makes each result repeatable. Sync groups follow
 * the same path, but mix several sounds into one source and have rounds of their own.
 */
#include "engine/audio/ogg_streaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/ogg_decode.h"
#include "engine/audio/sound_asset.h"
#include "ogg_test_support.h"
#include "tests/support/recording_console.h"

namespace {

using ogg_test::MemorySound;
using ogg_test::ReadData;

// The whole decoded stream, as the decoder gives it.
std::vector<int16_t> DecodeAll(CSoundAsset* sound) {
    SOggChannel channel;
    channel.sound = sound;
    std::vector<int16_t> samples;
    // A failed open gives an empty reference, which the tests would notice by its size or by the
    // samples not matching.
    if (Ogg_OpenMemory(&channel) != 0) return samples;
    char buffer[4096];
    int bitstream = 0;
    long got;
    // ov_read answers a byte count, 0 at the end and a negative code on an error, so the loop ends
    // on both. Samples are 16 bits wide, hence got / 2 of them.
    while ((got = ov_read(&channel.decoder, buffer, sizeof buffer, &bitstream)) > 0) {
        const int16_t* values = reinterpret_cast<const int16_t*>(buffer);
        samples.insert(samples.end(), values, values + got / 2);
    }
    Ogg_CloseDecoder(&channel);
    return samples;
}

class OggStreamingTest : public ogg_test::MixingContextTest {
protected:
    void SetUp() override {
        ogg_test::MixingContextTest::SetUp();
        sources.resize(kSources);
        alGenSources(kSources, sources.data());
        // Has to be set before a pool is first used: in this mode no worker thread runs, and work
        // is done when a test calls a round.
        ogg.SetManualRounds(true);
        // 128 sources over 4 pools give each pool 32 channels.
        ogg.Init(4, kSources, sources.data());
        device->BeginMixing(0);
    }
    void TearDown() override {
        // Comes before the base teardown, because the streams still use sources that belong to the
        // base fixture's context.
        ogg.Reset();
        ogg_test::MixingContextTest::TearDown();
    }

    // Mixes one block on the null device and answers its left channel.
    std::vector<int16_t> MixBlock() {
        ++blocks;
        // Time advances by 33334 a call, so exactly one block is due each time, as the next line
        // checks.
        const int64_t now = blocks * 33333 + blocks;  // always just past the next block
        EXPECT_EQ(device->MixDue(now), 1u);
        const int16_t* mixed = reinterpret_cast<const int16_t*>(device->MixBuffer());
        std::vector<int16_t> left(device->updateSize);
        // The mix is interleaved stereo, so left samples sit at the even positions.
        for (uint32_t i = 0; i < device->updateSize; ++i) left[i] = mixed[2 * i];
        return left;
    }

    int32_t SourceState(int32_t channelIndex) {
        // 0 is not an OpenAL source state, so a query that writes nothing cannot pass as one of
        // the expected states.
        int32_t state = 0;
        alGetSourcei(sources[static_cast<size_t>(channelIndex)], AL_SOURCE_STATE, &state);
        return state;
    }

    static constexpr int32_t kSources = 128;
    std::vector<uint32_t> sources;
    COggAudio ogg;
    // Runs on for the whole test, since the device's time must not go backwards.
    int64_t blocks = 0;
};

TEST_F(OggStreamingTest, ChannelsMapToPoolsAndSources) {
    EXPECT_EQ(ogg.PoolCount(), 4);
    EXPECT_EQ(ogg.StreamingChannels(), 128);
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    // Channels are dealt out in turn: the pool is index % 4 and the slot index / 4. Channel 37
    // gives 37 % 4 = 1 and 37 / 4 = 9, and PlaySound answers that slot, not the channel number.
    const struct {
        int32_t index;
        int32_t pool;
        int32_t slot;
    } cases[] = {{0, 0, 0}, {37, 1, 9}, {127, 3, 31}, {4, 0, 1}, {66, 2, 16}};
    for (const auto& c : cases) {
        // Channel 4 shares pool 0 with channel 0, which has started it by then, so the check is
        // skipped there.
        if (!ogg.Pool(c.pool)->started) {
            EXPECT_EQ(ogg.FindChannel(c.index, -1), nullptr) << "pool " << c.pool << " starts on first use";
        }
        EXPECT_EQ(ogg.PlaySound(c.index, &sound, false, 0.0f, 1, -1), c.slot);
        COggChannelPool* pool = ogg.Pool(c.pool);
        ASSERT_TRUE(pool->started);
        EXPECT_EQ(pool->channelCount, 32);
        SOggChannel* channel = ogg.FindChannel(c.index, -1);
        ASSERT_EQ(channel, &pool->channels[c.slot]);
        EXPECT_EQ(channel->index, c.index);
        // Sources go by the overall channel number, not by the slot within the pool.
        EXPECT_EQ(channel->source, sources[static_cast<size_t>(c.index)]);
        EXPECT_EQ(channel->commands, kOggCommandPlay);
        EXPECT_EQ(channel->active, 1);
    }
    EXPECT_EQ(ogg.PlaySound(128, &sound, false, 0.0f, 1, -1), -1);
    EXPECT_EQ(ogg.PlaySound(-1, &sound, false, 0.0f, 1, -1), -1);
    EXPECT_EQ(ogg.FindChannel(128, -1), nullptr);
}

TEST_F(OggStreamingTest, StreamingChannelsRoundDownToWholePools) {
    // 30 / 4 leaves 7 channels per pool, so 28 can stream and two sources stay out of use. Channel
    // 27 is slot 6 of pool 3; channel 28 would need an eighth slot in pool 0.
    ogg.Init(4, 30, sources.data());
    EXPECT_EQ(ogg.StreamingChannels(), 28);
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    EXPECT_EQ(ogg.PlaySound(27, &sound, false, 0.0f, 1, -1), 6);
    EXPECT_EQ(ogg.PlaySound(28, &sound, false, 0.0f, 1, -1), -1);
}

TEST_F(OggStreamingTest, QueuedCommandsCarryLoopAndSeek) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    // No round runs between the rows, so each play replaces the commands still waiting instead of
    // adding to them: the loop bit of the second row is gone in the third. A negative seek counts
    // as none and stores 0.
    const struct {
        bool loop;
        float seek;
        uint8_t commands;
        float seekAfter;
    } cases[] = {
        {false, 0.0f, kOggCommandPlay, 0.0f},
        {true, 0.0f, kOggCommandPlay | kOggCommandLoop, 0.0f},
        {false, 0.25f, kOggCommandPlay | kOggCommandSeek, 0.25f},
        {true, -2.0f, kOggCommandPlay | kOggCommandLoop, 0.0f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ogg.PlaySound(5, &sound, c.loop, c.seek, 3, -1), 1);
        SOggChannel* channel = ogg.FindChannel(5, -1);
        EXPECT_EQ(channel->commands, c.commands);
        EXPECT_EQ(channel->seekSeconds, c.seekAfter);
        EXPECT_EQ(channel->pendingSound, &sound);
        EXPECT_EQ(channel->listenerMask, 3u);
    }
    ogg.Pause(5);  // not yet started: the pending play gets the pause mark
    EXPECT_EQ(ogg.FindChannel(5, -1)->commands, kOggCommandPlay | kOggCommandLoop | kOggCommandPauseMark);
    ogg.Resume(5);
    EXPECT_EQ(ogg.FindChannel(5, -1)->commands, kOggCommandPlay | kOggCommandLoop);
    ogg.SetPosition(5, 0.5f);
    EXPECT_EQ(ogg.FindChannel(5, -1)->commands, kOggCommandPlay | kOggCommandLoop | kOggCommandSeek);
    // Stop throws away the waiting play with its loop and seek bits, so the next round will not
    // start it.
    ogg.Stop(5);
    EXPECT_EQ(ogg.FindChannel(5, -1)->commands, kOggCommandStop);
}

TEST_F(OggStreamingTest, StreamedSoundWithoutAFileIsRefused) {
    CSoundAsset sound;
    // resolvedPath stays null, so the play is refused at once with -1 and no channel is set up.
    sound.streamed = true;
    sound.fileName = const_cast<char*>("music.ogg");
    CapturingConsole console;
    EXPECT_EQ(ogg.PlaySound(0, &sound, false, 0.0f, 1, -1), -1);
    EXPECT_EQ(console.pieces,
              std::vector<std::string>{"COggAudio::PlaySound- could not find audio file for sound music.ogg\n"});
    sound.fileName = nullptr;
}

TEST_F(OggStreamingTest, LoopingStreamWrapsWithoutAGap) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    const std::vector<int16_t> reference = DecodeAll(&sound);
    ASSERT_EQ(reference.size(), 4800u);
    ASSERT_EQ(ogg.PlaySound(0, &sound, true, 0.0f, 1, -1), 0);
    // The play is only a waiting command until a round opens the stream, queues buffers and starts
    // the source.
    ASSERT_TRUE(ogg.RunPoolRound(0));
    EXPECT_EQ(SourceState(0), AL_PLAYING);
    // Straight ahead at distance 0 on a stereo device: each side carries the sample / sqrt(2).
    const float gain = 1.0f / std::sqrt(2.0f);
    size_t frame = 0;
    for (int block = 0; block < 20; ++block) {
        const std::vector<int16_t> left = MixBlock();
        for (int16_t value : left) {
            // Stream and device both run at 48000 Hz, so frames match one to one. The modulo
            // expects the loop to join directly: frame 4800 must equal sample 0 again.
            const float expected = reference[frame % reference.size()] * gain;
            ASSERT_NEAR(value, expected, 1.0f) << "frame " << frame << " (loop " << frame / reference.size() << ")";
            ++frame;
        }
        // Refills the queue after each block; without it the source would run dry and the
        // comparison would meet silence.
        ASSERT_TRUE(ogg.RunPoolRound(0));
    }
    EXPECT_EQ(ogg.FindChannel(0, -1)->state, kOggStateLooping);
    EXPECT_GT(ogg.FindChannel(0, -1)->buffersPlayed, 0);
}

// Stands in for the voice and stream tables that Tick consults. At most one voice counts as
// playing Ogg, and the calls to release or free are recorded in order. The streams are borrowed
// from the test.
class RecordingHooks : public OggTickHooks {
public:
    int32_t VoiceCount() override { return voices; }
    bool VoicePlaysOgg(int32_t index) override { return index == oggVoice; }
    void ReleaseVoice(int32_t index) override {
        released.push_back(index);
        // Like a real release, this makes the voice stop counting as Ogg, so a later Tick does not
        // release it again.
        if (index == oggVoice) oggVoice = -1;
    }
    int32_t StreamCount() override { return static_cast<int32_t>(streams.size()); }
    CSoundAsset* Stream(int32_t slot) override { return streams[static_cast<size_t>(slot)]; }
    void FreeStream(int32_t slot) override {
        freed.push_back(slot);
        // The slot is emptied but not removed, so the numbers of the other slots stay the same.
        streams[static_cast<size_t>(slot)] = nullptr;
    }

    int32_t voices = 128;
    int32_t oggVoice = -1;
    std::vector<int32_t> released;
    std::vector<CSoundAsset*> streams;
    std::vector<int32_t> freed;
};

TEST_F(OggStreamingTest, FinishedStreamReleasesItsVoiceAndThenItsStream) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset stream = MemorySound(bytes);
    // Marks the stream as waiting to be freed. Tick may do so only when no channel needs it any
    // more, neither playing nor holding a queued play.
    stream.destroyed = true;
    const std::vector<int16_t> reference = DecodeAll(&stream);
    RecordingHooks hooks;
    hooks.oggVoice = 2;
    hooks.streams = {&stream};
    ASSERT_EQ(ogg.PlaySound(2, &stream, false, 0.0f, 1, -1), 0);
    ogg.Tick(&hooks);
    EXPECT_TRUE(hooks.freed.empty()) << "a stream queued for play is kept";
    ASSERT_TRUE(ogg.RunPoolRound(2));
    size_t frame = 0;
    for (int block = 0; block < 5; ++block) {
        ogg.Tick(&hooks);
        // Nothing may be released or freed this early. Later ticks may already see the end, and
        // the exact lists after the loop cover them.
        if (block < 3) {
            EXPECT_TRUE(hooks.released.empty()) << block;
            EXPECT_TRUE(hooks.freed.empty()) << block;
        }
        for (int16_t value : MixBlock()) {
            // Past the last of the 4800 samples the source has to give silence, not repeated or
            // stale data.
            const float expected = frame < reference.size() ? reference[frame] / std::sqrt(2.0f) : 0.0f;
            ASSERT_NEAR(value, expected, 1.0f) << frame;
            ++frame;
        }
        ASSERT_TRUE(ogg.RunPoolRound(2));
    }
    EXPECT_EQ(ogg.FindChannel(2, -1)->state, kOggStateIdle);
    EXPECT_EQ(ogg.FindChannel(2, -1)->active, 0);
    EXPECT_EQ(SourceState(2), AL_STOPPED);
    ogg.Tick(&hooks);
    // Exactly one entry each: the voice has the channel's number, 2, and the stream its slot in
    // the hooks, 0.
    EXPECT_EQ(hooks.released, std::vector<int32_t>{2});
    EXPECT_EQ(hooks.freed, std::vector<int32_t>{0});
}

TEST_F(OggStreamingTest, StopCommandEndsThePlay) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_44100_1s.ogg");
    CSoundAsset sound = MemorySound(bytes);
    // Looping, so the play cannot end by itself and the idle state below must come from the stop.
    ASSERT_EQ(ogg.PlaySound(1, &sound, true, 0.0f, 1, -1), 0);
    ASSERT_TRUE(ogg.RunPoolRound(1));
    MixBlock();
    ogg.Stop(1);
    ASSERT_TRUE(ogg.RunPoolRound(1));
    SOggChannel* channel = ogg.FindChannel(1, -1);
    EXPECT_EQ(channel->state, kOggStateIdle);
    EXPECT_EQ(channel->active, 0);
    EXPECT_FALSE(channel->decoderOpen);
    EXPECT_EQ(SourceState(1), AL_STOPPED);
    // Stopping also has to take the buffers off the source, or a later play on it would begin with
    // old audio.
    int32_t queued = -1;
    alGetSourcei(sources[1], AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
}

TEST_F(OggStreamingTest, SeekOnAPausedVoiceRestartsThereAndStaysPaused) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_44100_1s.ogg");
    CSoundAsset sound = MemorySound(bytes);
    const std::vector<int16_t> reference = DecodeAll(&sound);
    ASSERT_EQ(ogg.PlaySound(3, &sound, false, 0.0f, 1, -1), 0);
    ASSERT_TRUE(ogg.RunPoolRound(3));
    MixBlock();
    // On a source that has started, pausing takes effect at once, without a round; the seek
    // further down waits for one.
    ogg.Pause(3);
    EXPECT_EQ(SourceState(3), AL_PAUSED);
    ogg.SetPosition(3, 0.5f);
    ASSERT_TRUE(ogg.RunPoolRound(3));
    EXPECT_EQ(SourceState(3), AL_PAUSED);
    SOggChannel* channel = ogg.FindChannel(3, -1);
    // The count starts over because the seek drops the old queue and begins again at the new
    // position.
    EXPECT_EQ(channel->buffersPlayed, 0);
    ogg.Resume(3);
    EXPECT_EQ(SourceState(3), AL_PLAYING);
    // 44,100 Hz on a 48,000 Hz device: the first frames come from the stream at 0.5 s.
    const std::vector<int16_t> left = MixBlock();
    // 0.5 * 44100 = 22050. Only the first frame is compared, since at 48000 Hz later output frames
    // fall between samples of the stream.
    ASSERT_NEAR(left[0], reference[22050] / std::sqrt(2.0f), 1.0f);
}

TEST_F(OggStreamingTest, SyncGroupTakesAsManySoundsAsItsCapacity) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    const int32_t group = ogg.CreateSyncGroup(false);
    ASSERT_EQ(group, 0);
    COggSyncGroup* record = ogg.SyncGroup(group);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->capacity, 32);  // streaming channels / pools
    CapturingConsole console;
    // With a valid group the answer is the group's number, even for the two of the 34 sounds that
    // find no room, so only the console tells of the refusal.
    for (int i = 0; i < 34; ++i) EXPECT_EQ(ogg.PlaySound(0, &sound, false, 0.0f, 1, group), group);
    EXPECT_EQ(record->soundsAdded, 32);
    EXPECT_EQ(console.pieces, std::vector<std::string>(2, "Too many sounds added to sync group, not adding this one.\n"));
    EXPECT_EQ(record->channels[31].pendingSound, &sound);
    EXPECT_EQ(record->channels[31].commands, kOggCommandPlay);
    // A number that names no group is not an error: the answer is the same as for an ordinary play
    // on channel 0, which is slot 0.
    EXPECT_EQ(ogg.PlaySound(0, &sound, false, 0.0f, 1, 5), 0);   // an empty group slot
    EXPECT_EQ(ogg.PlaySound(0, &sound, false, 0.0f, 1, 99), 0);  // out of range
    EXPECT_EQ(ogg.CreateSyncGroup(true), 1);
    ogg.DestroySyncGroup(0);
    EXPECT_EQ(ogg.SyncGroup(0), nullptr);
    EXPECT_EQ(ogg.CreateSyncGroup(true), 0);  // the first empty slot is reused
}

TEST_F(OggStreamingTest, SyncGroupPlaysItsMembersThroughOneSource) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset first = MemorySound(bytes);
    CSoundAsset second = MemorySound(bytes);
    second.gain = 0.0f;  // silent members are not decoded
    const std::vector<int16_t> reference = DecodeAll(&first);
    // The argument makes the whole group loop; the members themselves are added with loop off.
    const int32_t group = ogg.CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    EXPECT_FALSE(ogg.SyncGroupIsPlaying(group));
    ogg.StartSyncGroup(group);
    EXPECT_FALSE(ogg.SyncGroupIsPlaying(group)) << "nothing added yet";
    ogg.PlaySound(0, &first, false, 0.0f, 1, group);
    ogg.PlaySound(1, &second, false, 0.0f, 1, group);
    ogg.StartSyncGroup(group);
    EXPECT_TRUE(ogg.SyncGroupIsPlaying(group));
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    COggSyncGroup* record = ogg.SyncGroup(group);
    int32_t state = 0;
    alGetSourcei(record->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(record->channels[1].buffersPlayed, 0);
    // The group source is direct: every channel carries the mixed stream at gain 1.
    size_t frame = 0;
    for (int block = 0; block < 8; ++block) {
        for (int16_t value : MixBlock()) {
            ASSERT_NEAR(value, reference[frame % reference.size()], 1.0f) << frame;
            ++frame;
        }
        ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    }
    // In seconds, against all frames mixed so far. The tolerance is wider than the 0.1 s stream,
    // so this checks only the rough scale.
    EXPECT_NEAR(ogg.SyncGroupGetTrackPos(group), static_cast<double>(frame) / 48000.0, 0.35);
    CapturingConsole console;
    // Starting a playing group does not disturb it. The round notes the message and Tick prints
    // it, and Tick accepts null hooks when only that is wanted.
    ogg.StartSyncGroup(group);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    ogg.Tick(nullptr);
    EXPECT_EQ(console.pieces,
              std::vector<std::string>{"(0): OggSyncThread already playing, ignoring new play request\n"});
    // The group stops counting as playing at once, but its source is stopped by the following
    // round.
    ogg.StopSyncGroup(group);
    EXPECT_FALSE(ogg.SyncGroupIsPlaying(group));
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    alGetSourcei(record->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(ogg.SyncGroupGetTrackPos(7), -1.0);
}

TEST_F(OggStreamingTest, SyncGroupWhoseStreamDoesNotOpenIsRemovedByTheTick) {
    const std::vector<uint8_t> garbage(2000, 0x33);
    CSoundAsset sound = MemorySound(garbage);
    const int32_t group = ogg.CreateSyncGroup(false);
    ogg.PlaySound(0, &sound, false, 0.0f, 1, group);
    ogg.StartSyncGroup(group);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    CapturingConsole console;
    ogg.Tick(nullptr);
    // Tick removes the whole group after a failed open, so a COggSyncGroup pointer taken earlier
    // must not be used after it.
    EXPECT_EQ(ogg.SyncGroup(group), nullptr);
    EXPECT_EQ(console.pieces,
              std::vector<std::string>{"(0): ov_open_callbacks error -132\nfailed to open stream file!\n"});
}

}  // namespace

namespace {

TEST_F(OggStreamingTest, WorkerThreadThatCannotStartLeavesNothingStarted) {
    // A second object without manual rounds, so its first use has to create a real thread.
    COggAudio threaded;
    threaded.Init(4, kSources, sources.data());
    const std::vector<uint8_t> bytes = ReadData("tone_mono_48000_short.ogg");
    CSoundAsset sound = MemorySound(bytes);
    CapturingConsole console;
    Thread_TestForceStartError(11);
    // The slot is answered even though the pool could not start (6 / 4 = 1), so a caller cannot
    // detect the failure from it. CreateSyncGroup does report it, with -1.
    EXPECT_EQ(threaded.PlaySound(6, &sound, false, 0.0f, 1, -1), 1);
    EXPECT_EQ(threaded.CreateSyncGroup(false), -1);
    Thread_TestForceStartError(0);
    EXPECT_FALSE(threaded.Pool(2)->started);
    EXPECT_EQ(threaded.FindChannel(6, -1), nullptr);
    EXPECT_EQ(threaded.SyncGroup(0), nullptr);
    EXPECT_EQ(console.pieces, std::vector<std::string>(2, "Error 11 creating ogg thread\n"));
    // Once threads start again the pool starts on the next use.
    EXPECT_EQ(threaded.PlaySound(6, &sound, false, 0.0f, 1, -1), 1);
    EXPECT_TRUE(threaded.Pool(2)->started);
    // The fixture resets only its own object, so this one must be reset here, while the sources
    // still exist.
    threaded.Reset();
}

}  // namespace

namespace {

TEST_F(OggStreamingTest, StreamThatDoesNotOpenEndsItsVoice) {
    const std::vector<uint8_t> threeChannels = ReadData("tone_3ch_44100.ogg");
    const std::vector<uint8_t> garbage(3000, 0x71);
    const struct {
        const std::vector<uint8_t>* bytes;
        const char* printed;
    } cases[] = {
        {&threeChannels, "(1): ov_open_callbacks error -130\n"},
        {&garbage, "(1): ov_open_callbacks error -132\n"},
    };
    for (const auto& c : cases) {
        CSoundAsset sound = MemorySound(*c.bytes);
        RecordingHooks hooks;
        hooks.oggVoice = 5;
        // Looping on purpose: a stream that fails to open must end its voice and not be tried
        // again and again.
        ASSERT_EQ(ogg.PlaySound(5, &sound, true, 0.0f, 1, -1), 1);
        ASSERT_TRUE(ogg.RunPoolRound(1));
        EXPECT_EQ(ogg.FindChannel(5, -1)->state, kOggStateIdle);
        EXPECT_NE(SourceState(5), AL_PLAYING);
        // Created after the round, which shows that the error text is kept until Tick prints it.
        CapturingConsole console;
        ogg.Tick(&hooks);
        EXPECT_EQ(hooks.released, std::vector<int32_t>{5});
        EXPECT_EQ(console.pieces, std::vector<std::string>{c.printed});
    }
    // A streamed sound whose file went missing after it was resolved.
    CSoundAsset missing;
    missing.streamed = true;
    // PlaySound accepts any resolved path without opening it, so the missing file comes to light
    // only in the round.
    missing.resolvedPath = const_cast<char*>("/no/such/dir/music.ogg");
    RecordingHooks hooks;
    hooks.oggVoice = 5;
    ASSERT_EQ(ogg.PlaySound(5, &missing, false, 0.0f, 1, -1), 1);
    ASSERT_TRUE(ogg.RunPoolRound(1));
    CapturingConsole console;
    ogg.Tick(&hooks);
    EXPECT_EQ(hooks.released, std::vector<int32_t>{5});
    EXPECT_EQ(console.pieces, std::vector<std::string>{"(1): Could not open Ogg file /no/such/dir/music.ogg\n"});
    missing.resolvedPath = nullptr;
}

}  // namespace
