// A physics world for tests of the physics area alone: instances made by hand (outside any room),
// object types given through a pair table of the test's own, and helpers that bind fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/instance.h"
#include "engine/physics/physics_checks.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_joints.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"

namespace physics_test {

// The object types: collision pairs, parents (index -> parent) and names "obj<N>".
struct Types {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<int32_t> parents;
};
inline Types& CurrentTypes() {
    static Types types;
    return types;
}
inline void InstallTypes() {
    PhysicsObjectTypes t;
    t.pairCount = [] { return CurrentTypes().pairs.size(); };
    t.pair = [](size_t k) { return CurrentTypes().pairs[k]; };
    t.parent = [](int32_t o) {
        const auto& p = CurrentTypes().parents;
        return o >= 0 && static_cast<size_t>(o) < p.size() ? p[static_cast<size_t>(o)] : -1;
    };
    t.name = [](int32_t o) {
        static std::string name;
        name = "obj" + std::to_string(o);
        return name.c_str();
    };
    Physics_SetObjectTypes(t);
}

class PhysicsWorldTest : public testing::Test {
protected:
    void SetUp() override {
        CurrentTypes() = Types{};
        InstallTypes();
        world = std::make_unique<PhysicsWorld>(0.1f, 60);
    }
    void TearDown() override {
        for (CInstance* i : m_instances) {
            delete static_cast<PhysicsObject*>(i->physicsObject);
            i->physicsObject = nullptr;
        }
        world.reset();
        PhysicsFixture_FreeAll();
        PhysicsJoint_FreeAll();
        Physics_RemoveAssertHandler();
        Physics_SetObjectTypes(PhysicsObjectTypes{});
    }

public:
    // An instance of an object at (x, y) pixels; left to the collector at the end.
    CInstance* Make(int32_t object, float x, float y, float angle = 0) {
        auto* i = new CInstance(x, y, m_nextId++, object, false);
        i->imageAngle = angle;
        m_instances.push_back(i);
        return i;
    }
    // A box definition of half extents in pixels.
    PhysicsFixtureDef* Box(float hw, float hh, float density) {
        PhysicsFixtureDef* f = PhysicsFixture_Create();
        f->SetBoxShape(hw * world->scale, hh * world->scale);
        f->density = density;
        return f;
    }
    // A body with one box fixture for a new instance.
    PhysicsObject* Body(int32_t object, float x, float y, float density = 1, float half = 8) {
        CInstance* i = Make(object, x, y);
        world->BindFixture(*Box(half, half, density), i, 0, 0, false);
        return Physics_ObjectOf(i);
    }

    std::unique_ptr<PhysicsWorld> world;

private:
    std::vector<CInstance*> m_instances;
    int32_t m_nextId = 200000;
};

} // namespace physics_test
