// The dorevu program run as a process: a headless run of the game's data ends with status 0; a
// windowed run under the offscreen driver runs frames and quits cleanly; a game file that is missing
// or cannot be loaded ends the program with status 1 and the reason on stderr, windowed or headless.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;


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

// A run of the program as a child with its standard output and error read apart. With `signalAfter`,
// the child gets SIGTERM as soon as that text appears on either stream (it arrives as the quit
// message). The guard only ends a child that hangs, and fails the run; nothing waits on the clock.
struct ChildRun {
    int status = -1; // exit status; 128 + the signal number when a signal ended the child
    std::string out, err;
    bool signalled = false;
    bool hung = false;
};

ChildRun RunChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                  const char* signalAfter = nullptr) {
    constexpr auto kGuard = std::chrono::minutes(3);
    ChildRun r;
    std::vector<std::string> args = {DOREVU_PROGRAM_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extraEnvironment;
    for (char** e = environ; *e; ++e) env.emplace_back(*e); // earlier entries win
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return r;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, 1000) < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
        if (signalAfter && !r.signalled &&
            (r.out.find(signalAfter) != std::string::npos || r.err.find(signalAfter) != std::string::npos)) {
            ::kill(pid, SIGTERM);
            r.signalled = true;
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    return r;
}

class DorevuProgram : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Make("program")); }
    TempDir dir;
};

TEST_F(DorevuProgram, HeadlessRunOfTheGameDataEndsWithZero) {
    const fs::path game = dir / "game data.win";
    fs::copy_file(MORB_DATA_FILE, game);
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1); // the high-score file goes there
    setenv("SDL_AUDIODRIVER", "dummy", 1);               // no sound card: the output mixes into nothing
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
// termination signal arrives as the quit message; it then ends cleanly with status 0. The signal is
// sent once the frame loop says it is entered, however long start-up takes.
TEST_F(DorevuProgram, WindowedRunRunsFramesAndQuitsCleanly) {
    const fs::path game = dir / "game.win";
    fs::copy_file(MORB_DATA_FILE, game);
    const ChildRun r = RunChild({"-game", game.string()},
                                {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + (dir / "save").string()},
                                "Entering main loop.");
    ASSERT_FALSE(r.hung) << r.out << r.err;
    EXPECT_TRUE(r.signalled) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A game file that is missing, not a game data file, or cut short is an error, not a run: the
// reason goes to stderr and the program ends with status 1, windowed as well as headless, without
// entering the frame loop.
TEST_F(DorevuProgram, AGameFileThatCannotBeLoadedEndsWithOneAndTheReasonOnStderr) {
    std::ifstream in(MORB_DATA_FILE, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        const char* name;
        std::string bytes; // written as the game file; nothing is written for the missing file
        bool missing;
        const char* reason; // a piece of the text stderr must carry
    };
    const Case cases[] = {
        {"missing", "", true, "Unable to find game!!"},
        {"not a container", "this is no game data file at all", false, "Failed to load the game"},
        {"cut short", whole.substr(0, whole.size() / 2), false, "Failed to load the game"},
        {"unknown chunk", whole + std::string("ZZZZ\4\0\0\0abcd", 12), false, "unknown Chunk ZZZZ"},
    };
    for (const Case& c : cases) {
        for (const bool headless : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (headless ? ", headless" : ", windowed"));
            const fs::path game = dir / "broken.win";
            std::error_code ec;
            fs::remove(game, ec);
            std::string bytes = c.bytes;
            if (c.name == std::string("unknown chunk")) {
                // The container's length word counts the added chunk.
                uint32_t length = 0;
                std::memcpy(&length, bytes.data() + 4, 4);
                length += 12;
                std::memcpy(bytes.data() + 4, &length, 4);
            }
            if (!c.missing) std::ofstream(game, std::ios::binary) << bytes;
            std::vector<std::string> arguments = {"-game", game.string()};
            if (headless) arguments.insert(arguments.begin(), "-headless");
            const ChildRun r = RunChild(arguments, {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + (dir / "save").string()},
                                        "Entering main loop.");
            ASSERT_FALSE(r.hung) << r.out << r.err;
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(game.string()), std::string::npos) << r.err;
            EXPECT_FALSE(r.signalled) << r.out << r.err;
        }
    }
}

TEST_F(DorevuProgram, MissingGameFileEndsWithOneAndAMessage) {
    const RunResult r = RunProgram("-headless -game \"" + (dir / "missing.win").string() + "\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: " + (dir / "missing.win").string()), std::string::npos)
        << r.output;
}

// -record writes whole input frames of a windowed run; -playback reads them back and, given after
// -record, wins (nothing is recorded); a playback file that cannot be opened is reported.
TEST_F(DorevuProgram, InputRecordAndPlaybackSwitches) {
    constexpr std::uintmax_t kFrameSize = 5086;
    const fs::path game = dir / "game.win";
    fs::copy_file(MORB_DATA_FILE, game);
    const std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen",
                                                  "XDG_DATA_HOME=" + (dir / "save").string()};
    const fs::path recorded = dir / "run.rec";
    const ChildRun record = RunChild({"-game", game.string(), "-record", recorded.string()}, environment,
                                     "Entering main loop.");
    ASSERT_FALSE(record.hung) << record.out << record.err;
    EXPECT_EQ(record.status, 0) << record.out << record.err;
    ASSERT_TRUE(fs::exists(recorded));
    EXPECT_EQ(fs::file_size(recorded) % kFrameSize, 0u) << fs::file_size(recorded);

    const fs::path unused = dir / "unused.rec";
    const ChildRun play = RunChild({"-game", game.string(), "-record", unused.string(), "-playback", recorded.string()},
                                   environment, "Entering main loop.");
    ASSERT_FALSE(play.hung) << play.out << play.err;
    EXPECT_EQ(play.status, 0) << play.out << play.err;
    EXPECT_FALSE(fs::exists(unused));
    EXPECT_EQ(play.err.find("Cannot open the input"), std::string::npos) << play.err;

    const fs::path missing = dir / "missing.rec";
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1);
    const RunResult headless = RunProgram("-headless -game \"" + game.string() + "\" -playback \"" +
                                          missing.string() + "\"");
    EXPECT_EQ(headless.status, 0) << headless.output;
    EXPECT_NE(headless.output.find("Cannot open the input playback file \"" + missing.string() + "\""),
              std::string::npos)
        << headless.output;
}

} // namespace
