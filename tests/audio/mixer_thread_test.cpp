// The mixer on its own thread against main-thread calls into the library (run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "tests/audio/audio_test_support.h"

namespace {

class MixerThreadTest : public AudioTest {};

TEST_F(MixerThreadTest, MixingBlocksWhileTheMainThreadPlaysQueuesAndDeletes) {
    std::vector<int16_t> data(512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 97) % 4000 - 2000);
    UseFormat(AL_FORMAT_STEREO16);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        std::vector<int16_t> out(256 * 2);
        while (!done.load()) {
            Mixer_MixSources(&device, out.data(), 256);
            Mixer_AdvanceSources(&device, 256);
            blocks.fetch_add(1);
        }
    });

    // Enough rounds that the mixer runs many blocks between the main thread's calls.
    for (int round = 0; round < 300; ++round) {
        ALuint sources[2];
        alGenSources(2, sources);
        ALuint buffers[3];
        alGenBuffers(3, buffers);
        for (ALuint b : buffers) alBufferData(b, AL_FORMAT_MONO16, data.data(), 1024, 22050 + round);
        alSourceQueueBuffers(sources[0], 3, buffers);
        alSourcei(sources[1], AL_BUFFER, static_cast<ALint>(buffers[1]));
        alSourcei(sources[1], AL_LOOPING, 1);
        alSource3f(sources[1], AL_POSITION, static_cast<float>(round % 7) - 3.0f, 0, -1);
        alListener3f(AL_VELOCITY, 0, 0, static_cast<float>(round % 3));
        alSourcePlay(sources[0]);
        alSourcePlay(sources[1]);
        alSetPlayListenerMask(round % 2 ? 1u : 3u);
        Mixer_SetLastMixTimeIfZero(1);
        ALint processed = 0;
        alGetSourcei(sources[0], AL_BUFFERS_PROCESSED, &processed);
        if (round % 3 == 0) alSourceStop(sources[0]);
        alGetSourcei(sources[0], AL_BUFFERS_PROCESSED, &processed);
        ALuint unqueued[3];
        alSourceUnqueueBuffers(sources[0], processed, unqueued);
        alDeleteBuffers(3, buffers); // the looping source still holds one: it is detached
        alDeleteSources(2, sources);
        alGetError();
    }
    // Let the mixer finish at least a few blocks after the last change.
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) std::this_thread::yield();
    done.store(true);
    mixer.join();
    EXPECT_GT(blocks.load(), 3);
}

} // namespace
