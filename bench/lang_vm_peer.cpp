// The game language's virtual machine against Lua 5.4 running the same programs.
//
// Each program is compiled once by the game's compiler; an iteration runs its main function on a
// machine prepared with the compiler's globals (what the previous iteration made is collected first,
// outside the timing). The Lua side loads the same program as a function
// once and calls it per iteration. After the runs, main prints each machine / Lua time ratio.
//
//   Fib        recursive fib(22)
//   Methods    200,000 method calls on one instance, each updating a field
//   Trees      a binary tree of depth 12 built from instances, then walked by a method
//   Loop       a numeric for loop of 1,000,000 steps adding to a local
//   Strings    a text built by 10,000 appends
//   Closures   100,000 closures made, each called once
//   Push       an array grown by 200,000 push calls, then read back with get and length
//   Natives    300,000 calls of math natives (abs, floor, min)
//   Join       10,000 texts joined from a string, a number and two more strings
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/lang_bench.h"
#include "bench/support/ratio_reporter.h"
#include "engine/app/game_data_file.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "game/game_code.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/morb_game.h"

namespace {

struct Program {
    const char* name;
    const char* source; // the game language
    const char* lua;    // the same in Lua
};

const Program kPrograms[] = {
    {"Fib",
     "fun fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } var r = fib(22);",
     "local function run() function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"
     " r = fib(22) end return run"},
    {"Methods",
     "class P { init() { this.x = 0; } inc(d) { this.x = this.x + d; } }"
     " var p = P(); for (var i = 0; i < 200000; i = i + 1) p.inc(1);",
     "local P = {} P.__index = P function P.new() return setmetatable({x = 0}, P) end"
     " function P:inc(d) self.x = self.x + d end"
     " local function run() p = P.new() for i = 0, 199999 do p:inc(1) end end return run"},
    {"Trees",
     "class Tree { init(l, r) { this.l = l; this.r = r; }"
     " check() { if (this.l == nil) return 1; return 1 + this.l.check() + this.r.check(); } }"
     " fun make(d) { if (d == 0) return Tree(nil, nil); return Tree(make(d - 1), make(d - 1)); }"
     " var c = make(12).check();",
     "local Tree = {} Tree.__index = Tree function Tree.new(l, r) return setmetatable({l = l, r = r}, Tree) end"
     " function Tree:check() if self.l == nil then return 1 end return 1 + self.l:check() + self.r:check() end"
     " function make(d) if d == 0 then return Tree.new(nil, nil) end return Tree.new(make(d - 1), make(d - 1)) end"
     " local function run() c = make(12):check() end return run"},
    {"Loop",
     "var s = 0; { var t = 0; for (var i = 0; i < 1000000; i = i + 1) t = t + i; s = t; }",
     "local function run() local t = 0 for i = 0, 999999 do t = t + i end s = t end return run"},
    {"Strings",
     "var s = \"\"; for (var i = 0; i < 10000; i = i + 1) s = s + \"ab\";",
     "local function run() s = '' for i = 0, 9999 do s = s .. 'ab' end end return run"},
    {"Closures",
     "fun adder(k) { fun add(x) { return x + k; } return add; }"
     " var s = 0; for (var i = 0; i < 100000; i = i + 1) { var f = adder(1); s = f(s); }",
     "function adder(k) return function(x) return x + k end end"
     " local function run() s = 0 for i = 0, 99999 do local f = adder(1) s = f(s) end end return run"},
    {"Push",
     "var a = array(0); for (var i = 0; i < 200000; i = i + 1) push(a, i);"
     " var s = 0; for (var i = 0; i < length(a); i = i + 1) s = s + get(a, i);",
     "local function run() local a = {} for i = 0, 199999 do table.insert(a, i) end"
     " local s = 0 for i = 1, #a do s = s + a[i] end r = s end return run"},
    {"Natives",
     "var s = 0; for (var i = 0; i < 100000; i = i + 1) s = s + abs(-i) + floor(i / 3) + min(i, 7);",
     "local function run() local abs, floor, min = math.abs, math.floor, math.min local s = 0"
     " for i = 0, 99999 do s = s + abs(-i) + floor(i / 3) + min(i, 7) end r = s end return run"},
    {"Join",
     "var n = 0; for (var i = 0; i < 10000; i = i + 1) { var t = \"item \" + i + \" of \" + \"list\"; n = n + 1; }",
     "local function run() local n = 0 for i = 0, 9999 do local t = 'item ' .. i .. ' of ' .. 'list'"
     " n = n + 1 end r = n end return run"},
};


void Machine(benchmark::State& state, const Program& program) {
    langbench::CompiledProgram compiled;
    if (!langbench::PrepareProgram(state, program.source, compiled)) return;
    const ScriptValue& compiler = compiled.compiler;
    const ScriptValue& function = compiled.function;
    // What the program made is collected between iterations, outside the timing, as the game's frame
    // loop collects between steps; what exists now (the compiled program with it) stays.
    CollectorTestScope scope;
    lang::VirtualMachine vm;
    for (auto _ : state) {
        state.PauseTiming();
        GC_CollectAll();
        state.ResumeTiming();
        vm.Init(ScriptEntry::Field(compiler, lang::v_globals), ScriptEntry::Field(compiler, lang::v_globalNames));
        if (vm.Execute(function) != lang::kRunOk) {
            state.SkipWithError("the program failed");
            return;
        }
    }
}

lua_State* Lua() {
    static lua_State* state = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        return L;
    }();
    return state;
}

void LuaProgram(benchmark::State& state, const Program& program) {
    lua_State* L = Lua();
    if (luaL_dostring(L, program.lua) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    const int run = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, run);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, run);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string(p.name) + "/machine").c_str(), Machine, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(p.name) + "/lua").c_str(), LuaProgram, p)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmachine / Lua 5.4 (%s CPU time; the bar is 2.00):\n", reporter.Statistic());
    for (const Program& p : kPrograms) {
        reporter.PrintRatio(std::string(p.name) + "/machine", std::string(p.name) + "/lua", p.name);
    }
    benchmark::Shutdown();
    return 0;
}
