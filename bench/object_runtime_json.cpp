// JSON.parse and JSON.stringify of the object runtime on a 1 MB document against the engine's own
// json_parse and json_stringify on the same document (MB/s each). Prints the ratio of each pair's times
// at the end (above 1: the object runtime is slower; the target is at most 1.5).
//
// What each parse makes is left to the collector, which runs outside the timed part of every tenth
// iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/object_runtime_bench.h"
#include "bench/support/ratio_reporter.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/library/json_builtins.h"
#include "engine/library/json_runtime_object.h"

namespace {

constexpr size_t kDocumentBytes = 1 << 20;

// An array of records: numbers, strings, booleans, a nested object and a short array in each.
std::string MakeDocument() {
    std::string text = "[";
    for (int i = 0; text.size() < kDocumentBytes - 200; ++i) {
        char record[256];
        std::snprintf(record, sizeof record,
                      "%s{\"id\":%d,\"name\":\"player %d\",\"score\":%d.5,\"alive\":%s,"
                      "\"pos\":{\"x\":%d.25,\"y\":-%d},\"tags\":[\"red\",\"blue\",%d]}",
                      i ? "," : "", i, i, i * 7, i % 3 ? "true" : "false", i % 640, i % 480, i % 10);
        text += record;
    }
    return text + "]";
}

const std::string& Document() {
    static const std::string document = MakeDocument();
    return document;
}

// The object runtime on with its standard objects, on a global object of its own.
struct StringValue {
    RValue v;
    explicit StringValue(const std::string& text) {
        RValue_SetUndefinedRaw(&v);
        RValue_SetString(&v, text.c_str());
    }
    ~StringValue() { v.Free(); }
};

void MarkHeld(void* held) {
    GC_QueueValue(static_cast<RValue*>(held));
}

using Native = void (*)(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*);

void Parse(benchmark::State& state, Native parse) {
    bench::StartObjectRuntime();
    StringValue text(Document());
    RValue result = RValue_MakeUndefined();
    int64_t n = 0;
    for (auto _ : state) {
        parse(result, nullptr, nullptr, 1, &text.v);
        benchmark::DoNotOptimize(result.obj);
        RValue_FreeToUndefined(&result);
        if (++n % 10 == 0) {
            state.PauseTiming();
            bench::CollectNow();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}

void Stringify(benchmark::State& state, Native parse, Native stringify) {
    bench::StartObjectRuntime();
    StringValue text(Document());
    RValue value = RValue_MakeUndefined();
    parse(value, nullptr, nullptr, 1, &text.v);
    GC_AddRootHook(MarkHeld, &value);
    RValue result = RValue_MakeUndefined();
    size_t bytes = 0;
    for (auto _ : state) {
        stringify(result, nullptr, nullptr, 1, &value);
        bytes = std::char_traits<char>::length(RValue_GetCString(&result));
        RValue_FreeToUndefined(&result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    GC_RemoveRootHook(MarkHeld, &value);
    RValue_FreeToUndefined(&value);
}

void Parse_ObjectRuntime(benchmark::State& state) {
    Parse(state, JS_JsonParse);
}
void Parse_Engine(benchmark::State& state) {
    Parse(state, F_JsonParse);
}
void Stringify_ObjectRuntime(benchmark::State& state) {
    Stringify(state, JS_JsonParse, JS_JsonStringify);
}
void Stringify_Engine(benchmark::State& state) {
    Stringify(state, F_JsonParse, F_JsonStringify);
}

} // namespace

BENCHMARK(Parse_ObjectRuntime)->Name("JsonParse/object-runtime")->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_Engine)->Name("JsonParse/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Stringify_ObjectRuntime)->Name("JsonStringify/object-runtime")->Unit(benchmark::kMillisecond);
BENCHMARK(Stringify_Engine)->Name("JsonStringify/engine")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("JsonParse/object-runtime", "JsonParse/engine", "JSON.parse / json_parse");
    reporter.PrintRatio("JsonStringify/object-runtime", "JsonStringify/engine",
                        "JSON.stringify / json_stringify");
    benchmark::Shutdown();
    return 0;
}
