/*
 * Keeps the table of sound emitters, the single listener and the global falloff and mask settings,
 * and passes changes on to the mixer. An emitter's id is its slot; its record lists the voices
 * playing on it, and each voice added points back to it. Some setters, such as pitch and falloff,
 * update sounding voices at once, while position, velocity, gain and mask are only stored.
 * Listener position, velocity and orientation are likewise stored until CAudioListener::Apply
 * sends them, whereas the master gain goes out immediately.
 */
#include "engine/audio/audio_emitters.h"

#include "engine/audio/audio_voices.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"

namespace {

struct EmitterState {
    std::vector<CAudioEmitter*> emitters;
    CAudioListener* listener = nullptr;
    int32_t falloffModel = 0;
    // The starting mask is 1, the same value Audio_EmitterGetListenerMask falls back to.
    int32_t listenerMask = 1;
};

EmitterState& State() {
    // Created on first use and never deleted, so it can be used during static start-up and
    // shutdown whatever the order of other objects.
    static auto* state = new EmitterState();
    return *state;
}

bool Off() { return g_Settings.audioOff; }
// Stricter than Off: it also holds when audio is merely not enabled at the moment. Functions that
// test only Off keep working in that state.
bool Disabled() { return g_Settings.audioOff || Audio_IsEnabled() == 0; }

// The mixer distance models of falloff models 0..6.
constexpr ALenum kFalloffModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};
constexpr int32_t kFalloffModelCount = static_cast<int32_t>(sizeof kFalloffModels / sizeof kFalloffModels[0]);

// The record of a slot for the setters: audio enabled and a record in the slot.
CAudioEmitter* Settable(int32_t id) { return Disabled() ? nullptr : Audio_GetEmitter(id); }

// A voice on the list that the setters re-send values to.
bool Reachable(const CSoundVoice* voice) {
    // A voice with a stop countdown running is on its way out and is left alone. The index check
    // keeps Audio_SourceId from being asked for a source that doesn't exist.
    return voice && voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0 &&
           voice->sourceIndex < Audio_SourceCount();
}

} // namespace

// ---- The emitter record ------------------------------------------------------------------------------

void CAudioEmitter::Reset() {
    x = y = z = 0.0f;
    vx = vy = vz = 0.0f;
    inUse = false;
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    // Taken from the global mask at this moment; a later Audio_SetListenerMask doesn't change
    // emitters that already exist.
    listenerMask = Audio_GetListenerMask();
    voices.clear();
}

void CAudioEmitter::AddVoice(CSoundVoice* voice) {
    if (!voice) return;
    voice->emitter = this;
    // The voice gets a copy of the mask, so changing the emitter's mask afterwards affects only
    // voices added later.
    voice->listenerMask = listenerMask;
    for (CSoundVoice*& slot : voices) {
        // Slots of finished voices are reused, which keeps the list from growing with every sound
        // played.
        if (!slot || !slot->active) {
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CSoundVoice* voice) {
    if (!voice) return;
    for (CSoundVoice*& slot : voices) {
        // The slot is emptied, not erased, so the list keeps its size and a loop running over it
        // isn't invalidated.
        if (slot == voice) slot = nullptr;
    }
    voice->emitter = nullptr;
}

// ---- Emitters -------------------------------------------------------------------------------------------

int32_t Audio_CreateEmitter() {
    if (Disabled()) return -1;
    std::vector<CAudioEmitter*>& table = State().emitters;
    const int32_t slots = static_cast<int32_t>(table.size());
    for (int32_t i = 0; i < slots; ++i) {
        // Growth leaves null slots, and each gets its record only when the search reaches it. The
        // lowest slot not in use becomes the id.
        if (!table[i]) table[i] = new CAudioEmitter();
        if (table[i]->inUse) continue;
        table[i]->Reset();
        table[i]->inUse = true;
        return i;
    }
    table.resize(table.size() + kAudioEmitterGrowth, nullptr);
    // Reached only when every slot is in use, so the old size is the index of the first new slot.
    table[slots] = new CAudioEmitter();
    table[slots]->Reset();
    table[slots]->inUse = true;
    return slots;
}

bool Audio_EmitterExists(int32_t id) {
    if (Off()) return false;
    const CAudioEmitter* emitter = Audio_GetEmitter(id);
    // A freed emitter keeps its record, so finding one isn't enough; `inUse` tells whether the id
    // is live.
    return emitter && emitter->inUse;
}

void Audio_EmitterFree(int32_t id) {
    CAudioEmitter* emitter = Settable(id);
    if (!emitter) return;
    // Copied: stopping may release a voice, which empties its slot.
    const std::vector<CSoundVoice*> voices = emitter->voices;
    for (CSoundVoice* voice : voices)
        if (Reachable(voice)) Audio_StopSound(voice->voiceId);
    // The record stays in the table, where Audio_CreateEmitter can reset and reuse it without a
    // new allocation.
    emitter->inUse = false;
}

void Audio_EmitterSetPosition(int32_t id, float x, float y, float z) {
    if (CAudioEmitter* emitter = Settable(id)) {
        emitter->x = x;
        emitter->y = y;
        emitter->z = z;
    }
}

void Audio_EmitterSetVelocity(int32_t id, float x, float y, float z) {
    if (CAudioEmitter* emitter = Settable(id)) {
        emitter->vx = x;
        emitter->vy = y;
        emitter->vz = z;
    }
}

void Audio_EmitterSetGain(int32_t id, float gain) {
    CAudioEmitter* emitter = Settable(id);
    // A negative or NaN gain fails the comparison and leaves the old value in place.
    if (emitter && gain >= 0.0f) emitter->gain = gain;
}

void Audio_EmitterSetPitch(int32_t id, float pitch) {
    CAudioEmitter* emitter = Settable(id);
    if (!emitter || !(pitch >= 0.0f)) return;
    emitter->pitch = pitch;
    for (CSoundVoice* voice : emitter->voices) {
        if (!Reachable(voice)) continue;
        const CSoundAsset* sound = Audio_FindSound(voice->soundId);
        if (!sound) continue;
        // The sound's own pitch is multiplied in, so setting the emitter's doesn't wipe it out:
        // 1.5 on a sound at 2.0 sends 3.0.
        alSourcef(Audio_SourceId(voice->sourceIndex), AL_PITCH, emitter->pitch * sound->pitch);
    }
}

void Audio_EmitterSetFalloff(int32_t id, float reference, float maximum, float factor) {
    CAudioEmitter* emitter = Settable(id);
    if (!emitter) return;
    emitter->falloffReference = reference;
    emitter->falloffMaximum = maximum;
    emitter->falloffFactor = factor;
    for (CSoundVoice* voice : emitter->voices) {
        // The record keeps the new values in any case; only voices playing now need them sent to
        // their sources.
        if (!Audio_VoiceIsPlaying(voice)) continue;
        const ALuint source = Audio_SourceId(voice->sourceIndex);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
    }
}

void Audio_EmitterSetListenerMask(int32_t id, int32_t mask) {
    if (CAudioEmitter* emitter = Settable(id)) emitter->listenerMask = mask;
}

void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z) {
    // Outputs are written even when there is no record, as zeros, so callers needn't set them
    // first. The pointers themselves must not be null.
    const CAudioEmitter* emitter = Disabled() ? nullptr : Audio_GetEmitter(id);
    *x = emitter ? emitter->x : 0.0f;
    *y = emitter ? emitter->y : 0.0f;
    *z = emitter ? emitter->z : 0.0f;
}

void Audio_EmitterGetVelocity(int32_t id, float* x, float* y, float* z) {
    const CAudioEmitter* emitter = Disabled() ? nullptr : Audio_GetEmitter(id);
    *x = emitter ? emitter->vx : 0.0f;
    *y = emitter ? emitter->vy : 0.0f;
    *z = emitter ? emitter->vz : 0.0f;
}

float Audio_EmitterGetGain(int32_t id) {
    const CAudioEmitter* emitter = Disabled() ? nullptr : Audio_GetEmitter(id);
    return emitter ? emitter->gain : 0.0f;
}

float Audio_EmitterGetPitch(int32_t id) {
    const CAudioEmitter* emitter = Disabled() ? nullptr : Audio_GetEmitter(id);
    // The fallback is 1, the neutral pitch, where the gain getter falls back to 0.
    return emitter ? emitter->pitch : 1.0f;
}

int32_t Audio_EmitterGetListenerMask(int32_t id) {
    const CAudioEmitter* emitter = Disabled() ? nullptr : Audio_GetEmitter(id);
    return emitter ? emitter->listenerMask : 1;
}

int32_t Audio_CountEmitters() {
    int32_t count = 0;
    // Counts records, including those of freed emitters waiting for reuse, so this isn't the
    // number in use.
    for (const CAudioEmitter* emitter : State().emitters)
        if (emitter) ++count;
    return count;
}

int32_t Audio_EmitterSlots() { return static_cast<int32_t>(State().emitters.size()); }

CAudioEmitter* Audio_GetEmitter(int32_t id) {
    const std::vector<CAudioEmitter*>& table = State().emitters;
    return id >= 0 && id < static_cast<int32_t>(table.size()) ? table[id] : nullptr;
}

void Audio_FreeEmitters() {
    for (CAudioEmitter*& emitter : State().emitters) {
        if (!emitter) continue;
        for (CSoundVoice* voice : emitter->voices)
            if (voice && voice->emitter == emitter) voice->emitter = nullptr;
        delete emitter;
        emitter = nullptr;
    }
    State().emitters.clear();
}

// ---- Listener ---------------------------------------------------------------------------------------------

void CAudioListener::Apply() const {
    if (!ALCcontext_Get()) return;
    alListener3f(AL_POSITION, x, y, z);
    // Reading the error also clears it, so checking after each call ties a message to the setting
    // that failed.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, vx, vy, vz);
    error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error setting listener velocity %d\n", error);
    // OpenAL expects the look-at vector first and the up vector second.
    const ALfloat orientation[6] = {lookAtX, lookAtY, lookAtZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("Error setting listener orientation %d\n", error);
}

CAudioListener* Audio_GetListener() { return State().listener; }

void Audio_CreateListener() {
    if (!State().listener) State().listener = new CAudioListener();
}

void Audio_FreeListener() {
    delete State().listener;
    State().listener = nullptr;
}

void Audio_ListenerSetPosition(int32_t index, float x, float y, float z) {
    CAudioListener* listener = State().listener;
    // There is one listener, so any index but 0 is ignored.
    if (Off() || index != 0 || !listener) return;
    listener->x = x;
    listener->y = y;
    listener->z = z;
}

void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z) {
    CAudioListener* listener = State().listener;
    if (Off() || index != 0 || !listener) return;
    listener->vx = x;
    listener->vy = y;
    listener->vz = z;
}

void Audio_ListenerSetOrientation(int32_t index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ) {
    CAudioListener* listener = State().listener;
    if (Off() || index != 0 || !listener) return;
    listener->lookAtX = lookAtX;
    listener->lookAtY = lookAtY;
    listener->lookAtZ = lookAtZ;
    listener->upX = upX;
    listener->upY = upY;
    listener->upZ = upZ;
}

int32_t Audio_GetListenerCount() { return 1; }

void Audio_SetMasterGain(int32_t index, float gain) {
    CAudioListener* listener = State().listener;
    if (Disabled() || index != 0 || !listener) return;
    // The negated test turns NaN as well as negative gains into silence, where the emitter's gain
    // setter ignores them.
    if (!(gain >= 0.0f)) gain = 0.0f;
    listener->gain = gain;
    alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t index) {
    const CAudioListener* listener = State().listener;
    return index == 0 && listener ? listener->gain : 0.0f;
}

// ---- Settings ---------------------------------------------------------------------------------------------

void Audio_SetFalloffModel(int32_t model) {
    if (Off()) return;
    // Stored before the range check, so after an unknown model Audio_GetFalloffModel returns -1
    // while the mixer keeps the model it had.
    State().falloffModel = model;
    if (model >= 0 && model < kFalloffModelCount)
        alDistanceModel(kFalloffModels[model]);
    else
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() {
    const int32_t model = State().falloffModel;
    // Returns the mixer's constant, not the index that was set: after model 2 the result is
    // AL_INVERSE_DISTANCE_CLAMPED.
    if (model >= 0 && model < kFalloffModelCount) return kFalloffModels[model];
    DebugConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}

int32_t Audio_GetListenerMask() { return State().listenerMask; }
void Audio_SetListenerMask(int32_t mask) { State().listenerMask = mask; }
