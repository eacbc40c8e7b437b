/*
 * Drives the mixer from an output device and records sound into a ring buffer. Whichever output is
 * opened, the same pair of calls does the work, Mixer_MixSources and then Mixer_AdvanceSources,
 * either on SDL's audio thread or on the null device's own thread. Rate, channel count and sample
 * format must be settled before mixing starts, because that other thread reads them. Capture runs
 * the opposite way: SDL's callback hands packets to TakePacket, which converts them and fills the
 * ring that ReadCaptured empties. The capture list ties two entry points together: alcGetString
 * fills it and alcCaptureOpenDevice accepts only names found in it.
 */
#include "engine/audio/alc_devices.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/thread.h"
#include "engine/core/ref_string.h"
#include "engine/platform/timing.h"

namespace {

// The capture device list of the last enumeration.
char s_deviceList[kCaptureDeviceListBytes] = {};

// These are the counts ALCdevice_FormatFromWave can tell apart. 3 or 5 channels would get its
// default code, the one a single channel gets, so OpenPlayback has to turn them down first.
bool IsPlayableChannelCount(int channels) {
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8;
}

}  // namespace

// The bit size matters only for integer samples. Stereo from AUDIO_S16SYS arrives as (false, 16,
// 2) and gives 0x1103; stereo from AUDIO_F32SYS arrives as (true, 32, 2), passes both integer
// tables and gives 0x10011.
ALenum ALCdevice_FormatFromWave(bool isFloat, int32_t bitsPerSample, int32_t channels) {
    if (!isFloat && bitsPerSample == 16) {
        switch (channels) {
            case 2: return 0x1103;
            case 4: return 0x1205;
            case 6: return 0x120B;
            case 7: return 0x120E;
            case 8: return 0x1211;
            default: return 0x1101;
        }
    }
    if (!isFloat && bitsPerSample == 8) {
        switch (channels) {
            case 2: return 0x1102;
            case 4: return 0x1204;
            case 6: return 0x120A;
            case 7: return 0x120D;
            case 8: return 0x1210;
            default: return 0x1100;
        }
    }
    switch (channels) {
        case 2: return 0x10011;
        case 4: return 0x1206;
        case 6: return 0x120C;
        case 7: return 0x120F;
        case 8: return 0x1212;
        default: return 0x10010;
    }
}

// ---- Null device ----------------------------------------------------------------------------------

uint32_t ALCdevice_NullBlocksDue(int64_t* base, int64_t now, uint32_t frequency, uint32_t updateSize) {
    // Both values are divisors below. The base stays where it was in this case.
    if (frequency == 0 || updateSize == 0) return 0;
    // Microseconds times Hz over 1,000,000 gives frames. At 48,000 Hz with 1,600-frame blocks,
    // 70,000 microseconds are 3,360 frames, so 2 blocks are due and the base moves by 2 x 33,333 =
    // 66,666; the remaining 3,334 microseconds count towards the next block.
    const int64_t due = (now - *base) * static_cast<int64_t>(frequency) / 1000000;
    // The signed comparison also catches a `now` earlier than the base, whose negative count must
    // not reach the unsigned division.
    if (due < static_cast<int64_t>(updateSize)) return 0;
    const uint64_t blocks = static_cast<uint64_t>(due) / updateSize;
    const uint64_t blockMicroseconds = uint64_t{updateSize} * 1000000u / frequency;
    *base += static_cast<int64_t>(blocks * blockMicroseconds);
    return static_cast<uint32_t>(blocks);
}

int64_t ALCdevice_NullWaitMicroseconds(int64_t base, int64_t now, uint32_t frequency, uint32_t updateSize) {
    if (frequency == 0 || updateSize == 0) return 1000;
    // A block is due once (now - base) x frequency / 1,000,000 reaches the block size, that is after
    // updateSize x 1,000,000 / frequency microseconds rounded up.
    const int64_t blockDue = (int64_t{updateSize} * 1000000 + frequency - 1) / frequency;
    // With 1,600 frames at 48,000 Hz, blockDue is 33,334: at 33,333 microseconds only 1,599 whole
    // frames have passed. A call 10,000 microseconds after the base therefore answers 23,334.
    const int64_t wait = blockDue - (now - base);
    return wait > 0 ? wait : 0;
}

// Only asks and wakes, without joining, so a block being mixed may still finish after this
// returns.
void ALCdevice_null::RequestStopAndWake() {
    if (thread == nullptr) return;
    thread->RequestStop();
    // Taking the lock orders the request before a wait that is about to begin: the thread either
    // sees it before waiting or is already waiting when notified.
    { std::lock_guard<std::mutex> lock(m_wakeLock); }
    m_wake.notify_all();
}

// The thread must be joined here and not left to the base destructor: by then the mix buffer, the
// lock and the condition variable it uses would already be gone.
ALCdevice_null::~ALCdevice_null() {
    if (thread != nullptr) {
        RequestStopAndWake();
        thread->Join();
    }
    if (m_mixBuffer != nullptr) MemoryManager_Free(m_mixBuffer);
}

// `this` travels as the thread's argument, from which ThreadMain gets the device back.
void ALCdevice_null::StartMixing() {
    if (thread != nullptr) thread->Start(ThreadMain, this, "ALCdevice_null thread", kThreadPriorityNormal);
}

void ALCdevice_null::StopMixing() {
    RequestStopAndWake();
}

// The buffer is sized once, from the format, channel count and update size of the first call.
// Later calls keep it and only restart the clock, so those fields must not grow afterwards.
void ALCdevice_null::BeginMixing(int64_t now) {
    if (m_mixBuffer == nullptr) {
        const size_t bytes = static_cast<size_t>(PLAL_FormatBytesPerSample(format)) *
                             static_cast<size_t>(std::max(channelCount, 1)) * updateSize;
        // Stereo at 2 bytes per sample and 1,600 frames takes 6,400 bytes. The minimum of 1 avoids
        // a request for zero bytes when the update size is 0.
        m_mixBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(std::max<size_t>(bytes, 1), __FILE__, __LINE__, true));
    }
    m_base = now;
}

// After a stall every missed block is mixed in one go, so the sources keep up with the clock:
// 100,000 microseconds at the start values give 4,800 frames, or 3 blocks. Each block overwrites
// the one before it.
uint32_t ALCdevice_null::MixDue(int64_t now) {
    const uint32_t blocks = ALCdevice_NullBlocksDue(&m_base, now, frequency, updateSize);
    for (uint32_t i = 0; i < blocks; ++i) {
        Mixer_MixSources(this, m_mixBuffer, static_cast<int32_t>(updateSize));
        Mixer_AdvanceSources(this, static_cast<int32_t>(updateSize));
    }
    return blocks;
}

uint32_t ALCdevice_null::ThreadMain(Thread* thread) {
    ALCdevice_null* device = static_cast<ALCdevice_null*>(thread->argument);
    device->BeginMixing(Timing_Time());
    // Serves as both the loop condition and the wait's predicate, so a spurious wake-up goes back
    // to waiting while a stop request ends both.
    const auto stopRequested = [thread] { return thread->stopRequested.load() != 0; };
    while (!stopRequested()) {
        device->MixDue(Timing_Time());
        // The clock is read again here so that the time spent mixing shortens the wait.
        const int64_t wait = ALCdevice_NullWaitMicroseconds(device->m_base, Timing_Time(), device->frequency,
                                                            device->updateSize);
        // Another block is already due; going round the loop still checks for a stop request
        // first.
        if (wait == 0) continue;
        std::unique_lock<std::mutex> lock(device->m_wakeLock);
        device->m_wake.wait_for(lock, std::chrono::microseconds(wait), stopRequested);
    }
    return 0;
}

// ---- SDL output device ----------------------------------------------------------------------------

ALCdevice_sdl::~ALCdevice_sdl() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);  // waits for the callback to end
    // SDL counts the starts of a subsystem, so this gives back only the start made by
    // OpenPlayback.
    if (m_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The name is ignored and the system's default device is used. Failures return without a message;
// the caller learns of them through Opened().
void ALCdevice_sdl::OpenPlayback(const char*) {
    if (m_device != 0) return;
    if (!m_subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        m_subsystemStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The allowed changes let SDL report the device's own rate, sample type and channel count in
    // `have` instead of converting to the requested ones.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                       SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    const bool usable = (have.format == AUDIO_S16SYS || have.format == AUDIO_F32SYS) &&
                        IsPlayableChannelCount(have.channels);
    if (m_device != 0 && !usable) {
        // A sample type or channel layout the mixer does not write: let SDL convert from stereo 16-bit.
        SDL_CloseAudioDevice(m_device);
        have = SDL_AudioSpec{};
        // Only the rate may differ this time, so `have` comes back as stereo 16-bit, which the
        // mixer can write.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (m_device == 0 || have.freq <= 0) {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        m_device = 0;
        return;
    }
    // The device is still paused here, so the callback cannot run before these three fields agree
    // with what SDL opened.
    frequency = static_cast<uint32_t>(have.freq);
    channelCount = have.channels;
    format = ALCdevice_FormatFromWave(have.format == AUDIO_F32SYS, SDL_AUDIO_BITSIZE(have.format), have.channels);
}

void ALCdevice_sdl::StartMixing() {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
}

// Pausing stops the callbacks but keeps the device open, so StartMixing can resume it.
void ALCdevice_sdl::StopMixing() {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

// SDL gives the length in bytes. For stereo 16-bit a frame is 4 bytes, so 4,096 bytes ask for
// 1,024 frames.
void ALCdevice_sdl::Callback(void* self, uint8_t* stream, int length) {
    ALCdevice_sdl* device = static_cast<ALCdevice_sdl*>(self);
    const int frameBytes = PLAL_FormatBytesPerSample(device->format) * std::max(device->channelCount, 1);
    const int frames = frameBytes > 0 ? length / frameBytes : 0;
    if (frames > 0) {
        Mixer_MixSources(device, stream, frames);
        Mixer_AdvanceSources(device, frames);
    }
    const int used = frames * frameBytes;
    // SDL plays whatever is left in the buffer, so bytes that do not make up a whole frame, or the
    // whole buffer when no frame fits, are set to zero, which is silence in both sample types
    // OpenPlayback accepts.
    if (used < length) std::memset(stream + used, 0, static_cast<size_t>(length - used));
}

// ---- Opening and closing the output ---------------------------------------------------------------

ALCdevice_struct* alcOpenDevice_Default() {
    // The steps build on each other: the speaker tables need the channel count found by
    // OpenPlayback, and they must be ready before StartMixing lets the callback run. The first
    // failing step skips the rest.
    ALCdevice_sdl* device = new ALCdevice_sdl();
    device->OpenPlayback("null");
    bool ok = alGetError() == AL_NO_ERROR && device->Opened();
    if (ok) {
        Mixer_SetupSpeakers(device);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->StartPlayback();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->StartMixing();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) return device;
    // Closes whatever SDL opened before the null device takes over.
    delete device;
    DebugConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    ALCdevice_null* fallback = new ALCdevice_null();
    fallback->OpenPlayback("null");
    // The null device keeps the base's start values, 48,000 Hz and stereo 16-bit, so the speaker
    // setup has a layout to work from.
    Mixer_SetupSpeakers(fallback);
    fallback->StartPlayback();
    fallback->StartMixing();
    return fallback;
}

// The pointer is invalid after a true answer. StopMixing may return while a null device's thread
// is still in a block; the virtual destructor does the waiting.
bool alcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return false;
    device->StopMixing();
    device->StopPlayback();
    delete device;
    return true;
}

// ---- Capture --------------------------------------------------------------------------------------

int32_t ALCdevice_ConvertCapturePacket(const uint8_t* packet, int32_t frames, int32_t channels, int32_t bits,
                                       int32_t rate, int16_t* out) {
    if (frames <= 0) return 0;
    if (channels == 1 && bits == 16) {
        if (frames > kCaptureConvertedSamples) return 0;
        std::memcpy(out, packet, static_cast<size_t>(frames) * 2);
        return frames;
    }
    if ((channels == 1 || channels == 2) && bits == 32) {
        const float* samples = reinterpret_cast<const float*>(packet);
        // The step counts input frames per output sample in 1/16,384ths. A rate of 48,000 gives
        // 49,152, exactly 3 frames, so 1,024 input frames yield 342 samples.
        uint32_t step = static_cast<uint32_t>(static_cast<float>(rate) / static_cast<float>(kCaptureRate) * 16384.0f);
        // A step of 0 would never move past the first frame.
        if (step == 0) step = 1;
        int32_t count = 0;
        uint64_t position = 0;
        while ((position >> 14) < static_cast<uint64_t>(frames)) {
            // Rates below 16,000 produce more samples than they take in: 2,048 frames at 8,000 Hz
            // would need 4,096. The answer 0 makes TakePacket write nothing, although `out` has
            // already been filled.
            if (count == kCaptureConvertedSamples) return 0;  // more than the conversion buffer: dropped
            const size_t frame = static_cast<size_t>(position >> 14);
            float value;
            if (channels == 1) {
                value = samples[frame] * 32767.0f;
            } else {
                value = (samples[frame * 2] * 32767.0f + samples[frame * 2 + 1] * 32767.0f) * 0.5f;
            }
            // Out-of-range input is clamped, so the conversion to s16 stays defined.
            if (!(value > -32768.0f)) value = -32768.0f;
            // NaN cannot get this far: the negated comparison above is true for it and turns it
            // into -32768.
            if (value > 32767.0f) value = 32767.0f;
            out[count++] = static_cast<int16_t>(value);
            position += step;
        }
        return count;
    }
    return -1;
}

// Keeps its own copy, since the name may point into the device list, which the next enumeration
// clears.
ALCdevice_capture_sdl::ALCdevice_capture_sdl(const char* name) {
    m_name = String_Duplicate(name != nullptr ? name : "");
}

// The capture is closed first because SDL's callback writes to the ring until the device is
// closed.
ALCdevice_capture_sdl::~ALCdevice_capture_sdl() {
    CloseCapture();
    delete ring;
    if (m_name != nullptr) MemoryManager_Free(m_name);
}

void ALCdevice_capture_sdl::OpenCapture(int32_t rate, int32_t bufferSamples) {
    if (m_device != 0) return;
    if (!m_subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            DebugConsole->Output("SDL audio could not start: %s\n", SDL_GetError());
            return;
        }
        m_subsystemStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // A change of sample type is not allowed, so samples arrive as 32-bit float; the rate and
    // channel count may differ and are left to the packet conversion.
    const uint32_t id = SDL_OpenAudioDevice(m_name, 1, &want, &have,
                                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        DebugConsole->Output("SDL_OpenAudioDevice failed for capture: %s\n", SDL_GetError());
        return;
    }
    captureRate = have.freq;
    channels = have.channels;
    bitsPerSample = SDL_AUDIO_BITSIZE(have.format);
    // The ring is sized in bytes, 2 per sample. The 32,000 samples asked for by
    // alcCaptureOpenDevice take 64,000 bytes, 2 seconds at 16,000 Hz.
    ring = new RingBuffer(static_cast<uint32_t>(std::max(bufferSamples, 0)) * 2);
    m_device = id;
    // The stream runs from here on, even before StartCapture. The format fields and the ring are
    // set first because TakePacket reads them on SDL's thread.
    SDL_PauseAudioDevice(m_device, 0);
}

// May be called again, as the destructor does after alcCaptureCloseDevice, because both guards are
// reset. The ring is kept, so samples already recorded can still be read.
void ALCdevice_capture_sdl::CloseCapture() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);  // stops the stream and waits for its thread
    m_device = 0;
    if (m_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystemStarted = false;
}

// Start and stop only flip a flag that SDL's thread reads; the stream itself keeps running. While
// the flag is 0, TakePacket goes on writing silence to the ring, so CapturedSamples can still
// grow.
void ALCdevice_capture_sdl::StartCapture() { capturing.store(1); }
void ALCdevice_capture_sdl::StopCapture() { capturing.store(0); }

void ALCdevice_capture_sdl::ReadCaptured(void* buffer, int32_t samples) {
    if (ring == nullptr || samples <= 0) return;
    ring->Read(buffer, static_cast<uint32_t>(samples) * 2);
}

int32_t ALCdevice_capture_sdl::CapturedSamples() {
    return ring != nullptr ? static_cast<int32_t>(ring->Available() / 2) : 0;
}

void ALCdevice_capture_sdl::TakePacket(const uint8_t* data, int32_t bytes) {
    const int32_t frameBytes = bitsPerSample / 8 * channels;
    // Zero would divide by zero below, and a frame larger than the packet buffer would make
    // packetFrames 0, so the loop would never end.
    if (frameBytes <= 0 || frameBytes > kCapturePacketBytes) return;
    const int32_t packetFrames = kCapturePacketBytes / frameBytes;
    // Trailing bytes that do not fill a frame are dropped. A mono float frame is 4 bytes, which
    // lets 2,048 frames into each packet; a stereo one is 8, which lets in 1,024.
    int32_t frames = bytes / frameBytes;
    while (frames > 0) {
        const int32_t n = std::min(frames, packetFrames);
        const size_t packetBytes = static_cast<size_t>(n) * static_cast<size_t>(frameBytes);
        // The flag is read for each packet, so a start or stop takes effect at a packet boundary.
        if (capturing.load() != 0) std::memcpy(m_packet, data, packetBytes);
        else std::memset(m_packet, 0, packetBytes);
        const int32_t count =
            ALCdevice_ConvertCapturePacket(m_packet, n, channels, bitsPerSample, captureRate, m_converted);
        // The format is the same for the whole buffer, so the remaining packets would fail too.
        if (count < 0) {
            DebugConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", channels, bitsPerSample);
            return;
        }
        if (ring != nullptr && count > 0) ring->Write(m_converted, static_cast<uint32_t>(count) * 2);
        data += packetBytes;
        frames -= n;
    }
}

void ALCdevice_capture_sdl::Callback(void* self, uint8_t* stream, int length) {
    static_cast<ALCdevice_capture_sdl*>(self)->TakePacket(stream, length);
}

// ---- ALC entry points -----------------------------------------------------------------------------

void ALCdevice_BuildDeviceList(char* list, const char* const* names, int32_t count) {
    std::memset(list, 0, kCaptureDeviceListBytes);
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) continue;
        const size_t length = std::strlen(names[i]);
        // Leaves room for the name, its NUL and the final empty name. In an empty list of 1,024
        // bytes the longest name that fits has 1,022 characters.
        if (static_cast<size_t>(offset) + length >= static_cast<size_t>(kCaptureDeviceListBytes) - 1) {
            DebugConsole->Output("out of space for device string %d\n", i);
            break;
        }
        std::memcpy(list + offset, names[i], length + 1);
        offset += static_cast<int32_t>(length) + 1;
    }
    list[offset] = '\0';
}

const char* alcGetString(ALCdevice_struct* device, ALenum parameter) {
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device != nullptr) {
            DebugConsole->Output("PLOpenAl alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        // Cleared before SDL is started, so a failure leaves an empty list and not the names of an
        // earlier call. Callers share this one buffer, and each new enumeration overwrites it.
        std::memset(s_deviceList, 0, sizeof s_deviceList);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            DebugConsole->Output("SDL audio could not start: %s\n", SDL_GetError());
            return s_deviceList;
        }
        // A negative count, SDL's answer when it cannot list the devices, skips the loop and gives
        // an empty list.
        const int count = SDL_GetNumAudioDevices(1);
        std::vector<const char*> names;
        for (int i = 0; i < count; ++i) names.push_back(SDL_GetAudioDeviceName(i, 1));
        ALCdevice_BuildDeviceList(s_deviceList, names.data(), static_cast<int32_t>(names.size()));
        // The names belong to SDL, so they are copied into the list before the subsystem is
        // released.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return s_deviceList;
    }
    if (parameter == ALC_DEVICE_SPECIFIER) return device != nullptr ? "PLOpenAL Device" : nullptr;
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, ALenum parameter, int32_t size, int32_t* out) {
    if (parameter == ALC_CAPTURE_SAMPLES) {
        // When a condition fails, `out` keeps its old value and nothing is printed.
        if (size >= 1 && out != nullptr && device != nullptr) *out = device->CapturedSamples();
        return;
    }
    DebugConsole->Output("PLOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
}

// Rate, format and buffer size from the caller are ignored; the capture always uses kCaptureRate
// and 32,000 samples. Until alcGetString has listed the capture devices the list is empty and no
// name is found.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, ALenum, int32_t) {
    const char* entry = s_deviceList;
    bool found = false;
    while (*entry != '\0' && name != nullptr) {
        if (std::strcmp(entry, name) == 0) {
            found = true;
            break;
        }
        // Steps over the name and its NUL to the next entry; the empty name at the end stops the
        // loop.
        entry += std::strlen(entry) + 1;
    }
    if (!found) {
        DebugConsole->Output("could not find device %s\n", name != nullptr ? name : "(null)");
        return nullptr;
    }
    ALCdevice_capture_sdl* device = new ALCdevice_capture_sdl(name);
    device->OpenCapture(kCaptureRate, 32000);
    if (device->Opened()) return device;
    delete device;
    return nullptr;
}

void alcCaptureStart(ALCdevice_struct* device) {
    if (device != nullptr) device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
    if (device != nullptr) device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
    if (device != nullptr) device->ReadCaptured(buffer, samples);
}

// The ring outlives this call, so alcCaptureSamples can still fetch what was recorded until the
// device is deleted.
bool alcCaptureCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return false;
    device->StopCapture();
    device->CloseCapture();
    return true;
}
