// The input natives in frames: a program that reads every key and mouse native runs inside each frame,
// right after the input update, while the frames' input comes from a playback file. Each frame it must
// print what that frame's input state holds.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/world/frame_loop.h"
#include "tests/game/lang/vm_fixture.h"
#include "tests/support/frame_driver.h"

namespace {

namespace fs = std::filesystem;
using langtest::VmTest;

// One frame of the file: the keys held, pressed and released, the mouse buttons held.
struct FrameInput {
    std::vector<int> held, pressed, released;
    std::vector<int> buttons;
};

class InputNativesInFrames : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        m_file = fs::temp_directory_path() / ("dorevu_natives_" + name);
        IO_ResetRecording();
        IO_ResetState();
        // The game's own registration: the device-mouse built-ins reading the window's mouse positions.
        DeviceMouse_RegisterFunctions();
        DeviceMouse_SetMapping(Window_DeviceMouseX, Window_DeviceMouseY);
        s_test = this;
    }
    void TearDown() override {
        Run_SetPlatformServicesStep(nullptr);
        s_test = nullptr;
        DeviceMouse_SetMapping(nullptr, nullptr);
        IO_ResetRecording();
        IO_ResetState();
        fs::remove(m_file);
        VmTest::TearDown();
    }

    void WriteFrames(const std::vector<FrameInput>& frames) {
        std::FILE* f = std::fopen(m_file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr) << m_file;
        for (const FrameInput& in : frames) {
            InputFrameState s;
            for (int k : in.held) s.held[k] = 1;
            for (int k : in.pressed) s.pressed[k] = 1;
            for (int k : in.released) s.released[k] = 1;
            for (int b : in.buttons) s.mouseHeld[b - 1] = 1;
            uint8_t record[kInputRecordFrameSize];
            IO_EncodeFrame(s, record);
            ASSERT_EQ(std::fwrite(record, 1, sizeof record, f), sizeof record);
        }
        std::fclose(f);
    }

    // Each frame runs the program once after the input update.
    static void RunProgramInFrame() {
        InputNativesInFrames& t = *s_test;
        t.printedBefore = t.ConsoleLines().size();
        t.results.push_back(t.vm->Execute(t.program));
        t.outputs.push_back(t.Output());
    }

    static inline InputNativesInFrames* s_test = nullptr;
    fs::path m_file;
    ScriptValue program;
    std::vector<int64_t> results;
    std::vector<std::string> outputs;
};

INSTANTIATE_VM_TESTS(InputNativesInFrames);

TEST_P(InputNativesInFrames, EveryFrameReadsThatFramesInputState) {
    // left right up down space key(65) press(65) release(65) mx my mpress; extra arguments ignored.
    program = Keep(CompileSource("print left(); print right(1, 2, 3); print up(); print down(); print space();"
                                 " print key(65); print press(65); print release(65);"
                                 " print mx(); print my(); print mpress(9);"));
    ASSERT_EQ(program.Kind(), VALUE_OBJECT);
    NewMachine();
    ASSERT_NO_FATAL_FAILURE(WriteFrames({
        {{37}, {37}, {}, {}},
        {{37, 39}, {39}, {}, {1}},
        {{38, 40, 32, 65}, {65}, {37, 39}, {1, 2}},
        {{}, {}, {38, 40, 32, 65}, {2}},
    }));
    // The pointer rests where the last transfer before playback left it: outside the 128 x 128 screen,
    // passed on unchanged.
    IO_OnMouseMove(300, -5);
    IO_CopyMessageState();
    IO_SetPlaybackFile(m_file.string().c_str());
    IO_Init();
    Run_SetPlatformServicesStep(RunProgramInFrame);
    {
        FrameDriver driver;
        driver.Step(5);
    }
    const std::vector<std::string> expected = {
        "1|0|0|0|0|0|0|0|300|-5|0",
        "1|1|0|0|0|0|0|0|300|-5|1",
        "0|0|1|1|1|1|1|0|300|-5|1", // the left button still held, the right one too
        "0|0|0|0|0|0|0|1|300|-5|0", // only the right button: mpress reads the left one
        "0|0|0|0|0|0|0|0|300|-5|0", // past the file's end: nothing held, no edges
    };
    EXPECT_EQ(outputs, expected);
    EXPECT_EQ(results, std::vector<int64_t>(5, lang::kRunOk));
}

} // namespace
