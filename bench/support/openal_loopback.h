// The benchmark peer: the same mix rendered by the system's OpenAL (OpenAL Soft) through its loopback
// device. Plain types only, so that this header and the engine's mixing library headers (which use
// OpenAL's names) never meet in one file.
#pragma once

#include <cstdint>
#include <vector>

struct PeerSource {
    int channels;        // 1 or 2
    int frequency;       // Hz
    const int16_t* data; // interleaved s16
    int frames;
    float x, y, z; // position
};

class OpenALLoopback {
public:
    OpenALLoopback() = default;
    ~OpenALLoopback();
    OpenALLoopback(const OpenALLoopback&) = delete;
    OpenALLoopback& operator=(const OpenALLoopback&) = delete;

    // Opens a stereo 16-bit loopback device at frequency Hz with linear resampling, and starts every
    // source looping. False when the library lacks the loopback extension.
    bool Open(int frequency, const std::vector<PeerSource>& sources);
    // Renders frames stereo s16 frames.
    void Render(int16_t* out, int frames);
    // The resampler the sources use, for the report.
    const char* ResamplerName() const { return m_resamplerName; }

private:
    void* m_device = nullptr;
    void* m_context = nullptr;
    void (*m_render)(void*, void*, int) = nullptr;
    std::vector<unsigned> m_sources;
    std::vector<unsigned> m_buffers;
    const char* m_resamplerName = "default";
};
