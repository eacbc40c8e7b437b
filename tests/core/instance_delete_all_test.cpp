// Deleting every instance at shutdown: whatever list an instance is in, it leaves the instance table,
// every list and the collector's registry, and the objects stay.
#include <gtest/gtest.h>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_container.h"

namespace {

// World_Clear runs first and last because the instance table and the lists are global, so what
// another test left behind would otherwise count here, and what this test makes would count there.
TEST(InstanceDeleteAll, EveryInstanceLeavesTheTableTheListsAndTheRegistry) {
    World_Clear();
    World_AddObject(0, -1);
    World_AddObject(1, 0);
    // Made before the loop because ObjectContainer_Add is given no container, yet the loop expects
    // to find the instance in this one.
    GCObjectContainer* registry = ObjectContainer_CreateGlobal(nullptr);
    struct Entry {
        int32_t id;
        int32_t object;
        InstanceListKind list;
        bool byDepth; // entered the way rooms enter their instances
    };
    // The four lists are covered, RoomActive twice since it can be entered by two routes. The
    // first row takes the by-depth route, where its list value is not read.
    const Entry entries[] = {
        {100001, 0, InstanceListKind::RoomActive, true},
        {100002, 1, InstanceListKind::RoomActive, false},
        {100003, 1, InstanceListKind::PendingChange, false},
        {100004, 0, InstanceListKind::PendingActivation, false},
        {100005, 0, InstanceListKind::RoomDeactivated, false},
    };
    for (const Entry& e : entries) {
        auto* instance = new CInstance(0, 0, e.id, e.object, true);
        ObjectContainer_Add(instance);
        if (e.byDepth) {
            World_InsertActiveByDepth(instance, e.id, e.object, 0);
        } else {
            World_AddInstance(instance, e.id, e.object, e.list);
        }
        // Checked before the deletion, because an instance that never got in would make the later
        // checks pass for nothing.
        ASSERT_EQ(CInstance_Find(e.id), instance);
        ASSERT_TRUE(registry->Contains(instance));
    }
    // The pointers are saved while the ids still resolve, since after the deletion CInstance_Find
    // gives null and the registry could no longer be asked about them.
    std::vector<PLObjectBase*> instances;
    for (const Entry& e : entries) instances.push_back(CInstance_Find(e.id));

    Instance_DeleteAll();

    for (size_t k = 0; k < instances.size(); ++k) {
        SCOPED_TRACE(entries[k].id);
        EXPECT_EQ(CInstance_Find(entries[k].id), nullptr);
        EXPECT_FALSE(registry->Contains(instances[k]));
    }
    for (InstanceListKind list : {InstanceListKind::RoomActive, InstanceListKind::PendingChange,
                                  InstanceListKind::PendingActivation, InstanceListKind::RoomDeactivated})
        EXPECT_EQ(InstanceList_Count(list), 0) << static_cast<int>(list);
    // Object 1 was added with parent 0, so both a parent and a child must come down to zero.
    for (int32_t object : {0, 1}) {
        EXPECT_TRUE(Object_Exists(object));
        EXPECT_EQ(Object_InstanceCount(object), 0);
        EXPECT_EQ(Object_OwnInstanceCount(object), 0);
    }
    ObjectContainer_ClearGlobal();
    World_Clear();
}

} // namespace
