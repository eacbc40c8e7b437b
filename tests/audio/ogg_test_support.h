// Helpers of the Ogg and device tests: the generated Ogg files, a mixing context on a null device
// that the test drives by hand, and an Ogg page editor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/alc_devices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"

namespace ogg_test {

inline std::string DataPath(const char* name) { return std::string(DOREVU_AUDIO_TESTDATA) + "/" + name; }

inline std::vector<uint8_t> ReadData(const char* name) {
    std::ifstream in(DataPath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An in-memory sound over bytes the caller keeps.
inline CSoundAsset MemorySound(const std::vector<uint8_t>& bytes, bool compressed = true) {
    CSoundAsset sound;
    sound.compressed = compressed;
    sound.compressedData = bytes.data();
    sound.compressedLength = static_cast<int32_t>(bytes.size());
    return sound;
}

// The byte offsets of the stream's pages, with the granule position each carries.
struct OggPage {
    size_t offset;
    size_t length;
    int64_t granule;
};
inline std::vector<OggPage> Pages(const std::vector<uint8_t>& bytes) {
    std::vector<OggPage> pages;
    size_t i = 0;
    while (i + 27 <= bytes.size() && std::memcmp(&bytes[i], "OggS", 4) == 0) {
        const size_t segments = bytes[i + 26];
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments && i + 27 + s < bytes.size(); ++s) length += bytes[i + 27 + s];
        int64_t granule = 0;
        std::memcpy(&granule, &bytes[i + 6], 8);
        pages.push_back({i, length, granule});
        i += length;
    }
    return pages;
}

// A current mixing context on a null device that is never started: the test mixes by hand, and the
// mixer's clock and the audio tick time stay at 0, so sources start at the beginning of a block.
class MixingContextTest : public ::testing::Test {
protected:
    static int64_t ZeroClock() { return 0; }

    void SetUp() override {
        ASSERT_EQ(ALCcontext_Get(), nullptr);
        Mixer_SetClock(&ZeroClock);
        PLAL_SetAudioTickTime(0);
        device = new ALCdevice_null();
        Mixer_SetupSpeakers(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        alGetError();
    }
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
        delete device;
        Mixer_SetClock(nullptr);
    }

    ALCdevice_null* device = nullptr;
    PLALContext* context = nullptr;
};

}  // namespace ogg_test
