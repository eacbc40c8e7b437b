// The String prototype's split, replace and match on 1 MB of text (MB/s each): split at a one-byte
// string and at a pattern, replace of every occurrence of a pattern by a "$" template and of the first
// occurrence of a string, and a global match of every word.
//
// The methods run on a String object of the text, as script code calls them. What each call makes is
// left to the collector, which runs outside the timed part of every tenth iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/bench_text.h"
#include "bench/support/object_runtime_bench.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/core/script/string_prototype.h"

namespace {

// Values the benchmark keeps across collections.
std::vector<RValue*> g_held;
void MarkHeld(void*) {
    for (RValue* v : g_held) GC_QueueValue(v);
}

struct Held {
    RValue v = RValue_MakeUndefined();
    Held() { g_held.push_back(&v); }
    ~Held() {
        std::erase(g_held, &v);
        v.Free();
    }
};

void Start() {
    static bool started = false;
    if (started) return;
    bench::StartObjectRuntime();
    GC_AddRootHook(MarkHeld, nullptr);
    started = true;
}

using Native = void (*)(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*);

void StringValue(RValue* out, const char* text) {
    out->Free();
    RValue_InitString(out, text);
}

// A new RegExp in out.
void Pattern(RValue* out, const char* source, const char* flags) {
    RValue args[2];
    RValue_InitString(&args[0], source);
    RValue_InitString(&args[1], flags);
    RegExp_Construct(*out, nullptr, nullptr, 2, args);
    args[0].Free();
    args[1].Free();
}

// Runs the method on a String object of the text with the arguments the setup makes.
template <typename Setup>
void Run(benchmark::State& state, Native method, Setup setup) {
    Start();
    Held text, self, first, second;
    StringValue(&text.v, bench::MegabyteOfText().c_str());
    String_Construct(self.v, nullptr, nullptr, 1, &text.v);
    setup(&first.v, &second.v);
    RValue args[2] = {first.v, second.v};
    RValue result = RValue_MakeUndefined();
    int64_t n = 0;
    for (auto _ : state) {
        method(result, self.v.obj, self.v.obj, 2, args);
        benchmark::DoNotOptimize(result.obj);
        RValue_FreeToUndefined(&result);
        if (++n % 10 == 0) {
            state.PauseTiming();
            bench::CollectNow();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench::kTextBytes));
}

void SplitString(benchmark::State& state) {
    Run(state, String_Split, [](RValue* a, RValue*) { StringValue(a, " "); });
}
void SplitPattern(benchmark::State& state) {
    Run(state, String_Split, [](RValue* a, RValue*) { Pattern(a, "\\s+", ""); });
}
void ReplacePattern(benchmark::State& state) {
    Run(state, String_Replace, [](RValue* a, RValue* b) {
        Pattern(a, "(o)(x|g|v)", "g");
        StringValue(b, "<$2$1>");
    });
}
void ReplaceString(benchmark::State& state) {
    Run(state, String_Replace, [](RValue* a, RValue* b) {
        StringValue(a, "5\n");
        StringValue(b, "[$&]");
    });
}
void MatchPattern(benchmark::State& state) {
    Run(state, String_Match, [](RValue* a, RValue*) { Pattern(a, "[a-z]+", "g"); });
}

} // namespace

BENCHMARK(SplitString)->Name("String.split/string")->Unit(benchmark::kMillisecond);
BENCHMARK(SplitPattern)->Name("String.split/pattern")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplacePattern)->Name("String.replace/global-pattern")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceString)->Name("String.replace/string")->Unit(benchmark::kMillisecond);
BENCHMARK(MatchPattern)->Name("String.match/global-pattern")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
