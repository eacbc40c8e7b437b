// M-ORB's sounds end to end: the data file the build writes carries sounds 0-13, start-up opens the
// output on SDL's dummy driver and prepares them, and audio_play_sound plays each one. The mixer's
// output is read by mixing extra blocks beside the device's own thread: the chip sound 6 is heard,
// sound 0 is silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/audio/alc_device.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/rvalue.h"
#include "engine/library/audio_builtins.h"
#include "game/game_start.h"
#include "tests/support/environment_scope.h"
#include "tests/support/morb_game.h"

namespace {

// Takes the game's sounds from the data file to mixed samples, calling the audio built-ins by
// name. SetUp leaves a started game, prepared assets and an open context, which Loudest and
// TearDown reach through the shared field. CallReal turns plain numbers into script values and the
// result back into a number, while Loudest pulls blocks through the mixer and gives their peak.
// The test stops all voices before each measurement, so a peak belongs to the one sound just
// started.
class MorbSoundsPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything opens the output, so the test needs no sound card.
        environment.Set("SDL_AUDIODRIVER", "dummy");
        g_Settings.audioOff = false;
        std::string error;
        ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
        ASSERT_TRUE(Audio_Init());
        ASSERT_TRUE(Audio_PrepareAll());
        context = ALCcontext_Get();
        ASSERT_NE(context, nullptr) << "the output opened";
    }

    void TearDown() override {
        Audio_Shutdown();
        AudioGroup_FreeAll(); // the groups' item lists point at the assets
        Audio_FreeAssets();
        Audio_SetEnabled(false);
        // TearDown also runs after a failed assertion in SetUp, when the context may still be
        // null.
        if (context != nullptr) {
            ALCdevice_struct* device = context->device;
            alcCloseDevice(device);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        MorbGame_Free();
    }

    static double CallReal(const char* name, std::vector<double> numbers) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // Sized once up front: the pointers taken below would dangle if this vector grew.
        std::vector<RValue> values(numbers.size());
        std::vector<RValue*> pointers;
        for (size_t i = 0; i < numbers.size(); ++i) {
            RValue_SetReal(&values[i], numbers[i]);
            pointers.push_back(&values[i]);
        }
        RValue result;
        Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(pointers.size()), id, pointers.data());
        // A result that is not a real becomes a negative number, which fails the test's equal-to-1
        // and above-0 checks. It is read before the value is freed.
        const double real = result.Kind() == VALUE_REAL ? result.real : -12345.0;
        result.Free();
        return real;
    }

    // The loudest sample of a few blocks mixed (and advanced) beside the device's thread.
    float Loudest() {
        ALCdevice_struct* device = context->device;
        constexpr int32_t kFrames = 1024;
        // With two channels this holds 4096 floats, of which the loop below reads at most the
        // first 2048.
        std::vector<float> block(static_cast<size_t>(kFrames) * device->channelCount * 2);
        float loudest = 0.0f;
        for (int b = 0; b < 8; ++b) {
            Mixer_MixSources(device, block.data(), kFrames);
            Mixer_AdvanceSources(device, kFrames);
            const int bytes = PLAL_FormatBytesPerSample(device->format);
            const size_t samples = static_cast<size_t>(kFrames) * device->channelCount;
            for (size_t i = 0; i < samples; ++i) {
                // Two-byte samples are scaled to the float range, so 16384 counts as 0.5 and
                // -32768 as -1; other formats are read as floats.
                const float v = bytes == 2 ? reinterpret_cast<const int16_t*>(block.data())[i] / 32768.0f
                                           : block[i];
                loudest = std::max(loudest, std::fabs(v));
            }
        }
        return loudest;
    }

    EnvironmentScope environment;
    PLALContext* context = nullptr;
};

TEST_F(MorbSoundsPlayTest, EverySoundPlaysAndOnlySoundZeroIsSilent) {
    ASSERT_EQ(Audio_GetSoundCount(), 14);
    EXPECT_EQ(Audio_IsEnabled(), 1) << "the data file switches audio on";
    for (int32_t sound = 0; sound < 14; ++sound) {
        SCOPED_TRACE(Audio_GetSoundName(sound));
        ASSERT_NE(Audio_GetSound(sound), nullptr);
        EXPECT_GT(Audio_GetSound(sound)->mixerBuffer, 0) << "prepared for the mixer";
        const double voice = CallReal("audio_play_sound", {static_cast<double>(sound), 1, 0});
        EXPECT_GE(voice, kFirstVoiceId);
        EXPECT_EQ(CallReal("audio_is_playing", {voice}), 1.0);
        EXPECT_GT(CallReal("audio_sound_length", {static_cast<double>(sound)}), 0.0);
    }
    // The loop above starts fourteen voices and stops none, and one still sounding would add to
    // the next peak.
    Audio_StopAll(true);

    // The last argument asks for looping, so the sound cannot run out while the device's thread
    // and Loudest both advance it.
    const double beep = CallReal("audio_play_sound", {6, 1, 1});
    ASSERT_GE(beep, kFirstVoiceId);
    EXPECT_GT(Loudest(), 0.01f) << "sound 6 is heard";
    Audio_StopAll(true);

    const double empty = CallReal("audio_play_sound", {0, 1, 1});
    ASSERT_GE(empty, kFirstVoiceId);
    // Shows that the zero peak comes from a voice that is playing, not from one that never
    // started.
    EXPECT_EQ(CallReal("audio_is_playing", {empty}), 1.0);
    EXPECT_EQ(Loudest(), 0.0f) << "sound 0 is silence";
}

} // namespace
