/*
 * Feeds built RIFF/WAVE images to Audio_CreateBufferFromWAV and raw samples to
 * Audio_CreateBufferFromPCM, then checks the resulting OpenAL buffer or the 0 that stands for a
 * refusal. Cases() pairs each image with its expected outcome, and one parameterized body judges
 * them all. Properties are read through alGetBufferi, while the data pointer and format come from
 * context->bufferTail, which must therefore be looked at right after the creation it belongs to.
 */
#include "tests/audio/audio_test_support.h"
#include "tests/audio/wav_image.h"

namespace {

const std::vector<uint8_t> kSamples = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00}; // four s16 frames

struct WavCase {
    const char* label;
    std::vector<uint8_t> image;
    // Expected buffer, or frequency 0 for none.
    int32_t frequency;
    int32_t channels;
    int32_t bits;
    int32_t size;
    // Without extra chunks this is 44: 12 bytes of RIFF header, 8 + 16 of format chunk, 8 of data
    // header. A padded three-byte LIST chunk in front adds 8 + 3 + 1, giving 56.
    size_t dataOffset; // where the buffer's data must point into the image
};

std::vector<uint8_t> Odd(size_t n) { return std::vector<uint8_t>(n, 0xEE); }

// The refused rows keep their other properties valid, so that one cause is tested at a time: six
// bytes make one whole frame of three 16-bit channels and two whole frames of 24-bit mono, leaving
// only the channel count or the depth to object to. Cut(48) keeps four of the eight sample bytes,
// and Cut(30) keeps ten of the sixteen format bytes.
std::vector<WavCase> Cases() {
    return {
        {"Mono16", WavImage().Format(1, 1, 22050, 16).Chunk("data", kSamples).Finish().bytes, 22050, 1, 16, 8, 44},
        {"Stereo8", WavImage().Format(1, 2, 8000, 8).Chunk("data", kSamples).Finish().bytes, 8000, 2, 8, 8, 44},
        {"LongFormatChunkSkipsItsRest",
         WavImage().Format(1, 1, 44100, 16, 18).Chunk("data", kSamples).Finish().bytes, 44100, 1, 16, 8, 46},
        {"OddChunkFollowedByPadByte",
         WavImage().Chunk("LIST", Odd(3)).Format(1, 1, 11025, 16).Chunk("data", kSamples).Finish().bytes, 11025, 1, 16,
         8, 56},
        {"OddChunkWithoutPadMisreadsTheNextTag",
         WavImage().Chunk("LIST", Odd(3), false).Format(1, 1, 11025, 16).Chunk("data", kSamples).Finish().bytes, 0, 0,
         0, 0, 0},
        {"FloatTagRefused", WavImage().Format(3, 1, 48000, 32).Chunk("data", kSamples).Finish().bytes, 0, 0, 0, 0, 0},
        {"DataBeforeFormat", WavImage().Chunk("data", kSamples).Format(1, 1, 22050, 16).Finish().bytes, 0, 0, 0, 0, 0},
        {"ShortFormatChunk", WavImage().Format(1, 1, 22050, 16, 14).Chunk("data", kSamples).Finish().bytes, 0, 0, 0, 0, 0},
        {"DataLongerThanTheFile", WavImage().Format(1, 1, 22050, 16).Chunk("data", kSamples).Cut(48).bytes, 0, 0, 0, 0, 0},
        {"CutInsideTheFormatChunk", WavImage().Format(1, 1, 22050, 16).Cut(30).bytes, 0, 0, 0, 0, 0},
        {"CutInsideAChunkHeader", WavImage().Format(1, 1, 22050, 16).Text("da").bytes, 0, 0, 0, 0, 0},
        {"NoDataChunk", WavImage().Format(1, 1, 22050, 16).Chunk("LIST", Odd(4)).Finish().bytes, 0, 0, 0, 0, 0},
        {"NotRiff", [] { auto b = WavImage().Format(1, 1, 22050, 16).Chunk("data", kSamples).bytes; b[0] = 'X'; return b; }(),
         0, 0, 0, 0, 0},
        {"ThreeChannelsRefused", WavImage().Format(1, 3, 22050, 16).Chunk("data", Odd(6)).Finish().bytes, 0, 0, 0, 0, 0},
        {"TwentyFourBitsRefused", WavImage().Format(1, 1, 22050, 24).Chunk("data", Odd(6)).Finish().bytes, 0, 0, 0, 0, 0},
        {"PartFrameRefused", WavImage().Format(1, 1, 22050, 16).Chunk("data", Odd(3)).Finish().bytes, 0, 0, 0, 0, 0},
        {"HeaderOnly", WavImage().bytes, 0, 0, 0, 0, 0},
    };
}

class WavParser : public AudioTest, public ::testing::WithParamInterface<WavCase> {};

TEST_P(WavParser, MakesABufferOverTheDataOrAnswersZero) {
    // Held by reference because the buffer points into this image; a local copy would be gone at
    // the end of the body.
    const WavCase& c = GetParam();
    const ALuint buffer = Audio_CreateBufferFromWAV(c.image.data(), static_cast<int32_t>(c.image.size()));
    // Frequency 0 marks a refusal, and the remaining expected columns go unread.
    if (c.frequency == 0) {
        EXPECT_EQ(buffer, 0u);
        return;
    }
    ASSERT_NE(buffer, 0u);
    ALint value = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &value);
    EXPECT_EQ(value, c.frequency);
    alGetBufferi(buffer, AL_CHANNELS, &value);
    EXPECT_EQ(value, c.channels);
    alGetBufferi(buffer, AL_BITS, &value);
    EXPECT_EQ(value, c.bits);
    alGetBufferi(buffer, AL_SIZE, &value);
    EXPECT_EQ(value, c.size);
    EXPECT_EQ(context->bufferTail->data, c.image.data() + c.dataOffset); // no copy
}

// The labels become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Fixtures, WavParser, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AudioTest, EveryPrefixOfAWavImageIsRefusedWithoutReadingPastIt) {
    // 70 bytes: header 12, LIST 8 + 5 + 1 pad, format 8 + 20, data 8 + 8. The cuts thus fall in a
    // skipped chunk, its padding, the format extension and the samples. At 66 bytes a whole stereo
    // frame is present, yet the data chunk still promises more than there is.
    const std::vector<uint8_t> whole =
        WavImage().Chunk("LIST", Odd(5)).Format(1, 2, 22050, 16, 20).Chunk("data", kSamples).Finish().bytes;
    for (size_t size = 1; size < whole.size(); ++size) {
        // A copy of exactly this size, so the sanitizer build sees any read beyond it.
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Audio_CreateBufferFromWAV(prefix.data(), static_cast<int32_t>(size)), 0u) << size;
    }
    EXPECT_NE(Audio_CreateBufferFromWAV(whole.data(), static_cast<int32_t>(whole.size())), 0u);
}

TEST_F(AudioTest, PcmHelperTakesOnlyEightOrSixteenBitMonoOrStereo) {
    const uint8_t data[8] = {};
    struct Row {
        int32_t channels, bits;
        ALenum format; // 0: refused
    };
    // Eight bytes are a whole number of frames in all six rows, so the last two can only fail for
    // their depth or channel count.
    const Row rows[] = {{1, 8, AL_FORMAT_MONO8},     {2, 8, AL_FORMAT_STEREO8}, {1, 16, AL_FORMAT_MONO16},
                        {2, 16, AL_FORMAT_STEREO16}, {1, 32, 0},                {4, 16, 0}};
    for (const Row& r : rows) {
        const ALuint buffer = Audio_CreateBufferFromPCM(data, 8, r.channels, r.bits, 22050.9f);
        if (r.format == 0) {
            EXPECT_EQ(buffer, 0u) << r.channels << "x" << r.bits;
            continue;
        }
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(context->bufferTail->format, r.format);
        EXPECT_EQ(context->bufferTail->frequency, 22050); // truncated
    }
    // A refused fill answers 0 and leaves no buffer behind.
    const ALuint before = context->nextBufferName;
    // Three bytes are one and a half 16-bit mono frames.
    EXPECT_EQ(Audio_CreateBufferFromPCM(data, 3, 1, 16, 22050.0f), 0u);
    EXPECT_FALSE(alIsBuffer(before));
    // The refusal must not leave a pending error for a later alGetError call to report as its own.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

} // namespace
