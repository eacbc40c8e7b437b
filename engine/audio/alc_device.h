// ALCdevice_struct: the base of the mixing library's devices (output and capture).
//
// The base holds what every device has and what the mixer reads or builds: the output format,
// frequency, block size, listener mask, channel count, the speaker map and the panning table
// (Mixer_SetupSpeakers builds the last three), and the device's worker thread object. Every virtual
// operation of the base does nothing (CapturedSamples answers 0); the concrete devices override the
// ones they need and start their mixing or recording thread on `thread`.
#pragma once

#include <cstdint>

#include "engine/audio/pl_openal.h"

class Thread;

// Speaker kinds of the speaker map and the panning table's columns.
enum PLALSpeaker : int32_t {
    kSpeakerFrontLeft = 0,
    kSpeakerFrontRight = 1,
    kSpeakerFrontCenter = 2,
    kSpeakerLowFrequency = 3,
    kSpeakerBackLeft = 4,
    kSpeakerBackRight = 5,
    kSpeakerBackCenter = 6,
    kSpeakerSideLeft = 7,
    kSpeakerSideRight = 8,
};
inline constexpr int kSpeakerKinds = 9;
inline constexpr int kPanningRows = 512;

struct ALCdevice_struct {
    // Sets the fields below to their start values and creates the thread object (not started).
    ALCdevice_struct();
    // Frees the thread object (a thread still running is asked to stop and joined first). Derived
    // devices stop their thread before their own state goes.
    virtual ~ALCdevice_struct();

    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void OpenPlayback(const char* name) {}
    virtual void StopPlayback() {}
    virtual void StartPlayback() {}
    virtual void StartMixing() {}
    virtual void StopMixing() {}
    virtual void Reserved6() {}
    virtual void Reserved7() {}
    virtual void OpenCapture(int32_t rate, int32_t bufferSamples) {}
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual void ReadCaptured(void* buffer, int32_t samples) {}
    virtual int32_t CapturedSamples() { return 0; }

    int32_t format = AL_FORMAT_STEREO16; // output sample format (format table in pl_openal.h)
    uint32_t frequency = 48000;          // Hz
    uint32_t updateSize = 1600;          // frames per block of the null device
    uint32_t listenerMask = 1;           // sources sharing a bit with it are mixed into this device
    int32_t channelCount = 2;            // output channels
    // After Mixer_SetupSpeakers: the speaker kind of each output channel, in channel order.
    int32_t speakerMap[kSpeakerKinds] = {};
    // Row r: the direction at Mixer_PanAngle(r); column k: the gain of speaker kind k.
    float panningTable[kPanningRows][kSpeakerKinds] = {};
    Thread* thread = nullptr; // the device's worker thread
};

// Defined with the concrete devices: opens the default output device (falling back to the null
// device), and stops and deletes a device.
ALCdevice_struct* alcOpenDevice_Default();
bool alcCloseDevice(ALCdevice_struct* device);
