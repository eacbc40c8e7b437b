// The map container against std::unordered_map: set, get and delete of real keys and of string keys.
// Each iteration sets kKeys keys, reads each one back, then deletes each one, so a run's time covers
// the three operations in equal numbers. The map container hashes with CRC-32 into a fixed bucket
// array (256 by default, so chains grow with the key count) and compares keys by value; the standard
// map hashes with std::hash and rehashes as it grows. After the runs, main prints the time ratio of the
// container to the standard map for each key kind and key count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_map.h"

namespace {

std::vector<RValue> RealKeys(int64_t n) {
    std::vector<RValue> keys;
    for (int64_t i = 0; i < n; ++i) keys.push_back(RValue_MakeReal(static_cast<double>(i) * 1.5 + 0.25));
    return keys;
}

std::vector<std::string> Texts(int64_t n) {
    std::vector<std::string> texts;
    for (int64_t i = 0; i < n; ++i) texts.push_back("key_" + std::to_string(i * 7919));
    return texts;
}

void DsMapRun(benchmark::State& state, const std::vector<RValue>& keys) {
    CDS_Map map;
    for (auto _ : state) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const RValue value = RValue_MakeReal(static_cast<double>(i));
            map.Set(&keys[i], &value, nullptr);
        }
        double sum = 0;
        for (const RValue& key : keys) sum += map.Find(&key)->value.real;
        benchmark::DoNotOptimize(sum);
        for (const RValue& key : keys) map.Delete(&key);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()) * 3);
}

void BM_DsMapReal(benchmark::State& state) { DsMapRun(state, RealKeys(state.range(0))); }

void BM_DsMapString(benchmark::State& state) {
    std::vector<RValue> keys;
    for (const std::string& t : Texts(state.range(0))) {
        RValue v = RValue_MakeUndefined();
        RValue_InitString(&v, t.c_str());
        keys.push_back(v);
    }
    DsMapRun(state, keys);
    for (RValue& k : keys) k.Free();
}

template <typename Key>
void StdRun(benchmark::State& state, const std::vector<Key>& keys) {
    std::unordered_map<Key, double> map;
    for (auto _ : state) {
        for (size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<double>(i);
        double sum = 0;
        for (const Key& key : keys) sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
        for (const Key& key : keys) map.erase(key);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()) * 3);
}

void BM_StdReal(benchmark::State& state) {
    std::vector<double> keys;
    for (const RValue& k : RealKeys(state.range(0))) keys.push_back(k.real);
    StdRun(state, keys);
}

void BM_StdString(benchmark::State& state) { StdRun(state, Texts(state.range(0))); }

BENCHMARK(BM_DsMapReal)->Name("Real/ds_map")->Arg(64)->Arg(1024);
BENCHMARK(BM_StdReal)->Name("Real/unordered_map")->Arg(64)->Arg(1024);
BENCHMARK(BM_DsMapString)->Name("String/ds_map")->Arg(64)->Arg(1024);
BENCHMARK(BM_StdString)->Name("String/unordered_map")->Arg(64)->Arg(1024);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"Real", "String"}) {
        for (const char* keys : {"64", "1024"}) {
            const std::string label = std::string(kind) + " keys, " + keys + " keys: ds_map / unordered_map";
            reporter.PrintRatio(std::string(kind) + "/ds_map/" + keys, std::string(kind) + "/unordered_map/" + keys,
                                label.c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
