#include "engine/core/object_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/weak_ref.h"
#include "tests/core/collector_test_scope.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// PtrHashMap

// Distinct fake objects 64 bytes apart, as real objects are: the map only stores the addresses.
PLObjectBase* FakeObject(int n) { return reinterpret_cast<PLObjectBase*>(static_cast<uintptr_t>(0x100000 + 64 * n)); }

class PtrHashMapTest : public testing::Test {
protected:
    void TearDown() override { PtrHashMap::Destroy(map); }

    std::set<PLObjectBase*> Walk() {
        std::set<PLObjectBase*> seen;
        int32_t cursor = 0;
        while (PtrHashMap::Entry* entry = map->Next(&cursor)) {
            EXPECT_EQ(entry->key, reinterpret_cast<uintptr_t>(entry->value));
            EXPECT_TRUE(seen.insert(entry->value).second) << "visited twice";
        }
        return seen;
    }

    PtrHashMap* map = PtrHashMap::Create();
};

TEST_F(PtrHashMapTest, HashOfAnAddress) {
    struct Case {
        uintptr_t address;
        uint32_t hash;
    };
    const Case cases[] = {
        {0x1000, (0x40u * 7 + 1)},
        {0x1040, (0x41u * 7 + 1)},
        {0x7FFFFFC0, static_cast<uint32_t>((0x1FFFFFFull * 7 + 1) & 0x7FFFFFFF)},
    };
    for (const Case& c : cases) EXPECT_EQ(PtrHashMap::Hash(reinterpret_cast<void*>(c.address)), c.hash);
}

TEST_F(PtrHashMapTest, GrowsOnTheSixthInsertAndKeepsEveryKey) {
    std::vector<int32_t> capacities;
    for (int n = 0; n < 40; ++n) {
        map->Insert(FakeObject(n));
        capacities.push_back(map->capacity);
        for (int k = 0; k <= n; ++k) ASSERT_GE(map->Find(FakeObject(k)), 0) << k << " after " << n;
    }
    EXPECT_EQ(capacities[4], 8);  // five entries fit in 8
    EXPECT_EQ(capacities[5], 16); // the sixth insert grows first
    EXPECT_EQ(map->count, 40);
    // Inserting a present address keeps one entry.
    map->Insert(FakeObject(7));
    EXPECT_EQ(map->count, 40);
    EXPECT_EQ(Walk().size(), 40u);
}

TEST_F(PtrHashMapTest, RemovalKeepsTheOtherKeysReachable) {
    constexpr int kCount = 200;
    for (int n = 0; n < kCount; ++n) map->Insert(FakeObject(n));
    std::set<PLObjectBase*> expected;
    for (int n = 0; n < kCount; ++n) expected.insert(FakeObject(n));
    // Remove every third key, then check that each remaining key is found and each removed one is not.
    for (int n = 0; n < kCount; n += 3) {
        EXPECT_TRUE(map->Erase(FakeObject(n)));
        expected.erase(FakeObject(n));
    }
    EXPECT_FALSE(map->Erase(FakeObject(0)));
    EXPECT_EQ(map->count, static_cast<int32_t>(expected.size()));
    for (int n = 0; n < kCount; ++n) EXPECT_EQ(map->Find(FakeObject(n)) >= 0, n % 3 != 0) << n;
    EXPECT_EQ(Walk(), expected);
}

// ---------------------------------------------------------------------------------------------------
// Containers and instances with the collector

class ObjectContainerTest : public testing::Test {
protected:
    PLObjectBase* NewStruct() { return RValue_NewStruct(&holder); }

    CollectorTestScope gc;
    RValue holder;
};

TEST_F(ObjectContainerTest, MembersStayAliveUntilRemoved) {
    std::vector<PLObjectBase*> members;
    for (int n = 0; n < 20; ++n) {
        members.push_back(NewStruct());
        ObjectContainer_Add(members.back());
    }
    PLObjectBase* outsider = NewStruct();

    GC_CollectAll();
    for (PLObjectBase* member : members) EXPECT_TRUE(CollectorTestScope::Alive(member));
    EXPECT_FALSE(CollectorTestScope::Alive(outsider));

    for (size_t n = 0; n < members.size(); n += 2) ObjectRegistry_Remove(members[n]);
    GC_CollectAll();
    for (size_t n = 0; n < members.size(); ++n)
        EXPECT_EQ(CollectorTestScope::Alive(members[n]), n % 2 == 1) << n;
}

TEST_F(ObjectContainerTest, RemovalShrinksAMostlyEmptyMemberMap) {
    GCObjectContainer* container = gc.container;
    int32_t startCapacity = container->members->capacity;
    std::vector<PLObjectBase*> members;
    for (int n = 0; n < 60; ++n) {
        members.push_back(NewStruct());
        ObjectContainer_Add(members.back());
    }
    int32_t fullCapacity = container->members->capacity;
    ASSERT_GT(fullCapacity, startCapacity);
    for (PLObjectBase* member : members) {
        ObjectRegistry_Remove(member);
        // A removal that leaves the map less than a quarter full halves it (down to 8 entries).
        if (container->members->capacity > PtrHashMap::kInitialCapacity) {
            EXPECT_GE(container->members->count * 4, container->members->capacity);
        }
        EXPECT_FALSE(container->Contains(member));
    }
    EXPECT_EQ(container->members->count, 0);
    EXPECT_LT(container->members->capacity, fullCapacity);
}

TEST_F(ObjectContainerTest, ADroppedContainerNeverTakesItsMembersWithIt) {
    // A container of its own, rooted, holding one member that a rooted struct also refers to and one
    // that nothing else reaches.
    auto* container = new GCObjectContainer();
    gc.Root(container);
    PLObjectBase* shared = NewStruct();
    PLObjectBase* only = NewStruct();
    container->Add(shared);
    container->Add(only);
    PLObjectBase* keeper = NewStruct();
    gc.Root(keeper);
    keeper->AddObject("held", shared, 7);

    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(only));

    gc.Unroot(container);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(container));
    EXPECT_TRUE(CollectorTestScope::Alive(shared));
    EXPECT_FALSE(CollectorTestScope::Alive(only));
}

TEST_F(ObjectContainerTest, InstancesLiveWhileInTheGameAndThenWhileValuesReachThem) {
    auto* held = new CInstance(1, 2, 100001, 0, true);
    auto* dropped = new CInstance(3, 4, 100002, 0, true);
    EXPECT_EQ(held->objectType, OBJECT_TYPE_INSTANCE);
    EXPECT_EQ(held->prototype, Instance_GetPrototype());
    EXPECT_STREQ(held->prototype->className, "[[Instance]]");
    ObjectContainer_Add(held);
    ObjectContainer_Add(dropped);
    auto* ref = new CWeakRef();
    ref->SetReference(dropped);
    WeakRef_Append(dropped, ref);
    gc.Root(ref);

    // A struct reached only through an instance's sequence instance lives as long as the instance.
    PLObjectBase* sequence = NewStruct();
    held->sequenceInstance = sequence;
    GC_WriteBarrier(held, sequence);
    PLObjectBase* keeper = NewStruct();
    gc.Root(keeper);
    keeper->AddObject("instance", held, 7);

    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(held));
    EXPECT_TRUE(CollectorTestScope::Alive(dropped));
    EXPECT_EQ(ref->target, dropped);

    // Both leave the game; only the one a value still refers to survives, and the weak reference to
    // the other is cleared.
    ObjectRegistry_Remove(held);
    ObjectRegistry_Remove(dropped);
    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(held));
    EXPECT_TRUE(CollectorTestScope::Alive(sequence));
    EXPECT_FALSE(CollectorTestScope::Alive(dropped));
    EXPECT_EQ(ref->target, nullptr);
}

TEST_F(ObjectContainerTest, ShutdownDropOfTheGlobalContainerKeepsReachableInstances) {
    auto* instance = new CInstance(0, 0, 100003, 0, true);
    auto* unreferenced = new CInstance(0, 0, 100004, 0, true);
    ObjectContainer_Add(instance);
    ObjectContainer_Add(unreferenced);
    PLObjectBase* keeper = NewStruct();
    gc.Root(keeper);
    keeper->AddObject("instance", instance, 7);

    // The collector forgets the global container at shutdown: its members are then freed only when
    // nothing else reaches them.
    GCObjectContainer* global = ObjectContainer_GetGlobal();
    ObjectContainer_ClearGlobal();
    gc.Unroot(global);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(global));
    EXPECT_TRUE(CollectorTestScope::Alive(instance));
    EXPECT_FALSE(CollectorTestScope::Alive(unreferenced));
    EXPECT_EQ(ObjectContainer_GetGlobal(), nullptr);
    EXPECT_NO_THROW(ObjectContainer_Add(instance)); // no global container: nothing happens
}

} // namespace
