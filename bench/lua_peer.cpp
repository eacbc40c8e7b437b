// The runtime's script-facing hot paths against Lua 5.4 running the same loops.
//
// Each pair runs one loop per iteration in both: on the engine side as compiled scripts reach it
// (built-ins called through the built-in table by index, array element reads through the compiled
// read entry point, text joins through the binary + operator), on the Lua side as Lua source, the loop
// itself written in Lua and called once per iteration through the C library. Both sides work in one
// process on the same allocator settings. After the runs, main prints each engine / Lua time ratio.
//
//   Append    10M reals pushed onto a new array (array_push) / onto a new table (t[#t+1] = x and
//             table.insert)
//   Read      10M elements of a 10M-element array read and summed / t[i] likewise
//   Join      1M joins of two 30-character texts into a new 60-character text / a .. b
//   Grow      a text grown by 4,096 appends of 16 characters / s = s .. p
//   Map       every key set, then found (values summed), then deleted, on one map kept across
//             iterations (ds_map_set, ds_map_find_value, ds_map_delete) / on one table (t[k] = v,
//             t[k], t[k] = nil); real keys and string keys, 1,024 and 65,536 of each
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_arrays.h"
#include "bench/support/ratio_reporter.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_operators.h"
#include "engine/library/array_builtins.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_map_builtins.h"

namespace {

constexpr int64_t kOwner = 0x1000;
constexpr int64_t kArrayCount = 10'000'000;
constexpr int64_t kJoinCount = 1'000'000;
constexpr int64_t kGrowCount = 4096;
const char* const kGrowPiece = "0123456789abcdef";
// Two 30-character texts.
const char* const kJoinLeft = "the quick brown fox jumps over";
const char* const kJoinRight = " the lazy dog and runs far off";

// ---------------------------------------------------------------------------------------------------
// Lua

const char* const kLuaSource = R"lua(
function append_length(n)
  local t = {}
  for i = 1, n do t[#t + 1] = i + 0.0 end
  return #t
end

function append_insert(n)
  local insert = table.insert
  local t = {}
  for i = 1, n do insert(t, i + 0.0) end
  return #t
end

function make_array(n)
  local t = {}
  for i = 1, n do t[i] = i + 0.0 end
  return t
end

function read(t, n)
  local s = 0.0
  for i = 1, n do s = s + t[i] end
  return s
end

function join(a, b, n)
  local r
  for i = 1, n do r = a .. b end
  return #r
end

function grow(p, n)
  local s = ""
  for i = 1, n do s = s .. p end
  return #s
end

function real_keys(n)
  local keys = {}
  for i = 1, n do keys[i] = (i - 1) * 1.5 + 0.25 end
  return keys
end

function string_keys(n)
  local keys = {}
  for i = 1, n do keys[i] = "key_" .. ((i - 1) * 7919) end
  return keys
end

function map_run(t, keys)
  local n = #keys
  for i = 1, n do t[keys[i]] = i - 1.0 end
  local s = 0.0
  for i = 1, n do s = s + t[keys[i]] end
  for i = 1, n do t[keys[i]] = nil end
  return s
end
)lua";

lua_State* Lua() {
    static lua_State* state = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        if (luaL_dostring(L, kLuaSource) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
            std::exit(1);
        }
        return L;
    }();
    return state;
}

// Calls the global function with the values pushed by `push` (their count given); the results are
// dropped. A Lua error ends the program.
template <typename Push>
void LuaCall(const char* function, int argumentCount, Push push) {
    lua_State* L = Lua();
    lua_getglobal(L, function);
    push(L);
    if (lua_pcall(L, argumentCount, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "lua %s: %s\n", function, lua_tostring(L, -1));
        std::exit(1);
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

// A registry reference to the value a global function returns for one integer argument.
int LuaMake(const char* function, int64_t n) {
    lua_State* L = Lua();
    lua_getglobal(L, function);
    lua_pushinteger(L, n);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "lua %s: %s\n", function, lua_tostring(L, -1));
        std::exit(1);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// ---------------------------------------------------------------------------------------------------
// Engine

int32_t IdOf(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return id;
}

RValue Call(int32_t id, std::initializer_list<RValue*> args) {
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), id,
                        const_cast<RValue**>(args.begin()));
    return result;
}

RValue Text(const char* text) {
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

RValue NewArray() { return bench::NewArray(kOwner); }

// ---------------------------------------------------------------------------------------------------
// Append

void Append_Engine(benchmark::State& state) {
    ArrayOwnerScope owner(kOwner);
    const int32_t push = IdOf("array_push");
    for (auto _ : state) {
        RValue array = NewArray();
        RValue x;
        for (int64_t i = 0; i < kArrayCount; ++i) {
            x = RValue_MakeReal(static_cast<double>(i + 1));
            RValue result = Call(push, {&array, &x});
            result.Free();
        }
        benchmark::DoNotOptimize(array.arr->items);
        bench::DestroyArray(&array);
        CallStack_Reset();
    }
    state.SetItemsProcessed(state.iterations() * kArrayCount);
}

void Append_LuaLength(benchmark::State& state) {
    for (auto _ : state) LuaCall("append_length", 1, [](lua_State* L) { lua_pushinteger(L, kArrayCount); });
    state.SetItemsProcessed(state.iterations() * kArrayCount);
}

void Append_LuaInsert(benchmark::State& state) {
    for (auto _ : state) LuaCall("append_insert", 1, [](lua_State* L) { lua_pushinteger(L, kArrayCount); });
    state.SetItemsProcessed(state.iterations() * kArrayCount);
}

// ---------------------------------------------------------------------------------------------------
// Read

void Read_Engine(benchmark::State& state) {
    ArrayOwnerScope owner(kOwner);
    RValue array = NewArray();
    for (int64_t i = 0; i < kArrayCount; ++i) {
        const RValue x = RValue_MakeReal(static_cast<double>(i + 1));
        Array_SetValue(&array, &x, nullptr, static_cast<int32_t>(i));
    }
    RValue element = RValue_MakeUndefined();
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < kArrayCount; ++i)
            sum += Array_GetIntrinsic(element, &array, static_cast<int32_t>(i), false).real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kArrayCount);
    element.Free();
    bench::DestroyArray(&array);
}

void Read_Lua(benchmark::State& state) {
    const int array = LuaMake("make_array", kArrayCount);
    for (auto _ : state) {
        LuaCall("read", 2, [array](lua_State* L) {
            PushRef(L, array);
            lua_pushinteger(L, kArrayCount);
        });
    }
    state.SetItemsProcessed(state.iterations() * kArrayCount);
    luaL_unref(Lua(), LUA_REGISTRYINDEX, array);
    lua_gc(Lua(), LUA_GCCOLLECT);
}

// ---------------------------------------------------------------------------------------------------
// Join and grow

void Join_Engine(benchmark::State& state) {
    RValue a = Text(kJoinLeft);
    RValue b = Text(kJoinRight);
    RValue r = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int64_t i = 0; i < kJoinCount; ++i) {
            RValue sum;
            RValue_Add(&sum, &a, &b);
            r.Free();
            r = sum;
        }
        benchmark::DoNotOptimize(r.str);
    }
    state.SetItemsProcessed(state.iterations() * kJoinCount);
    r.Free();
    a.Free();
    b.Free();
}

void Join_Lua(benchmark::State& state) {
    for (auto _ : state) {
        LuaCall("join", 3, [](lua_State* L) {
            lua_pushstring(L, kJoinLeft);
            lua_pushstring(L, kJoinRight);
            lua_pushinteger(L, kJoinCount);
        });
    }
    state.SetItemsProcessed(state.iterations() * kJoinCount);
}

void Grow_Engine(benchmark::State& state) {
    RValue piece = Text(kGrowPiece);
    for (auto _ : state) {
        RValue s = Text("");
        for (int64_t i = 0; i < kGrowCount; ++i) s.AddAssign(piece);
        benchmark::DoNotOptimize(s.str);
        s.Free();
    }
    state.SetItemsProcessed(state.iterations() * kGrowCount);
    piece.Free();
}

void Grow_Lua(benchmark::State& state) {
    for (auto _ : state) {
        LuaCall("grow", 2, [](lua_State* L) {
            lua_pushstring(L, kGrowPiece);
            lua_pushinteger(L, kGrowCount);
        });
    }
    state.SetItemsProcessed(state.iterations() * kGrowCount);
}

// ---------------------------------------------------------------------------------------------------
// Maps

std::vector<RValue> EngineKeys(bool strings, int64_t n) {
    std::vector<RValue> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        if (strings)
            keys.push_back(Text(("key_" + std::to_string(i * 7919)).c_str()));
        else
            keys.push_back(RValue_MakeReal(static_cast<double>(i) * 1.5 + 0.25));
    }
    return keys;
}

void Map_Engine(benchmark::State& state, bool strings) {
    std::vector<RValue> keys = EngineKeys(strings, state.range(0));
    const int32_t set = IdOf("ds_map_set");
    const int32_t find = IdOf("ds_map_find_value");
    const int32_t remove = IdOf("ds_map_delete");
    RValue map = Call(IdOf("ds_map_create"), {});
    for (auto _ : state) {
        RValue value;
        for (size_t i = 0; i < keys.size(); ++i) {
            value = RValue_MakeReal(static_cast<double>(i));
            RValue result = Call(set, {&map, &keys[i], &value});
            result.Free();
        }
        double sum = 0;
        for (RValue& key : keys) {
            RValue result = Call(find, {&map, &key});
            sum += result.real;
            result.Free();
        }
        benchmark::DoNotOptimize(sum);
        for (RValue& key : keys) {
            RValue result = Call(remove, {&map, &key});
            result.Free();
        }
        CallStack_Reset();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
    RValue result = Call(IdOf("ds_map_destroy"), {&map});
    result.Free();
    for (RValue& key : keys) key.Free();
}

void Map_Lua(benchmark::State& state, bool strings) {
    lua_State* L = Lua();
    const int keys = LuaMake(strings ? "string_keys" : "real_keys", state.range(0));
    lua_newtable(L);
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        LuaCall("map_run", 2, [table, keys](lua_State* L) {
            PushRef(L, table);
            PushRef(L, keys);
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
    luaL_unref(L, LUA_REGISTRYINDEX, table);
    luaL_unref(L, LUA_REGISTRYINDEX, keys);
    lua_gc(L, LUA_GCCOLLECT);
}

void Map_EngineReal(benchmark::State& state) { Map_Engine(state, false); }
void Map_EngineString(benchmark::State& state) { Map_Engine(state, true); }
void Map_LuaReal(benchmark::State& state) { Map_Lua(state, false); }
void Map_LuaString(benchmark::State& state) { Map_Lua(state, true); }

BENCHMARK(Append_Engine)->Name("Append/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Append_LuaLength)->Name("Append/lua_length")->Unit(benchmark::kMillisecond);
BENCHMARK(Append_LuaInsert)->Name("Append/lua_insert")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Engine)->Name("Read/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Lua)->Name("Read/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(Join_Engine)->Name("Join/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Join_Lua)->Name("Join/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(Grow_Engine)->Name("Grow/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Grow_Lua)->Name("Grow/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(Map_EngineReal)->Name("MapReal/engine")->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(Map_LuaReal)->Name("MapReal/lua")->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(Map_EngineString)->Name("MapString/engine")->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(Map_LuaString)->Name("MapString/lua")->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace

// Freed blocks stay with the process (no trimming, no separate mappings for large blocks) for both
// sides alike, so that the figures show each side's own cost rather than the kernel's first-touch page
// faults.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Code_Function_FreeAll();
    Array_RegisterFunctions();
    DsMap_RegisterFunctions();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char* engine;
        const char* lua;
        const char* label;
    };
    const Pair pairs[] = {
        {"Append/engine", "Append/lua_length", "Append 10M reals, array_push / t[#t+1] = x"},
        {"Append/engine", "Append/lua_insert", "Append 10M reals, array_push / table.insert"},
        {"Read/engine", "Read/lua", "Read 10M reals, a[i] / t[i]"},
        {"Join/engine", "Join/lua", "Join two 30-character texts, a + b / a .. b"},
        {"Grow/engine", "Grow/lua", "Grow a text by 16 characters 4,096 times, s += p / s = s .. p"},
        {"MapReal/engine/1024", "MapReal/lua/1024", "Map set/find/delete, 1,024 real keys"},
        {"MapReal/engine/65536", "MapReal/lua/65536", "Map set/find/delete, 65,536 real keys"},
        {"MapString/engine/1024", "MapString/lua/1024", "Map set/find/delete, 1,024 string keys"},
        {"MapString/engine/65536", "MapString/lua/65536", "Map set/find/delete, 65,536 string keys"},
    };
    std::printf("\nengine / Lua 5.4 (%s CPU time):\n", reporter.Statistic());
    for (const Pair& p : pairs) reporter.PrintRatio(p.engine, p.lua, p.label);
    benchmark::Shutdown();
    Code_Function_FreeAll();
    DS_FreeAll();
    CallStack_Reset();
    return 0;
}
