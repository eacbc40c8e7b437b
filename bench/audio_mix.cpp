// The mixer's cost against OpenAL Soft's on the same mix.
//
// 32 or 128 playing sources, half mono and half stereo, 16-bit one-second tones at 22,050 and
// 44,100 Hz (so every source is resampled), looping, spread round the listener at distances of 1 to 4
// units, mixed into a stereo 16-bit output at 48,000 Hz in blocks of 1,024 frames. One iteration mixes
// 10 s of audio; the "of_real_time" counter is the CPU time spent per second of audio (0.01 means the
// mix takes 1% of a core). The peer renders the same sources through its loopback device with linear
// resampling (built when OpenAL Soft's development files are installed: scripts/install-bench-deps.sh).
// After the runs, main prints each engine / peer time ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "engine/audio/alc_device.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#ifdef DOREVU_OPENAL_PEER
#include "bench/support/openal_loopback.h"
#endif

namespace {

constexpr int kFrequency = 48000;
constexpr int kBlock = 1024;
constexpr int kSeconds = 10;

struct Tone {
    int channels;
    int frequency;
    std::vector<int16_t> samples;
};

struct Placed {
    const Tone* tone;
    float x, y, z;
};

// Four tones (mono and stereo at two rates), made once.
const std::vector<Tone>& Tones() {
    static const std::vector<Tone> tones = [] {
        std::vector<Tone> out;
        for (int channels : {1, 2})
            for (int frequency : {22050, 44100}) {
                Tone t{channels, frequency, {}};
                t.samples.resize(static_cast<size_t>(frequency) * channels);
                for (int i = 0; i < frequency; ++i)
                    for (int c = 0; c < channels; ++c)
                        t.samples[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
                            6000.0 * std::sin(2.0 * 3.14159265 * (220.0 + 110.0 * c) * i / frequency));
                out.push_back(std::move(t));
            }
        return out;
    }();
    return tones;
}

std::vector<Placed> Layout(int count) {
    std::vector<Placed> out;
    const std::vector<Tone>& tones = Tones();
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265 * i / count;
        const float distance = 1.0f + static_cast<float>(i % 4);
        out.push_back({&tones[static_cast<size_t>(i % 4)], distance * static_cast<float>(std::sin(angle)), 0.0f,
                       -distance * static_cast<float>(std::cos(angle))});
    }
    return out;
}

void SetRealTimeCounter(benchmark::State& state) {
    state.counters["of_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Mix_Engine(benchmark::State& state) {
    ALCdevice_struct device;
    device.format = AL_FORMAT_STEREO16;
    device.frequency = kFrequency;
    Mixer_SetupSpeakers(&device);
    PLALContext* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    for (const Placed& p : Layout(static_cast<int>(state.range(0)))) {
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, p.tone->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, p.tone->samples.data(),
                     static_cast<ALsizei>(p.tone->samples.size() * 2), p.tone->frequency);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, 1);
        alSource3f(source, AL_POSITION, p.x, p.y, p.z);
        alSourcePlay(source);
    }
    if (alGetError() != AL_NO_ERROR) state.SkipWithError("the engine's mixing library refused the set-up");
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (int done = 0; done < kFrequency * kSeconds; done += kBlock) {
            Mixer_MixSources(&device, out.data(), kBlock);
            Mixer_AdvanceSources(&device, kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTimeCounter(state);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

#ifdef DOREVU_OPENAL_PEER
void Mix_OpenAL(benchmark::State& state) {
    std::vector<PeerSource> sources;
    for (const Placed& p : Layout(static_cast<int>(state.range(0))))
        sources.push_back({p.tone->channels, p.tone->frequency, p.tone->samples.data(),
                           static_cast<int>(p.tone->samples.size()) / p.tone->channels, p.x, p.y, p.z});
    OpenALLoopback peer;
    if (!peer.Open(kFrequency, sources)) {
        state.SkipWithError("OpenAL Soft's loopback device could not be opened");
        return;
    }
    state.SetLabel(peer.ResamplerName());
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (int done = 0; done < kFrequency * kSeconds; done += kBlock) peer.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTimeCounter(state);
}
#endif

} // namespace

BENCHMARK(Mix_Engine)->Name("Mix/engine")->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
#ifdef DOREVU_OPENAL_PEER
BENCHMARK(Mix_OpenAL)->Name("Mix/openal")->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* sources : {"32", "128"}) {
        const std::string label = std::string("Mix ") + sources + " sources, engine / OpenAL Soft";
        reporter.PrintRatio(std::string("Mix/engine/") + sources, std::string("Mix/openal/") + sources, label.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
