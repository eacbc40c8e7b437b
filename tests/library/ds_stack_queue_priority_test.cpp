// Stack, queue and priority containers: growth, the queue's compaction, popped slots left empty, and
// priority ties across kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "tests/library/ds_test_support.h"

namespace {

using ds_test::Str;

std::string Text(const RValue* v) { return RValue_GetTextOrEmpty(v); }

// ---------------------------------------------------------------------------------------------------
// Stack

TEST(DsStack, GrowsBySixteenAndPopsInReverseOrder) {
    CDS_Stack stack;
    // Seventeen is one more than the first block of 16 holds, so the last push forces a second
    // step to 32.
    for (int i = 1; i <= 17; ++i) {
        const RValue v = RValue_MakeReal(i);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.capacity, 32);
    EXPECT_EQ(stack.Size(), 17);
    EXPECT_EQ(stack.Top()->real, 17);
    RValue out = RValue_MakeUndefined();
    for (int i = 17; i >= 1; --i) {
        ASSERT_TRUE(stack.Pop(&out));
        EXPECT_EQ(out.real, i);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.Top(), nullptr);
    // A recognisable value, so that a failed pop that wrote to out would be noticed. DeleteMin on
    // a priority queue behaves differently and does overwrite it.
    out = RValue_MakeReal(7);
    EXPECT_FALSE(stack.Pop(&out));
    EXPECT_EQ(out.real, 7) << "an empty pop leaves out alone";
}

TEST(DsStack, PopHandsOverTheReferenceAndEmptiesTheSlot) {
    CDS_Stack stack;
    RValue s = Str("popped");
    RefString* record = s.str;
    // The push takes a reference of its own, so the count is 2 until s is freed and 1 afterwards,
    // held by the stack alone.
    stack.Push(&s);
    s.Free();
    ASSERT_EQ(record->count, 1);

    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(stack.Pop(&out));
    // The same record comes back, not a copy of the text: the reference moves from the slot to
    // out, and the count stays 1.
    EXPECT_EQ(out.str, record);
    EXPECT_EQ(record->count, 1) << "the stack keeps no reference to a value it gave away";
    // The slot is turned into a plain real 0. If it still named the record, a later clear or copy
    // of the storage could count or release a reference the stack no longer owns.
    EXPECT_EQ(stack.data[0].kind, VALUE_REAL);
    EXPECT_EQ(stack.data[0].real, 0.0);

    // A copy made after the pop sees nothing of the popped value.
    CDS_Stack copy;
    copy.Assign(&stack);
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(record->count, 1);
    out.Free();
}

TEST(DsStack, AssignCopiesValuesAndCapacityAndTopStaysIndependent) {
    CDS_Stack source;
    for (const char* t : {"a", "b", "c"}) {
        RValue s = Str(t);
        source.Push(&s);
        s.Free();
    }
    CDS_Stack copy;
    const RValue stale = RValue_MakeReal(99);
    // Gives the copy more values than the source has. Assign must drop all twenty, so the size
    // afterwards is 3 and not 23.
    for (int i = 0; i < 20; ++i) copy.Push(&stale);
    copy.Assign(&source);
    EXPECT_EQ(copy.Size(), 3);
    EXPECT_EQ(Text(copy.Top()), "c");
    // Clearing a stack releases its block, whereas a queue keeps its own. The copy is popped
    // afterwards to show that it holds its own references.
    source.Clear();
    EXPECT_EQ(source.capacity, 0);
    EXPECT_EQ(source.data, nullptr);
    RValue out = RValue_MakeUndefined();
    for (const char* t : {"c", "b", "a"}) {
        ASSERT_TRUE(copy.Pop(&out));
        EXPECT_EQ(Text(&out), t);
    }
    out.Free();
    // Assigning null is allowed and leaves an empty stack without storage.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.capacity, 0);
}

TEST(DsStack, PushOfItsOwnTopSurvivesGrowth) {
    CDS_Stack stack;
    RValue s = Str("top");
    stack.Push(&s);
    s.Free();
    // The argument points into the stack's own block. When the 17th and 33rd values need a larger
    // block, that pointer may go stale, so Push must secure the value before the old block is
    // given up.
    for (int i = 0; i < 40; ++i) stack.Push(stack.Top());
    EXPECT_EQ(stack.Size(), 41);
    // The first push and the forty repeats each hold one reference to the same record, which makes
    // 41.
    EXPECT_EQ(stack.data[0].str->count, 41);
    EXPECT_EQ(Text(stack.Top()), "top");
}

// ---------------------------------------------------------------------------------------------------
// Queue

TEST(DsQueue, CompactsOnceTheHeadPassesSixteenAndHalfTheTail) {
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i) {
        RValue s = Str(std::to_string(i).c_str());
        queue.Enqueue(&s);
        s.Free();
    }
    // Capacity grows in steps of 16, so 40 values need three steps.
    EXPECT_EQ(queue.capacity, 48);
    // After twenty dequeues the head is 20, which is above 16 but not above 40 / 2, so nothing has
    // moved yet.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Text(queue.Dequeue()), std::to_string(i));
    EXPECT_EQ(queue.head, 20);
    EXPECT_EQ(queue.tail, 40);

    // The 21st dequeue takes the head to 21, above 20, and the 19 remaining values move to the
    // front: head 0, tail 40 - 21 = 19. They fill slots 0 to 18, so the returned pointer into slot
    // 20 still reads "20".
    const RValue* v = queue.Dequeue();
    EXPECT_EQ(queue.head, 0);
    EXPECT_EQ(queue.tail, 19);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Text(v), "20") << "compaction never overwrites the slot handed back";
    EXPECT_EQ(queue.Size(), 19);
    EXPECT_EQ(Text(queue.Head()), "21");
    EXPECT_EQ(Text(queue.Tail()), "39");
    // Compaction happens once more on the way: at the 17th of these dequeues the head is 17 and
    // the tail 19, so the last two values move to the front. The order must hold across it.
    for (int i = 21; i < 40; ++i) EXPECT_EQ(Text(queue.Dequeue()), std::to_string(i));
    EXPECT_TRUE(queue.Empty());
}

TEST(DsQueue, NoCompactionWhileTheHeadIsSixteenOrLess) {
    // head > 16 and head > tail / 2 are both needed.
    struct Case {
        // The last two numbers are the expected positions after the dequeues. A head of 0 marks a
        // row that compacted, with its tail reduced by the number dequeued.
        int enqueued, dequeued, head, tail;
    } cases[] = {
        {20, 16, 16, 20}, // head 16 has not passed 16
        {40, 17, 17, 40}, // head 17 is not above 40 / 2
        {35, 17, 17, 35}, // nor above 35 / 2 (integer division: 17)
        {33, 17, 0, 16},  // 17 > 16: compacts to tail 33 - 17
        {30, 17, 0, 13},
    };
    for (const Case& c : cases) {
        CDS_Queue queue;
        for (int i = 0; i < c.enqueued; ++i) {
            const RValue v = RValue_MakeReal(i);
            queue.Enqueue(&v);
        }
        for (int i = 0; i < c.dequeued; ++i) EXPECT_EQ(queue.Dequeue()->real, i);
        EXPECT_EQ(queue.head, c.head) << c.enqueued << "/" << c.dequeued;
        EXPECT_EQ(queue.tail, c.tail) << c.enqueued << "/" << c.dequeued;
        // Whether or not the values moved, the next one out is the same: after 17 dequeues the
        // head holds 17.
        EXPECT_EQ(queue.Head()->real, c.dequeued);
    }
}

TEST(DsQueue, EmptyQueueGivesNullAndChangesNothing) {
    CDS_Queue queue;
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.Head(), nullptr);
    EXPECT_EQ(queue.Tail(), nullptr);
    const RValue v = RValue_MakeReal(1);
    queue.Enqueue(&v);
    // Emptying the queue does not reset the positions: head and tail both stay at 1. The further
    // dequeue must not advance the head, or the size would become -1.
    queue.Dequeue();
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.head, 1);
    EXPECT_EQ(queue.tail, 1);
    EXPECT_EQ(queue.Size(), 0);
}

TEST(DsQueue, ClearKeepsStorageAndAssignCopiesEverySlot) {
    CDS_Queue source;
    for (const char* t : {"a", "b", "c"}) {
        RValue s = Str(t);
        source.Enqueue(&s);
        s.Free();
    }
    // Only the head moves; the value "a" stays in slot 0, which is what the check on the copied
    // storage below relies on.
    source.Dequeue();
    CDS_Queue copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.head, 1);
    EXPECT_EQ(copy.tail, 3);
    EXPECT_EQ(copy.capacity, 16);
    EXPECT_EQ(Text(copy.Head()), "b");
    EXPECT_EQ(Text(&copy.data[0]), "a") << "the dequeued slot is part of the storage copy";

    source.Clear();
    // The block survives the clear and its slots become undefined, so the queue can be refilled
    // without a new allocation.
    EXPECT_EQ(source.capacity, 16);
    EXPECT_NE(source.data, nullptr);
    EXPECT_EQ(source.data[0].Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(source.Empty());
    EXPECT_EQ(Text(copy.Tail()), "c");
}

// ---------------------------------------------------------------------------------------------------
// Priority queue

TEST(DsPriority, EqualPrioritiesGoToTheLowestSlotAndRemovalMovesTheLastEntry) {
    CDS_Priority pq;
    const char* names[] = {"first", "low", "third"};
    const double prios[] = {5, 2, 5};
    for (int i = 0; i < 3; ++i) {
        RValue s = Str(names[i]);
        const RValue p = RValue_MakeReal(prios[i]);
        pq.Add(&s, &p);
        s.Free();
    }
    // Slots 0 and 2 both have priority 5, and the lower slot wins.
    EXPECT_EQ(Text(pq.FindMax()), "first");
    // Starts out with a string to show that DeleteMax replaces whatever out held before.
    RValue out = Str("previous");
    pq.DeleteMax(&out);
    EXPECT_EQ(Text(&out), "first");
    EXPECT_EQ(pq.Size(), 2);
    EXPECT_EQ(Text(&pq.values[0]), "third") << "the last entry moved into the hole";
    // The slot the moved entry left behind becomes a plain real, so it no longer refers to
    // "third".
    EXPECT_EQ(pq.values[2].kind, VALUE_REAL);
    EXPECT_EQ(Text(pq.FindMax()), "third");
    EXPECT_EQ(Text(pq.FindMin()), "low");
    pq.DeleteMin(&out);
    EXPECT_EQ(Text(&out), "low");
    pq.DeleteMin(&out);
    EXPECT_EQ(Text(&out), "third");
    // Unlike the stack's Pop, which leaves out alone, a delete on an empty queue still writes to
    // it.
    pq.DeleteMin(&out);
    EXPECT_EQ(out.kind, VALUE_REAL) << "an empty queue leaves out as the real 0";
    EXPECT_EQ(out.real, 0.0);
    EXPECT_EQ(pq.FindMax(), nullptr);
    EXPECT_EQ(pq.FindMin(), nullptr);
}

TEST(DsPriority, TiesAcrossKinds) {
    // Each row: the priorities in slot order, and the slots FindMax and FindMin pick.
    struct Case {
        const char* name;
        std::vector<RValue> priorities;
        int maxSlot, minSlot;
    };
    const RValue undef = RValue_MakeUndefined();
    Case cases[] = {
        {"int32 3 equals real 3", {RValue_MakeInt32(3), RValue_MakeReal(3)}, 0, 0},
        {"real 3 equals int32 3", {RValue_MakeReal(3), RValue_MakeInt32(3)}, 0, 0},
        {"int64 and bool", {RValue_MakeInt64(1), ds_test::Bool(true), RValue_MakeReal(0)}, 0, 2},
        {"within precision", {RValue_MakeReal(1), RValue_MakeReal(1.000000001)}, 0, 0},
        // Undefined against a number gives -2, which counts as less in either order.
        {"undefined last", {RValue_MakeReal(5), undef}, 0, 1},
        {"undefined first", {undef, RValue_MakeReal(5)}, 0, 1},
    };
    for (Case& c : cases) {
        CDS_Priority pq;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            // Each value is its own slot number, so the value found tells directly which slot was
            // picked.
            const RValue v = RValue_MakeReal(static_cast<double>(i));
            pq.Add(&v, &c.priorities[i]);
        }
        // In both undefined rows slot 0 is the maximum and slot 1 the minimum. As each comparison
        // comes out as less, the result follows the slot order and not which of the two is
        // undefined.
        EXPECT_EQ(pq.FindMax()->real, c.maxSlot) << c.name;
        EXPECT_EQ(pq.FindMin()->real, c.minSlot) << c.name;
    }
}

TEST(DsPriority, ValueLookupsFindTheFirstEqualEntry) {
    CDS_Priority pq;
    const RValue values[] = {RValue_MakeReal(1), RValue_MakeInt32(2), RValue_MakeReal(2)};
    for (int i = 0; i < 3; ++i) {
        // Gives priorities 10, 20 and 30, so a priority found tells which of the two equal values
        // matched.
        const RValue p = RValue_MakeReal(10 * (i + 1));
        pq.Add(&values[i], &p);
    }
    const RValue two = RValue_MakeReal(2);
    EXPECT_EQ(pq.FindPriority(&two)->real, 20) << "the int32 2 comes first";

    const RValue absent = RValue_MakeReal(7);
    const RValue p99 = RValue_MakeReal(99);
    // Changing the priority of an absent value neither adds an entry nor touches the existing
    // ones.
    pq.ChangePriority(&absent, &p99);
    EXPECT_EQ(pq.FindPriority(&absent), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pq.priorities[i].real, 10 * (i + 1));

    RValue s = Str("p");
    // A priority may be a string as well. The queue keeps its own reference, so the text is still
    // readable after s is freed.
    pq.ChangePriority(&two, &s);
    s.Free();
    EXPECT_EQ(Text(pq.FindPriority(&two)), "p");

    // Removes only the first match, the int32 in slot 1. The real 2 from slot 2 moves into its
    // place together with its priority, so the next lookup finds 30.
    pq.DeleteValue(&two);
    EXPECT_EQ(pq.Size(), 2);
    EXPECT_EQ(pq.values[1].kind, VALUE_REAL) << "the last entry moved into the hole";
    EXPECT_EQ(pq.FindPriority(&two)->real, 30);
    pq.DeleteValue(&absent);
    EXPECT_EQ(pq.Size(), 2);
}

TEST(DsPriority, GrowsBothStoragesAndAssignCopies) {
    CDS_Priority source;
    for (int i = 0; i < 17; ++i) {
        RValue s = Str(std::to_string(i).c_str());
        const RValue p = RValue_MakeReal(i);
        source.Add(&s, &p);
        s.Free();
    }
    // Values and priorities lie in two separate blocks that must grow together; 17 entries take
    // each of them from 16 to 32.
    EXPECT_EQ(source.valueCapacity, 32);
    EXPECT_EQ(source.priorityCapacity, 32);
    CDS_Priority copy;
    copy.Assign(&source);
    // Releases the source's storage before the copy is read, so the copy must hold references of
    // its own to the strings.
    source.Clear();
    EXPECT_EQ(source.valueCapacity, 0);
    EXPECT_EQ(source.values, nullptr);
    EXPECT_EQ(copy.Size(), 17);
    EXPECT_EQ(Text(copy.FindMax()), "16");
    EXPECT_EQ(Text(copy.FindMin()), "0");
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

} // namespace
