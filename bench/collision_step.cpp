// One step of collision work over 10,000 moving instances of 4 objects (2,000 of them solid), where
// obj_a and obj_b handle collisions with each other: every instance moves (its box queued for the
// tree), then the collision-event pass refreshes the tree, finds the pairs and runs their events.
// The peer moves the same boxes through Box2D's dynamic tree (b2DynamicTree) and queries it for the
// same pairs; the ratio of the two step times is printed.
#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/world/collision_tree.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// Integer division gives 8000 / 3 = 2666 instances per moving object, which leaves 2 over; Movers
// gives those to the last kind.
constexpr int kInstances = 10000, kSolid = 2000, kPerObject = (kInstances - kSolid) / 3;
constexpr int kRoom = 2000, kSize = 8;
// These ids are positions in the object list that Game builds, so the two must keep the same
// order.
constexpr int32_t kObjA = 0, kObjB = 1, kObjSolid = 2, kObjD = 3;

// Counts handler runs across all timed steps; the untimed first pass is wiped by a reset before
// the loop.
int64_t g_events = 0;

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    ++g_events;
    return result;
}

// Builds the smallest game that produces the events: four objects sharing one 8x8 sprite, of which
// only obj_a and obj_b carry an event, each naming the other, and a single room.
gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    const int32_t box = buildersprites::AddSprite(g, "spr_box", kSize, kSize, 0, 0);
    const auto object = [&](const char* name, std::vector<ObjectEvent> events) {
        ObjectDef o;
        o.name = name;
        o.sprite = box;
        o.events = std::move(events);
        return o;
    };
    g.objects = {object("obj_a", {{4, kObjB, 0}}), object("obj_b", {{4, kObjA, 0}}), object("obj_solid", {}),
                 object("obj_d", {})};
    g.objects[kObjSolid].solid = true;
    RoomDef room;
    room.name = "rm_crowd";
    room.width = kRoom;
    room.height = kRoom;
    g.rooms = {room};
    return g;
}

// The same deterministic start and motion for both sides.
struct Mover {
    float x, y, dx, dy;
    int32_t object;
};

// The seed is fixed, so each call returns the same list and both benchmarks start from equal
// boxes. The solid instances come first and move like the rest.
std::vector<Mover> Movers() {
    std::vector<Mover> movers;
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    static constexpr int32_t kMoving[3] = {kObjA, kObjB, kObjD};
    for (int k = 0; k < kInstances; ++k) {
        // The clamp to 2 catches the remainder: k = 9998 gives 7998 / 2666 = 3, which would read
        // past kMoving, so obj_d ends up with 2668 instances.
        const int32_t object = k < kSolid ? kObjSolid : kMoving[std::min((k - kSolid) / kPerObject, 2)];
        const auto x = static_cast<float>(next() % kRoom), y = static_cast<float>(next() % kRoom);
        // The cast to int comes before the subtraction because an unsigned 0 - 2 would wrap to a
        // huge number; the steps run from -2 to 2.
        const auto dx = static_cast<float>(static_cast<int>(next() % 5) - 2);
        const auto dy = static_cast<float>(static_cast<int>(next() % 5) - 2);
        movers.push_back({x, y, dx, dy, object});
    }
    return movers;
}

// One correction is enough because a step is at most 2 units: 1999 + 2 = 2001 becomes 1, and -1
// becomes 1999.
float Wrap(float v) { return v < 0 ? v + kRoom : v >= kRoom ? v - kRoom : v; }

void BM_DorevuCollisionStep(benchmark::State& state) {
    GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
    std::string error;
    if (!GameData_Load(bytes.data(), bytes.size(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Code_Function_FreeAll();
    Run_Start();
    std::vector<Mover> movers = Movers();
    std::vector<CInstance*> instances;
    for (const Mover& m : movers) instances.push_back(Command_InstanceCreateDepth(m.object, m.x, m.y, 0));
    // This pass runs outside the timing, so the work on the newly created instances is not charged
    // to the first measured step.
    Run_CollisionEvents();
    g_events = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < instances.size(); ++k) {
            CInstance* i = instances[k];
            // The old position has to be saved before Instance_SetPosition replaces it. Here
            // movers supplies only the speeds; the instance itself carries its position from step
            // to step.
            i->xprevious = i->x;
            i->yprevious = i->y;
            Instance_SetPosition(i, Wrap(i->x + movers[k].dx), Wrap(i->y + movers[k].dy));
        }
        Run_CollisionEvents();
    }
    state.counters["events/step"] = static_cast<double>(g_events) / static_cast<double>(state.iterations());
    Game_EndAll();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
}

// The peer: the boxes in Box2D's dynamic tree, moved every step, and every obj_a box queried for the
// obj_b boxes it overlaps (and the other way round, as the pass tests both sides).
class PairQuery {
public:
    // Keeps references only, so the tree and the object list must outlive the query.
    PairQuery(const b2DynamicTree& tree, const std::vector<int32_t>& objects) : m_tree(tree), m_objects(objects) {}
    bool QueryCallback(int32_t proxy) {
        // The user data is not an address but the box's index k stored in a pointer, which leads
        // back to its object id.
        const int32_t other = m_objects[static_cast<size_t>(reinterpret_cast<intptr_t>(m_tree.GetUserData(proxy)))];
        if (other == m_wanted) ++pairs;
        // Returning true tells Box2D to carry on; false would end the query at the first box.
        return true;
    }
    int32_t m_wanted = kObjB;
    int64_t pairs = 0;

private:
    const b2DynamicTree& m_tree;
    const std::vector<int32_t>& m_objects;
};

b2AABB BoxAt(float x, float y) {
    // Both corners are inclusive, so a box at x = 10 spans 10 to 17.
    b2AABB box;
    box.lowerBound.Set(x, y);
    box.upperBound.Set(x + kSize - 1, y + kSize - 1);
    return box;
}

void BM_Box2DTreeStep(benchmark::State& state) {
    std::vector<Mover> movers = Movers();
    std::vector<int32_t> objects, proxies;
    b2DynamicTree tree;
    for (size_t k = 0; k < movers.size(); ++k) {
        objects.push_back(movers[k].object);
        proxies.push_back(tree.CreateProxy(BoxAt(movers[k].x, movers[k].y), reinterpret_cast<void*>(static_cast<intptr_t>(k))));
    }
    PairQuery query(tree, objects);
    for (auto _ : state) {
        for (size_t k = 0; k < movers.size(); ++k) {
            Mover& m = movers[k];
            const float x = Wrap(m.x + m.dx), y = Wrap(m.y + m.dy);
            // The displacement is measured from the old position, so m.x and m.y may change only
            // after this call.
            tree.MoveProxy(proxies[k], BoxAt(x, y), b2Vec2(x - m.x, y - m.y));
            m.x = x;
            m.y = y;
        }
        // Queries wait until every box has moved, so that they all see the same finished step.
        for (size_t k = 0; k < movers.size(); ++k) {
            if (objects[k] != kObjA && objects[k] != kObjB) continue;
            query.m_wanted = objects[k] == kObjA ? kObjB : kObjA;
            // The stored fat box, which Box2D pads with a margin, is used for the search, so near
            // misses count too. An overlapping obj_a and obj_b are counted twice, once from each
            // side.
            tree.Query(&query, tree.GetFatAABB(proxies[k]));
        }
    }
    state.counters["pairs/step"] = static_cast<double>(query.pairs) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_DorevuCollisionStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DTreeStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered function names, and the ratio can be printed only after
    // the reporter has received the runs.
    reporter.PrintRatio("BM_DorevuCollisionStep", "BM_Box2DTreeStep", "collision step, Dorevu / Box2D dynamic tree");
    benchmark::Shutdown();
    return 0;
}
