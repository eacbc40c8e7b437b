// A small world for instance tests: an object table with objects made by hand, the lookup tables, and
// a sprite table of three sprites given through the sprite facts provider. Instances made here are
// left to the collector's registry (nothing refers to them after the test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/collision_tree.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace instance_test {

// Sprite 0: 32 x 16, origin (4, 2), 2 frames. Sprite 1: 8 frames. Sprite 2: 1 frame. Others: none.
inline bool SpriteTable(int32_t sprite, SpriteFacts* out) {
    switch (sprite) {
    case 0: *out = SpriteFacts{32, 16, 4, 2, 2, false}; return true;
    case 1: *out = SpriteFacts{16, 16, 0, 0, 8, false}; return true;
    case 2: *out = SpriteFacts{8, 8, 0, 0, 1, false}; return true;
    default: return false;
    }
}

class InstanceWorld : public testing::Test {
protected:
    void SetUp() override {
        World_Clear();
        Object_Init();
        m_sprites = Sprite_SetFactsProvider(SpriteTable);
    }
    void TearDown() override {
        Sprite_SetFactsProvider(m_sprites); // the program's sprite table again
        Path_FreeAll();
        CollisionTree_Reset();
        World_Clear();
        Object_FreeHashTable();
    }

    // A new object at the next index, entered into the lookup tables.
    CObjectResource* AddObject() {
        const int32_t index = Object_Add();
        World_AddObject(index, -1);
        return Object_Find(index);
    }
    // A new instance of an object, outside the lookup tables unless `enter`.
    CInstance* NewInstance(int32_t object = 0, bool enter = false) {
        auto* instance = new CInstance(0, 0, m_nextId++, object, enter);
        if (enter) World_AddInstance(instance, instance->id, object, InstanceListKind::RoomActive);
        return instance;
    }

private:
    int32_t m_nextId = 100000;
    SpriteFactsProvider m_sprites = nullptr;
};

} // namespace instance_test
