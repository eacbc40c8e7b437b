/*
 * Decodes small Ogg Vorbis files and checks what reaches OpenAL, what is printed and what stays
 * untouched on failure. A test wraps bytes in a CSoundAsset, hands it to the decoder and queries
 * the returned buffer, where 0 means that none was made. Broken input comes from editing good
 * files in memory. The read, seek and tell callbacks are also driven directly, through the read
 * offset of an SOggChannel. Names and paths put into an asset are borrowed, so the tests set those
 * pointers back to null before the asset goes away.
 */
#include "engine/audio/ogg_decode.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/sound_asset.h"
#include "engine/base/memory_manager.h"
#include "ogg_test_support.h"
#include "tests/support/recording_console.h"

namespace {

using ogg_test::MemorySound;
using ogg_test::ReadData;

// Compares whole pieces, so the text must include its newline; other output around the piece does
// not matter.
bool Printed(const std::vector<std::string>& pieces, const std::string& text) {
    for (const std::string& piece : pieces)
        if (piece == text) return true;
    return false;
}

// Buffer queries and deletion act on the current OpenAL context, so tests that look into a decoded
// buffer use this fixture, while the callback and sound info tests do without it.
class OggDecodeTest : public ogg_test::MixingContextTest {
protected:
    // Deletes a decoded buffer together with its data, as its owner would.
    void Release(uint32_t buffer) {
        if (buffer == 0) return;
        // Ownership has to pass to the buffer before the deletion, because afterwards the name no
        // longer refers to a buffer.
        alBufferOwnData(buffer);
        alDeleteBuffers(1, &buffer);
    }
    int32_t BufferValue(uint32_t buffer, int32_t parameter) {
        // A query that writes nothing leaves -1, which matches none of the expected sizes, rates
        // or counts.
        int32_t value = -1;
        alGetBufferi(buffer, parameter, &value);
        return value;
    }
};

TEST_F(OggDecodeTest, OneSecondOfMonoDecodesToItsWholeLength) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_44100_1s.ogg");
    ASSERT_FALSE(bytes.empty());
    CSoundAsset sound = MemorySound(bytes);
    sound.fileName = const_cast<char*>("tone");
    CapturingConsole console;
    const uint32_t buffer = DecompressOgg(&sound);
    ASSERT_NE(buffer, 0u);
    // 44100 frames of one 16-bit channel: 44100 * 2 = 88200 bytes.
    EXPECT_EQ(BufferValue(buffer, AL_SIZE), 88200);
    EXPECT_EQ(BufferValue(buffer, AL_FREQUENCY), 44100);
    EXPECT_EQ(BufferValue(buffer, AL_CHANNELS), 1);
    EXPECT_EQ(BufferValue(buffer, AL_BITS), 16);
    EXPECT_EQ(console.pieces, std::vector<std::string>{"Decoding ogg tone ...\n"});
    // OpenAL keeps an error until it is asked for, so this covers the decode and the four queries
    // above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    sound.fileName = nullptr;
    Release(buffer);
}

TEST_F(OggDecodeTest, StereoDecodesFourBytesPerFrame) {
    const std::vector<uint8_t> bytes = ReadData("tone_stereo_22050_half.ogg");
    CSoundAsset sound = MemorySound(bytes);
    const uint32_t buffer = DecompressOgg(&sound);
    ASSERT_NE(buffer, 0u);
    // Half a second at 22050 Hz is 11025 frames; two channels of two bytes each make 44100 bytes.
    EXPECT_EQ(BufferValue(buffer, AL_SIZE), 11025 * 4);
    EXPECT_EQ(BufferValue(buffer, AL_CHANNELS), 2);
    EXPECT_EQ(BufferValue(buffer, AL_FREQUENCY), 22050);
    Release(buffer);
}

TEST_F(OggDecodeTest, StreamEndingEarlyStillGivesTheDecodedPart) {
    std::vector<uint8_t> bytes = ReadData("noise_mono_44100_3s.ogg");
    const std::vector<ogg_test::OggPage> pages = ogg_test::Pages(bytes);
    // At least six pages, so that the page at index 4 is not the last one and the stream's claimed
    // length stays intact.
    ASSERT_GE(pages.size(), 6u);
    // A damaged page in the middle: the decoder stops after the pages before it.
    const ogg_test::OggPage& damaged = pages[4];
    // XOR with a non-zero value is sure to change the byte. The page then fails its checksum,
    // libogg drops it, and the decoder reports the gap as OV_HOLE, -3.
    bytes[damaged.offset + damaged.length / 2] ^= 0x55;
    // A Vorbis granule position counts the frames finished by the end of its page, so the page
    // before the damage tells how many frames can be decoded.
    const int64_t decodedFrames = pages[3].granule;
    CSoundAsset sound = MemorySound(bytes);
    CapturingConsole console;
    const uint32_t buffer = DecompressOgg(&sound);
    ASSERT_NE(buffer, 0u);
    const std::string expected = "Ogg unexpected decompressed size: " + std::to_string(decodedFrames * 2) +
                                 " (expected: " + std::to_string(3 * 44100 * 2) + ")\n";
    EXPECT_TRUE(Printed(console.pieces, "ov_read error: -3\n")) << ::testing::PrintToString(console.pieces);
    EXPECT_TRUE(Printed(console.pieces, expected)) << ::testing::PrintToString(console.pieces);
    EXPECT_EQ(BufferValue(buffer, AL_SIZE), decodedFrames * 2);
    Release(buffer);
}

TEST_F(OggDecodeTest, StreamsThatCannotBeDecodedGiveNoBuffer) {
    const std::vector<uint8_t> threeChannels = ReadData("tone_3ch_44100.ogg");
    const std::vector<uint8_t> garbage(4000, 0x5A);
    std::vector<uint8_t> cut = ReadData("tone_mono_44100_1s.ogg");
    // The first page of a Vorbis stream takes 58 bytes: 27 of fixed header, one segment length and
    // the 30-byte identification packet. Forty bytes cannot hold it.
    cut.resize(40);
    // The codes are libvorbis's: -130 is OV_EIMPL, for a valid stream with an unsupported channel
    // count, and -132 is OV_ENOTVORBIS, for data in which no Vorbis stream is found.
    const struct {
        const std::vector<uint8_t>* bytes;
        const char* printed;
    } cases[] = {
        {&threeChannels, "Error -130 opening ogg stream for x\n"},
        {&garbage, "Error -132 opening ogg stream for x\n"},
        {&cut, "Error -132 opening ogg stream for x\n"},
    };
    for (const auto& c : cases) {
        CSoundAsset sound = MemorySound(*c.bytes);
        sound.fileName = const_cast<char*>("x");
        CapturingConsole console;
        EXPECT_EQ(DecompressOgg(&sound), 0u) << c.printed;
        EXPECT_TRUE(Printed(console.pieces, c.printed)) << ::testing::PrintToString(console.pieces);
        sound.fileName = nullptr;
    }
    CSoundAsset empty;
    EXPECT_EQ(DecompressOgg(&empty), 0u);
}

TEST_F(OggDecodeTest, DecodeLargerThanTheLimitIsRefused) {
    const std::vector<uint8_t> bytes = ReadData("tone_mono_44100_1s.ogg");
    CSoundAsset sound = MemorySound(bytes);
    sound.fileName = const_cast<char*>("big");
    CapturingConsole console;
    // The limit is inclusive: 88200 bytes are refused at 88199 and accepted at 88200.
    EXPECT_EQ(DecompressOggLimited(&sound, 88199), 0u);
    EXPECT_TRUE(Printed(console.pieces,
                        "ERROR: sound big would decode to 88200 bytes, more than the limit of 88199 bytes\n"));
    const uint32_t buffer = DecompressOggLimited(&sound, 88200);
    EXPECT_NE(buffer, 0u);
    sound.fileName = nullptr;
    Release(buffer);
}

// A stream whose last page claims 500 million frames (1e9 bytes of PCM, under the limit) but holds three
// seconds: the decode keeps only about what the data gives, not what the page claims.
TEST_F(OggDecodeTest, ALengthClaimedByTheLastPageReservesNoMoreThanTheDataDecodesTo) {
    std::vector<uint8_t> bytes = ReadData("noise_mono_44100_3s.ogg");
    const std::vector<ogg_test::OggPage> pages = ogg_test::Pages(bytes);
    ASSERT_GE(pages.size(), 4u);
    const ogg_test::OggPage& last = pages.back();
    const int64_t claimed = 500000000;
    // The granule position is the 64-bit little-endian field at byte 6 of a page header; the plain
    // copy relies on a little-endian host.
    std::memcpy(&bytes[last.offset + 6], &claimed, 8);
    ogg_page page{};
    page.header = &bytes[last.offset];
    // Byte 26 holds the number of segments, and the fixed 27 bytes are followed by one length byte
    // for each of them.
    page.header_len = 27 + bytes[last.offset + 26];
    page.body = &bytes[last.offset + page.header_len];
    page.body_len = static_cast<long>(last.length) - page.header_len;
    // Must come after the edit, since the checksum covers the header too; with a stale one the
    // page would be dropped and its claim never seen.
    ogg_page_checksum_set(&page);

    // Reading the information fills in the asset, so the decode below gets a fresh one.
    CSoundAsset info = MemorySound(bytes);
    Ogg_ReadSoundInfo(&info);
    ASSERT_GT(info.totalFrames, claimed - 200000); // the stream does claim it

    CSoundAsset sound = MemorySound(bytes);
    CapturingConsole console;
    // Taken after the assets and the console exist, so the difference is what the decode still
    // holds once it has returned.
    const int64_t before = MemoryManager_GetTotals().heapBytesInUse;
    const uint32_t buffer = DecompressOgg(&sound);
    const int64_t held = MemoryManager_GetTotals().heapBytesInUse - before;
    ASSERT_NE(buffer, 0u);
    // Three seconds and the whole of the last packet (the claimed end no longer trims it), no more.
    const int32_t decoded = BufferValue(buffer, AL_SIZE);
    // 3 * 44100 * 2 = 264600 bytes at least, and less than 280984: the slack is 8192 frames, the
    // largest Vorbis block.
    EXPECT_GE(decoded, 3 * 44100 * 2);
    EXPECT_LT(decoded, 3 * 44100 * 2 + 8192 * 2);
    EXPECT_LT(held, 4 << 20);
    Release(buffer);
}

TEST(OggCallbacksTest, SeekFollowsWhenceAndRefusesPositionsOutsideTheData) {
    std::vector<uint8_t> bytes(100, 1);
    CSoundAsset sound = MemorySound(bytes);
    // A target past the end fails but still moves the offset to the end: 50 + 60 = 110 answers -1
    // and leaves 100. A target before the start, or an unknown whence, leaves the offset at 50.
    // Position 100 itself is valid. The largest offset added to 50 would overflow 64 bits and has
    // to count as past the end.
    const struct {
        uint32_t start;
        int64_t offset;
        int whence;
        int answer;
        uint32_t after;
    } cases[] = {
        {50, 10, SEEK_SET, 0, 10},   {50, 10, SEEK_CUR, 0, 60},  {50, 0, SEEK_END, 0, 100},
        {50, -30, SEEK_END, 0, 70},  {50, 101, SEEK_SET, -1, 100}, {50, 60, SEEK_CUR, -1, 100},
        {50, -1, SEEK_SET, -1, 50},  {50, -51, SEEK_CUR, -1, 50}, {50, -101, SEEK_END, -1, 50},
        {50, 5, 3, -1, 50},          {50, std::numeric_limits<int64_t>::min(), SEEK_END, -1, 50},
        {50, std::numeric_limits<int64_t>::max(), SEEK_CUR, -1, 100},
    };
    for (const auto& c : cases) {
        SOggChannel channel;
        channel.sound = &sound;
        channel.readOffset = c.start;
        EXPECT_EQ(Ogg_SeekCallback(&channel, c.offset, c.whence), c.answer) << c.offset << " " << c.whence;
        EXPECT_EQ(channel.readOffset, c.after) << c.offset << " " << c.whence;
        EXPECT_EQ(Ogg_TellCallback(&channel), static_cast<long>(c.after));
    }
}

TEST(OggCallbacksTest, ReadStopsAtTheEndOfTheData) {
    std::vector<uint8_t> bytes(10);
    // Each byte equals its own position, so the output shows where it was read from.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    CSoundAsset sound = MemorySound(bytes);
    // The answer counts bytes, not items as fread does: two items of two bytes from offset 3 give
    // 4. A request beyond the data is cut to what is left, so four bytes from offset 8 give 2.
    const struct {
        uint32_t start;
        size_t size, count;
        size_t answer;
    } cases[] = {
        {0, 1, 4, 4}, {8, 1, 4, 2}, {10, 1, 4, 0}, {3, 2, 2, 4},
        {2, 4, std::numeric_limits<size_t>::max() / 2, 8},  // size x count overflows
        {0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SOggChannel channel;
        channel.sound = &sound;
        channel.readOffset = c.start;
        uint8_t out[16] = {};
        EXPECT_EQ(Ogg_ReadCallback(out, c.size, c.count, &channel), c.answer);
        EXPECT_EQ(channel.readOffset, c.start + c.answer);
        for (size_t i = 0; i < c.answer; ++i) EXPECT_EQ(out[i], c.start + i);
    }
    EXPECT_EQ(Ogg_CloseCallback(nullptr), 0);
}

TEST(OggSoundInfoTest, InMemorySoundGetsItsStreamInformation) {
    const std::vector<uint8_t> bytes = ReadData("tone_stereo_22050_half.ogg");
    CSoundAsset sound = MemorySound(bytes);
    Ogg_ReadSoundInfo(&sound);
    EXPECT_FLOAT_EQ(sound.length, 0.5f);
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.totalFrames, 11025);
}

TEST(OggSoundInfoTest, UnreadableSoundsStayUnchanged) {
    const std::vector<uint8_t> threeChannels = ReadData("tone_3ch_44100.ogg");
    CSoundAsset refused = MemorySound(threeChannels);
    // Values the stream could not give, so any write to these fields would show.
    refused.length = 7.0f;
    refused.sampleRate = 11;
    Ogg_ReadSoundInfo(&refused);
    EXPECT_EQ(refused.length, 7.0f);
    EXPECT_EQ(refused.sampleRate, 11);
    EXPECT_EQ(refused.channels, 1);

    CSoundAsset missing;
    missing.streamed = true;
    missing.fileName = const_cast<char*>("no_such_sound_file.ogg");
    missing.length = 3.0f;
    CapturingConsole console;
    Ogg_ReadSoundInfo(&missing);
    ASSERT_EQ(console.pieces.size(), 1u);
    // rfind with position 0 tests for a prefix; what follows "at " is left open.
    EXPECT_EQ(console.pieces[0].rfind("can't find file for no_such_sound_file.ogg at ", 0), 0u) << console.pieces[0];
    EXPECT_EQ(missing.length, 3.0f);
    EXPECT_EQ(missing.resolvedPath, nullptr);
    missing.fileName = nullptr;
}

TEST(OggSoundInfoTest, StreamedSoundReadsItsFile) {
    const std::string path = ogg_test::DataPath("tone_mono_48000_short.ogg");
    CSoundAsset sound;
    sound.streamed = true;
    // With the path already resolved no lookup by name is needed, and fileName stays unset.
    sound.resolvedPath = const_cast<char*>(path.c_str());
    Ogg_ReadSoundInfo(&sound);
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_EQ(sound.totalFrames, 4800);
    EXPECT_FLOAT_EQ(sound.length, 0.1f);
    sound.resolvedPath = nullptr;
}

TEST(OggOpenFileTest, FailuresAreAppendedToTheErrorText) {
    Mutex mutex("OggMutex");
    // An existing file that is not Ogg, so opening the file succeeds and the decoder is what
    // refuses it.
    const std::string notOgg = ogg_test::DataPath("make_ogg_files.py");
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"/no/such/file.ogg", "Could not open Ogg file /no/such/file.ogg\n"},
        {notOgg, "ov_open error -132\n"},
        {ogg_test::DataPath("tone_3ch_44100.ogg"), "ov_open error -130\n"},
    };
    for (const auto& c : cases) {
        OggErrorText errors(&mutex);
        SOggChannel channel;
        EXPECT_FALSE(Ogg_OpenFile(c.path.c_str(), &channel, &errors));
        EXPECT_EQ(std::string(errors.text), c.text);
        EXPECT_FALSE(channel.decoderOpen);
    }
    SOggChannel channel;
    // The error text is optional. After a success the caller has to close the decoder, while the
    // failed opens above leave nothing to close.
    ASSERT_TRUE(Ogg_OpenFile(ogg_test::DataPath("tone_mono_48000_short.ogg").c_str(), &channel, nullptr));
    EXPECT_EQ(channel.info->rate, 48000);
    Ogg_CloseDecoder(&channel);
}

TEST(OggErrorTextTest, AppendsStopAtTheBufferEnd) {
    Mutex mutex("OggMutex");
    OggErrorText errors(&mutex);
    const std::string line(300, 'x');  // longer than one formatted line
    for (int i = 0; i < 20; ++i) errors.Append("%s", line.c_str());
    // One character of the capacity is kept for the terminating zero.
    EXPECT_EQ(errors.length, OggErrorText::kCapacity - 1);
    EXPECT_EQ(std::string(errors.text).size(), static_cast<size_t>(OggErrorText::kCapacity - 1));
    CapturingConsole console;
    errors.PrintAndClear(4);
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0].substr(0, 6), "(4): x");
    EXPECT_FALSE(errors.hasText);
    // With the text cleared, a second call prints nothing, not even the "(4): " prefix.
    errors.PrintAndClear(4);
    EXPECT_EQ(console.pieces.size(), 1u);
}

}  // namespace
