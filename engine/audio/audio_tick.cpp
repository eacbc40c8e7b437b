#include "engine/audio/audio_tick.h"

bool Audio_Init() { return true; }
void Audio_Shutdown() {}
void Audio_Tick() {}
void Audio_AdvanceFade(float* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime,
                       int64_t now) {
    if (now > *endTime) {
        *gain = targetGain;
        *endTime = 0;
        return;
    }
    const float t = static_cast<float>(static_cast<double>(now - startTime) / static_cast<double>(*endTime - startTime));
    *gain = startGain + t * (targetGain - startGain);
}
