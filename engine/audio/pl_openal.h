// PLOpenAL: the engine's own software mixing library.
//
// It offers the audio engine the part of the OpenAL 1.1 interface that the engine uses, under
// OpenAL's function names with OpenAL's enumeration values and error codes, and mixes everything
// itself in 32-bit float (engine/audio/mixer.h) on the thread of an output device
// (engine/audio/alc_device.h). The functions are plain C++ functions (not extern "C"), so that the
// library links beside a system OpenAL without clashing.
//
// There is one context, created and made current at start-up; every operation works on it. No
// operation returns a status: a failing call records an error code in the context and in the
// library's error word, which alGetError reads and clears. A failing call changes nothing.
//
// Records:
//   - buffers refer to the caller's sample memory (no copy); the caller keeps it alive while the
//     buffer is used, or hands it over with alBufferOwnData;
//   - deleted sources are never freed: they go on a free list and alGenSources hands them back as
//     they were left (name, state and properties), so callers set every property they rely on;
//   - buffer names are never reused.
//
// Threads: every operation takes the context lock "ALC" (re-entrant) for its whole duration; the
// mixer holds it for each mixed block. alSetPlayListenerMask and alGetError take no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/mutex.h"

struct ALCdevice_struct;

using ALboolean = char;
using ALint = int32_t;
using ALuint = uint32_t;
using ALsizei = int32_t;
using ALenum = int32_t;
using ALfloat = float;

// ---- Enumerations -----------------------------------------------------------------------------
inline constexpr ALenum AL_NONE = 0;
inline constexpr ALboolean AL_FALSE = 0;
inline constexpr ALboolean AL_TRUE = 1;

inline constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
inline constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
inline constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
inline constexpr ALenum AL_PITCH = 0x1003;
inline constexpr ALenum AL_POSITION = 0x1004;
inline constexpr ALenum AL_DIRECTION = 0x1005;
inline constexpr ALenum AL_VELOCITY = 0x1006;
inline constexpr ALenum AL_LOOPING = 0x1007;
inline constexpr ALenum AL_BUFFER = 0x1009;
inline constexpr ALenum AL_GAIN = 0x100A;
inline constexpr ALenum AL_MIN_GAIN = 0x100D;
inline constexpr ALenum AL_MAX_GAIN = 0x100E;
inline constexpr ALenum AL_ORIENTATION = 0x100F;
inline constexpr ALenum AL_SOURCE_STATE = 0x1010;
inline constexpr ALenum AL_INITIAL = 0x1011;
inline constexpr ALenum AL_PLAYING = 0x1012;
inline constexpr ALenum AL_PAUSED = 0x1013;
inline constexpr ALenum AL_STOPPED = 0x1014;
inline constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
inline constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
inline constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
inline constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
inline constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
inline constexpr ALenum AL_MAX_DISTANCE = 0x1023;
inline constexpr ALenum AL_SEC_OFFSET = 0x1024;
inline constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
inline constexpr ALenum AL_BYTE_OFFSET = 0x1026;
inline constexpr ALenum AL_SOURCE_TYPE = 0x1027;
inline constexpr ALenum AL_STATIC = 0x1028;
inline constexpr ALenum AL_STREAMING = 0x1029;
inline constexpr ALenum AL_UNDETERMINED = 0x1030;

inline constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
inline constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
inline constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
inline constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
inline constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
inline constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
inline constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
inline constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
inline constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
inline constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
inline constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
inline constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
inline constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
inline constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
inline constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
inline constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
inline constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
inline constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
inline constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
inline constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
inline constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
inline constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

inline constexpr ALenum AL_FREQUENCY = 0x2001;
inline constexpr ALenum AL_BITS = 0x2002;
inline constexpr ALenum AL_CHANNELS = 0x2003;
inline constexpr ALenum AL_SIZE = 0x2004;

inline constexpr ALenum AL_NO_ERROR = 0;
inline constexpr ALenum AL_INVALID_NAME = 0xA001;
inline constexpr ALenum AL_INVALID_ENUM = 0xA002;
inline constexpr ALenum AL_INVALID_VALUE = 0xA003;
inline constexpr ALenum AL_INVALID_OPERATION = 0xA004;
inline constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;

inline constexpr ALenum AL_DISTANCE_MODEL = 0xD000;
inline constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
inline constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
inline constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
inline constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
inline constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
inline constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Additions of this library (source parameters).
inline constexpr ALenum AL_SOURCE_DOPPLER_FACTOR = 0xC000; // alSourcef, 0..1, times the context's factor
inline constexpr ALenum AL_SOURCE_DISTANCE_MODEL = 0xD000; // alSourcei, the source's own distance model
inline constexpr ALenum AL_SOURCE_DIRECT = 0xE000;         // alSourcei: no panning, no doppler

// Bit 0 of PLALBuffer::flags: the buffer frees its data when deleted.
inline constexpr uint8_t kPLALBufferOwnsData = 1;

// Format table: bytes per sample and channels of a buffer or device format; 0 and 0 for any other.
int PLAL_FormatBytesPerSample(ALenum format);
int PLAL_FormatChannels(ALenum format);

// ---- Records ----------------------------------------------------------------------------------
struct PLALSource;

struct PLALBuffer {
    PLALBuffer* next = nullptr; // the context's buffer list
    PLALBuffer* previous = nullptr;
    PLALBuffer* queueNext = nullptr; // position in one source's queue
    PLALBuffer* queuePrevious = nullptr;
    PLALSource* queueOwner = nullptr; // the source whose queue holds this buffer, or null
    const void* data = nullptr;       // the caller's sample memory (not copied)
    uint32_t size = 0;                // bytes
    int32_t format = 0;
    int32_t frequency = 0;  // Hz
    uint32_t frameSize = 0; // channels x bytes per sample
    uint32_t length = 0;    // frames; the loop end
    uint8_t flags = 0;      // kPLALBufferOwnsData
    uint32_t name = 0;
    char* label = nullptr; // alBufferName's copy; read it through PLAL_BufferLabel
};

// A buffer's label for debugging: alBufferName's text, or "test" before one is given.
inline const char* PLAL_BufferLabel(const PLALBuffer* buffer) { return buffer->label ? buffer->label : "test"; }

struct PLALSource {
    PLALSource* next = nullptr; // the context's source list (next only, while on the free list)
    PLALSource* previous = nullptr;
    PLALBuffer* queueHead = nullptr;
    PLALBuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    uint32_t name = 0;
    int32_t state = AL_INITIAL;
    uint8_t gainsReset = 0; // set by alSourcePlay: the mixer starts without a gain ramp
    uint8_t direct = 0;     // AL_SOURCE_DIRECT
    float previousGains[9] = {};
    int64_t startTime = 0;       // microseconds: the audio tick time of alSourcePlay
    int32_t firstBlockFrames = 0; // frames mixed in the block it started in; 0 = the whole block
    float pitch = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t sourceRelative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0;     // frames: the next frame of the current buffer
    uint32_t positionFraction = 0; // 1/16384 frame
    float dopplerFactor = 1.0f;
    PLALBuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float dopplerPitch = 1.0f; // computed by the mixer for the current block
};

struct PLALListener {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float at[3] = {0.0f, 0.0f, -1.0f};
    float gain = 1.0f;
};

struct PLALContext {
    int32_t lastError = 0;
    int32_t distanceModel = AL_NONE; // kept, not used by the mixer (each source has its own)
    PLALListener listener;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    std::atomic<uint32_t> playListenerMask{1};
    Mutex lock{"ALC"};
    PLALSource* sourceHead = nullptr;
    PLALSource* sourceTail = nullptr;
    uint32_t nextSourceName = 1;
    PLALSource* freeSources = nullptr;
    PLALBuffer* bufferHead = nullptr;
    PLALBuffer* bufferTail = nullptr;
    uint32_t nextBufferName = 1;
    ALCdevice_struct* device = nullptr;
};

// ---- Context and start-up ---------------------------------------------------------------------
PLALContext* alcCreateContext(ALCdevice_struct* device);
// Frees the context with its sources (free list too), buffers (and owned data) and labels. The
// context must not be current on a running device.
void alcDestroyContext(PLALContext* context);
bool alcMakeContextCurrent(PLALContext* context);
// The current context; null before start-up or with audio off.
PLALContext* ALCcontext_Get();

// Once only: opens the default output device, creates a context for it and makes it current. False
// on failure (the context and device are released) and on every later call.
bool Audio_OpenMixer();

// The audio engine's holder of the output.
class SoundHardware {
public:
    // Nothing with audio off (g_Settings.audioOff); else Audio_OpenMixer, then prints
    // "AL Error : %08x(%d)\n" when alGetError reports an error.
    static void Init();
};

// Reads the library's error word and clears it to AL_NO_ERROR.
ALenum alGetError();

// The audio tick time (microseconds of Timing_Time) that alSourcePlay stamps on a source; the audio
// tick sets it at the start of every tick (main thread); any thread may read it.
void PLAL_SetAudioTickTime(int64_t microseconds);
int64_t PLAL_AudioTickTime();

// ---- Sources ----------------------------------------------------------------------------------
void alGenSources(ALsizei n, ALuint* names);
void alDeleteSources(ALsizei n, const ALuint* names);
void alSourcePlay(ALuint name);
void alSourcePause(ALuint name);
void alSourceStop(ALuint name);
void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers);
void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* buffers);
void alSourcef(ALuint name, ALenum parameter, ALfloat value);
void alSourcei(ALuint name, ALenum parameter, ALint value);
void alSource3f(ALuint name, ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alGetSourcef(ALuint name, ALenum parameter, ALfloat* out);
void alGetSourcei(ALuint name, ALenum parameter, ALint* out);
// Additions: the mask copied into a source at alSourcePlay, and one source's listener mask.
void alSetPlayListenerMask(ALuint mask);
void alSourceListenerMask(ALuint name, ALuint mask);

// ---- Buffers ----------------------------------------------------------------------------------
void alGenBuffers(ALsizei n, ALuint* names);
// A deleted buffer that a source still holds (as its current buffer or in its queue) is detached
// from that source first, so the mixer never reads freed data.
void alDeleteBuffers(ALsizei n, const ALuint* names);
void alBufferData(ALuint name, ALenum format, const void* data, ALsizei size, ALsizei frequency);
// Additions: the buffer frees its data (MemoryManager_Free) when deleted; a label for debugging.
void alBufferOwnData(ALuint name);
void alBufferName(ALuint name, const char* text);
void alGetBufferi(ALuint name, ALenum parameter, ALint* out);
ALboolean alIsBuffer(ALuint name);

// ---- Listener ---------------------------------------------------------------------------------
void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alListenerf(ALenum parameter, ALfloat value);
void alListenerfv(ALenum parameter, const ALfloat* values);
void alDistanceModel(ALenum model);

// ---- WAV and PCM helpers ----------------------------------------------------------------------
// One new buffer holding the data (not copied) as 8- or 16-bit mono or stereo; 0 for other channel
// counts or bit depths, or on any AL error.
ALuint Audio_CreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency);
// Parses a RIFF/WAVE image in memory (PCM only) and makes a buffer of its data chunk (pointing into
// the image); 0 when the image is no usable WAVE file.
ALuint Audio_CreateBufferFromWAV(const void* image, int32_t size);
