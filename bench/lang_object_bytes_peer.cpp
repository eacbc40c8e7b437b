// Bytes per object of the game language's closures and instances against Lua 5.4.
//
// Each program keeps what it makes alive in a global (an array of counter closures, or a binary tree
// of instances). The machine's figure is the growth of the C heap in use (malloc statistics), less
// the free room of the allocator's pools and the value-cell pool, across one run of the program, after
// a full collection (the first run's: a later run frees what the run before kept); Lua's is the
// growth of its own heap count after a full collection. Both are divided by the number of objects
// the program keeps.
//
//   Counters   20,000 closures over two variables each, each called once and kept
//   Trees      a binary tree of depth 14 of instances with four fields each
//
// Each machine run also reports the collected objects each kept object stands for (a closure over two
// variables is four: itself, its upvalues array and two upvalues; an instance two: itself and its
// fields struct).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/lang_bench.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/morb_game.h"

namespace {

struct Program {
    const char* name;
    double objects; // what one run keeps alive
    const char* source;
    const char* lua;
};

const Program kPrograms[] = {
    {"Counters", 20000,
     "fun counter() { var a = 0; var b = 0; fun inc() { a = a + 1; b = b + a; return b; } return inc; }"
     " var kept = array(0); for (var i = 0; i < 20000; i = i + 1) { var c = counter(); c(); push(kept, c); }",
     "local function counter() local a = 0 local b = 0 return function() a = a + 1 b = b + a return b end end"
     " local function run() kept = {} for i = 1, 20000 do local c = counter() c() kept[i] = c end end return run"},
    {"Trees", 32767,
     "class Tree { init(l, r) { this.l = l; this.r = r; this.a = 1; this.b = 2; } }"
     " fun make(d) { if (d == 0) return Tree(nil, nil); return Tree(make(d - 1), make(d - 1)); }"
     " var kept = make(14);",
     "local Tree = {} Tree.__index = Tree"
     " function Tree.new(l, r) return setmetatable({l = l, r = r, a = 1, b = 2}, Tree) end"
     " local function make(d) if d == 0 then return Tree.new(nil, nil) end return Tree.new(make(d - 1), make(d - 1)) end"
     " local function run() kept = make(14) end return run"},
};

// Bytes the process holds for objects: the C heap in use, less what the pools have free.
// Dead objects parked for reuse are let go first: they would hide what a run takes.
double HeldBytes() {
    GC_CollectAll();
    PLObjectBase_FreeReuseLists();
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) - static_cast<double>(MemoryManager_PoolFreeBytes()) -
           static_cast<double>(ValueCell_PoolFreeBytes());
}


void Machine(benchmark::State& state, const Program& program) {
    langbench::CompiledProgram compiled;
    if (!langbench::PrepareProgram(state, program.source, compiled)) return;
    const ScriptValue& compiler = compiled.compiler;
    const ScriptValue& function = compiled.function;
    CollectorTestScope scope;
    double bytes = 0;
    double objects = 0;
    for (auto _ : state) {
        lang::VirtualMachine vm;
        const double before = HeldBytes();
        const int liveBefore = GCObjectTable::LiveCount();
        vm.Init(ScriptEntry::Field(compiler, lang::v_globals), ScriptEntry::Field(compiler, lang::v_globalNames));
        if (vm.Execute(function) != lang::kRunOk) {
            state.SkipWithError("the program failed");
            return;
        }
        // Later runs replace the kept objects of the one before: the first run's growth is the figure.
        if (bytes == 0) {
            bytes = HeldBytes() - before;
            objects = GCObjectTable::LiveCount() - liveBefore;
        }
    }
    state.counters["bytes_per_object"] = bytes / program.objects;
    state.counters["collected_objects_each"] = objects / program.objects;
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
    auto held = [L] {
        lua_gc(L, LUA_GCCOLLECT);
        return lua_gc(L, LUA_GCCOUNT) * 1024.0 + lua_gc(L, LUA_GCCOUNTB);
    };
    double bytes = 0;
    for (auto _ : state) {
        lua_pushnil(L);
        lua_setglobal(L, "kept");
        const double before = held();
        lua_rawgeti(L, LUA_REGISTRYINDEX, run);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        bytes = held() - before;
    }
    state.counters["bytes_per_object"] = bytes / program.objects;
    lua_close(L);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string(p.name) + "/machine").c_str(), Machine, p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string(p.name) + "/lua").c_str(), LuaProgram, p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
