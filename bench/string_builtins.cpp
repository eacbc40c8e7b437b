// The string built-ins on 1 MB texts against the same work in plain std::string code: string_replace_all,
// string_pos and concatenation (script `a + b` on two string values); then string_pos and `a + b` on
// short texts. Prints the ratio of each pair's times at the end (above 1: the built-in is slower).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "bench/support/bench_text.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_operators.h"
#include "engine/library/string_builtins.h"

namespace {

// Built on the first call and shared from then on. The large-text benchmarks call it before their
// timed loops, so making the megabyte is never measured.
const std::string& Text() {
    static const std::string text = bench::MegabyteOfText();
    return text;
}

// A string value released when it goes.
struct StringValue {
    RValue v;
    explicit StringValue(const std::string& text) {
        // The value is made undefined before the string is stored, the same order the argument
        // arrays below keep.
        RValue_SetUndefinedRaw(&v);
        RValue_SetString(&v, text.c_str());
    }
    ~StringValue() { v.Free(); }
};

// The arguments are made once outside the loop, so only the call and the release of its result are
// timed. The text is 19,065 whole lines of 55 bytes plus one byte, with one "fox" in each line;
// every match adds 3 bytes, so the result is 57,195 bytes longer than the input.
void ReplaceAll_Builtin(benchmark::State& state) {
    RValue args[3];
    for (RValue& a : args) RValue_SetUndefinedRaw(&a);
    RValue_SetString(&args[0], Text().c_str());
    RValue_SetString(&args[1], "fox");
    RValue_SetString(&args[2], "kitten");
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        F_StringReplaceAll(result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.str);
        // Released on every pass, so each call starts from an undefined result and the megabyte
        // strings do not pile up.
        RValue_FreeToUndefined(&result);
    }
    for (RValue& a : args) a.Free();
    // The rate counts bytes of input, not the longer output, in both halves of the pair.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

void ReplaceAll_StdString(benchmark::State& state) {
    const std::string& text = Text();
    const std::string needle = "fox";
    const std::string replacement = "kitten";
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size());
        size_t from = 0;
        // The search resumes behind the match, so replaced text is never searched again. The first
        // "fox" is at 16, which copies 16 bytes and sets from to 19; the next is at 71, which
        // copies the 52 bytes between them.
        for (size_t at; (at = text.find(needle, from)) != std::string::npos; from = at + needle.size()) {
            out.append(text, from, at - from);
            out += replacement;
        }
        // Copies what follows the last match, or the whole text when nothing matched.
        out.append(text, from, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

// The needle occurs only at the very end: the whole text is searched.
const char kTail[] = "needle at the end";

void Pos_Builtin(benchmark::State& state) {
    RValue args[2];
    for (RValue& a : args) RValue_SetUndefinedRaw(&a);
    // The needle comes first here and the searched text second, while string_replace_all takes the
    // text first.
    RValue_SetString(&args[0], kTail);
    // The joined string is a temporary that dies with this statement, so its pointer is good only
    // for this call.
    RValue_SetString(&args[1], (Text() + kTail).c_str());
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        F_StringPos(result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result.real);
    }
    for (RValue& a : args) a.Free();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

void Pos_StdString(benchmark::State& state) {
    const std::string text = Text() + kTail;
    const std::string needle = kTail;
    for (auto _ : state) {
        size_t at = text.find(needle);
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

// Two 512 KB halves joined into a new 1 MB string.
void Concat_Builtin(benchmark::State& state) {
    const std::string& text = Text();
    // The cut at byte 524,288 falls 28 bytes into a line, inside "over", so it splits no
    // multi-byte character. Another text size or line could move it into one.
    StringValue a(text.substr(0, bench::kTextBytes / 2));
    StringValue b(text.substr(bench::kTextBytes / 2));
    for (auto _ : state) {
        RValue sum;
        RValue_Add(&sum, &a.v, &b.v);
        benchmark::DoNotOptimize(sum.str);
        // Each pass makes a new joined string, so it is released inside the loop; the std::string
        // version pays for its release there too, when sum leaves scope.
        sum.Free();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

void Concat_StdString(benchmark::State& state) {
    const std::string& text = Text();
    const std::string a = text.substr(0, bench::kTextBytes / 2);
    const std::string b = text.substr(bench::kTextBytes / 2);
    for (auto _ : state) {
        std::string sum = a + b;
        benchmark::DoNotOptimize(sum.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

// Short texts, as scripts mostly handle them: a 44-character line searched for a word near its end,
// and two 30-character texts joined (script `a + b`).
const char kShortText[] = "score: 1200 lives: 3 level: caf\xC3\xA9 needle 7";
// The two-byte é stands before this word, so it starts at byte 34 but at character 33, both
// counted from zero. The std::string search counts bytes.
const char kShortNeedle[] = "needle";

void PosShort_Builtin(benchmark::State& state) {
    RValue args[2];
    for (RValue& a : args) RValue_SetUndefinedRaw(&a);
    RValue_SetString(&args[0], kShortNeedle);
    RValue_SetString(&args[1], kShortText);
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        F_StringPos(result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result.real);
    }
    for (RValue& a : args) a.Free();
}

void PosShort_StdString(benchmark::State& state) {
    const std::string text = kShortText;
    const std::string needle = kShortNeedle;
    for (auto _ : state) {
        // Makes the compiler assume the text may have changed, so it cannot search once and reuse
        // the position on every pass.
        benchmark::DoNotOptimize(text.data());
        size_t at = text.find(needle);
        benchmark::DoNotOptimize(at);
    }
}

// The two texts join to 59 bytes, too long for the in-object buffer of the common std::string
// implementations, so the plain version has to allocate as well.
const char kJoinLeft[] = "player_name_prefix_0123456789_";
const char kJoinRight[] = "_score_suffix_text_9876543210";

void JoinShort_Builtin(benchmark::State& state) {
    StringValue a(kJoinLeft);
    StringValue b(kJoinRight);
    for (auto _ : state) {
        RValue sum;
        RValue_Add(&sum, &a.v, &b.v);
        benchmark::DoNotOptimize(sum.str);
        sum.Free();
    }
}

void JoinShort_StdString(benchmark::State& state) {
    const std::string a = kJoinLeft;
    const std::string b = kJoinRight;
    for (auto _ : state) {
        std::string sum = a + b;
        benchmark::DoNotOptimize(sum.data());
    }
}

// main builds these names again from the part before the slash to look up each pair, so a renamed
// or added pair must be changed there too.
BENCHMARK(ReplaceAll_Builtin)->Name("ReplaceAll/builtin");
BENCHMARK(ReplaceAll_StdString)->Name("ReplaceAll/std::string");
BENCHMARK(Pos_Builtin)->Name("Pos/builtin");
BENCHMARK(Pos_StdString)->Name("Pos/std::string");
BENCHMARK(Concat_Builtin)->Name("Concat/builtin");
BENCHMARK(Concat_StdString)->Name("Concat/std::string");
BENCHMARK(PosShort_Builtin)->Name("PosShort/builtin");
BENCHMARK(PosShort_StdString)->Name("PosShort/std::string");
BENCHMARK(JoinShort_Builtin)->Name("JoinShort/builtin");
BENCHMARK(JoinShort_StdString)->Name("JoinShort/std::string");

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter receives the results during the run and is asked for the ratios afterwards, so
    // it has to outlive the run.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"ReplaceAll", "Pos", "Concat", "PosShort", "JoinShort"}) {
        reporter.PrintRatio(std::string(kind) + "/builtin", std::string(kind) + "/std::string",
                            (std::string(kind) + ", built-in / std::string").c_str());
    }
    benchmark::Shutdown();
    CallStack_Reset();
    return 0;
}
