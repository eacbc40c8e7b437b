// The debug sync group's figures on the overlay, drawn on a recording canvas while a real Ogg stream
// plays through the group (rounds run by hand; the mixer mixes by hand on a null device).
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/ogg_decode.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/sound_asset.h"
#include "engine/base/colour_words.h"
#include "ogg_test_support.h"
#include "tests/audio/recording_canvas.h"

namespace {

using audio_test::RecordingCanvas;

using namespace colour_words;
constexpr int64_t kBlockFrames = 8192;  // a 16,384-byte block of mono 16-bit samples

// Each test starts with eight generated sources handed to a manually stepped COggAudio, a device
// mixing from time 0, and the measured length of the test stream. Nothing advances by itself: a
// test calls RunSyncGroupRound to move the group on and MixBlock to consume what was queued.
class OggDebugDumpTest : public ogg_test::MixingContextTest {
protected:
    // The base SetUp comes first because the later steps use the audio context and the device. The
    // stream is opened once just to measure it, and the decoder is closed before the local probe
    // sound goes out of scope. ov_pcm_total returns a negative error code for a stream it cannot
    // measure, so the final assertion also stops the test on that.
    void SetUp() override {
        ogg_test::MixingContextTest::SetUp();
        alGenSources(8, sources);
        ogg.SetManualRounds(true);
        ogg.Init(4, 8, sources);  // sync groups of 2 members
        device->BeginMixing(0);
        bytes = ogg_test::ReadData("tone_mono_48000_short.ogg");
        SOggChannel channel;
        CSoundAsset probe = ogg_test::MemorySound(bytes);
        channel.sound = &probe;
        ASSERT_EQ(Ogg_OpenMemory(&channel), 0);
        total = ov_pcm_total(&channel.decoder, -1);
        Ogg_CloseDecoder(&channel);
        ASSERT_GT(total, 0);
    }
    // Reset runs before the base teardown, so the group code lets go while the context that SetUp
    // built on still exists.
    void TearDown() override {
        ogg.Reset();
        ogg_test::MixingContextTest::TearDown();
    }

    // Passes a time that grows by 33334 per call (33334, then 66668) and expects exactly one block
    // to fall due at each step. Time comes only from the blocks counter, so a test that mixed by
    // another route would put the two out of step.
    void MixBlock() {
        ++blocks;
        EXPECT_EQ(device->MixDue(blocks * 33333 + blocks), 1u);
    }
    // Starting from 0, which is no AL source state, keeps a failed query from passing as
    // AL_STOPPED.
    int32_t GroupState(int32_t group) {
        int32_t state = 0;
        alGetSourcei(ogg.SyncGroup(group)->source, AL_SOURCE_STATE, &state);
        return state;
    }

    // The dump's texts, top to bottom, each with its colour.
    std::vector<std::pair<std::string, uint32_t>> Lines(RecordingCanvas& canvas) {
        std::vector<std::pair<std::string, uint32_t>> lines;
        for (const auto& p : canvas.printed) {
            // These are EXPECT checks because an ASSERT cannot be used in a function that returns
            // a value.
            EXPECT_EQ(p.x, 10.0f) << p.text;
            EXPECT_EQ(p.outline, 0xFF000000u) << p.text;
            lines.emplace_back(p.text, p.colour);
        }
        return lines;
    }
    // Builds the exact text expected for one member; before the first play, for instance, "Channel
    // 1 : NULL : 0 bytes 0 channels 0 hz synclen 9223372036854775807 (0)". The casts to long long
    // match %lld on platforms where int64_t is a plain long.
    std::string Member(int k, const char* name, int64_t shownTotal, int32_t channels, int32_t rate, int64_t syncLength,
                       int64_t position) {
        char text[256];
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", k, name,
                      static_cast<long long>(shownTotal), channels, rate, static_cast<long long>(syncLength),
                      static_cast<long long>(position));
        return text;
    }

    uint32_t sources[8] = {};
    COggAudio ogg;
    std::vector<uint8_t> bytes;
    int64_t total = 0;
    int64_t blocks = 0;
};

// The count stays at 2 after group 1 is destroyed, so a destroyed slot still counts. Slot 7, which
// was never created, prints the same single line, while -1 prints nothing.
TEST_F(OggDebugDumpTest, NothingWithoutADebugGroupAndOnlyTheCountForAnEmptySlot) {
    ASSERT_EQ(ogg.CreateSyncGroup(false), 0);
    ASSERT_EQ(ogg.CreateSyncGroup(false), 1);
    ogg.DestroySyncGroup(1);
    const struct {
        int32_t slot;
        std::vector<std::string> texts;
    } rows[] = {{-1, {}}, {1, {"Audio Sync Count 2"}}, {7, {"Audio Sync Count 2"}}};
    for (const auto& row : rows) {
        ogg.SetDebugSyncGroup(row.slot);
        RecordingCanvas canvas;
        ogg.DebugDump(canvas);
        std::vector<std::string> texts;
        for (const auto& line : Lines(canvas)) texts.push_back(line.first);
        EXPECT_EQ(texts, row.texts) << row.slot;
        EXPECT_TRUE(canvas.filled.empty()) << row.slot;
    }
}

// One group is taken through idle, playing, run dry, paused and stopped. Each stage depends on the
// state left by the one before, so the blocks cannot be reordered.
TEST_F(OggDebugDumpTest, FiguresFollowTheGroupFromItsFirstPlayToItsStop) {
    char name[] = "tone.ogg";
    CSoundAsset audible = ogg_test::MemorySound(bytes);
    audible.fileName = name;
    // This sound gets no file name and zero gain: the dump shows it as "NULL", and in red while
    // the audible member is green.
    CSoundAsset silent = ogg_test::MemorySound(bytes);
    silent.gain = 0.0f;
    const int32_t group = ogg.CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    ogg.SetDebugSyncGroup(group);
    ogg.PlaySound(0, &audible, false, 0.0f, 1, group);
    ogg.PlaySound(1, &silent, false, 0.0f, 1, group);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));  // takes the members, plays nothing yet

    // The sync length reads as the largest int64_t until the group has played, then as the
    // stream's total.
    const int64_t never = std::numeric_limits<int64_t>::max();
    RecordingCanvas before;
    ogg.DebugDump(before);
    const std::vector<std::pair<std::string, uint32_t>> initial = {
        {"Audio Sync Count 1 Debug 0, 2 channels, 0 fails", kWhite},
        {"0 buffers queued", kWhite},
        {Member(0, "tone.ogg", 0, 0, 0, never, 0), kYellow},
        {Member(1, "NULL", 0, 0, 0, never, 0), kYellow}};
    EXPECT_EQ(Lines(before), initial);
    EXPECT_EQ(before.printed[1].y, 120.0f);
    EXPECT_EQ(before.printed[3].y, 140.0f);
    EXPECT_TRUE(before.filled.empty());

    // Playing: two blocks decoded and queued; the marker moves with the source through the first.
    ogg.StartSyncGroup(group);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    MixBlock();
    RecordingCanvas playing;
    ogg.DebugDump(playing);
    // Two blocks make 16384 frames. The modulo covers a stream shorter than that: a total of 10000
    // would give a position of 6384.
    const int64_t decoded = 2 * kBlockFrames;
    const std::vector<std::pair<std::string, uint32_t>> played = {
        {"Audio Sync Count 1 Debug 0, 2 channels, 0 fails", kWhite},
        {"2 buffers queued", kWhite},
        {Member(0, "tone.ogg", total, 1, 48000, total, decoded % total), kGreen},
        {Member(1, "NULL", total, 1, 48000, total, decoded % total), kRed}};
    EXPECT_EQ(Lines(playing), played);
    // The loop below indexes three boxes, so a wrong count has to end the test here.
    ASSERT_EQ(playing.filled.size(), 3u);
    // One mixed block moves the marker by its share of the 100-wide box: an updateSize of 1024
    // would put it at 10 + 100 * 1024 / 8192 = 22.5.
    const float marker = 10.0f + 100.0f * static_cast<float>(device->updateSize) / kBlockFrames;
    // In drawing order: the first queued buffer's box, the marker inside it, then the second
    // buffer's box after a gap of 5.
    const struct {
        float x, width;
        uint32_t colour;
    } boxes[] = {{10.0f, 100.0f, kWhite}, {marker, 1.0f, kRed}, {115.0f, 100.0f, kWhite}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(playing.filled[i].x, boxes[i].x) << i;
        EXPECT_EQ(playing.filled[i].y, 110.0f) << i;
        EXPECT_EQ(playing.filled[i].width, boxes[i].width) << i;
        EXPECT_EQ(playing.filled[i].height, 10.0f) << i;
        EXPECT_EQ(playing.filled[i].colour, boxes[i].colour) << i;
    }

    // The mixer runs dry between two rounds: the next round counts a failure.
    for (int i = 0; i < 40 && GroupState(group) != AL_STOPPED; ++i) MixBlock();
    // The loop above gives up after 40 blocks, so this tells a drained source from one that is
    // still playing.
    ASSERT_EQ(GroupState(group), AL_STOPPED);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group));
    RecordingCanvas underrun;
    ogg.DebugDump(underrun);
    EXPECT_EQ(underrun.printed[0].text, "Audio Sync Count 1 Debug 0, 2 channels, 1 fails");

    // Pause has to come before stop: it keeps the two buffers queued by the round after the
    // underrun, and stop then empties the queue. In both states the silent member has the same
    // colour as the audible one.
    const struct {
        void (COggAudio::*command)(int32_t);
        uint32_t colour;
        const char* queued;
    } steps[] = {{&COggAudio::PauseSyncGroup, kBlue, "2 buffers queued"},
                 {&COggAudio::StopSyncGroup, kMagenta, "0 buffers queued"}};
    for (const auto& step : steps) {
        (ogg.*step.command)(group);
        ASSERT_TRUE(ogg.RunSyncGroupRound(group));
        RecordingCanvas canvas;
        ogg.DebugDump(canvas);
        const auto lines = Lines(canvas);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1].first, step.queued);
        EXPECT_EQ(lines[2].second, step.colour);
        EXPECT_EQ(lines[3].second, step.colour);
        EXPECT_NE(lines[2].first.find(" : " + std::to_string(total) + " bytes"), std::string::npos)
            << "the total shows once the source has played: " << lines[2].first;
    }
}

}  // namespace
