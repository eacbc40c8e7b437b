/*
 * These tests drive the audio device layer from the wave format mapping through the output devices
 * to microphone capture. The pacing tests turn elapsed microseconds into whole mix blocks, first
 * through the bare functions and then through a null device. The output tests choose the SDL
 * driver by environment variable before opening a device, since that choice decides which device
 * class comes back. The capture tests build packets in memory, convert them to 16,000 Hz mono, and
 * push them through a device whose ring and format fields are filled in by hand. Console output is
 * captured and compared exactly, so a changed or extra message fails a test.
 */
#include "engine/audio/alc_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "ogg_test_support.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

// Compared as one whole console piece, including the two spaces between the sentences and the
// newline.
const char* const kFallback = "Could not initialize audio output device.  Falling back to use dummy output.\n";

TEST(DeviceFormatTest, SampleTypeAndChannelsGiveTheLibraryFormat) {
    // Channel counts without a layout of their own take the mono format: float with 3 channels
    // gives 0x10010 and 16-bit with 5 gives 0x1101. Integer samples of 24 or 32 bits map to the
    // float formats, so 24-bit stereo gives 0x10011, the same as float stereo.
    const struct {
        bool isFloat;
        int32_t bits;
        int32_t channels;
        ALenum format;
    } cases[] = {
        {true, 32, 1, 0x10010},  {true, 32, 2, 0x10011},  {true, 32, 3, 0x10010},  {true, 32, 4, 0x1206},
        {true, 32, 6, 0x120C},   {true, 32, 7, 0x120F},   {true, 32, 8, 0x1212},   {false, 16, 1, 0x1101},
        {false, 16, 2, 0x1103},  {false, 16, 4, 0x1205},  {false, 16, 5, 0x1101},  {false, 16, 6, 0x120B},
        {false, 16, 7, 0x120E},  {false, 16, 8, 0x1211},  {false, 8, 1, 0x1100},   {false, 8, 2, 0x1102},
        {false, 8, 4, 0x1204},   {false, 8, 6, 0x120A},   {false, 8, 7, 0x120D},   {false, 8, 8, 0x1210},
        {false, 24, 2, 0x10011}, {false, 32, 6, 0x120C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ALCdevice_FormatFromWave(c.isFloat, c.bits, c.channels), c.format)
            << c.isFloat << " " << c.bits << " " << c.channels;
}

TEST(NullDevicePacingTest, WholeBlocksAreDueAgainstTheClock) {
    // 1,600 frames at 48,000 Hz: one block every 33,333 microseconds.
    const struct {
        // The base is the time up to which blocks have been accounted for. It moves by a whole
        // number of blocks, each cut to 33,333 microseconds, so three blocks move it to 99,999 and
        // not to 100,000. The remainder stays due for later calls.
        int64_t base;
        int64_t now;
        uint32_t blocks;
        int64_t baseAfter;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 33332, 0, 0},
        {0, 33334, 1, 33333},
        {0, 66667, 2, 66666},
        {0, 100000, 3, 99999},      // after a pause the thread catches up in whole blocks
        {0, 1000000, 30, 999990},
        {33333, 66666, 0, 33333},   // 1,599.98 frames are not a block yet
        {50000, 10000, 0, 50000},   // a clock behind the base gives nothing
    };
    for (const auto& c : cases) {
        // The call advances the base through the pointer, so each row works on its own copy.
        int64_t base = c.base;
        EXPECT_EQ(ALCdevice_NullBlocksDue(&base, c.now, 48000, 1600), c.blocks) << c.base << " " << c.now;
        EXPECT_EQ(base, c.baseAfter) << c.base << " " << c.now;
    }
    // A zero rate or a zero block size must give no blocks, however much time has passed.
    int64_t base = 0;
    EXPECT_EQ(ALCdevice_NullBlocksDue(&base, 1000000, 0, 1600), 0u);
    EXPECT_EQ(ALCdevice_NullBlocksDue(&base, 1000000, 44100, 0), 0u);
}

// The thread sleeps exactly until the next block: one microsecond earlier no block is due, at the
// end of the wait one is.
TEST(NullDevicePacingTest, WaitEndsWhenTheNextBlockFallsDue) {
    // The wait is rounded up to the next microsecond. At 48,000 Hz a block takes 33,333.3
    // microseconds, and after 33,333 only 1,599.98 frames have passed. Rounding down would wake
    // the thread just before its block is due. With the clock 40,000 behind the base, the wait is
    // 40,000 + 33,334 = 73,334.
    const struct {
        int64_t base;
        int64_t now;
        uint32_t frequency;
        int64_t wait;
    } cases[] = {
        {0, 0, 48000, 33334},      // 1,600 frames take 33,333.3 us: the block is due at 33,334
        {0, 33333, 48000, 1},
        {0, 33334, 48000, 0},
        {0, 90000, 48000, 0},      // late: blocks are due at once
        {33333, 33333, 48000, 33334},
        {0, 0, 44100, 36282},      // 36,281.2 us
        {50000, 10000, 48000, 73334}, // a clock behind the base waits for the whole block
    };
    for (const auto& c : cases) {
        const int64_t wait = ALCdevice_NullWaitMicroseconds(c.base, c.now, c.frequency, 1600);
        EXPECT_EQ(wait, c.wait) << c.base << " " << c.now << " " << c.frequency;
        int64_t base = c.base;
        EXPECT_GE(ALCdevice_NullBlocksDue(&base, c.now + wait, c.frequency, 1600), 1u) << c.now;
        // A wait of zero is left out because the block may have been due for some time. At 90,000
        // with base 0, one microsecond earlier would still give two blocks.
        if (wait > 0) {
            // The check above has already moved the base, so it is set back before the second
            // question.
            base = c.base;
            EXPECT_EQ(ALCdevice_NullBlocksDue(&base, c.now + wait - 1, c.frequency, 1600), 0u) << c.now;
        }
    }
    // No rate or no block size: no block ever comes, and the thread polls each millisecond.
    EXPECT_EQ(ALCdevice_NullWaitMicroseconds(0, 0, 0, 1600), 1000);
    EXPECT_EQ(ALCdevice_NullWaitMicroseconds(0, 0, 48000, 0), 1000);
}

// The device version of the pacing: BeginMixing sets the base, and MixDue reports the blocks that
// are due and moves the base past them.
TEST(NullDevicePacingTest, StartValuesAreStereo16At48000) {
    ALCdevice_null device;
    Mixer_SetupSpeakers(&device);
    EXPECT_EQ(device.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device.frequency, 48000u);
    EXPECT_EQ(device.updateSize, 1600u);
    EXPECT_EQ(device.channelCount, 2);
    // Starting at 1,000 instead of 0 shows that time is measured from the base and not from the
    // clock's own zero.
    device.BeginMixing(1000);
    ASSERT_NE(device.MixBuffer(), nullptr);
    EXPECT_EQ(device.MixDue(1000 + 33332), 0u);
    // 33,333 x 3 + 1 is 100,000 microseconds, or 4,800 frames: exactly three blocks. The base then
    // stands at 100,999, one microsecond behind the clock.
    EXPECT_EQ(device.MixDue(1000 + 33333 * 3 + 1), 3u);
    EXPECT_EQ(device.Base(), 1000 + 33333 * 3);
}

TEST(OutputDeviceTest, DriverThatCannotOpenFallsBackToTheNullDevice) {
    EnvironmentScope environment;
    // SDL reads this variable when its audio starts, so it has to be set before the device is
    // opened.
    environment.Set("SDL_AUDIODRIVER", "no_such_audio_driver");
    CapturingConsole console;
    ALCdevice_struct* device = alcOpenDevice_Default();
    ASSERT_NE(device, nullptr);
    // The cast gives null for any other device class, so this proves which one the fallback
    // created. The caller still gets a usable device and closes it in the normal way.
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(console.Pieces(), std::vector<std::string>{kFallback});
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000u);
    EXPECT_EQ(device->channelCount, 2);
    EXPECT_TRUE(alcCloseDevice(device));
}

TEST(OutputDeviceTest, DummyDriverOpensAnSdlDevice) {
    EnvironmentScope environment;
    // SDL's dummy driver needs no sound hardware, so the SDL path can be opened on a machine
    // without any.
    environment.Set("SDL_AUDIODRIVER", "dummy");
    CapturingConsole console;
    ALCdevice_struct* device = alcOpenDevice_Default();
    ASSERT_NE(device, nullptr);
    ALCdevice_sdl* sdl = dynamic_cast<ALCdevice_sdl*>(device);
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(sdl->Opened());
    EXPECT_TRUE(console.Pieces().empty());
    EXPECT_GT(device->frequency, 0u);
    // The rate and format depend on what SDL grants, so the test checks that they agree with each
    // other instead of expecting fixed values. The channel count must be the one the format stands
    // for, and samples must take 2 or 4 bytes.
    EXPECT_EQ(device->channelCount, PLAL_FormatChannels(device->format));
    const int32_t bytes = PLAL_FormatBytesPerSample(device->format);
    EXPECT_TRUE(bytes == 2 || bytes == 4) << bytes;
    EXPECT_TRUE(alcCloseDevice(device));
}

TEST(AlcQueryTest, StringsAndIntegersAnswerTheirParameters) {
    ALCdevice_null device;
    CapturingConsole console;
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "PLOpenAL Device");
    // The device argument decides the answer: the device name needs a device, while the capture
    // list is refused when an output device is passed.
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, 0x1234), nullptr);
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    // 77 marks an untouched variable. With room for one integer the query writes 0 for this output
    // device; with a size of 0 it must write nothing.
    int32_t value = 77;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &value);
    EXPECT_EQ(value, 0);
    value = 77;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, &value);
    EXPECT_EQ(value, 77);
    // 0x1000 is printed in decimal, which gives the 4096 in the expected message.
    alcGetIntegerv(&device, 0x1000, 1, &value);
    EXPECT_EQ(console.Pieces(),
              (std::vector<std::string>{
                  "PLOpenAl alcGetString currently does not support getting the name of a device\n",
                  "PLOpenAl alcGetIntegerv currently does not support parameter 4096\n"}));
}

TEST(CaptureDeviceListTest, NamesAreJoinedUntilTheListIsFull) {
    char list[kCaptureDeviceListBytes];
    const char* names[] = {"Mic A", nullptr, "Line In"};
    // The null entry is skipped without leaving an empty name. An empty name would put two zero
    // bytes together, which is how the list marks its end, and "Line In" would be lost to a
    // reader.
    ALCdevice_BuildDeviceList(list, names, 3);
    // Built with an explicit length so that the zero bytes inside the list are compared too: 5 + 1
    // + 7 + 1 bytes of names, then two more zeros.
    EXPECT_EQ(std::string(list, 16), std::string("Mic A\0Line In\0\0\0", 16));

    const std::string long1(600, 'a');
    const std::string long2(500, 'b');
    const char* tooMany[] = {long1.c_str(), long2.c_str(), "c"};
    CapturingConsole console;
    // The first name takes 601 bytes with its terminator and the second no longer fits. Building
    // stops there, so the short third name is not added either, and the message gives the index of
    // the name that failed.
    ALCdevice_BuildDeviceList(list, tooMany, 3);
    EXPECT_EQ(std::string(list), long1);
    EXPECT_EQ(list[601], '\0');  // the list ends after the first name
    EXPECT_EQ(console.Pieces(), std::vector<std::string>{"out of space for device string 1\n"});
}

TEST(CaptureDeviceListTest, UnknownNameOpensNothing) {
    EnvironmentScope environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    // Asked before the console is captured, so that anything printed while listing devices stays
    // out of the exact comparison below.
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    CapturingConsole console;
    EXPECT_EQ(alcCaptureOpenDevice("No Such Microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(console.Pieces(), std::vector<std::string>{"could not find device No Such Microphone\n"});
}

// Float frames of a captured packet.
std::vector<uint8_t> FloatPacket(const std::vector<float>& samples) {
    // Each float takes four bytes, copied bit for bit in the machine's own byte order.
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

TEST(CaptureConversionTest, PacketsBecome16kMonoSamples) {
    int16_t out[kCaptureConvertedSamples];
    // 48,000 Hz stereo float: every third frame, left and right averaged.
    std::vector<float> stereo;
    for (int i = 0; i < 9; ++i) {
        stereo.push_back(0.1f * i);
        stereo.push_back(-0.05f * i);
    }
    std::vector<uint8_t> packet = FloatPacket(stereo);
    ASSERT_EQ(ALCdevice_ConvertCapturePacket(packet.data(), 9, 2, 32, 48000, out), 3);
    for (int k = 0; k < 3; ++k) {
        const int frame = 3 * k;
        // Written in the same order as the conversion, in float, and cut towards zero. Frame 3
        // holds 0.3 and -0.15, which scale to 9,830.1 and -4,915.05; half their sum is 2,457.5 and
        // becomes 2457.
        const int16_t expected =
            static_cast<int16_t>((0.1f * frame * 32767.0f + -0.05f * frame * 32767.0f) * 0.5f);
        EXPECT_EQ(out[k], expected) << k;
    }
    // 16,000 Hz mono float: one sample per frame; out-of-range input is clamped.
    packet = FloatPacket({0.5f, -1.0f, 2.0f, -3.0f});
    // Full scale is 32,767 in both directions, so -1.0 gives -32,767. Only input below that range
    // reaches -32,768, through the clamp. 0.5 gives 16,383.5, which is cut to 16,383.
    ASSERT_EQ(ALCdevice_ConvertCapturePacket(packet.data(), 4, 1, 32, 16000, out), 4);
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    // 44,100 Hz mono: step truncate(2.75625 x 16384) = 45158.
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
    packet = FloatPacket(ramp);
    const int32_t count = ALCdevice_ConvertCapturePacket(packet.data(), 100, 1, 32, 44100, out);
    // Repeats the resampler's walk with 14 fraction bits: the whole part of the position picks the
    // frame, so frames 0, 2, 5 and so on are taken without interpolation. The 37th sample comes
    // from frame 99, and the next position lies past the end.
    uint64_t position = 0;
    int32_t expectedCount = 0;
    for (; (position >> 14) < 100; position += 45158, ++expectedCount)
        EXPECT_EQ(out[expectedCount], static_cast<int16_t>(ramp[position >> 14] * 32767.0f)) << expectedCount;
    EXPECT_EQ(count, expectedCount);
    // 16-bit mono is copied.
    const int16_t pcm[3] = {5, -6, 7};
    ASSERT_EQ(ALCdevice_ConvertCapturePacket(reinterpret_cast<const uint8_t*>(pcm), 3, 1, 16, 16000, out), 3);
    EXPECT_EQ(out[1], -6);
}

TEST(CaptureConversionTest, OversizedAndUnhandledPacketsGiveNothing) {
    int16_t out[kCaptureConvertedSamples + 8] = {};
    const std::vector<uint8_t> big(static_cast<size_t>(kCaptureConvertedSamples + 1) * 4, 0);
    const std::vector<uint8_t> exact(static_cast<size_t>(kCaptureConvertedSamples) * 4, 0);
    const struct {
        const uint8_t* packet;
        int32_t frames, channels, bits, rate;
        // 0 means that a handled format gave no samples, because the packet was empty or too long.
        // -1 means that the combination of channels and bits is not handled: here 16-bit stereo,
        // 8-bit mono and three-channel float.
        int32_t answer;
    } cases[] = {
        {big.data(), kCaptureConvertedSamples + 1, 1, 32, 16000, 0},  // one sample too many: dropped
        {exact.data(), kCaptureConvertedSamples, 1, 32, 16000, kCaptureConvertedSamples},
        {big.data(), kCaptureConvertedSamples + 1, 1, 16, 16000, 0},
        {big.data(), 10, 2, 16, 16000, -1},
        {big.data(), 10, 1, 8, 16000, -1},
        {big.data(), 10, 3, 32, 16000, -1},
        {big.data(), 0, 1, 32, 16000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ALCdevice_ConvertCapturePacket(c.packet, c.frames, c.channels, c.bits, c.rate, out), c.answer)
            << c.frames << " " << c.channels << " " << c.bits;
}

TEST(CaptureRingTest, RingTakesSilenceUntilCaptureStarts) {
    ALCdevice_capture_sdl device("test microphone");
    // The ring and the format are set directly, so the test needs no open microphone.
    device.ring = new RingBuffer(64000);
    device.captureRate = 16000;
    device.channels = 1;
    device.bitsPerSample = 32;
    const std::vector<uint8_t> packet = FloatPacket({0.5f, 0.5f, 0.5f, 0.5f});
    // Before capture starts a packet still counts as four samples, but they are stored as silence.
    device.TakePacket(packet.data(), static_cast<int32_t>(packet.size()));
    int32_t samples = 0;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 4);
    alcCaptureStart(&device);
    device.TakePacket(packet.data(), static_cast<int32_t>(packet.size()));
    // The silent samples stay in the ring when capture starts, so the reader gets them first and
    // the real ones after them.
    EXPECT_EQ(device.CapturedSamples(), 8);
    int16_t read[10] = {};
    // A request for more than the ring holds takes what is there and leaves the rest of the buffer
    // alone, so the last two values keep their initial zeros.
    alcCaptureSamples(&device, read, 10);  // only 8 are there
    EXPECT_EQ((std::vector<int16_t>(read, read + 10)),
              (std::vector<int16_t>{0, 0, 0, 0, 16383, 16383, 16383, 16383, 0, 0}));
    EXPECT_EQ(device.CapturedSamples(), 0);
    alcCaptureStop(&device);
    device.TakePacket(packet.data(), static_cast<int32_t>(packet.size()));
    alcCaptureSamples(&device, read, 4);
    EXPECT_EQ(read[0], 0);
}

TEST(CaptureRingTest, LargePacketsAreTakenInBoundedPieces) {
    ALCdevice_capture_sdl device("test microphone");
    device.ring = new RingBuffer(64000);
    device.captureRate = 16000;
    device.channels = 1;
    device.bitsPerSample = 32;
    // Without this the samples would be stored as silence and the comparison below would fail.
    device.StartCapture();
    // 5,000 frames: 20,000 bytes, more than the 8,192-byte packet buffer.
    std::vector<float> samples(5000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 100.0f;
    const std::vector<uint8_t> packet = FloatPacket(samples);
    device.TakePacket(packet.data(), static_cast<int32_t>(packet.size()));
    ASSERT_EQ(device.CapturedSamples(), 5000);
    std::vector<int16_t> read(5000);
    device.ReadCaptured(read.data(), 5000);
    // A stride of 499 samples the whole run, including its later pieces. The input repeats every
    // 100 frames, so neighbouring checks expect different values (0.00, 0.99, 0.98 and so on) and
    // a shifted or repeated piece shows up.
    for (size_t i = 0; i < read.size(); i += 499)
        EXPECT_EQ(read[i], static_cast<int16_t>(samples[i] * 32767.0f)) << i;
}

TEST(CaptureRingTest, UnhandledFormatIsReported) {
    ALCdevice_capture_sdl device("test microphone");
    device.ring = new RingBuffer(100);
    device.channels = 4;
    device.bitsPerSample = 32;
    const std::vector<uint8_t> packet(64, 0);
    CapturingConsole console;
    // 64 bytes are four frames of four floats. The packet is reported once and adds nothing to the
    // ring, not even silence.
    device.TakePacket(packet.data(), 64);
    EXPECT_EQ(console.Pieces(), std::vector<std::string>{"Unhandled input format : 4 channels, 32 bits per sample\n"});
    EXPECT_EQ(device.CapturedSamples(), 0);
}

}  // namespace
