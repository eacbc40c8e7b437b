// M-ORB's sounds, made by a small chip-style synthesiser: square, triangle and noise voices with
// volume envelopes and pitch sweeps, 16-bit mono PCM at 22050 Hz, written as WAV file images.
//
//   index  name            what
//   0      snd_empty       the "Empty" track: one second of silence, loopable
//   1      snd_seek        music: "Seek", a minor arpeggio loop
//   2      snd_ping        a short high ping
//   3      snd_rise        a rising sweep
//   4      snd_hope        music: "Hope", a major melody over a bass
//   5      snd_circus      music: "Circus", an oom-pah waltz
//   6      snd_beeb        a plain square beep
//   7      snd_power       a rising power-up arpeggio
//   8      snd_rag         music: "Rag", a syncopated tune
//   9      snd_coin        a two-note coin chime
//   10     snd_fade        the fade-out's falling sweep
//   11     snd_explosion   decaying noise
//   12     snd_hurt        noise over a falling square
//   13     snd_dom         a low falling thud
//
// The music tracks are whole bars, so they loop without a seam. The same index always gives the same
// bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace morbsounds {

inline constexpr int kSoundCount = 14;
inline constexpr int kSampleRate = 22050;

// The asset name of a sound ("snd_beeb"); null outside 0 .. kSoundCount - 1.
const char* SoundName(int index);
// True for the four music tracks and the "Empty" track (played looping).
bool IsMusic(int index);
// The sound's 16-bit samples; empty outside 0 .. kSoundCount - 1.
std::vector<int16_t> SoundSamples(int index);
// A RIFF/WAVE image of 16-bit mono PCM samples.
std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int sampleRate = kSampleRate);

} // namespace morbsounds
