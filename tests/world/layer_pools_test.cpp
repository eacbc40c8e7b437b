/*
 * Checks the pools that layer records are taken from and given back to: how they grow, what a
 * returned record looks like when it is taken again, and how the shared set is filled and freed.
 * Some tests use pools of their own, which they empty with FreeAll after giving the records back.
 * The others go through the global pools, whose state outlasts a test, so counts are checked there
 * after Layer_InitPools.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/world/layer_pools.h"

namespace {

TEST(LayerPoolsTest, ADryPoolGrowsByDoublingBatches) {
    LayerRecordPool<CLayerSpriteElement> pool;
    pool.Init(32);
    EXPECT_EQ(pool.freeCount, 32);
    EXPECT_EQ(pool.ownership, 3);
    struct Step {
        int32_t takes;     // records taken in this step
        int32_t freeAfter; // free records left
        int32_t batchAfter;
    };
    // 32 taken empty the pool; the next take allocates 32 more, the one after a dry pool 64.
    const Step steps[] = {{32, 0, 32}, {1, 31, 64}, {31, 0, 64}, {1, 63, 128}};
    std::vector<CLayerSpriteElement*> taken;
    for (const Step& s : steps) {
        for (int32_t i = 0; i < s.takes; ++i) {
            taken.push_back(pool.Take());
            ASSERT_NE(taken.back(), nullptr);
        }
        EXPECT_EQ(pool.freeCount, s.freeAfter);
        EXPECT_EQ(pool.batchSize, s.batchAfter);
    }
    EXPECT_EQ(pool.initialCount, 32);
    // The 65 records taken join the 63 still free, which makes 128: the 32, 32 and 64 allocated so
    // far.
    for (CLayerSpriteElement* e : taken) pool.Give(e);
    EXPECT_EQ(pool.freeCount, 128);
    pool.FreeAll(3);
    EXPECT_EQ(pool.freeCount, 0);
    EXPECT_EQ(pool.firstFree, nullptr);
}

TEST(LayerPoolsTest, AGivenRecordComesBackWithItsDefaults) {
    LayerRecordPool<CLayerSpriteElement> sprites;
    sprites.Init(1);
    CLayerSpriteElement* e = sprites.Take();
    e->id = 40;
    e->sprite = 3;
    e->xscale = 5;
    e->blend = 0x123456;
    e->built = true;
    sprites.Give(e);
    EXPECT_EQ(sprites.freeCount, 1);
    // The pool holds a single record, so the same one comes back and a field left unreset would
    // show its old value.
    CLayerSpriteElement* again = sprites.Take();
    EXPECT_EQ(again, e);
    EXPECT_EQ(again->kind, kLayerElementSprite);
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->sprite, -1);
    EXPECT_EQ(again->xscale, 1);
    EXPECT_EQ(again->blend, 0xFFFFFFFFu);
    EXPECT_FALSE(again->built);
    EXPECT_EQ(again->next, nullptr);
    sprites.Give(again);
    sprites.FreeAll(3);

    // A tile element keeps its visible flag through the pool.
    LayerRecordPool<CLayerTileElement> tiles;
    tiles.Init(1);
    CLayerTileElement* t = tiles.Take();
    t->visible = true;
    t->sprite = 8;
    tiles.Give(t);
    t = tiles.Take();
    EXPECT_TRUE(t->visible);
    EXPECT_EQ(t->sprite, -1);
    tiles.Give(t);
    tiles.FreeAll(3);
}

TEST(LayerPoolsTest, APoolUsedBeforeItIsFilledStillGivesRecords) {
    LayerRecordPool<CLayer> pool;
    CLayer* a = pool.Take();
    CLayer* b = pool.Take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->id, -1);
    EXPECT_TRUE(a->visible);
    pool.Give(a);
    pool.Give(b);
    pool.FreeAll(3);
}

TEST(LayerPoolsTest, ElementsOfEveryKindComeFromThePoolOfTheirKind) {
    // Kinds 1 to 8 have a pool; 0 and 9, just outside the range, give null.
    for (uint32_t kind = 1; kind <= 8; ++kind) {
        CLayerElement* e = Layer_TakeElement(kind);
        ASSERT_NE(e, nullptr) << kind;
        EXPECT_EQ(e->kind, kind);
        EXPECT_EQ(e->id, -1);
        Layer_GiveElement(e);
    }
    EXPECT_EQ(Layer_TakeElement(0), nullptr);
    EXPECT_EQ(Layer_TakeElement(9), nullptr);
}

TEST(LayerPoolsTest, SettingUpThePoolsResetsTheGlobalTileMaskEveryTime) {
    Layer_InitPools();
    EXPECT_TRUE(Layer_PoolsSetUp());
    const int32_t instances = Layer_Pools().instances.initialCount;
    EXPECT_EQ(instances, 256);
    EXPECT_EQ(Layer_Pools().tiles.initialCount, 1024);
    // Differs from the default, so the second call has something to reset although it leaves the
    // filled pools alone.
    g_TilemapGlobalMask = 0x1234;
    Layer_InitPools();
    EXPECT_EQ(g_TilemapGlobalMask, 0x7FFFFFFFu);
    EXPECT_EQ(Layer_Pools().instances.initialCount, 256); // filled once only
}

// A second start in the same process (a relaunch with another game file) takes from pools as full as
// the first start's, with the first batch sizes, however much the run before grew them.
TEST(LayerPoolsTest, FreedPoolsAreFilledAgainAtTheNextStart) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Makes sure there are pools to free. From the second pass on they are already set up,
        // with the batch size of 512 that the pass before reached, so freeing and refilling must
        // bring 256 back.
        Layer_InitPools();
        Layer_FreePools();
        EXPECT_FALSE(Layer_PoolsSetUp());
        Layer_InitPools();
        EXPECT_EQ(Layer_Pools().instances.freeCount, 256);
        EXPECT_EQ(Layer_Pools().instances.batchSize, 256);
        std::vector<CLayerElement*> taken;
        // One more than the 256 records of the first fill, so the last take doubles the batch
        // size.
        for (int i = 0; i < 257; ++i) taken.push_back(Layer_TakeElement(kLayerElementInstance));
        EXPECT_EQ(Layer_Pools().instances.batchSize, 512);
        for (CLayerElement* e : taken) Layer_GiveElement(e);
    }
}

} // namespace
