// The physics step benchmark, our side: 1,000 boxes and 200 circles fall into a container (a floor
// and two walls) and the world steps 600 times at 1/60 s. The scene is built as a game builds it:
// fixture definitions bound to instances of one object type that collides with itself, in a world
// of 0.1 metres per pixel. Each step is a frame of the world (one sub-step, forces cleared) followed
// by taking its recorded contacts off the stack, as the collision dispatch does.
//
//     bench_physics_step [--steps 600] [--boxes 1000] [--circles 200] [--iterations 10]
//
// Prints one line: "dorevu steps=S bodies=B seconds=T ms_per_step=M awake=A". bench/physics_step_peer.py
// runs it beside LOVE's side (bench/physics_step_love) and prints the ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"

namespace {

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// The scene, in metres: a container 60 wide with its floor at y = 60; bodies on a grid of 40 columns
// 0.75 apart from (15.375, 5), boxes first, each 0.5 across.
constexpr float kScale = 0.1f; // metres per pixel
constexpr int kColumns = 40;
constexpr float kSpacing = 0.75f, kLeft = 15.375f, kTop = 5.0f, kHalf = 0.25f;

PhysicsFixtureDef* Box(float hw, float hh, float density) {
    PhysicsFixtureDef* f = PhysicsFixture_Create();
    f->SetBoxShape(hw, hh);
    f->density = density;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int steps = Option(argc, argv, "--steps", 600);
    const int boxes = Option(argc, argv, "--boxes", 1000);
    const int circles = Option(argc, argv, "--circles", 200);
    const int iterations = Option(argc, argv, "--iterations", 10);

    // One object type, colliding with itself.
    PhysicsObjectTypes types;
    types.pairCount = [] { return size_t{1}; };
    types.pair = [](size_t) { return std::pair<int32_t, int32_t>{0, 0}; };
    Physics_SetObjectTypes(types);

    PhysicsWorld world(kScale, 60);
    world.iterations = iterations;
    std::vector<CInstance*> instances;
    int32_t nextId = 100001;
    const auto bind = [&](PhysicsFixtureDef* f, float x, float y) {
        auto* i = new CInstance(x / kScale, y / kScale, nextId++, 0, false);
        instances.push_back(i);
        world.BindFixture(*f, i, 0, 0, false);
    };
    bind(Box(30, 0.5f, 0), 30, 60.5f);  // floor
    bind(Box(0.5f, 30, 0), -0.5f, 30);  // left wall
    bind(Box(0.5f, 30, 0), 60.5f, 30);  // right wall
    PhysicsFixtureDef* box = Box(kHalf, kHalf, 1);
    PhysicsFixtureDef* circle = PhysicsFixture_Create();
    circle->SetCircleShape(kHalf);
    circle->density = 1;
    for (int k = 0; k < boxes + circles; ++k) {
        const float x = kLeft + kSpacing * static_cast<float>(k % kColumns);
        const float y = kTop + kSpacing * static_cast<float>(k / kColumns);
        bind(k < boxes ? box : circle, x, y);
    }

    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
        world.StepFrame(60);
        while (world.PopContact()) {
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int awake = 0;
    for (CInstance* i : instances) awake += Physics_ObjectOf(i)->Read().awake ? 1 : 0;
    std::printf("dorevu steps=%d bodies=%d seconds=%.6f ms_per_step=%.4f awake=%d\n", steps, boxes + circles, seconds,
                seconds * 1000.0 / steps, awake);
    for (CInstance* i : instances) {
        delete static_cast<PhysicsObject*>(i->physicsObject);
        i->physicsObject = nullptr;
    }
    return 0;
}
