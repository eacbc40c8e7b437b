// Programs written to exhaust or hang the game, run as the game runs them (automatic collection on)
// with the run time limit at 0.25 s (the game's own, 5 s, for the two that meet another limit first):
// how long each run takes to end, how it ended (the label), and the most data it held
// (lang::ProgramDataBytes, read at every collection's start and at the end) above what was in use
// before it (before_MB). Their arrays are locals of a function, so that what one run made is collected
// before the next. Each should end within its limit plus one call's work (collections inside the run
// are left out of the limit), its data within the budget.
//
//   CopyLoop    copy of 4,000,000 values, again and again
//   Churn       an array of 3,000,000 items made and dropped, again and again
//   SetPastEnd  a new array set at 16,000,000, again and again
//   Doubling    an array doubled by copying it onto its own end (ends at the size limit)
//   Keep        arrays of 3,000,000 items kept (ends at the data budget)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/support/lang_bench.h"
#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "game/lang/program_limits.h"
#include "game/lang/vm.h"
#include "tests/core/collector_test_scope.h"

namespace {

// The most data seen at a collection's start.
int64_t g_peak = 0;

void AtCollection(void*) {
    g_peak = std::max(g_peak, lang::ProgramDataBytes());
}

// The short text of the error list's newest record: how the run ended.
std::string LastError() {
    const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    const RefDynamicArrayOfRValue* records = RValue_GetArray(&list.Raw());
    if (!records || records->length == 0) return "";
    const ScriptValue record = ScriptValue::Copy(records->items[records->length - 1]);
    const ScriptValue text = ScriptEntry::Field(record, lang::v_short);
    // The message without the frames' trace after it: up to its last closing parenthesis.
    std::string out = text.Text() ? text.Text() : "";
    out = out.substr(0, out.find('\n'));
    const size_t close = out.rfind(')');
    return close == std::string::npos ? out : out.substr(0, close + 1);
}

void RunAdversary(benchmark::State& state, const char* source, double timeLimit = 0.25) {
    langbench::CompiledProgram program;
    if (!langbench::PrepareProgram(state, source, program)) return;
    // What exists now (the compiled program with it) stays; what a run made is collected before the
    // next, outside the timing.
    const CollectorTestScope scope;
    const bool savedEnabled = GCEnabled;
    GCEnabled = true;
    GC_AddRootHook(AtCollection, nullptr);
    int64_t above = 0;
    int64_t base = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GC_CollectAll();
        lang::VirtualMachine vm;
        vm.Init(ScriptEntry::Field(program.compiler, lang::v_globals),
                ScriptEntry::Field(program.compiler, lang::v_globalNames));
        vm.SetRunTimeLimit(timeLimit);
        const int64_t before = lang::ProgramDataBytes();
        base = std::max(base, before);
        g_peak = before;
        state.ResumeTiming();
        if (vm.Execute(program.function) != lang::kRunRuntimeError)
            state.SkipWithError("the program did not end");
        state.PauseTiming();
        g_peak = std::max(g_peak, lang::ProgramDataBytes());
        above = std::max(above, g_peak - before);
        state.SetLabel(LastError());
        state.ResumeTiming();
    }
    GC_RemoveRootHook(AtCollection, nullptr);
    GCEnabled = savedEnabled;
    state.counters["before_MB"] = static_cast<double>(base) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(above) / (1 << 20);
}

void BM_CopyLoop(benchmark::State& state) {
    RunAdversary(state, "fun f() { var a = array(4000000); var b = array(0); while (true) { copy(b, 0, a, 0, "
                        "4000000); } } f();");
}
void BM_Churn(benchmark::State& state) {
    RunAdversary(state, "while (true) { var a = array(3000000); }");
}
void BM_SetPastEnd(benchmark::State& state) {
    RunAdversary(state, "while (true) { var a = array(0); set(a, 16000000, 1); }");
}
void BM_Doubling(benchmark::State& state) {
    RunAdversary(state,
                 "fun f() { var a = array(1); while (true) { copy(a, length(a), a, 0, length(a)); } } f();",
                 lang::kRunTimeLimitSeconds);
}
void BM_Keep(benchmark::State& state) {
    RunAdversary(state, "fun f() { var keep = array(0); while (true) { push(keep, array(3000000)); } } f();",
                 lang::kRunTimeLimitSeconds);
}

BENCHMARK(BM_CopyLoop)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Churn)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPastEnd)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Doubling)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keep)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
