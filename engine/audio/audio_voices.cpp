#include "engine/audio/audio_voices.h"

#include "engine/audio/ogg_streaming.h"
#include "engine/base/settings.h"
#include "engine/platform/timing.h"

namespace {
bool s_enabled = false;
int64_t (*s_clock)() = nullptr;
AudioSoundTableHooks s_hooks;
} // namespace

CSoundVoice::CSoundVoice() = default;

bool Audio_NoAudio() { return g_Settings.audioOff; }
bool Audio_IsEnabledFlag() { return s_enabled; }
void Audio_SetEnabled(bool enabled) { s_enabled = enabled; }
int64_t Audio_Now() { return s_clock ? s_clock() : Timing_Time(); }
void Audio_SetClock(int64_t (*clock)()) { s_clock = clock; }
int32_t Audio_VoiceCount() { return 0; }
CSoundVoice* Audio_GetVoice(int32_t) { return nullptr; }
int32_t Audio_SourceCount() { return 0; }
int32_t Audio_VoiceLimit() { return 0; }
uint32_t Audio_SourceId(int32_t) { return 0; }
int32_t Audio_NextVoiceId() { return kAudioFirstVoiceId; }
COggAudio& Audio_Ogg() {
    static COggAudio ogg;
    return ogg;
}
int32_t Audio_CheckALError(const char*) { return 0; }
int32_t Audio_PlaySimple(int32_t, float, int32_t) { return -1; }
int32_t Audio_PlaySoundAt(int32_t, float, float, float, float, float, float, int32_t, float) { return -1; }
int32_t Audio_PlaySoundOnEmitter(int32_t, int32_t, int32_t, float) { return -1; }
int32_t Audio_PlaySoundInSyncGroup(int32_t, int32_t) { return -1; }
CSoundVoice* Audio_AllocVoice(int32_t, float) { return nullptr; }
bool Audio_StartVoice(CSoundAsset*, CSoundVoice*) { return false; }
void Audio_ReleaseVoice(CSoundVoice*) {}
void Audio_StopVoice(CSoundVoice*, bool) {}
void Audio_StopSound(int32_t) {}
void Audio_StopAll(bool) {}
void Audio_StopGroup(int32_t) {}
void Audio_PauseVoice(CSoundVoice*) {}
void Audio_PauseSound(int32_t) {}
void Audio_PauseAll() {}
void Audio_ResumeVoice(CSoundVoice*) {}
void Audio_ResumeSound(int32_t) {}
void Audio_ResumeAll() {}
CSoundVoice* Audio_FindVoice(int32_t) { return nullptr; }
CSoundVoice* Audio_FindVoiceForSound(int32_t) { return nullptr; }
bool Audio_VoiceIsPlaying(CSoundVoice*) { return false; }
bool Audio_VoiceIsPaused(CSoundVoice*) { return false; }
bool Audio_IsPlaying(int32_t) { return false; }
bool Audio_IsPaused(int32_t) { return false; }
void Audio_SetGain(int32_t, float, int32_t) {}
void Audio_SetVoiceGain(CSoundVoice*, float, int32_t) {}
void Audio_ApplyVoiceGain(CSoundVoice*) {}
void Audio_ApplySoundGain(int32_t) {}
float Audio_GetGain(int32_t) { return 0.0f; }
void Audio_SetPitch(int32_t, float) {}
float Audio_GetPitch(int32_t) { return 1.0f; }
int32_t Audio_GetVoiceListenerMask(int32_t) { return 1; }
void Audio_SetVoiceListenerMask(int32_t, int32_t) {}
double Audio_GetTrackPos(int32_t) { return 0.0; }
void Audio_SetTrackPos(int32_t, float) {}
void Audio_SetChannelCount(int32_t) {}
void Audio_CreateSources(int32_t) {}
void Audio_FreeSources() {}
int32_t Audio_CreateSyncGroup(int32_t) { return -1; }
void Audio_DestroySyncGroup(int32_t) {}
void Audio_StartSyncGroup(int32_t) {}
void Audio_PauseSyncGroup(int32_t) {}
void Audio_ResumeSyncGroup(int32_t) {}
void Audio_StopSyncGroup(int32_t) {}
double Audio_SyncGroupGetTrackPos(int32_t) { return 0.0; }
bool Audio_SyncGroupIsPlaying(int32_t) { return false; }
void Audio_SyncGroupDebug(int32_t) {}
void Audio_SetSoundTableHooks(const AudioSoundTableHooks& hooks) { s_hooks = hooks; }
const AudioSoundTableHooks& Audio_SoundTableHooks() { return s_hooks; }
