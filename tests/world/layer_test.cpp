/*
 * Checks how a room keeps its layers in depth order and how elements and instances are put on
 * them, moved, merged, built and released. The tests act on the fixture's own room through the
 * Layer_ functions, then compare the layer order and element order as text. ExpectConsistent
 * follows the lists and holds the links, counts and lookup maps against them. An instance is tied
 * to its layer in several places at once, by its flag, its layer id, its element and the room's
 * maps, so many tests check that these change together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"
#include "engine/world/room_layers.h"
#include "tests/support/error_of.h"
#include "tests/support/recording_console.h"
#include "tests/world/instance_test_world.h"

namespace {

// Holds one room and the object that the test instances are made of. Version-two mode is switched
// on because Layer_AddInstance leaves instances off layers without it; the mode is global, so the
// value found at the start is put back.
class LayerTest : public instance_test::InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        m_wasVersionTwo = Run_IsVersionTwoMode();
        Run_SetVersionTwoMode(true);
        m_object = AddObject()->index;
    }
    void TearDown() override {
        // The layers go before the world is taken down, so that no element is left holding an
        // instance of that world.
        FreeLayers(&room);
        Run_SetVersionTwoMode(m_wasVersionTwo);
        InstanceWorld::TearDown();
    }

    // Gives every layer and element of a room back without touching the instances on them.
    static void FreeLayers(CRoom* r) {
        // Elements are removed before their layer because Layer_DestroyById marks the instances
        // still on a layer as deleted. Both loops read the head of the list afresh, since each
        // removal changes it, and l must outlive the removal of its last element because its id is
        // read afterwards.
        while (CLayer* l = r->firstLayer) {
            while (l->elements.first) Layer_RemoveElement(r, l, l->elements.first, false);
            Layer_DestroyById(r, l->id, false);
        }
    }

    // A live instance (in the lookup tables) at a depth.
    CInstance* Live(float depth) {
        CInstance* i = NewInstance(m_object, true);
        i->depth = depth;
        return i;
    }

    // The layers from first to last as "name@depth" ("*" for an automatic layer).
    std::string Order() const {
        std::string out;
        for (const CLayer* l = room.firstLayer; l; l = l->next) {
            if (!out.empty()) out += " ";
            // A layer that is neither automatic nor named shows as "?", so a lost name is visible
            // in a failing comparison.
            out += (l->automatic ? std::string("*") : std::string(l->name ? l->name : "?")) + "@" + std::to_string(l->depth);
        }
        return out;
    }

    // The elements of a layer from first to last: instance elements by instance id, others by element id
    // with a "#" in front.
    static std::vector<std::string> Elements(const CLayer* layer) {
        std::vector<std::string> out;
        for (const CLayerElement* e = layer->elements.first; e; e = e->next) {
            if (e->kind == kLayerElementInstance)
                out.push_back(std::to_string(static_cast<const CLayerInstanceElement*>(e)->instanceId));
            else
                out.push_back("#" + std::to_string(e->id));
        }
        return out;
    }

    // Checks the room's links, counts and maps against its lists.
    void ExpectConsistent() const {
        // The two lists are followed forwards with the previous node remembered, so one pass
        // checks the back links too. After the loop that node is the last one, or null for an
        // empty list, and must equal the stored tail. The map's count is compared as well, because
        // finding each listed layer would not reveal a stale entry for a layer already gone.
        int32_t layers = 0;
        const CLayer* prev = nullptr;
        for (const CLayer* l = room.firstLayer; l; prev = l, l = l->next) {
            ++layers;
            EXPECT_EQ(l->prev, prev);
            if (prev) {
                // Equal depths are allowed; which of them stands first is checked by the tests
                // that compare Order().
                EXPECT_LE(prev->depth, l->depth);
            }
            EXPECT_EQ(room.layerMap.Find(l->id), l);
            int32_t elements = 0;
            const CLayerElement* before = nullptr;
            for (const CLayerElement* e = l->elements.first; e; before = e, e = e->next) {
                ++elements;
                EXPECT_EQ(e->prev, before);
                EXPECT_EQ(e->layer, l);
                EXPECT_EQ(room.elementMap.Find(e->id), e);
            }
            EXPECT_EQ(l->elements.last, before);
            EXPECT_EQ(l->elements.count, elements);
        }
        EXPECT_EQ(room.lastLayer, prev);
        EXPECT_EQ(room.layerCount, layers);
        EXPECT_EQ(room.layerMap.Count(), layers);
    }

    CRoom room;
    int32_t m_object = 0;

private:
    bool m_wasVersionTwo = false;
};

// Freeing a room's layers (a room left or replaced by a loaded game) gives back what each layer owns:
// a layer named at run time holds a copy of its name.
TEST_F(LayerTest, FreeingARoomsLayersFreesTheirNames) {
    const char* const names[] = {"background", "instances", "foreground"};
    // Once first, so that the layer pool and the room's maps are made before counting.
    for (const char* name : names) Layer_Create(&room, 0, name);
    Room_FreeLayers(&room);
    // Small blocks come from the allocator's pools (every block from the heap in a sanitizer build).
    const int64_t blocks = MemoryManager_GetTotals().heapBlocks;
    const size_t poolFree = MemoryManager_PoolFreeBytes();
    for (const char* name : names) Layer_Create(&room, 0, name);
    Room_FreeLayers(&room);
    // Both totals are needed, since a block may come from the heap or from the allocator's pools;
    // a name not freed would change one of them.
    EXPECT_EQ(MemoryManager_GetTotals().heapBlocks, blocks);
    EXPECT_EQ(MemoryManager_PoolFreeBytes(), poolFree);
    EXPECT_EQ(room.firstLayer, nullptr);
}

TEST_F(LayerTest, LayersStandInDepthOrderAndLaterOnesAfterEqualDepths) {
    for (auto [depth, name] : std::vector<std::pair<int32_t, const char*>>{
             {100, "a"}, {50, "b"}, {100, "c"}, {0, "d"}, {50, "e"}})
        Layer_Create(&room, depth, name);
    // "c" comes after "a" and "e" after "b", because a new layer passes those of its own depth.
    // "d" is created fourth but stands first.
    EXPECT_EQ(Order(), "d@0 b@50 e@50 a@100 c@100");
    ExpectConsistent();
}

TEST_F(LayerTest, RunTimeLayerIdsFollowTheHighestDataLayerId) {
    // The id counter is not part of a room, so its start depends on what ran before and the test
    // counts from the first id it gets. Raising the data id to first + 1000 makes the next layer
    // first + 1001, and the attempt to set 5 leaves the following one at first + 1002.
    const int32_t first = Layer_Create(&room, 0, "a")->id;
    EXPECT_EQ(Layer_Create(&room, 0, "b")->id, first + 1);
    Layer_RaiseDataLayerId(first + 1000);
    EXPECT_EQ(Layer_Create(&room, 0, "c")->id, first + 1001);
    Layer_RaiseDataLayerId(5); // never lowered
    EXPECT_EQ(Layer_GetHighestDataLayerId(), first + 1000);
    EXPECT_EQ(Layer_Create(&room, 0, "d")->id, first + 1002);
}

TEST_F(LayerTest, ADepthChangeGoesBeforeEqualLayersDownwardAndAfterThemUpward) {
    struct Row {
        const char* moved;
        int32_t depth;
        const char* order;
    };
    // Every row starts from a@0 b@10 c@10 d@20. Moving "b" to 15 is upward, so it passes "c" and
    // stops before "d"; moving "c" to 0 is downward, so it ends in front of "a", which has that
    // depth already.
    const Row rows[] = {
        {"b", 20, "a@0 c@10 d@20 b@20"}, // upward: after the layers of the new depth
        {"d", 10, "a@0 d@10 b@10 c@10"}, // downward: before them
        {"c", 0, "c@0 a@0 b@10 d@20"},
        {"a", 10, "b@10 c@10 a@10 d@20"},
        {"b", 15, "a@0 c@10 b@15 d@20"},
        {"b", 5, "a@0 b@5 c@10 d@20"},   // already in place
        {"d", 30, "a@0 b@10 c@10 d@30"}, // already in place
        {"a", 99, "b@10 c@10 d@20 a@99"},
        {"d", -1, "d@-1 a@0 b@10 c@10"},
    };
    for (const Row& r : rows) {
        FreeLayers(&room);
        for (auto [depth, name] : std::vector<std::pair<int32_t, const char*>>{{0, "a"}, {10, "b"}, {10, "c"}, {20, "d"}})
            Layer_Create(&room, depth, name);
        // The room is rebuilt for each row, so the moved layer is looked up by name rather than
        // kept as a pointer from an earlier row.
        Layer_SetDepth(&room, Layer_FindByName(&room, r.moved), r.depth, true);
        EXPECT_EQ(Order(), r.order) << r.moved << " to " << r.depth;
        ExpectConsistent();
    }
}

TEST_F(LayerTest, FindingLayersByNameIgnoresCaseAndByDepthCanAskForAutomaticOnes) {
    CLayer* named = Layer_Create(&room, 10, "Instances");
    CLayer* automatic = Layer_CreateAuto(&room, 10);
    EXPECT_EQ(Layer_FindByName(&room, "iNSTANCES"), named);
    // The whole name must match; a leading part of it is not enough.
    EXPECT_EQ(Layer_FindByName(&room, "Instance"), nullptr);
    EXPECT_EQ(Layer_FindByName(&room, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByName(nullptr, "Instances"), nullptr);
    // Both layers are at depth 10 and the named one stands first. Asking for an automatic layer
    // has to pass over it.
    EXPECT_EQ(Layer_FindAtDepth(&room, 10, false), named);
    EXPECT_EQ(Layer_FindAtDepth(&room, 10, true), automatic);
    EXPECT_EQ(Layer_FindAtDepth(&room, 11, false), nullptr);
    EXPECT_EQ(Layer_FindById(&room, automatic->id), automatic);
    EXPECT_EQ(automatic->name, nullptr);
}

TEST_F(LayerTest, InstancesGoToTheAutomaticLayerOfTheirDepthOrToTheLayerOfTheirId) {
    CLayer* named = Layer_Create(&room, 100, "named");
    // The fraction shows the rounding: 100.7 is cut to 100 for the layer, and the instance then
    // takes the layer's depth, so its own fraction is lost as well.
    CInstance* byDepth = Live(100.7f);
    Layer_AddInstance(&room, byDepth);
    // Not onto the named layer of that depth: onto a new automatic one.
    CLayer* automatic = Layer_FindById(&room, byDepth->layerId);
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->automatic);
    EXPECT_EQ(automatic->depth, 100);
    EXPECT_EQ(byDepth->depth, 100);
    EXPECT_TRUE(byDepth->flags & kInstanceFlagOnLayer);

    CInstance* byId = Live(-3);
    // A valid layer id wins over the depth: the instance asks for -3 but goes to the named layer
    // and takes its depth of 100.
    byId->layerId = named->id;
    Layer_AddInstance(&room, byId);
    EXPECT_EQ(byId->layerId, named->id);
    EXPECT_EQ(byId->depth, 100);
    EXPECT_EQ(Layer_FindInstanceLayerId(&room, byId->id), named->id);

    // A second instance at the same depth shares the automatic layer; instance elements go in front.
    CInstance* second = Live(100);
    Layer_AddInstance(&room, second);
    EXPECT_EQ(second->layerId, automatic->id);
    EXPECT_EQ(Elements(automatic), (std::vector<std::string>{std::to_string(second->id), std::to_string(byDepth->id)}));
    // The named layer and one automatic layer. A third would mean that the second instance got a
    // layer of its own.
    EXPECT_EQ(room.layerCount, 2);
    ExpectConsistent();
}

TEST_F(LayerTest, OutsideVersionTwoModeInstancesStayOffLayers) {
    Run_SetVersionTwoMode(false);
    CInstance* i = Live(5);
    Layer_AddInstance(&room, i);
    // With the mode off the call neither marks the instance nor creates a layer for its depth.
    EXPECT_FALSE(i->flags & kInstanceFlagOnLayer);
    EXPECT_EQ(room.firstLayer, nullptr);
}

TEST_F(LayerTest, RemovingTheLastInstanceDestroysAnAutomaticLayerButNotACreatedOne) {
    CLayer* created = Layer_Create(&room, 7, "kept");
    CInstance* onCreated = Live(0);
    Layer_AddInstanceToLayer(&room, created, onCreated);
    CInstance* onAutomatic = Live(50);
    Layer_AddInstance(&room, onAutomatic);
    // Read now because removing the instance sets its layer id to -1, and the id is needed to show
    // that the layer is gone.
    const int32_t automaticId = onAutomatic->layerId;
    ASSERT_NE(Layer_FindById(&room, automaticId), nullptr);

    // Both instances leave by the same call and both layers become empty, so the difference in
    // outcome comes from the layer being automatic or not.
    for (CInstance* i : {onCreated, onAutomatic}) {
        Layer_RemoveInstance(&room, i);
        EXPECT_FALSE(i->flags & kInstanceFlagOnLayer);
        EXPECT_EQ(i->layerId, -1);
        EXPECT_EQ(Layer_FindInstanceLayerId(&room, i->id), -1);
    }
    EXPECT_EQ(Layer_FindById(&room, created->id), created);
    EXPECT_EQ(created->elements.count, 0);
    EXPECT_EQ(Layer_FindById(&room, automaticId), nullptr);
    EXPECT_EQ(Order(), "kept@7");
    ExpectConsistent();
}

TEST_F(LayerTest, AddingAnInstanceTwiceIsReportedAndChangesNothing) {
    CLayer* first = Layer_Create(&room, 0, "first");
    CLayer* second = Layer_Create(&room, 5, "second");
    CInstance* i = Live(0);
    Layer_AddInstanceToLayer(&room, first, i);
    // Compared at the end to show that the refused add left no extra element in the room's map.
    const int32_t elements = room.elementMap.Count();

    // Already on a layer: nothing at all.
    Layer_AddInstanceToLayer(&room, second, i);
    EXPECT_EQ(i->layerId, first->id);

    // Its element still holds it although the flag was lost: the message, and the first element stays.
    i->flags &= ~kInstanceFlagOnLayer;
    CapturingConsole console;
    Layer_AddInstanceToLayer(&room, second, i);
    EXPECT_EQ(console.pieces,
              (std::vector<std::string>{"Attempting to add instance " + std::to_string(i->id) + " multiple times to a layer\n"}));
    EXPECT_EQ(Elements(first), (std::vector<std::string>{std::to_string(i->id)}));
    EXPECT_EQ(second->elements.count, 0);
    EXPECT_EQ(room.elementMap.Count(), elements);
    ExpectConsistent();
}

TEST_F(LayerTest, RemovingAnInstanceFromTheWrongLayerIsReportedAndChangesNothing) {
    CLayer* first = Layer_Create(&room, 0, "first");
    CLayer* other = Layer_Create(&room, 5, "other");
    CInstance* i = Live(0);
    Layer_AddInstanceToLayer(&room, first, i);
    CapturingConsole console;
    // The layer passed in is checked against the one that holds the instance. On a mismatch
    // nothing is unbound, so the instance keeps its layer id and its element.
    Layer_RemoveInstanceElement(&room, other, i);
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"Layer system integrity compromised, instance " +
                                                        std::to_string(i->id) + " not on layer " +
                                                        std::to_string(other->id) + "\n"}));
    EXPECT_EQ(i->layerId, first->id);
    EXPECT_EQ(first->elements.count, 1);
}

TEST_F(LayerTest, DestroyingALayerDestroysTheInstancesOnIt) {
    CLayer* layer = Layer_Create(&room, 0, "doomed");
    CInstance* a = Live(0);
    CInstance* b = Live(0);
    CInstance* elsewhere = Live(40);
    Layer_AddInstanceToLayer(&room, layer, a);
    Layer_AddInstanceToLayer(&room, layer, b);
    Layer_AddInstance(&room, elsewhere);
    // An element that is not an instance shares the layer, to show that destroying the layer takes
    // it out of the element lookup too.
    auto* sprite = Layer_TakeElementOf<CLayerSpriteElement>();
    const int32_t spriteId = Layer_AddElement(&room, layer, sprite, true);
    // Kept because the layer must not be read once it has been destroyed.
    const int32_t id = layer->id;

    Layer_DestroyById(&room, id, false);
    EXPECT_EQ(Layer_FindById(&room, id), nullptr);
    EXPECT_EQ(Layer_FindElement(&room, spriteId, nullptr), nullptr);
    // The instances can still be read here: they are marked as deleted and taken off the layer,
    // not freed on the spot.
    for (CInstance* i : {a, b}) {
        EXPECT_TRUE(i->flags & kInstanceFlagDeleted) << i->id;
        EXPECT_FALSE(i->flags & kInstanceFlagOnLayer);
        EXPECT_EQ(Layer_FindInstanceLayerId(&room, i->id), -1);
    }
    EXPECT_FALSE(elsewhere->flags & kInstanceFlagDeleted);
    // What remains is the element of the instance on the other layer.
    EXPECT_EQ(room.instanceElementMap.Count(), 1);
    ExpectConsistent();
}

TEST_F(LayerTest, ElementsGoAfterTheLeadingActiveInstancesInstancesInFront) {
    CLayer* layer = Layer_Create(&room, 0, "mixed");
    CInstance* a = Live(0);
    CInstance* b = Live(0);
    CInstance* off = Live(0);
    // Both flags are set before the instance is added, so it is placed as one already resting in
    // the deactivated list.
    off->flags |= kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList;
    Layer_AddInstanceToLayer(&room, layer, off); // at the end: held in the deactivated list
    Layer_AddInstanceToLayer(&room, layer, b);
    Layer_AddInstanceToLayer(&room, layer, a);
    auto* s1 = Layer_TakeElementOf<CLayerSpriteElement>();
    const int32_t id1 = Layer_AddElement(&room, layer, s1, false);
    auto* s2 = Layer_TakeElementOf<CLayerTileElement>();
    const int32_t id2 = Layer_AddElement(&room, layer, s2, false);
    const std::string ia = std::to_string(a->id), ib = std::to_string(b->id), io = std::to_string(off->id);
    const std::string e1 = "#" + std::to_string(id1), e2 = "#" + std::to_string(id2);
    // The instances give a, b, off: b goes in front of off, then a in front of b. The first
    // element is put behind the leading active instances, giving a, b, e1, off. The second takes
    // the same place and so pushes the first back, giving a, b, e2, e1, off.
    EXPECT_EQ(Elements(layer), (std::vector<std::string>{ia, ib, e2, e1, io}));
    EXPECT_GT(id2, id1);

    auto* last = Layer_TakeElementOf<CLayerSpriteElement>();
    // Layer_AddElement hands out the id itself, but here the element is inserted directly, so it
    // must get one first. With true as the last argument it goes to the very end, even behind the
    // deactivated instance.
    last->id = Layer_TakeElementId();
    Layer_InsertElement(&room, layer, last, true);
    EXPECT_EQ(Elements(layer).back(), "#" + std::to_string(last->id));

    // A layer that starts with another element takes a new one at the front.
    CLayer* plain = Layer_Create(&room, 1, "plain");
    const int32_t p1 = Layer_AddElement(&room, plain, Layer_TakeElementOf<CLayerSpriteElement>(), false);
    const int32_t p2 = Layer_AddElement(&room, plain, Layer_TakeElementOf<CLayerSpriteElement>(), false);
    EXPECT_EQ(Elements(plain), (std::vector<std::string>{"#" + std::to_string(p2), "#" + std::to_string(p1)}));
    ExpectConsistent();
}

TEST_F(LayerTest, ARemovedElementIsNotFoundAgainThroughTheCache) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    const int32_t id = Layer_AddElement(&room, layer, Layer_TakeElementOf<CLayerSpriteElement>(), false);
    CLayer* found = nullptr;
    // This lookup fills the room's one-element cache, which is what the removal below has to
    // clear; a stale entry would lead to a record already given back to its pool.
    ASSERT_NE(Layer_FindElement(&room, id, &found), nullptr);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(room.elementCache->id, id);
    Layer_RemoveElementById(&room, id, false, false);
    EXPECT_EQ(Layer_FindElement(&room, id, nullptr), nullptr);
    // Asked twice so that a miss is shown to leave nothing in the cache that a second lookup could
    // return.
    EXPECT_EQ(Layer_FindElement(&room, id, nullptr), nullptr);
    EXPECT_EQ(room.elementCache, nullptr);
    // A new element never takes the old id.
    EXPECT_GT(Layer_AddElement(&room, layer, Layer_TakeElementOf<CLayerSpriteElement>(), false), id);
}

TEST_F(LayerTest, RemovingAnElementByIdCanTakeAnEmptiedAutomaticLayerWithIt) {
    struct Row {
        bool automatic;
        bool destroyEmpty;
        bool layerRemains;
    };
    // The layer goes when it is automatic and the caller asks for it. The second row keeps an
    // empty automatic layer because the flag is off, and the third keeps a created layer although
    // the flag is on.
    const Row rows[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const Row& r : rows) {
        CLayer* layer = r.automatic ? Layer_CreateAuto(&room, 3) : Layer_Create(&room, 3, "n");
        // Saved before the removal, after which the layer may no longer exist and its pointer must
        // not be used.
        const int32_t layerId = layer->id;
        const int32_t id = Layer_AddElement(&room, layer, Layer_TakeElementOf<CLayerTileElement>(), false);
        Layer_RemoveElementById(&room, id, r.destroyEmpty, false);
        EXPECT_EQ(Layer_FindById(&room, layerId) != nullptr, r.layerRemains) << r.automatic << r.destroyEmpty;
        FreeLayers(&room);
    }
}

TEST_F(LayerTest, AnInstanceDepthChangeMovesItsScratchLayerMergesOrMovesToAnother) {
    struct Row {
        const char* what;
        float newDepth;
        bool otherAutomaticAt110; // another automatic layer holding an instance at depth 110
        bool keepsLayer;          // the instance stays on its layer, which moves
        const char* order;
    };
    // The instance starts at depth 100. A change to 110.5 is 10.5, below 20, so its automatic
    // layer is moved along, to 110. A change to 130 is 30, so the instance gets another layer and
    // the emptied one disappears, which is why one layer is left in the order.
    const Row rows[] = {
        {"small change, alone: the layer moves", 110.5f, false, true, "*@110"},
        {"small change onto another automatic layer: merge", 110, true, false, "*@110"},
        {"a change of 20 or more: a new automatic layer", 130, false, false, "*@130"},
        {"downward small change", 95, false, true, "*@95"},
    };
    for (const Row& r : rows) {
        CInstance* i = Live(100);
        Layer_AddInstance(&room, i);
        const int32_t before = i->layerId;
        CInstance* other = nullptr;
        if (r.otherAutomaticAt110) {
            other = Live(110);
            Layer_AddInstance(&room, other);
        }
        // Setting the depth does not touch the layers by itself; the call after it compares the
        // new depth with the layer and acts on it.
        i->depth = r.newDepth;
        Layer_InstanceDepthChanged(&room, i);
        EXPECT_EQ(i->layerId == before, r.keepsLayer) << r.what;
        CLayer* now = Layer_FindById(&room, i->layerId);
        ASSERT_NE(now, nullptr) << r.what;
        EXPECT_TRUE(now->automatic);
        // The cast cuts the fraction just as the layer does: 110.5 gives 110.
        EXPECT_EQ(now->depth, static_cast<int32_t>(r.newDepth)) << r.what;
        if (other) {
            EXPECT_EQ(other->layerId, i->layerId) << r.what;
            EXPECT_EQ(now->elements.count, 2);
            // The instance was alone on its old automatic layer, so the merge leaves nothing there
            // and the layer is gone.
            EXPECT_EQ(Layer_FindById(&room, before), nullptr);
        }
        EXPECT_EQ(Order(), r.order) << r.what;
        ExpectConsistent();
        FreeLayers(&room);
    }
}

TEST_F(LayerTest, AnInstanceOnANamedLayerLeavesItForAnAutomaticOneWhenItsDepthChanges) {
    CLayer* named = Layer_Create(&room, 100, "named");
    CInstance* i = Live(0);
    Layer_AddInstanceToLayer(&room, named, i);
    // A change of 5 would move an automatic layer along with its instance. A named layer may not
    // be moved like that, so it stays at 100, empty, and the instance leaves.
    i->depth = 105;
    Layer_InstanceDepthChanged(&room, i);
    EXPECT_NE(i->layerId, named->id);
    EXPECT_EQ(Order(), "named@100 *@105");
    EXPECT_EQ(named->elements.count, 0);
}

TEST_F(LayerTest, MergingAutomaticLayersKeepsDeactivatedInstancesAtTheEnd) {
    CInstance* moving = Live(100);
    CInstance* resting = Live(110);
    CInstance* asleep = Live(110);
    Layer_AddInstance(&room, resting);
    Layer_AddInstance(&room, asleep);
    // The flag is set first because Layer_InstanceActivationChanged places the element by it. New
    // instances go in front, so the layer reads asleep, resting before the call and resting,
    // asleep after it.
    asleep->flags |= kInstanceFlagDeactivated;
    Layer_InstanceActivationChanged(&room, asleep);
    Layer_AddInstance(&room, moving);
    CLayer* target = Layer_FindById(&room, resting->layerId);
    // The layer of the moving instance reaches the depth of another automatic layer and is
    // dissolved into it. Its instance goes in behind the active one and before the deactivated
    // one, and the layer that was already there survives.
    Layer_SetDepth(&room, Layer_FindById(&room, moving->layerId), 110, true);
    EXPECT_EQ(Elements(target), (std::vector<std::string>{std::to_string(resting->id), std::to_string(moving->id),
                                                          std::to_string(asleep->id)}));
    EXPECT_EQ(moving->layerId, target->id);
    EXPECT_EQ(room.layerCount, 1);
    ExpectConsistent();

    // Without the merge flag, or with a named layer, the layers stay apart.
    CLayer* named = Layer_Create(&room, 200, "named");
    CLayer* automatic = Layer_CreateAuto(&room, 190);
    // The layer already at 200 is a named one, so there is no merge despite the flag; moving
    // upward puts the automatic layer behind it.
    Layer_SetDepth(&room, automatic, 200, true);
    EXPECT_EQ(Order(), "*@110 named@200 *@200");
    // Now an automatic layer does stand at 200, but the flag is off, so the two remain separate.
    Layer_SetDepth(&room, target, 200, false);
    EXPECT_EQ(Order(), "named@200 *@200 *@200");
    EXPECT_EQ(named->elements.count, 0);
}

TEST_F(LayerTest, ActivationMovesAnInstanceToTheEndOfItsLayerAndBack) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    CInstance* a = Live(0);
    CInstance* b = Live(0);
    Layer_AddInstanceToLayer(&room, layer, b);
    Layer_AddInstanceToLayer(&room, layer, a);
    const int32_t sprite = Layer_AddElement(&room, layer, Layer_TakeElementOf<CLayerSpriteElement>(), false);
    const std::string ia = std::to_string(a->id), ib = std::to_string(b->id), s = "#" + std::to_string(sprite);
    EXPECT_EQ(Elements(layer), (std::vector<std::string>{ia, ib, s}));
    // Changing the flag alone leaves the element where it is; the call that follows moves it. On
    // the way back the instance goes to the front of the layer, ahead of b, and not merely ahead
    // of the sprite.
    a->flags |= kInstanceFlagDeactivated;
    Layer_InstanceActivationChanged(&room, a);
    EXPECT_EQ(Elements(layer), (std::vector<std::string>{ib, s, ia}));
    a->flags &= ~kInstanceFlagDeactivated;
    Layer_InstanceActivationChanged(&room, a);
    EXPECT_EQ(Elements(layer), (std::vector<std::string>{ia, ib, s}));
    ExpectConsistent();
}

TEST_F(LayerTest, MovingAnElementTakesItsInstanceAlong) {
    CLayer* from = Layer_Create(&room, 0, "from");
    CLayer* to = Layer_Create(&room, 9, "to");
    CInstance* i = Live(0);
    Layer_AddInstanceToLayer(&room, from, i);
    const int32_t sprite = Layer_AddElement(&room, from, Layer_TakeElementOf<CLayerSpriteElement>(), false);
    // The room has one map by element id and one by instance id. This is the second, since the
    // test knows the instance but not the id its element was given.
    auto* element = room.instanceElementMap.FindAs<CLayerElement>(i->id);
    Layer_MoveElement(&room, element, to);
    Layer_MoveElement(&room, Layer_FindElement(&room, sprite, nullptr), to);
    EXPECT_EQ(i->layerId, to->id);
    // Unlike Layer_AddInstance, which gives the instance the depth of its layer, a move leaves 0
    // although the new layer is at 9.
    EXPECT_EQ(i->depth, 0); // the depth stays
    EXPECT_EQ(Layer_FindInstanceLayerId(&room, i->id), to->id);
    CLayer* found = nullptr;
    Layer_FindElement(&room, sprite, &found);
    EXPECT_EQ(found, to);
    EXPECT_EQ(Elements(to), (std::vector<std::string>{std::to_string(i->id), "#" + std::to_string(sprite)}));
    EXPECT_EQ(from->elements.count, 0);
    ExpectConsistent();
}

TEST_F(LayerTest, BindingAnInstanceHeldElsewhereDropsTheOldElementFromEveryMap) {
    CLayer* first = Layer_Create(&room, 0, "first");
    CLayer* second = Layer_Create(&room, 5, "second");
    CInstance* i = Live(0);
    Layer_AddInstanceToLayer(&room, first, i);
    auto* old = room.instanceElementMap.FindAs<CLayerInstanceElement>(i->id);
    // The id is saved because the old record goes back to its pool during the binding and may not
    // be read afterwards.
    const int32_t oldId = old->id;
    ASSERT_EQ(Layer_FindElement(&room, oldId, nullptr), old); // now in the cache

    // An element of the same instance id from room data, bound at room start.
    auto* data = Layer_TakeElementOf<CLayerInstanceElement>();
    data->instanceId = i->id;
    data->id = Layer_TakeElementId();
    Layer_InsertElement(&room, second, data, false);
    // Inserting puts the element on the layer; building it is what binds the instance. As the
    // instance is still held by the first layer, that element has to be dropped from the list,
    // both maps and the cache before the new one can stand for it.
    Layer_BuildElement(&room, second, data);

    EXPECT_TRUE(data->built);
    EXPECT_EQ(data->instance, i);
    EXPECT_EQ(i->layerId, second->id);
    EXPECT_EQ(first->elements.count, 0);
    EXPECT_EQ(Layer_FindElement(&room, oldId, nullptr), nullptr);
    // The instance map has a single entry per instance id, which must now lead to the new element
    // and not be lost when the old one is removed.
    EXPECT_EQ(room.instanceElementMap.Find(i->id), data);
    ExpectConsistent();

    // Releasing the run-time data unbinds the instance; the element stays.
    Layer_ReleaseElementData(&room, data);
    EXPECT_FALSE(data->built);
    EXPECT_EQ(data->instance, nullptr);
    EXPECT_FALSE(i->flags & kInstanceFlagOnLayer);
    EXPECT_EQ(Elements(second), (std::vector<std::string>{std::to_string(i->id)}));
}

TEST_F(LayerTest, AnInstanceElementWithoutItsInstanceIsReusedWhereItStands) {
    CLayer* layer = Layer_Create(&room, 30, "data");
    CInstance* i = Live(0);
    auto* data = Layer_TakeElementOf<CLayerInstanceElement>();
    // Until it is bound, the element names its instance by id alone. That id is enough for the add
    // below to find it and to avoid creating a second element.
    data->instanceId = i->id;
    data->id = Layer_TakeElementId();
    Layer_InsertElement(&room, layer, data, false);
    Layer_AddInstance(&room, i); // finds no layer by id: goes by depth, but its element is reused
    EXPECT_EQ(data->instance, i);
    EXPECT_EQ(i->layerId, layer->id);
    // The instance had depth 0, yet it takes the 30 of the layer on which its element stands, and
    // no automatic layer is made for 0.
    EXPECT_EQ(i->depth, 30);
    EXPECT_EQ(Elements(layer), (std::vector<std::string>{std::to_string(i->id)}));
    EXPECT_EQ(room.instanceElementMap.Find(i->id), data);
    ExpectConsistent();
}

TEST_F(LayerTest, BuildingElementsByKind) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    for (uint32_t kind : {kLayerElementBackground, kLayerElementSprite, kLayerElementTilemap,
                          kLayerElementParticleSystem, kLayerElementTile}) {
        CLayerElement* e = Layer_TakeElement(kind);
        // With true as the last argument the element is built as soon as it is added. Releasing
        // takes the run-time data away but leaves the element on its layer, where the fixture
        // removes it.
        Layer_AddElement(&room, layer, e, true);
        EXPECT_TRUE(e->built) << kind;
        Layer_ReleaseElementData(&room, e);
        EXPECT_FALSE(e->built) << kind;
    }
    // A sequence element gets its sequence instance and joins the room's playing elements; releasing
    // it frees the instance.
    CLayerSequenceElement* sequence = Layer_NewSequenceElement();
    Layer_AddElement(&room, layer, sequence, true);
    EXPECT_TRUE(sequence->built);
    EXPECT_NE(SequenceInstance_Get(sequence->instance), nullptr);
    EXPECT_EQ(room.sequenceElements, std::vector<int32_t>{sequence->id});
    // Read before the release, so that the lookup afterwards uses the id the sequence instance
    // really had.
    const int32_t instance = sequence->instance;
    Layer_ReleaseElementData(&room, sequence);
    EXPECT_FALSE(sequence->built);
    EXPECT_EQ(SequenceInstance_Get(instance), nullptr);
    EXPECT_TRUE(room.sequenceElements.empty());
}

// What an element owns goes with it (the leak checker of the sanitizer build sees a miss); what it
// does not own stays.
TEST_F(LayerTest, RemovingAnElementFreesWhatItOwns) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    auto* background = Layer_TakeElementOf<CLayerBackgroundElement>();
    // Comes from the memory manager because the element frees it when it is removed.
    background->data = static_cast<CLayerBackgroundData*>(
        MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
    auto* owned = Layer_TakeElementOf<CLayerTilemapElement>();
    owned->cells = static_cast<uint32_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true));
    owned->cellsOwned = true;
    // These cells live on the stack and cellsOwned is not set for them, so removing the element
    // must leave the array alone. The fourth cell is read afterwards to show that it was not
    // cleared.
    uint32_t dataCells[4] = {1, 2, 3, 4};
    auto* inData = Layer_TakeElementOf<CLayerTilemapElement>();
    inData->cells = dataCells;
    auto* tiles = Layer_TakeElementOf<CLayerOldTileElement>();
    tiles->source = MemoryManager_Alloc(8, __FILE__, __LINE__, true); // an empty owned tile list
    tiles->sourceOwned = true;
    // The order matters for the check at the end: inData is the later of the two tilemap elements
    // to be given back, so it is the first one the pool hands out again.
    for (CLayerElement* e : std::vector<CLayerElement*>{background, owned, inData, tiles}) {
        const int32_t id = Layer_AddElement(&room, layer, e, true);
        Layer_RemoveElementById(&room, id, false, false);
        EXPECT_EQ(Layer_FindElement(&room, id, nullptr), nullptr);
    }
    EXPECT_EQ(dataCells[3], 4u);
    EXPECT_EQ(layer->elements.count, 0);
    // The records came back clean.
    EXPECT_EQ(Layer_TakeElementOf<CLayerTilemapElement>(), inData);
    EXPECT_EQ(inData->cells, nullptr);
    Layer_GiveElement(inData);
}

TEST_F(LayerTest, ALegacyTileListBuildsIntoBlocksOf32) {
    // 33 records: two blocks, 32 and 1 tiles.
    constexpr int32_t kCount = 33;
    std::vector<unsigned char> records(static_cast<size_t>(kCount) * kLegacyTileRecordSize, 0);
    // The list starts with the tile count in its first 4 bytes, and one pointer per tile follows
    // from byte 8. The pointers lead into records, so that buffer must stay alive and keep its
    // size while the element is built.
    std::vector<unsigned char> list(8 + kCount * sizeof(void*), 0);
    std::memcpy(list.data(), &kCount, 4);
    for (int32_t i = 0; i < kCount; ++i) {
        unsigned char* r = records.data() + static_cast<size_t>(i) * kLegacyTileRecordSize;
        // Each value depends on i or differs from its neighbours, so a field read from the wrong
        // place shows up. For i = 32 the record holds x 32, y -32, depth 1032 and id 7032.
        const int32_t ints[9] = {i, -i, 4, 8, 16, 32, 24, 1000 + i, 7000 + i};
        std::memcpy(r, ints, sizeof ints);
        const float scales[2] = {2.0f, 0.5f};
        std::memcpy(r + 36, scales, sizeof scales);
        // The top byte is the alpha and the lower three are the blend colour: 0x80 is 128, which
        // gives 128 / 255, and 0xFF8040 remains.
        const uint32_t colour = 0x80FF8040u;
        std::memcpy(r + 44, &colour, 4);
        std::memcpy(list.data() + 8 + static_cast<size_t>(i) * sizeof(void*), &r, sizeof r);
    }
    CLayer* layer = Layer_Create(&room, 0, "tiles");
    auto* e = Layer_TakeElementOf<CLayerOldTileElement>();
    e->source = list.data();
    Layer_AddElement(&room, layer, e, true);
    ASSERT_TRUE(e->built);
    EXPECT_EQ(e->tileCount, kCount);
    ASSERT_EQ(e->blocks.count, 2);
    EXPECT_EQ(e->blocks.first->used, 32);
    EXPECT_EQ(e->blocks.last->used, 1);
    // The 33rd record, i = 32, is the first that no longer fits into the first block.
    const LegacyTile& t = e->blocks.last->tiles[0];
    EXPECT_EQ(t.x, 32.0f);
    EXPECT_EQ(t.y, -32.0f);
    EXPECT_EQ(t.depth, 1032.0f);
    EXPECT_EQ(t.id, 7032);
    EXPECT_EQ(t.width, 32);
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.blend, 0xFF8040u);
    EXPECT_FLOAT_EQ(t.alpha, 128.0f / 255.0f);
    EXPECT_TRUE(t.visible);
    // Counted after the build, when both blocks are in use, so the release has to raise it by
    // exactly 2.
    const int32_t freeBlocks = Layer_Pools().tileBlocks.freeCount;
    Layer_ReleaseElementData(&room, e);
    EXPECT_EQ(e->blocks.count, 0);
    EXPECT_EQ(Layer_Pools().tileBlocks.freeCount, freeBlocks + 2);
    e->source = nullptr; // not owned: the test's
}

TEST_F(LayerTest, LayerScriptsTakeScriptReferencesOnly) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    EXPECT_FALSE(layer->HasBeginScript());
    EXPECT_FALSE(layer->HasEndScript());
    struct Row {
        RValue value;
        bool has;
    };
    // A negative number means no script, while 0 is a valid reference and must count as one.
    // Integer and boolean values are accepted in the same way as reals.
    const Row rows[] = {
        {RValue{{3.0}, 0, VALUE_REAL}, true},  {RValue{{-1.0}, 0, VALUE_REAL}, false},
        {RValue{{0.0}, 0, VALUE_REAL}, true},  {RValue{{.i64 = 7}, 0, VALUE_INT64}, true},
        {RValue{{.i64 = 1}, 0, VALUE_BOOL}, true},
    };
    for (const Row& r : rows) {
        layer->SetBeginScript(r.value);
        layer->SetEndScript(r.value);
        EXPECT_EQ(layer->HasBeginScript(), r.has) << r.value.real;
        EXPECT_EQ(layer->HasEndScript(), r.has);
    }
    RValue text{};
    text.kind = VALUE_UNDEFINED;
    text.AssignString("scr");
    // A string is refused with an error even if it could be a script's name, and the message tells
    // which of the two setters was called.
    EXPECT_EQ(ErrorOf([&] { layer->SetBeginScript(text); }), "layer_script_begin :: invalid script reference");
    EXPECT_EQ(ErrorOf([&] { layer->SetEndScript(text); }), "layer_script_end :: invalid script reference");
    text.Free();
    // Neither the numbers nor the refused strings need the garbage collector, so no proxy was
    // made.
    EXPECT_EQ(layer->gcProxy, nullptr);
}

TEST_F(LayerTest, AMethodScriptGivesTheLayerACollectorProxyThatLetsGoWithTheLayer) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    RValue method;
    ASSERT_NE(RValue_NewMethodRef(&method), nullptr);
    layer->SetEndScript(method);
    ASSERT_NE(layer->gcProxy, nullptr);
    // Kept in a local because the layer, and with it the field, is gone by the last check. The
    // proxy outlives the layer and can still be read, so its back pointer has to be cleared or it
    // would lead to a dead layer.
    Layer_GCProxy* proxy = layer->gcProxy;
    EXPECT_EQ(proxy->layer, layer);
    EXPECT_EQ(proxy->objectType, OBJECT_TYPE_CONTAINER);
    EXPECT_TRUE(layer->HasEndScript());
    EXPECT_FALSE(layer->HasBeginScript());
    layer->SetBeginScript(method); // the proxy is made once
    EXPECT_EQ(layer->gcProxy, proxy);
    Layer_DestroyById(&room, layer->id, false);
    EXPECT_EQ(proxy->layer, nullptr);
}

TEST_F(LayerTest, SetNameKeepsAnOwnedCopy) {
    CLayer* layer = Layer_Create(&room, 0, nullptr);
    EXPECT_EQ(layer->name, nullptr);
    std::string text = "Walls";
    layer->SetName(text.c_str());
    // Changing the caller's buffer afterwards would change the name too if the layer had kept the
    // pointer.
    text[0] = 'X';
    EXPECT_STREQ(layer->name, "Walls");
    layer->SetName(nullptr);
    EXPECT_EQ(layer->name, nullptr);
}

TEST_F(LayerTest, TheTargetRoomIsTheCurrentRoomUnlessAnotherExists) {
    // No room has this index, so the lookup falls back to the current room; -1 means that no
    // target is set and ends the same way.
    Layer_SetTargetRoomIndex(987654);
    EXPECT_EQ(Layer_GetTargetRoom(), Room_GetCurrent());
    Layer_SetTargetRoomIndex(-1);
    EXPECT_EQ(Layer_GetTargetRoom(), Room_GetCurrent());
    EXPECT_EQ(Layer_GetTargetRoomIndex(), -1);
}

TEST_F(LayerTest, NullArgumentsDoNothing) {
    CLayer* layer = Layer_Create(&room, 0, "l");
    CInstance* i = Live(0);
    EXPECT_EQ(Layer_Create(nullptr, 0, "x"), nullptr);
    CLayerElement* loose = Layer_TakeElementOf<CLayerSpriteElement>();
    EXPECT_EQ(Layer_AddElement(&room, nullptr, loose, false), -1);
    // A refused add does not take the element over, so the caller still has to give it back to its
    // pool.
    Layer_GiveElement(loose);
    EXPECT_EQ(Layer_AddElement(&room, layer, nullptr, false), -1);
    // A null element is turned away before a layer for depth 44 is made; the layer count of 1 at
    // the end would show one.
    EXPECT_EQ(Layer_AddElementAtDepth(&room, 44, nullptr, false, true), -1);
    Layer_AddInstanceToLayer(&room, nullptr, i);
    Layer_AddInstanceToLayer(nullptr, layer, i);
    Layer_RemoveInstance(&room, nullptr);
    Layer_MoveElement(&room, nullptr, layer);
    Layer_DestroyById(&room, 123456, false);
    EXPECT_FALSE(i->flags & kInstanceFlagOnLayer);
    EXPECT_EQ(room.layerCount, 1);
}

} // namespace
