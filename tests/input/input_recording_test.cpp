// Recording the frame state of every frame to a file and playing it back: the same frame state in
// every frame, the file's size per frame, what happens at the file's end, and files that cannot be
// opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/input_state.h"
#include "engine/input/input_update.h"

namespace {

namespace fs = std::filesystem;

class InputRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("dorevu_input_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        Reset();
    }
    void TearDown() override {
        Reset();
        fs::remove_all(m_dir);
    }
    static void Reset() {
        IO_ResetRecording();
        IO_ResetState();
        IO_UnsetKeyMap();
    }
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Synthetic messages for frame f: keys, characters, both mouse buttons, the wheel and the pointer.
void FeedFrame(int f) {
    IO_OnMouseMove(f * 3, 100 - f);
    switch (f % 5) {
    case 0: IO_OnKeyDown(65 + f % 7, false); break;
    case 1:
        IO_OnCharacter(static_cast<uint32_t>('a' + f % 26));
        IO_OnCharacter(0x20AC);
        break;
    case 2:
        IO_OnMouseDown(1 + f % 3, f, f);
        IO_OnWheelUp();
        break;
    case 3:
        IO_OnKeyUp(65 + (f - 3) % 7);
        IO_OnMouseUp(1 + (f - 1) % 3, f, f);
        IO_OnCharacter(8);
        break;
    default:
        IO_OnKeyDown(13, true);
        IO_OnWheelDown();
        break;
    }
}

std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> bytes(kInputRecordFrameSize);
    IO_EncodeFrame(IO_FrameState(), bytes.data());
    return bytes;
}

TEST_F(InputRecordingTest, PlaybackGivesTheRecordedFrameStates) {
    constexpr int kFrames = 40;
    const std::string file = PathOf("run.rec");
    IO_SetRecordFile(file.c_str());
    IO_Init();
    std::vector<std::vector<uint8_t>> recorded;
    for (int f = 0; f < kFrames; ++f) {
        FeedFrame(f);
        IO_Update();
        recorded.push_back(Snapshot());
        ASSERT_EQ(fs::file_size(file), (f + 1) * kInputRecordFrameSize) << f; // written at once
    }
    IO_Shutdown();

    Reset();
    IO_SetPlaybackFile(file.c_str());
    IO_Init();
    for (int f = 0; f < kFrames; ++f) {
        IO_OnKeyDown(90, false); // window messages never reach the frame in playback
        IO_Update();
        EXPECT_EQ(Snapshot(), recorded[f]) << "frame " << f;
        EXPECT_FALSE(IO_KeyHeld(90));
    }
    IO_Shutdown();
    EXPECT_EQ(fs::file_size(file), kFrames * kInputRecordFrameSize); // playback never writes
}

TEST_F(InputRecordingTest, AfterTheEndHeldStateStaysAndEdgesClear) {
    const std::string file = PathOf("three.rec");
    IO_SetRecordFile(file.c_str());
    IO_Init();
    IO_Update(); // messages before the first frame give way to what the game set
    IO_OnKeyDown(65, false);
    IO_Update();
    IO_OnKeyDown(66, false);
    IO_OnWheelUp();
    IO_Update(); // frame 3: 66 pressed, both held, wheel up
    IO_Shutdown();

    struct Row {
        const char* name;
        size_t extraBytes; // a partial frame after the three
    };
    for (const Row row : {Row{"whole frames", 0}, Row{"partial frame after them", 100}}) {
        const std::string playback = PathOf("play.rec");
        fs::copy_file(file, playback, fs::copy_options::overwrite_existing);
        if (row.extraBytes) {
            std::ofstream out(playback, std::ios::binary | std::ios::app);
            out << std::string(row.extraBytes, '\x01'); // would press every key it covers
        }
        Reset();
        IO_SetPlaybackFile(playback.c_str());
        IO_Init();
        for (int f = 1; f <= 3; ++f) IO_Update();
        EXPECT_TRUE(IO_KeyPressed(66)) << row.name;
        EXPECT_TRUE(IO_WheelUp(0)) << row.name;
        for (int f = 4; f <= 6; ++f) {
            IO_Update();
            EXPECT_TRUE(IO_KeyHeld(65) && IO_KeyHeld(66)) << row.name << " frame " << f;
            EXPECT_FALSE(IO_KeyPressed(66)) << row.name << " frame " << f;
            EXPECT_FALSE(IO_WheelUp(0)) << row.name << " frame " << f;
            EXPECT_EQ(IO_GetKeyboardLastChar(), 0u) << row.name; // the partial frame is not used
        }
        IO_Shutdown();
    }
}

TEST_F(InputRecordingTest, PlaybackWinsAndTheLaterNameIsTheFile) {
    const std::string recordName = PathOf("record.rec");
    const std::string playName = PathOf("play.rec");
    { std::ofstream(playName, std::ios::binary); }
    IO_SetRecordFile(recordName.c_str());
    IO_SetPlaybackFile(playName.c_str());
    IO_Init();
    EXPECT_TRUE(IO_IsPlayingBack());
    EXPECT_FALSE(IO_IsRecording());
    IO_Update();
    IO_Shutdown();
    EXPECT_FALSE(fs::exists(recordName));
    EXPECT_EQ(fs::file_size(playName), 0u);
}

TEST_F(InputRecordingTest, FilesThatCannotBeOpenedAreReportedAndTheRunGoesOn) {
    struct Row {
        bool playback;
        bool messagesReachTheFrame;
    };
    for (const Row row : {Row{false, true}, Row{true, false}}) {
        Reset();
        const std::string missing = PathOf("no/such/dir/file.rec");
        if (row.playback) IO_SetPlaybackFile(missing.c_str());
        else IO_SetRecordFile(missing.c_str());
        ::testing::internal::CaptureStderr();
        IO_Init();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Cannot open the input"), std::string::npos) << err;
        EXPECT_NE(err.find(missing), std::string::npos) << err;
        IO_Update();
        IO_OnKeyDown(65, false);
        IO_Update();
        EXPECT_EQ(IO_KeyHeld(65), row.messagesReachTheFrame) << row.playback;
        IO_Shutdown();
    }
}

TEST_F(InputRecordingTest, DecodingKeepsTheTextTerminated) {
    std::vector<uint8_t> bytes(kInputRecordFrameSize, 0x41); // every code point 0x41414141, no 0 entry
    IO_DecodeFrame(bytes.data(), IO_FrameState());
    EXPECT_EQ(IO_FrameState().text[kKeyboardStringLimit], 0u);
    EXPECT_EQ(IO_GetKeyboardString().size(), static_cast<size_t>(kKeyboardStringLimit) * 4);
    EXPECT_TRUE(IO_KeyHeld(0) && IO_KeyHeld(255)); // flags are 0 or 1 whatever the byte
}

} // namespace
