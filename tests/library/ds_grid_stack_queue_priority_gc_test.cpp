// Grids, stacks, queues and priority queues and the collector: what they hold stays alive through
// their proxy, and what they let go of is freed.
#include <gtest/gtest.h>

#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "tests/core/collector_test_scope.h"
#include "tests/library/ds_collector_fixture.h"

namespace {

using DsSmallContainerCollectorTest = ds_test::CollectorFixture;

TEST_F(DsSmallContainerCollectorTest, PoppedArrayIsFreedWhileTheStackLives) {
    auto* stack = new CDS_Stack();
    RValue kept = NewArray();
    RValue popped = NewArray();
    // Plain addresses, kept to ask the collector about the objects later. They hold no reference,
    // so they do not keep anything alive.
    PLObjectBase* keptObject = kept.arr;
    PLObjectBase* poppedObject = popped.arr;
    stack->Push(&kept);
    stack->Push(&popped);
    // Drops the test's own references, leaving the stack as the only holder of both arrays.
    kept.Free();
    popped.Free();
    ASSERT_NE(stack->proxy, nullptr);
    EXPECT_EQ(stack->proxy->dsType, kDsKindStack);

    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(stack->Pop(&out));
    // The pop handed the value to out, so this ends the last use outside the stack. The array may
    // now survive only if the stack still refers to it in a vacated slot.
    out.Free();
    CDS_Stack copy;
    // Copied after the pop, so the copy must take over the live entries only and not what a
    // vacated slot once held.
    copy.Assign(stack);
    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(keptObject));
    EXPECT_FALSE(CollectorTestScope::Alive(poppedObject)) << "no slot of either stack still holds it";

    delete stack;
    // Both stacks hold the kept array; it can be freed only once the first is deleted and the
    // second cleared.
    copy.Clear();
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(keptObject));
}

TEST_F(DsSmallContainerCollectorTest, EachKindKeepsItsArraysUntilClearedOrDestroyed) {
    // One array per container, so a failure points at the kind that lost or kept its array.
    RValue arrays[4] = {NewArray(), NewArray(), NewArray(), NewArray()};
    PLObjectBase* objects[4];
    for (int i = 0; i < 4; ++i) objects[i] = arrays[i].arr;
    const RValue one = RValue_MakeReal(1);

    auto* grid = new CDS_Grid(2, 2);
    // The first argument only names the grid in a bounds message; no table entry is involved here.
    grid->CellOp(0, kDsGridOpSet, 1, 1, &arrays[0]);
    CDS_Queue queue;
    queue.Enqueue(&arrays[1]);
    CDS_Priority byValue;
    byValue.Add(&arrays[2], &one);
    CDS_Priority byPriority;
    byPriority.Add(&one, &arrays[3]); // an array as the priority also needs the proxy
    for (RValue& a : arrays) a.Free();

    EXPECT_EQ(grid->proxy->dsType, kDsKindGrid);
    EXPECT_EQ(queue.proxy->dsType, kDsKindQueue);
    EXPECT_EQ(byValue.proxy->dsType, kDsKindPriority);
    ASSERT_NE(byPriority.proxy, nullptr);

    GC_CollectAll();
    for (PLObjectBase* o : objects) EXPECT_TRUE(CollectorTestScope::Alive(o));

    // Saved before Clear, which detaches the proxy and sets the queue's pointer to null.
    DS_GCProxy* queueProxy = queue.proxy;
    queue.Clear();
    EXPECT_EQ(queue.proxy, nullptr);
    // The detached proxy outlives the container until the next collection, so it is marked with -1
    // and no longer names a kind of container.
    EXPECT_EQ(queueProxy->dsType, -1);
    // The grid is deleted and the others are cleared: both ways must let go of the arrays.
    delete grid;
    byValue.Clear();
    byPriority.Clear();
    GC_CollectAll();
    for (PLObjectBase* o : objects) EXPECT_FALSE(CollectorTestScope::Alive(o));
    EXPECT_FALSE(CollectorTestScope::Alive(queueProxy));
}

TEST_F(DsSmallContainerCollectorTest, GridCopiesAndResizesKeepTheirArrays) {
    CDS_Grid source(2, 1);
    RValue array = NewArray();
    PLObjectBase* object = array.arr;
    DS_WrapValueForGrid(&source, 1, 0, &array);
    array.Free();

    CDS_Grid copy(1, 1);
    copy.Assign(&source);
    ASSERT_NE(copy.proxy, nullptr);
    CDS_Grid region(3, 3);
    // Copies the source row to (1, 2), so the array from cell (1, 0) arrives at cell (2, 2).
    region.GridRegionOp(kDsGridOpSet, &source, 0, 0, 1, 0, 1, 2);
    ASSERT_NE(region.proxy, nullptr);
    source.Resize(1, 1); // drops the cell holding the array
    // Growing moves the cells into new storage; the proxy has to cover the array there as well.
    copy.Resize(5, 5);

    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(object));
    EXPECT_EQ(copy.Cell(1, 0)->arr, object);
    EXPECT_EQ(region.Cell(2, 2)->arr, object);
    // Unlike Resize, Reset keeps no cells, so the last two references to the array disappear here.
    copy.Reset(1, 1);
    region.Reset(0, 0);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(object));
}

} // namespace
