/*
 * Walks instances by target number and compares what comes out, and in which order, with a small
 * fixed world. Set-up builds three objects and six instances spread over the room and the two
 * pending lists, and the tests then run Begin, Current and Advance until Current gives null. The
 * world is global state, so it is cleared on both sides of a test, while the instances themselves
 * belong to the fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"

namespace {

constexpr int32_t kParent = 0;
constexpr int32_t kChild = 1;
constexpr int32_t kOtherObject = 2;

// Objects 0, 1 (a child of 0) and 2; room instances a (object 0), b (object 1) and c (object 2);
// pending instances: d (object 0) and e (object 1) changed this step, f (object 0) activated.
class InstanceIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        World_Clear();
        World_AddObject(kParent, -1);
        World_AddObject(kChild, kParent);
        World_AddObject(kOtherObject, -1);
        a = Add(100001, kParent, InstanceListKind::RoomActive);
        b = Add(100002, kChild, InstanceListKind::RoomActive);
        c = Add(100003, kOtherObject, InstanceListKind::RoomActive);
        d = Add(100004, kParent, InstanceListKind::PendingChange);
        e = Add(100005, kChild, InstanceListKind::PendingChange);
        f = Add(100006, kParent, InstanceListKind::PendingActivation);
        global = Variable_CreateGlobalObject(4);
    }
    void TearDown() override {
        Variable_ClearGlobalObject();
        World_Clear();
        // Stand-ins of the instance type: the collector frees only real instances of it.
        for (PLObjectBase* instance : made) delete instance;
    }

    // Puts the instance into the world and also into made, which is what TearDown deletes from. An
    // instance added in the middle of a test is therefore released like the others.
    PLObjectBase* Add(int32_t id, int32_t objectIndex, InstanceListKind list) {
        PLObjectBase* instance = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_INSTANCE, false);
        World_AddInstance(instance, id, objectIndex, list);
        made.push_back(instance);
        return instance;
    }

    // Collects the walk in order, so comparing with an expected vector checks the sequence as well
    // as the members. The cut after 101 entries turns a walk that never ends into a failed
    // comparison instead of a hanging test.
    std::vector<PLObjectBase*> Walk(int32_t target, PLObjectBase* self, PLObjectBase* other) {
        std::vector<PLObjectBase*> seen;
        InstanceIterator it;
        for (it.Begin(target, self, other); PLObjectBase* o = it.Current(); it.Advance()) {
            seen.push_back(o);
            if (seen.size() > 100) break;
        }
        return seen;
    }

    PLObjectBase *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
    PLObjectBase* global = nullptr;
    std::vector<PLObjectBase*> made;
};

TEST_F(InstanceIteratorTest, YieldsWhatTheTargetNames) {
    struct Case {
        const char* what;
        int32_t target;
        std::vector<PLObjectBase*> expected;
    };
    // The loop below passes c as self and b as other, which explains the first two rows. For
    // target 0, b counts as a child's instance in the room, but e, also of object 1, is left out
    // because it is still pending. The room target likewise leaves out d, e and f.
    const Case cases[] = {
        {"self", -1, {c}},
        {"other", -2, {b}},
        {"the room", -3, {a, b, c}},
        {"the global object", -5, {global}},
        {"an instance id", 100002, {b}},
        {"a pending instance's id", 100004, {d}},
        {"an unknown id", 100099, {}},
        // Own and descendants' instances, then pending ones of exactly this object.
        {"a parent object", kParent, {a, b, d, f}},
        {"a child object", kChild, {b, e}},
        {"noone", -4, {}},
        {"an index without object", 40, {}},
        {"another negative number", -7, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(Walk(k.target, c, b), k.expected) << k.what;
    // Without a self or an other there is nothing to yield, and the walk has to end at once rather
    // than deliver a null entry.
    EXPECT_TRUE(Walk(-1, nullptr, b).empty());
    EXPECT_TRUE(Walk(-2, c, nullptr).empty());
}

// Marked instances are yielded; callers decide whether to skip them.
TEST_F(InstanceIteratorTest, YieldsMarkedInstancesAndTellsThemApart) {
    // a and b get different marks and c none, so both marks are shown to make an instance not live
    // while the walk still yields all three.
    World_SetInstanceFlags(a, kInstanceFlagDeleted);
    World_SetInstanceFlags(b, kInstanceFlagDeactivated);
    EXPECT_EQ(Walk(-3, nullptr, nullptr), (std::vector<PLObjectBase*>{a, b, c}));
    EXPECT_FALSE(Instance_IsLive(a));
    EXPECT_FALSE(Instance_IsLive(b));
    EXPECT_TRUE(Instance_IsLive(c));
}

TEST_F(InstanceIteratorTest, MeetsInstancesAddedDuringTheWalk) {
    std::vector<PLObjectBase*> seen;
    PLObjectBase* added = nullptr;
    InstanceIterator it;
    for (it.Begin(-3, nullptr, nullptr); PLObjectBase* o = it.Current(); it.Advance()) {
        seen.push_back(o);
        // Added once, during the first step while a is current. Adding on every step would keep
        // the list growing ahead of the walk, which would then never reach its end.
        if (!added) added = Add(100007, kOtherObject, InstanceListKind::RoomActive);
        // Four entries are expected, so ten is enough to stop a runaway walk.
        ASSERT_LT(seen.size(), 10u);
    }
    EXPECT_EQ(seen, (std::vector<PLObjectBase*>{a, b, c, added}));
    it.Advance(); // past the end stays there
    EXPECT_EQ(it.Current(), nullptr);
}

} // namespace
