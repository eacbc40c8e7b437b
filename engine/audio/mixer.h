// The mixer: turns the playing sources of the mixing library's context into blocks of interleaved
// samples in the output device's format.
//
// A device thread calls, for every block of n frames, Mixer_MixSources (device, output, n) and then
// Mixer_AdvanceSources (device, n); each takes the context lock "ALC" for its whole run. Sources are
// resampled straight from their buffers' data with linear interpolation in 14-bit fixed point (a
// position is a frame index plus a fraction in 1/16384 frame), given per-channel gains from the
// source, the listener and the device's speaker layout, ramped from the previous block's gains, summed
// in float and converted to the device's sample size. The advance step moves every playing source by
// the same fixed-point arithmetic and handles looping, queues and the end of data.
#pragma once

#include <cstdint>

#include "engine/audio/alc_device.h"
#include "engine/audio/pl_openal.h"

// Fixed point of positions: 14 fraction bits.
inline constexpr int kMixerFractionBits = 14;
inline constexpr uint32_t kMixerFractionOne = 1u << kMixerFractionBits;
inline constexpr uint32_t kMixerFractionMask = kMixerFractionOne - 1;

// One mixing pass: writes frames x device channels samples to output (s16 for 2 bytes per sample,
// float for 4; left as it was for other sizes). Nothing without a context.
void Mixer_MixSources(ALCdevice_struct* device, void* output, int32_t frames);
// Advances every playing source by frames output frames. Nothing without a context.
void Mixer_AdvanceSources(ALCdevice_struct* device, int32_t frames);

// Writes 9 channel gains (out[0..8], by output channel) and the doppler pitch (out[9]) for the
// source; listenerGain multiplies the final gain.
void Mixer_ComputeSourceGains(const PLALSource* source, const PLALContext* context, const ALCdevice_struct* device,
                              float listenerGain, float out[10]);

// Builds the speaker map and panning table for the device's format and sets its channel count.
void Mixer_SetupSpeakers(ALCdevice_struct* device);
// Mixer_SetupSpeakers with the speaker-angle option text given (comma-separated "name = degrees").
void Mixer_SetupSpeakersWithLayout(ALCdevice_struct* device, const char* layout);
// The library's option reader: answers the default for every key.
const char* PLAL_GetOption(const char* key, const char* defaultValue);

// The angle of pan row r (0..511) in radians: 0 straight ahead, positive to the right.
float Mixer_PanAngle(int32_t row);

// Step per output frame: truncate(dopplerPitch x pitch x bufferFrequency / deviceFrequency x 16384),
// evaluated in float in that order.
uint32_t Mixer_Step(float dopplerPitch, float pitch, int32_t bufferFrequency, uint32_t deviceFrequency);

// The resamplers, one per (source channels, bytes per sample). Each reads the source's position and
// fraction (without writing them back), writes up to frames frames of float into scratch (two
// interleaved per frame for stereo) and answers the frames produced.
using Mixer_Resampler = int32_t (*)(float* scratch, int32_t frames, const PLALBuffer* buffer, const PLALSource* source,
                                    const ALCdevice_struct* device);
int32_t Mixer_ResampleMono8(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
int32_t Mixer_ResampleMono16(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
int32_t Mixer_ResampleMonoFloat(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
int32_t Mixer_ResampleStereo8(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
int32_t Mixer_ResampleStereo16(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
int32_t Mixer_ResampleStereoFloat(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*);
// The resampler for (channels, bytes per sample), or null when there is none.
Mixer_Resampler Mixer_GetResampler(int32_t channels, int32_t bytesPerSample);

// Adds scratch into output with gain ramps from previousGains to newGains over rampLength frames
// (previousGains is updated); first is the output frame of scratch frame 0.
void Mixer_MixRamped(int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* output,
                     float* previousGains, const float* newGains, int32_t rampLength, int32_t first, int32_t frames);

// The share of a stereo source channel on a device channel.
float Mixer_StereoChannelFactor(int32_t deviceChannels, int32_t sourceChannel, int32_t deviceChannel);

// The last mix time (microseconds of Timing_Time; 0 until the first pass). The audio tick sets it to
// now on its first run, when it is still 0.
int64_t Mixer_LastMixTime();
void Mixer_SetLastMixTimeIfZero(int64_t now);
// Clock read at the end of each mixing pass (Timing_Time unless a test installs another).
void Mixer_SetClock(int64_t (*clock)());
