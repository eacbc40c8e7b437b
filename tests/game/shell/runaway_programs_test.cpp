// Runaway programs in the whole game, run through its main on a clock that only the frame waits move,
// with input playback: each program is put on the clipboard and imported with Ctrl+O in the IDE, run
// with F5 for 600 frames and left with Escape. For each the game stays in the run room the whole time
// (no crash, no way out but the player's), comes back to the IDE with the program as it was imported,
// and gives back what the run made.
//
// "No less than 30 frames a second" is a time; these tests measure the work of a frame instead, as
// counts that do not depend on the machine:
//   - the runtime error reports of each frame: exactly as many as the program's errors in it ask for
//     (15 for a trace thousands of frames deep: its 10 innermost and 5 outermost frames), each a few
//     KB at most (the quadratic report made millions of trace lines every frame);
//   - the code points text drawing lays out in a frame (a 10 MB string or the text of 2^30 array items
//     is drawn as far as the screen shows it);
//   - for the program kept above the data budget, the two reports of each frame (update and draw end
//     before their first instruction), and its data, which no longer grows;
//   - the bytes the game writes to its consoles (standard output and the debug output), at most what
//     the runtime error output limit lets through in the 10 seconds of clock the 600 frames take;
//   - the resident memory, at most 64 MB above what it was before the run (not under AddressSanitizer,
//     whose allocator keeps freed memory), and the program's data after the run back near its level
//     before it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "engine/platform/clipboard.h"
#include "engine/render/text.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/program_limits.h"
#include "tests/game/shell/shell_game.h"
#include "tests/support/sanitizer.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;

constexpr int kKeyO = 79;
constexpr int kFrames = 600;
constexpr int kRunRoom = 1, kIdeRoom = 2;

// Counts the bytes written to it (from any thread).
class CountingConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (n > 0) bytes += n;
    }
    std::atomic<int64_t> bytes{0};
};

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The program as the clipboard exchange holds it: one page of lines, as JSON.
std::string ExchangeText(const std::vector<std::string>& lines) {
    std::string out = "[[";
    for (size_t i = 0; i < lines.size(); ++i) {
        out += i ? ",\"" : "\"";
        for (const char c : lines[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += "\"";
    }
    return out + "]]";
}

// The pages of the program the editor holds.
std::vector<std::vector<std::string>> SourcePages() {
    std::vector<std::vector<std::string>> pages;
    const ScriptValue source = ShellGame::Global(editor::v_gSOURCE_TEXT_ARRAY);
    const RefDynamicArrayOfRValue* all = RValue_GetArray(&source.Raw());
    for (int32_t p = 0; all && p < all->length; ++p) {
        pages.emplace_back();
        const RefDynamicArrayOfRValue* page = RValue_GetArray(&all->items[p]);
        for (int32_t l = 0; page && l < page->length; ++l) {
            const ScriptValue line = ScriptValue::Copy(page->items[l]);
            pages.back().push_back(line.Text() ? line.Text() : "<not a string>");
        }
    }
    return pages;
}

struct RunawayCase {
    const char* name;
    std::vector<std::string> lines;
    int reportsPerFrame;     // runtime error records every frame makes (after the first few)
    const char* report;      // the error they report ("" for none)
    bool overBudget = false; // runs with the data budget lowered to a little above the game's own data
};

std::string Name(const ::testing::TestParamInfo<RunawayCase>& info) { return info.param.name; }

const std::string kLongName(1000, 'f');

const RunawayCase kCases[] = {
    {"RecursionInUpdate", {"fun r(n) { return r(n + 1); }", "fun update() { r(0); }", "fun draw() {}"}, 15,
     "Stack overflow."},
    {"RecursionInDraw", {"fun r(n) { return r(n + 1); }", "fun update() {}", "fun draw() { r(0); }"}, 15,
     "Stack overflow."},
    {"RecursionInAMethodCalledFromDraw",
     {"class A { m(n) { return this.m(n + 1); } }", "var a = A();", "fun update() {}", "fun draw() { a.m(0); }"},
     15, "Stack overflow."},
    {"RecursionWithAThousandCharacterName",
     {"fun " + kLongName + "(n) {", "return " + kLongName + "(n + 1);", "}", "fun update() { " + kLongName + "(0); }",
      "fun draw() {}"},
     15, "Stack overflow."},
    {"ADeepErrorEveryFrame",
     {"fun d(n) { if (n == 0) return -\"a\"; return d(n - 1); }", "fun update() { d(4000); }", "fun draw() {}"}, 15,
     "Operands must be numbers."},
    {"AHundredThousandKeptObjectsAFrame",
     {"class O {}", "var kept = array(0);",
      "fun update() { for (var i = 0; i < 100000; i = i + 1) push(kept, O()); }", "fun draw() {}"},
     2, "", true},
    {"TextOfASharedNestedArray",
     {"var a = array(0);", "for (var i = 0; i < 30; i = i + 1) { var b = array(0); push(b, a); push(b, a); a = b; }",
      "fun update() {}", "fun draw() { text(0, 0, 7, a); }"},
     0, ""},
    {"TextOfATenMegabyteString",
     {"var s = \"0123456789\";", "for (var i = 0; i < 20; i = i + 1) s = s + s;", "fun update() {}",
      "fun draw() { text(0, 0, 7, s); text(0, 60, 7, s); }"},
     0, ""},
};

class RunawayPrograms : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayPrograms, TheGameStaysInTheRunRoomAtLittleCostAndGetsTheProgramBack) {
    const RunawayCase& c = GetParam();
    const std::vector<std::vector<std::string>> program = {c.lines};
    // Rows 3-4 import, row 7 starts the run (F5 acts when pressed); Escape, kFrames rows later, acts
    // when let go.
    Input input;
    input.Idle(3).Tap(kKeyO, {shelltest::kKeyCtrl}).Idle(2).Tap(shelltest::kKeyF5).Idle(kFrames);
    input.Tap(shelltest::kKeyEscape).Idle(30);
    const int startWait = 8;

    CountingConsole counting;
    tagIConsole* const savedError = ErrorConsole;
    tagIConsole* const savedDebug = DebugConsole;
    ErrorConsole = &counting;
    DebugConsole = &counting;

    std::vector<std::vector<std::string>> imported, after;
    std::vector<int> rooms;
    long residentBefore = 0, residentMost = 0;
    int64_t dataBefore = 0, dataAtFrame100 = 0, dataLate = 0, dataAtEnd = 0, laidOut = 0;
    int32_t objectsAtFrame100 = 0, objectsLate = 0;
    int runFrames = 0, firstFailure = -1;
    std::vector<std::string> reports, wrongReports;
    std::vector<int> reportCounts;
    const PLObjectBase* lastRecord = nullptr; // compared by address only
    size_t longestReport = 0;
    int64_t mostLaidOut = 0;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        const int room = g.Room();
        rooms.push_back(room);
        if (wait == 1) Clipboard_SetText(ExchangeText(c.lines).c_str());
        if (wait == startWait) {
            imported = SourcePages();
            residentBefore = ResidentKiB();
            dataBefore = lang::ProgramDataBytes();
            if (c.overBudget) lang::SetProgramDataBudget(dataBefore + (int64_t(16) << 20));
            laidOut = Text_LaidOutCodePoints();
        }
        if (wait > startWait) residentMost = std::max(residentMost, ResidentKiB());
        if (room == kRunRoom) {
            ++runFrames;
            // The records the frame just run added: those after the last one seen at the wait before.
            const ScriptValue list = g.Global(lang::v_CODE_ERROR_ARRAY_LIST);
            const RefDynamicArrayOfRValue* records = RValue_GetArray(&list.Raw());
            const int32_t length = records ? records->length : 0;
            int32_t first = 0;
            for (int32_t i = length - 1; i >= 0; --i)
                if (records->items[i].obj == lastRecord) {
                    first = i + 1;
                    break;
                }
            for (int32_t i = first; i < length; ++i) {
                const ScriptValue record = ScriptValue::Copy(records->items[i]);
                const ScriptValue message = ScriptEntry::Field(record, lang::v_message);
                const ScriptValue shortText = ScriptEntry::Field(record, lang::v_short);
                const std::string text = shortText.Text() ? shortText.Text() : "";
                longestReport = std::max(longestReport, message.Text() ? std::strlen(message.Text()) : 0);
                if (reports.size() < 4) reports.push_back(text);
                if (text.find(c.overBudget ? "uses too much memory" : c.report) == std::string::npos)
                    wrongReports.push_back(text.substr(0, 100));
            }
            const int count = length - first;
            if (length > 0) lastRecord = records->items[length - 1].obj;
            if (count > 0 && firstFailure < 0) firstFailure = runFrames;
            reportCounts.push_back(count);
            const int64_t now = Text_LaidOutCodePoints();
            if (runFrames > 2) mostLaidOut = std::max(mostLaidOut, now - laidOut);
            laidOut = now;
            // What the collector has not reached or its thread has not freed yet counts as data, and how
            // far they lag depends on the load of the machine: the measures follow a collection of every
            // generation the game collects while it plays, and the freeing of what it found.
            if (runFrames == 100 || runFrames == kFrames - 50) {
                GC_CollectGenerations(3);
                GC_RunDecrefList();
                (runFrames == 100 ? dataAtFrame100 : dataLate) = lang::ProgramDataBytes();
                (runFrames == 100 ? objectsAtFrame100 : objectsLate) = GCObjectTable::LiveCount();
            }
        }
        dataAtEnd = lang::ProgramDataBytes();
        after = SourcePages();
        return true;
    }, static_cast<int>(input.Rows().size()) + 2);
    ErrorConsole = savedError;
    DebugConsole = savedDebug;
    lang::SetProgramDataBudget(0);

    ASSERT_EQ(imported, program) << "the import did not take the program";
    // In the run room from the frame after F5 to Escape, and then back in the IDE with the program.
    ASSERT_GT(rooms.size(), static_cast<size_t>(startWait + kFrames));
    for (int wait = startWait + 2; wait <= startWait + kFrames; ++wait)
        ASSERT_EQ(rooms[static_cast<size_t>(wait - 1)], kRunRoom) << "wait " << wait;
    EXPECT_GE(runFrames, kFrames);
    EXPECT_EQ(rooms.back(), kIdeRoom);
    EXPECT_EQ(after, program);

    // The frame's work.
    EXPECT_TRUE(wrongReports.empty()) << wrongReports.front();
    if (c.reportsPerFrame > 0) {
        ASSERT_GT(firstFailure, 0);
        ASSERT_LE(firstFailure, 60) << "no report in the first second";
        for (size_t frame = static_cast<size_t>(firstFailure) + 1; frame < reportCounts.size(); ++frame)
            ASSERT_EQ(reportCounts[frame], c.reportsPerFrame) << "frame " << frame;
    } else {
        EXPECT_EQ(firstFailure, -1) << reports.front();
    }
    EXPECT_LE(longestReport, 20u << 10);
    EXPECT_LE(mostLaidOut, 1024);
    // The program's data does not grow from frame to frame (kept above the budget, it stops growing).
    EXPECT_LE(objectsLate - objectsAtFrame100, 16);
    EXPECT_LE(dataLate - dataAtFrame100, int64_t(1) << 20);
    EXPECT_LE(counting.bytes.load(), 48 << 10) << "bytes written in " << kFrames << " frames";

    // Memory.
    EXPECT_LE(dataAtEnd, dataBefore + (int64_t(8) << 20)) << "the program's data after the run";
    if (!testsupport::kAddressSanitizer) {
        EXPECT_LE(residentMost - residentBefore, 64L << 10) << "resident KiB above the " << residentBefore
                                                             << " before the run";
    }
}

INSTANTIATE_TEST_SUITE_P(Shell, RunawayPrograms, ::testing::ValuesIn(kCases), Name);

} // namespace
