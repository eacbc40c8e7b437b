/*
 * Moves the audio engine forward one frame at a time on a single time reading. Audio_Tick runs its
 * passes in a fixed order, and the order matters: the Ogg manager may release voices before the
 * voice passes look at them, and sound gains are faded before TickVoices multiplies them into the
 * sources. The passes share the voice, emitter and sound tables, which they walk by index and in
 * which empty slots are skipped. Audio_Init builds the listener and sources those passes need, and
 * Audio_Shutdown takes them down with the voices first.
 */
#include "engine/audio/audio_tick.h"

#include <vector>

#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"

namespace {

// What the Ogg manager's tick needs from the voices and the stream table.
class TickHooks final : public OggTickHooks {
public:
    int32_t VoiceCount() override { return Audio_VoiceCount(); }
    bool VoicePlaysOgg(int32_t index) override {
        const CSoundVoice* voice = Audio_GetVoice(index);
        return voice && voice->active && voice->ogg;
    }
    // An index outside the table gives a null voice, which Audio_ReleaseVoice ignores.
    void ReleaseVoice(int32_t index) override { Audio_ReleaseVoice(Audio_GetVoice(index)); }
    int32_t StreamCount() override { return static_cast<int32_t>(Audio_SoundTables().streams.size()); }
    CSoundAsset* Stream(int32_t slot) override {
        std::vector<CSoundAsset*>& streams = Audio_SoundTables().streams;
        return slot >= 0 && slot < static_cast<int32_t>(streams.size()) ? streams[slot] : nullptr;
    }
    void FreeStream(int32_t slot) override {
        // Taken by reference so that the table entry itself becomes null. The vector keeps its
        // length, so the slots of other streams do not shift. The slot must hold a stream.
        CSoundAsset*& stream = Audio_SoundTables().streams[slot];
        stream->Free();
        delete stream;
        stream = nullptr;
    }
};

// An end time of 0 means that no fade is running. Null is accepted because the tables may have
// empty slots.
void FadeSound(CSoundAsset* sound, int64_t now) {
    if (!sound || sound->fadeEndTime == 0) return;
    Audio_AdvanceFade(&sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                      &sound->fadeEndTime, now);
}

// Changes the gain in the sound records alone; the sources hear of it when TickVoices multiplies
// the new value in.
void FadeSounds(int64_t now) {
    const int32_t count = Audio_GetSoundCount();
    for (int32_t i = 0; i < count; ++i) FadeSound(Audio_GetSound(i), now);
    for (CSoundAsset* sound : Audio_SoundTables().bufferSounds) FadeSound(sound, now);
    for (CSoundAsset* sound : Audio_SoundTables().queues) FadeSound(sound, now);
}

bool HasSource(const CSoundVoice* voice) {
    return voice->sourceIndex >= 0 && voice->sourceIndex < Audio_SourceCount();
}

void TickVoices(int64_t now) {
    const int32_t count = Audio_VoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        CSoundVoice* voice = Audio_GetVoice(i);
        if (!voice->active) continue;
        // A deferred stop starts the countdown at 1. The first tick makes it 2, the second makes
        // it 3 and issues the real stop. An Ogg voice not released by then goes to 4 on the third
        // tick and back to 0, which lets Audio_AllocVoice reuse it.
        if (voice->stopCountdown != 0) {
            ++voice->stopCountdown;
            if (voice->stopCountdown > 3)
                voice->stopCountdown = 0;
            else if (voice->stopCountdown == 3)
                Audio_StopVoice(voice, true);
            continue;
        }
        if (voice->fadeEndTime != 0)
            Audio_AdvanceFade(&voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime,
                              &voice->fadeEndTime, now);
        if (!HasSource(voice)) continue;
        const CSoundAsset* sound = Audio_FindSound(voice->soundId);
        // Written every tick, fade or not, so that a change to the sound's or the emitter's gain
        // reaches voices already playing.
        float gain = voice->gain * (sound ? sound->gain : 1.0f);
        if (voice->emitter) gain *= voice->emitter->gain;
        alSourcef(Audio_SourceId(voice->sourceIndex), AL_GAIN, gain);
    }
}

// A voice on an emitter that is still sounding follows the emitter; one that ended is freed here.
void TickEmitters() {
    const int32_t slots = Audio_EmitterSlots();
    for (int32_t e = 0; e < slots; ++e) {
        CAudioEmitter* emitter = Audio_GetEmitter(e);
        if (!emitter || !emitter->inUse) continue;
        // A reference to the emitter's slot, so that clearing it below empties the slot itself.
        for (CSoundVoice*& voice : emitter->voices) {
            if (!voice) continue;
            bool sounding = false;
            if (voice->active && HasSource(voice)) {
                const CSoundAsset* sound = Audio_FindSound(voice->soundId);
                if (sound) {
                    ALint state = AL_INITIAL;
                    // An Ogg voice counts as sounding for as long as it is active, so its source
                    // state is not asked for.
                    if (!sound->IsOgg()) alGetSourcei(Audio_SourceId(voice->sourceIndex), AL_SOURCE_STATE, &state);
                    sounding = sound->IsOgg() || state == AL_PLAYING || state == AL_PAUSED;
                }
            }
            if (sounding) {
                const ALuint source = Audio_SourceId(voice->sourceIndex);
                alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
                alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
                if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
                continue;
            }
            voice->active = false;
            voice->stopCountdown = 0;
            voice->stopIssued = false;
            voice->emitter = nullptr;
            voice = nullptr;
        }
    }
}

void TickQueues() {
    const AudioSoundTableHooks& hooks = Audio_SoundTableHooks();
    if (!hooks.processQueueBuffers) return;
    const std::vector<CSoundAsset*>& queues = Audio_SoundTables().queues;
    for (size_t i = 0; i < queues.size(); ++i) {
        if (!queues[i]) continue;
        // A queue's sound id is its table slot added to kSoundIdQueues.
        const int32_t queueId = kSoundIdQueues + static_cast<int32_t>(i);
        const int32_t count = Audio_VoiceCount();
        for (int32_t v = 0; v < count; ++v) {
            CSoundVoice* voice = Audio_GetVoice(v);
            // A queue is served through one voice, the first that is not stopping; the break keeps
            // its buffers from being processed twice in a tick.
            if (voice->stopCountdown != 0 || voice->soundId != queueId) continue;
            hooks.processQueueBuffers(voice, queueId, false);
            break;
        }
    }
}

} // namespace

void Audio_AdvanceFade(float* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime,
                       int64_t now) {
    // At exactly the end time the formula below already gives the target; the end time is cleared
    // on the next step after it.
    if (now > *endTime) {
        *gain = targetGain;
        *endTime = 0;
        return;
    }
    const double span = static_cast<double>(*endTime - startTime);
    // A fade from 0.2 to 1.0 that is a quarter through has t = 0.25 and a gain of 0.4. An empty
    // span gives t = 1, which avoids dividing by zero.
    const float t = span > 0.0 ? static_cast<float>(static_cast<double>(now - startTime) / span) : 1.0f;
    *gain = startGain + t * (targetGain - startGain);
}

bool Audio_Init() {
    SoundHardware::Init();
    if (g_Settings.audioOff) {
        Audio_SetEnabled(false);
        return true;
    }
    if (Audio_IsEnabled() == 0) return true;
    Audio_CreateListener();
    Audio_CreateSources(kAudioStartSources);
    alDistanceModel(AL_INVERSE_DISTANCE);
    // The record gets the same values as the mixer, because Audio_Tick applies the record every
    // frame.
    CAudioListener* listener = Audio_GetListener();
    listener->x = listener->y = listener->z = 0.0f;
    listener->lookAtX = 0.0f;
    listener->lookAtY = 0.0f;
    listener->lookAtZ = 1.0f;
    listener->upX = 0.0f;
    listener->upY = 1.0f;
    listener->upZ = 0.0f;
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_CheckALError("Audio_Init");
    return true;
}

void Audio_Shutdown() {
    // Comes first because freeing the voices detaches each from its emitter, which must still
    // exist.
    Audio_FreeSources();
    Audio_FreeEmitters();
    Audio_FreeListener();
}

void Audio_Tick() {
    if (g_Settings.audioOff || Audio_IsEnabled() == 0) return;
    // Read once, so that all fades of this tick are measured against the same moment.
    const int64_t now = Audio_Now();
    Mixer_SetLastMixTimeIfZero(now);
    PLAL_SetAudioTickTime(now);

    AudioGroup_PostLoaded();
    if (const CAudioListener* listener = Audio_GetListener()) listener->Apply();
    Audio_CheckALError("Audio_Tick Start");

    TickHooks hooks;
    Audio_Ogg().Tick(&hooks);
    FadeSounds(now);
    TickVoices(now);
    TickEmitters();
    if (Audio_SoundTableHooks().pollRecordings) Audio_SoundTableHooks().pollRecordings();
    TickQueues();
    Audio_CheckALError("Audio_Tick End");
}
