// Voices: the playing instances of sounds.
//
// Every play takes a voice record from the voice table, binds it to the mixer source of the same
// index, sets the source up and starts it, and answers the voice's id. Voice ids start at 400000 and
// grow by one per started play, never reused; ids below 400000 are sound ids, and an operation given a
// sound id applies to every voice playing that sound.
//
// Taking a voice: the first free record, else a new one while the table is below the voice limit,
// else the lowest-priority voice below the requested priority is stolen (stopped at once). A
// deferred stop mutes a voice at once and gives it the lowest priority; the audio tick stops it two
// ticks later.
//
// Two switches: -noaudio (g_Settings.audioOff), under which every operation returns at once, and the
// game's audio-enabled option, without which play, stop, pause, gain and pitch do nothing and answer
// their failure value.
//
// Main thread only; the mixing library locks itself inside each call.
#pragma once

#include <cstdint>

#include "engine/audio/sound_assets.h"

class COggAudio;
struct CAudioEmitter;
struct CSoundAsset;

// The priority a deferred stop gives: such a voice is stolen first.
inline constexpr float kAudioStoppingPriority = -1000000000.0f;
// AL_MAX_DISTANCE of non-positional voices.
inline constexpr float kAudioPlainMaxDistance = 100000.0f;
// Pitch limits of Audio_SetPitch.
inline constexpr float kAudioMinPitch = 0.0039f;
inline constexpr float kAudioMaxPitch = 256.0f;
// Sources made at start-up (the channel setting 127, plus one).
inline constexpr int32_t kAudioStartSources = 128;
// Ogg channel pools the sources are spread over.
inline constexpr int32_t kAudioOggPools = 4;

struct CSoundVoice {
    CSoundVoice();

    bool loop = false;
    bool active = false;
    int32_t stopCountdown = 0;  // 0: not stopping; a deferred stop sets 1, the tick stops it at 3
    bool ogg = false;           // plays through an Ogg channel
    bool stopIssued = false;    // an immediate stop was issued (cleared on start and release)
    int32_t sourceIndex = -1;   // the record's own index in the voice table once made
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;         // the factor Audio_SetPitch last set on this voice
    float gain = 1.0f;          // the voice's own gain factor
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;  // microseconds of the audio clock
    int64_t fadeEndTime = 0;    // 0: no fade
    CAudioEmitter* emitter = nullptr;
};

// ---- Switches, clock and module state ----------------------------------------------------------------
// -noaudio: every audio operation returns at once. (The audio-enabled option: Audio_IsEnabled,
// sound_assets.h.)
bool Audio_NoAudio();

// The audio clock: microseconds of Timing_Time unless a test installs another (null restores it).
int64_t Audio_Now();
void Audio_SetClock(int64_t (*clock)());

// The voice table (record i uses mixer source i) and the source-id array.
int32_t Audio_VoiceCount();
CSoundVoice* Audio_GetVoice(int32_t index); // null outside the table
int32_t Audio_SourceCount();
int32_t Audio_VoiceLimit();
uint32_t Audio_SourceId(int32_t index);     // 0 outside the array
// The id the next started play gets, and taking it (the counter grows by one).
int32_t Audio_NextVoiceId();
int32_t Audio_TakeVoiceId();
// The Ogg manager the voices of streamed and compressed sounds play through.
COggAudio& Audio_Ogg();

// Reads alGetError; on an error logs "OpenAL error: %d (%s)\n" with the label (or "OpenAL error: %d\n"
// without one) and returns it; 0 when there is none.
int32_t Audio_CheckALError(const char* label);

// ---- Plays ---------------------------------------------------------------------------------------------
// Voice id; -1 with no free voice, audio off or the group not loaded; 0 when the sound does not exist.
int32_t Audio_PlaySimple(int32_t soundId, float priority, int32_t loop);
// Voice id; -1 with no free voice or audio off; 0 when the sound does not exist or its group is not
// loaded.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority);
int32_t Audio_PlaySoundOnEmitter(int32_t emitter, int32_t soundId, int32_t loop, float priority);
// The sync-group slot of the Ogg manager, or -1.
int32_t Audio_PlaySoundInSyncGroup(int32_t group, int32_t soundId);

CSoundVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CSoundAsset* sound, CSoundVoice* voice);
void Audio_ReleaseVoice(CSoundVoice* voice);

// ---- Stop, pause, resume ---------------------------------------------------------------------------
void Audio_StopVoice(CSoundVoice* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int32_t group);
void Audio_PauseVoice(CSoundVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeVoice(CSoundVoice* voice);
void Audio_ResumeSound(int32_t id);
void Audio_ResumeAll();

// ---- Look-ups and queries --------------------------------------------------------------------------
// The active, non-stopping voice with that id, or null.
CSoundVoice* Audio_FindVoice(int32_t voiceId);
// The first voice (active or not) that is not stopping and plays that sound id, or null.
CSoundVoice* Audio_FindVoiceForSound(int32_t soundId);
bool Audio_VoiceIsPlaying(CSoundVoice* voice);
bool Audio_VoiceIsPaused(CSoundVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);

// ---- Gain, pitch, masks, track position --------------------------------------------------------------
// time in milliseconds; 0 changes the gain at once, anything else starts a fade.
void Audio_SetGain(int32_t id, float gain, int32_t time);
void Audio_SetVoiceGain(CSoundVoice* voice, float gain, int32_t time);
void Audio_ApplyVoiceGain(CSoundVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
double Audio_GetTrackPos(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);

// ---- Sources -------------------------------------------------------------------------------------------
// n below 2 becomes 2; then n + n mod 4 sources (4 stays 4, 5 gives 6, 7 gives 10).
void Audio_SetChannelCount(int32_t n);
void Audio_CreateSources(int32_t n);
// Program end: every voice stopped at once, the Ogg channels reset, the sources deleted and the
// voice table emptied.
void Audio_FreeSources();

// ---- Sync groups (forwards to the Ogg manager) ---------------------------------------------------
int32_t Audio_CreateSyncGroup(int32_t looping);
void Audio_DestroySyncGroup(int32_t id);
void Audio_StartSyncGroup(int32_t id);
void Audio_PauseSyncGroup(int32_t id);
void Audio_ResumeSyncGroup(int32_t id);
void Audio_StopSyncGroup(int32_t id);
double Audio_SyncGroupGetTrackPos(int32_t id);
bool Audio_SyncGroupIsPlaying(int32_t id);
void Audio_SyncGroupDebug(int32_t id);

// ---- Hooks of buffer sounds, play queues and recording ------------------------------------------------
// Their module installs these. Without them a released voice drains nothing, a sound's length is the
// one its record holds, and the tick delivers no captured audio.
struct AudioSoundTableHooks {
    // Unqueues the voice's finished buffers, frees their buffer sounds and posts their events.
    void (*processQueueBuffers)(CSoundVoice* voice, int32_t queueId, bool shutdown) = nullptr;
    // The length of a sound in seconds (computed on first need), -1 when unknown.
    float (*getLength)(int32_t id) = nullptr;
    // The tick's recording step: delivers the captured audio of every recording.
    void (*pollRecordings)() = nullptr;
};
void Audio_SetSoundTableHooks(const AudioSoundTableHooks& hooks);
const AudioSoundTableHooks& Audio_SoundTableHooks();
