// The mixer (bodies follow).
#include "engine/audio/mixer.h"

void Mixer_MixSources(ALCdevice_struct*, void*, int32_t) {}
void Mixer_AdvanceSources(ALCdevice_struct*, int32_t) {}
void Mixer_ComputeSourceGains(const PLALSource*, const PLALContext*, const ALCdevice_struct*, float, float out[10]) {
    for (int i = 0; i < 9; ++i) out[i] = 0.0f;
    out[9] = 1.0f;
}
void Mixer_SetupSpeakers(ALCdevice_struct* device) { Mixer_SetupSpeakersWithLayout(device, ""); }
void Mixer_SetupSpeakersWithLayout(ALCdevice_struct*, const char*) {}
const char* PLAL_GetOption(const char*, const char* defaultValue) { return defaultValue; }
float Mixer_PanAngle(int32_t) { return 0.0f; }
uint32_t Mixer_Step(float, float, int32_t, uint32_t) { return kMixerFractionOne; }
int32_t Mixer_ResampleMono8(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
int32_t Mixer_ResampleMono16(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
int32_t Mixer_ResampleMonoFloat(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
int32_t Mixer_ResampleStereo8(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
int32_t Mixer_ResampleStereo16(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
int32_t Mixer_ResampleStereoFloat(float*, int32_t, const PLALBuffer*, const PLALSource*, const ALCdevice_struct*) { return 0; }
Mixer_Resampler Mixer_GetResampler(int32_t, int32_t) { return nullptr; }
void Mixer_MixRamped(int32_t, const float*, int32_t, float*, float*, const float*, int32_t, int32_t, int32_t) {}
float Mixer_StereoChannelFactor(int32_t, int32_t, int32_t) { return 0.0f; }
int64_t Mixer_LastMixTime() { return 0; }
void Mixer_SetLastMixTimeIfZero(int64_t) {}
void Mixer_SetClock(int64_t (*)()) {}
