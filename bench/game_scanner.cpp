// The game language's scanner on one long line: time per character should stay flat as the line
// grows (the scanner walks a table of character positions); each scan's tokens are collected between
// iterations, outside the timing. For comparison, reading every character
// of the same line with string_char_at, which walks from the start of the text each time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/string_builtins.h"
#include "engine/library/variable_builtins.h"
#include "game/game_code.h"
#include "game/lang/lang_names.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/morb_game.h"

namespace {

DummyConsole g_silent;

bool StartGame() {
    static const bool started = [] {
        DebugConsole = &g_silent;
        ErrorConsole = &g_silent;
        if (!MorbGame_Start(nullptr)) return false;
        // The tokens of each scan are collected between iterations (outside the timing).
        GCEnabled = true;
        GCMultithreaded = false;
        new CollectorTestScope();
        return true;
    }();
    return started;
}

// A line of `chars` characters: words, numbers, operators, a string with a two-byte character.
std::string Line(int64_t chars) {
    const std::string piece = "var x1 = y + 42.5; s = 'caf\xC3\xA9'; ";
    std::string line;
    while (line.size() < static_cast<size_t>(chars)) line += piece;
    line.resize(static_cast<size_t>(chars));
    return line;
}

void BM_ScanLine(benchmark::State& state) {
    if (!StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    PLObjectBase* global = Variable_GetGlobalObject();
    ScriptValue scanner;
    const ScriptValue id(lang::f_Scanner.id);
    RValue* newArgs[] = {const_cast<RValue*>(&id.Raw())};
    Builtin_CallByIndex(global, global, scanner.Raw(), 1, lang::f_new.id, newArgs);
    const ScriptValue scan = ScriptEntry::Field(scanner, lang::v_Scan);
    const ScriptValue source(Line(state.range(0)).c_str());
    RValue* args[] = {const_cast<RValue*>(&source.Raw())};
    for (auto _ : state) {
        ScriptValue tokens;
        Method_Call(scanner.Obj(), global, tokens.Raw(), 1, &scan.Raw(), args);
        benchmark::DoNotOptimize(tokens.Raw().arr);
        state.PauseTiming();
        tokens = ScriptValue();
        ScriptEntry::Set(scanner.Obj(), lang::v_tokens.id, ScriptValue());
        GC_CollectAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CharAtEveryCharacter(benchmark::State& state) {
    const ScriptValue source(Line(state.range(0)).c_str());
    for (auto _ : state) {
        for (int64_t i = 1; i <= state.range(0); ++i) {
            RValue args[2] = {source.Raw(), RValue_MakeReal(static_cast<double>(i))};
            RValue result = RValue_MakeUndefined();
            F_StringCharAt(result, nullptr, nullptr, 2, args);
            RValue_FreeToUndefined(&result);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CharAtEveryCharacter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
