// The OpenAL Soft side of the mixing benchmark.
#include "bench/support/openal_loopback.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>

// Mixes the given sources through an OpenAL loopback device, which produces samples only when
// asked instead of playing them. Open acquires the device and context, then gives each source its
// own looping buffer; Render pulls mixed frames through the function pointer Open stored, so it
// needs a successful Open first. The destructor releases everything, taking a null context as a
// sign that nothing was opened.
bool OpenALLoopback::Open(int frequency, const std::vector<PeerSource>& sources) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) return false;
    ALCdevice* device = open(nullptr);
    if (!device) return false;
    // Key and value pairs ended by 0. Stereo shorts must match the int16_t pairs that Render's
    // callers provide room for.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, frequency, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    alcMakeContextCurrent(context);
    m_device = device;
    m_context = context;
    m_render = reinterpret_cast<void (*)(void*, void*, int)>(render);

    // Linear interpolation, as the engine's mixer does, where the library offers the choice.
    ALint linear = -1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
        auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; name && i < count; ++i) {
            const char* text = name(AL_RESAMPLER_NAME_SOFT, i);
            // The search goes on after a match, so the last name containing "Linear" wins; with no
            // match, linear stays -1 and sources keep the library's default.
            if (text && std::strstr(text, "Linear")) {
                linear = i;
                m_resamplerName = text;
            }
        }
    }

    for (const PeerSource& s : sources) {
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        // The size is in bytes, two per sample: 100 stereo frames make 400. OpenAL copies the
        // samples, so s.data need not outlive this call.
        alBufferData(buffer, s.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data,
                     s.frames * s.channels * 2, s.frequency);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSource3f(source, AL_POSITION, s.x, s.y, s.z);
        if (linear >= 0) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, linear);
        alSourcePlay(source);
        m_buffers.push_back(buffer);
        m_sources.push_back(source);
    }
    return alGetError() == AL_NO_ERROR;
}

void OpenALLoopback::Render(int16_t* out, int frames) { m_render(m_device, out, frames); }

OpenALLoopback::~OpenALLoopback() {
    if (!m_context) return;
    // Sources go first, because OpenAL refuses to delete a buffer still attached to one, and both
    // need the context current.
    alDeleteSources(static_cast<ALsizei>(m_sources.size()), m_sources.data());
    alDeleteBuffers(static_cast<ALsizei>(m_buffers.size()), m_buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_context));
    alcCloseDevice(static_cast<ALCdevice*>(m_device));
}
