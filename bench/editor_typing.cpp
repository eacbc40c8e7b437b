// The code editor while the player types: 1,000 characters typed (key down, key up) into the middle of a
// 2,000-line page of a program, statements of about 30 characters each ended with Enter; each step is
// the editor's whole Update (auto-repeat, the key commands, Enter splitting the line, inserting the
// character, the rescans of the caret's line, scrolling). "per_step" is the editor's time per step; it
// must stay well under a millisecond so that typing never drops a frame at 60 steps a second. The
// frame's input update and the collector's pass run between the timed Updates, outside the timing.
// For comparison: the same characters typed without Enter onto one line that grows to 1,000
// characters, and the step on which the background syntax check compiles the whole 2,000-line page,
// which the editor runs at most once per pause.
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "bench/support/editor_bench.h"
#include "engine/core/gc.h"

namespace {

constexpr int kLines = 2000;
constexpr int kTyped = 1000;
constexpr int kRow = kLines / 2 + 2; // a statement line inside a function

// A program of kLines lines in the game's language: functions with a few statements, comments and blank
// lines between them.
std::vector<std::string> ProgramLines() {
    const std::vector<std::string> block = {
        "// Moves the player and keeps it on the screen",
        "fn move(dx, dy) {",
        "    var x = px + dx * speed;",
        "    if (x < 0 or x > 120) { x = clamp(x); }",
        "    print \"moved \" + x;",
        "    return x;",
        "}",
        "",
    };
    std::vector<std::string> lines;
    while (static_cast<int>(lines.size()) < kLines)
        lines.push_back(block[lines.size() % block.size()]);
    return lines;
}

// What the player types: statements of about 30 characters, each ended with Enter, or (for the
// comparison) the same statements without Enter, all on the caret's line.
std::string TypedText(bool enter) {
    const std::string piece = std::string("var score = lives * 10 + 3;") + (enter ? "\n" : " ");
    std::string text;
    while (static_cast<int>(text.size()) < kTyped)
        text += piece;
    text.resize(kTyped);
    return text;
}

// The page after typing `text` at column `x` of row `row`: the line split at every line feed.
std::vector<std::string> Typed(std::vector<std::string> lines, int row, size_t x, const std::string& text) {
    const std::string line = lines[static_cast<size_t>(row)];
    const std::string joined = line.substr(0, x) + text + line.substr(x);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at = joined.find('\n'); at != std::string::npos; at = joined.find('\n', start)) {
        pieces.push_back(joined.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(joined.substr(start));
    lines.erase(lines.begin() + row);
    lines.insert(lines.begin() + row, pieces.begin(), pieces.end());
    return lines;
}

std::vector<std::string> PageLines() {
    std::vector<std::string> out;
    const ScriptValue page =
        ScriptValue::Copy(*RValue_ArrayIndex(&ScriptEntry::Global(editor::v_gSOURCE_TEXT_ARRAY).Raw(), 0));
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&page.Raw());
    for (int32_t i = 0; a && i < a->length; ++i) {
        const ScriptValue line = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&page.Raw()), i));
        out.push_back(line.Text() ? line.Text() : "");
    }
    return out;
}

double TimedUpdate(PLObjectBase* editor) {
    const auto start = std::chrono::steady_clock::now();
    editorbench::CallEditorMethod(editor, editor::v_Update);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration puts the page back and types the text, one character in two steps: the character's
// key goes down with it, then comes up (a key coming up on the step of the next press would end the
// auto-repeat's key there and keep Enter from acting).
void TypeIntoPage(benchmark::State& state, bool enter) {
    std::string error;
    PLObjectBase* editor = editorbench::StartEditor(&error);
    if (!editor) {
        state.SkipWithError(error.c_str());
        return;
    }
    GCMultithreaded = false;
    constexpr size_t kColumn = 4;
    const std::vector<std::string> lines = ProgramLines();
    const std::string text = TypedText(enter);
    int64_t steps = 0;
    // A game script's runtime error ends the benchmark with its message.
    try {
        for (auto _ : state) {
            editorbench::SetPage(editor, 0, lines, kColumn, kRow);
            double seconds = 0;
            for (const char c : text) {
                const int key = c == '\n' ? 13 : editorbench::KeyOf(c);
                editorbench::KeyboardStep(key, -1, c == '\n' ? 13u : static_cast<unsigned char>(c));
                seconds += TimedUpdate(editor);
                GC_CollectGenerations(-1);
                editorbench::KeyboardStep(-1, key, 0);
                seconds += TimedUpdate(editor);
                GC_CollectGenerations(-1);
            }
            steps += 2 * kTyped;
            state.SetIterationTime(seconds);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (PageLines() != Typed(lines, kRow, kColumn, text))
        state.SkipWithError("the typed text did not reach the page");
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EditorTypingStep(benchmark::State& state) {
    TypeIntoPage(state, true);
}
BENCHMARK(BM_EditorTypingStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same characters without Enter: the caret's line grows to 1,000 characters, and every step
// rescans it whole.
void BM_EditorTypingOneLineStep(benchmark::State& state) {
    TypeIntoPage(state, false);
}
BENCHMARK(BM_EditorTypingOneLineStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The step on which the syntax check compiles the 2,000-line page: no key down, the pause complete.
void BM_EditorSyntaxCheckStep(benchmark::State& state) {
    std::string error;
    PLObjectBase* editor = editorbench::StartEditor(&error);
    if (!editor) {
        state.SkipWithError(error.c_str());
        return;
    }
    GCMultithreaded = false;
    editorbench::SetPage(editor, 0, ProgramLines(), 0, kRow);
    const ScriptValue wait = ScriptEntry::Get(editor, editor::v_syntaxCheckWait.id);
    for (auto _ : state) {
        ScriptEntry::Set(editor, editor::v_syntaxCheck.id, wait.Real() - 1);
        editorbench::KeyboardStep(-1, -1, 0);
        state.SetIterationTime(TimedUpdate(editor));
        GC_CollectGenerations(-1);
    }
}
BENCHMARK(BM_EditorSyntaxCheckStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
