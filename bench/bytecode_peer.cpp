// The bytecode interpreter against Lua 5.4 running the same algorithms.
//
// The interpreter's programs are hand-assembled (tests/support/bytecode_assembler.h) as a compiler
// for the runtime's script language would write them: variables are values in locals, arguments are
// read by id, constants are typed. After the runs, main prints each interpreter / Lua time ratio.
//
//   Fib      recursive fib(27)
//   Loop     a loop of 10,000,000 steps adding the counter to a local
//   Join     a text built by 10,000 appends of a two-character string
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "bench/support/ratio_reporter.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/bytecode_assembler.h"

namespace {

using namespace vm;

const char* const kStrings[] = {"", "ab"};

bc::Assembler FibMain() {
    bc::Assembler a;
    a.PushInt(27).Conv(kTypeInt32, kTypeValue).Call(100000, 1).Ret(kTypeValue);
    return a;
}

// t = 0; for (i = 0; i < 10000000; i = i + 1) t = t + i; with i and t locals 0 and 1.
bc::Assembler Loop() {
    bc::Assembler a;
    auto top = a.NewLabel();
    auto done = a.NewLabel();
    a.PushI(0).Conv(kTypeInt32, kTypeValue).PopLocal(0);
    a.PushI(0).Conv(kTypeInt32, kTypeValue).PopLocal(1);
    a.Bind(top).PushLocal(0).PushInt(10000000).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
    a.PushLocal(1).PushLocal(0).Op(kOpAdd, kTypeValue, kTypeValue).PopLocal(1);
    a.PushLocal(0).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
    a.Bind(done).PushLocal(1).Ret(kTypeValue);
    return a;
}

// s = ""; for (i = 0; i < 10000; i = i + 1) s = s + "ab"; with i and s locals 0 and 1.
bc::Assembler Join() {
    bc::Assembler a;
    auto top = a.NewLabel();
    auto done = a.NewLabel();
    a.PushI(0).Conv(kTypeInt32, kTypeValue).PopLocal(0);
    a.PushS(0).PopLocal(1, kTypeString);
    a.Bind(top).PushLocal(0).PushInt(10000).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
    a.PushLocal(1).PushS(1).Conv(kTypeString, kTypeValue).Op(kOpAdd, kTypeValue, kTypeValue).PopLocal(1);
    a.PushLocal(0).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
    a.Bind(done).PushLocal(1).Ret(kTypeValue);
    return a;
}

struct Program {
    const char* name;
    bc::Assembler (*assemble)();
    int32_t locals;
    const char* lua;
};

const Program kPrograms[] = {
    {"Fib", FibMain, 0,
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"
     " return function() r = fib(27) end"},
    {"Loop", Loop, 2, "return function() local t = 0 for i = 0, 9999999 do t = t + i end r = t end"},
    {"Join", Join, 2, "return function() local s = '' for i = 0, 9999 do s = s .. 'ab' end r = s end"},
};

void Interpreter(benchmark::State& state, const Program& program) {
    CollectorTestScope scope;
    bc::Code code(program.name, program.assemble(), program.locals);
    for (auto _ : state) {
        state.PauseTiming();
        GC_CollectAll();
        state.ResumeTiming();
        RValue result = bc::Run(code.get());
        RValue_FreeToUndefined(&result);
    }
}

void LuaProgram(benchmark::State& state, const Program& program) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, program.lua) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int run = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, run);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    lua_close(L);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    VM_SetStringSource([](int32_t index) { return kStrings[index]; }, 2);
    Script_Init();
    bc::AddFib(); // script 0
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string(p.name) + "/interpreter").c_str(), Interpreter, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(p.name) + "/lua").c_str(), LuaProgram, p)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ninterpreter / Lua 5.4 (%s CPU time; the target is 1.50):\n", reporter.Statistic());
    for (const Program& p : kPrograms) {
        reporter.PrintRatio(std::string(p.name) + "/interpreter", std::string(p.name) + "/lua", p.name);
    }
    Script_Free();
    benchmark::Shutdown();
    return 0;
}
