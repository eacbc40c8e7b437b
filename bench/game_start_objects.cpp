// Start-up of a game with many objects: a headless launch (both loader passes, the preparation, the
// first room with one instance of each of a few objects, shutdown) of a generated game data file, for
// 1,000 to 100,000 objects. Objects come in parent chains of eight, each with a create and a step
// handler, every fourth with a collision handler against its neighbour. The time per object should
// stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/program_entry.h"
#include "engine/core/code/game_code_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

NameIdRef* g_NoReferences[] = {nullptr};
ScriptStackFrame* g_NoStack = nullptr;
GameCodeLink* FillEmptyLink(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_NoReferences, g_NoReferences, nullptr, &g_NoStack};
    return link;
}

std::string WriteGame(int objects) {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0};
    for (int i = 0; i < objects; ++i) {
        gamedata::ObjectDef o;
        o.name = "obj_" + std::to_string(i);
        if (i % 8 != 0) o.parent = i - 1;
        o.events = {{0, 0, -1}, {3, 0, -1}};
        if (i % 4 == 0) o.events.push_back({4, static_cast<uint32_t>((i + 1) % objects), -1});
        g.objects.push_back(o);
    }
    gamedata::RoomDef room;
    room.name = "rm_start";
    for (int i = 0; i < 8 && i < objects; ++i) room.instances.push_back({10 * i, 10, i});
    g.rooms = {room};
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(g);
    char path[] = "/tmp/dorevu-bench-objects-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    return path;
}

void BM_HeadlessStartWithObjects(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    const std::string path = WriteGame(objects);
    GameCodeLink_SetFillFunction(FillEmptyLink);
    std::vector<std::string> args = {"dorevu", "-headless", "-game", path};
    for (auto _ : state) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        if (Dorevu_Main(static_cast<int>(argv.size()), argv.data()) != 0) state.SkipWithError("the launch failed");
    }
    GameCodeLink_SetFillFunction(nullptr);
    std::remove(path.c_str());
    // Seconds per object (shown with an SI prefix: "u" for microseconds).
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * objects,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeadlessStartWithObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
