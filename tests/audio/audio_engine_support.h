// A started audio engine over a current mixing context that the test drives by hand: sources made,
// audio enabled, the audio clock reading `now`, and sounds made from PCM held by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "tests/audio/audio_test_support.h"

class AudioEngineTest : public AudioTest {
protected:
    static inline int64_t now = 0;
    static int64_t Clock() { return now; }

    // Sources made at start (the engine's own start makes 128).
    virtual int32_t StartSources() const { return kAudioStartSources; }

    void SetUp() override {
        AudioTest::SetUp();
        now = 0;
        g_Settings.audioOff = false;
        Audio_SetEnabled(true);
        Audio_SetClock(&Clock);
        Audio_SetListenerMask(1);
        Audio_SetFalloffModel(0);
        Audio_CreateListener();
        Audio_Ogg().SetManualRounds(true); // Ogg pools start without their threads
        Audio_CreateSources(StartSources());
        alGetError();
    }

    void TearDown() override {
        Audio_Shutdown();
        Audio_Ogg().SetManualRounds(false);
        for (std::vector<CSoundAsset*>* table : {&Audio_SoundTables().bufferSounds, &Audio_SoundTables().queues}) {
            for (CSoundAsset* sound : *table) {
                if (!sound) continue;
                sound->Free();
                delete sound;
            }
            table->clear();
        }
        Audio_SetEnabled(false);
        Audio_SetClock(nullptr);
        g_Settings.audioOff = false;
        AudioTest::TearDown();
    }

    // A sound of `frames` frames of 16-bit mono at 48,000 Hz (a constant level), kept in the buffer-sound
    // table; returns its id.
    int32_t AddSound(float gain = 1.0f, float pitch = 1.0f, int32_t group = 0, int32_t frames = 480) {
        auto samples = std::make_unique<std::vector<int16_t>>(static_cast<size_t>(frames), int16_t{8000});
        auto* sound = new CSoundAsset();
        sound->gain = gain;
        sound->pitch = pitch;
        sound->group = group;
        sound->mixerBuffer = static_cast<int32_t>(
            NewBuffer(AL_FORMAT_MONO16, samples->data(), frames * 2, static_cast<int32_t>(device.frequency)));
        m_samples.push_back(std::move(samples));
        std::vector<CSoundAsset*>& table = Audio_SoundTables().bufferSounds;
        table.push_back(sound);
        return kSoundIdBufferSounds + static_cast<int32_t>(table.size()) - 1;
    }

    CSoundAsset* Sound(int32_t id) { return Audio_FindSound(id); }

    ALint SourceState(const CSoundVoice* voice) {
        ALint state = 0;
        alGetSourcei(Audio_SourceId(voice->sourceIndex), AL_SOURCE_STATE, &state);
        return state;
    }
    float SourceFloat(const CSoundVoice* voice, ALenum parameter) {
        float value = 0.0f;
        alGetSourcef(Audio_SourceId(voice->sourceIndex), parameter, &value);
        return value;
    }
    ALint SourceInt(const CSoundVoice* voice, ALenum parameter) {
        ALint value = 0;
        alGetSourcei(Audio_SourceId(voice->sourceIndex), parameter, &value);
        return value;
    }
    // The record behind a voice id, whether or not the id still finds it.
    CSoundVoice* VoiceRecord(int32_t voiceId) {
        for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
            if (Audio_GetVoice(i)->voiceId == voiceId) return Audio_GetVoice(i);
        return nullptr;
    }
    // Mixes long enough for every short sound to reach its end.
    void MixToTheEnd() {
        MixFloat(4800);
        Mixer_AdvanceSources(&device, 4800);
    }

private:
    std::vector<std::unique_ptr<std::vector<int16_t>>> m_samples;
};
