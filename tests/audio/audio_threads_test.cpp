// The device threads and the Ogg worker threads against the main thread's calls (run under
// ThreadSanitizer too). Waits only guard against a hang; nothing depends on how long a step takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/alc_devices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
#include "ogg_test_support.h"
#include "tests/audio/recording_canvas.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"

namespace {

uint8_t Active(COggAudio& ogg, int32_t index) {
    SOggChannel* channel = ogg.FindChannel(index, -1);
    COggChannelPool* pool = ogg.Pool(index % ogg.PoolCount());
    MutexLock lock(pool->mutex);
    return channel->active;
}

// A context on a started output device; the device thread mixes while the test runs. The device
// starts mixing once the context is current.
class AudioThreadsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "null") {
            device = new ALCdevice_null();
        } else {
            environment.Set("SDL_AUDIODRIVER", GetParam());
            ALCdevice_sdl* sdl = new ALCdevice_sdl();
            sdl->OpenPlayback("null");
            device = sdl;
            ASSERT_TRUE(sdl->Opened());
        }
        Mixer_SetupSpeakers(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        alGetError();
        device->StartPlayback();
        device->StartMixing();
    }
    void TearDown() override {
        alcCloseDevice(device);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alGetError();
    }

    EnvironmentScope environment;
    CapturingConsole console;
    ALCdevice_struct* device = nullptr;
    PLALContext* context = nullptr;
};

TEST_P(AudioThreadsTest, StreamsPlayAndEndWhileTheMainThreadSteersThem) {
    const std::vector<uint8_t> shortBytes = ogg_test::ReadData("tone_mono_48000_short.ogg");
    const std::vector<uint8_t> longBytes = ogg_test::ReadData("tone_mono_44100_1s.ogg");
    CSoundAsset shortSound = ogg_test::MemorySound(shortBytes);
    CSoundAsset longSound = ogg_test::MemorySound(longBytes);
    std::vector<uint32_t> sources(8);
    alGenSources(8, sources.data());
    COggAudio ogg;
    ogg.Init(4, 8, sources.data());

    ASSERT_EQ(ogg.PlaySound(0, &longSound, true, 0.0f, 1, -1), 0);
    ASSERT_EQ(ogg.PlaySound(1, &shortSound, false, 0.0f, 1, -1), 0);
    const int32_t group = ogg.CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    ogg.PlaySound(0, &shortSound, false, 0.0f, 1, group);
    ogg.PlaySound(1, &longSound, false, 0.0f, 1, group);
    ogg.StartSyncGroup(group);

    // The short sound ends on its own; meanwhile the looping one is paused, moved and resumed.
    bool paused = false;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        ogg.Tick(nullptr);
        if (paused) ogg.Resume(0);
        else ogg.Pause(0);
        paused = !paused;
        ogg.SetPosition(0, 0.25f);
        ogg.PauseSyncGroup(group);
        ogg.ResumeSyncGroup(group);
        ogg.SyncGroupGetTrackPos(group);
        return Active(ogg, 1) == 0;
    }));
    ogg.Resume(0);
    EXPECT_EQ(Active(ogg, 0), 1);
    ogg.Stop(0);
    EXPECT_TRUE(test_support::WaitUntil([&] { return Active(ogg, 0) == 0; }));
    ogg.StopSyncGroup(group);
    ogg.Tick(nullptr);
    ogg.Reset();
    for (const std::string& piece : console.Pieces())
        EXPECT_EQ(piece.find("(0): "), std::string::npos) << "a worker reported: " << piece;
}

// The overlay reads a sync group's figures each frame while its worker decodes: the figures come from
// what the worker published, and they move on as it plays.
TEST_P(AudioThreadsTest, SyncGroupDumpReadsWhatTheWorkerPublishes) {
    const std::vector<uint8_t> bytes = ogg_test::ReadData("tone_mono_44100_1s.ogg");
    CSoundAsset sound = ogg_test::MemorySound(bytes);
    std::vector<uint32_t> sources(8);
    alGenSources(8, sources.data());
    COggAudio ogg;
    ogg.Init(4, 8, sources.data());
    const int32_t group = ogg.CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    ogg.SetDebugSyncGroup(group);
    ogg.PlaySound(0, &sound, false, 0.0f, 1, group);
    ogg.StartSyncGroup(group);

    std::vector<std::string> seen;  // the member's line, each time it changed
    EXPECT_TRUE(test_support::WaitUntil([&] {
        audio_test::RecordingCanvas canvas;
        ogg.DebugDump(canvas);
        if (canvas.printed.size() != 3) return false;
        const std::string& member = canvas.printed[2].text;
        if (member.find(" 1 channels 44100 hz synclen ") == std::string::npos) return false;
        if (seen.empty() || seen.back() != member) seen.push_back(member);
        return seen.size() >= 3;  // the decode position moved on twice
    }));
    ogg.StopSyncGroup(group);
    ogg.Reset();
}

// SDL's dummy driver offers one capture device, which records silence on SDL's thread.
TEST(CaptureThreadTest, RecordingThreadFillsTheRingTheMainThreadReads) {
    EnvironmentScope environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], '\0') << "the dummy driver lists a capture device";
    const std::string name = list;
    EXPECT_EQ(list[name.size() + 1], '\0') << "one name, then the empty name";
    ALCdevice_struct* device = alcCaptureOpenDevice(name.c_str(), 22050, AL_FORMAT_MONO16, 1000);
    ASSERT_NE(device, nullptr);
    ALCdevice_capture_sdl* capture = dynamic_cast<ALCdevice_capture_sdl*>(device);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->ring->Size(), 64000u);
    std::vector<int16_t> samples(512, 7);
    int32_t available = 0;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        return available >= 512;
    }));
    alcCaptureSamples(device, samples.data(), 512);
    EXPECT_EQ(samples, std::vector<int16_t>(512, 0)) << "silence before capture starts";
    alcCaptureStart(device);
    EXPECT_TRUE(test_support::WaitUntil([&] {
        alcCaptureSamples(device, samples.data(), 64);
        return device->CapturedSamples() > 0;
    }));
    EXPECT_TRUE(alcCaptureCloseDevice(device));
    EXPECT_FALSE(capture->Opened());
    delete device;
}

// The null device with its clock-paced thread, and an SDL device on SDL's dummy driver with SDL's thread.
INSTANTIATE_TEST_SUITE_P(Devices, AudioThreadsTest, ::testing::Values("null", "dummy"));

}  // namespace
