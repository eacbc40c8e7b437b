// The program runner, run as a program: what it prints on stdout and stderr and its exit status for
// program files that run, fail to compile, end in a runtime error, or cannot be programs at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/sanitizer.h"

namespace {

class Runner : public ProgramRunTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ProgramOutcome Run(const std::string& arguments) {
        return RunProgram(std::string("'") + MORB_RUN_PATH + "'", arguments);
    }
    ProgramOutcome RunSource(const std::string& source, const std::string& options = "") {
        return Run(options + " '" + Write("program.morb", source) + "'");
    }
    // What the dynamic loader lists for the runner before it starts.
    std::string LoadedAtStart() {
        const ProgramOutcome o = RunProgram(std::string("LD_TRACE_LOADED_OBJECTS=1 '") + MORB_RUN_PATH + "'", "");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find("libc.so"), std::string::npos) << "no list of libraries:\n" << o.out;
        return o.out;
    }
};

TEST_F(Runner, ProgramsPrintTheirConsoleLinesOldestFirst) {
    struct Case {
        const char* source;
        const char* options;
        const char* out;
    } cases[] = {
        {"print 1 + 2;\nprint \"a\" + \"b\";\n", "", "3 \nab \n"},
        {"print sin;", "", "<native fn> \n"},
        // Lines are scanned one by one with their numbers, so a string cannot span lines but a
        // statement can.
        {"var x =\n  41;\nprint x\n  + 1;", "", "42 \n"},
        // update then draw, each step; the top level runs once first.
        {"var n = 0;\nprint \"top\";\nfun update() { n = n + 1; }\nfun draw() { print n; }", "--steps 3",
         "top \n1 \n2 \n3 \n"},
        {"var n = 0;\nfun update() { n = n + 1; }\nfun draw() { print n; }", "--steps=2", "1 \n2 \n"},
        // Without draw, update is never called.
        {"fun update() { print \"u\"; }\nprint \"only top\";", "--steps 5", "only top \n"},
        // Steps default to 0.
        {"fun update() { print \"u\"; }\nfun draw() { print \"d\"; }", "", ""},
        // The hardware natives do nothing in the runner; keys and the mouse read 0.
        {"print rect(0, 0, 1, 1, 2, false); print sound(1); print music(0);"
         " print left(); print key(32); print mx(); print mpress();",
         "", "undefined \nundefined \nundefined \n0 \n0 \n0 \n0 \n"},
        // Nine arguments: the bridge's two lines, in the order the console shows them, and nil.
        {"print max(1, 2, 3, 4, 5, 6, 7, 8, 9);", "", "Error at Native function \n> Too many arguments.\nundefined \n"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome o = RunSource(c.source, c.options);
        EXPECT_EQ(o.status, 0) << c.source << "\n" << o.err;
        EXPECT_EQ(o.out, c.out) << c.source;
        EXPECT_EQ(o.err, "") << c.source;
    }
}

TEST_F(Runner, AProgramThatPrintsMoreThanTheConsoleHoldsSaysSo) {
    const ProgramOutcome o = RunSource("for (var i = 0; i < 200; i = i + 1) print i;");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.substr(0, 4), "72 \n");
    EXPECT_NE(o.err.find("last 128 lines"), std::string::npos);
}

TEST_F(Runner, CompileErrorsGoToStderrOnePerLine) {
    const ProgramOutcome o = RunSource("print 1\nvar = 2;\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.back(), '\n');
    EXPECT_NE(o.err.find("Error at Compiler"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("\n\n"), std::string::npos) << o.err;
}

TEST_F(Runner, ErrorsJsonGivesOneObjectPerRecord) {
    const ProgramOutcome o = RunSource("print 1", "--errors-json");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "{\"line\":1,\"column\":1,\"width\":11,\"message\":\"[1][1] Error at Compiler: Error at End: "
              "Expect ';' after value.\\n\",\"short\":\"1: Error at End: Expect ';' after value.\\n\"}\n")
        << o.err;
}

TEST_F(Runner, ARuntimeErrorEndsWithStatusTwoAfterWhatWasPrinted) {
    struct Case {
        const char* source;
        const char* options;
        const char* out;
        const char* err; // a part of stderr
    } cases[] = {
        {"print 1;\nprint -\"a\";", "", "1 \n", "Operands must be numbers."},
        {"set(array(1), 0);", "", "", "array_set :: takes 3 arguments"},
        {"print plte();", "", "", "I32 argument is undefined"},
        {"fun update() { print \"u\"; }\nfun draw() { print 1 div 0; }", "--steps 3", "u \n", "Divide by zero"},
        {"var o = nil;\nprint o.x;", "--errors-json", "", "\"column\":-1,\"width\":null"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome o = RunSource(c.source, c.options);
        EXPECT_EQ(o.status, 2) << c.source;
        EXPECT_EQ(o.out, c.out) << c.source;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.source << "\n" << o.err;
    }
}

// A runtime error's trace names every active frame, innermost first; a deep one shows its 10 innermost
// and 5 outermost frames and says how many it left out, on stderr and in the JSON records alike.
TEST_F(Runner, DeepRuntimeErrorTracesShowTheirEndsAndCountTheRest) {
    struct Case {
        int middles; // frames of `middle` between `inner` and `outer`
        int leftOut; // frames the outermost record's trace leaves out (0: the whole trace)
    } cases[] = {
        {13, 0},   // 16 frames: all shown
        {14, 2},   // 17 frames: leaving out one alone would not shorten it
        {4000, 3988},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middles);
        const std::string source = "fun inner() { return -\"a\"; }\n"
                                   "fun middle(n) { if (n == 1) return inner(); return middle(n - 1); }\n"
                                   "fun outer() { return middle(" + std::to_string(c.middles) + "); }\n"
                                   "outer();\n";
        // The outermost record (the script's, at line 4) carries the whole trace.
        std::vector<std::string> frames{" inner \n"};
        for (int i = 0; i < c.middles; ++i) frames.push_back(" middle \n");
        frames.push_back(" outer \n");
        frames.push_back(" script \n");
        std::string trace;
        if (c.leftOut == 0) {
            for (const std::string& f : frames) trace += f;
        } else {
            for (size_t i = 0; i < 10; ++i) trace += frames[i];
            trace += " ... " + std::to_string(c.leftOut) + " more frames ... \n";
            for (size_t i = frames.size() - 5; i < frames.size(); ++i) trace += frames[i];
        }
        const std::string text = "Operands must be numbers." + trace;

        const ProgramOutcome plain = RunSource(source);
        EXPECT_EQ(plain.status, 2);
        std::string oneLine = "[4][-1] Error at VM: " + text;
        oneLine.pop_back(); // the final line feed
        for (char& ch : oneLine)
            if (ch == '\n') ch = ' ';
        ASSERT_GE(plain.err.size(), oneLine.size() + 1);
        EXPECT_EQ(plain.err.substr(plain.err.size() - oneLine.size() - 1), oneLine + "\n");

        const ProgramOutcome json = RunSource(source, "--errors-json");
        EXPECT_EQ(json.status, 2);
        std::string escaped;
        for (const char ch : "4: " + text) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        const std::string ending = ",\"short\":\"" + escaped + "\"}\n";
        ASSERT_GE(json.err.size(), ending.size());
        EXPECT_EQ(json.err.substr(json.err.size() - ending.size()), ending);

        // Every record is shortened alike: the error list's 64 records stay a few hundred bytes each.
        EXPECT_LT(plain.err.size(), 64u * 400u);
        EXPECT_LT(json.err.size(), 64u * 800u);
    }
}

TEST_F(Runner, FilesThatCannotBeProgramsGiveAClearMessage) {
    mkdir((dir + "/folder").c_str(), 0755);
    const std::string unreadable = Write("unreadable.morb", "print 1;");
    chmod(unreadable.c_str(), 0);
    const bool root = geteuid() == 0; // root reads it anyway
    struct Case {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"'" + dir + "/missing.morb'", "No such file or directory"},
        {"'" + dir + "/folder'", "is a directory"},
        {"'" + Write("empty.morb", "") + "'", "is empty"},
        {"'" + Write("zero.morb", std::string("print 1;\0\1\2", 11)) + "'", "not a text file"},
        {"'" + Write("latin1.morb", "print \"\xe9\";") + "'", "not a text file"},
        {"'" + Write("long.morb", "print 1;\n" + std::string(5000, 'x') + "\n") + "'", "line 2 is longer than"},
        {"'" + Write("huge.morb", std::string(2 << 20, ' ')) + "'", "is larger than"},
        {"", "no program file given"},
        {"--steps", "--steps needs a number"},
        {"--steps -1 a.morb", "--steps takes a whole number"},
        {"--steps 1x a.morb", "--steps takes a whole number"},
        {"--frobnicate a.morb", "unknown option"},
        {"a.morb b.morb", "only one program file"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 3) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << "\n" << o.err;
    }
    if (!root) {
        const ProgramOutcome o = Run("'" + unreadable + "'");
        EXPECT_EQ(o.status, 3);
        EXPECT_NE(o.err.find("Permission denied"), std::string::npos) << o.err;
    }
}

TEST_F(Runner, TheExampleRuns) {
    const ProgramOutcome o = Run(std::string("--steps 2 '") + MORB_EXAMPLES_DIR + "/hello.morb'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Hello from M-ORB! \nsquares: \n1 \n4 \n9 \n16 \n25 \nstep 1 \nstep 2 \n");
    EXPECT_EQ(o.err, "");
}

// The runner opens no window and plays no sound: starting it loads none of the libraries for them
// (they are most of a program's start-up time). The dynamic loader lists what it would load.
TEST_F(Runner, LoadsNoWindowGraphicsOrSoundLibrary) {
    const std::string loaded = LoadedAtStart();
    for (const char* library : {"libSDL2", "libGL", "libEGL", "libX11", "libwayland", "libasound", "libpulse"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded:\n" << loaded;
}

// The libraries a program reaches only through some built-ins are loaded when first called
// (tools/morb_run/lazy_libraries.cpp), not at start (one listed here has a function missing from the
// runner's lists); libffi is linked in; the runner links no physics (engine/world/physics_room.h), so
// neither Box2D nor the C++ runtime library behind it is loaded.
TEST_F(Runner, LoadsTheLibrariesOfImagesFontsSoundTextAndNetworkOnFirstUse) {
    const std::string loaded = LoadedAtStart();
    for (const char* library : {"libcurl", "libjson-c", "libpcre2", "libpng", "libjpeg", "libgif", "libfreetype",
                                "libvorbisidec", "libz.so", "libffi", "libbox2d"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded at start:\n" << loaded;
}

// Sanitizer builds run the machine many times slower and keep their own shadow memory: there the run is
// a sixteenth as long (it must end inside the machine's run time limit, which is wall-clock time, also on
// a loaded machine: a quarter took 4.7 s there) and its peak is not compared.
constexpr bool kSanitized = testsupport::kAddressSanitizer;

// A run that makes and drops a million objects (a pair instance and a closure with its upvalue each
// of 400,000 passes) keeps the runner's memory near its live data (a peak of some 25 megabytes): the
// run collects as it goes. Without collection its peak is near 360 megabytes. (The run takes about a
// second: well inside the run time limit, also on a loaded machine.)
TEST_F(Runner, ALongRunThatDropsAMillionObjectsStaysWithinAFixedMemoryBound) {
    const int passes = kSanitized ? 25000 : 400000;
    const ProgramOutcome o = RunSource(
        "class Pair { init(a, b) { this.a = a; this.b = b; } }\n"
        "fun counter(n) { fun get() { return n; } return get; }\n"
        "var kept = array(0);\n"
        "for (var i = 0; i < 1000; i = i + 1) push(kept, Pair(i, nil));\n"
        "var sum = 0;\n"
        "for (var i = 0; i < " + std::to_string(passes) +
        "; i = i + 1) { var p = Pair(i, counter(i)); sum = sum + p.a % 2; }\n"
        "var check = 0;\n"
        "for (var i = 0; i < 1000; i = i + 1) check = check + get(kept, i).a;\n"
        "print sum + \" \" + check;\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::to_string(passes / 2) + " 499500 \n"); // printed lines end with a space
    if (kSanitized) return;
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 160L * 1024) << "peak resident set in KiB";
}

} // namespace

namespace {

// Runs the runner with these arguments, its output thrown away; its own peak resident set in KiB
// (wait4 reports the child's, whatever other children this test program has run), or -1 when it did
// not end with exit status `status`.
long PeakKiB(const std::vector<std::string>& arguments, int status) {
    std::vector<std::string> words{MORB_RUN_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(MORB_RUN_PATH, argv.data());
        _exit(127);
    }
    if (child < 0) return -1;
    int ended = 0;
    rusage usage{};
    if (wait4(child, &ended, 0, &usage) != child || !WIFEXITED(ended) || WEXITSTATUS(ended) != status) return -1;
    return usage.ru_maxrss;
}

} // namespace

// Each step ends with a step of the collector, as each frame of the game does: a thousand steps that
// each drop a thousand objects need no more memory than ten such steps, and what the program keeps
// stays. Without the collector's steps the objects of every step stay until the run ends (some 300 MB
// here).
TEST_F(Runner, StepsCollectWhatEachStepDrops) {
    const std::string path = Write("steps.morb",
                                   "class P { init(a) { this.a = a; } }\n"
                                   "var kept = P(0);\n"
                                   "fun update() { for (var i = 0; i < 1000; i = i + 1) { var p = P(i); } }\n"
                                   "fun draw() { kept.a = kept.a + 1; if (kept.a % 100 == 0) print kept.a; }\n");
    const ProgramOutcome o = Run("--steps 300 '" + path + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "100 \n200 \n300 \n");
    if (kSanitized) return;
    const long few = PeakKiB({"--steps", "10", path}, 0);
    const long many = PeakKiB({"--steps", "1000", path}, 0);
    ASSERT_GT(few, 0);
    ASSERT_GT(many, 0);
    EXPECT_LT(many, few + 32 * 1024) << "peak resident set in KiB, against " << few << " for 10 steps";
}

// A program nested 100,000 levels deep is refused within little memory: in parentheses at the nesting
// limit of 200 levels, in brackets (which no expression of the language uses) at the first one, and in
// braces at the limit, whose report the blocks' own reports after it push out of the list.
TEST_F(Runner, AHundredThousandNestedLevelsAreRefusedInLittleMemory) {
    constexpr int kLevels = 100000;
    const struct {
        const char* what;
        std::string source;
        const char* error; // the start of the first record written
    } cases[] = {
        {"parentheses", "print " + std::string(kLevels, '(') + "1" + std::string(kLevels, ')') + ";",
         "[1][206] Error at Compiler: Error at '(': Can't nest deeper than 200 levels."},
        {"brackets", "print " + std::string(kLevels, '[') + "1" + std::string(kLevels, ']') + ";",
         "[1][7] Error at Compiler: Error at '[': Expect expression."},
        {"braces", std::string(kLevels, '{') + std::string(kLevels, '}'), "["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines of 4000 bytes: a program file's lines hold at most 4096.
        std::string text;
        for (size_t i = 0; i < c.source.size(); i += 4000) text += c.source.substr(i, 4000) + "\n";
        const std::string path = Write("nested.morb", text);
        const ProgramOutcome o = Run("'" + path + "'");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.substr(0, std::strlen(c.error)), c.error) << o.err.substr(0, 200);
        if (kSanitized) continue;
        const long peak = PeakKiB({path}, 1);
        ASSERT_GT(peak, 0);
        EXPECT_LT(peak, 100L * 1024) << "peak resident set in KiB";
    }
}
