// Voices and the audio tick on the main thread while the device thread mixes and the Ogg workers
// decode (run under ThreadSanitizer too). Waits only guard against a hang; nothing depends on how
// long a step takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/alc_devices.h"
#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "tests/audio/ogg_test_support.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"

namespace {

// The engine's voices over a context on the started null device.
class VoiceThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Settings.audioOff = false;
        Audio_SetEnabled(true);
        device = new ALCdevice_null();
        Mixer_SetupSpeakers(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        alGetError();
        device->StartPlayback();
        device->StartMixing();
        Audio_CreateListener();
        Audio_CreateSources(16);
    }
    void TearDown() override {
        Audio_Shutdown(); // joins the Ogg workers
        alcCloseDevice(device);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
        for (CSoundAsset*& sound : Audio_SoundTables().bufferSounds) {
            sound->compressedData = nullptr;
            sound->Free();
            delete sound;
        }
        Audio_SoundTables().bufferSounds.clear();
        Audio_SetEnabled(false);
    }

    int32_t AddOgg(const std::vector<uint8_t>& bytes) {
        Audio_SoundTables().bufferSounds.push_back(new CSoundAsset(ogg_test::MemorySound(bytes)));
        return kSoundIdBufferSounds + static_cast<int32_t>(Audio_SoundTables().bufferSounds.size()) - 1;
    }

    CapturingConsole console;
    ALCdevice_null* device = nullptr;
    PLALContext* context = nullptr;
};

TEST_F(VoiceThreadsTest, OggVoicesPlayFadeStopAndAreReleasedByTheTick) {
    const std::vector<uint8_t> shortBytes = ogg_test::ReadData("tone_mono_48000_short.ogg");
    const std::vector<uint8_t> longBytes = ogg_test::ReadData("tone_mono_44100_1s.ogg");
    const int32_t shortSound = AddOgg(shortBytes);
    const int32_t longSound = AddOgg(longBytes);
    const int32_t emitter = Audio_CreateEmitter();

    const int32_t ended = Audio_PlaySimple(shortSound, 1.0f, 0);
    const int32_t looped = Audio_PlaySoundOnEmitter(emitter, longSound, 1, 1.0f);
    ASSERT_GE(ended, kFirstVoiceId);
    ASSERT_GE(looped, kFirstVoiceId);
    CSoundVoice* endedVoice = Audio_FindVoice(ended);
    Audio_SetGain(longSound, 0.25f, 50);

    // The short sound ends on its own while the looping one is steered.
    int32_t step = 0;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        Audio_Tick();
        Audio_EmitterSetPosition(emitter, static_cast<float>(step), 0.0f, 0.0f);
        if (++step % 2)
            Audio_PauseSound(looped);
        else
            Audio_ResumeSound(looped);
        Audio_GetTrackPos(looped);
        return !endedVoice->active;
    }));
    Audio_ResumeSound(looped);
    EXPECT_TRUE(Audio_IsPlaying(looped));
    EXPECT_FALSE(Audio_IsPlaying(ended));

    // A deferred stop of the looping one: muted at once, its channel told two ticks later, and the
    // voice released once the channel let it go.
    CSoundVoice* loopedVoice = Audio_FindVoice(looped);
    Audio_StopSound(looped);
    EXPECT_FALSE(Audio_IsPlaying(looped));
    EXPECT_TRUE(test_support::WaitUntil([&] {
        Audio_Tick();
        return !loopedVoice->active;
    }));
    for (const std::string& piece : console.Pieces())
        EXPECT_EQ(piece.find("): "), std::string::npos) << "a worker reported: " << piece;
}

} // namespace
