// The command line: tokens, every switch into the start-up settings, and options.ini with the
// switches that win over it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/options_ini.h"
#include "engine/app/program_parameters.h"
#include "engine/base/settings.h"
#include "engine/platform/timing.h"
#include "engine/services/os_services.h"
#include "engine/storage/ini_file.h"

namespace {

// Command lines and options.ini text are parsed here and the process-wide state they write is
// checked: the start-up settings, the parameter list, the release console and the sleep margin. As
// this state outlives a test, the fixture saves the settings, console and margin beforehand and
// puts them back afterwards. A parse leaves some settings as they were, so the tables that check
// settings start each row from fresh ones. Where both sources meet, the command line is parsed
// before options.ini is read, so that a switch can win.
class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        // The copy has to be taken before g_Settings is replaced below, or TearDown would restore
        // the blank settings instead of the earlier ones.
        m_saved = g_Settings;
        m_savedRelease = ReleaseConsole;
        m_savedMargin = Timing_SleepMargin();
        g_Settings = StartupSettings{};
    }
    void TearDown() override {
        g_Settings = m_saved;
        ReleaseConsole = m_savedRelease;
        // The timing module holds a margin of its own, so putting g_Settings back would not undo a
        // change to it.
        Timing_SetSleepMargin(m_savedMargin);
        // A count of zero replaces the tokens of the last parse, so they do not reach the next
        // test.
        ProgramParameters_Set(0, nullptr);
    }
    static std::vector<std::string> Parameters() {
        std::vector<std::string> got;
        for (int32_t i = 0; i < ProgramParameters_Count(); ++i) got.push_back(ProgramParameters_Get(i));
        return got;
    }

private:
    StartupSettings m_saved;
    tagIConsole* m_savedRelease = nullptr;
    int32_t m_savedMargin = 10;
};

TEST_F(CommandLine, EverySwitchSetsItsSetting) {
    using S = StartupSettings;
    // Each row has its own predicate because a switch may touch several settings, and order can
    // matter: of -minidump and -fullminidump the later one decides the form. A debugger port of
    // 70000 is above the highest port, 65535, and gives -1, just like a missing one.
    const struct {
        const char* line;
        std::function<bool(const S&)> holds;
    } cases[] = {
        {"run -debug", [](const S& s) { return s.debugMode && s.overlayFlags == 2; }},
        {"run -trace", [](const S& s) { return s.trace; }},
        {"run -vmtrace", [](const S& s) { return s.vmTrace; }},
        {"run -ext", [](const S& s) { return s.noExternalCalls; }},
        {"run -noerrors", [](const S& s) { return !s.errorDialogEnabled; }},
        {"run -oldexec", [](const S& s) { return !s.newCodeRunner; }},
        {"run -noaudio", [](const S& s) { return s.audioOff; }},
        {"run -inawindow", [](const S& s) { return s.inAWindow; }},
        {"run -fullminidump -minidump", [](const S& s) { return s.minidumps && !s.fullMinidumps; }},
        {"run -minidump -fullminidump", [](const S& s) { return s.minidumps && s.fullMinidumps; }},
        {"run -outputdebugstring", [](const S& s) { return s.debugOutputString; }},
        {"run -minidumpdir /a -minidumpdir /b", [](const S& s) { return s.minidumpFolder == "/b"; }},
        {"run -game g.win", [](const S& s) { return s.gameFilePath == "g.win"; }},
        {"run -exit next.win", [](const S& s) { return s.exitFilePath == "next.win"; }},
        {"run -dir d -pldebugpath p", [](const S& s) { return s.dirArgument == "d" && s.plDebugPath == "p"; }},
        {"run -record a.rec -playback b.rec",
         [](const S& s) { return s.recordInput && s.playbackInput && s.recordFile == "b.rec"; }},
        {"run -steam", [](const S& s) { return s.steamEnabled; }},
        {"run -audiodebug", [](const S& s) { return s.overlayFlags == 0x10u; }},
        {"run -networkdebug", [](const S& s) { return s.networkDebug; }},
        {"run -output out.log", [](const S& s) { return s.outputLog && s.outputLogFile == "out.log"; }},
        {"run -headless",
         [](const S& s) {
             // The switch brings a whole group with it: crash reports come on in their short form,
             // and the collector goes off.
             return s.headless && s.noMainLoop && s.noSplash && s.noMessageBoxes && s.minidumps && !s.fullMinidumps &&
                    !s.collectorEnabled;
         }},
        {"run -profiledump prof.txt 25", [](const S& s) { return s.profileDumpFile == "prof.txt" && s.profileDumpCount == 25; }},
        {"run -profiledump prof.txt", [](const S& s) { return s.profileDumpFile == "prof.txt" && s.profileDumpCount == 0; }},
        {"run -debugger 6502", [](const S& s) { return s.debuggerPort == 6502; }},
        {"run -debugger 70000", [](const S& s) { return s.debuggerPort == -1; }},
        {"run -debugger", [](const S& s) { return s.debuggerPort == -1; }},
        {"run", [](const S& s) { return s.debuggerPort == -1; }},
        {"run -sleepmargin 4", [](const S& s) { return s.sleepMargin == 4 && s.sleepMarginGiven; }},
        {"run -nodirectinput", [](const S& s) { return s.noDirectInput; }},
        {"run -multivb -novb -manualvsync", [](const S& s) { return s.multiVertexBuffers && s.noVertexBuffers && s.manualVsync; }},
        // Accepted without effect; a switch is compared case-sensitively; a missing argument is empty.
        {"run -software -intel -vanillaGFX -compresstextures -runTest", [](const S& s) { return !s.headless; }},
        {"run -HEADLESS -Game x", [](const S& s) { return !s.headless && s.gameFilePath.empty(); }},
        {"run -game", [](const S& s) { return s.gameFilePath.empty(); }},
        // The argument is taken whatever it looks like.
        {"run -game -headless", [](const S& s) { return s.gameFilePath == "-headless" && !s.headless; }},
    };
    for (const auto& c : cases) {
        // Without fresh settings the -headless row would leave its flag set, and later rows that
        // expect headless to be off would fail.
        g_Settings = StartupSettings{};
        ParseCommandLine(c.line);
        EXPECT_TRUE(c.holds(g_Settings)) << c.line;
    }
}

// -debug counts only while gameFilePath is still empty at the moment the switch is read, so its
// place on the line matters. With "-debug -game g.win" the path is empty and debug comes on; with
// the two swapped it is already "g.win" and debug stays off.
TEST_F(CommandLine, DebugCountsOnlyBeforeAGameFileIsKnown) {
    const struct {
        const char* besideProgram; // data.win found beside the program ("" none)
        const char* line;
        bool debug;
    } cases[] = {
        {"", "run -debug -game g.win", true},
        {"", "run -game g.win -debug", false},
        {"/opt/data.win", "run -debug", false},
    };
    for (const auto& c : cases) {
        g_Settings = StartupSettings{};
        // This follows the reset, which would clear the path, and precedes the parse, which looks
        // at it.
        g_Settings.gameFilePath = c.besideProgram;
        ParseCommandLine(c.line);
        EXPECT_EQ(g_Settings.debugMode, c.debug) << c.line;
    }
}

TEST_F(CommandLine, EachParseResetsItsFlagsButKeepsTheOthers) {
    ParseCommandLine("run -debug -ext -oldexec -noaudio -inawindow -record r -trace -steam -headless");
    // A line without switches shows what a parse resets by itself: whatever is still set below
    // came from the first line.
    ParseCommandLine("run");
    const StartupSettings& s = g_Settings;
    EXPECT_FALSE(s.debugMode || s.noExternalCalls || s.audioOff || s.inAWindow || s.recordInput);
    EXPECT_EQ(s.overlayFlags, 0u);
    // Reset means back to the default, which is true here, since -oldexec clears this flag.
    EXPECT_TRUE(s.newCodeRunner);
    EXPECT_TRUE(s.trace && s.steamEnabled && s.headless); // not reset: a launch keeps them
    // The file name outlives the recordInput flag, so a name alone does not mean that input is
    // being recorded.
    EXPECT_EQ(s.recordFile, "r");
}

TEST_F(CommandLine, TokensAndParameters) {
    // Quotes are dropped and only keep spaces from splitting, even inside a word: a"b c"d is the
    // one token "ab cd". Control characters separate as spaces do, bytes of UTF-8 text do not, and
    // an unclosed quote runs to the end with its trailing spaces. The literal with \x01 is written
    // in pieces because a hex escape would otherwise take in the following b.
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"/opt/run -game \"/my games/the game.win\"", {"/opt/run", "-game", "/my games/the game.win"}},
        {"a\"b c\"d", {"ab cd"}},
        {"a\x01" "b\x1f" "c\r\nd", {"a", "b", "c", "d"}},
        {"-game /sp\xc3\xa9l/\xe6\xb8\xb8.win", {"-game", "/sp\xc3\xa9l/\xe6\xb8\xb8.win"}},
        {"-game \"/sp\xc3\xa9l/\xe6\xb8\xb8.win\"", {"-game", "/sp\xc3\xa9l/\xe6\xb8\xb8.win"}},
        {"\"unclosed quote  ", {"unclosed quote  "}},
    };
    for (const auto& c : cases) {
        ParseCommandLine(c.line);
        EXPECT_EQ(Parameters(), c.tokens) << c.line;
    }
    ParseCommandLine("/opt/run -game \"/my games/the game.win\"");
    EXPECT_EQ(g_Settings.gameFilePath, "/my games/the game.win");
}

TEST_F(CommandLine, CapsOnTokenLengthAndCount) {
    const std::string longToken(5000, 'x');
    ParseCommandLine(("-game " + longToken).c_str());
    // An overlong token is cut to the limit, not rejected.
    EXPECT_EQ(g_Settings.gameFilePath.size(), kMaxCommandLineTokenBytes);

    // Every token is read for switches, the parameter list keeps the first 100.
    std::vector<std::string> tokens(150, "word");
    // The switch is the 151st token, past the end of the kept parameters, so it can only be seen
    // if the switch scan covers the whole list.
    tokens.push_back("-trace");
    ParseCommandLineTokens(tokens);
    EXPECT_TRUE(g_Settings.trace);
    EXPECT_EQ(ProgramParameters_Count(), kMaxProgramParameters);
}

// Tokens handed over ready-made are not split or unquoted again: the quotes and spaces stay part
// of the file name.
TEST_F(CommandLine, ArgvTokensNeedNoQuoting) {
    ParseCommandLineTokens({"/opt/run", "-game", "a \"quoted\" name.win"});
    EXPECT_EQ(g_Settings.gameFilePath, "a \"quoted\" name.win");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"/opt/run", "-game", "a \"quoted\" name.win"}));
}

// Reading stops at the first character that is no digit, so "42abc" gives 42 and "--1" gives 0.
// Values out of range stop at the int32_t limits instead of wrapping.
TEST(CommandLineInt, ReadsLikeAtoi) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"+3", 3}, {"42abc", 42}, {"abc", 0}, {"", 0}, {" 8", 8},
        {"--1", 0}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLine_IntValue(c.text), c.value) << c.text;
}

TEST_F(CommandLine, DebugOutputTurnsTheReleaseConsoleOn) {
    ParseCommandLine("run -debugoutput dbg.log");
    EXPECT_TRUE(g_Settings.debugOutputLog);
    EXPECT_EQ(g_Settings.debugOutputLogFile, "dbg.log");
    // The cast gives null for a null pointer or another console type, so this checks the kind of
    // console as well.
    EXPECT_NE(dynamic_cast<TConsole*>(ReleaseConsole), nullptr);
}

TEST_F(CommandLine, OptionsIniAndTheSwitchesThatWin) {
    const struct {
        const char* line;
        const char* ini;
        int32_t margin;
    } cases[] = {
        {"run -sleepmargin 4", "[Windows]\nSleepMargin=20\n", 4},
        {"run", "[Windows]\nSleepMargin=20\n", 20},
        {"run", "[Windows]\nSleepMargin=-5\n", 0},
        {"run", "[windows]\nsleepmargin=7\n", 7}, // names ignore case
        {"run", "[Windows]\nSleepMargin=\n", 10}, // no value: absent
        {"run", "[DEFAULT]\nSleepMargin=3\n", 10},
    };
    for (const auto& c : cases) {
        g_Settings = StartupSettings{};
        // This sets the known start that rows without a usable entry must keep; it comes after the
        // reset, which would overwrite it.
        StartupSettings_SetSleepMargin(10);
        ParseCommandLine(c.line);
        IniFile ini;
        ini.LoadFromString(c.ini);
        Options_ReadIni(ini);
        EXPECT_EQ(g_Settings.sleepMargin, c.margin) << c.line << " / " << c.ini;
        // The margin in force is checked besides the stored setting, since the two are held
        // separately.
        EXPECT_EQ(Timing_SleepMargin(), c.margin) << c.line << " / " << c.ini;
    }
}

TEST_F(CommandLine, OptionsIniDefaultSection) {
    IniFile ini;
    ini.LoadFromString("[DEFAULT]\nOrientLandscape=True\nOrientPortrait=false\nOrientLandscapeFlipped=3\n"
                       "OrientPortraitFlipped=False\nDebug=1\nTrace=0\n");
    // Trace is switched on first, so that Trace=0 has something to clear.
    g_Settings.trace = true;
    Options_ReadIni(ini);
    const StartupSettings& s = g_Settings;
    const OrientationFlags& o = g_OrientationFlags;
    EXPECT_EQ(o.landscape, 1);
    EXPECT_EQ(o.portrait, 0); // "false" is no keyword: its integer value 0
    // The entry is 3, but the flag is stored as 1: a nonzero number counts as on.
    EXPECT_EQ(o.landscapeFlipped, 1);
    EXPECT_EQ(o.portraitFlipped, 0);
    EXPECT_TRUE(s.debugMode);
    // Debug=1 also sets the overlay flag, as the -debug switch does.
    EXPECT_EQ(s.overlayFlags, 2u);
    EXPECT_FALSE(s.trace);
}

} // namespace
