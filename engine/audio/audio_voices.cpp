/*
 * Keeps the pool of voices and the mixer sources they play on, and carries out plays, stops,
 * pauses, gain, pitch and position changes. A play checks the sound, takes a voice from
 * Audio_AllocVoice, fills it in, sets up the source and hands over to Audio_StartVoice, which goes
 * to the mixer or to the Ogg manager. Voice and source share one index, which also addresses the
 * Ogg channel. Many calls take one id that names either a single voice or a sound, told apart by
 * kFirstVoiceId. Deferred stops and fades are merely recorded here and finished by the audio tick,
 * and sources must be created before a voice can be taken.
 */
#include "engine/audio/audio_voices.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio_emitters.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/platform/timing.h"
#include "engine/storage/save_area.h"


namespace {

// Longest resolved path of a streamed sound's file, with its terminator.
constexpr size_t kResolvedPathBytes = 1024;

// The voice at position i uses the source at position i. Records are added on demand up to
// voiceLimit and reused after that, so the vector shrinks only when all sources are freed.
// nextVoiceId is not reset then, so an old id cannot name a later play.
struct VoiceState {
    std::vector<CSoundVoice*> voices;
    std::vector<ALuint> sources;
    int32_t sourceCount = 0;
    int32_t voiceLimit = 0;
    int32_t nextVoiceId = kFirstVoiceId;
};

// Allocated once and not destroyed, so calls made while static objects are being torn down still
// find it.
VoiceState& State() {
    static auto* state = new VoiceState();
    return *state;
}

int64_t (*s_clock)() = nullptr;
// Each hook may be null and is tested before it is called.
AudioSoundTableHooks s_hooks;

bool Off() { return g_Settings.audioOff; }
// Stricter than Off: it also covers audio that was disabled at run time, while Off looks at the
// setting alone.
bool Disabled() { return g_Settings.audioOff || Audio_IsEnabled() == 0; }
bool IsVoiceId(int32_t id) { return id >= kFirstVoiceId; }

bool HasSource(const CSoundVoice* voice) {
    return voice->sourceIndex >= 0 && voice->sourceIndex < State().sourceCount;
}
ALuint SourceOf(const CSoundVoice* voice) { return HasSource(voice) ? State().sources[voice->sourceIndex] : 0; }

// A voice without a source reads as AL_INITIAL, the same as one that has not played, so
// Audio_AllocVoice may take it.
ALint SourceState(const CSoundVoice* voice) {
    ALint state = AL_INITIAL;
    if (HasSource(voice)) alGetSourcei(SourceOf(voice), AL_SOURCE_STATE, &state);
    return state;
}

// Clears both directions of the link. A voice reused while an emitter still listed it would be
// moved about by that emitter.
void Detach(CSoundVoice* voice) {
    if (voice->emitter) voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
}

// The gain a voice's source gets: its own gain, its sound's and its emitter's.
float GainProduct(const CSoundVoice* voice) {
    // A sound that no longer exists counts as gain 1. With a voice at 0.5, its sound at 0.8 and
    // its emitter at 0.5 the source gets 0.2. TickVoices computes the same product.
    const CSoundAsset* sound = Audio_FindSound(voice->soundId);
    float gain = voice->gain * (sound ? sound->gain : 1.0f);
    if (voice->emitter) gain *= voice->emitter->gain;
    return gain;
}

// Looks a streamed sound's file up in the program folder on first need.
void ResolveStreamPath(CSoundAsset* sound) {
    // A path once found is kept. A failed search stores nothing, so the next play searches again.
    if (sound->resolvedPath || !sound->fileName) return;
    std::string path;
    LoadSave_BundlePath(path, sound->fileName);
    // The limit includes the terminator, so the longest accepted path is 1023 bytes.
    if (path.empty() || path.size() >= kResolvedPathBytes || !File_ExistsUTF8(path.c_str())) return;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, false));
    if (!copy) return;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    sound->resolvedPath = copy;
}

void LogGroupNotLoaded(int32_t soundId, const CSoundAsset* sound) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
}

// The sound a play is for, or null with the play's result in *failure: 0 (logged) when there is no such
// sound, `unloadedResult` (logged) when its audio group is not loaded.
CSoundAsset* PlayableSound(int32_t soundId, int32_t unloadedResult, int32_t* failure) {
    // *failure is written just when null is returned; callers read it in that case alone.
    CSoundAsset* sound = Audio_FindSound(soundId);
    if (!sound) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *failure = 0;
        return nullptr;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        LogGroupNotLoaded(soundId, sound);
        *failure = unloadedResult;
        return nullptr;
    }
    return sound;
}

// Fills a freshly taken voice for a play.
void SetUpVoice(CSoundVoice* voice, int32_t soundId, int32_t loop, float priority) {
    // Each play gets a new id, so an id kept from the voice's earlier play no longer finds it.
    // Gain and fade are reset because the record may still hold a former play's values, such as
    // the zero gain of a deferred stop. The active flag is left to Audio_StartVoice.
    voice->voiceId = Audio_TakeVoiceId();
    voice->soundId = soundId;
    voice->gain = 1.0f;
    voice->fadeEndTime = 0;
    voice->listenerMask = Audio_GetListenerMask();
    voice->loop = loop > 0;
    voice->priority = priority;
}

// Reading the mixer's error also clears it. A check before a play therefore keeps an older error
// from being reported as this play's.
void CheckError(const char* format, int32_t value) {
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output(format, value);
}

void CheckError(const char* text) {
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("%s", text);
}

// The voices a pause, resume or similar applies to: the one voice of a voice id, or every voice of a
// sound id.
template <typename F>
void ForEachVoiceOf(int32_t id, F&& f) {
    // A voice id reaches the voice only while it is active and not stopping. A sound id also
    // reaches inactive records, so f has to test for that itself. f must not add or remove voices,
    // as the loop runs over the live vector.
    if (IsVoiceId(id)) {
        if (CSoundVoice* voice = Audio_FindVoice(id)) f(voice);
        return;
    }
    for (CSoundVoice* voice : State().voices)
        if (voice->soundId == id) f(voice);
}

// Frees every voice record (after detaching each from its emitter, so no emitter keeps a pointer to
// a freed voice).
void FreeVoiceRecords() {
    // Every CSoundVoice pointer handed out before becomes invalid here.
    for (CSoundVoice* voice : State().voices) {
        Detach(voice);
        delete voice;
    }
    State().voices.clear();
}

} // namespace

CSoundVoice::CSoundVoice() : listenerMask(Audio_GetListenerMask()) {}

// ---- Switches, clock and module state -----------------------------------------------------------------

bool Audio_NoAudio() { return g_Settings.audioOff; }

// In microseconds, the unit of the fade times. A clock set through Audio_SetClock replaces the
// timer, and null brings the timer back.
int64_t Audio_Now() { return s_clock ? s_clock() : Timing_Time(); }
void Audio_SetClock(int64_t (*clock)()) { s_clock = clock; }

int32_t Audio_VoiceCount() { return static_cast<int32_t>(State().voices.size()); }
CSoundVoice* Audio_GetVoice(int32_t index) {
    return index >= 0 && index < Audio_VoiceCount() ? State().voices[index] : nullptr;
}
int32_t Audio_SourceCount() { return State().sourceCount; }
int32_t Audio_VoiceLimit() { return State().voiceLimit; }
uint32_t Audio_SourceId(int32_t index) {
    return index >= 0 && index < State().sourceCount ? State().sources[index] : 0;
}
int32_t Audio_NextVoiceId() { return State().nextVoiceId; }
int32_t Audio_TakeVoiceId() { return State().nextVoiceId++; }

COggAudio& Audio_Ogg() {
    static auto* ogg = new COggAudio();
    return *ogg;
}

// Returns the error code, or 0 when there is none, and clears the mixer's error in doing so. The
// label may be null.
int32_t Audio_CheckALError(const char* label) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return 0;
    if (label)
        DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    else
        DebugConsole->Output("OpenAL error: %d\n", error);
    return error;
}

// ---- Taking and starting voices -----------------------------------------------------------------------

CSoundVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    // Tries four ways in turn: the queue's own voice, a record that is free or finished, a new
    // record below the limit, and last a voice of lower priority. Null means that none of them
    // worked.
    if (Off()) return nullptr;
    VoiceState& state = State();
    const CSoundAsset* sound = Audio_FindSound(soundId);
    const bool wantOgg = sound && sound->IsOgg();

    // A queue keeps to one voice, because its buffers are queued on that voice's source. The voice
    // need not be active, but one that is stopping is passed over.
    if (Audio_IsQueueId(soundId))
        if (CSoundVoice* voice = Audio_FindVoiceForSound(soundId)) return voice;

    for (CSoundVoice* voice : state.voices) {
        // Buffers still queued keep the record for its queue, even when the voice is inactive or
        // its source has stopped.
        if (Audio_IsQueueId(voice->soundId) && HasSource(voice)) {
            ALint queued = 0;
            alGetSourcei(SourceOf(voice), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!voice->active) return voice;
        if (!voice->ogg) {
            // A sample that plays to its end does not report it. The stopped source is noticed
            // here, and the voice is released first so that its old buffer and emitter are gone
            // before reuse.
            const ALint sourceState = SourceState(voice);
            if (sourceState == AL_STOPPED || sourceState == AL_INITIAL) {
                Audio_ReleaseVoice(voice);
                return voice;
            }
        } else if (voice->stopIssued && wantOgg && voice->stopCountdown == 0) {
            // An Ogg voice told to stop stays active until the Ogg manager releases it. Another
            // Ogg play may take it before that, once the countdown is back at 0; a sample play may
            // not.
            Detach(voice);
            return voice;
        }
    }

    if (Audio_VoiceCount() < state.voiceLimit) {
        auto* voice = new CSoundVoice();
        // The new record's position becomes its source index, which keeps voices and sources
        // paired.
        voice->sourceIndex = Audio_VoiceCount();
        state.voices.push_back(voice);
        return voice;
    }

    CSoundVoice* lowest = nullptr;
    for (CSoundVoice* voice : state.voices) {
        // The victim must have a strictly lower priority, and an Ogg voice is given up just for
        // another Ogg sound. With priorities 10, 3, 3 and 7 and a new play at 5, the first voice
        // with 3 is taken, since ties keep the earlier one.
        if (!(voice->priority < priority) || (voice->ogg && !wantOgg)) continue;
        if (!lowest || voice->priority < lowest->priority) lowest = voice;
    }
    if (lowest) Audio_StopVoice(lowest, true);
    return lowest;
}

bool Audio_StartVoice(CSoundAsset* sound, CSoundVoice* voice) {
    // Expects the voice to be filled in and its source set up. A queue needs just a start, since
    // its buffers are already on the source; an Ogg sound goes to the Ogg manager; a sample needs
    // a mixer buffer above 0. Anything else does not start.
    if (Off() || !sound || !voice) return false;
    bool started = false;
    const ALuint source = SourceOf(voice);
    if (sound->isQueue) {
        alSourcePlay(source);
        started = true;
    } else if (sound->IsOgg()) {
        // The Ogg manager answers -1 when the sound could not be started, and that is the failure
        // tested here.
        if (sound->streamed) ResolveStreamPath(sound);
        started = Audio_Ogg().PlaySound(voice->sourceIndex, sound, voice->loop, sound->startPosition,
                                        static_cast<uint32_t>(voice->listenerMask), -1) != -1;
    } else if (sound->mixerBuffer > 0) {
        alSourcei(source, AL_BUFFER, sound->mixerBuffer);
        alBufferName(static_cast<ALuint>(sound->mixerBuffer), sound->fileName ? sound->fileName : "");
        CheckError("Error setting sample buffer\n");
        alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
        // The mask is handed over before alSourcePlay, the same order Audio_ResumeVoice keeps.
        alSetPlayListenerMask(static_cast<ALuint>(voice->listenerMask));
        // A play starts the source at 0, so the start position goes in after it, under the mixer's
        // lock so that no block is mixed from 0 in between.
        PLALContext* context = ALCcontext_Get();
        if (context) {
            MutexLock lock(context->lock);
            alSourcePlay(source);
            if (sound->startPosition > 0.0f) {
                alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
                Audio_CheckALError("set track position offset failed");
            }
        }
        started = true;
    }
    if (started) {
        voice->stopIssued = false;
        // Remembers how this play was started, so that stop, pause and resume go to the Ogg
        // manager or to the source without looking at the sound again.
        voice->ogg = sound->IsOgg();
        voice->active = true;
    } else {
        // An emitter play joins its emitter before the start, so a failed start has to take it off
        // again.
        Detach(voice);
    }
    return started;
}

void Audio_ReleaseVoice(CSoundVoice* voice) {
    // Makes the record free for Audio_AllocVoice. The source should be stopped by now, because
    // OpenAL refuses to change the buffer of a playing or paused source.
    if (!voice) return;
    voice->active = false;
    voice->stopCountdown = 0;
    voice->stopIssued = false;
    Detach(voice);
    // Runs before the buffer is cleared, while the source still has its queued buffers. The last
    // argument is true here and false in the tick's regular pass.
    if (s_hooks.processQueueBuffers) s_hooks.processQueueBuffers(voice, voice->soundId, true);
    if (HasSource(voice)) alSourcei(SourceOf(voice), AL_BUFFER, 0);
}

// ---- Plays --------------------------------------------------------------------------------------------

int32_t Audio_PlaySimple(int32_t soundId, float priority, int32_t loop) {
    // Returns the voice id, 0 for an unknown sound, and -1 when audio is off, the group is not
    // loaded or no voice is free.
    if (Disabled()) return -1;
    int32_t failure = 0;
    CSoundAsset* sound = PlayableSound(soundId, -1, &failure);
    if (!sound) return failure;
    CSoundVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    // Audio_AllocVoice returns a queue's existing voice, so a queue that is already playing is
    // caught here and left as it is.
    if (sound->isQueue && SourceState(voice) == AL_PLAYING) return -1;
    CheckError("Error before playing sample %d\n", soundId);

    SetUpVoice(voice, soundId, loop, priority);
    const ALuint source = SourceOf(voice);
    alSourcef(source, AL_MAX_DISTANCE, kAudioPlainMaxDistance);
    // The sound's gain alone is enough, because SetUpVoice has just set the voice's own gain to 1
    // and there is no emitter.
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Position zero relative to the listener puts the sound at the listener, wherever the listener
    // moves.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);

    Audio_StartVoice(sound, voice);
    CheckError("Error playing simple sound %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority) {
    if (Disabled()) return -1;
    int32_t failure = 0;
    // An unloaded group gives 0 here, where Audio_PlaySimple gives -1.
    CSoundAsset* sound = PlayableSound(soundId, 0, &failure);
    if (!sound) return failure;
    CSoundVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    SetUpVoice(voice, soundId, loop, priority);
    CheckError("Error prior to playing sample\n");

    const ALuint source = SourceOf(voice);
    // Set back to world coordinates, as the source may last have served Audio_PlaySimple, which
    // makes it relative.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    CheckError("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, falloffMaximum);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetFalloffModel());
    CheckError("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
    // The position is written once. With no emitter on the voice, the tick does not move it.
    alSource3f(source, AL_POSITION, x, y, z);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    CheckError("Error updating sample position\n");

    Audio_StartVoice(sound, voice);
    return voice->voiceId;
}

int32_t Audio_PlaySoundOnEmitter(int32_t emitterId, int32_t soundId, int32_t loop, float priority) {
    if (Disabled()) return -1;
    CheckError("Error prior to playing sample 2 %d\n", soundId);
    CAudioEmitter* emitter = Audio_GetEmitter(emitterId);
    if (!emitter) return -1;
    // A bad or unused emitter gives -1 before the sound is looked at; an unknown sound or unloaded
    // group gives 0.
    if (!emitter->inUse) {
        DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    int32_t failure = 0;
    CSoundAsset* sound = PlayableSound(soundId, 0, &failure);
    if (!sound) return failure;
    CSoundVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    SetUpVoice(voice, soundId, loop, priority);
    // Linked before the start; Audio_StartVoice removes the link if the sound does not start.
    emitter->AddVoice(voice);
    CheckError("Error prior to playing sample %d\n", soundId);

    const ALuint source = SourceOf(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetFalloffModel());
    // Gain and pitch are products of sound and emitter: 0.5 and 0.5 give a gain of 0.25. The tick
    // repeats the gain, position and velocity each frame, while the falloff values are written
    // here at the start.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);

    Audio_StartVoice(sound, voice);
    CheckError("Error playing sample %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlaySoundInSyncGroup(int32_t group, int32_t soundId) {
    // Takes no voice from the pool. The result is what the Ogg manager returns, not an id from
    // Audio_TakeVoiceId, and every failure caught here gives -1.
    if (Disabled()) return -1;
    CSoundAsset* sound = Audio_FindSound(soundId);
    if (!sound) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        LogGroupNotLoaded(soundId, sound);
        return -1;
    }
    // Done here because this play does not pass through Audio_StartVoice, which otherwise resolves
    // the path.
    ResolveStreamPath(sound);
    return Audio_Ogg().PlaySound(-1, sound, false, 0.0f, 1, group);
}

// ---- Stop, pause, resume ----------------------------------------------------------------------------

void Audio_StopVoice(CSoundVoice* voice, bool immediate) {
    if (Off() || !voice) return;
    // The voice of a queue can hold queued buffers while inactive, so it may still be stopped.
    if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
    if (immediate) {
        voice->stopIssued = true;
        // The Ogg manager finishes the stop later, so the record stays active with stopIssued set
        // until it is released. A sample voice is released at once below.
        if (voice->ogg) {
            Audio_Ogg().Stop(voice->sourceIndex);
            return;
        }
        // The stop has to come before the release, which takes the buffer off the source.
        if (HasSource(voice)) alSourceStop(SourceOf(voice));
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        Audio_ReleaseVoice(voice);
        return;
    }
    // A second deferred stop does not restart the countdown.
    if (voice->stopCountdown != 0) return;
    // The source is silenced now and really stopped by TickVoices when the count reaches 3, two
    // ticks later. From here on Audio_FindVoice no longer returns the voice.
    voice->stopCountdown = 1;
    voice->gain = 0.0f;
    voice->priority = kAudioStoppingPriority;
    if (HasSource(voice)) alSourcef(SourceOf(voice), AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id) {
    if (Disabled()) return;
    if (IsVoiceId(id)) {
        // An id that names no live voice gives null, which Audio_StopVoice ignores.
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (CSoundVoice* voice : State().voices)
        if (voice->soundId == id && !voice->stopIssued) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool immediate) {
    if (Off()) return;
    for (CSoundVoice* voice : State().voices) Audio_StopVoice(voice, immediate);
}

void Audio_StopGroup(int32_t group) {
    if (Off()) return;
    for (CSoundVoice* voice : State().voices) {
        if (!voice->active) continue;
        // The group belongs to the sound, not the voice, so a voice whose sound is gone is passed
        // over. The stops are deferred ones.
        const CSoundAsset* sound = Audio_FindSound(voice->soundId);
        if (sound && sound->group == group) Audio_StopVoice(voice, false);
    }
}

void Audio_PauseVoice(CSoundVoice* voice) {
    if (Off() || !voice || !voice->active || !Audio_FindSound(voice->soundId)) return;
    if (voice->ogg) {
        Audio_Ogg().Pause(voice->sourceIndex);
        return;
    }
    // A source that already ended is left alone, so it can still be recognised as finished.
    if (SourceState(voice) != AL_PLAYING) return;
    alSourcePause(SourceOf(voice));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(CSoundVoice* voice) {
    if (Off() || !voice || !voice->active || !Audio_FindSound(voice->soundId)) return;
    if (voice->ogg) {
        Audio_Ogg().Resume(voice->sourceIndex);
        return;
    }
    // Starting a source that is already playing would send it back to its beginning, so just a
    // paused one is resumed.
    if (SourceState(voice) != AL_PAUSED) return;
    alSetPlayListenerMask(static_cast<ALuint>(voice->listenerMask));
    alSourcePlay(SourceOf(voice));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    if (Disabled()) return;
    ForEachVoiceOf(id, [](CSoundVoice* voice) { Audio_PauseVoice(voice); });
}

void Audio_ResumeSound(int32_t id) {
    if (Disabled()) return;
    ForEachVoiceOf(id, [](CSoundVoice* voice) { Audio_ResumeVoice(voice); });
}

void Audio_PauseAll() {
    if (Disabled()) return;
    for (CSoundVoice* voice : State().voices)
        if (voice->active) Audio_PauseVoice(voice);
}

void Audio_ResumeAll() {
    if (Disabled()) return;
    for (CSoundVoice* voice : State().voices)
        if (voice->active) Audio_ResumeVoice(voice);
}

// ---- Look-ups and queries -----------------------------------------------------------------------------

CSoundVoice* Audio_FindVoice(int32_t voiceId) {
    // A voice stops being found as soon as a deferred stop begins, so its id goes dead for callers
    // before its source stops.
    for (CSoundVoice* voice : State().voices)
        if (voice->active && voice->stopCountdown == 0 && voice->voiceId == voiceId) return voice;
    return nullptr;
}

CSoundVoice* Audio_FindVoiceForSound(int32_t soundId) {
    // Unlike Audio_FindVoice this accepts inactive voices, which lets a queue find the voice it
    // used before.
    for (CSoundVoice* voice : State().voices)
        if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    return nullptr;
}

bool Audio_VoiceIsPaused(CSoundVoice* voice) {
    return voice && voice->active && SourceState(voice) == AL_PAUSED;
}

bool Audio_VoiceIsPlaying(CSoundVoice* voice) {
    // A paused sound counts as playing. An Ogg voice counts until it is released, because its
    // source state is not consulted.
    if (!voice || !voice->active) return false;
    const CSoundAsset* sound = Audio_FindSound(voice->soundId);
    if (!sound) return false;
    if (sound->IsOgg()) return true;
    const ALint state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
    if (Disabled()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    // One voice that plays is enough; voices in a deferred stop do not count.
    for (CSoundVoice* voice : State().voices)
        if (voice->soundId == id && voice->stopCountdown == 0 && Audio_VoiceIsPlaying(voice)) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (Off()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsPaused(Audio_FindVoice(id));
    for (CSoundVoice* voice : State().voices)
        if (voice->soundId == id && Audio_VoiceIsPaused(voice)) return true;
    return false;
}

// ---- Gain -----------------------------------------------------------------------------------------------

namespace {

// A sound's or a voice's gain change: over `time` ms a fade from the present gain starts (the tick moves
// it); at once, the gain is set and any fade ends. True when the new gain must reach the mixer now.
template <class Record>
bool SetGainOrStartFade(Record* record, float gain, int32_t time) {
    // A fade starts from the gain of this moment, so a new fade begun during another continues
    // without a jump. A time of 500 ms ends 500,000 microseconds from now. The time is widened to
    // 64 bits first, as the product would overflow 32 bits above 2,147,483 ms. A negative time
    // ends in the past, so the next tick jumps to the target.
    if (time != 0) {
        const int64_t now = Audio_Now();
        record->fadeTargetGain = gain;
        record->fadeStartGain = record->gain;
        record->fadeStartTime = now;
        record->fadeEndTime = now + static_cast<int64_t>(time) * 1000;
        return false;
    }
    // Nothing to do when the gain is unchanged, unless a fade is running, which must then be
    // ended.
    if (gain == record->gain && record->fadeEndTime == 0) return false;
    record->gain = gain;
    record->fadeEndTime = 0;
    return true;
}

} // namespace

void Audio_SetGain(int32_t id, float gain, int32_t time) {
    if (Disabled()) return;
    // Negative gains become 0; there is no upper limit.
    if (gain < 0.0f) gain = 0.0f;
    if (IsVoiceId(id)) {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, time);
        return;
    }
    CSoundAsset* sound = Audio_FindSound(id);
    if (!sound) return;
    // A sound's gain acts on all its voices. With a fade nothing is sent now, because the tick
    // will do it.
    if (SetGainOrStartFade(sound, gain, time)) Audio_ApplySoundGain(id);
}

void Audio_SetVoiceGain(CSoundVoice* voice, float gain, int32_t time) {
    if (Disabled() || !voice) return;
    // Repeated here because this function can also be called directly with a voice.
    if (gain < 0.0f) gain = 0.0f;
    if (SetGainOrStartFade(voice, gain, time)) Audio_ApplyVoiceGain(voice);
}

void Audio_ApplyVoiceGain(CSoundVoice* voice) {
    // A stopping voice has been silenced and must stay so, hence it gets no new gain.
    if (!voice || !voice->active || voice->stopCountdown != 0 || !HasSource(voice)) return;
    alSourcef(SourceOf(voice), AL_GAIN, GainProduct(voice));
}

void Audio_ApplySoundGain(int32_t soundId) {
    for (CSoundVoice* voice : State().voices)
        if (voice->soundId == soundId) Audio_ApplyVoiceGain(voice);
}

float Audio_GetGain(int32_t id) {
    // Answers the gain of the voice or the sound alone, not the product sent to the source. During
    // a fade it is the value of the last tick, and an unknown id gives 0.
    if (Disabled()) return 0.0f;
    if (IsVoiceId(id)) {
        const CSoundVoice* voice = Audio_FindVoice(id);
        return voice ? voice->gain : 0.0f;
    }
    const CSoundAsset* sound = Audio_FindSound(id);
    return sound ? sound->gain : 0.0f;
}

// ---- Pitch ----------------------------------------------------------------------------------------------

void Audio_SetPitch(int32_t id, float pitch) {
    if (Disabled()) return;
    if (!(pitch >= kAudioMinPitch)) pitch = kAudioMinPitch; // NaN too
    if (pitch > kAudioMaxPitch) pitch = kAudioMaxPitch;
    if (IsVoiceId(id)) {
        CSoundVoice* voice = Audio_FindVoice(id);
        if (!voice) return;
        voice->pitch = pitch;
        if (HasSource(voice)) alSourcef(SourceOf(voice), AL_PITCH, pitch);
        return;
    }
    // The stored pitch serves later plays, and the loop brings it to voices sounding now. A pitch
    // of 1.5 on an emitter with pitch 2 gives the source 3. Voices in a deferred stop are left
    // out.
    if (CSoundAsset* sound = Audio_FindSound(id)) sound->pitch = pitch;
    for (CSoundVoice* voice : State().voices) {
        if (voice->soundId != id || !voice->active || voice->stopCountdown != 0 || !HasSource(voice)) continue;
        alSourcef(SourceOf(voice), AL_PITCH, pitch * (voice->emitter ? voice->emitter->pitch : 1.0f));
    }
}

float Audio_GetPitch(int32_t id) {
    // An unknown id, or audio that is disabled, answers the neutral pitch 1.
    if (Disabled()) return 1.0f;
    if (IsVoiceId(id)) {
        const CSoundVoice* voice = Audio_FindVoice(id);
        return voice ? voice->pitch : 1.0f;
    }
    const CSoundAsset* sound = Audio_FindSound(id);
    return sound ? sound->pitch : 1.0f;
}

// ---- Listener masks ------------------------------------------------------------------------------------

int32_t Audio_GetVoiceListenerMask(int32_t voiceId) {
    // Sound ids have no mask of their own, so they answer 1, as does a voice that is not found.
    if (Off() || !IsVoiceId(voiceId)) return 1;
    const CSoundVoice* voice = Audio_FindVoice(voiceId);
    return voice ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask) {
    if (Off() || !IsVoiceId(voiceId)) return;
    CSoundVoice* voice = Audio_FindVoice(voiceId);
    if (!voice) return;
    // Kept in the record as well as sent to the source, because Audio_ResumeVoice hands the
    // recorded mask over again.
    voice->listenerMask = mask;
    if (HasSource(voice)) alSourceListenerMask(SourceOf(voice), static_cast<ALuint>(mask));
}

// ---- Track position ------------------------------------------------------------------------------------

double Audio_GetTrackPos(int32_t id) {
    // What is answered depends on the id: a voice or a queue gives the place its playback has
    // reached, a plain sound gives the start position its next play will use. Anything not found
    // gives 0.
    if (Off()) return 0.0;
    CSoundVoice* voice = nullptr;
    if (IsVoiceId(id)) {
        voice = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        voice = Audio_FindVoiceForSound(id);
    } else if (id >= 0) {
        const CSoundAsset* sound = Audio_FindSound(id);
        return sound ? sound->startPosition : 0.0;
    }
    if (!voice) return 0.0;
    CSoundAsset* sound = Audio_FindSound(voice->soundId);
    if (!sound) return 0.0;
    const ALuint source = SourceOf(voice);
    if (!sound->IsOgg()) {
        float seconds = 0.0f;
        alGetSourcef(source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    if (voice->stopIssued) return 0.0;
    // The rate may not be known yet; it is needed below to turn frames into seconds.
    if (sound->sampleRate == 0) Audio_Ogg().ReadSoundInfo(sound);
    ALint sampleOffset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
    Audio_CheckALError("Audio_GetTrackPos");
    SOggChannel* channel = Audio_Ogg().FindChannel(voice->sourceIndex, voice->syncGroup);
    if (!channel || sound->sampleRate <= 0) return 0.0;
    ALint processed = 0;
    alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
    const int32_t channels = sound->channels > 0 ? sound->channels : 1;
    // Samples are 16 bits, so a frame takes two bytes in mono and four in stereo.
    const int64_t framesPerBuffer = kOggHalfBytes / (2 * channels);
    // Whole buffers are those the channel has counted plus those the source has finished but still
    // holds; the sample offset adds the part beyond them.
    const int64_t frames = (static_cast<int64_t>(channel->buffersPlayed) + processed) * framesPerBuffer + sampleOffset;
    // 88,200 frames at 44,100 Hz are 2 s; with a seekSeconds of 3 the position is 5 s.
    double seconds = static_cast<double>(frames) / sound->sampleRate + channel->seekSeconds;
    const double length = sound->length;
    // With a length of 10 s, a count of 23 s becomes 3 s for a looping voice and 10 s for one that
    // does not loop. The length test keeps fmod from dividing by zero.
    if (seconds > length) {
        if (voice->loop && length > 0.0)
            seconds = std::fmod(seconds, length);
        else
            seconds = length;
    }
    return seconds;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (Off()) return;
    // Written as a negated test so that NaN also becomes 0.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (Audio_IsQueueId(id)) {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        if (id < 0) return;
        CSoundAsset* sound = Audio_FindSound(id);
        if (!sound) return;
        const float length = s_hooks.getLength ? s_hooks.getLength(id) : sound->length;
        // Sets where later plays start and does not move voices already playing. A position at or
        // past the end is ignored, and the former start position stays.
        if (seconds < length) sound->startPosition = seconds;
        return;
    }
    CSoundVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    if (voice->ogg) {
        Audio_Ogg().SetPosition(voice->sourceIndex, seconds);
        return;
    }
    // A sample voice has to be playing or paused for its offset to be moved; for an Ogg voice the
    // Ogg manager has already handled it above.
    if (!Audio_VoiceIsPlaying(voice)) return;
    alSourcef(SourceOf(voice), AL_SEC_OFFSET, seconds);
    Audio_CheckALError("Set track position failed");
}

// ---- Sources ----------------------------------------------------------------------------------------------

void Audio_SetChannelCount(int32_t n) {
    if (Disabled()) return;
    if (n < 2) n = 2;
    // The result is even in every case: 8 stays 8, 6 becomes 8 and 5 becomes 6.
    const int32_t count = n + n % 4;
    // An unchanged count returns early, since the rebuild below ends every sound and frees every
    // voice.
    if (count == State().sourceCount) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    Audio_FreeSources();
    Audio_CreateSources(count);
}

void Audio_CreateSources(int32_t n) {
    if (n < 1) n = 1;
    VoiceState& state = State();
    state.sourceCount = n;
    // The limit stays one below the count until the Ogg manager has been set up, then becomes n.
    state.voiceLimit = n - 1;
    // Filled with 0 first, so that the names are defined even if alGenSources fails.
    state.sources.assign(static_cast<size_t>(n), 0);
    alGenSources(n, state.sources.data());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error creating audio sources %d\n", error);
    // The Ogg manager gets the same list of sources, which is why a voice's sourceIndex can be
    // passed to it as it stands.
    Audio_Ogg().Init(kAudioOggPools, n, state.sources.data());
    state.voiceLimit = n;
    Audio_CheckALError("Audio_CreateSources");
}

void Audio_FreeSources() {
    VoiceState& state = State();
    // The order is needed: voices are stopped while their sources exist, the Ogg manager lets go
    // of the sources, their buffers are taken off, and then they are deleted. The records go last,
    // and their emitters must still exist because each voice is detached.
    for (CSoundVoice* voice : state.voices) Audio_StopVoice(voice, true);
    Audio_Ogg().Reset();
    for (ALuint source : state.sources) alSourcei(source, AL_BUFFER, 0);
    if (!state.sources.empty()) alDeleteSources(static_cast<ALsizei>(state.sources.size()), state.sources.data());
    state.sources.clear();
    state.sourceCount = 0;
    state.voiceLimit = 0;
    FreeVoiceRecords();
}

// ---- Sync groups ------------------------------------------------------------------------------------------

int32_t Audio_CreateSyncGroup(int32_t looping) {
    // Answers the Ogg manager's slot for the group, which the calls below take as their id, or -1
    // when audio is off.
    if (Off()) return -1;
    const int32_t slot = Audio_Ogg().CreateSyncGroup(looping > 0);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return slot;
}

void Audio_DestroySyncGroup(int32_t id) {
    if (!Off()) Audio_Ogg().DestroySyncGroup(id);
}
void Audio_StartSyncGroup(int32_t id) {
    if (!Off()) Audio_Ogg().StartSyncGroup(id);
}
void Audio_PauseSyncGroup(int32_t id) {
    if (!Off()) Audio_Ogg().PauseSyncGroup(id);
}
void Audio_ResumeSyncGroup(int32_t id) {
    if (!Off()) Audio_Ogg().ResumeSyncGroup(id);
}
void Audio_StopSyncGroup(int32_t id) {
    if (!Off()) Audio_Ogg().StopSyncGroup(id);
}
double Audio_SyncGroupGetTrackPos(int32_t id) { return Off() ? 0.0 : Audio_Ogg().SyncGroupGetTrackPos(id); }
bool Audio_SyncGroupIsPlaying(int32_t id) { return !Disabled() && Audio_Ogg().SyncGroupIsPlaying(id); }

void Audio_SyncGroupDebug(int32_t id) {
    if (Off()) return;
    // Replaces the whole set of overlay flags, so other overlays go off too; -1 turns all of them
    // off.
    g_Settings.overlayFlags = id == -1 ? 0u : kOverlayAudioSync;
    Audio_Ogg().SetDebugSyncGroup(id);
}

// ---- Hooks ------------------------------------------------------------------------------------------------

void Audio_SetSoundTableHooks(const AudioSoundTableHooks& hooks) { s_hooks = hooks; }
// Gives a reference to the stored copy, so hooks set later are seen through it.
const AudioSoundTableHooks& Audio_SoundTableHooks() { return s_hooks; }
