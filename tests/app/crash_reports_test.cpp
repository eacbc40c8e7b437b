// Crash reports: each case crashes a forked child and checks its exit status, what it printed and the
// report it left.
#include "engine/platform/crash_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/script_call_stack.h"
#include "engine/storage/save_area.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBanner = "\nException detected during headless!\nTWC stack frame is!\n";

struct ChildEnd {
    bool exited = false;
    int exitStatus = -1;
    int signal = 0;
    std::string output; // the child's standard output
};

// Runs body in a forked child whose standard output is captured; the child should not return.
ChildEnd RunInChild(const std::function<void()>& body) {
    ChildEnd end;
    int fds[2];
    if (::pipe(fds) != 0) return end;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        body();
        ::_exit(99);
    }
    ::close(fds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) end.output.append(chunk, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.exited = WIFEXITED(status);
    end.exitStatus = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The reports lying directly in a folder.
std::vector<fs::path> ReportsIn(const fs::path& folder) {
    std::vector<fs::path> reports;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".txt") reports.push_back(entry.path());
    }
    return reports;
}

std::string Hex8(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Recurses until the stack runs out (the limit is never reached); the frames cannot be folded away.
volatile int g_OverflowLimit = 1 << 30;
__attribute__((noinline)) int Overflow(int depth) {
    if (depth == g_OverflowLimit) return 0;
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return Overflow(depth + 1) + frame[0];
}

class CrashReportTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Make("crash")); }
    TempDir m_dir;
};

// Every caught signal ends the process with status 1, prints the banner and leaves one report named
// by a UUID directly in the folder, whether or not the folder is given with a trailing '/' and
// whether or not it exists yet.
TEST_F(CrashReportTest, EachSignalEndsWithStatusOneAndAReport) {
    struct Case {
        int signal;
        const char* folder; // below the test folder
    };
    const Case cases[] = {
        {SIGSEGV, "segv"}, {SIGBUS, "bus/"}, {SIGILL, "ill"}, {SIGFPE, "fpe/"}, {SIGABRT, "abrt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = (m_dir / c.folder).string();
        const ChildEnd end = RunInChild([&] {
            if (!Crash_InstallHandlersIn(folder.c_str(), false)) ::_exit(98);
            ::raise(c.signal);
        });
        ASSERT_TRUE(end.exited) << "signal " << end.signal;
        EXPECT_EQ(end.exitStatus, 1);
        EXPECT_EQ(end.output.rfind(kBanner, 0), 0u) << end.output;
        EXPECT_NE(end.output.find("Exception happened code=" + Hex8(c.signal) + " address=0x"), std::string::npos);

        const std::vector<fs::path> reports = ReportsIn(folder);
        ASSERT_EQ(reports.size(), 1u);
        const std::string stem = reports[0].stem().string();
        EXPECT_EQ(stem.size(), 36u);
        EXPECT_EQ(stem[14], '4'); // a random (version 4) UUID
        EXPECT_NE(end.output.find("minidump - " + stem + "\n"), std::string::npos);
        EXPECT_NE(end.output.find("Minidump filepath is " + reports[0].string() + ".\n"), std::string::npos);
        const std::string report = ReadFile(reports[0]);
        EXPECT_EQ(report.rfind(kBanner, 0), 0u);
        EXPECT_NE(report.find("Exception happened code=" + Hex8(c.signal)), std::string::npos);
        EXPECT_EQ(report.find("Memory map:"), std::string::npos);
    }
}

// The script call stack is printed innermost first (name, or name:line with the line counted from 1 as
// debug_get_callstack counts it), then the failing function; outside any script neither appears.
TEST_F(CrashReportTest, ScriptCallStackAndFailingFunction) {
    const std::string folder = m_dir.string();
    const ChildEnd inScript = RunInChild([&] {
        Crash_InstallHandlersIn(folder.c_str(), true);
        ScriptStackFrameScope outer("gml_Script_outer", nullptr, 12);
        ScriptStackFrameScope inner("gml_Script_inner", nullptr, -1);
        ::raise(SIGSEGV);
    });
    EXPECT_EQ(inScript.exitStatus, 1);
    const std::string expectedStack = std::string(kBanner) +
                                      "gml_Script_inner\ngml_Script_outer:13\n"
                                      "Failing function is\ngml_Script_inner\n";
    EXPECT_EQ(inScript.output.rfind(expectedStack, 0), 0u) << inScript.output;
    std::vector<fs::path> reports = ReportsIn(m_dir);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = ReadFile(reports[0]);
    EXPECT_EQ(report.rfind(expectedStack, 0), 0u);
    EXPECT_NE(report.find("Memory map:\n"), std::string::npos); // the full form
    fs::remove(reports[0]);

    const ChildEnd outside = RunInChild([&] {
        Crash_InstallHandlersIn(folder.c_str(), false);
        ::raise(SIGSEGV);
    });
    EXPECT_EQ(outside.exitStatus, 1);
    EXPECT_EQ(outside.output.rfind(std::string(kBanner) + "CreateMiniDump called...\n", 0), 0u) << outside.output;
    EXPECT_EQ(outside.output.find("Failing function is"), std::string::npos);
}

// From the start-up settings: -minidumpdir's folder, else the runtime's crash-report folder, which no
// game's save area is (the handlers are installed before the header names the game); with crash
// reports off nothing is installed and the signal ends the process the system's way.
TEST_F(CrashReportTest, StartupSettingsChooseTheFolder) {
    const std::string named = (m_dir / "named").string();
    const ChildEnd toNamed = RunInChild([&] {
        g_Settings.minidumps = true;
        g_Settings.minidumpFolder = named;
        Crash_InstallHandlers();
        ::raise(SIGSEGV);
    });
    EXPECT_EQ(toNamed.exitStatus, 1);
    EXPECT_EQ(ReportsIn(named).size(), 1u);

    for (const char* game : {"", "crash-reports", "CrashGame"}) {
        SCOPED_TRACE(game);
        fs::remove_all(m_dir / "dorevu");
        const ChildEnd toRuntimeFolder = RunInChild([&] {
            ::setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
            SaveArea_SetGameName(game);
            g_Settings.fullMinidumps = true;
            g_Settings.minidumpFolder.clear();
            Crash_InstallHandlers();
            ::raise(SIGBUS);
        });
        EXPECT_EQ(toRuntimeFolder.exitStatus, 1);
        EXPECT_EQ(ReportsIn(m_dir / "dorevu" / "crash-reports").size(), 1u);
        EXPECT_EQ(ReportsIn(m_dir / "dorevu" / SaveArea_GameFolderName(game)).size(), 0u);
    }

    // SIGABRT: the sanitizers leave it to the system, so the child really dies of it.
    const ChildEnd off = RunInChild([&] {
        g_Settings.minidumps = false;
        g_Settings.fullMinidumps = false;
        g_Settings.minidumpFolder = named;
        Crash_InstallHandlers();
        ::raise(SIGABRT);
    });
    EXPECT_FALSE(off.exited);
    EXPECT_EQ(off.signal, SIGABRT);
    EXPECT_EQ(off.output, "");
}

// A real fault that has used up the thread's stack is still reported: the handler runs on its own
// stack.
TEST_F(CrashReportTest, StackOverflowIsReportedFromTheAlternateStack) {
    const std::string folder = m_dir.string();
    const ChildEnd end = RunInChild([&] {
        Crash_InstallHandlersIn(folder.c_str(), false);
        std::printf("%d\n", Overflow(0));
    });
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_EQ(end.output.rfind(kBanner, 0), 0u) << end.output;
    EXPECT_NE(end.output.find("Exception happened code=" + Hex8(SIGSEGV)), std::string::npos);
    EXPECT_EQ(ReportsIn(m_dir).size(), 1u);
}

// A folder that cannot be made still gets the banner on standard output and status 1.
TEST_F(CrashReportTest, UnwritableFolderStillEndsWithStatusOne) {
    const std::string folder = (m_dir / "missing" / "deeper").string();
    const ChildEnd end = RunInChild([&] {
        Crash_InstallHandlersIn(folder.c_str(), false);
        ::raise(SIGFPE);
    });
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_EQ(end.output.rfind(kBanner, 0), 0u);
    EXPECT_NE(end.output.find("CreateFile " + folder + "/"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder));
}

// Without a folder (saves are not kept) no report is written, not even into the current directory.
TEST_F(CrashReportTest, WithoutAFolderNoReportIsWritten) {
    const ChildEnd end = RunInChild([&] {
        fs::current_path(m_dir.path());
        Crash_InstallHandlersIn("", false);
        if (Crash_ReportPath()[0] != '\0') ::_exit(98);
        ::raise(SIGSEGV);
    });
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_EQ(end.output.rfind(kBanner, 0), 0u);
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

} // namespace
