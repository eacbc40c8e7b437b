// Audio start-up and the once-per-frame audio tick.
//
// Audio_Init opens the output and the mixer context, makes the listener and the sources (unless
// -noaudio). Audio_Tick runs on the main thread in every pass of the main loop, before the frame's
// logic, and advances everything the audio engine does over time rather than on a call: audio group
// states, the listener, the Ogg channels' bookkeeping, gain fades, deferred stops, emitter positions,
// captured audio and finished play-queue buffers.
#pragma once

#include <cstdint>

// Start-up: the sound hardware, then (audio enabled) the listener, 128 sources, the mixer's distance
// model and the listener's orientation. Under -noaudio the audio-enabled flag is cleared. Always true.
bool Audio_Init();
// Program end: every voice stopped, the sources, the emitters and the listener freed.
void Audio_Shutdown();

void Audio_Tick();

// One step of a gain fade at `now` (microseconds): past the end the gain becomes the target and the
// end time 0; otherwise the gain moves linearly from the start gain toward the target.
void Audio_AdvanceFade(float* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime,
                       int64_t now);
