// A device and a current context for the mixing library's tests, and a console capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/alc_device.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"

// A fresh context on a plain device (stereo float at 48,000 Hz unless a test changes the format and
// sets the speakers up again). The mixer's clock reads fakeNow.
class AudioTest : public ::testing::Test {
protected:
    static inline int64_t fakeNow = 0;
    static int64_t FakeClock() { return fakeNow; }

    void SetUp() override {
        fakeNow = 0;
        Mixer_SetClock(&FakeClock);
        PLAL_SetAudioTickTime(0);
        device.format = AL_FORMAT_STEREO_FLOAT32;
        Mixer_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        alGetError();
        // A pass with no sources leaves the last mix time at the fake clock's 0.
        float none[2];
        Mixer_MixSources(&device, none, 1);
    }

    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
        Mixer_SetClock(nullptr);
    }

    void UseFormat(ALenum format) {
        device.format = format;
        Mixer_SetupSpeakers(&device);
    }

    ALuint NewSource() {
        ALuint name = 0;
        alGenSources(1, &name);
        return name;
    }

    // A buffer over data the test keeps alive.
    ALuint NewBuffer(ALenum format, const void* data, int32_t bytes, int32_t frequency) {
        ALuint name = 0;
        alGenBuffers(1, &name);
        alBufferData(name, format, data, bytes, frequency);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return name;
    }

    PLALSource* SourceRecord(ALuint name) {
        for (PLALSource* s = context->sourceHead; s; s = s->next)
            if (s->name == name) return s;
        return nullptr;
    }

    // Mixes one block into a float vector (device channels x frames).
    std::vector<float> MixFloat(int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * device.channelCount, -99.0f);
        Mixer_MixSources(&device, out.data(), frames);
        return out;
    }

    ALCdevice_struct device;
    PLALContext* context = nullptr;
};

// Collects what is printed on the debug console while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : m_saved(DebugConsole) { DebugConsole = &m_console; }
    ~ConsoleCapture() { DebugConsole = m_saved; }
    std::string Text() const { return m_console.text; }

private:
    tagIConsole* m_saved;
    TErrStreamConsole m_console;
};
