// The dorevu program run as a process: a headless run of the game's data ends with status 0; a
// windowed run under the offscreen driver runs frames and quits cleanly; a missing game file ends with
// status 1 and says so.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>


namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status;
    std::string output;
};

RunResult RunProgram(const std::string& arguments) {
    const std::string command = std::string("\"") + DOREVU_PROGRAM_PATH + "\" " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    RunResult r{-1, {}};
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

class DorevuProgram : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dorevu-program-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(DorevuProgram, HeadlessRunOfTheGameDataEndsWithZero) {
    const fs::path game = dir / "game data.win";
    fs::copy_file(MORB_DATA_FILE, game);
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1); // the high-score file goes there
    const RunResult r = RunProgram("-headless -game \"" + game.string() + "\" -debugoutput \"" +
                                   (dir / "log.txt").string() + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Unable to find game"), std::string::npos) << r.output;
    // Every chunk of the built file is processed, none is unknown, and preparation finishes.
    for (const char* tag : {"GEN8", "OPTN", "STRG", "SCPT", "GLOB", "CODE", "VARI", "FUNC", "TXTR", "ROOM", "OBJT"})
        EXPECT_NE(r.output.find(std::string("Process Chunk: ") + tag), std::string::npos) << tag << r.output;
    EXPECT_EQ(r.output.find("nknown"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Finished PrepareGame() \nRun_Start"), std::string::npos) << r.output;
}

// A windowed run under SDL's offscreen driver enters the frame loop and runs frames until the
// termination signal arrives as the quit message; it then ends cleanly with status 0.
TEST_F(DorevuProgram, WindowedRunRunsFramesAndQuitsCleanly) {
    const fs::path game = dir / "game.win";
    fs::copy_file(MORB_DATA_FILE, game);
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1);
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen timeout --preserve-status -s TERM 1 \"") +
                                DOREVU_PROGRAM_PATH + "\" -game \"" + game.string() + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int raw = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw)) << output;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << output;
    EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
}

TEST_F(DorevuProgram, MissingGameFileEndsWithOneAndAMessage) {
    const RunResult r = RunProgram("-headless -game \"" + (dir / "missing.win").string() + "\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: " + (dir / "missing.win").string()), std::string::npos)
        << r.output;
}

} // namespace
