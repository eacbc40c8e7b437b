// The mixer: mixing pass, advance step, source gains, resamplers and speaker layouts.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/platform/timing.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Mixer-wide buffers, touched only under the context lock; they grow and are never shrunk.
float* s_mixBuffer = nullptr;
size_t s_mixCapacity = 0; // floats
float* s_scratch = nullptr;
size_t s_scratchCapacity = 0; // floats
// Written by the mixing pass under the context lock, read and set once by the audio tick.
std::atomic<int64_t> s_lastMixTime{0};
// Answers microseconds: Mixer_MixSources divides by 1000000 when it turns a wait into frames.
// Source start times have to come from the same clock, or the wait computed from the two is
// meaningless.
std::atomic<int64_t (*)()> s_clock{&Timing_Time};

// The old block is freed before the new one is taken, so the contents are lost and callers must
// fill the buffer again. If the allocation fails, the pointer is null and the capacity 0, so the
// next call tries again; callers must test the pointer.
void Grow(float*& buffer, size_t& capacity, size_t floats) {
    if (floats <= capacity) return;
    MemoryManager_Free(buffer);
    buffer = static_cast<float*>(MemoryManager_Alloc(floats * sizeof(float), __FILE__, __LINE__, false));
    capacity = buffer ? floats : 0;
}

// ---- Vectors ----

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector stays zero instead of becoming NaN, so a source exactly at the listener simply
// gives dot products of 0 further on.
void Normalise(float* v) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// out must not be a or b: out[0] is written before a[0] and b[0] are read for the other
// components.
void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// v in the listener's axes (right, up, -at).
void ToListenerSpace(const float* v, const float* right, const float* up, const float* at, float* out) {
    // OpenAL looks along -z, so what lies ahead gets a negative z. With at = (0, 0, -1), a point 5
    // units ahead has z = -5; the panning code relies on this sign.
    const float back[3] = {-at[0], -at[1], -at[2]};
    out[0] = Dot(v, right);
    out[1] = Dot(v, up);
    out[2] = Dot(v, back);
}

// The distance part of a source's gain, 1 meaning no loss. Each formula falls back to 1 where its
// divisor or base would be unusable. The unclamped inverse model can exceed 1 inside the reference
// distance: ref 2, distance 1, rolloff 1 gives 2 / 1 = 2.
float Attenuation(int32_t model, float distance, float ref, float max, float rolloff) {
    if (model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED ||
        model == AL_EXPONENT_DISTANCE_CLAMPED) {
        // An empty clamp range (reference beyond maximum) turns attenuation off rather than
        // clamping to contradictory limits.
        if (ref > max) return 1.0f;
        distance = std::min(std::max(distance, ref), max);
        // Works because each clamped model's AL constant is exactly one above its plain
        // counterpart.
        --model; // the plain formula
    }
    switch (model) {
    case AL_INVERSE_DISTANCE: {
        const float denominator = (distance - ref) * rolloff + ref;
        // Example: ref 1, rolloff 1, distance 4 gives 1 / (3 + 1) = 0.25.
        return ref > 0.0f && denominator > 0.0f ? ref / denominator : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
        // Example: ref 1, max 11, rolloff 1, distance 6 gives 1 - 5 / 10 = 0.5. A rolloff above 1
        // can push the result below 0; the minGain floor in Mixer_ComputeSourceGains is applied
        // after this.
        return max != ref ? 1.0f - (std::min(distance, max) - ref) * rolloff / (max - ref) : 1.0f;
    case AL_EXPONENT_DISTANCE:
        return distance > 0.0f && ref > 0.0f ? std::pow(distance / ref, -rolloff) : 1.0f;
    default:
        return 1.0f;
    }
}

// ---- Samples ----

float FloatSample(const uint8_t* data, size_t index) {
    // memcpy because the sample bytes carry no alignment promise for a float.
    float v;
    std::memcpy(&v, data + index * 4, 4);
    return v;
}

// index counts single samples, not frames, so callers multiply the frame by the channel count.
// 8-bit data is unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
template <int Bytes>
float Sample(const uint8_t* data, uint64_t index) {
    if constexpr (Bytes == 1) {
        return (static_cast<float>(data[index]) - 128.0f) / 128.0f;
    } else if constexpr (Bytes == 2) {
        int16_t v;
        std::memcpy(&v, data + index * 2, 2);
        return static_cast<float>(v) / 32768.0f;
    } else {
        return FloatSample(data, index);
    }
}

// An 8- or 16-bit sample as a signed integer (8-bit centred on 0).
template <int Bytes>
int32_t IntSample(const uint8_t* data, size_t index) {
    if constexpr (Bytes == 1) {
        return static_cast<int32_t>(data[index]) - 128;
    } else {
        int16_t v;
        std::memcpy(&v, data + index * 2, 2);
        return v;
    }
}

// The scale of an integer sample to -1..1.
template <int Bytes>
constexpr float SampleScale() {
    return Bytes == 1 ? 1.0f / 128.0f : 1.0f / 32768.0f;
}

// Moves (buffer, frame) onto a frame inside a buffer by the looping and queue rules; false when the
// data has run out.
bool SettleFrame(const PLALBuffer*& buffer, uint64_t& frame, const PLALSource* source) {
    // A loop, not a single test, because one step may cross several short or empty buffers.
    // Example: with queued buffers of 100 and 50 frames, frame 120 becomes frame 20 of the second.
    while (frame >= buffer->length) {
        // A looping source repeats its current buffer and does not move along the queue. The
        // length test comes first because the modulo would otherwise divide by zero.
        if (source->looping) {
            if (buffer->length == 0) return false;
            frame %= buffer->length;
        } else {
            // The queueNext link belongs to the queue of one source; another source playing the
            // same buffer must not follow it.
            const PLALBuffer* next = buffer->queueOwner == source ? buffer->queueNext : nullptr;
            if (!next) return false;
            frame -= buffer->length;
            buffer = next;
        }
    }
    return true;
}

template <int Channels, int Bytes>
int32_t Resample(float* scratch, int32_t frames, const PLALBuffer* buffer, const PLALSource* source,
                 const ALCdevice_struct* device) {
    // Writes interleaved frames to scratch by linear interpolation and returns how many it made,
    // fewer than asked when the data runs out. The source is read but not moved:
    // Mixer_AdvanceSources repeats the same step arithmetic later. One step, one channel count and
    // one sample size serve the whole call, so buffers queued on a source must share format and
    // frequency.
    if (!buffer || frames <= 0) return 0;
    const uint64_t step = Mixer_Step(source->dopplerPitch, source->pitch, buffer->frequency, device->frequency);
    uint64_t frame = source->playPosition;
    uint64_t fraction = source->positionFraction & kMixerFractionMask;
    for (int32_t n = 0; n < frames;) {
        if (!SettleFrame(buffer, frame, source)) return n;
        const uint8_t* data = static_cast<const uint8_t*>(buffer->data);
        // SettleFrame has just ensured frame < length, so length is at least 1 and the subtraction
        // can't wrap.
        const uint64_t last = buffer->length - 1;
        if (frame < last) {
            // The stretch in which the next frame is always frame + 1 of this buffer: no checks.
            const uint64_t start = frame << kMixerFractionBits | fraction;
            const uint64_t room = (last << kMixerFractionBits) - start; // > 0
            // Rounded up: the number of outputs whose position is still before the last frame.
            // Example: one frame of room (16384) at step 8192 gives (16384 + 8191) / 8192 = 2, the
            // positions +0 and +0.5. A step of 0 never leaves the frame, so it fills the rest of
            // the block.
            uint64_t count = step != 0 ? (room + step - 1) / step : static_cast<uint64_t>(frames - n);
            count = std::min<uint64_t>(count, static_cast<uint64_t>(frames - n));
            float* out = scratch + static_cast<size_t>(n) * Channels;
            uint64_t position = start;
            if constexpr (Bytes == 4) {
                for (uint64_t k = 0; k < count; ++k, position += step) {
                    const size_t index = static_cast<size_t>(position >> kMixerFractionBits) * Channels;
                    const float t =
                        static_cast<float>(static_cast<int32_t>(position & kMixerFractionMask)) * (1.0f / 16384.0f);
                    for (int c = 0; c < Channels; ++c) {
                        const float a = FloatSample(data, index + c);
                        const float b = FloatSample(data, index + Channels + c);
                        out[k * Channels + c] = a + t * (b - a);
                    }
                }
            } else {
                // Integer samples interpolate exactly in fixed point: a x 16384 + fraction x (b - a) fits
                // in 32 bits, and one conversion to float follows.
                constexpr float scale = SampleScale<Bytes>() / 16384.0f;
                for (uint64_t k = 0; k < count; ++k, position += step) {
                    const size_t index = static_cast<size_t>(position >> kMixerFractionBits) * Channels;
                    const int32_t f = static_cast<int32_t>(position & kMixerFractionMask);
                    for (int c = 0; c < Channels; ++c) {
                        const int32_t a = IntSample<Bytes>(data, index + c);
                        const int32_t b = IntSample<Bytes>(data, index + Channels + c);
                        out[k * Channels + c] = static_cast<float>(a * 16384 + f * (b - a)) * scale;
                    }
                }
            }
            n += static_cast<int32_t>(count);
            // The position may now be on the last frame or, with a large step, beyond the buffer;
            // SettleFrame at the top of the loop carries it into the loop or the queue.
            frame = position >> kMixerFractionBits;
            fraction = position & kMixerFractionMask;
            continue;
        }
        // The last frame of the buffer: it leans on the first for a looping source, else on itself.
        uint64_t next = frame + 1;
        if (next >= buffer->length) next = source->looping ? next - buffer->length : frame;
        const float t = static_cast<float>(fraction) / 16384.0f;
        for (int c = 0; c < Channels; ++c) {
            const float a = Sample<Bytes>(data, frame * Channels + c);
            const float b = Sample<Bytes>(data, next * Channels + c);
            scratch[n * Channels + c] = (1.0f - t) * a + t * b;
        }
        ++n;
        fraction += step;
        frame += fraction >> kMixerFractionBits;
        fraction &= kMixerFractionMask;
    }
    return frames;
}

// Source and device must share at least one mask bit: source mask 2 on a device with mask 3 is
// heard, source mask 4 is not. A source rejected by its mask alone still moves forward in
// Mixer_AdvanceSources.
bool Collected(const PLALSource* source, const ALCdevice_struct* device) {
    return source->state == AL_PLAYING && source->currentBuffer && (source->listenerMask & device->listenerMask);
}

// The upper bound keeps channel indices inside speakerMap and the gain arrays, whose slot 9 holds
// the Doppler pitch instead of a speaker gain.
bool ValidChannelCount(const ALCdevice_struct* device) {
    return device->channelCount >= 1 && device->channelCount <= kSpeakerKinds;
}

} // namespace

// ---- Fixed point and resamplers ---------------------------------------------------------------

uint32_t Mixer_Step(float dopplerPitch, float pitch, int32_t bufferFrequency, uint32_t deviceFrequency) {
    // Source frames per output frame in fixed point, 16384 being one frame. Example: a 22050 Hz
    // buffer on a 44100 Hz device at pitch 1 gives 8192, half a frame per output.
    const float step =
        dopplerPitch * pitch * static_cast<float>(bufferFrequency) / static_cast<float>(deviceFrequency) * 16384.0f;
    // Written as a negated test so that NaN, too, ends up as 0, a source that stands still.
    if (!(step > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32; converting anything larger to uint32_t would be
    // undefined.
    if (step >= 4294967040.0f) return 4294967040u;
    return static_cast<uint32_t>(step);
}

// These six wrappers give each template instance a plain function of the same signature, so that
// Mixer_GetResampler can keep them in a table.
int32_t Mixer_ResampleMono8(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src, const ALCdevice_struct* d) {
    return Resample<1, 1>(s, f, b, src, d);
}
int32_t Mixer_ResampleMono16(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src, const ALCdevice_struct* d) {
    return Resample<1, 2>(s, f, b, src, d);
}
int32_t Mixer_ResampleMonoFloat(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src,
                                const ALCdevice_struct* d) {
    return Resample<1, 4>(s, f, b, src, d);
}
// The stereo versions write two floats per frame, so the scratch buffer needs room for 2 x f
// floats.
int32_t Mixer_ResampleStereo8(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src,
                              const ALCdevice_struct* d) {
    return Resample<2, 1>(s, f, b, src, d);
}
int32_t Mixer_ResampleStereo16(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src,
                               const ALCdevice_struct* d) {
    return Resample<2, 2>(s, f, b, src, d);
}
int32_t Mixer_ResampleStereoFloat(float* s, int32_t f, const PLALBuffer* b, const PLALSource* src,
                                  const ALCdevice_struct* d) {
    return Resample<2, 4>(s, f, b, src, d);
}

// Null for anything but mono or stereo in 8-bit, 16-bit or 4-byte samples, and the mixing pass
// skips such a source. Four bytes are read as float, not as a 32-bit integer.
Mixer_Resampler Mixer_GetResampler(int32_t channels, int32_t bytesPerSample) {
    static constexpr Mixer_Resampler kTable[2][3] = {
        {Mixer_ResampleMono8, Mixer_ResampleMono16, Mixer_ResampleMonoFloat},
        {Mixer_ResampleStereo8, Mixer_ResampleStereo16, Mixer_ResampleStereoFloat},
    };
    if (channels < 1 || channels > 2) return nullptr;
    switch (bytesPerSample) {
    case 1: return kTable[channels - 1][0];
    case 2: return kTable[channels - 1][1];
    case 4: return kTable[channels - 1][2];
    default: return nullptr;
    }
}

// ---- Ramped mix -------------------------------------------------------------------------------

float Mixer_StereoChannelFactor(int32_t deviceChannels, int32_t sourceChannel, int32_t deviceChannel) {
    if (sourceChannel < 0 || sourceChannel > 1) return 0.0f;
    const bool left = sourceChannel == 0;
    switch (deviceChannels) {
    case 1:
        // Half of each side, so equal full-scale sides sum to 1 and not 2.
        return deviceChannel == 0 ? 0.5f : 0.0f;
    case 2:
        return sourceChannel == deviceChannel ? 1.0f : 0.0f;
    case 4:
        if (deviceChannel == 0 || deviceChannel == 2) return left ? 1.0f : 0.0f;
        if (deviceChannel == 1 || deviceChannel == 3) return left ? 0.0f : 1.0f;
        return 0.0f;
    // Follows the 5.1 output order of LayoutForFormat: 0 and 4 are front and back left, 1 and 5
    // front and back right, while centre (2) and low frequency (3) take half of each side.
    case 6:
        if (deviceChannel == 0 || deviceChannel == 4) return left ? 1.0f : 0.0f;
        if (deviceChannel == 1 || deviceChannel == 5) return left ? 0.0f : 1.0f;
        if (deviceChannel == 2 || deviceChannel == 3) return 0.5f;
        return 0.0f;
    case 8:
        // As for 5.1, with the side pair at 4 and 5 and the back pair at 6 and 7.
        if (deviceChannel == 0 || deviceChannel == 4 || deviceChannel == 6) return left ? 1.0f : 0.0f;
        if (deviceChannel == 1 || deviceChannel == 5 || deviceChannel == 7) return left ? 0.0f : 1.0f;
        if (deviceChannel == 2 || deviceChannel == 3) return 0.5f;
        return 0.0f;
    default:
        return 0.0f;
    }
}

namespace {

// A gain change per frame at or below this counts as no change, so the feed is mixed at a constant
// gain.
constexpr float kRampEpsilon = 1.1920929e-7f;
// Feeds held at or below this gain (-60 dB) are left out of the sum to save the work.
constexpr float kAudibleGain = 0.001f;

// The common case of a stereo device whose gains hold still over the block: a mono source feeding
// both channels, or a stereo source each side to its own channel, every feed audible. Adds the
// block in one pass and answers true; false leaves the block to the general path. The sums are the
// general path's, term for term.
bool MixSteadyOnStereo(int32_t sourceChannels, const float* scratch, float* output, const float* previousGains,
                       const float* newGains, float inv, int32_t frames) {
    // With a ramp length of 0, inv is 0 and the gains count as steady whatever newGains holds. The
    // audibility tests are negated so that a NaN gain also goes to the general path. previousGains
    // is left alone here; the caller stores the new gains.
    const float g0 = previousGains[0], g1 = previousGains[1];
    if (std::fabs((newGains[0] - g0) * inv) > kRampEpsilon || std::fabs((newGains[1] - g1) * inv) > kRampEpsilon ||
        !(std::fabs(g0) > kAudibleGain) || !(std::fabs(g1) > kAudibleGain))
        return false;
    if (sourceChannels == 1) {
        for (int32_t k = 0; k < frames; ++k) {
            output[2 * k] += g0 * scratch[k];
            output[2 * k + 1] += g1 * scratch[k];
        }
        return true;
    }
    // Stereo: the crossed feeds have factor 0, so their gains are 0 and they add nothing.
    for (int32_t k = 0; k < frames; ++k) {
        output[2 * k] += g0 * scratch[2 * k];
        output[2 * k + 1] += g1 * scratch[2 * k + 1];
    }
    return true;
}

} // namespace

// Adds a block to output, which the caller must have cleared, moving each gain linearly from its
// previous to its new value to avoid clicks. Example: 0.2 to 0.6 over 4 frames uses 0.2, 0.3, 0.4,
// 0.5 and then holds 0.6. With rampLength 0 the previous gains apply to the whole block.
void Mixer_MixRamped(int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* output,
                     float* previousGains, const float* newGains, int32_t rampLength, int32_t first, int32_t frames) {
    const float inv = rampLength != 0 ? 1.0f / static_cast<float>(rampLength) : 0.0f;
    if (deviceChannels == 2 && (sourceChannels == 1 || sourceChannels == 2) &&
        MixSteadyOnStereo(sourceChannels, scratch, output + static_cast<size_t>(first) * 2, previousGains, newGains,
                          inv, frames))
        return;
    for (int32_t i = 0; i < sourceChannels; ++i) {
        for (int32_t j = 0; j < deviceChannels; ++j) {
            // A mono source needs no factor, as its panning is already in the gains; a stereo
            // source is first routed side by side to the device's channels.
            const float factor = sourceChannels == 1 ? 1.0f : Mixer_StereoChannelFactor(deviceChannels, i, j);
            float g = previousGains[j] * factor;
            const float delta = (newGains[j] * factor - g) * inv;
            int32_t m = 0;
            if (std::fabs(delta) > kRampEpsilon) {
                // The resampler may have delivered fewer frames than the ramp is long; reading on
                // would mix stale scratch data.
                m = std::min(rampLength, frames);
                for (int32_t k = 0; k < m; ++k) {
                    output[(first + k) * deviceChannels + j] += g * scratch[k * sourceChannels + i];
                    g += delta;
                }
                previousGains[j] = m == rampLength ? newGains[j] : g;
            }
            // The rest of the block at the gain the ramp reached. The test covers this part alone,
            // so a fade down to silence is still mixed in full above.
            if (std::fabs(g) > kAudibleGain)
                for (int32_t k = m; k < frames; ++k)
                    output[(first + k) * deviceChannels + j] += g * scratch[k * sourceChannels + i];
        }
    }
}

// ---- Source gains -----------------------------------------------------------------------------

void Mixer_ComputeSourceGains(const PLALSource* source, const PLALContext* context, const ALCdevice_struct* device,
                              float listenerGain, float out[10]) {
    // Fills out[0] to out[8] with one gain per output channel, in device channel order, and out[9]
    // with the Doppler pitch. The source is brought into listener space first; distance and cone
    // give one overall gain, which the panning table then spreads over the speakers.
    const PLALListener& listener = context->listener;
    float position[3], velocity[3], direction[3], listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    if (!source->sourceRelative) {
        float at[3] = {listener.at[0], listener.at[1], listener.at[2]};
        float up[3] = {listener.up[0], listener.up[1], listener.up[2]};
        Normalise(at);
        Normalise(up);
        float right[3];
        // at x up gives right: (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
        Cross(at, up, right);
        Normalise(right);
        const float relative[3] = {source->position[0] - listener.position[0],
                                   source->position[1] - listener.position[1],
                                   source->position[2] - listener.position[2]};
        ToListenerSpace(relative, right, up, at, position);
        ToListenerSpace(source->velocity, right, up, at, velocity);
        ToListenerSpace(source->direction, right, up, at, direction);
        ToListenerSpace(listener.velocity, right, up, at, listenerVelocity);
    } else {
        // A relative source is already given in the listener's axes. listenerVelocity stays zero,
        // so its Doppler shift comes from the source's own velocity alone.
        std::memcpy(position, source->position, sizeof position);
        std::memcpy(velocity, source->velocity, sizeof velocity);
        std::memcpy(direction, source->direction, sizeof direction);
    }

    const float distance = std::sqrt(Dot(position, position));
    float toListener[3] = {-position[0], -position[1], -position[2]};
    Normalise(toListener);

    const float attenuation = Attenuation(source->distanceModel, distance, source->referenceDistance,
                                          source->maxDistance, source->rolloffFactor);

    float cone = 1.0f;
    {
        float facing[3] = {direction[0], direction[1], direction[2]};
        Normalise(facing);
        // Rounding can push the dot product of two unit vectors slightly past 1, for which acos
        // would return NaN.
        const float cosine = std::clamp(Dot(toListener, facing), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * 180.0f / kPi;
        const float inner = source->coneInnerAngle, outer = source->coneOuterAngle;
        if (angle >= inner && angle <= outer) {
            // Linear between the two angles. Example: inner 60, outer 120, outer gain 0.2 and
            // angle 90 give share 0.5 and a cone gain of 0.6. Equal angles would divide by zero,
            // so they give the full gain.
            const float share = outer != inner ? (angle - inner) / (outer - inner) : 0.0f;
            cone = 1.0f + share * (source->coneOuterGain - 1.0f);
        } else if (angle > outer) {
            cone = source->coneOuterGain;
        }
    }

    // The maximum is applied before the minimum, so minGain wins if the two conflict. The listener
    // gain comes after both: a listener gain of 0 silences even a source with a high minGain.
    float gain = std::min(attenuation * source->gain * cone, source->maxGain);
    gain = std::max(gain, source->minGain) * listenerGain;

    const int32_t channels = std::clamp(device->channelCount, 0, kSpeakerKinds);
    for (int c = 0; c < kSpeakerKinds; ++c) out[c] = 0.0f;
    // A direct source skips panning and Doppler: every channel gets the same gain, and a stereo
    // source keeps its sides apart through Mixer_StereoChannelFactor.
    if (source->direct) {
        for (int c = 0; c < channels; ++c) out[c] = gain;
        out[9] = 1.0f;
        return;
    }

    const float a = source->dopplerFactor * context->dopplerFactor;
    float dopplerPitch = 1.0f;
    // A factor of 0 on the source or the context turns Doppler off, and also keeps the division
    // below from dividing by zero.
    if (a != 0.0f) {
        const float s = context->speedOfSound * context->dopplerVelocity;
        const float limit = s / a;
        // Keeps both speeds short of the limit, where the Doppler divisor would reach 0. Example:
        // with s = 343 and a = 1, a speed of 400 becomes 342 and leaves a divisor of 1.
        auto clampSpeed = [limit](float v) {
            if (v >= limit) return limit - 1.0f;
            if (v <= -limit) return 1.0f - limit;
            return v;
        };
        const float vs = clampSpeed(Dot(toListener, velocity));
        const float vl = clampSpeed(Dot(toListener, listenerVelocity));
        // Speeds count as positive along the line from source to listener. A source approaching a
        // still listener at 34.3 with s = 343 gives 343 / 308.7, about 1.11; a listener moving
        // away makes the numerator smaller and lowers the pitch.
        dopplerPitch = (s - a * vl) / (s - a * vs);
    }
    out[9] = dopplerPitch;

    // Inside the reference distance x and z shrink below unit length, so a source passing close by
    // blends into all speakers instead of jumping from side to side. Height has the same effect,
    // as distance includes it.
    const float m = std::max(distance, source->referenceDistance);
    float x = position[0], z = position[2];
    if (m != 0.0f) {
        x /= m;
        z /= m;
    }
    // Maps the direction to a table row without trigonometry: 0 is ahead, 128 right, 256 behind,
    // 384 left. Example: x = -0.5, z = -0.5 gives 64, then 512 - 64 = 448, ahead and to the left.
    // Mixer_PanAngle is the inverse and must change together with this.
    int32_t row = 0;
    const float sum = std::fabs(x) + std::fabs(z);
    if (sum > 0.0f) row = static_cast<int32_t>(std::fabs(x) * 128.0f / sum + 0.5f);
    if (-z < 0.0f) row = 256 - row;
    if (x < 0.0f) row = 512 - row;
    // A tiny negative x gives 512 - 0 = 512, one past the table; it wraps to 0, straight ahead.
    row %= kPanningRows;
    const float spread = std::min(std::sqrt(x * x + z * z), 1.0f);
    // The undirected share, divided by the square root of the channel count to keep the power the
    // same: with spread 0 a stereo device gets 0.707 on each side.
    const float even = (1.0f - spread) / std::sqrt(static_cast<float>(channels > 0 ? channels : 1));
    for (int c = 0; c < channels; ++c) {
        const int32_t kind = device->speakerMap[c];
        // Low frequencies carry no direction, so this channel takes the full gain and not a table
        // entry.
        if (kind == kSpeakerLowFrequency) out[c] = gain;
        else if (kind >= 0 && kind < kSpeakerKinds) out[c] = (device->panningTable[row][kind] * spread + even) * gain;
    }
}

// ---- Speakers ---------------------------------------------------------------------------------

float Mixer_PanAngle(int32_t r) {
    // The angle of a table row in radians: 0 ahead, positive to the right, from -pi up to just
    // below pi. Rows are not evenly spaced in angle, because the row is a ratio of |x| to |x| +
    // |z|. Example: row 64 is atan(64 / 64), or 45 degrees; row 448 is -45 degrees.
    const float f = static_cast<float>(r);
    if (r < 128) return std::atan(f / (128.0f - f));
    if (r < 256) return std::atan((f - 128.0f) / (256.0f - f)) + kPi / 2.0f;
    if (r < 384) return std::atan((f - 256.0f) / (384.0f - f)) - kPi;
    return std::atan((f - 384.0f) / (512.0f - f)) - kPi / 2.0f;
}

const char* PLAL_GetOption(const char* key, const char* defaultValue) { return defaultValue; }

namespace {

// Degrees run from -180 to 180, with 0 ahead and positive values to the right, matching
// Mixer_PanAngle.
struct Speaker {
    int32_t kind;
    float degrees;
};

// speakers must be in rising order of angle, because the table builder pans between neighbours.
// The low-frequency channel has no angle, so it appears in map alone: 5.1 has 6 channels but 5
// panned speakers.
struct Layout {
    int32_t channels;
    int32_t panned; // speakers in `speakers`
    Speaker speakers[8];
    int32_t map[8]; // output channel map
};

// Answers false for an unknown format and leaves *layout unset, so the caller must not read it
// then.
bool LayoutForFormat(int32_t format, Layout* layout) {
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32:
        *layout = {1, 1, {{kSpeakerFrontCenter, 0.0f}}, {kSpeakerFrontCenter}};
        return true;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
        *layout = {2, 2, {{kSpeakerFrontLeft, -90.0f}, {kSpeakerFrontRight, 90.0f}},
                   {kSpeakerFrontLeft, kSpeakerFrontRight}};
        return true;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
        *layout = {4, 4,
                   {{kSpeakerBackLeft, -135.0f}, {kSpeakerFrontLeft, -45.0f}, {kSpeakerFrontRight, 45.0f},
                    {kSpeakerBackRight, 135.0f}},
                   {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackRight}};
        return true;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
        *layout = {6, 5,
                   {{kSpeakerBackLeft, -110.0f}, {kSpeakerFrontLeft, -30.0f}, {kSpeakerFrontCenter, 0.0f},
                    {kSpeakerFrontRight, 30.0f}, {kSpeakerBackRight, 110.0f}},
                   {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                    kSpeakerBackLeft, kSpeakerBackRight}};
        return true;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
        *layout = {7, 6,
                   {{kSpeakerSideLeft, -90.0f}, {kSpeakerFrontLeft, -30.0f}, {kSpeakerFrontCenter, 0.0f},
                    {kSpeakerFrontRight, 30.0f}, {kSpeakerSideRight, 90.0f}, {kSpeakerBackCenter, 180.0f}},
                   {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                    kSpeakerSideLeft, kSpeakerSideRight, kSpeakerBackCenter}};
        return true;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
        *layout = {8, 7,
                   {{kSpeakerBackLeft, -150.0f}, {kSpeakerSideLeft, -90.0f}, {kSpeakerFrontLeft, -30.0f},
                    {kSpeakerFrontCenter, 0.0f}, {kSpeakerFrontRight, 30.0f}, {kSpeakerSideRight, 90.0f},
                    {kSpeakerBackRight, 150.0f}},
                   {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                    kSpeakerSideLeft, kSpeakerSideRight, kSpeakerBackLeft, kSpeakerBackRight}};
        return true;
    default:
        return false;
    }
}

struct SpeakerName {
    const char* name;
    int32_t kind;
};
// Two spellings per speaker. Low frequency has no name here because it has no angle to set.
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", kSpeakerFrontLeft},   {"front-left", kSpeakerFrontLeft},   {"fr", kSpeakerFrontRight},
    {"front-right", kSpeakerFrontRight}, {"fc", kSpeakerFrontCenter}, {"front-center", kSpeakerFrontCenter},
    {"bl", kSpeakerBackLeft},    {"back-left", kSpeakerBackLeft},     {"br", kSpeakerBackRight},
    {"back-right", kSpeakerBackRight},   {"bc", kSpeakerBackCenter},  {"back-center", kSpeakerBackCenter},
    {"sl", kSpeakerSideLeft},    {"side-left", kSpeakerSideLeft},     {"sr", kSpeakerSideRight},
    {"side-right", kSpeakerSideRight},
};

char* Trim(char* text) {
    while (*text == ' ') ++text;
    // Cuts trailing spaces by writing terminators into the caller's buffer, and the result points
    // into that same buffer, so the text must be writable and outlive the result. Tabs are kept.
    char* end = text + std::strlen(text);
    while (end > text && end[-1] == ' ') *--end = '\0';
    return text;
}

// Reads entries such as "fl=-40, fr=40" and moves the named speakers of the layout. A bad entry is
// skipped and the others still apply; a speaker the layout doesn't have changes nothing.
void ApplyLayoutOption(const char* key, const char* value, Layout* layout) {
    char copy[256];
    // Works on a copy because the parser cuts the text in place. strncpy leaves a long value
    // unterminated, hence the next line; text past 255 characters is dropped.
    std::strncpy(copy, value, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    char* cursor = copy;
    while (cursor) {
        char* comma = std::strchr(cursor, ',');
        if (comma) *comma = '\0';
        char* entry = cursor;
        // The cursor moves on before the entry is examined, so each continue below goes to the
        // next entry and can't loop forever.
        cursor = comma ? comma + 1 : nullptr;
        char* equals = std::strchr(entry, '=');
        if (!equals) continue;
        *equals = '\0';
        const char* name = Trim(entry);
        const char* degreesText = Trim(equals + 1);
        int32_t kind = -1;
        for (const SpeakerName& known : kSpeakerNames)
            if (std::strcmp(known.name, name) == 0) kind = known.kind;
        if (kind < 0) {
            DebugConsole->Output("Unknown speaker for %s: \"%s\"\n", key, name);
            continue;
        }
        const long degrees = std::strtol(degreesText, nullptr, 10);
        if (degrees < -180 || degrees > 180) {
            DebugConsole->Output("Invalid angle for speaker \"%s\": %ld\n", name, degrees);
            continue;
        }
        for (int32_t i = 0; i < layout->panned; ++i)
            if (layout->speakers[i].kind == kind) layout->speakers[i].degrees = static_cast<float>(degrees);
    }
    // New angles may have changed the order, and the table builder searches neighbouring pairs
    // from the lowest angle up.
    std::stable_sort(layout->speakers, layout->speakers + layout->panned,
                     [](const Speaker& a, const Speaker& b) { return a.degrees < b.degrees; });
}

} // namespace

void Mixer_SetupSpeakers(ALCdevice_struct* device) {
    Mixer_SetupSpeakersWithLayout(device, PLAL_GetOption("layout", ""));
}

void Mixer_SetupSpeakersWithLayout(ALCdevice_struct* device, const char* layoutOption) {
    Layout layout;
    // An unknown format leaves the device's channel count, map and table as they were.
    if (!LayoutForFormat(device->format, &layout)) return;
    if (layoutOption && *layoutOption) ApplyLayoutOption("layout", layoutOption, &layout);

    device->channelCount = layout.channels;
    for (int i = 0; i < kSpeakerKinds; ++i) device->speakerMap[i] = 0;
    float angle[8];
    for (int32_t i = 0; i < layout.panned; ++i) angle[i] = layout.speakers[i].degrees * kPi / 180.0f;

    // For each direction the two speakers on either side share the sound as cosine and sine, so
    // their squared gains always add up to 1. Example: stereo at -90 and 90 with the sound ahead
    // gives t = 45 degrees and 0.707 on each side.
    for (int32_t r = 0; r < kPanningRows; ++r) {
        float* row = device->panningTable[r];
        for (int k = 0; k < kSpeakerKinds; ++k) row[k] = 0.0f;
        // A single speaker has no neighbour to pan against, so it takes every direction in full.
        if (layout.panned == 1) {
            row[layout.speakers[0].kind] = 1.0f;
            continue;
        }
        float theta = Mixer_PanAngle(r);
        bool placed = false;
        for (int32_t k = 0; k + 1 < layout.panned && !placed; ++k) {
            // The half-open range gives a direction exactly on a speaker to one pair. Two speakers
            // at the same angle form an empty range, so the division below never sees 0.
            if (angle[k] <= theta && theta < angle[k + 1]) {
                const float t = (theta - angle[k]) * (kPi / 2.0f) / (angle[k + 1] - angle[k]);
                row[layout.speakers[k].kind] = std::cos(t);
                row[layout.speakers[k + 1].kind] = std::sin(t);
                placed = true;
            }
        }
        // The direction lies in the arc behind the listener, from the last speaker across 180
        // degrees to the first. Example: 5.1 has backs at 110 and -110, so the span is 140;
        // straight behind, -180 becomes 180 and t = 70 x 90 / 140 = 45 degrees, both backs equally
        // loud.
        if (!placed) {
            const int32_t last = layout.panned - 1;
            if (theta < angle[0]) theta += 2.0f * kPi;
            const float span = angle[0] + 2.0f * kPi - angle[last];
            // The span is 0 when an option puts the first speaker at -180 and the last at 180,
            // which are the same point.
            const float t = span != 0.0f ? (theta - angle[last]) * (kPi / 2.0f) / span : 0.0f;
            row[layout.speakers[last].kind] = std::cos(t);
            row[layout.speakers[0].kind] = std::sin(t);
        }
    }
    for (int32_t c = 0; c < layout.channels; ++c) device->speakerMap[c] = layout.map[c];
}

// ---- Mixing pass and advance ------------------------------------------------------------------

void Mixer_MixSources(ALCdevice_struct* device, void* output, int32_t frames) {
    // Mixes one block of all playing sources this device can hear and converts it to the device
    // format. Play positions are not moved here: Mixer_AdvanceSources does that afterwards and
    // should be given the same frame count, or sources would skip or repeat audio.
    PLALContext* context = ALCcontext_Get();
    if (!context || !device || frames <= 0 || !ValidChannelCount(device)) return;
    // Held for the whole pass: it guards the source list and also the shared mix and scratch
    // buffers.
    MutexLock lock(context->lock);
    const int32_t deviceChannels = device->channelCount;

    // One scratch buffer serves every source, so it is sized for the source with the most channels
    // before any is resampled.
    int32_t widest = 1;
    for (const PLALSource* s = context->sourceHead; s; s = s->next)
        if (Collected(s, device)) widest = std::max(widest, PLAL_FormatChannels(s->currentBuffer->format));

    Grow(s_mixBuffer, s_mixCapacity, static_cast<size_t>(frames) * deviceChannels);
    Grow(s_scratch, s_scratchCapacity, static_cast<size_t>(frames) * widest);
    if (!s_mixBuffer || !s_scratch) return;
    // Mixer_MixRamped adds to what is there, so old samples would otherwise be heard again.
    std::memset(s_mixBuffer, 0, static_cast<size_t>(frames) * deviceChannels * sizeof(float));

    const int64_t lastMix = s_lastMixTime.load(std::memory_order_relaxed);
    for (PLALSource* source = context->sourceHead; source; source = source->next) {
        if (!Collected(source, device)) continue;
        const PLALBuffer* buffer = source->currentBuffer;

        int32_t first = 0, count = frames;
        // 0 tells Mixer_AdvanceSources to move by the whole block; a value left from an earlier
        // block would slow the source down.
        source->firstBlockFrames = 0;
        // Applies to a source still at its very first frame, and once an earlier mix time exists
        // to measure against.
        if (source->playPosition == 0 && lastMix > 0) {
            const int64_t wait = source->startTime - lastMix;
            // Only a start within the next block matters; a longer wait also keeps the product in range.
            if (wait > 0 && wait < 1000000000 && buffer->frequency > 0) {
                const int64_t delay = wait * buffer->frequency / 1000000;
                if (delay > 0 && delay < frames) {
                    first = static_cast<int32_t>(delay);
                    count = frames - first;
                    // Mixer_AdvanceSources must move by the frames actually mixed, not by the
                    // silence before them.
                    source->firstBlockFrames = count;
                }
            }
        }

        int32_t rampLength = count;
        // A source flagged for reset has no valid previous gains. Its current gains are taken as
        // the previous ones and the ramp is dropped, so it begins at full level instead of sliding
        // from old values.
        if (source->gainsReset) {
            float reset[10];
            Mixer_ComputeSourceGains(source, context, device, context->listener.gain, reset);
            std::memcpy(source->previousGains, reset, sizeof source->previousGains);
            source->gainsReset = 0;
            rampLength = 0;
        }
        float gains[10];
        Mixer_ComputeSourceGains(source, context, device, context->listener.gain, gains);

        const int32_t channels = PLAL_FormatChannels(buffer->format);
        const int32_t bytes = PLAL_FormatBytesPerSample(buffer->format);
        const Mixer_Resampler resample = Mixer_GetResampler(channels, bytes);
        if (!resample) {
            DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
            continue;
        }
        // Must come before the resampler, which builds its step from this field;
        // Mixer_AdvanceSources reads it again later and so arrives at the same step.
        source->dopplerPitch = gains[9];
        // May be less than count when the data ends within the block; the remaining frames stay
        // silent.
        const int32_t produced = resample(s_scratch, count, buffer, source, device);
        Mixer_MixRamped(channels, s_scratch, deviceChannels, s_mixBuffer + static_cast<size_t>(first) * deviceChannels,
                        source->previousGains, gains, rampLength, 0, std::min(produced, count));
        // The starting point of the next block's ramp. Needed even after a ramp, because the
        // steady path doesn't touch previousGains.
        std::memcpy(source->previousGains, gains, sizeof source->previousGains);
    }

    const size_t samples = static_cast<size_t>(frames) * deviceChannels;
    const int bytesPerSample = PLAL_FormatBytesPerSample(device->format);
    // With a null output the block is still mixed, so gains and the mix time keep up.
    if (output && bytesPerSample == 2) {
        int16_t* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < samples; ++i) {
            const float v = s_mixBuffer[i] * 32768.0f;
            // Clips to the 16-bit range: 1.0 scales to 32768 and becomes 32767. v == v is false
            // for NaN, which becomes silence because converting it to an integer is undefined.
            out[i] = v >= 32767.0f ? int16_t{32767} : v <= -32768.0f ? int16_t{-32768}
                     : v == v       ? static_cast<int16_t>(v)
                                    : int16_t{0};
        }
    } else if (output && bytesPerSample == 4) {
        // Float output is passed on unclipped, so loud mixes can exceed -1..1.
        std::memcpy(output, s_mixBuffer, samples * sizeof(float));
    }
    // The next pass measures source start times against this moment.
    s_lastMixTime.store(s_clock.load(std::memory_order_relaxed)(), std::memory_order_relaxed);
}

void Mixer_AdvanceSources(ALCdevice_struct* device, int32_t frames) {
    PLALContext* context = ALCcontext_Get();
    if (!context || !device || frames <= 0) return;
    MutexLock lock(context->lock);
    // The listener mask is not tested here, so a source this device can't hear keeps its place in
    // time.
    for (PLALSource* source = context->sourceHead; source; source = source->next) {
        if (source->state != AL_PLAYING || !source->currentBuffer) continue;
        PLALBuffer* buffer = source->currentBuffer;
        const uint64_t advance = static_cast<uint64_t>(source->firstBlockFrames > 0 ? source->firstBlockFrames : frames);
        // Has to match the step in Resample, including the frequency of the buffer the block began
        // in, or the position would drift from what was heard.
        const uint64_t step = Mixer_Step(source->dopplerPitch, source->pitch, buffer->frequency, device->frequency);
        // Example: step 15052 over 512 frames is 7706624, which moves 470 whole frames and keeps a
        // fraction of 6144. The fraction carries over, so no time is lost between blocks.
        uint64_t fraction = source->positionFraction + advance * step;
        uint64_t position = source->playPosition + (fraction >> kMixerFractionBits);
        fraction &= kMixerFractionMask;
        // Follows the same rules as SettleFrame, but also counts finished buffers and stops the
        // source at the end.
        while (position >= buffer->length) {
            if (source->looping) {
                if (buffer->length == 0) {
                    position = 0;
                    break;
                }
                position %= buffer->length;
            } else if (buffer->queueOwner == source && buffer->queueNext) {
                position -= buffer->length;
                buffer = buffer->queueNext;
                // The count of buffers that may be unqueued; it rises once for each buffer left
                // behind.
                ++source->buffersProcessed;
            } else {
                position = 0;
                source->state = AL_STOPPED;
                // A queue that ran out has played every buffer: all of them count as processed, as
                // after alSourceStop, so that the last one can be unqueued too.
                if (source->queueHead) {
                    // Together with the stopped state, a null buffer keeps the source out of later
                    // mixing passes.
                    buffer = nullptr;
                    source->buffersProcessed = source->buffersQueued;
                }
                break;
            }
        }
        source->currentBuffer = buffer;
        source->playPosition = static_cast<uint32_t>(position);
        source->positionFraction = static_cast<uint32_t>(fraction);
    }
}

// Takes no lock; 0 until a mix or Mixer_SetLastMixTimeIfZero has set it. Relaxed order is enough
// because no other data is published through this value.
int64_t Mixer_LastMixTime() { return s_lastMixTime.load(std::memory_order_relaxed); }

// Gives the first block a time to measure starts against, since the mixing pass ignores start
// delays while the value is 0. The compare-exchange means that a mix finishing at the same moment
// is not overwritten with an older time.
void Mixer_SetLastMixTimeIfZero(int64_t now) {
    int64_t expected = 0;
    s_lastMixTime.compare_exchange_strong(expected, now, std::memory_order_relaxed);
}

// Null restores Timing_Time, so the mixing pass can call the stored pointer without a test.
void Mixer_SetClock(int64_t (*clock)()) { s_clock.store(clock ? clock : &Timing_Time, std::memory_order_relaxed); }
