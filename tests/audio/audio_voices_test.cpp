// Voices: ids, taking and stealing, deferred stops, gains and fades, pitch, channel counts and the
// failure values of the plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audio/audio_engine_support.h"
#include "tests/audio/ogg_test_support.h"

namespace {

// Read before any test plays: the first play of the process gets this id.
const int32_t s_firstVoiceIdAtStart = Audio_NextVoiceId();

using VoiceTest = AudioEngineTest;

// The counter belongs to the whole process, so tests that ran earlier may already have used up
// ids. Only the value read during static initialisation can be compared with exactly 400000;
// inside the test each id is measured from first.
TEST_F(VoiceTest, IdsStartAt400000AndGrowByOnePerPlay) {
    EXPECT_EQ(s_firstVoiceIdAtStart, 400000);
    const int32_t sound = AddSound();
    const int32_t other = AddSound();
    const int32_t first = Audio_PlaySimple(sound, 1.0f, 0);
    EXPECT_GE(first, 400000);
    EXPECT_EQ(Audio_PlaySimple(sound, 1.0f, 0), first + 1);
    EXPECT_EQ(Audio_PlaySimple(other, 1.0f, 0), first + 2);
    // A refused play takes no id.
    EXPECT_EQ(Audio_PlaySimple(99999, 1.0f, 0), 0);
    // Had the refused play in between used up an id, this would come out as first + 4.
    EXPECT_EQ(Audio_PlaySimple(sound, 1.0f, 0), first + 3);
}

// The sound is made with gain 0.5 and pitch 2, and the play adds gain 1, so the source must show
// the sound's own values. The checks read the AL source behind the voice, which proves the
// settings reached the mixer and not just the voice record.
TEST_F(VoiceTest, PlaySetsUpAndStartsTheSource) {
    const int32_t sound = AddSound(0.5f, 2.0f);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 1);
    CSoundVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->active);
    EXPECT_TRUE(voice->loop);
    EXPECT_EQ(voice->soundId, sound);
    EXPECT_EQ(SourceState(voice), AL_PLAYING);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_MAX_DISTANCE), 100000.0f);
    // A simple play has no position, so the source is relative to the listener and does not change
    // when the listener moves.
    EXPECT_EQ(SourceInt(voice, AL_SOURCE_RELATIVE), 1);
    EXPECT_EQ(SourceInt(voice, AL_LOOPING), 1);
    EXPECT_EQ(SourceInt(voice, AL_BUFFER), Sound(sound)->mixerBuffer);
    EXPECT_TRUE(Audio_IsPlaying(id));
    // The query takes both kinds of id: a voice id asks about one play, a sound id about the
    // voices of that sound.
    EXPECT_TRUE(Audio_IsPlaying(sound));
}

// The failure values of the three plays, for a missing sound, a sound of a group that is not loaded,
// audio disabled and -noaudio.
TEST_F(VoiceTest, PlayFailureValues) {
    const int32_t unloaded = AddSound(1.0f, 1.0f, 1); // there is no group table: group 1 is not loaded
    const int32_t emitter = Audio_CreateEmitter();
    enum Setting { kOn, kDisabled, kNoAudio };
    struct Case {
        const char* name;
        Setting setting;
        int32_t sound;
        int32_t simple, at, onEmitter;
        const char* message;
    };
    // With the unloaded group only the simple play answers -1, while the other two answer 0. The
    // last two rows use that same unloaded sound and expect an empty console, so the disabled and
    // -noaudio checks have to come before the group is looked at; in the other order the group
    // message would appear here.
    const Case cases[] = {
        {"missing sound", kOn, 99999, 0, 0, 0, "Error: no sound exists for soundid 99999\n"},
        {"voice id", kOn, 400000, 0, 0, 0, "Error: no sound exists for soundid 400000\n"},
        {"group not loaded", kOn, unloaded, -1, 0, 0, "Audio Group 1 is not loaded\n"},
        {"audio disabled", kDisabled, unloaded, -1, -1, -1, nullptr},
        {"-noaudio", kNoAudio, unloaded, -1, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        // Both switches are set in every row, so no row inherits the setting of the one before.
        Audio_SetEnabled(c.setting != kDisabled);
        g_Settings.audioOff = c.setting == kNoAudio;
        // A fresh capture for each row keeps a message printed by an earlier row from satisfying
        // this one. It covers the three plays together, so the check below shows that at least one
        // of them printed the text.
        ConsoleCapture console;
        EXPECT_EQ(Audio_PlaySimple(c.sound, 1.0f, 0), c.simple) << c.name;
        EXPECT_EQ(Audio_PlaySoundAt(c.sound, 0, 0, 0, 100, 1000, 1, 0, 1.0f), c.at) << c.name;
        EXPECT_EQ(Audio_PlaySoundOnEmitter(emitter, c.sound, 0, 1.0f), c.onEmitter) << c.name;
        if (c.message)
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << c.name << console.Text();
        else
            EXPECT_EQ(console.Text(), "") << c.name;
    }
    // Audio goes back on before the count, so the 0 is read in the normal state and means that
    // none of the fifteen plays above left a voice behind.
    g_Settings.audioOff = false;
    Audio_SetEnabled(true);
    EXPECT_EQ(Audio_VoiceCount(), 0);
}

// Three kinds of bad emitter give the same -1 but differ on the console: an id that was never
// created and one outside the table are refused silently, while an emitter that existed and was
// freed is reported by its number.
TEST_F(VoiceTest, PlayOnAnEmitterThatIsNotThere) {
    const int32_t sound = AddSound();
    const int32_t emitter = Audio_CreateEmitter();
    ConsoleCapture console;
    EXPECT_EQ(Audio_PlaySoundOnEmitter(emitter + 1, sound, 0, 1.0f), -1); // an empty slot
    EXPECT_EQ(Audio_PlaySoundOnEmitter(100, sound, 0, 1.0f), -1);         // outside the table
    EXPECT_EQ(console.Text(), "");
    Audio_EmitterFree(emitter);
    EXPECT_EQ(Audio_PlaySoundOnEmitter(emitter, sound, 0, 1.0f), -1);
    EXPECT_EQ(console.Text(), "Audio_PlaySound Attempting to play sound on inactive emitter 0\n");
}

// Shrinks the voice table to four sources, so four long plays fill it and the fifth has to reuse,
// steal or fail.
class FullTableTest : public AudioEngineTest {
protected:
    int32_t StartSources() const override { return 4; }
};

// Four voices of priorities 5, 3, 3 and 7 fill the table; a fifth play steals the lowest one strictly
// below its own priority (the first on ties), or fails.
TEST_F(FullTableTest, StealingByPriority) {
    struct Case {
        float priority;
        int32_t stolen; // table index, -1 when the play fails
    };
    // Against priorities 5, 3, 3, 7: a play at 3 finds nothing strictly below it and fails. At 3.5
    // both threes qualify and the first, index 1, goes. At 5.5 the 5 at index 0 qualifies as well,
    // yet the lowest priority still wins over the earlier index.
    const Case cases[] = {{3.0f, -1}, {2.0f, -1}, {3.5f, 1}, {100.0f, 1}, {5.5f, 1}};
    for (const Case& c : cases) {
        const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
        int32_t ids[4];
        const float priorities[4] = {5.0f, 3.0f, 3.0f, 7.0f};
        // In an empty table the plays take the sources in order, so i is also the table index. The
        // check that ids[c.stolen] can no longer be found depends on that.
        for (int32_t i = 0; i < 4; ++i) ids[i] = Audio_PlaySimple(sound, priorities[i], 0);
        ASSERT_EQ(Audio_VoiceCount(), 4);
        const int32_t id = Audio_PlaySimple(sound, c.priority, 0);
        if (c.stolen < 0) {
            EXPECT_EQ(id, -1) << c.priority;
            for (int32_t i = 0; i < 4; ++i) EXPECT_NE(Audio_FindVoice(ids[i]), nullptr) << c.priority;
        } else {
            CSoundVoice* voice = Audio_FindVoice(id);
            ASSERT_NE(voice, nullptr) << c.priority;
            EXPECT_EQ(voice->sourceIndex, c.stolen) << c.priority;
            EXPECT_EQ(voice->priority, c.priority);
            EXPECT_EQ(Audio_FindVoice(ids[c.stolen]), nullptr) << "the stolen voice's old id finds nothing";
            EXPECT_EQ(SourceState(voice), AL_PLAYING);
        }
        // The stop must be immediate. A deferred one would keep the four voices in the table until
        // later ticks, and the next row would not start from an empty table.
        Audio_StopAll(true);
    }
}

// A play at -5 is below the 10 of each voice, so it could steal none of them by their own
// priorities. It succeeds because the stop has replaced the priority of voice 2 with
// kAudioStoppingPriority. No tick runs in between, so the voice is still stopping and not yet
// released.
TEST_F(FullTableTest, AVoiceUnderADeferredStopIsStolenFirst) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    int32_t ids[4];
    for (int32_t& id : ids) id = Audio_PlaySimple(sound, 10.0f, 0);
    Audio_StopSound(ids[2]);
    const int32_t id = Audio_PlaySimple(sound, -5.0f, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, 2);
}

TEST_F(FullTableTest, AFinishedVoiceIsReusedBeforeAnyIsStolen) {
    const int32_t longSound = AddSound(1.0f, 1.0f, 0, 48000);
    // 48 samples against 48000: this one can run out while the three long voices go on.
    const int32_t shortSound = AddSound(1.0f, 1.0f, 0, 48);
    for (int32_t i = 0; i < 3; ++i) Audio_PlaySimple(longSound, 10.0f, 0);
    const int32_t shortId = Audio_PlaySimple(shortSound, 10.0f, 0);
    MixToTheEnd();
    // Still marked active (no emitter frees it), but its source has stopped.
    EXPECT_TRUE(VoiceRecord(shortId)->active);
    EXPECT_FALSE(Audio_IsPlaying(shortId));
    // Priority 0 is below the 10 of every voice in the table, so stealing is ruled out. Getting an
    // id at all proves that the finished voice was taken as free.
    const int32_t id = Audio_PlaySimple(longSound, 0.0f, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, 3);
}

TEST_F(VoiceTest, DeferredStopMutesAtOnceAndStopsTwoTicksLater) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 1);
    // The record is fetched before the stop, because a stopping voice can no longer be found by
    // its id. The pointer is what lets the test follow the source through the next two ticks.
    CSoundVoice* voice = Audio_FindVoice(id);
    Audio_Tick();
    Audio_StopSound(id); // frame F
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.0f);
    EXPECT_EQ(SourceState(voice), AL_PLAYING);
    EXPECT_EQ(voice->priority, kAudioStoppingPriority);
    Audio_StopSound(id); // a second stop changes nothing
    Audio_StopSound(sound);
    Audio_Tick(); // F + 1
    EXPECT_EQ(SourceState(voice), AL_PLAYING);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.0f) << "the tick does not give a stopping voice its gain back";
    EXPECT_TRUE(voice->active);
    // The second tick after the stop ends the countdown: the source is stopped, the record becomes
    // inactive and the voice can be taken again.
    Audio_Tick(); // F + 2
    EXPECT_EQ(SourceState(voice), AL_STOPPED);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->stopCountdown, 0);
    // The release detaches the buffer too; 0 is the name AL uses for no buffer.
    EXPECT_EQ(SourceInt(voice, AL_BUFFER), 0);
}

// A sound id reaches each voice playing that sound, and the voice of the other sound is the
// control. No tick is needed before the checks, since a voice under a deferred stop already counts
// as not playing.
TEST_F(VoiceTest, StopBySoundStopsEveryVoiceOfIt) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t other = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t a = Audio_PlaySimple(sound, 1.0f, 0);
    const int32_t b = Audio_PlaySimple(sound, 1.0f, 0);
    const int32_t c = Audio_PlaySimple(other, 1.0f, 0);
    Audio_StopSound(sound);
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_FALSE(Audio_IsPlaying(b));
    EXPECT_FALSE(Audio_IsPlaying(sound));
    EXPECT_TRUE(Audio_IsPlaying(c));
}

// No tick runs here: with the immediate flag the source is stopped and the voice released inside
// the call itself, unlike the deferred stop with its countdown.
TEST_F(VoiceTest, ImmediateStopAllReleasesAtOnce) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    CSoundVoice* voice = Audio_FindVoice(id);
    Audio_StopAll(true);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(SourceState(voice), AL_STOPPED);
}

TEST_F(VoiceTest, PauseAndResume) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t a = Audio_PlaySimple(sound, 1.0f, 0);
    const int32_t b = Audio_PlaySimple(sound, 1.0f, 0);
    Audio_PauseSound(a);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
    // One paused voice is enough for the sound to count as paused: a is paused while b still runs.
    EXPECT_TRUE(Audio_IsPaused(sound));
    EXPECT_TRUE(Audio_IsPlaying(a)) << "a paused voice still counts as playing";
    Audio_PauseAll();
    EXPECT_TRUE(Audio_IsPaused(b));
    Audio_ResumeSound(sound);
    // After a resume by sound id neither a nor b may be paused, since a single one left would make
    // this true.
    EXPECT_FALSE(Audio_IsPaused(sound));
    EXPECT_EQ(SourceState(Audio_FindVoice(a)), AL_PLAYING);
}

TEST_F(VoiceTest, PitchIsClamped) {
    const struct {
        float asked, used;
    } cases[] = {{0.0f, 0.0039f}, {-3.0f, 0.0039f}, {1000.0f, 256.0f}, {256.0f, 256.0f}, {1.5f, 1.5f}};
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    CSoundVoice* voice = Audio_FindVoice(id);
    for (const auto& c : cases) {
        Audio_SetPitch(sound, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetPitch(sound), c.used) << c.asked;
        EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), c.used) << c.asked;
        // The source takes whichever pitch was set last, not a product as it does for gains. In
        // the last row 1.5 is set through the sound and then through the voice, and the source
        // must read 1.5, not 2.25.
        Audio_SetPitch(id, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetPitch(id), c.used) << c.asked;
        EXPECT_FLOAT_EQ(SourceFloat(voice, AL_PITCH), c.used) << c.asked;
    }
    // Nothing found: pitch 1.
    EXPECT_FLOAT_EQ(Audio_GetPitch(id + 1), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetPitch(99999), 1.0f);
}

TEST_F(VoiceTest, ChannelCounts) {
    // The sources are not simply the number asked for: 5 gives 6, 6 gives 8 and 7 gives 10, which
    // is 2n - 4. Small and negative requests end at 4, and 128 gives 128.
    const struct {
        int32_t asked, sources;
    } cases[] = {{5, 6}, {1, 4}, {4, 4}, {6, 8}, {7, 10}, {-3, 4}, {128, 128}};
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    for (const auto& c : cases) {
        // All plays have the same priority, so a full table would refuse this one. Four sources
        // are just enough: one voice is left after the {1, 4} row, {4, 4} adds two, and the first
        // play of {6, 8} is the fourth.
        const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
        const int32_t before = Audio_SourceCount();
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_SourceCount(), c.sources) << c.asked;
        EXPECT_EQ(Audio_VoiceLimit(), c.sources) << c.asked;
        // A changed count drops the voices. The {4, 4} row follows a row that already ended at 4,
        // so there nothing changes and the checks for an empty table do not apply.
        if (c.sources != before) {
            EXPECT_EQ(Audio_VoiceCount(), 0) << c.asked;
            EXPECT_EQ(Audio_FindVoice(id), nullptr) << c.asked;
        }
        // Ids keep growing across the change.
        EXPECT_EQ(Audio_PlaySimple(sound, 1.0f, 0), id + 1) << c.asked;
    }
}

// An Ogg voice waits for its channel to let it go, so an immediate stop leaves it on its emitter; the
// channel-count change frees the record all the same, and the emitter must not keep it.
TEST_F(VoiceTest, ChannelCountChangeLeavesNoVoiceOnAnEmitter) {
    const std::vector<uint8_t> bytes = ogg_test::ReadData("tone_mono_44100_1s.ogg");
    auto* compressed = new CSoundAsset(ogg_test::MemorySound(bytes));
    Audio_SoundTables().bufferSounds.push_back(compressed);
    // A buffer sound's id is its index in the table plus kSoundIdBufferSounds, and the asset just
    // appended has the last index.
    const int32_t sound = kSoundIdBufferSounds + static_cast<int32_t>(Audio_SoundTables().bufferSounds.size()) - 1;
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t id = Audio_PlaySoundOnEmitter(emitter, sound, 0, 1.0f);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Audio_FindVoice(id)->ogg);
    Audio_SetChannelCount(8);
    for (CSoundVoice* voice : Audio_GetEmitter(emitter)->voices) EXPECT_EQ(voice, nullptr);
    Audio_Tick(); // walks the emitter's list
    // The asset stays in the table after this body ends, so the pointer to the Ogg data is cleared
    // to keep it out of the fixture's teardown.
    compressed->compressedData = nullptr;
}

// A sound fade of 1000 ms: halfway at 500 ms, the target exactly at the first tick after the end.
TEST_F(VoiceTest, SoundAndVoiceFadesFollowTheClock) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 1);
    CSoundVoice* voice = Audio_FindVoice(id);
    // The clock counts microseconds, so a fade of 1000 ms set now ends at 3000000.
    now = 2000000;
    Audio_SetGain(sound, 0.0f, 1000);
    EXPECT_FLOAT_EQ(Audio_GetGain(sound), 1.0f) << "a fade starts at the next tick";
    // At exactly 3000000 the gain is already 0 but the fade still counts as running; it is closed,
    // with fadeEndTime back at 0, by the first tick strictly after the end.
    const struct {
        int64_t at;
        float gain;
        bool fading;
    } steps[] = {{2000000, 1.0f, true}, {2500000, 0.5f, true}, {2750000, 0.25f, true},
                 {3000000, 0.0f, true}, {3000001, 0.0f, false}};
    for (const auto& s : steps) {
        now = s.at;
        Audio_Tick();
        EXPECT_FLOAT_EQ(Sound(sound)->gain, s.gain) << s.at;
        EXPECT_EQ(Sound(sound)->fadeEndTime != 0, s.fading) << s.at;
        EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), s.gain) << s.at;
    }

    // The voice's own fade multiplies with the sound's gain.
    Audio_SetGain(sound, 0.5f, 0);
    Audio_SetGain(id, 0.0f, 1000); // from 1 at 3000001
    // Halfway through its 1000 ms the voice's own gain is 0.5. Audio_GetGain on the voice id
    // reports just that factor, while the source gets it times the sound's 0.5, which is 0.25.
    now = 3500001;
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGain(id), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.25f);
    // A negative time puts the end in the past: the next tick sets the target.
    Audio_SetGain(id, 0.8f, -5);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGain(id), 0.8f);
    EXPECT_EQ(voice->fadeEndTime, 0);
}

TEST_F(VoiceTest, ImmediateGainSendsOnlyAChange) {
    const int32_t sound = AddSound(0.5f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    CSoundVoice* voice = Audio_FindVoice(id);
    // Writes to the source behind the engine's back. If the next call sent the unchanged gain
    // again, the marker 0.125 would be overwritten with 0.5.
    alSourcef(Audio_SourceId(voice->sourceIndex), AL_GAIN, 0.125f);
    Audio_SetGain(sound, 0.5f, 0); // the same gain, no fade running: nothing is sent
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.125f);
    Audio_SetGain(sound, 0.75f, 0);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.75f);
    // The voice's 0.5 times the sound's 0.75 gives 0.375.
    Audio_SetGain(id, 0.5f, 0);
    EXPECT_FLOAT_EQ(SourceFloat(voice, AL_GAIN), 0.375f);
    // A negative gain is raised to 0.
    Audio_SetGain(sound, -2.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(sound), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetGain(id + 1), 0.0f) << "nothing found";
}

TEST_F(VoiceTest, PlayQueueKeepsItsVoiceAndIsNotRestartedWhilePlaying) {
    auto* queue = new CSoundAsset();
    queue->isQueue = true;
    Audio_SoundTables().queues.push_back(queue);
    // This is the id of the first queue, so the queue table must have been empty before the push
    // above.
    const int32_t queueId = kSoundIdQueues;
    const int32_t buffer = AddSound(1.0f, 1.0f, 0, 48000);
    // The voice is taken for the queue before anything plays, and a buffer is put straight on its
    // source. The later play has to find this voice by the queue's id instead of taking a new one.
    CSoundVoice* voice = Audio_AllocVoice(queueId, 1.0f);
    ASSERT_NE(voice, nullptr);
    const ALuint mixerBuffer = static_cast<ALuint>(Sound(buffer)->mixerBuffer);
    alSourceQueueBuffers(Audio_SourceId(voice->sourceIndex), 1, &mixerBuffer);
    const int32_t id = Audio_PlaySimple(queueId, 1.0f, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Audio_FindVoice(id), voice) << "the queue plays on the voice it was given";
    EXPECT_EQ(SourceState(voice), AL_PLAYING);
    const int32_t next = Audio_NextVoiceId();
    EXPECT_EQ(Audio_PlaySimple(queueId, 1.0f, 0), -1);
    // A voice of a queue with buffers still queued is never handed to another sound.
    Audio_StopAll(true);
    alSourceQueueBuffers(Audio_SourceId(voice->sourceIndex), 1, &mixerBuffer);
    const int32_t other = Audio_PlaySimple(buffer, 1.0f, 0);
    EXPECT_NE(Audio_FindVoice(other), voice);
    (void)next;
}

TEST_F(VoiceTest, ListenerMaskOfAVoice) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    // A voice takes the mask that is set when it is played, so this has to come before the play.
    Audio_SetListenerMask(6);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 6);
    Audio_SetVoiceListenerMask(id, 3);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 3);
    EXPECT_EQ(SourceRecord(Audio_SourceId(Audio_FindVoice(id)->sourceIndex))->listenerMask, 3u);
    Audio_SetVoiceListenerMask(sound, 9); // sound ids are ignored
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 3);
    // Asked about a sound id, the getter answers 1, which is neither the voice's 3 nor the 9 just
    // passed in.
    EXPECT_EQ(Audio_GetVoiceListenerMask(sound), 1);
}

TEST_F(VoiceTest, TrackPositionOfPlainSounds) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000); // one second
    // The position is checked against the sound's length, so the length is set by hand to make 2.0
    // count as beyond the end.
    Sound(sound)->length = 1.0f;
    Audio_SetTrackPos(sound, 0.25f);
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(sound), 0.25);
    Audio_SetTrackPos(sound, 2.0f); // beyond the length: kept as it was
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(sound), 0.25);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.25, 1e-4) << "a play starts at the sound's start position";
    // With a voice id the position moves that running voice; with the sound id above it was stored
    // as the start for later plays.
    Audio_SetTrackPos(id, 0.5f);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.5, 1e-4);
    ConsoleCapture console;
    Audio_SetTrackPos(kSoundIdQueues, 0.5f);
    EXPECT_EQ(console.Text(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

TEST_F(VoiceTest, NoAudioLeavesEverythingAlone) {
    const int32_t sound = AddSound(1.0f, 1.0f, 0, 48000);
    const int32_t id = Audio_PlaySimple(sound, 1.0f, 0);
    // Leaves a fade pending before audio goes off. The clock then moves on, so a tick that still
    // did its work would change the sound's gain from 1.
    Audio_SetGain(sound, 0.0f, 1000);
    g_Settings.audioOff = true;
    now = 5000000;
    Audio_Tick();
    Audio_StopSound(id);
    Audio_StopAll(true);
    Audio_SetPitch(id, 2.0f);
    // While audio is off the query answers false although the voice is still alive. Switching it
    // back on shows that the stops, the pitch change and the tick had no effect.
    EXPECT_FALSE(Audio_IsPlaying(id));
    g_Settings.audioOff = false;
    EXPECT_TRUE(Audio_IsPlaying(id));
    EXPECT_FLOAT_EQ(Audio_GetGain(sound), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetPitch(id), 1.0f);
}

} // namespace
