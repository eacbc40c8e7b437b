// Fuzz target for the WAV reader.
//
// Each input is read as a WAV file image. When it gives a buffer, the buffer's facts must agree with
// the image (its data lies inside the input, a whole number of frames), and the buffer is played,
// once and looping, through a mixing pass and an advance on a stereo 16-bit device, so that the
// resampler reads every frame it can reach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/audio/alc_device.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"

namespace {

struct Mixing {
    Mixing() {
        device.format = AL_FORMAT_STEREO16;
        Mixer_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
    }
    ALCdevice_struct device;
    PLALContext* context;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Mixing mixing;
    if (size > (1u << 20)) return 0;
    // An exact copy, so that a read past the input is caught.
    std::vector<uint8_t> image(data, data + size);
    const ALuint buffer = Audio_CreateBufferFromWAV(image.data(), static_cast<int32_t>(image.size()));
    alGetError();
    if (buffer == 0) return 0;

    const PLALBuffer* record = mixing.context->bufferTail;
    const uint8_t* start = static_cast<const uint8_t*>(record->data);
    if (record->name != buffer || start < image.data() || start + record->size > image.data() + image.size() ||
        record->frameSize == 0 || record->size % record->frameSize != 0)
        std::abort();

    ALuint sources[2];
    alGenSources(2, sources);
    for (int i = 0; i < 2; ++i) {
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(sources[i], AL_LOOPING, i);
        alSourcePlay(sources[i]);
    }
    int16_t out[512 * 2];
    for (int block = 0; block < 3; ++block) {
        Mixer_MixSources(&mixing.device, out, 512);
        Mixer_AdvanceSources(&mixing.device, 512);
    }
    alSourceStop(sources[0]);
    alSourceStop(sources[1]);
    alDeleteBuffers(1, &buffer);
    alDeleteSources(2, sources);
    alGetError();
    return 0;
}
