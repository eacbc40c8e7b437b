// Emitters, the listener and the falloff model: positional sound.
//
// An emitter is a point that voices play from, with its own falloff, gain, pitch and listener mask.
// Emitters live in a table that grows by 8 slots; the index is the id the game sees, and records are
// reused, never removed. The one listener (index 0, "default") holds position, velocity, orientation
// and master gain; the audio tick sends it and the emitters' positions to the mixer every frame.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CSoundVoice;

// Slots the emitter table grows by.
inline constexpr int32_t kAudioEmitterGrowth = 8;

struct CAudioEmitter {
    // Zeroes the record, empties the voice list and sets the defaults (the in-use flag stays false).
    void Reset();
    // Links the voice to this emitter (it takes the emitter's listener mask) and puts it into the
    // first empty slot of the list, or one whose voice is not active, else at the end.
    void AddVoice(CSoundVoice* voice);
    // Clears the voice's link and empties its slot.
    void RemoveVoice(CSoundVoice* voice);

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    bool inUse = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CSoundVoice*> voices;
};

struct CAudioListener {
    // Sends position, velocity and orientation to the mixer when it has a current context.
    void Apply() const;

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float lookAtX = 0.0f, lookAtY = 0.0f, lookAtZ = 1.0f;
    float upX = 0.0f, upY = 1.0f, upZ = 0.0f;
    float gain = 1.0f;
};

// ---- Emitters ------------------------------------------------------------------------------------------
int32_t Audio_CreateEmitter();
bool Audio_EmitterExists(int32_t id);
void Audio_EmitterFree(int32_t id);
void Audio_EmitterSetPosition(int32_t id, float x, float y, float z);
void Audio_EmitterSetVelocity(int32_t id, float x, float y, float z);
void Audio_EmitterSetGain(int32_t id, float gain);
void Audio_EmitterSetPitch(int32_t id, float pitch);
void Audio_EmitterSetFalloff(int32_t id, float reference, float maximum, float factor);
void Audio_EmitterSetListenerMask(int32_t id, int32_t mask);
void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z);
void Audio_EmitterGetVelocity(int32_t id, float* x, float* y, float* z);
float Audio_EmitterGetGain(int32_t id);
float Audio_EmitterGetPitch(int32_t id);
int32_t Audio_EmitterGetListenerMask(int32_t id);
// Records in the table, used or not (empty slots not counted).
int32_t Audio_CountEmitters();
// The table's slot count, and the record of a slot (null for an empty slot or outside the table).
int32_t Audio_EmitterSlots();
CAudioEmitter* Audio_GetEmitter(int32_t id);
// Program end: every record freed, the table emptied.
void Audio_FreeEmitters();

// ---- Listener ------------------------------------------------------------------------------------------
// The listener record, null before Audio_Init made it.
CAudioListener* Audio_GetListener();
void Audio_CreateListener();
// Program end and tests: the listener record freed.
void Audio_FreeListener();
void Audio_ListenerSetPosition(int32_t index, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z);
void Audio_ListenerSetOrientation(int32_t index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ);
int32_t Audio_GetListenerCount();
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);

// ---- Settings ------------------------------------------------------------------------------------------
// Models 0..6 select AL_NONE and the six distance models; others are stored and logged.
void Audio_SetFalloffModel(int32_t model);
// The mixer distance model of the stored model, or -1 (logged) for an unknown one.
int32_t Audio_GetFalloffModel();
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
