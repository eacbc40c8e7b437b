// The audio tick: its clocks, the fades of every sound table, play queues, recordings and Ogg voices,
// and nothing at all with audio off.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/audio/mixer.h"
#include "tests/audio/audio_engine_support.h"
#include "tests/audio/ogg_test_support.h"

namespace {

struct HookLog {
    std::vector<std::pair<int32_t, bool>> queueCalls; // queue id, shutdown
    std::vector<CSoundVoice*> queueVoices;
    int32_t recordingPolls = 0;
};
// The hooks are lambdas without captures, so they reach the running test's log through this
// pointer.
HookLog* s_log = nullptr;

class TickTest : public AudioEngineTest {
protected:
    void SetUp() override {
        AudioEngineTest::SetUp();
        s_log = &log;
        // The hooks are global, so the installed set is saved here and put back in TearDown for
        // later tests.
        m_installedHooks = Audio_SoundTableHooks();
        AudioSoundTableHooks hooks;
        hooks.processQueueBuffers = [](CSoundVoice* voice, int32_t queueId, bool shutdown) {
            s_log->queueCalls.emplace_back(queueId, shutdown);
            s_log->queueVoices.push_back(voice);
        };
        hooks.pollRecordings = [] { ++s_log->recordingPolls; };
        Audio_SetSoundTableHooks(hooks);
    }
    void TearDown() override {
        // The base teardown shuts the engine down while the logging hooks and `s_log` are still in
        // place, so a hook called during the shutdown still has a log to write to.
        AudioEngineTest::TearDown();
        Audio_SetSoundTableHooks(m_installedHooks);
        s_log = nullptr;
    }

    // The id is the queue base plus the table index, and empty slots count. The table keeps the
    // pointer, and the base teardown deletes it.
    int32_t AddQueue() {
        auto* queue = new CSoundAsset();
        queue->isQueue = true;
        Audio_SoundTables().queues.push_back(queue);
        return kSoundIdQueues + static_cast<int32_t>(Audio_SoundTables().queues.size()) - 1;
    }

    HookLog log;

private:
    AudioSoundTableHooks m_installedHooks;
};

TEST_F(TickTest, SetsTheTickTimeAndTheFirstMixTime) {
    // The tick sets the mix time only while it is 0, so the test depends on the fixture having
    // left it there.
    ASSERT_EQ(Mixer_LastMixTime(), 0);
    now = 123456;
    Audio_Tick();
    EXPECT_EQ(PLAL_AudioTickTime(), 123456);
    EXPECT_EQ(Mixer_LastMixTime(), 123456);
    now = 200000;
    Audio_Tick();
    EXPECT_EQ(PLAL_AudioTickTime(), 200000);
    EXPECT_EQ(Mixer_LastMixTime(), 123456) << "only set while it is 0";
}

// Step 7 fades the asset, buffer-sound and queue tables alike.
TEST_F(TickTest, FadesEveryKindOfSound) {
    const int32_t buffer = AddSound(1.0f);
    const int32_t queue = AddQueue();
    // The fade length is in milliseconds but the clock counts microseconds: at 500000 a fade of
    // 1000 is half done, so a gain going from 1 to 0 reads 0.5.
    for (int32_t id : {buffer, queue}) Audio_SetGain(id, 0.0f, 1000);
    now = 500000;
    Audio_Tick();
    for (int32_t id : {buffer, queue}) EXPECT_FLOAT_EQ(Audio_GetGain(id), 0.5f) << id;
}

TEST_F(TickTest, EachQueueWithAVoiceDrainsItsFinishedBuffers) {
    const int32_t first = AddQueue();
    Audio_SoundTables().queues.push_back(nullptr); // an empty slot
    const int32_t third = AddQueue();
    const int32_t voiceless = AddQueue();
    (void)voiceless;
    // Queues without buffers: their sources play until a mix finds them empty.
    CSoundVoice* firstVoice = Audio_FindVoice(Audio_PlaySimple(first, 1.0f, 0));
    CSoundVoice* thirdVoice = Audio_FindVoice(Audio_PlaySimple(third, 1.0f, 0));
    ASSERT_NE(firstVoice, nullptr);
    ASSERT_NE(thirdVoice, nullptr);
    ASSERT_NE(firstVoice, thirdVoice);
    Audio_Tick();
    // Four slots give two calls, in table order: the empty slot and the queue that was never
    // played are passed over.
    ASSERT_EQ(log.queueCalls.size(), 2u);
    EXPECT_EQ(log.queueCalls[0], std::make_pair(first, false));
    EXPECT_EQ(log.queueVoices[0], firstVoice);
    EXPECT_EQ(log.queueCalls[1], std::make_pair(third, false));
    // A voice under a deferred stop is not the queue's voice.
    Audio_StopVoice(thirdVoice, false);
    log.queueCalls.clear();
    Audio_Tick();
    ASSERT_EQ(log.queueCalls.size(), 1u);
    // Releasing a voice drains its queue with the shutdown flag.
    log.queueCalls.clear();
    Audio_ReleaseVoice(firstVoice);
    ASSERT_EQ(log.queueCalls.size(), 1u);
    EXPECT_EQ(log.queueCalls[0], std::make_pair(first, true));
}

TEST_F(TickTest, NothingHappensWithAudioOffOrDisabled) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t queue = AddQueue();
    Audio_PlaySimple(queue, 1.0f, 0);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    // Leaves a fade and a stop pending, so that a tick doing any work would show. The clock then
    // moves a full second, far past the 10 ms fade.
    Audio_SetGain(sound, 0.0f, 10);
    Audio_StopSound(id);
    now = 1000000;
    // The first round has audioOff set with audio enabled, the second has audioOff clear with
    // audio disabled, so each switch is shown to block the tick by itself.
    for (bool noAudio : {true, false}) {
        g_Settings.audioOff = noAudio;
        Audio_SetEnabled(noAudio); // -noaudio alone, then audio disabled alone
        Audio_Tick();
        Audio_Tick();
        Audio_Tick();
    }
    g_Settings.audioOff = false;
    Audio_SetEnabled(true);
    EXPECT_EQ(log.recordingPolls, 0);
    EXPECT_TRUE(log.queueCalls.empty());
    EXPECT_FLOAT_EQ(Audio_GetGain(sound), 1.0f);
    // Six ticks have gone by and the deferred stop has not counted down.
    EXPECT_EQ(VoiceRecord(id)->stopCountdown, 1);
    EXPECT_EQ(PLAL_AudioTickTime(), 0);
    // With both switches restored a single tick polls once, which shows that the zero counts above
    // were not due to missing hooks.
    Audio_Tick();
    EXPECT_EQ(log.recordingPolls, 1);
}

TEST_F(TickTest, AnOggVoiceIsReleasedOnceItsChannelHasFinished) {
    const std::vector<uint8_t> bytes = ogg_test::ReadData("tone_mono_48000_short.ogg");
    auto* compressed = new CSoundAsset(ogg_test::MemorySound(bytes));
    Audio_SoundTables().bufferSounds.push_back(compressed);
    // The table was empty before the push, so the sound has index 0 and its id is the base itself.
    const int32_t sound = kSoundIdBufferSounds;
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    CSoundVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->ogg);
    EXPECT_TRUE(Audio_IsPlaying(id));
    // Channels are spread over the pools by index modulo the pool count, so this is the pool whose
    // rounds move the voice along.
    const int32_t pool = voice->sourceIndex % kAudioOggPools;
    Audio_Tick();
    EXPECT_TRUE(voice->active) << "a play queued for the channel keeps its voice";
    // No worker thread runs in this fixture, so each pass does one pool round, mixes what was
    // queued, then ticks so the engine can notice the end. The limit of 40 makes a voice that
    // never finishes fail the test instead of hanging it.
    for (int32_t round = 0; round < 40 && voice->active; ++round) {
        ASSERT_TRUE(Audio_Ogg().RunPoolRound(pool));
        MixToTheEnd();
        Audio_Tick();
    }
    EXPECT_FALSE(voice->active);
    EXPECT_FALSE(Audio_IsPlaying(id));
    // The encoded bytes belong to the local vector, so the pointer is cleared before the fixture's
    // teardown calls Free() on this sound.
    compressed->compressedData = nullptr;
}

} // namespace

namespace {

// Under -noaudio start-up opens nothing and clears the audio-enabled option.
TEST(AudioInitTest, NoAudioClearsTheEnabledFlagAndMakesNothing) {
    g_Settings.audioOff = true;
    // Enabled first, so that the 0 read below can only come from Audio_Init. Its true result shows
    // that running without audio does not count as a failed start.
    Audio_SetEnabled(true);
    EXPECT_TRUE(Audio_Init());
    EXPECT_EQ(Audio_IsEnabled(), 0);
    EXPECT_EQ(Audio_GetListener(), nullptr);
    EXPECT_EQ(Audio_SourceCount(), 0);
    EXPECT_EQ(ALCcontext_Get(), nullptr);
    // The settings are global, so the flag is cleared again for the tests that follow.
    g_Settings.audioOff = false;
}

} // namespace
