/*
 * Synthesizes the game's sounds from built-in note lists and sweeps, and packs samples as a WAV
 * file in memory. SoundSamples picks a sound by index; Track and Effect turn its notes into tones,
 * and Mix adds these into one float buffer, where overlapping tones sum. Conversion to 16 bits
 * comes last, after the summing. Nothing is random, so an index gives the same samples on each
 * call.
 */
#include "tools/morb_sounds/morb_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace morbsounds {
namespace {

enum class Wave { kSquare, kTriangle, kNoise };

// One note of a voice: the wave, the pitch moving from `startHz` to `endHz` (exponentially), the
// length, the loudness and the envelope (a linear attack, then a fall to silence at the end).
struct Tone {
    // Tones are built by position further down, so moving or inserting a field changes what those
    // lists mean.
    Wave wave = Wave::kSquare;
    double startHz = 440, endHz = 440;
    double seconds = 0.1;
    double volume = 0.5;
    double attack = 0.005;
    double duty = 0.5; // square waves
    bool sustain = false; // hold the level until the last fifth, then fall (music); else fall throughout
};

class Mix {
public:
    // Adding 0.5 rounds to the nearest sample, so a product just under a whole number does not
    // lose one.
    explicit Mix(double seconds) : m_samples(static_cast<size_t>(seconds * kSampleRate + 0.5), 0.0f) {}

    // Adds a tone starting `at` seconds into the mix; what reaches past the end is cut. `at` must
    // not be negative and startHz must not be 0, as the ratio divides by it.
    void Add(double at, const Tone& t) {
        const size_t first = static_cast<size_t>(at * kSampleRate + 0.5);
        const size_t count = static_cast<size_t>(t.seconds * kSampleRate);
        double phase = 0;
        // Must not be 0: two zero bits feed back a zero, and the noise would stay at one level.
        uint16_t lfsr = 0x7FFF;
        double noiseLevel = 1;
        const double ratio = t.endHz / t.startHz;
        for (size_t i = 0; i < count && first + i < m_samples.size(); ++i) {
            const double progress = static_cast<double>(i) / static_cast<double>(count);
            // Equal times give equal musical intervals: from Hz(72) to Hz(84) the ratio is 2, so
            // halfway the pitch is 1.414 times the start, six semitones up.
            const double hz = t.startHz * std::pow(ratio, progress);
            const double time = static_cast<double>(i) / kSampleRate;
            double level = 1;
            // The rise from 0 avoids a click at the start. A sustained tone at progress 0.9 has
            // level 0.1 / 0.2 = 0.5, any other 0.1.
            if (time < t.attack) level = time / t.attack;
            else if (t.sustain) level = progress < 0.8 ? 1 : (1 - progress) / 0.2;
            else level = 1 - progress;
            double value = 0;
            switch (t.wave) {
            case Wave::kSquare: value = phase < t.duty ? 1 : -1; break;
            // Rises from -1 at phase 0 to 1 at phase 0.5, then falls back.
            case Wave::kTriangle: value = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
            case Wave::kNoise: value = noiseLevel; break;
            }
            m_samples[first + i] += static_cast<float>(value * level * t.volume);
            // The phase is accumulated, not computed from the time, so the wave stays unbroken
            // while the pitch moves.
            phase += hz / kSampleRate;
            while (phase >= 1) {
                phase -= 1;
                // A 15-bit feedback shift register, clocked once per cycle, as the noise channels of
                // old sound chips do.
                const uint16_t bit = static_cast<uint16_t>((lfsr ^ (lfsr >> 1)) & 1);
                lfsr = static_cast<uint16_t>((lfsr >> 1) | (bit << 14));
                noiseLevel = (lfsr & 1) ? 1 : -1;
            }
        }
    }

    std::vector<int16_t> Samples() const {
        std::vector<int16_t> out(m_samples.size());
        for (size_t i = 0; i < out.size(); ++i) {
            // Summed tones can pass 1, as the 0.7 and 0.5 of sound 11 may; without the clamp they
            // would not fit 16 bits.
            const float v = std::clamp(m_samples[i], -1.0f, 1.0f);
            out[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
        }
        return out;
    }

private:
    std::vector<float> m_samples;
};

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880.
double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A line of notes, one MIDI note number per step (0: a rest), each `step` seconds long.
void Line(Mix& mix, const std::vector<int>& notes, double step, Wave wave, double volume, double duty = 0.5) {
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == 0) continue;
        // The note fills 0.9 of its step, and the gap keeps repeated notes apart.
        Tone t{wave, Hz(notes[i]), Hz(notes[i]), step * 0.9, volume, 0.004, duty, true};
        mix.Add(static_cast<double>(i) * step, t);
    }
}

// A music track: a melody (square) over a bass (triangle), both of the same number of steps.
std::vector<int16_t> Track(const std::vector<int>& melody, const std::vector<int>& bass, double step, double duty) {
    // The melody sets the length, so a longer bass would be cut.
    Mix mix(static_cast<double>(melody.size()) * step);
    // The two voices reach at most 0.22 + 0.35 = 0.57, so the clamp never alters a track.
    Line(mix, melody, step, Wave::kSquare, 0.22, duty);
    Line(mix, bass, step, Wave::kTriangle, 0.35);
    return mix.Samples();
}

// Each pair is a start time and a tone. `seconds` fixes the length: a tone that ends sooner leaves
// silence.
std::vector<int16_t> Effect(double seconds, const std::vector<std::pair<double, Tone>>& tones) {
    Mix mix(seconds);
    for (const auto& [at, tone] : tones) mix.Add(at, tone);
    return mix.Samples();
}

// Equal pitches give a plain note that fades from its start.
Tone Sweep(Wave wave, double fromHz, double toHz, double seconds, double volume, double duty = 0.5) {
    return Tone{wave, fromHz, toHz, seconds, volume, 0.003, duty, false};
}

} // namespace

// The order here must match the indexes in IsMusic and SoundSamples. An index out of range gives
// null, which must not be made into a std::string.
const char* SoundName(int index) {
    static const char* const kNames[kSoundCount] = {
        "snd_empty", "snd_seek", "snd_ping",  "snd_rise", "snd_hope",      "snd_circus", "snd_beeb",
        "snd_power", "snd_rag",  "snd_coin",  "snd_fade", "snd_explosion", "snd_hurt",   "snd_dom",
    };
    return index >= 0 && index < kSoundCount ? kNames[index] : nullptr;
}

// The sounds built by Track, and the silent sound 0.
bool IsMusic(int index) { return index == 0 || index == 1 || index == 4 || index == 5 || index == 8; }

std::vector<int16_t> SoundSamples(int index) {
    switch (index) {
    case 0: return std::vector<int16_t>(kSampleRate, 0);
    case 1: // Seek: A minor, F, G, E arpeggios
        // Both lists hold 32 steps, 4.48 seconds at 0.14 each.
        return Track({69, 72, 76, 72, 69, 72, 76, 81, 65, 69, 72, 69, 67, 71, 74, 71,
                      69, 72, 76, 72, 69, 72, 76, 81, 64, 68, 71, 68, 64, 68, 71, 76},
                     {45, 0, 45, 0, 45, 0, 45, 0, 41, 0, 41, 0, 43, 0, 43, 0,
                      45, 0, 45, 0, 45, 0, 45, 0, 40, 0, 40, 0, 40, 0, 40, 0},
                     0.14, 0.25);
    case 2: return Effect(0.2, {{0.0, Sweep(Wave::kSquare, 1760, 1760, 0.18, 0.5, 0.125)}});
    case 3: return Effect(0.45, {{0.0, Sweep(Wave::kSquare, 220, 1320, 0.42, 0.45, 0.25)}});
    case 4: // Hope: C major melody over C, F, G, C
        return Track({72, 0, 76, 79, 77, 76, 74, 0, 72, 74, 76, 77, 79, 0, 79, 0,
                      81, 79, 77, 76, 74, 72, 74, 76, 74, 0, 71, 72, 74, 0, 72, 0},
                     {48, 0, 55, 0, 48, 0, 55, 0, 53, 0, 60, 0, 53, 0, 60, 0,
                      53, 0, 60, 0, 53, 0, 60, 0, 55, 0, 62, 0, 48, 0, 55, 0},
                     0.16, 0.5);
    case 5: // Circus: a waltz, bass on the first beat, the tune on top
        return Track({79, 78, 79, 76, 0, 76, 79, 78, 79, 74, 0, 74, 77, 76, 77, 72, 0, 72, 74, 76, 77, 79, 0, 0},
                     {48, 0, 0, 55, 0, 0, 43, 0, 0, 55, 0, 0, 41, 0, 0, 53, 0, 0, 43, 0, 0, 48, 0, 0},
                     0.13, 0.25);
    // Written out as a Tone because Sweep cannot sustain.
    case 6: return Effect(0.15, {{0.0, Tone{Wave::kSquare, 880, 880, 0.14, 0.5, 0.003, 0.5, true}}});
    case 7:
        // Notes start 0.08 apart but last 0.1, so neighbours overlap; two at 0.45 still stay below
        // 1.
        return Effect(0.5, {{0.00, Sweep(Wave::kSquare, Hz(60), Hz(60), 0.1, 0.45)},
                            {0.08, Sweep(Wave::kSquare, Hz(64), Hz(64), 0.1, 0.45)},
                            {0.16, Sweep(Wave::kSquare, Hz(67), Hz(67), 0.1, 0.45)},
                            {0.24, Sweep(Wave::kSquare, Hz(72), Hz(84), 0.24, 0.45)}});
    case 8: // Rag: syncopated tune over a stride bass
        return Track({76, 77, 78, 79, 0, 72, 79, 0, 76, 79, 0, 72, 74, 0, 76, 0,
                      77, 78, 79, 81, 0, 77, 81, 0, 79, 76, 0, 72, 74, 76, 72, 0},
                     {36, 0, 55, 0, 43, 0, 55, 0, 36, 0, 55, 0, 43, 0, 55, 0,
                      41, 0, 57, 0, 48, 0, 57, 0, 43, 0, 55, 0, 36, 0, 48, 0},
                     0.12, 0.5);
    case 9:
        return Effect(0.35, {{0.0, Tone{Wave::kSquare, Hz(83), Hz(83), 0.07, 0.4, 0.002, 0.5, true}},
                             {0.07, Sweep(Wave::kSquare, Hz(88), Hz(88), 0.26, 0.4)}});
    case 10: return Effect(0.85, {{0.0, Sweep(Wave::kTriangle, 880, 110, 0.8, 0.6)}});
    case 11:
        // For noise the pitch is the rate at which the register is clocked, so the falling sweep
        // makes the hiss coarser.
        return Effect(0.65, {{0.0, Sweep(Wave::kNoise, 3000, 400, 0.62, 0.7)},
                             {0.0, Sweep(Wave::kTriangle, 90, 40, 0.4, 0.5)}});
    case 12:
        return Effect(0.28, {{0.0, Sweep(Wave::kNoise, 6000, 2000, 0.12, 0.4)},
                             {0.0, Sweep(Wave::kSquare, 440, 140, 0.26, 0.35)}});
    case 13: return Effect(0.32, {{0.0, Sweep(Wave::kTriangle, 160, 50, 0.3, 0.8)}});
    default: return {};
    }
}

// Writes a 44-byte header and then the samples, byte by byte with the low byte first, whatever the
// machine's own order. No samples give the header alone.
std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int sampleRate) {
    std::vector<uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    auto text = [&out](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    text("RIFF");
    // Counts what follows this field: 36 more header bytes and the data. Three samples give 42, in
    // a file of 50 bytes.
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<uint32_t>(sampleRate));
    // Bytes per second, then bytes per sample and bits per sample: the three must agree with mono
    // 16-bit data.
    u32(static_cast<uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    // The cast keeps the bits, so -2 is written as FE FF.
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}

} // namespace morbsounds
