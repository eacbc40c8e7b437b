// A running audio engine for the tests of buffer sounds, play queues and streams: a mixer context on
// a plain device (stereo float, 48,000 Hz), eight sources with their voices, audio enabled, the audio
// clock on a fake time, the events the engine posts recorded, and a fresh folder for files (see
// SaveAreaFixture). Everything made is freed at the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/alc_device.h"
#include "engine/audio/audio_buffer_sounds.h"
#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/settings.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/recording_console.h"

namespace runtime_sound {

struct PostedEvent {
    int32_t kind;
    std::vector<std::pair<std::string, double>> fields;
    int32_t buffer;
};

inline std::vector<PostedEvent>& Events() {
    static std::vector<PostedEvent> events;
    return events;
}

inline void RecordEvent(int32_t kind, const AudioEventField* fields, int32_t count, int32_t buffer) {
    PostedEvent event{kind, {}, buffer};
    for (int32_t i = 0; i < count; ++i) event.fields.emplace_back(fields[i].key, fields[i].real);
    Events().push_back(event);
}

class RuntimeSoundTest : public SaveAreaFixture {
protected:
    static inline int64_t fakeNow = 0;
    static int64_t FakeClock() { return fakeNow; }

    void SetUp() override {
        SaveAreaFixture::SetUp();
        fakeNow = 0;
        Mixer_SetClock(&FakeClock);
        Audio_SetClock(&FakeClock);
        PLAL_SetAudioTickTime(0);
        device.format = AL_FORMAT_STEREO_FLOAT32;
        Mixer_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        alGetError();
        Events().clear();
        Audio_SetEventPoster(RecordEvent);
        g_Settings.audioOff = false;
        Audio_SetEnabled(true);
        Audio_SetListenerMask(1);
        Audio_InstallRuntimeSoundHooks();
        Audio_CreateSources(8);
    }

    void TearDown() override {
        Audio_FreeRuntimeSounds();
        Audio_FreeSources();
        Audio_SetEnabled(false);
        Audio_SetEventPoster(nullptr);
        Buffer_FreeAll();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
        Mixer_SetClock(nullptr);
        Audio_SetClock(nullptr);
        SaveAreaFixture::TearDown();
    }

    // A byte buffer of `bytes` used bytes: 0, 1, 2, ... (mod 256).
    static int32_t MakeBuffer(int32_t bytes, int32_t size = -1) {
        const int32_t index = Buffer_Create(size < 0 ? bytes : size, 0, 1);
        IBuffer* buffer = Buffer_Get(index);
        for (int32_t i = 0; i < bytes; ++i) buffer->data[i] = static_cast<uint8_t>(i);
        buffer->usedSize = bytes;
        return index;
    }

    PLALBuffer* MixerBuffer(int32_t name) {
        for (PLALBuffer* b = context->bufferHead; b; b = b->next)
            if (b->name == static_cast<uint32_t>(name)) return b;
        return nullptr;
    }

    PLALSource* Source(uint32_t name) {
        for (PLALSource* s = context->sourceHead; s; s = s->next)
            if (s->name == name) return s;
        return nullptr;
    }

    // Mixes one block of `frames` frames as the device thread does, and answers it.
    std::vector<float> Mix(int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * device.channelCount);
        Mixer_MixSources(&device, out.data(), frames);
        Mixer_AdvanceSources(&device, frames);
        return out;
    }

    bool Logged(const std::string& text) const {
        const auto& pieces = console.pieces;
        return std::find(pieces.begin(), pieces.end(), text) != pieces.end();
    }

    CapturingConsole console;
    ALCdevice_struct device;
    PLALContext* context = nullptr;
};

} // namespace runtime_sound
