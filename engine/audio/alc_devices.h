// The mixing library's concrete devices and its ALC entry points.
//
//   ALCdevice_sdl          plays the mixer's output through an SDL audio device: SDL's audio thread
//                          calls back for each block and the callback mixes exactly the frames asked.
//   ALCdevice_null         mixes on its own thread against the clock and discards the result, so that
//                          the audio engine keeps running when no output device can be opened. The
//                          thread sleeps until the next block is due, not in 1 ms polls, and a stop
//                          request wakes it.
//   ALCdevice_capture_sdl  records from a named SDL capture device into a ring buffer of 16-bit mono
//                          samples at 16,000 Hz.
//
// The output is opened once by alcOpenDevice_Default; when SDL gives no device it prints the
// fall-back message and answers a null device. Capture devices are listed by alcGetString and opened
// by name with alcCaptureOpenDevice.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/audio/alc_device.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/ring_buffer.h"

inline constexpr ALenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
inline constexpr ALenum ALC_CAPTURE_SAMPLES = 0x312;
inline constexpr ALenum ALC_DEVICE_SPECIFIER = 0x1005;

// Bytes of the capture device list: NUL-terminated names one after the other, ending with an empty one.
inline constexpr int32_t kCaptureDeviceListBytes = 1024;
// The capture device's packet buffer (2,048 f32) and conversion buffer (2,048 s16).
inline constexpr int32_t kCapturePacketBytes = 8192;
inline constexpr int32_t kCaptureConvertedSamples = 2048;
// Rate of the captured samples.
inline constexpr int32_t kCaptureRate = 16000;

// The mixing-library format of an output with the given sample type and channel count: float gives
// 2: 0x10011, 4: 0x1206, 6: 0x120C, 7: 0x120F, 8: 0x1212, else 0x10010; 16-bit integer 2: 0x1103,
// 4: 0x1205, 6: 0x120B, 7: 0x120E, 8: 0x1211, else 0x1101; 8-bit integer 2: 0x1102, 4: 0x1204,
// 6: 0x120A, 7: 0x120D, 8: 0x1210, else 0x1100. Other integer sizes count as float.
ALenum ALCdevice_FormatFromWave(bool isFloat, int32_t bitsPerSample, int32_t channels);

// Null device pacing: the whole blocks of `updateSize` frames due at `now` (microseconds) since
// *base; *base advances by updateSize x 1,000,000 / frequency (integer division) for each.
uint32_t ALCdevice_NullBlocksDue(int64_t* base, int64_t now, uint32_t frequency, uint32_t updateSize);
// Null device pacing: microseconds from `now` until ALCdevice_NullBlocksDue next gives a block (0 when
// one is due already). Without a rate or a block size no block ever comes: 1,000, a millisecond poll.
int64_t ALCdevice_NullWaitMicroseconds(int64_t base, int64_t now, uint32_t frequency, uint32_t updateSize);

class ALCdevice_null : public ALCdevice_struct {
public:
    ALCdevice_null() = default;
    ~ALCdevice_null() override;

    void StartMixing() override;
    void StopMixing() override;

    // The thread's steps, callable directly with a fake clock: BeginMixing allocates the block
    // buffer and sets the base time; MixDue mixes and advances every block due at `now` and answers
    // how many it mixed.
    void BeginMixing(int64_t now);
    uint32_t MixDue(int64_t now);
    // The last mixed block (bytes per sample x channels x update size bytes); null before BeginMixing.
    const uint8_t* MixBuffer() const { return m_mixBuffer; }
    int64_t Base() const { return m_base; }

private:
    static uint32_t ThreadMain(Thread* thread);
    // Asks the thread to stop and wakes it from its wait between blocks.
    void RequestStopAndWake();

    uint8_t* m_mixBuffer = nullptr;
    int64_t m_base = 0;
    std::mutex m_wakeLock;             // pairs the stop request with the thread's wait
    std::condition_variable m_wake;    // signalled by RequestStopAndWake
};

class ALCdevice_sdl : public ALCdevice_struct {
public:
    ALCdevice_sdl() = default;
    ~ALCdevice_sdl() override;

    // Opens SDL's default output device asking for 48,000 Hz stereo 16-bit and takes the rate,
    // channel count and sample type SDL gives (16-bit or float; anything else is converted by SDL).
    // The device starts paused. A failure leaves the device closed and Opened() false.
    void OpenPlayback(const char* name) override;
    void StartMixing() override;
    void StopMixing() override;

    bool Opened() const { return m_device != 0; }

private:
    static void Callback(void* self, uint8_t* stream, int length);

    uint32_t m_device = 0;
    bool m_subsystemStarted = false;
};

// Converts one captured packet of `frames` frames to 16,000 Hz s16 mono, by (channels, bits): (1, 16)
// copies; (1, 32) and (2, 32) take float samples at the 14-bit fixed-point step
// truncate(rate / 16,000 x 16,384), without interpolation, stereo averaged. Answers the samples
// written into `out` (at most kCaptureConvertedSamples; a packet that would give more gives 0), or
// -1 for a format it does not handle.
int32_t ALCdevice_ConvertCapturePacket(const uint8_t* packet, int32_t frames, int32_t channels, int32_t bits,
                                       int32_t rate, int16_t* out);

class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    // `name`: the SDL capture device's name.
    explicit ALCdevice_capture_sdl(const char* name);
    ~ALCdevice_capture_sdl() override;

    void OpenCapture(int32_t rate, int32_t bufferSamples) override;
    void CloseCapture() override;
    void StartCapture() override;
    void StopCapture() override;
    void ReadCaptured(void* buffer, int32_t samples) override;
    int32_t CapturedSamples() override;

    bool Opened() const { return m_device != 0; }

    // One packet as the recording callback handles it: copied (at most kCapturePacketBytes at a time,
    // whole frames) or zeroed while not capturing, converted and written to the ring.
    void TakePacket(const uint8_t* data, int32_t bytes);

    RingBuffer* ring = nullptr;
    int32_t captureRate = kCaptureRate;
    int32_t channels = 1;
    int32_t bitsPerSample = 32;
    std::atomic<uint8_t> capturing{0};

private:
    static void Callback(void* self, uint8_t* stream, int length);

    char* m_name = nullptr;
    uint32_t m_device = 0;
    bool m_subsystemStarted = false;
    alignas(4) uint8_t m_packet[kCapturePacketBytes] = {};
    int16_t m_converted[kCaptureConvertedSamples] = {};
};

// Fills the capture device list from `count` names (null names are skipped): each name and its NUL
// one after the other, then the empty name. A name that would reach the end of the list prints
// "out of space for device string %d\n" (its index) and ends the list there.
void ALCdevice_BuildDeviceList(char* list, const char* const* names, int32_t count);

// ALC entry points.
const char* alcGetString(ALCdevice_struct* device, ALenum parameter);
void alcGetIntegerv(ALCdevice_struct* device, ALenum parameter, int32_t size, int32_t* out);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, ALenum format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
// Stops and closes the capture; the device record stays for its owner to delete.
bool alcCaptureCloseDevice(ALCdevice_struct* device);
