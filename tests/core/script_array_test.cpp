/*
 * Checks script arrays held in RValue variables: how writes copy or reuse a shared array, who
 * becomes its owner, how storage grows, and what reads and writes do with bad indexes, immutable
 * arrays and property objects. A typical test builds values with the fixture's Local helpers,
 * opens an ArrayOwnerScope to play a running script, does one operation, then looks at the
 * reference count, owner, length and items. The operations also talk through globals (the current
 * owner, the error flags and the index error record), so the fixture resets these around each
 * test. The last tests cover dead arrays that are kept and handed out again, and compare such an
 * array field by field with a new one.
 */
#include "engine/core/script_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <typeinfo>

#include "engine/core/code/compiled_script.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/base/memory_manager.h"
#include "engine/core/weak_ref.h"

namespace {

// Owner ids that stand for two running scripts. They must differ from each other and from 0,
// because 0 marks an array that nobody owns.
constexpr int64_t kCaller = 0x1000;
constexpr int64_t kCallee = 0x2000;

// The text of the runtime error that f raises, or "<no error>".
template <typename F>
std::string RaisedText(F&& f) {
    // Catches ScriptRuntimeError alone, so an exception of another type still leaves the helper
    // and fails the test. A result of f is dropped, which lets callers pass lambdas that return
    // something.
    try {
        f();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}


// Compares the raw bytes instead of the number, which is stricter than real == 0.0: a negative
// zero, a leftover flag or another kind fails here although the number might still read as zero.
bool IsZeroBytes(const RValue& v) {
    static const unsigned char zero[sizeof(RValue)] = {};
    return std::memcmp(&v, zero, sizeof(RValue)) == 0;
}

// The collector is a stand-in that never frees; the arrays and objects a test makes stay registered
// in its object table (and so reachable) for the rest of the run. Values made with Local() are freed
// at the end of the test.
class ScriptArrayTest : public ::testing::Test {
protected:
    // Clears the globals that the array functions read and write. The index error record must
    // start at zeros, since tests take failed == 1 as proof that their own call filled it and
    // failed == 0 as proof that it did not.
    void SetUp() override {
        Array_SetCurrentOwner(0);
        g_ErrorsSuppressed = false;
        g_ErrorPending = false;
        g_ArrayIndexError = {0, 0, 0, 0, 0};
    }

    // Runs even when an ASSERT has left the test body early, so values made up to that point still
    // give back their references and the next test starts without an owner or a pending error.
    void TearDown() override {
        for (RValue& v : m_locals) RValue_FreeToUndefined(&v);
        Array_SetCurrentOwner(0);
        g_ErrorsSuppressed = false;
        g_ErrorPending = false;
    }

    // An undefined value freed at the end of the test.
    RValue* Local() {
        // A deque keeps references to its elements valid when more are added at the end. The tests
        // hold several of these pointers at once, which a vector would break as soon as it moved
        // its storage.
        RValue& v = m_locals.emplace_back();
        RValue_SetUndefinedRaw(&v);
        return &v;
    }

    // The string record starts with one reference, held by this value. Tests count from there: one
    // copy into an array item makes 2, a second copy makes 3.
    RValue* LocalString(const char* text) {
        RValue* v = Local();
        RValue_InitString(v, text);
        return v;
    }

    // A value holding a new unowned array with the given reals.
    RValue* LocalArray(std::initializer_list<double> reals) {
        // The value takes over the single reference that a new array starts with, so nothing is
        // added to the count. Grow sets the length before the items are stored; an empty list
        // gives an array of length 0.
        RValue* v = Local();
        RefDynamicArrayOfRValue* array = Array_Create();
        v->arr = array;
        v->kind = VALUE_ARRAY;
        array->Grow(static_cast<int32_t>(reals.size()));
        int32_t i = 0;
        // Plain assignment is enough here, because items fresh from Grow are zero reals that hold
        // no reference to release.
        for (double x : reals) array->items[i++] = RValue_MakeReal(x);
        return v;
    }

private:
    std::deque<RValue> m_locals;
};

// Three ways to store into an array. ElementForWrite hands out the item's address and leaves the
// store to the caller, while the other two take a source value and do the store themselves.
enum class WritePath { ElementForWrite, SetElement, SetValue };

const char* PathName(WritePath path) {
    switch (path) {
    case WritePath::ElementForWrite: return "ElementForWrite";
    case WritePath::SetElement: return "SetElement";
    case WritePath::SetValue: return "ArraySetValue";
    }
    // Reached for a value outside the enum; it keeps the function returning a printable name on
    // every path.
    return "?";
}

// Stores the real x at element index of the value, the way the named path does it.
void WriteReal(WritePath path, RValue* value, int32_t index, double x) {
    // A real carries no reference, so the same source can be stored by any path without touching a
    // count.
    const RValue source = RValue_MakeReal(x);
    switch (path) {
    case WritePath::ElementForWrite:
        // The result is null when the write is refused while errors are suppressed, for example at
        // index -1, so the store has to be skipped then.
        if (RValue* slot = RValue_ArrayElementForWrite(value, index)) {
            // The item may hold a string or an array. Its reference must be given back first,
            // because the assignment below just overwrites the bytes.
            slot->Free();
            *slot = source;
        }
        break;
    case WritePath::SetElement:
        RValue_SetElement(value, &source, nullptr, index);
        break;
    case WritePath::SetValue:
        Array_SetValue(value, &source, nullptr, index);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Copy-on-write

struct CopyOnWriteCase {
    // One row describes a call that passes an array. A copy is expected when the caller still
    // holds the array and the writer is not its owner; if either condition is missing, the write
    // goes into the array itself.
    WritePath path;
    bool callerKeepsArray; // the caller still holds its array while the callee writes
    bool callerWrites;     // the caller itself writes (it owns the array)
    bool expectCopy;
};

class ScriptArrayCopyOnWrite : public ScriptArrayTest, public ::testing::WithParamInterface<CopyOnWriteCase> {};

// Plays a call in three steps: the caller makes an array, the argument becomes a second holder,
// then one side writes through the argument. Comparing the array's address before and after the
// write tells a copy from a write in place.
TEST_P(ScriptArrayCopyOnWrite, WriterGetsOwnCopyOnlyWhenSharedAndNotOwned) {
    const CopyOnWriteCase c = GetParam();
    RValue* callerVar = Local();
    {
        // The array takes the owner that is current when it is made. The scope ends before the
        // argument is copied, so it is this first write that gives the array to kCaller.
        ArrayOwnerScope caller(kCaller);
        WriteReal(c.path == WritePath::SetValue ? WritePath::SetElement : c.path, callerVar, 0, 1.0);
    }
    RefDynamicArrayOfRValue* original = RValue_GetArray(callerVar);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->owner, kCaller);

    // The call passes the array: the callee's argument is a copy of the value.
    RValue* argument = Local();
    // Copying the value shares the array and raises its count from 1 to 2. The owner stays
    // kCaller, since an array that has an owner is not claimed again.
    RValue_Copy(argument, callerVar);
    ASSERT_EQ(original->count, 2);
    // Brings the count back to 1 with the argument as the last holder, which is the case where a
    // foreign script may write in place.
    if (!c.callerKeepsArray) RValue_FreeToUndefined(callerVar);

    {
        // Decides who is writing. With kCaller current the write is allowed in place even at count
        // 2, because the owner may change its own array while others hold it.
        ArrayOwnerScope writer(c.callerWrites ? kCaller : kCallee);
        WriteReal(c.path, argument, 0, 2.0);
    }

    RefDynamicArrayOfRValue* written = RValue_GetArray(argument);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->items[0].real, 2.0);
    // After a copy the argument has moved from the old array to the new one, so the shared count
    // of 2 splits into 1 and 1 and the caller still reads 1.0.
    if (c.expectCopy) {
        EXPECT_NE(written, original);
        EXPECT_EQ(written->owner, kCallee);
        EXPECT_EQ(written->count, 1);
        EXPECT_EQ(original->count, 1);
        EXPECT_EQ(original->length, 1);
        EXPECT_EQ(original->items[0].real, 1.0) << "the caller's array must not change";
    } else {
        // Written in place, so the counts are what the set-up left: 2 while the caller still holds
        // the array, 1 after it dropped it. Writing does not hand the array to the callee.
        EXPECT_EQ(written, original);
        EXPECT_EQ(written->owner, kCaller) << "written in place, the array keeps its owner";
        EXPECT_EQ(written->count, c.callerKeepsArray ? 2 : 1);
    }
}

// Two write paths times three situations give six tests. The three flags in a row are
// callerKeepsArray, callerWrites and expectCopy, in that order.
INSTANTIATE_TEST_SUITE_P(
    Paths, ScriptArrayCopyOnWrite,
    ::testing::Values(CopyOnWriteCase{WritePath::ElementForWrite, true, false, true},
                      CopyOnWriteCase{WritePath::ElementForWrite, false, false, false},
                      CopyOnWriteCase{WritePath::ElementForWrite, true, true, false},
                      CopyOnWriteCase{WritePath::SetElement, true, false, true},
                      CopyOnWriteCase{WritePath::SetElement, false, false, false},
                      CopyOnWriteCase{WritePath::SetElement, true, true, false}),
    [](const ::testing::TestParamInfo<CopyOnWriteCase>& info) {
        const CopyOnWriteCase& c = info.param;
        // callerWrites has to be tested first, because those rows also have callerKeepsArray set
        // and would otherwise get the name of the callee rows. Test names within a suite must be
        // unique: {SetElement, false, false} becomes SetElement_CalleeAfterCallerDropped.
        return std::string(PathName(c.path)) + (c.callerWrites ? "_OwnerWritesShared"
                                                : c.callerKeepsArray ? "_CalleeWhileCallerHolds"
                                                                     : "_CalleeAfterCallerDropped");
    });

// An unowned array belongs to no script, so the count alone decides: at 2 the writer gets a copy,
// at 1 it writes in place and takes the array over.
TEST_F(ScriptArrayTest, AScriptWritingAnUnownedArrayCopiesItOnlyWhenShared) {
    for (WritePath path : {WritePath::ElementForWrite, WritePath::SetElement}) {
        for (bool shared : {true, false}) {
            // Engine code made the array outside any script: it is unowned.
            RValue* v = LocalArray({1.0});
            RefDynamicArrayOfRValue* original = v->arr;
            if (shared) Array_AddRef(original);
            {
                ArrayOwnerScope scope(kCallee);
                WriteReal(path, v, 0, 2.0);
            }
            RefDynamicArrayOfRValue* written = v->arr;
            EXPECT_EQ(written != original, shared) << PathName(path) << (shared ? " shared" : " unshared");
            // Holds in both cases for different reasons: the copy is made for the writer, and the
            // unshared array is claimed by it.
            EXPECT_EQ(written->owner, kCallee);
            EXPECT_EQ(written->items[0].real, 2.0);
            // When shared, the original is a separate array and keeps 1.0. When unshared, original
            // and written are the same array, so the new 2.0 shows here too.
            EXPECT_EQ(original->items[0].real, shared ? 1.0 : 2.0);
        }
    }
}

// A copy duplicates the items but not what they point to. It also takes over one reference of the
// source, because the variable being written stops holding the source and holds the copy from then
// on.
TEST_F(ScriptArrayTest, ArrayCopyIsShallowAndMovesTheCallersReference) {
    RValue* text = LocalString("shared");
    RValue* inner = LocalArray({5.0});
    RValue* outer = LocalArray({1.0, 0.0, 0.0});
    RefDynamicArrayOfRValue* source = outer->arr;
    RValue_Copy(&source->items[1], text);
    RValue_Copy(&source->items[2], inner);
    Array_AddRef(source); // a second holder

    // The source goes in with count 2 (outer and the extra holder) and comes out with 1. Without
    // the added reference it would end at 0 while outer still points to it.
    RefDynamicArrayOfRValue* copy = Array_Copy(source, kCallee);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 1);
    EXPECT_EQ(copy->owner, kCallee);
    ASSERT_EQ(copy->length, 3);
    EXPECT_EQ(copy->items[0].real, 1.0);
    EXPECT_EQ(copy->items[1].str, text->str);
    // Three references: the local variable, the source's item and the copy's item. The nested
    // array below adds up in the same way.
    EXPECT_EQ(text->str->count, 3);
    EXPECT_EQ(copy->items[2].arr, inner->arr) << "nested arrays are shared, not copied";
    EXPECT_EQ(inner->arr->count, 3);
    EXPECT_EQ(source->count, 1);
    // A null source gives null instead of an empty array.
    EXPECT_EQ(Array_Copy(nullptr, kCallee), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Claiming unowned arrays

enum class ClaimOp { Copy, Free, CompiledRead };

// Pairs an operation with the owner before and after it, where 0 means unowned. Operations that
// only touch an array can still change its owner, and these rows pin down when.
struct ClaimCase {
    const char* name;
    ClaimOp op;
    int64_t initialOwner;
    int64_t expectedOwner;
};

class ScriptArrayClaim : public ScriptArrayTest, public ::testing::WithParamInterface<ClaimCase> {};

// Copying, freeing and reading a value each count as use by the running script: an unowned array
// is claimed by it, an owned one keeps its owner. The count is checked along the way to show that
// the operation did take place.
TEST_P(ScriptArrayClaim, UnownedArraysAreClaimedOwnedOnesKeepTheirOwner) {
    const ClaimCase c = GetParam();
    RValue* v = LocalArray({1.0});
    RefDynamicArrayOfRValue* array = v->arr;
    array->owner = c.initialOwner;
    Array_AddRef(array); // a second holder, so the free below is not the last reference
    // Opened after the array is set up, so that kCaller can become the owner through the operation
    // under test and not through the creation.
    ArrayOwnerScope scope(kCaller);
    switch (c.op) {
    case ClaimOp::Copy:
        RValue_Copy(Local(), v);
        // The variable, the added holder and the new copy make 3.
        EXPECT_EQ(array->count, 3);
        break;
    case ClaimOp::Free:
        RValue_FreeToUndefined(v);
        // Down from 2 to 1. The array is claimed although the freeing script no longer refers to
        // it.
        EXPECT_EQ(array->count, 1);
        break;
    case ClaimOp::CompiledRead:
        // The returned item is not needed; the call is made for its effect on the owner.
        RValue_ArrayIndex(v, 0);
        break;
    }
    EXPECT_EQ(array->owner, c.expectedOwner);
}

// Each operation appears twice: once with owner 0, which must turn into kCaller, and once with
// kCallee, which must stay while kCaller is running.
INSTANTIATE_TEST_SUITE_P(Ops, ScriptArrayClaim,
                         ::testing::Values(ClaimCase{"CopyUnowned", ClaimOp::Copy, 0, kCaller},
                                           ClaimCase{"CopyOwned", ClaimOp::Copy, kCallee, kCallee},
                                           ClaimCase{"FreeUnowned", ClaimOp::Free, 0, kCaller},
                                           ClaimCase{"FreeOwned", ClaimOp::Free, kCallee, kCallee},
                                           ClaimCase{"ReadUnowned", ClaimOp::CompiledRead, 0, kCaller},
                                           ClaimCase{"ReadOwned", ClaimOp::CompiledRead, kCallee, kCallee}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// Growth

class ScriptArrayGrowth : public ScriptArrayTest, public ::testing::WithParamInterface<WritePath> {};

// Writing past the end extends the array to index + 1, so index 5 gives length 6, and the five
// skipped items read as zeros. An undefined variable turns into an array on the way.
TEST_P(ScriptArrayGrowth, WritingElement5OfNothingGivesLength6WithZeros) {
    // Array_SetValue needs an array: it writes into an existing empty one.
    RValue* v = GetParam() == WritePath::SetValue ? LocalArray({}) : Local();
    WriteReal(GetParam(), v, 5, 9.0);
    RefDynamicArrayOfRValue* array = RValue_GetArray(v);
    ASSERT_NE(array, nullptr);
    // A variable that was turned into an array must not carry any flag bits along.
    EXPECT_EQ(v->flags, 0u);
    EXPECT_EQ(array->count, 1);
    ASSERT_EQ(array->length, 6);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(IsZeroBytes(array->items[i])) << "item " << i;
    EXPECT_EQ(array->items[5].Kind(), VALUE_REAL);
    EXPECT_EQ(array->items[5].real, 9.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ScriptArrayGrowth,
                         ::testing::Values(WritePath::ElementForWrite, WritePath::SetElement, WritePath::SetValue),
                         [](const ::testing::TestParamInfo<WritePath>& info) { return PathName(info.param); });

// Covers the two paths that take a pointer to a source value. That pointer may lead into the very
// array being written, whose storage can move during the write.
class ScriptArraySameArraySource : public ScriptArrayTest, public ::testing::WithParamInterface<WritePath> {};

// The source is item 0 of the same array, and writing index 10 makes the array grow from 1 to 11
// items. The value must be taken from the old item even though the block it lived in is replaced
// during the call.
TEST_P(ScriptArraySameArraySource, CopyingAnItemOntoALaterIndexStoresTheOldItem) {
    RValue* text = LocalString("zero");
    RValue* v = LocalArray({0.0});
    RefDynamicArrayOfRValue* array = v->arr;
    RValue_SetValue(&array->items[0], text, nullptr, 0);
    // Remembered to prove below that the storage did move; if it stayed put, the source pointer
    // would remain valid and the test would show nothing.
    RValue* oldBlock = array->items;

    if (GetParam() == WritePath::SetElement)
        RValue_SetElement(v, &array->items[0], nullptr, 10);
    else
        Array_SetValue(v, &array->items[0], nullptr, 10);

    ASSERT_EQ(v->arr, array);
    ASSERT_NE(array->items, oldBlock) << "the write must move the block for this test to mean anything";
    ASSERT_EQ(array->length, 11);
    EXPECT_EQ(array->items[10].Kind(), VALUE_STRING);
    EXPECT_EQ(array->items[10].str, text->str);
    // The local variable, item 0 and item 10 hold one reference each. A lower count would mean the
    // new item was stored without taking its own.
    EXPECT_EQ(text->str->count, 3);
    EXPECT_EQ(array->items[0].str, text->str);
    for (int i = 1; i < 10; ++i) EXPECT_TRUE(IsZeroBytes(array->items[i])) << "item " << i;
}

// ElementForWrite is left out because it takes no source value.
INSTANTIATE_TEST_SUITE_P(Paths, ScriptArraySameArraySource,
                         ::testing::Values(WritePath::SetElement, WritePath::SetValue),
                         [](const ::testing::TestParamInfo<WritePath>& info) { return PathName(info.param); });

// Array_SetValue takes a shorter way when the item holds nothing to release: what it stores must be
// what the general store (RValue_SetValue with the array as the holder) stores, for every kind of item
// and source, bit for bit, with the same references taken.
TEST_F(ScriptArrayTest, ArraySetValueStoresWhatTheGeneralStoreStoresForEveryKind) {
    // One object, one string and one array serve as payloads for all combinations, so changes in
    // the string's and the array's counts can be compared between the two stores.
    PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    RValue* text = LocalString("text");
    RValue* held = LocalArray({7.0});
    int dummy = 0;
    // Builds a value of the given kind by setting its fields directly, so no reference is taken.
    // Such a value may be used as a source, but it must not be freed, since it holds nothing of
    // its own.
    auto valueOf = [&](int which) {
        RValue v = RValue_MakeReal(1.5);
        // Flags other than zero make the byte comparison also cover how each store treats the
        // source's flags.
        v.flags = kValueFlagEnumerable | kValueFlagWritable;
        switch (which) {
        // Kinds that set no payload of their own, such as undefined, bool or null, keep the bits
        // of 1.5. Leftover bits must therefore be treated alike by both stores, or the byte
        // comparison fails.
        case 0: break;
        case 1: v.kind = VALUE_UNDEFINED; break;
        // The -1 fills the wide payload before 42 replaces the 32-bit part, so the remaining bits
        // are not zero and a store that cleared them would differ from one that copied them.
        case 2: v.i64 = -1; v.i32 = 42; v.kind = VALUE_INT32; break;
        case 3: v.kind = VALUE_BOOL; break;
        case 4: v.kind = VALUE_NULL; break;
        case 5: v.kind = VALUE_UNSET; break;
        case 6: v.kind = VALUE_VEC3; break;
        // Too large for 32 bits, so a store that cut the number short would be noticed.
        case 7: v.i64 = 1234567890123; v.kind = VALUE_INT64; break;
        case 8: v.str = text->str; v.kind = VALUE_STRING; break;
        case 9: v.arr = held->arr; v.kind = VALUE_ARRAY; break;
        case 10: v.obj = object; v.kind = VALUE_OBJECT; break;
        case 11: v.ptr = &dummy; v.kind = VALUE_PTR; break;
        }
        return v;
    };
    // Used in failure messages; the order has to follow the case numbers in valueOf.
    const char* kNames[] = {"real", "undefined", "int32", "bool", "null", "unset",
                            "vec3", "int64", "string", "array", "object", "pointer"};
    // Must match the cases 0 to 11 and the names above, and it makes 144 pairs of item and source.
    // A new kind needs a case, a name and a higher number here.
    constexpr int kKinds = 12;
    for (int item = 0; item < kKinds; ++item) {
        for (int from = 0; from < kKinds; ++from) {
            SCOPED_TRACE(std::string("item ") + kNames[item] + ", source " + kNames[from]);
            RValue* fast = LocalArray({0.0});
            RValue* general = LocalArray({0.0});
            // Each item holds its own counted copy of its first value.
            const RValue start = valueOf(item);
            // RValue_Copy gives each of the two items its own reference, so both stores have
            // something real to release when the first value is a string or an array.
            RValue_Copy(&fast->arr->items[0], &start);
            RValue_Copy(&general->arr->items[0], &start);
            const RValue source = valueOf(from);

            const int32_t textBefore = text->str->count;
            const int32_t arrayBefore = held->arr->count;
            Array_SetValue(fast, &source, nullptr, 0);
            // The change made by the short store alone. It is negative when a string item is
            // replaced by something else, positive when a string replaces another kind, and 0 when
            // the same string is stored again.
            const int32_t textDelta = text->str->count - textBefore;
            const int32_t arrayDelta = held->arr->count - arrayBefore;
            {
                // RValue_SetValue gets nothing but the item's address, so the scope names the
                // array that holds it. Array_SetValue is given the array itself and needs no such
                // scope here.
                GCRootScope root(general->arr);
                RValue_SetValue(&general->arr->items[0], &source, nullptr, 0);
            }
            // Taking textDelta off the total change leaves what the general store did. With a
            // string item and a real source each store releases one reference: the total is -2,
            // minus -1 leaves -1, which equals textDelta.
            EXPECT_EQ(text->str->count - textBefore - textDelta, textDelta);
            EXPECT_EQ(held->arr->count - arrayBefore - arrayDelta, arrayDelta);
            // Covers payload, flags and kind at once, including payload bits that the kind itself
            // does not use.
            EXPECT_EQ(std::memcmp(&fast->arr->items[0], &general->arr->items[0], sizeof(RValue)), 0);
            EXPECT_EQ(fast->arr->length, 1);
        }
    }
}

// Appends by writing at index == length, as a script loop would, and counts how often the items
// move to another address. That number must stay small for appending to be cheap.
TEST_F(ScriptArrayTest, AppendingOneAtATimeGrowsStorageGeometrically) {
    RValue* v = Local();
    constexpr int32_t n = 20000;
    int blocks = 0;
    const RValue* lastBlock = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // The variable is still undefined in the first round; the length is then 0, which makes
        // the first write create the array.
        const int32_t length = Array_GetLength(RValue_GetArray(v));
        ASSERT_EQ(length, i);
        RValue* slot = RValue_ArrayElementForWrite(v, length);
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(IsZeroBytes(*slot)) << "a new item is the real 0 with flags 0";
        *slot = RValue_MakeReal(i);
        // A changed address means the items were moved to new storage. The null start value makes
        // the first storage count as well.
        if (v->arr->items != lastBlock) {
            ++blocks;
            lastBlock = v->arr->items;
        }
    }
    RefDynamicArrayOfRValue* array = v->arr;
    EXPECT_EQ(array->length, n);
    EXPECT_GE(array->capacity, n);
    // Doubling from 1 reaches 20000 at 32768, after 16 sizes, so 20 leaves some slack. Growing by
    // a fixed 100 items would need 200 blocks and fail.
    EXPECT_LE(blocks, 20) << "each append must not reallocate the whole block";
    // Checks a sample of 21 items, from 0 to 19940, to see that values survived the moves.
    for (int32_t i = 0; i < n; i += 997) EXPECT_EQ(array->items[i].real, i);
}

// An array made with room for its items is the empty unowned array Array_Create makes, and filling
// exactly that many items (by each write path) keeps the first block; past the room it grows as usual.
// Counts that are not worth reserving (none, negative, huge) reserve nothing.
TEST_F(ScriptArrayTest, ArrayMadeWithRoomFillsWithoutGrowing) {
    // Pairs a requested room with the storage that must result. The requests may be nonsense,
    // since a caller can pass a count it has not checked.
    struct Case {
        int32_t capacity;
        int32_t reserved; // the storage expected behind the new array
    };
    // The limit lies between 1024, which is reserved in full, and 1025, which reserves nothing.
    // Zero, negative and huge requests still give a valid empty array that grows on demand.
    const Case cases[] = {{1, 1}, {3, 3}, {7, 7}, {1024, 1024}, {0, 0}, {-5, 0}, {1025, 0}, {INT32_MAX, 0}};
    for (const Case& c : cases) {
        for (WritePath path : {WritePath::ElementForWrite, WritePath::SetElement, WritePath::SetValue}) {
            SCOPED_TRACE(testing::Message() << c.capacity << " by " << PathName(path));
            RValue* v = Local();
            RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(c.capacity);
            v->arr = array;
            v->kind = VALUE_ARRAY;
            EXPECT_EQ(array->count, 1);
            EXPECT_EQ(array->owner, 0);
            EXPECT_EQ(array->length, 0);
            EXPECT_EQ(array->arrayFlags, 0);
            EXPECT_EQ(array->capacity, c.reserved);
            // Without reserved room the items pointer is null, so code must go by the length
            // before it follows the pointer.
            EXPECT_EQ(array->items == nullptr, c.reserved == 0);
            EXPECT_EQ(array->objectType, OBJECT_TYPE_ARRAY);
            // A new array is registered with the collector at once, and its table entry leads back
            // to it.
            ASSERT_GE(array->tableSlot, 0);
            EXPECT_EQ(GCObjectTable::Get(array->tableSlot), array);
            const RValue* block = array->items;
            // At most 8 items are written: a reserve of 3 is filled completely, the reserve of
            // 1024 just in part, and a reserve of 0 gets none.
            const int32_t fill = std::min(c.reserved, 8);
            for (int32_t i = 0; i < fill; ++i) WriteReal(path, v, i, i + 0.5);
            ASSERT_EQ(v->arr, array);
            EXPECT_EQ(array->length, fill);
            if (c.reserved > 0) {
                EXPECT_EQ(array->items, block) << "the room was there";
            }
            for (int32_t i = 0; i < fill; ++i) EXPECT_EQ(array->items[i].real, i + 0.5);
            // With 1024 reserved there is still room after 8 items, so the step past the room
            // below would not make it grow.
            if (c.reserved > 8) continue;
            // Skips one index on purpose. With a reserve of 3, items 0 to 2 are filled and index 4
            // is written, which gives length 5 and leaves item 3 as the gap.
            WriteReal(path, v, fill + 1, 9.0);
            ASSERT_EQ(v->arr, array);
            EXPECT_EQ(array->length, fill + 2);
            EXPECT_TRUE(IsZeroBytes(array->items[fill])) << "a gap item is the real 0 with flags 0";
            EXPECT_EQ(array->items[fill + 1].real, 9.0);
        }
    }
}

// A small array keeps its items in its own record; growing past that room moves them into a block,
// each item still holding its one reference, and the array goes on growing from there. Each way of
// making an array, filled by the write paths up to well past the record's room.
TEST_F(ScriptArrayTest, SmallArraysKeepTheirItemsInTheRecordUntilTheyOutgrowIt) {
    RValue* text = LocalString("an item");
    // Describes one way to make an array. The maker is a plain function pointer, so its lambda
    // cannot capture anything and receives the string as a parameter.
    struct Start {
        const char* name;
        RefDynamicArrayOfRValue* (*make)(RValue* text);
        int32_t items; // what the new array holds already (copies of text)
    };
    const Start starts[] = {
        {"empty", [](RValue*) { return Array_Create(); }, 0},
        {"room for 2", [](RValue*) { return Array_CreateWithCapacity(2); }, 0},
        {"room for 4", [](RValue*) { return Array_CreateWithCapacity(4); }, 0},
        {"room for 5", [](RValue*) { return Array_CreateWithCapacity(5); }, 0},
        {"copy of 3",
         [](RValue* t) {
             RefDynamicArrayOfRValue* source = Array_Create();
             source->Grow(3);
             for (int32_t i = 0; i < 3; ++i) RValue_Copy(&source->items[i], t);
             Array_AddRef(source); // the copy takes one reference away
             // The copy starts with three counted strings, so this row also checks that items put
             // there by Array_Copy survive the later move into a block.
             return Array_Copy(source, 0);
         },
         3},
    };
    for (const Start& start : starts) {
        for (WritePath path : {WritePath::ElementForWrite, WritePath::SetElement, WritePath::SetValue}) {
            SCOPED_TRACE(testing::Message() << start.name << " by " << PathName(path));
            RValue* v = Local();
            v->arr = start.make(text);
            v->kind = VALUE_ARRAY;
            RefDynamicArrayOfRValue* array = v->arr;
            // Taken after the array is made, so references that came with it are already included.
            // For the copy of 3 these are three from the source and three from the copy.
            const int32_t copiesBefore = text->str->count;
            for (int32_t i = start.items; i < 9; ++i) {
                // Every other item a counted string, the rest reals.
                if (i % 2 == 0) {
                    Array_SetValue(v, text, nullptr, i);
                } else {
                    WriteReal(path, v, i, i + 0.5);
                }
                ASSERT_EQ(v->arr, array);
                ASSERT_EQ(array->length, i + 1);
                // The storage place must follow from the capacity at every length: up to
                // kRecordItems the items sit in the record, above that in a block.
                EXPECT_EQ(array->ItemsInRecord(), array->capacity <= RefDynamicArrayOfRValue::kRecordItems)
                    << "at length " << i + 1 << ", capacity " << array->capacity;
                // Goes through every earlier item after each write, because any write may have
                // moved the items and a bad move would damage those written before.
                for (int32_t k = 0; k <= i; ++k) {
                    if (k < start.items || k % 2 == 0) {
                        ASSERT_EQ(array->items[k].Kind(), VALUE_STRING) << "item " << k;
                        EXPECT_EQ(array->items[k].str, text->str) << "item " << k;
                    } else {
                        EXPECT_EQ(array->items[k].real, k + 0.5) << "item " << k;
                    }
                }
            }
            // Counts the strings now in the array; those it started with are taken off below. The
            // empty start has strings at 0, 2, 4, 6 and 8, so 5 are new. The copy of 3 ends with 6
            // strings, of which 3 are new.
            int32_t strings = 0;
            for (int32_t k = 0; k < array->length; ++k) strings += array->items[k].Kind() == VALUE_STRING;
            EXPECT_EQ(text->str->count, copiesBefore + strings - start.items) << "one reference per item";
            EXPECT_FALSE(array->ItemsInRecord());
            // Shrinking back keeps the block it grew into.
            const RValue* block = array->items;
            // Two items are few enough that a return into the record might be expected; the block
            // must stay, so item addresses do not change when an array shrinks.
            array->Grow(2);
            EXPECT_EQ(array->items, block);
        }
    }
}

// Grow works in both directions. Going down has to release the items it cuts off, and going up
// again must show zeros instead of what used to be there.
TEST_F(ScriptArrayTest, ShrinkingReleasesItemsAndRegrowingShowsZeros) {
    RValue* text = LocalString("t");
    RValue* v = LocalArray({0.0, 0.0, 0.0, 0.0});
    RefDynamicArrayOfRValue* array = v->arr;
    for (int i = 1; i < 4; ++i) RValue_SetValue(&array->items[i], text, nullptr, i);
    // One reference from the local variable and one from each of items 1 to 3.
    ASSERT_EQ(text->str->count, 4);
    array->Grow(1);
    EXPECT_EQ(array->length, 1);
    // The three cut items gave back their references at once, without waiting for the array to be
    // freed or its places to be reused.
    EXPECT_EQ(text->str->count, 1);
    array->Grow(4);
    ASSERT_EQ(array->length, 4);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(IsZeroBytes(array->items[i])) << "item " << i;
}

// ---------------------------------------------------------------------------------------------------
// Engine reads

struct OutOfRangeCase {
    const char* name;
    int32_t index;
    bool create;
    bool grow;
    bool nullArray;
};

class ScriptArrayReadOutOfRange : public ScriptArrayTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

// An engine read that finds no item does not raise. It returns false, leaves a real 0 in the
// destination and describes the failure in g_ArrayIndexError, where the caller can look it up.
TEST_P(ScriptArrayReadOutOfRange, GivesFalseRealZeroAndFillsTheErrorRecord) {
    const OutOfRangeCase c = GetParam();
    RValue* source = LocalArray({7.0, 8.0});
    RefDynamicArrayOfRValue* array = source->arr;
    if (c.nullArray) {
        // An array value that holds no array.
        Array_Release(array);
        source->arr = nullptr;
    }
    RValue* held = LocalString("old");
    RValue* destination = Local();
    // Gives the destination something to release: the string's count goes to 2 here and must fall
    // back to 1 when the read replaces it.
    RValue_Copy(destination, held);
    ASSERT_EQ(held->str->count, 2);

    EXPECT_FALSE(RValue_GetElement(destination, source, nullptr, c.index, c.create, c.grow));
    EXPECT_EQ(destination->Kind(), VALUE_REAL);
    EXPECT_EQ(destination->real, 0.0);
    EXPECT_EQ(destination->flags, 0u);
    EXPECT_EQ(held->str->count, 1) << "the destination's old string is released";
    EXPECT_EQ(g_ArrayIndexError.failed, 1);
    EXPECT_EQ(g_ArrayIndexError.index, c.index);
    EXPECT_EQ(g_ArrayIndexError.secondIndex, 0);
    // A missing array is reported with length 0, as if it were empty.
    EXPECT_EQ(g_ArrayIndexError.length, c.nullArray ? 0 : 2);
    EXPECT_EQ(g_ArrayIndexError.last, -1);
    if (!c.nullArray) {
        // A failed read must not extend the array, even when create was requested.
        EXPECT_EQ(array->length, 2);
    }
}

// Index 2 is the first one past two items. The grow flag does not rescue a negative index, and
// create alone does not make a read past the end succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptArrayReadOutOfRange,
    ::testing::Values(OutOfRangeCase{"MinusOne", -1, false, false, false},
                      OutOfRangeCase{"AtLength", 2, false, false, false},
                      OutOfRangeCase{"CreateWithoutGrowPastEnd", 5, true, false, false},
                      OutOfRangeCase{"MinusOneWithCreateAndGrow", -1, true, true, false},
                      OutOfRangeCase{"NullArray", 0, false, false, true}),
    [](const ::testing::TestParamInfo<OutOfRangeCase>& info) { return info.param.name; });

// The three references at the end are the local variable, the array item and the destination. The
// destination's earlier string plays no part in that count.
TEST_F(ScriptArrayTest, GetElementCopiesTheItemWithAReference) {
    RValue* text = LocalString("item");
    RValue* source = LocalArray({0.0, 0.0});
    RValue_SetValue(&source->arr->items[1], text, nullptr, 1);
    RValue* destination = LocalString("old");
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 1, false, false));
    EXPECT_EQ(destination->str, text->str);
    EXPECT_EQ(text->str->count, 3);
    EXPECT_EQ(g_ArrayIndexError.failed, 0);
}

// kNoIndex turns the read into a copy of the whole value. The array is shared, so the count
// becomes 2, and since it was unowned the running script claims it.
TEST_F(ScriptArrayTest, GetElementWithoutIndexCopiesTheWholeValueAndClaims) {
    RValue* source = LocalArray({1.0});
    RValue* destination = Local();
    ArrayOwnerScope scope(kCaller);
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, kNoIndex, false, false));
    EXPECT_EQ(destination->arr, source->arr);
    EXPECT_EQ(source->arr->count, 2);
    EXPECT_EQ(source->arr->owner, kCaller);
    // The same storage as source and destination changes nothing.
    EXPECT_TRUE(RValue_GetElement(source, source, nullptr, kNoIndex, false, false));
    // Still 2: reading a value into itself must neither add a reference nor drop one.
    EXPECT_EQ(source->arr->count, 2);
}

// With create and grow an undefined source becomes an array of index + 1 items, and the item
// reached becomes an empty nested array. The destination receives the address of that item instead
// of a copy, so that an outer array can be extended step by step.
TEST_F(ScriptArrayTest, GetElementCreateAndGrowMakesNestedArraysAndGivesAnItemReference) {
    RValue* source = Local();
    RValue* destination = Local();
    ArrayOwnerScope scope(kCaller);
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 2, true, true));
    RefDynamicArrayOfRValue* array = RValue_GetArray(source);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count, 1);
    EXPECT_EQ(array->owner, kCaller);
    ASSERT_EQ(array->length, 3);
    EXPECT_TRUE(IsZeroBytes(array->items[0]));
    EXPECT_TRUE(IsZeroBytes(array->items[1]));
    RefDynamicArrayOfRValue* nested = RValue_GetArray(&array->items[2]);
    ASSERT_NE(nested, nullptr);
    // The pointer in the destination is not counted: the nested array has one holder, its item.
    // Such a reference is therefore good just as long as the outer array keeps its items in place.
    EXPECT_EQ(nested->count, 1);
    EXPECT_EQ(nested->length, 0);
    EXPECT_EQ(destination->Kind(), VALUE_PTR);
    // The flag sets a pointer to an array item apart from an ordinary pointer value.
    EXPECT_EQ(destination->flags, kValueFlagElementReference);
    EXPECT_EQ(destination->ptr, &array->items[2]);

    // Reaching the same item again keeps the nested array it already holds.
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 2, true, true));
    // Creating is done once; a second pass that replaced the nested array would lose what had been
    // stored in it.
    EXPECT_EQ(array->items[2].arr, nested);
}

// With create set, an item that is not an array is replaced by a new one and its old value is
// released, here taking the string from 2 references to 1. Growth is not needed, as index 0
// exists.
TEST_F(ScriptArrayTest, GetElementCreateReplacesANonArrayItem) {
    RValue* text = LocalString("gone");
    RValue* source = LocalArray({0.0});
    RefDynamicArrayOfRValue* array = source->arr;
    RValue_SetValue(&array->items[0], text, nullptr, 0);
    RValue* destination = Local();
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 0, true, false));
    EXPECT_EQ(text->str->count, 1);
    EXPECT_NE(RValue_GetArray(&array->items[0]), nullptr);
    EXPECT_EQ(destination->ptr, &array->items[0]);
}

// This read goes by the owner alone: a foreign array is copied even at count 1, where the write
// paths above would write in place.
TEST_F(ScriptArrayTest, GetElementCreateAndGrowCopiesAnArrayOfAnotherOwnerWhateverItsCount) {
    RValue* source = LocalArray({4.0});
    RefDynamicArrayOfRValue* original = source->arr;
    original->owner = kCallee;
    RValue* destination = Local();
    ArrayOwnerScope scope(kCaller);
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 1, true, true));
    RefDynamicArrayOfRValue* copy = RValue_GetArray(source);
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->owner, kCaller);
    EXPECT_EQ(copy->length, 2);
    EXPECT_EQ(copy->items[0].real, 4.0);
    // The variable was the only holder and moved on to the copy. The old array can still be looked
    // at, because reaching count 0 does not free it.
    EXPECT_EQ(original->count, 0);
    // The original grew from 1 to 2 items as well, which shows that the growth came before the
    // copy.
    EXPECT_EQ(original->length, 2);
}

// Indexing a value that is not an array raises. With errors suppressed the read goes on as if no
// index had been given, so the destination receives the string itself.
TEST_F(ScriptArrayTest, GetElementOfANonArrayWithIndex) {
    RValue* source = LocalString("not an array");
    RValue* destination = Local();
    EXPECT_EQ(RaisedText([&] { RValue_GetElement(destination, source, nullptr, 0, false, false); }),
              "trying to index a variable which is not an array");

    ErrorSuppressionScope quiet;
    EXPECT_TRUE(RValue_GetElement(destination, source, nullptr, 0, false, false));
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(destination->str, source->str) << "suppressed, the value is read as a whole";
    EXPECT_EQ(source->str->count, 2);
}

// The engine paths treat a negative index as a silent failure noted in the error record, and the
// array stays as it was. The compiled path differs: there a negative index raises a runtime error.
TEST_F(ScriptArrayTest, EngineWriteAtANegativeIndexFillsTheErrorRecordAndWritesNothing) {
    for (WritePath path : {WritePath::SetElement, WritePath::SetValue}) {
        // Reset inside the loop, or the record left by the first path would satisfy the checks for
        // the second.
        g_ArrayIndexError = {0, 0, 0, 0, 0};
        RValue* v = LocalArray({1.0, 2.0});
        RefDynamicArrayOfRValue* array = v->arr;
        EXPECT_EQ(RaisedText([&] { WriteReal(path, v, -1, 5.0); }), "<no error>") << PathName(path);
        EXPECT_EQ(array->length, 2);
        EXPECT_EQ(array->items[0].real, 1.0);
        EXPECT_EQ(g_ArrayIndexError.failed, 1);
        EXPECT_EQ(g_ArrayIndexError.index, -1);
        EXPECT_EQ(g_ArrayIndexError.length, 2);
        EXPECT_EQ(g_ArrayIndexError.last, -1);
    }
}

// ---------------------------------------------------------------------------------------------------
// Immutable arrays

struct ImmutableCase {
    WritePath path;
    bool suppressed;
};

class ScriptArrayImmutable : public ScriptArrayTest, public ::testing::WithParamInterface<ImmutableCase> {};

// The immutable flag has to be checked before the array is enlarged. Writing index 5 of a two-item
// array would otherwise change its length or block although the write is refused.
TEST_P(ScriptArrayImmutable, WritesRaiseBeforeAnyGrowth) {
    const ImmutableCase c = GetParam();
    RValue* v = LocalArray({1.0, 2.0});
    RefDynamicArrayOfRValue* array = v->arr;
    array->arrayFlags = kArrayFlagImmutable;
    const RValue* block = array->items;
    if (!c.suppressed) {
        EXPECT_EQ(RaisedText([&] { WriteReal(c.path, v, 5, 3.0); }), "Unable to write to immutable array");
        // The variable still holds the same array, so the refused write did not slip into a copy
        // either.
        EXPECT_EQ(v->arr, array);
        EXPECT_EQ(array->length, 2);
        EXPECT_EQ(array->items, block);
        return;
    }
    // Suppression turns the raise into a pending flag and lets the call carry on. The immutable
    // flag then no longer stops the write, and the array grows to 6 items.
    ErrorSuppressionScope quiet;
    WriteReal(c.path, v, 5, 3.0);
    EXPECT_TRUE(g_ErrorPending);
    ASSERT_EQ(array->length, 6) << "with errors suppressed the write goes ahead";
    EXPECT_EQ(array->items[5].real, 3.0);
}

// ElementForWrite and SetValue are tried both raising and suppressed, SetElement just raising.
INSTANTIATE_TEST_SUITE_P(Paths, ScriptArrayImmutable,
                         ::testing::Values(ImmutableCase{WritePath::ElementForWrite, false},
                                           ImmutableCase{WritePath::SetElement, false},
                                           ImmutableCase{WritePath::SetValue, false},
                                           ImmutableCase{WritePath::ElementForWrite, true},
                                           ImmutableCase{WritePath::SetValue, true}),
                         [](const ::testing::TestParamInfo<ImmutableCase>& info) {
                             return std::string(PathName(info.param.path)) +
                                    (info.param.suppressed ? "_Suppressed" : "_Raises");
                         });

// ---------------------------------------------------------------------------------------------------
// Compiled code's element access

enum class Subject { Real, NullArray, ArrayOfTwo };

// One row gives a subject and an index, the exact error text expected, and what the read returns
// once errors are suppressed.
struct CompiledReadCase {
    const char* name;
    Subject subject;
    int32_t index;
    const char* error;
    // A subject that is not an array comes back itself, so the caller goes on with the variable's
    // own value. A bad index into a real array has no item to offer and gives null.
    bool suppressedGivesValueItself; // otherwise null
};

class ScriptArrayCompiledRead : public ScriptArrayTest, public ::testing::WithParamInterface<CompiledReadCase> {
protected:
    // Builds the subject in the test's own locals, so it is released with them. NullArray has the
    // array kind but a null pointer, and the read must treat it like a value that is no array.
    RValue* MakeSubject(Subject s) {
        switch (s) {
        case Subject::Real: {
            RValue* v = Local();
            *v = RValue_MakeReal(3.0);
            return v;
        }
        case Subject::NullArray: {
            RValue* v = Local();
            v->arr = nullptr;
            v->kind = VALUE_ARRAY;
            return v;
        }
        case Subject::ArrayOfTwo:
            return LocalArray({1.0, 2.0});
        }
        return nullptr;
    }
};

TEST_P(ScriptArrayCompiledRead, RaisesItsErrorAndFallsBackWhenSuppressed) {
    const CompiledReadCase c = GetParam();
    RValue* v = MakeSubject(c.subject);
    // The same read is done twice, first raising and then suppressed. The scope opens between the
    // two, since under it no exception would be thrown.
    EXPECT_EQ(RaisedText([&] { RValue_ArrayIndex(v, c.index); }), c.error);
    ErrorSuppressionScope quiet;
    EXPECT_EQ(RValue_ArrayIndex(v, c.index), c.suppressedGivesValueItself ? v : nullptr);
    EXPECT_TRUE(g_ErrorPending);
}

// The message contains the index as requested and the length. The most negative index must be
// printed as it is, which shows that it is not changed or wrapped before the range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptArrayCompiledRead,
    ::testing::Values(
        CompiledReadCase{"NotAnArray", Subject::Real, 0, "trying to index variable that is not an array", true},
        CompiledReadCase{"NullArray", Subject::NullArray, 0, "trying to index variable that is not an array", true},
        CompiledReadCase{"AtLength", Subject::ArrayOfTwo, 2, "index out of bounds request 2 maximum size is 2", false},
        CompiledReadCase{"Negative", Subject::ArrayOfTwo, -1, "index out of bounds request -1 maximum size is 2",
                         false},
        CompiledReadCase{"MostNegative", Subject::ArrayOfTwo, INT32_MIN,
                         "index out of bounds request -2147483648 maximum size is 2", false}),
    [](const ::testing::TestParamInfo<CompiledReadCase>& info) { return info.param.name; });

// The result is the address of the item itself, so no reference is taken and it holds just while
// the array's items stay where they are.
TEST_F(ScriptArrayTest, CompiledReadInRangeGivesTheItem) {
    RValue* v = LocalArray({1.0, 2.0});
    EXPECT_EQ(RValue_ArrayIndex(v, 1), &v->arr->items[1]);
}

// A negative index is refused before anything changes. For the undefined variable the message says
// size 0, and the variable must not have become an array in the attempt.
TEST_F(ScriptArrayTest, CompiledWriteAtANegativeIndexRaisesAndNeverWrites) {
    RValue* v = LocalArray({1.0, 2.0});
    RefDynamicArrayOfRValue* array = v->arr;
    RValue* nothing = Local();
    EXPECT_EQ(RaisedText([&] { RValue_ArrayElementForWrite(v, -1); }),
              "index out of bounds request -1 maximum size is 2");
    EXPECT_EQ(RaisedText([&] { RValue_ArrayElementForWrite(nothing, -3); }),
              "index out of bounds request -3 maximum size is 0");

    ErrorSuppressionScope quiet;
    EXPECT_EQ(RValue_ArrayElementForWrite(v, -1), nullptr);
    EXPECT_EQ(RValue_ArrayElementForWrite(nothing, -1), nullptr);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(v->arr, array);
    EXPECT_EQ(array->length, 2);
    EXPECT_EQ(nothing->Kind(), VALUE_UNDEFINED) << "a refused store leaves the variable alone";
}

// Writing there would need a length of index + 1, which no longer fits into 32 bits, so the
// request is refused as out of bounds instead of growing the array.
TEST_F(ScriptArrayTest, CompiledWriteAtTheLargestIndexIsRefused) {
    RValue* v = LocalArray({1.0});
    EXPECT_EQ(RaisedText([&] { RValue_ArrayElementForWrite(v, INT32_MAX); }),
              "index out of bounds request 2147483647 maximum size is 1");
    EXPECT_EQ(v->arr->length, 1);
}

// A compiled write through a variable that holds text drops the text and puts a new array of the
// running script in its place.
TEST_F(ScriptArrayTest, CompiledWriteIntoANonArrayReplacesItWithAnOwnedArray) {
    RValue* v = LocalString("was text");
    RValue* keep = Local();
    RValue_Copy(keep, v);
    ArrayOwnerScope scope(kCaller);
    RValue* slot = RValue_ArrayElementForWrite(v, 0);
    ASSERT_NE(slot, nullptr);
    // The string had two holders; the variable has released its share and keep is the last one.
    // Holding it in keep is what makes the release visible.
    EXPECT_EQ(keep->str->count, 1);
    RefDynamicArrayOfRValue* array = RValue_GetArray(v);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->owner, kCaller);
    EXPECT_EQ(array->count, 1);
    EXPECT_EQ(slot, &array->items[0]);
}

// Looks up an item of an array argument. A bad index, another kind or a null array gives null
// without any error, while an unset argument raises, or gives null and marks an error as pending
// when errors are suppressed.
TEST_F(ScriptArrayTest, ArgGetArrayElement) {
    RValue* array = LocalArray({1.0, 2.0});
    RValue* real = Local();
    *real = RValue_MakeReal(1.0);
    RValue* nullArray = Local();
    nullArray->arr = nullptr;
    nullArray->kind = VALUE_ARRAY;
    const struct {
        RValue* value;
        int32_t index;
        RValue* expected;
    } cases[] = {
        {array, 0, &array->arr->items[0]}, {array, 1, &array->arr->items[1]}, {array, 2, nullptr},
        {array, -1, nullptr},              {real, 0, nullptr},                {nullArray, 0, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(Arg_GetArrayElement(c.value, c.index), c.expected) << "index " << c.index;
    // Checked before the unset case, which is the one that marks an error.
    EXPECT_FALSE(g_ErrorPending);

    RValue* unset = Local();
    RValue_SetUnset(unset);
    EXPECT_EQ(RaisedText([&] { Arg_GetArrayElement(unset, 0); }), "ARRAY argument is unset");
    ErrorSuppressionScope quiet;
    EXPECT_EQ(Arg_GetArrayElement(unset, 0), nullptr);
    EXPECT_TRUE(g_ErrorPending);
}

// ---------------------------------------------------------------------------------------------------
// Lifetime

TEST_F(ScriptArrayTest, ReleasingTheLastReferenceDoesNotFreeTheArray) {
    RValue* text = LocalString("kept");
    RValue* v = LocalArray({0.0});
    RefDynamicArrayOfRValue* array = v->arr;
    RValue_SetValue(&array->items[0], text, nullptr, 0);
    const int slot = array->tableSlot;
    ASSERT_GE(slot, 0);
    // Drops the last reference. The count reaches 0, but the array stays in the object table and
    // keeps its items, so the string it holds still has 2 references.
    RValue_FreeToUndefined(v);
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(GCObjectTable::Get(slot), array) << "the collector, not the count, frees arrays";
    EXPECT_EQ(array->items[0].str, text->str);
    EXPECT_EQ(text->str->count, 2);
}

TEST_F(ScriptArrayTest, DestroyingAnArrayReleasesItsItemsAndTableSlot) {
    RValue* text = LocalString("item");
    RValue* inner = LocalArray({1.0});
    RValue* outer = LocalArray({0.0, 0.0, 0.0});
    RefDynamicArrayOfRValue* array = outer->arr;
    RValue_SetValue(&array->items[0], text, nullptr, 0);
    RValue_SetValue(&array->items[1], inner, nullptr, 1);
    ASSERT_EQ(text->str->count, 2);
    ASSERT_EQ(inner->arr->count, 2);
    // The nested array has to be unowned here, so that its owner after the deletion can show who
    // claimed it.
    ASSERT_EQ(inner->arr->owner, 0);
    EXPECT_EQ(array->objectType, OBJECT_TYPE_ARRAY);
    const int slot = array->tableSlot;
    const int live = GCObjectTable::LiveCount();

    {
        // Deleting the outer array releases its items, and releasing an unowned array claims it
        // for the current owner. The scope gives that owner a value to recognise.
        ArrayOwnerScope scope(kCaller);
        delete array;
    }
    // The value still points to the deleted array. It is overwritten without a release, since
    // freeing it in TearDown would reach into memory that is gone.
    RValue_SetUndefinedRaw(outer);
    EXPECT_EQ(text->str->count, 1);
    EXPECT_EQ(inner->arr->count, 1);
    EXPECT_EQ(inner->arr->owner, kCaller) << "a released unowned array is claimed";
    EXPECT_EQ(GCObjectTable::Get(slot), nullptr);
    EXPECT_EQ(GCObjectTable::LiveCount(), live - 1);
}

// ---------------------------------------------------------------------------------------------------
// Assigning an array to a variable that already holds it

TEST_F(ScriptArrayTest, AssigningTheSameArrayKeepsItsCount) {
    // Assigning an array to a variable that already holds it must leave the count unchanged,
    // whether the source is another variable or the same one. Each operation is tried both ways.
    RValue* v = LocalArray({1.0});
    RefDynamicArrayOfRValue* array = v->arr;
    RValue* other = Local();
    RValue_Copy(other, v);
    ASSERT_EQ(array->count, 2);

    // The operations have different signatures, so small lambdas bring them to one form. With
    // kNoIndex the indexed functions act on the whole value.
    const struct {
        const char* name;
        void (*assign)(RValue* destination, const RValue* source);
    } ops[] = {
        {"Assign", [](RValue* d, const RValue* s) { d->Assign(*s); }},
        {"SetValue", [](RValue* d, const RValue* s) { RValue_SetValue(d, s, nullptr, kNoIndex); }},
        {"SetElement", [](RValue* d, const RValue* s) { RValue_SetElement(d, s, nullptr, kNoIndex); }},
        {"GetElement", [](RValue* d, const RValue* s) {
             RValue_GetElement(d, const_cast<RValue*>(s), nullptr, kNoIndex, false, false);
         }},
    };
    for (const auto& op : ops) {
        op.assign(v, other);
        EXPECT_EQ(v->arr, array) << op.name;
        EXPECT_EQ(array->count, 2) << op.name << " from another holder";
        // Leaves v as the single holder, the harder case: an operation that released first and
        // added later would take the count through 0.
        RValue_FreeToUndefined(other); // v is now the only holder
        ASSERT_EQ(array->count, 1);
        op.assign(v, v);
        EXPECT_EQ(v->arr, array) << op.name;
        EXPECT_EQ(array->count, 1) << op.name << " onto itself";
        // Puts the second holder back, so the next operation starts from count 2 again.
        RValue_Copy(other, v);
    }
}

// A string is freed when its last reference goes, unlike an array. Releasing the destination
// before taking the source would therefore destroy the text being assigned, as both are the same
// record.
TEST_F(ScriptArrayTest, WritingAStringValueOntoItselfKeepsItsOnlyReference) {
    RValue* v = LocalString("only");
    RefString* record = v->str;
    ASSERT_EQ(record->count, 1);
    RValue_SetValue(v, v, nullptr, kNoIndex);
    RValue_SetElement(v, v, nullptr, kNoIndex);
    EXPECT_TRUE(RValue_GetElement(v, v, nullptr, kNoIndex, false, false));
    ASSERT_EQ(v->str, record);
    EXPECT_EQ(record->count, 1);
    EXPECT_STREQ(record->text, "only");
}

// ---------------------------------------------------------------------------------------------------
// Property objects

struct PropertyCall {
    // What a test getter or setter saw in its last call, plus the number of calls. The index is
    // kept as a copy, because the argument values belong to the caller.
    int calls = 0;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
    int argc = 0;
    RValue* firstArgument = nullptr;
    RValue index{};
};
// Globals, because getters and setters are plain functions without a place to pass test data. The
// property fixture clears them for each test.
PropertyCall g_getterCall;
PropertyCall g_setterCall;

// A getter receives the index as its one argument and answers with ten times that number, so index
// 3 gives 30 and a result can be traced back to its index.
RValue& TestGetter(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ++g_getterCall.calls;
    g_getterCall.self = self;
    g_getterCall.other = other;
    g_getterCall.argc = argc;
    g_getterCall.index = *args[0];
    result = RValue_MakeReal(static_cast<double>(args[0]->i64) * 10.0);
    return result;
}

// A setter finds the source value in args[0] and the index in args[1], even though argc is 1, as
// the write test checks. The address of the source is recorded so the test can tell it was passed
// on and not copied.
RValue& TestSetter(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ++g_setterCall.calls;
    g_setterCall.self = self;
    g_setterCall.other = other;
    g_setterCall.argc = argc;
    g_setterCall.firstArgument = args[0];
    g_setterCall.index = *args[1];
    return result;
}

class ScriptArrayPropertyTest : public ScriptArrayTest {
protected:
    // The base set-up goes first, so the objects below are made with the globals already cleared.
    // The target and the self object are separate, which lets a test see which one was used.
    void SetUp() override {
        ScriptArrayTest::SetUp();
        g_getterCall = {};
        g_setterCall = {};
        m_target = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        m_self = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    }

    // An object value holding a property object with the given target, getter and setter.
    RValue* PropertyValue(PLObjectBase* target, CompiledScriptFunction getter, CompiledScriptFunction setter) {
        // A property object is recognised by its type and keeps three pointers in fixed slots: 0
        // the target, 1 the getter, 2 the setter. Changing this order would make a read call the
        // wrong function.
        PLObjectBase* property = PLObjectBase_Create(3, VALUE_UNSET, OBJECT_TYPE_PROPERTY, true);
        void* pointers[3] = {target, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
        for (int i = 0; i < 3; ++i) {
            RValue* slot = property->PeekSlot(i);
            // The slots are filled as raw pointers, which carry no counted reference. A null
            // target, getter or setter is allowed and is what the error tests rely on.
            slot->ptr = pointers[i];
            slot->flags = 0;
            slot->kind = VALUE_PTR;
        }
        RValue* v = Local();
        v->obj = property;
        v->flags = 0;
        v->kind = VALUE_OBJECT;
        return v;
    }

    PLObjectBase* m_target = nullptr;
    PLObjectBase* m_self = nullptr;
};

TEST_F(ScriptArrayPropertyTest, ReadCallsTheGetterOnTheTargetWithTheIndex) {
    // A property with a target calls the getter on that target. Without one it is bound at the
    // time of the call, to the self object passed by the reader.
    for (bool hasTarget : {true, false}) {
        g_getterCall = {};
        RValue* property = PropertyValue(hasTarget ? m_target : nullptr, TestGetter, TestSetter);
        RValue* destination = LocalString("old");
        EXPECT_TRUE(RValue_GetElement(destination, property, m_self, 3, false, false));
        PLObjectBase* expected = hasTarget ? m_target : m_self;
        EXPECT_EQ(g_getterCall.calls, 1);
        EXPECT_EQ(g_getterCall.self, expected);
        EXPECT_EQ(g_getterCall.other, expected);
        EXPECT_EQ(g_getterCall.argc, 1);
        // The index reaches the getter as a 64-bit integer value, which is why TestGetter reads
        // i64.
        EXPECT_EQ(g_getterCall.index.Kind(), VALUE_INT64);
        EXPECT_EQ(g_getterCall.index.i64, 3);
        EXPECT_EQ(destination->Kind(), VALUE_REAL);
        EXPECT_EQ(destination->real, 30.0);
    }
}

TEST_F(ScriptArrayPropertyTest, WriteCallsTheSetterWithSourceAndIndex) {
    RValue* property = PropertyValue(m_target, TestGetter, TestSetter);
    PLObjectBase* object = property->obj;
    const RValue source = RValue_MakeReal(5.0);
    // The variable holds a property object, so the write turns into a setter call. The value is
    // not stored in the variable, whose object must be the same afterwards.
    RValue_SetElement(property, &source, m_self, 4);
    EXPECT_EQ(g_setterCall.calls, 1);
    EXPECT_EQ(g_setterCall.self, m_target);
    EXPECT_EQ(g_setterCall.other, m_target);
    EXPECT_EQ(g_setterCall.argc, 1);
    EXPECT_EQ(g_setterCall.firstArgument, &source);
    EXPECT_EQ(g_setterCall.index.Kind(), VALUE_INT64);
    EXPECT_EQ(g_setterCall.index.i64, 4);
    EXPECT_EQ(property->obj, object) << "the property value itself is not overwritten";

    // An array item holding a property object is written through it as well.
    RValue* array = LocalArray({0.0, 0.0});
    // Puts the property object into item 1. Array_SetValue then finds it there and calls the
    // setter with that item's index, 1, instead of replacing the item.
    RValue_SetValue(&array->arr->items[1], property, nullptr, 1);
    Array_SetValue(array, &source, m_self, 1);
    EXPECT_EQ(g_setterCall.calls, 2);
    EXPECT_EQ(g_setterCall.index.i64, 1);
    EXPECT_EQ(array->arr->items[1].obj, object);
}

struct PropertyErrorCase {
    // Describes a property that cannot be called, either because its function is missing or
    // because there is no object to call it on. read chooses between RValue_GetElement and
    // RValue_SetElement.
    const char* name;
    bool read;
    bool hasTarget;
    bool hasSelf;
    bool hasFunction;
    const char* error;
};

class ScriptArrayPropertyErrors : public ScriptArrayPropertyTest,
                                  public ::testing::WithParamInterface<PropertyErrorCase> {};

TEST_P(ScriptArrayPropertyErrors, RaiseAndMakeNoCallWhenSuppressed) {
    const PropertyErrorCase c = GetParam();
    // hasFunction sets or clears getter and setter together, so each row needs one flag whichever
    // direction it tests.
    RValue* property = PropertyValue(c.hasTarget ? m_target : nullptr, c.hasFunction ? TestGetter : nullptr,
                                     c.hasFunction ? TestSetter : nullptr);
    PLObjectBase* self = c.hasSelf ? m_self : nullptr;
    RValue* destination = Local();
    const RValue source = RValue_MakeReal(1.0);
    // The same operation is needed once raising and once suppressed. The result matters for reads
    // alone; the write branch returns true just to give the lambda one return type.
    auto run = [&] {
        if (c.read)
            return RValue_GetElement(destination, property, self, 0, false, false);
        RValue_SetElement(property, &source, self, 0);
        return true;
    };
    EXPECT_EQ(RaisedText(run), c.error);

    ErrorSuppressionScope quiet;
    // An old string in the destination makes sure that the real 0 checked below was written by the
    // failed read.
    RValue_SetString(destination, "old");
    const bool produced = run();
    EXPECT_TRUE(g_ErrorPending);
    // The counters have run since SetUp, so 0 covers the raising attempt as well as the suppressed
    // one.
    EXPECT_EQ(g_getterCall.calls + g_setterCall.calls, 0);
    if (c.read) {
        EXPECT_FALSE(produced);
        EXPECT_EQ(destination->Kind(), VALUE_REAL);
        EXPECT_EQ(destination->real, 0.0);
    } else {
        // A failed write leaves the property object in the variable, so it can still be used or
        // repaired by assigning a whole value.
        EXPECT_EQ(property->Kind(), VALUE_OBJECT);
        EXPECT_EQ(property->obj->objectType, OBJECT_TYPE_PROPERTY);
    }
}

// A missing function and a missing object are each tried for reading and writing. With a target
// present the self object is not needed, so the last two rows take away both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptArrayPropertyErrors,
    ::testing::Values(
        PropertyErrorCase{"ReadNoGetter", true, true, true, false, "Unable to get property"},
        PropertyErrorCase{"WriteNoSetter", false, true, true, false, "Unable to set property"},
        PropertyErrorCase{"ReadNoTargetNoSelf", true, false, false, true,
                          "Dynamically bound property called with NULL self"},
        PropertyErrorCase{"WriteNoTargetNoSelf", false, false, false, true,
                          "Dynamically bound property called with NULL self"}),
    [](const ::testing::TestParamInfo<PropertyErrorCase>& info) { return info.param.name; });

} // namespace

// A dead array with a small block is kept: the next array made with room for as many items takes its
// memory and block back as a new array (count 1, unowned, writable, empty, zero bytes, registered),
// its items released when it died. Other block sizes are deleted, and a request of another size does
// not take a kept array.
TEST_F(ScriptArrayTest, DeadSmallArraysAreKeptForArraysMadeWithRoom) {
    // Arrays kept by earlier tests would spoil the counts and could be handed out below, so the
    // test starts with none.
    Array_FreeParked();
    RValue* held = LocalArray({1.0});
    RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(3);
    // The owner, the flag and the length get values that a new array would not have, so that each
    // of them shows later whether it was reset.
    array->owner = kCaller;
    array->arrayFlags = kArrayFlagImmutable;
    array->length = 2;
    RValue_Copy(&array->items[0], held);
    array->items[1] = RValue_MakeReal(2.5);
    ASSERT_EQ(held->arr->count, 2);
    const RValue* block = array->items;

    // Releases the items at once and keeps the empty array with its block. Waiting until the array
    // is reused would hold on to the nested array for no reason.
    Array_Discard(array);
    EXPECT_EQ(held->arr->count, 1) << "the dead array's items are released";
    EXPECT_EQ(Array_ParkedCount(), 1);
    // The kept array has room for 3, and a request for 4 must not take it, since its capacity
    // would then not be the one asked for.
    EXPECT_NE(Array_CreateWithCapacity(4), array) << "another size";
    EXPECT_EQ(Array_ParkedCount(), 1);

    RefDynamicArrayOfRValue* again = Array_CreateWithCapacity(3);
    ASSERT_EQ(again, array);
    EXPECT_EQ(Array_ParkedCount(), 0);
    EXPECT_EQ(again->items, block);
    EXPECT_EQ(again->capacity, 3);
    EXPECT_EQ(again->length, 0);
    EXPECT_EQ(again->count, 1);
    EXPECT_EQ(again->owner, 0);
    EXPECT_EQ(again->arrayFlags, 0);
    EXPECT_EQ(again->objectType, OBJECT_TYPE_ARRAY);
    // The block is reused, so old items would still be visible if they were not cleared. Two of
    // these three held values before.
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(IsZeroBytes(again->items[i])) << i;
    ASSERT_GE(again->tableSlot, 0);
    EXPECT_EQ(GCObjectTable::Get(again->tableSlot), again);

    // Arrays without reserved room and arrays with room for 9 or more are deleted when discarded,
    // so the number of kept arrays stays at 0.
    for (int32_t capacity : {0, 9, 100}) {
        Array_Discard(capacity == 0 ? Array_Create() : Array_CreateWithCapacity(capacity));
        EXPECT_EQ(Array_ParkedCount(), 0) << capacity;
    }
    // Room for 8 is still kept, which together with the 9 above fixes the upper limit.
    Array_Discard(Array_CreateWithCapacity(8));
    EXPECT_EQ(Array_ParkedCount(), 1);
    Array_FreeParked();
    EXPECT_EQ(Array_ParkedCount(), 0);
}

namespace {

// Every field of an array except those that differ between any two arrays (the table slot, the item
// block's address) and the collector's stamps, which ExpectSameAsNew compares on their own.
void ExpectSameFieldsAsNew(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* n, const char* life) {
    SCOPED_TRACE(life);
    EXPECT_EQ(typeid(*a), typeid(*n));
    EXPECT_EQ(a->Slots(), n->Slots());
    EXPECT_EQ(a->nextFree, n->nextFree);
    EXPECT_EQ(a->ScopeLink(), n->ScopeLink());
    EXPECT_EQ(a->prototype, n->prototype);
    EXPECT_EQ(a->Regex(), n->Regex());
    EXPECT_EQ(a->RegexExtra(), n->RegexExtra());
    EXPECT_EQ(a->className, n->className);
    EXPECT_EQ(a->GetOwnPropertyFunction(), n->GetOwnPropertyFunction());
    EXPECT_EQ(a->DeletePropertyFunction(), n->DeletePropertyFunction());
    EXPECT_EQ(a->PutPropertyFunction(), n->PutPropertyFunction());
    EXPECT_EQ(a->properties, n->properties);
    EXPECT_EQ(a->WeakRefs(), n->WeakRefs());
    EXPECT_EQ(a->WeakRefCount(), n->WeakRefCount());
    EXPECT_EQ(a->slotCount, n->slotCount);
    EXPECT_EQ(a->flags, n->flags);
    EXPECT_EQ(a->PrintStamp(), n->PrintStamp());
    EXPECT_EQ(a->markStamp, n->markStamp);
    EXPECT_EQ(a->generation, n->generation);
    // Creation stamps are compared for equality, so the two arrays must be made right after each
    // other, as the caller does.
    EXPECT_EQ(a->createdAt, n->createdAt);
    EXPECT_EQ(a->objectType, n->objectType);
    EXPECT_EQ(a->defaultKind, n->defaultKind);
    EXPECT_EQ(a->inlineCellsInUse, n->inlineCellsInUse);
    // Compares raw bytes, so anything a former property left in the cells counts as a difference,
    // even in cells that are not in use.
    EXPECT_EQ(std::memcmp(a->inlineCells, n->inlineCells, sizeof(a->inlineCells)), 0) << "inline cells";
    EXPECT_EQ(a->count, n->count);
    EXPECT_EQ(a->arrayFlags, n->arrayFlags);
    EXPECT_EQ(a->owner, n->owner);
    EXPECT_EQ(a->visitStamp, n->visitStamp);
    EXPECT_EQ(a->length, n->length);
    EXPECT_EQ(a->capacity, n->capacity);
    ASSERT_GE(a->tableSlot, 0);
    EXPECT_EQ(GCObjectTable::Get(a->tableSlot), a);
    // Runs over the capacity and not the length: a new array has length 0, so going by the length
    // would check nothing.
    for (int32_t i = 0; i < a->capacity; ++i) EXPECT_TRUE(IsZeroBytes(a->items[i])) << "item " << i;
}

// Three ways an array can end: put down directly with Array_Discard, or freed with Free, whose
// argument says whether the property map is kept.
enum class Death { Discard, FreeKeepingMap, FreeDroppingMap };

// A named function that changes an array during its life. held is an array the test watches; a
// life that copies it into the array adds a reference which the death has to give back.
struct ArrayLife {
    const char* name;
    void (*live)(RefDynamicArrayOfRValue* array, RValue* held);
};

// Lives that change every kind of field an array has: its own fields, the collector's stamps and
// flags, and what the base object may own (a property map with inline and pool cells, a slot array,
// weak references, a prototype and class name).
const ArrayLife kArrayLives[] = {
    {"ItemsHeld",
     [](RefDynamicArrayOfRValue* a, RValue* held) {
         // The length is set directly, which is allowed as the array was made with room for 3.
         a->length = 3;
         RValue_Copy(&a->items[0], held);
         RValue_InitString(&a->items[1], "an item");
         a->items[2] = RValue_MakeReal(2.5);
     }},
    {"OwnedImmutableShared",
     [](RefDynamicArrayOfRValue* a, RValue*) {
         a->owner = kCaller;
         a->arrayFlags = kArrayFlagImmutable;
         // The count says 4 although nobody else holds the array. Neither death waits for the
         // count to fall, and the revived array must start at 1 again.
         a->count = 4;
         a->visitStamp = 9;
     }},
    {"CollectorStampsAndFlags",
     [](RefDynamicArrayOfRValue* a, RValue*) {
         a->flags |= kObjectFlagQueued | kObjectFlagDisposed;
         a->markStamp = 77;
         a->SetPrintStamp(5);
         a->generation = 3;
         a->createdAt += 11;
     }},
    {"PrototypeClassNameLinks",
     [](RefDynamicArrayOfRValue* a, RValue*) {
         PLObjectBase_SetPrototype(a, PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false));
         PLObjectBase_SetClassName(a, "Named");
         // Pointing the links at the array itself gives them a value other than null without
         // needing further objects.
         a->SetScopeLink(a);
         a->nextFree = a;
     }},
    {"PropertiesInInlineAndPoolCells",
     [](RefDynamicArrayOfRValue* a, RValue* held) {
         static NewSlotLayout layout;
         const int32_t ids[] = {Code_Variable_FindAllocSlot("array_life_a"),
                                Code_Variable_FindAllocSlot("array_life_b")};
         // An ASSERT inside this function leaves the function alone; the test carries on with what
         // the life did so far and is reported as failed.
         ASSERT_TRUE(layout.Prepare(ids, 2));
         RValue* cells[2] = {};
         a->AddNewSlots(layout, cells);
         // Confirms that the first property lives in the array's own cells. The third one, added
         // by name below, is meant for a pool cell, so both kinds of storage have to be cleaned
         // up.
         ASSERT_TRUE(a->IsInlineCell(cells[0]));
         RValue_Copy(cells[0], held);
         *cells[1] = RValue_MakeReal(7.0);
         RValue_InitString(a->FindOrAddSlot(Code_Variable_FindAllocSlot("array_life_c")), "pool cell");
     }},
    {"SlotArray",
     [](RefDynamicArrayOfRValue* a, RValue*) {
         // The slot array becomes the object's own and slotCount must match its size of 2. The
         // string in slot 1 adds a reference that has to be released with it.
         a->SetSlots(static_cast<RValue*>(MemoryManager_Alloc(2 * sizeof(RValue), __FILE__, __LINE__, true)));
         RValue_InitString(&a->Slots()[1], "in a slot");
         a->slotCount = 2;
     }},
    {"WeakReference",
     [](RefDynamicArrayOfRValue* a, RValue*) {
         auto* ref = new CWeakRef();
         // A weak reference needs both directions: it names the array, and the array lists it so
         // that the reference can be cleared when the array dies.
         ref->SetReference(a);
         WeakRef_Append(a, ref);
     }},
};

// A kept array taken back is indistinguishable from a new array made with as much room, whatever its
// life changed and however it died (put down directly, or freed by the collector's main-thread path
// with its map kept for reuse or dropped): every field, its registration, zero-byte items, and what it
// held released. Shutdown then frees what is kept.
TEST_F(ScriptArrayTest, RevivedArrayIsLikeANewOneWhateverItsLife) {
    // Three deaths times seven lives make 21 rounds, each with its own held array and its own kept
    // array.
    for (Death death : {Death::Discard, Death::FreeKeepingMap, Death::FreeDroppingMap}) {
        for (const ArrayLife& life : kArrayLives) {
            // Prints the death as a number: 0 is Discard, 1 is FreeKeepingMap and 2 is
            // FreeDroppingMap.
            SCOPED_TRACE(static_cast<int>(death));
            Array_FreeParked();
            RValue* held = LocalArray({1.0});
            RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(3);
            life.live(array, held);
            // Discard expects the weak references to be cleared already, so PreFree comes first.
            // Free is called without that step.
            if (death == Death::Discard) {
                array->PreFree(); // the weak references: their holder clears them before it lets go
                Array_Discard(array);
            } else {
                array->Free(death == Death::FreeKeepingMap);
            }
            // Checked before the array is taken back, so the release must have happened at its
            // death. For lives that never copied held, the count was 1 throughout.
            EXPECT_EQ(held->arr->count, 1) << life.name << ": what the dead array held is released";
            ASSERT_EQ(Array_ParkedCount(), 1) << life.name;

            RefDynamicArrayOfRValue* revived = Array_CreateWithCapacity(3);
            ASSERT_EQ(revived, array) << life.name;
            // Made after the kept array was handed out, so nothing is left to reuse and this one
            // is built from scratch. The other order would give the kept array the role of the new
            // one.
            RefDynamicArrayOfRValue* fresh = Array_CreateWithCapacity(3);
            ASSERT_NE(fresh, revived);
            ExpectSameFieldsAsNew(revived, fresh, life.name);
            delete fresh;
            delete revived;
        }
    }
    // Shutdown frees kept arrays with their blocks (a sanitizer run reports a leak or a double free).
    Array_Discard(Array_CreateWithCapacity(2));
    ASSERT_EQ(Array_ParkedCount(), 1);
    // Takes the way that shutdown uses instead of calling Array_FreeParked, to show that the kept
    // arrays are emptied there too.
    PLObjectBase_FreeReuseLists();
    EXPECT_EQ(Array_ParkedCount(), 0);
}

} // namespace
