// The stack, queue and priority-queue built-ins called through the built-in table: results and their
// kinds, handle errors, the push / enqueue edge, copies, and the text form with its legacy flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_priority_builtins.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_queue_builtins.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_stack_builtins.h"
#include "engine/library/ds_tables.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Arg;
using valuetext::Owned;

// Looks the built-in up by name, so it works only after SetUp has registered the three families.
// The Owned result holds the value for as long as the caller keeps it.
Owned Call(const char* name, std::initializer_list<Arg> args) { return builtincall::CallArgs(name, args); }
// Gives the text of the raised error, or "<no error>" when the call goes through, so a test can
// compare one string for both outcomes.
std::string ErrorOf(const char* name, std::initializer_list<Arg> args) { return builtincall::ErrorOfArgs(name, args); }

// A result read back: its kind and, for reals and strings, its value.
struct Got {
    // The defaults stay in place when the result is of another kind. A real of 0 therefore proves
    // nothing by itself: an undefined or string result also leaves 0 here, so check the kind
    // first.
    uint32_t kind = 0;
    double real = 0;
    std::string text;
};

// Copies the kind, number and text out of the result, so the Got can be used after the Owned it
// came from is gone.
Got Read(const Owned& v) {
    Got g;
    g.kind = v.v.Kind();
    if (g.kind == VALUE_REAL) g.real = v.v.real;
    if (g.kind == VALUE_STRING) g.text = RValue_GetTextOrEmpty(&v.v);
    return g;
}

// The ASSERT leaves only this helper, not the test that called it, so a result of the wrong kind
// is reported once and the test goes on. The comparison is exact, which suits the small whole
// numbers and the 1.5 used here.
void ExpectReal(const Owned& v, double expected, const std::string& what) {
    ASSERT_EQ(v.v.Kind(), VALUE_REAL) << what;
    EXPECT_EQ(v.v.real, expected) << what;
}

// The kind is checked before the text because RValue_GetTextOrEmpty would not tell a non-string
// from an empty string.
void ExpectText(const Owned& v, const std::string& expected, const std::string& what) {
    ASSERT_EQ(v.v.Kind(), VALUE_STRING) << what;
    EXPECT_EQ(RValue_GetTextOrEmpty(&v.v), expected) << what;
}

// Keeps undefined apart from the real 0: several built-ins give one or the other when a structure
// is empty, and scripts can see the difference.
void ExpectUndefined(const Owned& v, const std::string& what) { EXPECT_EQ(v.v.Kind(), VALUE_UNDEFINED) << what; }

// Destroys the structures of a table that were not live when the snapshot was taken.
template <typename T>
struct TableSnapshot {
    // A reference rather than a copy, so Restore sees the slots the table gained after the
    // snapshot.
    DsIndexTable<T>& table;
    // One flag per slot that existed at construction. Its size also records how many slots there
    // were.
    std::vector<bool> live;
    explicit TableSnapshot(DsIndexTable<T>& t) : table(t) {
        for (int32_t i = 0; i < t.count; ++i) live.push_back(t.IsLive(i));
    }
    // Deletes what the test left behind and keeps what was there before. With a snapshot of {true,
    // false} and a table now holding four live slots, slot 0 stays, slot 1 goes because it was
    // free earlier, and slots 2 and 3 go because they did not exist yet. The size test has to come
    // before live[i], which would otherwise read past the end of the vector for those new slots.
    // Take gives up the pointer, so the delete here is the only one.
    void Restore() {
        for (int32_t i = 0; i < table.count; ++i)
            if (table.IsLive(i) && (i >= static_cast<int32_t>(live.size()) || !live[i])) delete table.Take(i);
    }
};

class DsSqpBuiltins : public ::testing::Test {
protected:
    // Runs before each test, so every call by name finds its built-in registered, whatever ran
    // earlier.
    void SetUp() override {
        Code_Function_FreeAll();
        DsStack_RegisterFunctions();
        DsQueue_RegisterFunctions();
        DsPriority_RegisterFunctions();
    }
    // The structure tables and the comparison precision are global and outlive the fixture. They
    // are put back here so that a test that fails halfway does not change the indices or
    // comparisons the next one sees.
    void TearDown() override {
        stacks.Restore();
        queues.Restore();
        priorities.Restore();
        Code_Function_FreeAll();
        DS_SetPrecision(kDefaultDsPrecision);
    }

    // Reads the handle from a create result without checking its kind. The first test asserts that
    // create returns a real; the others rely on it.
    static double Index(Owned v) { return v.v.real; }

    // Member initialisers run when the fixture is constructed, before SetUp and the test body, and
    // googletest builds a new fixture for each test. The snapshots therefore describe the tables
    // before the test created anything.
    TableSnapshot<CDS_Stack> stacks{g_DsStackTable};
    TableSnapshot<CDS_Queue> queues{g_DsQueueTable};
    TableSnapshot<CDS_Priority> priorities{g_DsPriorityTable};
};

// One text serves all three kinds, and also the calls that lack a needed argument. Tests compare
// it with a std::string, so the characters are compared and not the pointers.
constexpr const char* kBadIndex = "Data structure with index does not exist.";

TEST_F(DsSqpBuiltins, CreateHandsOutTheLowestFreeIndexAndDestroyFreesIt) {
    struct Kind {
        const char* create;
        const char* destroy;
    } kinds[] = {{"ds_stack_create", "ds_stack_destroy"},
                 {"ds_queue_create", "ds_queue_destroy"},
                 {"ds_priority_create", "ds_priority_destroy"}};
    // If slots 0 and 1 are free, a gets 0 and b gets 1. Destroying a while b stays live must make
    // the next create return 0 and not 2.
    for (const Kind& k : kinds) {
        Owned a = Call(k.create, {});
        Owned b = Call(k.create, {});
        ASSERT_EQ(a.v.Kind(), VALUE_REAL) << k.create;
        ASSERT_EQ(b.v.Kind(), VALUE_REAL) << k.create;
        EXPECT_NE(a.v.real, b.v.real) << k.create;
        Call(k.destroy, {a.v.real});
        // The freed slot is the lowest free one again.
        Owned c = Call(k.create, {});
        EXPECT_EQ(c.v.real, a.v.real) << k.create;
    }
}

TEST_F(DsSqpBuiltins, StackIsLastInFirstOut) {
    const double s = Index(Call("ds_stack_create", {}));
    ExpectReal(Call("ds_stack_empty", {s}), 1, "empty at start");
    // One call pushes several values from left to right, so the 3 ends up on top. Push itself
    // returns undefined.
    EXPECT_EQ(Call("ds_stack_push", {s, 1, "two", 3}).v.Kind(), VALUE_UNDEFINED);
    ExpectReal(Call("ds_stack_size", {s}), 3, "size");
    ExpectReal(Call("ds_stack_empty", {s}), 0, "not empty");
    ExpectReal(Call("ds_stack_top", {s}), 3, "top");
    // Top only looked at the 3, so the first pop has to return it again.
    ExpectReal(Call("ds_stack_pop", {s}), 3, "first pop");
    ExpectText(Call("ds_stack_pop", {s}), "two", "second pop");
    ExpectReal(Call("ds_stack_size", {s}), 1, "size after pops");
    // Clear empties the stack but keeps the handle: the size call after it still finds a live
    // index.
    Call("ds_stack_clear", {s});
    ExpectReal(Call("ds_stack_size", {s}), 0, "size after clear");
    // An empty stack behind a live index is not an error. Pop and top answer undefined, and only a
    // dead index raises.
    ExpectUndefined(Call("ds_stack_pop", {s}), "pop of an empty stack");
    ExpectUndefined(Call("ds_stack_top", {s}), "top of an empty stack");
}

TEST_F(DsSqpBuiltins, QueueIsFirstInFirstOut) {
    const double q = Index(Call("ds_queue_create", {}));
    // Values join the tail in argument order, so 1 is the head and "two" the tail.
    Call("ds_queue_enqueue", {q, 1, "two"});
    ExpectReal(Call("ds_queue_head", {q}), 1, "head");
    ExpectText(Call("ds_queue_tail", {q}), "two", "tail");
    ExpectReal(Call("ds_queue_size", {q}), 2, "size");
    ExpectReal(Call("ds_queue_dequeue", {q}), 1, "first dequeue");
    // The dequeued string stays valid in the result while later values arrive.
    Owned second = Call("ds_queue_dequeue", {q});
    // Both earlier values are gone, so the size must come to exactly 40. So many values also
    // outgrow the first 16 slots, which makes the queue move to a larger block while the dequeued
    // result is still held.
    for (int i = 0; i < 40; ++i) Call("ds_queue_enqueue", {q, i});
    ExpectText(second, "two", "second dequeue");
    ExpectReal(Call("ds_queue_size", {q}), 40, "size after refill");
    Call("ds_queue_clear", {q});
    ExpectReal(Call("ds_queue_empty", {q}), 1, "empty after clear");
    ExpectUndefined(Call("ds_queue_dequeue", {q}), "dequeue of an empty queue");
    ExpectUndefined(Call("ds_queue_head", {q}), "head of an empty queue");
    ExpectUndefined(Call("ds_queue_tail", {q}), "tail of an empty queue");
}

TEST_F(DsSqpBuiltins, PriorityFindsAndRemovesByPriority) {
    const double p = Index(Call("ds_priority_create", {}));
    // The arguments are the queue, the value, then its priority. The three priorities are added
    // out of order, so neither the first nor the last entry is the minimum or the maximum.
    Call("ds_priority_add", {p, "a", 5});
    Call("ds_priority_add", {p, "b", 1});
    Call("ds_priority_add", {p, "c", 9});
    ExpectText(Call("ds_priority_find_min", {p}), "b", "find_min");
    ExpectText(Call("ds_priority_find_max", {p}), "c", "find_max");
    // Searches by value and returns the priority; an absent value gives undefined, not an error.
    ExpectReal(Call("ds_priority_find_priority", {p, "a"}), 5, "priority of a");
    ExpectUndefined(Call("ds_priority_find_priority", {p, "zz"}), "priority of an absent value");
    // Moves "a" from 5 to 0, below the 1 of "b", so the minimum changes from "b" to "a".
    Call("ds_priority_change_priority", {p, "a", 0});
    ExpectText(Call("ds_priority_find_min", {p}), "a", "find_min after change");
    // Removes the entry by its value whatever its priority, leaving "b" with 1 and "c" with 9 for
    // the two deletes below.
    Call("ds_priority_delete_value", {p, "a"});
    ExpectReal(Call("ds_priority_size", {p}), 2, "size after delete_value");
    ExpectText(Call("ds_priority_delete_max", {p}), "c", "delete_max");
    ExpectText(Call("ds_priority_delete_min", {p}), "b", "delete_min");
    ExpectReal(Call("ds_priority_empty", {p}), 1, "empty");
    // Empty: the finds give undefined, the deletes the real 0 the container writes.
    ExpectUndefined(Call("ds_priority_find_min", {p}), "find_min of empty");
    ExpectUndefined(Call("ds_priority_find_max", {p}), "find_max of empty");
    ExpectReal(Call("ds_priority_delete_min", {p}), 0, "delete_min of empty");
    ExpectReal(Call("ds_priority_delete_max", {p}), 0, "delete_max of empty");
    // The queue is empty by now, so it needs an entry again for the clear to have something to
    // remove.
    Call("ds_priority_add", {p, 1, 1});
    Call("ds_priority_clear", {p});
    ExpectReal(Call("ds_priority_size", {p}), 0, "size after clear");
}

TEST_F(DsSqpBuiltins, EveryBuiltinRaisesForADeadIndex) {
    const double dead = 4000; // beyond every index handed out
    const double s = Index(Call("ds_stack_create", {}));
    const double q = Index(Call("ds_queue_create", {}));
    const double p = Index(Call("ds_priority_create", {}));
    struct Case {
        const char* name;
        // Enqueue is listed both with and without a value: the index is checked even when there is
        // nothing to add.
        std::vector<double> args; // after the index
    } cases[] = {
        {"ds_stack_destroy", {}},  {"ds_stack_clear", {}},    {"ds_stack_size", {}},
        {"ds_stack_empty", {}},    {"ds_stack_push", {1}},    {"ds_stack_pop", {}},
        {"ds_stack_top", {}},      {"ds_stack_write", {}},    {"ds_queue_destroy", {}},
        {"ds_queue_clear", {}},    {"ds_queue_size", {}},     {"ds_queue_empty", {}},
        {"ds_queue_enqueue", {1}}, {"ds_queue_enqueue", {}},  {"ds_queue_dequeue", {}},
        {"ds_queue_head", {}},     {"ds_queue_tail", {}},     {"ds_queue_write", {}},
        {"ds_priority_destroy", {}}, {"ds_priority_clear", {}}, {"ds_priority_size", {}},
        {"ds_priority_empty", {}}, {"ds_priority_add", {1, 1}}, {"ds_priority_change_priority", {1, 1}},
        {"ds_priority_find_priority", {1}}, {"ds_priority_delete_value", {1}}, {"ds_priority_delete_min", {}},
        {"ds_priority_find_min", {}}, {"ds_priority_delete_max", {}}, {"ds_priority_find_max", {}},
        {"ds_priority_write", {}},
    };
    for (const Case& c : cases) {
        // The argument count differs from row to row, which a braced argument list cannot express,
        // so the call is built from a vector of pointers instead.
        std::vector<Owned> owned;
        owned.push_back(valuetext::Real(dead));
        for (double a : c.args) owned.push_back(valuetext::Real(a));
        // These pointers borrow from the elements of owned, so they are taken only after its last
        // push_back. A later push_back could reallocate the vector and leave them dangling.
        std::vector<const RValue*> values;
        for (const Owned& o : owned) values.push_back(o.get());
        // Stays in place if nothing is raised, so a failing row shows that the call went through.
        std::string message = "<no error>";
        try {
            builtincall::CallValues(c.name, values);
        } catch (const ScriptRuntimeError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, kBadIndex) << c.name;
    }
    // The reads are checked apart from the table because their second argument is a string, while
    // the rows above carry only numbers.
    for (const char* read : {"ds_stack_read", "ds_queue_read", "ds_priority_read"})
        EXPECT_EQ(ErrorOf(read, {dead, "6700000000000000"}), kBadIndex) << read;
    // Copy checks both indices: a dead destination and a dead source.
    struct Copy {
        const char* name;
        double live;
    } copies[] = {{"ds_stack_copy", s}, {"ds_queue_copy", q}, {"ds_priority_copy", p}};
    // Each pair mixes one live and one dead index, so a copy that checked only one side would fail
    // one of the two lines.
    for (const Copy& c : copies) {
        EXPECT_EQ(ErrorOf(c.name, {dead, c.live}), kBadIndex) << c.name << " dead destination";
        EXPECT_EQ(ErrorOf(c.name, {c.live, dead}), kBadIndex) << c.name << " dead source";
    }
}

TEST_F(DsSqpBuiltins, DestroyingTwiceRaises) {
    for (const char* kind : {"stack", "queue", "priority"}) {
        const std::string create = std::string("ds_") + kind + "_create";
        const std::string destroy = std::string("ds_") + kind + "_destroy";
        const double index = Index(Call(create.c_str(), {}));
        // Unlike the 4000 used above, this index was valid a moment ago. The second destroy must
        // notice that the structure behind it is gone, not just that the number is out of range.
        EXPECT_EQ(ErrorOf(destroy.c_str(), {index}), "<no error>") << kind;
        EXPECT_EQ(ErrorOf(destroy.c_str(), {index}), kBadIndex) << kind;
    }
}

TEST_F(DsSqpBuiltins, PushWithoutValueRaisesWhileEnqueueWithoutValueDoesNothing) {
    const double s = Index(Call("ds_stack_create", {}));
    const double q = Index(Call("ds_queue_create", {}));
    // The stack is live here, yet the missing value raises the same text as a dead handle.
    EXPECT_EQ(ErrorOf("ds_stack_push", {s}), kBadIndex);
    // The push checks the count before the index: no arguments at all raise the same text.
    EXPECT_EQ(ErrorOf("ds_stack_push", {}), kBadIndex);
    // With a live queue and no values there is nothing to append, so the call succeeds and the
    // size checked below stays 0.
    EXPECT_EQ(ErrorOf("ds_queue_enqueue", {q}), "<no error>");
    // Without the queue argument there is no index to check: the handle error, never a read of an
    // argument that was not passed.
    EXPECT_EQ(ErrorOf("ds_queue_enqueue", {}), kBadIndex);
    ExpectReal(Call("ds_queue_size", {q}), 0, "queue after an empty enqueue");
}

TEST_F(DsSqpBuiltins, CopyMakesAnIndependentDuplicate) {
    struct Kind {
        const char* prefix;
        const char* add;
        const char* take; // removes one value
    } kinds[] = {{"ds_stack_", "push", "pop"}, {"ds_queue_", "enqueue", "dequeue"}, {"ds_priority_", "add", "delete_min"}};
    for (const Kind& k : kinds) {
        // Returns a temporary string. Each c_str() taken from it is valid until the end of the
        // full expression, so it is used directly inside the Call and never stored.
        auto name = [&](const char* op) { return std::string(k.prefix) + op; };
        const double a = Index(Call(name("create").c_str(), {}));
        const double b = Index(Call(name("create").c_str(), {}));
        // For the stack and the queue these are two values; for the priority queue they are one
        // value "x" with priority 2. That is why the expected size below is 1 for priority and 2
        // for the others.
        Call(name(k.add).c_str(), {a, "x", 2});
        // Fills the destination first, so a copy that appended instead of replacing would show up
        // as twice the expected size.
        Call(name(k.add).c_str(), {b, 99, 99});
        // The destination comes first and the source second.
        Call(name("copy").c_str(), {b, a});
        const double expectedSize = std::string(k.prefix) == "ds_priority_" ? 1 : 2;
        ExpectReal(Call(name("size").c_str(), {b}), expectedSize, name("copy"));
        // Taking a value out of the copy must leave the source at its old size, which shows that
        // the two do not share storage.
        Call(name(k.take).c_str(), {b});
        ExpectReal(Call(name("size").c_str(), {a}), expectedSize, name("copy") + " source untouched");
        // Copying a structure onto itself keeps it.
        Call(name("copy").c_str(), {a, a});
        ExpectReal(Call(name("size").c_str(), {a}), expectedSize, name("copy") + " onto itself");
    }
}

TEST_F(DsSqpBuiltins, WriteAndReadRoundTrip) {
    const double s = Index(Call("ds_stack_create", {}));
    // Mixes a fraction, a string and a whole number, so the text form has to keep both kind and
    // value.
    Call("ds_stack_push", {s, 1.5, "two", 3});
    Owned stackText = Call("ds_stack_write", {s});
    ASSERT_EQ(stackText.v.Kind(), VALUE_STRING);
    const double s2 = Index(Call("ds_stack_create", {}));
    // This value must be gone after the read: the three pops below are followed by a check that
    // the stack is empty.
    Call("ds_stack_push", {s2, 77});
    Call("ds_stack_read", {s2, Owned(valuetext::Str(RValue_GetTextOrEmpty(&stackText.v)))});
    // The read keeps the order too: 3 was pushed last and is again the first to come off.
    ExpectReal(Call("ds_stack_pop", {s2}), 3, "stack read: top");
    ExpectText(Call("ds_stack_pop", {s2}), "two", "stack read: second");
    ExpectReal(Call("ds_stack_pop", {s2}), 1.5, "stack read: bottom");
    ExpectReal(Call("ds_stack_empty", {s2}), 1, "stack read: nothing else");

    const double q = Index(Call("ds_queue_create", {}));
    Call("ds_queue_enqueue", {q, "a", 2});
    Owned queueText = Call("ds_queue_write", {q});
    const double q2 = Index(Call("ds_queue_create", {}));
    Call("ds_queue_read", {q2, Owned(valuetext::Str(RValue_GetTextOrEmpty(&queueText.v)))});
    ExpectText(Call("ds_queue_dequeue", {q2}), "a", "queue read: head");
    ExpectReal(Call("ds_queue_dequeue", {q2}), 2, "queue read: tail");

    const double p = Index(Call("ds_priority_create", {}));
    Call("ds_priority_add", {p, "low", 1});
    Call("ds_priority_add", {p, "high", 8});
    Owned priorityText = Call("ds_priority_write", {p});
    const double p2 = Index(Call("ds_priority_create", {}));
    // Both the value and its priority have to survive, so one probe looks up the maximum and the
    // other asks for the priority of "low".
    Call("ds_priority_read", {p2, Owned(valuetext::Str(RValue_GetTextOrEmpty(&priorityText.v)))});
    ExpectText(Call("ds_priority_find_max", {p2}), "high", "priority read: max");
    ExpectReal(Call("ds_priority_find_priority", {p2, "low"}), 1, "priority read: priority");

    // A text of another kind leaves the structure as it was.
    Call("ds_queue_read", {q, Owned(valuetext::Str(RValue_GetTextOrEmpty(&stackText.v)))});
    // Writing did not consume q, so it still holds "a" and 2. The text of the wrong kind is
    // ignored without an error and does not empty the queue.
    ExpectReal(Call("ds_queue_size", {q}), 2, "queue given a stack text");
}

// Texts holding one item written in the legacy item layout (kind, real, string "hi"). Read in the
// legacy layout the item is the string "hi"; read in the version's own layout it is the real 0.
constexpr const char* kLegacyItem = "00000000" "0000000000000000" "02000000" "6869";
const std::string kStackText = std::string("67000000" "01000000") + kLegacyItem;
const std::string kQueueText = std::string("CB000000" "01000000" "00000000" "01000000") + kLegacyItem;
// Priority: one priority item (legacy: empty string; own layout: real 0) then the value item; in the
// own layout the value item is read from the priority's string length onward, also a real 0.
const std::string kPriorityText =
    std::string("F7010000" "01000000") + "00000000" "0000000000000000" "00000000" + kLegacyItem;

TEST_F(DsSqpBuiltins, ReadLegacyFlagNeedsExactlyThreeArgumentsAndDependsOnTheKind) {
    struct Case {
        const char* read;
        const std::string* text;
        // A single item is enough: top, head and find_max each return it without the test having
        // to remove anything.
        const char* probe; // gives the single value read
        // The index and the text are already two arguments, so one extra makes the exact three
        // that the flag needs. Rows with {1, 1} pass four, and the flag is ignored although it is
        // 1. The fractional rows show where the kinds differ: 0.7 turns the legacy layout on for
        // priority but not for stack or queue, and 0.3 leaves it off for priority.
        std::vector<double> extra; // arguments after the text
        bool legacy;
    } cases[] = {
        {"ds_stack_read", &kStackText, "ds_stack_top", {}, false},
        {"ds_stack_read", &kStackText, "ds_stack_top", {0}, false},
        {"ds_stack_read", &kStackText, "ds_stack_top", {1}, true},
        {"ds_stack_read", &kStackText, "ds_stack_top", {0.7}, false},
        {"ds_stack_read", &kStackText, "ds_stack_top", {1, 1}, false},
        {"ds_queue_read", &kQueueText, "ds_queue_head", {}, false},
        {"ds_queue_read", &kQueueText, "ds_queue_head", {2}, true},
        {"ds_queue_read", &kQueueText, "ds_queue_head", {0.7}, false},
        {"ds_queue_read", &kQueueText, "ds_queue_head", {1, 1}, false},
        {"ds_priority_read", &kPriorityText, "ds_priority_find_max", {}, false},
        {"ds_priority_read", &kPriorityText, "ds_priority_find_max", {0.3}, false},
        {"ds_priority_read", &kPriorityText, "ds_priority_find_max", {0.7}, true},
        {"ds_priority_read", &kPriorityText, "ds_priority_find_max", {1, 1}, false},
    };
    for (const Case& c : cases) {
        const std::string read = c.read;
        // Drops the last four characters, "read", so "ds_stack_read" becomes "ds_stack_create".
        const std::string create = read.substr(0, read.size() - 4) + "create";
        const double index = Index(Call(create.c_str(), {}));
        std::vector<Owned> owned;
        owned.push_back(valuetext::Real(index));
        owned.push_back(valuetext::Str(c.text->c_str()));
        for (double e : c.extra) owned.push_back(valuetext::Real(e));
        std::vector<const RValue*> values;
        // Pointers are collected only once owned is complete, since growing it would move the
        // elements they point to.
        for (const Owned& o : owned) values.push_back(o.get());
        builtincall::CallValues(c.read, values);
        const Got got = Read(Call(c.probe, {index}));
        const std::string what = read + " with " + std::to_string(c.extra.size()) + " extra";
        // The two layouts give different kinds from the same text, so the kind alone shows which
        // one was used. The real branch needs its kind check, because Got.real is also 0 for a
        // result that is no real.
        if (c.legacy) {
            EXPECT_EQ(got.kind, VALUE_STRING) << what;
            EXPECT_EQ(got.text, "hi") << what;
        } else {
            EXPECT_EQ(got.kind, VALUE_REAL) << what;
            EXPECT_EQ(got.real, 0) << what;
        }
    }
}

// The read built-ins read their arguments in order: a text argument of a wrong kind is reported even
// when the legacy flag argument is wrong too.
TEST_F(DsSqpBuiltins, ReadReportsTheTextArgumentBeforeTheLegacyFlag) {
    for (const char* kind : {"stack", "queue", "priority"}) {
        const std::string prefix = std::string("ds_") + kind + "_";
        const double index = Index(Call((prefix + "create").c_str(), {}));
        const std::string read = prefix + "read";
        // The index is live, so the call gets past the handle check. The empty Owned and the
        // string flag are both of the wrong kind, and only the first may be named.
        const std::string error = ErrorOf(read.c_str(), {index, Owned(), "not a flag"});
        // Arguments are counted from 1 with the index as the first, so the text is argument 2.
        // Only these parts of the message are pinned down, not its full wording.
        EXPECT_NE(error.find("argument 2"), std::string::npos) << read << ": " << error;
        EXPECT_NE(error.find("String"), std::string::npos) << read << ": " << error;
    }
}

} // namespace
