#include "engine/audio/audio_emitters.h"

void CAudioEmitter::Reset() {}
void CAudioEmitter::AddVoice(CSoundVoice*) {}
void CAudioEmitter::RemoveVoice(CSoundVoice*) {}
void CAudioListener::Apply() const {}
int32_t Audio_CreateEmitter() { return -1; }
bool Audio_EmitterExists(int32_t) { return false; }
void Audio_EmitterFree(int32_t) {}
void Audio_EmitterSetPosition(int32_t, float, float, float) {}
void Audio_EmitterSetVelocity(int32_t, float, float, float) {}
void Audio_EmitterSetGain(int32_t, float) {}
void Audio_EmitterSetPitch(int32_t, float) {}
void Audio_EmitterSetFalloff(int32_t, float, float, float) {}
void Audio_EmitterSetListenerMask(int32_t, int32_t) {}
void Audio_EmitterGetPosition(int32_t, float* x, float* y, float* z) { *x = *y = *z = 0.0f; }
void Audio_EmitterGetVelocity(int32_t, float* x, float* y, float* z) { *x = *y = *z = 0.0f; }
float Audio_EmitterGetGain(int32_t) { return 0.0f; }
float Audio_EmitterGetPitch(int32_t) { return 1.0f; }
int32_t Audio_EmitterGetListenerMask(int32_t) { return 1; }
int32_t Audio_CountEmitters() { return 0; }
int32_t Audio_EmitterSlots() { return 0; }
CAudioEmitter* Audio_GetEmitter(int32_t) { return nullptr; }
void Audio_FreeEmitters() {}
CAudioListener* Audio_GetListener() { return nullptr; }
void Audio_CreateListener() {}
void Audio_ListenerSetPosition(int32_t, float, float, float) {}
void Audio_ListenerSetVelocity(int32_t, float, float, float) {}
void Audio_ListenerSetOrientation(int32_t, float, float, float, float, float, float) {}
int32_t Audio_GetListenerCount() { return 1; }
void Audio_SetMasterGain(int32_t, float) {}
float Audio_GetMasterGain(int32_t) { return 0.0f; }
void Audio_SetFalloffModel(int32_t) {}
int32_t Audio_GetFalloffModel() { return 0; }
int32_t Audio_GetListenerMask() { return 1; }
void Audio_SetListenerMask(int32_t) {}
