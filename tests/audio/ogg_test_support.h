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

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, no reflection, zero start).
inline uint32_t PageChecksum(const uint8_t* page, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Adds `frames` to the granule position of the stream's last page and reseals it, so that the
// stream claims more samples than its packets hold.
inline void ExtendLastGranule(std::vector<uint8_t>& bytes, int64_t frames) {
    size_t last = 0;
    for (size_t i = 0; i + 27 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "OggS", 4) == 0) last = i;
    uint8_t* page = &bytes[last];
    int64_t granule = 0;
    std::memcpy(&granule, page + 6, 8);
    granule += frames;
    std::memcpy(page + 6, &granule, 8);
    const size_t segments = page[26];
    size_t length = 27 + segments;
    for (size_t s = 0; s < segments; ++s) length += page[27 + s];
    std::memset(page + 22, 0, 4);
    const uint32_t crc = PageChecksum(page, length);
    std::memcpy(page + 22, &crc, 4);
}

// A current mixing context on a null device that is never started: the test mixes by hand.
class MixingContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ALCcontext_Get(), nullptr);
        device = new ALCdevice_null();
        Mixer_SetupSpeakers(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        alGetError();
    }
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
    }

    ALCdevice_null* device = nullptr;
    PLALContext* context = nullptr;
};

}  // namespace ogg_test
