// The audio debug overlay's source table, drawn on a canvas that records what it is asked to draw.
#include "engine/audio/audio_debug_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audio/recording_canvas.h"
#include "tests/audio/runtime_sound_fixture.h"

namespace {

using runtime_sound::RuntimeSoundTest;

using audio_test::Printed;
using audio_test::RecordingCanvas;

// The outline colour that Row expects on each text it collects.
constexpr uint32_t kOutline = 0x0FF00000u;

// Builds on the runtime sound fixture and adds two helpers, one that reads a table row back from
// the recorded canvas and one that starts a sound from a fresh buffer.
class AudioDebugOverlayTest : public RuntimeSoundTest {
protected:
    // The texts of the row at y, left to right, with their x positions.
    std::vector<std::pair<float, std::string>> Row(const RecordingCanvas& canvas, float y, uint32_t* colour) {
        // Texts are matched by their exact y, which works because rows lie on whole numbers. Text
        // in 0xFFFF0000 is skipped: that colour belongs to the labels of queued buffers, which are
        // not table columns. The colour result is that of the last text found, and stays unchanged
        // when the row is empty.
        std::vector<std::pair<float, std::string>> row;
        for (const Printed& p : canvas.printed) {
            if (p.y != y || p.colour == 0xFFFF0000u) continue;
            row.emplace_back(p.x, p.text);
            *colour = p.colour;
            EXPECT_EQ(p.outline, kOutline);
        }
        return row;
    }

    // Returns the voice id from the play. The length is in frames, and the sound is created at
    // 48,000 Hz.
    int32_t PlayBufferSound(int32_t frames, bool loop) {
        const int32_t sound = Audio_CreateBufferSound(MakeBuffer(frames), 1, 48000, 0, 0, 0);
        return Audio_PlaySimple(sound, 1.0f, loop ? 1 : 0);
    }
};

TEST_F(AudioDebugOverlayTest, SourcesNeverPlayedGiveOnlyTheHeadings) {
    RecordingCanvas canvas;
    Audio_DrawDebug(canvas);
    // Stops the test before the texts are indexed when the count is wrong.
    ASSERT_EQ(canvas.printed.size(), 2u);
    EXPECT_EQ(canvas.printed[0].text, "Audio Debug!");
    EXPECT_EQ(canvas.printed[0].x, 10.0f);
    EXPECT_EQ(canvas.printed[0].y, 100.0f);
    EXPECT_EQ(canvas.printed[1].text, "Active Sources");
    EXPECT_EQ(canvas.printed[1].y, 110.0f);
    EXPECT_TRUE(canvas.filled.empty());

    // Takes the current context away to check that drawing without one does nothing; it is made
    // current again at the end of the test.
    alcMakeContextCurrent(nullptr);
    RecordingCanvas none;
    Audio_DrawDebug(none);
    EXPECT_TRUE(none.printed.empty()) << "no context, nothing drawn";
    alcMakeContextCurrent(context);
}

TEST_F(AudioDebugOverlayTest, RowsFollowTheSourceStates) {
    const int32_t playing = PlayBufferSound(800, true);
    const int32_t paused = PlayBufferSound(800, true);
    const int32_t stopped = PlayBufferSound(800, true);
    ASSERT_GE(stopped, kFirstVoiceId);
    // After 80 mixed frames the position column shows 80 as eight hexadecimal digits, 00000050.
    Mix(80); // the sounds play at the device rate
    Audio_PauseSound(paused);
    CSoundVoice* voice = Audio_FindVoice(stopped);
    ASSERT_NE(voice, nullptr);
    Audio_StopVoice(voice, true); // stopped and released: no voice any more

    RecordingCanvas canvas;
    Audio_DrawDebug(canvas);
    uint32_t colour = 0;
    const PLALSource* first = Source(Audio_SourceId(Audio_FindVoice(playing)->sourceIndex));
    ASSERT_NE(first->currentBuffer, nullptr);
    const std::string label = PLAL_BufferLabel(first->currentBuffer);
    char name[32];
    // The label column is padded to ten characters, which is also why the row without a buffer
    // expects "none" followed by six spaces.
    std::snprintf(name, sizeof name, "%-10s", label.c_str());

    const std::vector<std::pair<float, std::string>> playingRow = {
        {10.0f, "1"},   {28.0f, std::to_string(first->currentBuffer->name)}, {46.0f, "0"}, {64.0f, "0"},
        {82.0f, "65536"}, {112.0f, name}, {208.0f, "00000050"}};
    EXPECT_EQ(Row(canvas, 120.0f, &colour), playingRow);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    // The paused row is checked only by its seven columns and its colour. The colour is what tells
    // the states apart: white for playing, 0xFF00FFFF for paused and 0xFF0000FF for stopped.
    EXPECT_EQ(Row(canvas, 130.0f, &colour).size(), 7u);
    EXPECT_EQ(colour, 0xFF00FFFFu) << "paused";
    const std::vector<std::pair<float, std::string>> stoppedRow = {
        {10.0f, "3"}, {28.0f, "-1"}, {46.0f, "0"}, {64.0f, "0"}, {82.0f, "65536"}, {112.0f, "none      "},
        {208.0f, "00000000"}}; // releasing the voice detached its buffer
    EXPECT_EQ(Row(canvas, 140.0f, &colour), stoppedRow);
    EXPECT_EQ(colour, 0xFF0000FFu);
    EXPECT_TRUE(canvas.filled.empty()) << "sources with a single buffer have no queue to draw";
}

TEST_F(AudioDebugOverlayTest, QueuedBuffersAreBoxesWithAMarkerInTheCurrentOne) {
    // Two buffers of 100 frames are queued before the play, so the source has a queue for the
    // overlay to draw.
    const int32_t queue = Audio_CreatePlayQueue(1, 48000, 0);
    ASSERT_GE(Audio_QueueSound(queue, MakeBuffer(100), 0, 0), kFirstVoiceId);
    ASSERT_GE(Audio_QueueSound(queue, MakeBuffer(100), 0, 0), kFirstVoiceId);
    ASSERT_GE(Audio_PlaySimple(queue, 1.0f, 0), kFirstVoiceId);
    Mix(25); // 25 of the first buffer's 100 frames

    RecordingCanvas canvas;
    Audio_DrawDebug(canvas);
    // Position column at 208, boxes from 208 + 48.
    ASSERT_EQ(canvas.filled.size(), 3u);
    EXPECT_EQ(canvas.filled[0].x, 256.0f);
    EXPECT_EQ(canvas.filled[0].width, 100.0f);
    EXPECT_EQ(canvas.filled[0].height, 10.0f);
    EXPECT_EQ(canvas.filled[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(canvas.filled[1].x, 256.0f + 25.0f) << "the marker at the play position";
    EXPECT_EQ(canvas.filled[1].width, 1.0f);
    EXPECT_EQ(canvas.filled[1].colour, 0xFFFF0000u);
    // 100 for the first box and a gap of 5.
    EXPECT_EQ(canvas.filled[2].x, 256.0f + 105.0f);
    int labels = 0;
    for (const Printed& p : canvas.printed)
        if (p.colour == 0xFFFF0000u) {
            // Each label starts 40 to the right of its box, at 296 and 401. Index 1 is skipped
            // because it is the marker.
            EXPECT_EQ(p.x, canvas.filled[labels == 0 ? 0 : 2].x + 40.0f);
            ++labels;
        }
    EXPECT_EQ(labels, 2);
}

} // namespace
