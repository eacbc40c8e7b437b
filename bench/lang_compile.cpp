// Compiling programs of many shapes as the runner compiles a program file: its lines scanned and
// compiled as one page. Time and memory grow linearly with the program's size; at 1 MiB (the runner's
// size limit) a compile takes well under 2 s and 200 MB.
//
// Each compile runs in a child process of its own, so that its peak memory is its own. Counters:
// seconds, the compile's wall time (also the benchmark's manual time); peak_MB, the child's peak
// resident size (the started game included); growth_MB, how far the compile raised it above the
// resident size the child began with; compiled, 1 when the compile gave a function (0: the program has
// errors, or its code passed the compiler's limit, as the last shapes do at 1 MiB). Arguments: the
// shape, and the program's size in KiB (256 and 1024, to show the growth).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/library/variable_builtins.h"
#include "game/lang/compiler.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "tests/support/morb_game.h"

namespace {

DummyConsole g_silent;

bool StartGame() {
    static const bool started = [] {
        DebugConsole = &g_silent;
        ErrorConsole = &g_silent;
        // No collector thread: the compiles run in forked children.
        GCMultithreaded = false;
        return MorbGame_Start(nullptr);
    }();
    return started;
}

// A program of at most `bytes` bytes: `unit(i)` repeated for i = 0, 1, ... between `head` and `tail`.
std::string Fill(size_t bytes, const std::function<std::string(size_t)>& unit, const std::string& head = "",
                 const std::string& tail = "") {
    std::string text = head;
    for (size_t i = 0;; ++i) {
        const std::string u = unit(i);
        if (text.size() + u.size() + tail.size() > bytes) break;
        text += u;
    }
    return text + tail;
}

std::string Repeat(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// The shapes. Each line stays within the runner's line limit, except the one long line.
std::string Shape(int shape, size_t bytes) {
    const auto n = [](size_t i) { return std::to_string(i); };
    switch (shape) {
    case 0: return Fill(bytes, [](size_t) { return "1;\n"; });
    case 1: return Fill(bytes, [](size_t) { return "1;"; }) + "\n";
    case 2: return Fill(bytes, [&](size_t i) { return "function f" + n(i) + "(a, b) { return a + b; }\n"; });
    case 3: // blocks and parentheses close to the nesting limit
        return Fill(bytes, [](size_t) { return Repeat("{", 150) + "var x = " + Repeat("(", 40) + "1" + Repeat(")", 40) + ";" + Repeat("}", 150) + "\n"; });
    case 4: return Fill(bytes, [&](size_t i) { return "print \"string constant number " + n(i) + "\";\n"; });
    case 5: return Fill(bytes, [&](size_t i) { return "var g" + n(i) + " = " + n(i) + ";\n"; });
    case 6: // locals of one block, each read by the next
        return Fill(bytes, [&](size_t i) { return "var a" + n(i + 1) + " = a" + n(i) + ";\n"; }, "{\nvar a0 = 0;\n", "}\n");
    case 7: return Fill(bytes, [&](size_t i) { return "class C" + n(i) + " { init() { this.x = " + n(i) + "; } get() { return this.x; } }\n"; });
    case 8: { // a function reading many locals of the block around it
        std::string head = "{\n";
        for (size_t i = 0; i < bytes / 64; ++i) head += "var a" + n(i) + " = " + n(i) + ";\n";
        head += "function f() {\nvar s = 0;\n";
        const size_t locals = bytes / 64;
        return Fill(bytes, [&](size_t i) { return "s = s + a" + n(i % locals) + ";\n"; }, head, "return s;\n}\n}\n");
    }
    case 9: return Fill(bytes, [](size_t) { return ";"; }) + "\n"; // one error per character
    case 10: return Fill(bytes, [](size_t) { return "fun f(){}\n"; });
    case 11: return Fill(bytes, [](size_t) { return "a.b++;\n"; }, "class A {} var a = A(); a.b = 0;\n");
    case 12: // breaks inside switches nested deep: each break drops every switch's subject
        return Fill(bytes, [](size_t) { return "break;\n"; }, "while (true) {\n" + Repeat("switch (1) { case 1:\n", 150),
                    Repeat("}\n", 151));
    case 13: // breaks out of a loop whose body has many locals: each break drops them all
        return Fill(bytes, [&](size_t i) { return i < 4000 ? "var a" + n(i) + " = 0;\n" : "break;\n"; },
                    "while (true) {\n", "}\n");
    default: return {};
    }
}

const char* const kShapeNames[] = {"lines of 1;", "one long line", "functions", "deep nesting", "strings",
                                   "globals", "locals", "classes", "upvalues", "errors",
                                   "tiny functions", "increments", "breaks in switches", "breaks past locals"};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Measure {
    double seconds = 0;
    double peakMB = 0;
    double growthMB = 0;
    bool compiled = false;
};

// Compiles the program in a child process and reports what it took.
bool CompileInChild(const std::vector<std::string>& lines, Measure* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        Measure m;
        const long before = ResidentKiB();
        PLObjectBase* global = Variable_GetGlobalObject();
        ScriptValue compiler;
        const ScriptValue id(lang::f_Compiler.id);
        RValue* args[] = {const_cast<RValue*>(&id.Raw())};
        const auto start = std::chrono::steady_clock::now();
        Builtin_CallByIndex(global, global, compiler.Raw(), 1, lang::f_new.id, args);
        const ScriptValue function = lang::Compiler_CompileLines(compiler, lines);
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        m.peakMB = static_cast<double>(usage.ru_maxrss) / 1024;
        m.growthMB = static_cast<double>(usage.ru_maxrss - before) / 1024;
        m.compiled = function.Kind() == VALUE_OBJECT;
        const bool written = write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    const bool read = ::read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Compile(benchmark::State& state) {
    if (!StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    const int shape = static_cast<int>(state.range(0));
    const std::string text = Shape(shape, static_cast<size_t>(state.range(1)) * 1024);
    const std::vector<std::string> lines = LinesOf(text);
    state.SetLabel(kShapeNames[shape]);
    Measure m;
    for (auto _ : state) {
        if (!CompileInChild(lines, &m)) {
            state.SkipWithError("the compile did not finish");
            return;
        }
        state.SetIterationTime(m.seconds);
    }
    state.counters["seconds"] = m.seconds;
    state.counters["peak_MB"] = m.peakMB;
    state.counters["growth_MB"] = m.growthMB;
    state.counters["compiled"] = m.compiled ? 1 : 0;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Compile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 13, 1), {256, 1024}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
