#include "engine/base/debug_console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_capture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from default settings and the silent release console, with a fresh temporary
// folder for its log files; all three are restored afterwards.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedSettings = g_Settings;
        m_savedRelease = ReleaseConsole;
        g_Settings = StartupSettings{};
        ASSERT_TRUE(m_dir.Make("console"));
    }

    void TearDown() override {
        g_Settings = m_savedSettings;
        ReleaseConsole = m_savedRelease;
        m_dir.Remove();
    }

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    void UseOutputLog(const std::string& path) {
        g_Settings.outputLog = true;
        g_Settings.outputLogFile = path;
    }
    void UseDebugOutputLog(const std::string& path) {
        g_Settings.debugOutputLog = true;
        g_Settings.debugOutputLogFile = path;
    }

    static bool Exists(const std::string& path) { return fs::exists(path); }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    TempDir m_dir;

private:
    StartupSettings m_savedSettings;
    tagIConsole* m_savedRelease = nullptr;
};

// Which log file each console appends to, for each combination of -output and -debugoutput. The
// error console writes "E1\n" and "E2\n", the debug console "D\n" between them, the (silent)
// release console "R\n"; a file no console may write must not even be created.
TEST_F(ConsoleTest, EachConsoleAppendsOnlyToItsOwnLogFile) {
    struct Case {
        const char* name;
        bool output;
        bool debugOutput;
        const char* expectedOutputFile;      // null: file must not exist
        const char* expectedDebugOutputFile; // null: file must not exist
    };
    const Case cases[] = {
        {"both switches", true, true, "E1\nE2\n", "D\n"},
        {"-output only", true, false, "E1\nE2\n", nullptr},
        {"-debugoutput only", false, true, nullptr, "D\n"},
        {"no switch", false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outputFile = PathOf("output.log");
        const std::string debugFile = PathOf("debug.log");
        fs::remove(outputFile);
        fs::remove(debugFile);
        // The file names are known in every case; only the flags decide.
        g_Settings.outputLog = c.output;
        g_Settings.outputLogFile = outputFile;
        g_Settings.debugOutputLog = c.debugOutput;
        g_Settings.debugOutputLogFile = debugFile;

        ErrorConsole->Output("E%d\n", 1);
        DebugConsole->Output("%s\n", "D");
        ReleaseConsole->Output("R\n");
        ErrorConsole->Output("E%d\n", 2);

        if (c.expectedOutputFile) {
            EXPECT_EQ(ReadFile(outputFile), c.expectedOutputFile);
        } else {
            EXPECT_FALSE(Exists(outputFile));
        }
        if (c.expectedDebugOutputFile) {
            EXPECT_EQ(ReadFile(debugFile), c.expectedDebugOutputFile);
        } else {
            EXPECT_FALSE(Exists(debugFile));
        }
    }
}

TEST_F(ConsoleTest, LinesAreAppendedAfterExistingContentInCallOrder) {
    const std::string path = PathOf("output.log");
    { std::ofstream(path, std::ios::binary) << "earlier run\n"; }
    UseOutputLog(path);
    for (int i = 0; i < 5; ++i)
        ErrorConsole->Output("line %d of %s\n", i, "five");
    EXPECT_EQ(ReadFile(path), "earlier run\nline 0 of five\nline 1 of five\nline 2 of five\n"
                              "line 3 of five\nline 4 of five\n");
}

TEST_F(ConsoleTest, ErrorAndDebugConsolesInterleaveInOneSharedFile) {
    const std::string path = PathOf("shared.log");
    UseOutputLog(path);
    UseDebugOutputLog(path);
    std::string expected;
    for (int i = 0; i < 4; ++i) {
        ErrorConsole->Output("error %d\n", i);
        DebugConsole->Output("debug %d\n", i);
        expected += "error " + std::to_string(i) + "\ndebug " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(ConsoleTest, PercentSignsInArgumentsReachTheLogFileUnchanged) {
    const std::string path = PathOf("output.log");
    UseOutputLog(path);
    ErrorConsole->Output("cannot open %s: %d%%\n", "C:/50%off/%s%n%d.txt", 7);
    EXPECT_EQ(ReadFile(path), "cannot open C:/50%off/%s%n%d.txt: 7%\n");
}

// Standard output gets the whole formatted text when version-2 mode is off (printed from the
// format) and the 4095-character cut when it is on; the log file and the debugger output always get
// the cut.
TEST_F(ConsoleTest, LongTextIsCutTo4095CharactersExceptOnPlainStandardOutput) {
    std::string longText(5000, ' ');
    for (size_t i = 0; i < longText.size(); ++i)
        longText[i] = static_cast<char>('a' + i % 26);
    const std::string cut = longText.substr(0, 4095);

    for (bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version-2 mode" : "older mode");
        const std::string path = PathOf(version2 ? "v2.log" : "v1.log");
        UseOutputLog(path);
        g_Settings.debugOutputString = true;
        g_Settings.version2Mode = version2;

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ErrorConsole->Output("%s", longText.c_str());
        const std::string debugOutput = testing::internal::GetCapturedStderr();
        const std::string standardOutput = testing::internal::GetCapturedStdout();

        EXPECT_EQ(ReadFile(path), cut);
        EXPECT_EQ(debugOutput, cut);
        EXPECT_EQ(standardOutput, version2 ? cut : longText);
    }
}

TEST_F(ConsoleTest, ReleaseConsoleIsSilentUntilEnabledThenAppendsToTheOutputFile) {
    const std::string outputFile = PathOf("output.log");
    const std::string debugFile = PathOf("debug.log");
    UseOutputLog(outputFile);
    UseDebugOutputLog(debugFile);
    g_Settings.debugOutputString = true;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ReleaseConsole->Output("RunnerLoadGame: %s\n", "game.win");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(Exists(outputFile));
    EXPECT_FALSE(Exists(debugFile));

    Console_EnableReleaseOutput();
    testing::internal::CaptureStdout();
    ReleaseConsole->Output("Process Chunk: %s   %d\n", "GEN8", 512);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Process Chunk: GEN8   512\n");
    EXPECT_EQ(ReadFile(outputFile), "Process Chunk: GEN8   512\n");
    EXPECT_FALSE(Exists(debugFile));
}

// In version-2 mode standard output gets the text with "\r\n" and "\n\r" pairs made one "\n" (a
// lone "\r" stays); otherwise it is printed as it is. The log file always gets the text as it is.
TEST_F(ConsoleTest, StandardOutputLineEnds) {
    struct Case {
        bool version2;
        const char* text;
        const char* expectedStdout;
    };
    const Case cases[] = {
        {false, "a\r\nb\n\rc\rd\n", "a\r\nb\n\rc\rd\n"},
        {true, "a\r\nb\n\rc\rd\n", "a\nb\nc\rd\n"},
        {true, "\r\n\r\n", "\n\n"},
        {true, "\n\r\n", "\n\n"},
        {true, "\r\r\n", "\r\n"},
        {true, "tail\r", "tail\r"},
        {true, "plain\n", "plain\n"},
    };
    const std::string path = PathOf("output.log");
    UseOutputLog(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        fs::remove(path);
        g_Settings.version2Mode = c.version2;
        testing::internal::CaptureStdout();
        ErrorConsole->Output("%s", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expectedStdout);
        EXPECT_EQ(ReadFile(path), c.text);
    }
}

// A game's text with control characters reaches a terminal (standard output, and standard error as the
// debugger output) written out, in both modes and at any length; the log file and output that is no
// terminal keep its bytes.
TEST_F(ConsoleTest, ControlCharactersAreWrittenOutOnlyOnATerminal) {
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J";
    const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J";
    const std::string longTail(5000, 'z');
    const std::string path = PathOf("output.log");
    UseOutputLog(path);
    g_Settings.debugOutputString = true;
    for (bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version-2 mode" : "older mode");
        g_Settings.version2Mode = version2;
        fs::remove(path);
        TerminalCapture out(STDOUT_FILENO);
        TerminalCapture err(STDERR_FILENO);
        ASSERT_TRUE(out.Active() && err.Active());
        ErrorConsole->Output("msg %s\tend\n", hostile.c_str());
        ErrorConsole->Output("%s%s", hostile.c_str(), longTail.c_str());
        const std::string onErr = err.Take();
        const std::string onOut = out.Take();
        const std::string secondCut = (hostile + longTail).substr(0, 4095);
        const std::string second = version2 ? secondCut : hostile + longTail;
        EXPECT_EQ(onOut, "msg " + shown + "\tend\n" + shown + second.substr(hostile.size()));
        EXPECT_EQ(onErr, "msg " + shown + "\tend\n" + shown + secondCut.substr(hostile.size()));
        EXPECT_EQ(ReadFile(path), "msg " + hostile + "\tend\n" + secondCut);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ErrorConsole->Output("%s", hostile.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), hostile);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), hostile);
}

TEST_F(ConsoleTest, NullFormatDoesNothing) {
    const std::string path = PathOf("output.log");
    UseOutputLog(path);
    const char* noFormat = nullptr;
    for (bool version2 : {false, true}) {
        g_Settings.version2Mode = version2;
        testing::internal::CaptureStdout();
        ErrorConsole->Output(noFormat);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_FALSE(Exists(path));
}

TEST_F(ConsoleTest, LogFileThatCannotBeOpenedIsSkipped) {
    UseOutputLog(PathOf("missing-folder/output.log"));
    testing::internal::CaptureStdout();
    ErrorConsole->Output("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

// File_PrintF formats into an open file; percent signs in the arguments are written as they are.
TEST_F(ConsoleTest, FilePrintFWritesFormattedTextToAnOpenFile) {
    const std::string path = PathOf("printed.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    File_PrintF(file, "%s=%d;", "hits", 3);
    File_PrintF(file, "%s\n", "50%s%d");
    std::fclose(file);
    EXPECT_EQ(ReadFile(path), "hits=3;50%s%d\n");
}

} // namespace

// The debugger's copy gets each console text once, formatted, and cut as the log files are; without
// a copy installed nothing else changes.
TEST_F(ConsoleTest, DebuggerCopyGetsEachFormattedTextOnce) {
    static std::vector<std::string> copies;
    copies.clear();
    Console_SetDebuggerCopy([](const char* text) { copies.emplace_back(text); });
    testing::internal::CaptureStdout();
    ErrorConsole->Output("%s %d\n", "one", 1);
    DebugConsole->Output("%s", std::string(5000, 'x').c_str());
    Console_SetDebuggerCopy(nullptr);
    ErrorConsole->Output("after\n");
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], "one 1\n");
    EXPECT_EQ(copies[1], std::string(4095, 'x'));
}
