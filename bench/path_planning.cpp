// One frame of path following and grid planning: 1,000 instances of a running room each following a
// smooth closed path of 50 points (the frame loop's move phase), and 100 searches across a 256 x 256
// motion-planning grid with a wall pattern in it. The reported time is the cost of that frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_motion.h"
#include "engine/world/instance_state.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"
#include "engine/world/room.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kPathPoints = 50;
constexpr int kSearches = 100;
constexpr int kGridSize = 256;

NameIdRef* g_NoReferences[] = {nullptr};
ScriptStackFrame* g_NoStack = nullptr;
GameCodeLink* FillEmptyLink(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_NoReferences, g_NoReferences, nullptr, &g_NoStack};
    return link;
}

// A room of kInstances instances of one object without events.
bool StartGame() {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0};
    gamedata::ObjectDef o;
    o.name = "obj_walker";
    g.objects = {o};
    gamedata::RoomDef room;
    room.name = "rm_paths";
    room.width = 1024;
    room.height = 1024;
    for (int i = 0; i < kInstances; ++i) room.instances.push_back({(i % 32) * 32, (i / 32) * 32, 0});
    g.rooms = {room};
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(g);
    GameCodeLink_SetFillFunction(FillEmptyLink);
    std::string error;
    if (!GameData_Load(bytes.data(), bytes.size(), &error)) return false;
    Run_Start();
    return true;
}

// A smooth closed path round a wobbly circle.
int32_t MakePath() {
    const int32_t path = Path_Add();
    CPath* p = Path_Data(path);
    p->SetKind(CPath::kSmooth);
    for (int k = 0; k < kPathPoints; ++k) {
        const double a = 2 * 3.141592653589793 * k / kPathPoints;
        const double r = 200 + 20 * std::sin(5 * a);
        p->AddPoint(static_cast<float>(512 + r * std::cos(a)), static_cast<float>(512 + r * std::sin(a)), 100);
    }
    return path;
}

// Walls every 16 columns with a gap that moves from wall to wall.
int32_t MakeGrid() {
    const int32_t grid = MPGrid_Create(0, 0, kGridSize, kGridSize, 4, 4);
    for (int i = 8; i < kGridSize; i += 16) {
        MPGrid_AddRectangle(grid, i * 4, 0, i * 4, (kGridSize - 1) * 4);
        const int gap = (i * 37) % (kGridSize - 8);
        MPGrid_ClearRectangle(grid, i * 4, gap * 4, i * 4, (gap + 4) * 4);
    }
    return grid;
}

void BM_PathAndGridFrame(benchmark::State& state) {
    if (!StartGame()) {
        state.SkipWithError("the game did not load");
        return;
    }
    const int32_t path = MakePath();
    int n = 0;
    for (PLObjectBase* o : Room_ActiveSnapshot()) {
        auto* instance = dynamic_cast<CInstance*>(o);
        if (!instance) continue;
        Instance_StartPath(instance, path, 1.5f + static_cast<float>(n % 7), 1.0f, static_cast<float>(n % 360), true, 1);
        ++n;
    }
    const int32_t grid = MakeGrid();
    const int32_t route = Path_Add();
    CPath* routePath = Path_Data(route);
    int found = 0;
    for (auto _ : state) {
        Run_MoveInstances(false);
        for (int s = 0; s < kSearches; ++s) {
            const int32_t goalY = (s * 53) % (kGridSize * 4);
            found += MPGrid_Path(grid, routePath, 2, (s * 29) % (kGridSize * 4), kGridSize * 4 - 3, goalY, s % 2 == 0);
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["instances"] = n;
    state.counters["route_points"] = routePath->GetNumber();
    MPGrid_FreeAll();
    Path_FreeAll();
    Game_EndAll();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
}
BENCHMARK(BM_PathAndGridFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
