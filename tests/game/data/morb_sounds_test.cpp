// M-ORB's sounds in its game data file: audio enabled in the options, the sound and audio-group chunks
// before the audio data, and sounds 0 to 13 each a WAV image of its synthesised sound.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/game_options.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/sound_assets.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "game/game_start.h"
#include "tests/support/morb_game.h"
#include "tools/morb_sounds/morb_sounds.h"

namespace {

// Binary mode keeps every byte as stored. A file that can't be opened gives an empty vector, which
// the caller's size check turns into a test failure.
std::vector<uint8_t> ReadBuiltFile() {
    std::ifstream in(MORB_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MorbSoundsTest : public ::testing::Test {
protected:
    // gtest runs this even after an ASSERT has left a test early, so the groups, sounds and audio
    // switch that starting the game sets up don't carry over into the next test.
    void TearDown() override {
        AudioGroup_FreeAll();
        Audio_FreeAssets();
        Audio_SetEnabled(false);
        MorbGame_Free();
    }
};

TEST_F(MorbSoundsTest, SoundAndGroupChunksComeBeforeTheAudioData) {
    const std::vector<uint8_t> file = ReadBuiltFile();
    ASSERT_GE(file.size(), 8u);
    std::vector<std::string> order;
    // Chunks start after an 8-byte file header, each with a 4-byte tag and a 4-byte length before
    // its data. A chunk at 8 of length 20 puts the next one at 36. The bound keeps both header
    // reads inside the file.
    for (size_t at = 8; at + 8 <= file.size();) {
        const std::string tag(reinterpret_cast<const char*>(file.data() + at), 4);
        uint32_t length = 0;
        std::memcpy(&length, file.data() + at + 4, 4);
        if (tag == "SOND" || tag == "AGRP" || tag == "AUDO") order.push_back(tag);
        at += 8 + length;
    }
    // Comparing the whole list also catches a chunk that is missing or repeated.
    EXPECT_EQ(order, (std::vector<std::string>{"SOND", "AGRP", "AUDO"}));
}

TEST_F(MorbSoundsTest, TheDataFileCarriesSoundsZeroToThirteen) {
    std::string error;
    ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
    EXPECT_TRUE(Options_Get().audioGroups);
    EXPECT_EQ(Audio_IsEnabled(), 1);
    EXPECT_EQ(AudioGroup_Count(), 1);
    ASSERT_EQ(Audio_GetSoundCount(), morbsounds::kSoundCount);
    for (int32_t i = 0; i < morbsounds::kSoundCount; ++i) {
        SCOPED_TRACE(i);
        const CSoundAsset* sound = Audio_GetSound(i);
        ASSERT_NE(sound, nullptr);
        EXPECT_STREQ(Audio_GetSoundName(i), morbsounds::SoundName(i));
        EXPECT_EQ(sound->group, 0);
        EXPECT_FALSE(sound->IsOgg());
        ASSERT_NE(sound->audioEntry, nullptr);
        const std::vector<uint8_t> wav = morbsounds::WavImage(morbsounds::SoundSamples(i));
        uint32_t length = 0;
        std::memcpy(&length, sound->audioEntry, 4);
        // The entry is a 4-byte length followed by the WAV image. The lengths must agree first,
        // since the memcmp below reads wav.size() bytes from the entry.
        ASSERT_EQ(length, wav.size());
        EXPECT_EQ(std::memcmp(sound->audioEntry + 4, wav.data(), wav.size()), 0);
    }
}

} // namespace
