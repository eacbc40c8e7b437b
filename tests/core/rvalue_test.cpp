/*
 * Checks the rules by which an RValue, made of a payload, flags and a kind word, takes hold of
 * what it refers to and lets it go. Strings and arrays are counted by reference, pointers are
 * deleted by the one value whose flags mark it as owner, and objects are not counted. Tests build
 * values with the small helpers, often keep one extra reference so that a count can still be read
 * after a release, then copy, overwrite or free the value. Heap totals are process-wide, so they
 * are compared with a snapshot taken in the same test. The last tests apply the same rules to
 * operand decoding and argument vectors.
 */
#include "engine/core/rvalue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"

namespace {

// Texts longer than the largest pool cell come from the heap in every build, so the memory manager's
// heap totals show when they are freed.
std::string LongText(char fill) { return std::string(1000, fill); }

// The new record starts with one reference, which belongs to the returned value, so the caller
// must free it. Flags are cleared here because RValue_InitString does not touch them.
RValue StringValue(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}

// Does not raise the count: the value takes over the reference that Array_Create gave the caller.
// Wrapping one array twice this way would release it twice; further holders must come from
// RValue_Copy or Assign.
RValue ArrayValue(RefDynamicArrayOfRValue* array) {
    RValue v;
    v.arr = array;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

// With kValueFlagOwned in the flags, freeing or overwriting the value deletes the object, so such
// a pointer must come from new. With the flag clear the value only borrows it.
RValue PtrValue(void* pointer, uint32_t flags) {
    RValue v;
    v.ptr = pointer;
    v.flags = flags;
    v.kind = VALUE_PTR;
    return v;
}

// Counts destructions of objects held by owned pointer values.
class CountedObject : public OwnedObject {
public:
    // The counter lives outside the object so that it can still be read after the deletion; it
    // must outlive every value that owns the object.
    explicit CountedObject(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedObject() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// Reads the first eight bytes of the value, so it relies on the payload lying at offset zero.
// Going through memcpy gives the exact bits whichever payload field was written last.
uint64_t PayloadBits(const RValue& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// ---------------------------------------------------------------------------------------------------
// Strings: one reference per value

TEST(RValueStringTest, CopiesShareOneRecordAndTheLastFreeFreesTheText) {
    const std::string text = LongText('s');
    const MemoryTotals before = MemoryManager_GetTotals();
    RValue values[4];
    RValue_InitString(&values[0], text.c_str());
    RefString* record = values[0].str;
    ASSERT_NE(record, nullptr);
    const MemoryTotals created = MemoryManager_GetTotals();
    // 1000 characters plus the terminator make at least 1001 bytes. It is a lower bound because
    // the allocation may also hold the record itself.
    ASSERT_GE(created.heapBytesInUse - before.heapBytesInUse, static_cast<int64_t>(text.size() + 1));

    // The first copy raises the count from 1 to 2, the last one from 3 to 4, while all four values
    // point at the same record.
    for (int i = 1; i < 4; ++i) {
        RValue_Copy(&values[i], &values[0]);
        EXPECT_EQ(values[i].str, record);
        EXPECT_EQ(record->count, i + 1);
    }
    EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, created.heapBytesInUse) << "copies allocate nothing";

    // Frees three of the four holders, so the count goes 3, 2, 1. The record may be read through
    // the local pointer for as long as values[3] holds it; after the final free below it is gone
    // and must not be touched.
    for (int i = 0; i < 3; ++i) {
        values[i].Free();
        EXPECT_EQ(values[i].str, nullptr);
        EXPECT_EQ(values[i].Kind(), VALUE_STRING) << "free never changes the kind";
        EXPECT_EQ(record->count, 3 - i);
        EXPECT_STREQ(record->text, text.c_str());
        EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, created.heapBytesInUse);
    }
    values[3].Free();
    EXPECT_EQ(MemoryManager_GetTotals().heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(MemoryManager_GetTotals().heapBlocks, before.heapBlocks);
}

TEST(RValueStringTest, NullRecordCopiesWithoutCounting) {
    RValue v;
    v.str = nullptr;
    // A flag other than zero makes it visible that the copy carries the flags over even when there
    // is no record to count.
    v.flags = kValueFlagEnumerable;
    v.kind = VALUE_STRING;
    RValue copy;
    RValue_Copy(&copy, &v);
    EXPECT_EQ(copy.Kind(), VALUE_STRING);
    EXPECT_EQ(copy.str, nullptr);
    EXPECT_EQ(copy.flags, kValueFlagEnumerable);
    EXPECT_EQ(RValue_GetCString(&copy), nullptr);
    copy.Free();
    v.Free();
    EXPECT_EQ(v.str, nullptr);
}

TEST(RValueStringTest, AssignMovesOneReferenceFromOldToNewRecord) {
    RValue a = StringValue("old");
    RValue b = StringValue("new");
    RefString* oldRecord = a.str;
    RefString* newRecord = b.str;
    ++oldRecord->count; // a second holder keeps the old record alive for inspection

    // The new record goes from 1 to 2 and the old one from 2 to 1. Without the extra reference
    // taken above, the old record would be freed here and its count could not be checked.
    a.Assign(b);
    EXPECT_EQ(a.str, newRecord);
    EXPECT_EQ(newRecord->count, 2);
    EXPECT_EQ(oldRecord->count, 1);

    // Assigning a value that shares the record already held changes nothing.
    a.Assign(b);
    EXPECT_EQ(newRecord->count, 2);

    // Gives back the reference added by hand; the two values then release the two references to
    // the new record.
    oldRecord->Unref();
    a.Free();
    b.Free();
}

TEST(RValueStringTest, StringSettersReleaseTheOldContentsOnce) {
    // Wrapping the calls in std::function lets a free function and a member function run through
    // the same checks.
    struct Setter {
        const char* name;
        std::function<void(RValue*, const char*)> set;
    };
    const Setter setters[] = {
        {"RValue_SetString", [](RValue* v, const char* t) { RValue_SetString(v, t); }},
        {"AssignString", [](RValue* v, const char* t) { v->AssignString(t); }},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        RValue v = StringValue("before");
        v.flags = kValueFlagWritable;
        RefString* old = v.str;
        // Raises the count to 2, so one release leaves 1. A setter that forgot to release would
        // leave 2, and one that released twice would leave no record to look at.
        ++old->count;
        s.set(&v, "after");
        EXPECT_EQ(old->count, 1);
        EXPECT_EQ(v.Kind(), VALUE_STRING);
        EXPECT_EQ(v.flags, 0u) << "freed to undefined first";
        ASSERT_NE(v.str, nullptr);
        EXPECT_NE(v.str, old);
        EXPECT_EQ(v.str->count, 1);
        EXPECT_EQ(v.str->length, 5);
        EXPECT_STREQ(RValue_GetCString(&v), "after");
        old->Unref();
        v.Free();
    }
}

TEST(RValueStringTest, SetStringAcceptsTheValuesOwnText) {
    // The text handed in belongs to the record being replaced; it must be copied before it goes.
    RValue v = StringValue(LongText('t').c_str());
    // The argument points into the record that the call replaces. The result must be the text of
    // the new record, which is why it is compared with a fresh read of the value and not with the
    // pointer passed in.
    const char* result = RValue_SetString(&v, RValue_GetCString(&v));
    EXPECT_EQ(result, RValue_GetCString(&v));
    EXPECT_EQ(std::string(RValue_GetCString(&v)), LongText('t'));

    v.AssignString(RValue_GetCString(&v));
    EXPECT_EQ(std::string(RValue_GetCString(&v)), LongText('t'));
    v.Free();
}

TEST(RValueStringTest, NullTextMakesAStringWithAbsentText) {
    RValue v;
    // RValue_SetString frees the old contents first, so the value needs a valid kind before the
    // call; leftover bits could otherwise be taken for a record to release.
    RValue_SetUndefinedRaw(&v);
    EXPECT_EQ(RValue_SetString(&v, nullptr), nullptr);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetCString(&v), nullptr);
    // Both forms of an absent text are accepted: no record at all, or a record whose text is null.
    // In the second form the length must be 0.
    if (v.str) {
        EXPECT_EQ(v.str->length, 0);
    }
    v.Free();
}

TEST(RValueStringTest, InitStringLeavesFlagsAlone) {
    RValue v;
    v.flags = kValueFlagEnumerable | kValueFlagWritable;
    // The kind is not set beforehand, as this call fills a value that holds nothing yet. The
    // setters differ from it: they release the old contents and reset the flags to 0.
    RValue_InitString(&v, "cell");
    EXPECT_EQ(v.flags, kValueFlagEnumerable | kValueFlagWritable);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&v), "cell");
    EXPECT_EQ(v.str->count, 1);
    v.Free();
}

TEST(RValueStringTest, StringFromRecordSharesTheHoldersText) {
    RefString* held = RefString::Create("caption");
    RValue v = StringValue("other");
    // Releases "other" and shares the held record instead of copying its text, so the count goes
    // from 1 to 2 and falls back to 1 when the value is freed.
    RValue_SetStringFromRecord(&v, held);
    EXPECT_STREQ(RValue_GetCString(&v), "caption");
    EXPECT_EQ(v.str->length, 7);
    EXPECT_EQ(held->count, 2);

    v.Free();
    EXPECT_EQ(held->count, 1);
    EXPECT_STREQ(held->text, "caption") << "releasing the value never frees the holder's text";

    // The value may itself be the record's other holder.
    RValue w;
    RValue_SetUndefinedRaw(&w);
    RValue_SetStringFromRecord(&w, held);
    held->Unref(); // w is now the only holder
    // The count is 1 and the value being overwritten is its holder. The new reference must be
    // taken before the old one is released: 1, 2, 1. In the opposite order the count would reach 0
    // and the record would be freed before it could be taken again.
    RValue_SetStringFromRecord(&w, w.str);
    EXPECT_STREQ(RValue_GetCString(&w), "caption");
    EXPECT_EQ(w.str->count, 1);
    w.Free();
}

// ---------------------------------------------------------------------------------------------------
// Copy by kind

TEST(RValueCopyTest, KindsWithoutPayloadCopyKindAndFlagsOnly) {
    // The value 99 stands for a kind that the copy does not know; it is treated like the listed
    // kinds, with no payload written.
    const uint32_t kinds[] = {VALUE_VEC3, VALUE_VEC4, VALUE_MATRIX, VALUE_ACCESSOR, VALUE_NULL, VALUE_UNSET, 99};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        RValue source;
        source.i64 = 0x1122334455667788;
        // The owned flag is carried over for these kinds, unlike the copy of a pointer value,
        // which drops it.
        source.flags = kValueFlagConfigurable | kValueFlagOwned;
        source.kind = kind;
        RValue destination;
        // A pattern different from the source payload shows that the copy left these eight bytes
        // as they were. A reader of such a value must therefore not rely on its payload.
        destination.i64 = static_cast<int64_t>(0xA5A5A5A5A5A5A5A5ull);
        destination.flags = 0;
        destination.kind = VALUE_REAL;
        RValue_Copy(&destination, &source);
        EXPECT_EQ(destination.kind, kind);
        EXPECT_EQ(destination.flags, source.flags);
        EXPECT_EQ(PayloadBits(destination), 0xA5A5A5A5A5A5A5A5ull);
    }
}

TEST(RValueCopyTest, PlainKindsCopyTheirPayload) {
    struct Case {
        uint32_t kind;
        uint64_t payload;
        uint64_t expected;
    };
    // A bool is stored as a double, so true has the bits of 1.0, 0x3FF0000000000000. The int64
    // case sets both the top and the lowest bit, a number that a double cannot hold exactly, so a
    // copy made through a double would lose the low bit.
    const Case cases[] = {
        {VALUE_REAL, 0x400921FB54442D18ull, 0x400921FB54442D18ull},
        {VALUE_UNDEFINED, 0, 0},
        {VALUE_INT64, 0x8000000000000001ull, 0x8000000000000001ull},
        {VALUE_BOOL, 0x3FF0000000000000ull, 0x3FF0000000000000ull},
        // int32 and iterator are 4-byte words; the rest of the payload is not part of the value.
        {VALUE_INT32, 0xFFFFFFFF80000000ull, 0x0000000080000000ull},
        {VALUE_ITERATOR, 0x12345678DEADBEEFull, 0x00000000DEADBEEFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RValue source;
        // Writes the raw bits, so that one table can serve kinds that keep their payload in
        // different fields.
        std::memcpy(&source, &c.payload, sizeof(c.payload));
        source.flags = kValueFlagEnumerable | kValueFlagWritable;
        source.kind = c.kind;
        RValue destination;
        RValue_Copy(&destination, &source);
        EXPECT_EQ(destination.kind, c.kind);
        EXPECT_EQ(destination.flags, source.flags);
        // The destination was never filled, so for the two 4-byte kinds its upper half has no
        // defined content and is masked off. For int32 the source 0xFFFFFFFF80000000 must give
        // 0x80000000 in the low half.
        EXPECT_EQ(PayloadBits(destination) & (c.kind == VALUE_INT32 || c.kind == VALUE_ITERATOR ? 0xFFFFFFFFu : ~0ull),
                  c.expected);
    }
}

TEST(RValueCopyTest, KindCopiesTheWholeKindWord) {
    // Data-structure cells mark values in the top bits of the kind word; a copy keeps the word.
    RValue source;
    source.real = 2.5;
    source.flags = 0;
    // The copy has to ignore the top bit when it chooses what to do, yet write the word with the
    // bit in place. If the bit took part in the choice, the kind would count as unknown and 2.5
    // would not be copied.
    source.kind = VALUE_REAL | 0x80000000u;
    RValue destination;
    RValue_Copy(&destination, &source);
    EXPECT_EQ(destination.kind, source.kind);
    EXPECT_EQ(destination.real, 2.5);
}

// ---------------------------------------------------------------------------------------------------
// Pointer values

TEST(RValuePointerTest, CopyNeverOwnsAndTheOwnerDeletesOnce) {
    int destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    // From here on the value is responsible for deleting the object; no other line of the test may
    // delete it.
    RValue owner = PtrValue(object, kValueFlagOwned | kValueFlagEnumerable);

    RValue copy;
    RValue_Copy(&copy, &owner);
    EXPECT_EQ(copy.ptr, object);
    EXPECT_EQ(copy.flags, kValueFlagEnumerable) << "the owned bit is not copied";

    RValue assigned;
    // Assign releases what the target holds before it writes, so the target must start as a valid
    // value, whereas RValue_Copy above writes into a fresh one.
    RValue_SetUndefinedRaw(&assigned);
    assigned.Assign(owner);
    EXPECT_EQ(assigned.flags & kValueFlagOwned, 0u);

    // Neither value has the owned flag, so freeing both leaves the object alive for its owner. Had
    // the flag been copied, the object would be deleted three times.
    copy.Free();
    assigned.Free();
    EXPECT_EQ(destroyed, 0);

    owner.Assign(owner); // self-assignment must not delete
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(owner.flags & kValueFlagOwned, kValueFlagOwned);

    owner.Free();
    EXPECT_EQ(destroyed, 1);
}

TEST(RValuePointerTest, OverwritingAnOwnedPointerDeletesItOnce) {
    struct Overwrite {
        const char* name;
        std::function<void(RValue*)> apply;
    };
    const Overwrite overwrites[] = {
        {"Assign real",
         [](RValue* v) {
             RValue r;
             r.real = 1;
             r.flags = 0;
             r.kind = VALUE_REAL;
             v->Assign(r);
         }},
        {"AssignString", [](RValue* v) { v->AssignString("x"); }},
        {"SetReal", [](RValue* v) { RValue_SetReal(v, 3); }},
        {"FreeToUndefined", [](RValue* v) { RValue_FreeToUndefined(v); }},
    };
    for (const Overwrite& o : overwrites) {
        SCOPED_TRACE(o.name);
        int destroyed = 0;
        // The value is the sole owner, so once the overwrite has run, the object is gone and only
        // the counter may be read.
        RValue v = PtrValue(new CountedObject(&destroyed), kValueFlagOwned);
        o.apply(&v);
        EXPECT_EQ(destroyed, 1);
        // Frees whatever the overwrite left in the value. The count staying at 1 shows that the
        // value no longer refers to the deleted object.
        v.Free();
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(RValuePointerTest, FreeingAnUnownedPointerLeavesTheObject) {
    int destroyed = 0;
    // The object lives on the stack, so a delete by the value would be an error; the flags passed
    // below have to stay 0.
    CountedObject object(&destroyed);
    RValue v = PtrValue(&object, 0);
    v.Free();
    // Owning a null pointer is allowed, and freeing such a value deletes nothing.
    RValue nullOwned = PtrValue(nullptr, kValueFlagOwned);
    nullOwned.Free();
    EXPECT_EQ(destroyed, 0);
    // Freeing a borrowed pointer leaves the field as it was, whereas freeing a string sets its
    // record pointer to null.
    EXPECT_EQ(v.ptr, &object);
}

// ---------------------------------------------------------------------------------------------------
// Self-assignment

TEST(RValueAssignTest, SelfAssignmentChangesNothing) {
    RefDynamicArrayOfRValue* array = Array_Create();
    RValue values[] = {StringValue("self"), ArrayValue(array), StringValue(nullptr)};
    values[2].str->Unref();
    values[2].str = nullptr; // a string value with a null record
    RValue real;
    real.real = -0.5;
    real.flags = kValueFlagEnumerable;
    real.kind = VALUE_REAL;

    RefString* record = values[0].str;
    // The record has a single reference, so an assignment that released first would free the text
    // it is about to take. The same order matters for the array below.
    values[0].Assign(values[0]);
    EXPECT_EQ(values[0].str, record);
    EXPECT_EQ(record->count, 1);
    EXPECT_STREQ(record->text, "self");

    values[1].Assign(values[1]);
    EXPECT_EQ(values[1].arr, array);
    EXPECT_EQ(array->count, 1);

    values[2].Assign(values[2]);
    EXPECT_EQ(values[2].str, nullptr);

    const RValue before = real;
    real.Assign(real);
    // The payload, the flags and the kind word fill the 16 bytes of a value, so a bytewise
    // comparison covers all of it.
    EXPECT_EQ(std::memcmp(&before, &real, sizeof(RValue)), 0);

    for (RValue& v : values) v.Free();
}

// ---------------------------------------------------------------------------------------------------
// Arrays

class RValueArrayTest : public ::testing::Test {
protected:
    // The current array owner is process-wide state. It is saved before and put back after each
    // test, so that an owner set in one test does not reach the next.
    void SetUp() override { m_savedOwner = Array_GetCurrentOwner(); }
    void TearDown() override { Array_SetCurrentOwner(m_savedOwner); }

    int64_t m_savedOwner = 0;
};

TEST_F(RValueArrayTest, AssigningTheArrayAlreadyHeldKeepsItsCount) {
    RefDynamicArrayOfRValue* array = Array_Create();
    array->Grow(2);
    // Growing to 2 makes index 1 valid. The number stored there serves as a probe: it can be read
    // back later only if the elements were left in place.
    RValue_SetReal(Array_GetItem(array, 1), 42);
    RValue a = ArrayValue(array);
    RValue b;
    RValue_Copy(&b, &a);
    ASSERT_EQ(array->count, 2);

    // Both values hold the same array, so taking one reference and dropping one must leave 2. The
    // other direction is checked as well, since either value may be the target.
    a.Assign(b);
    EXPECT_EQ(a.arr, array);
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(Array_GetLength(array), 2);
    EXPECT_EQ(Array_GetItem(array, 1)->real, 42);

    b.Assign(a);
    EXPECT_EQ(array->count, 2);

    a.Free();
    b.Free();
    // Reading the array at count 0 is allowed because releasing only lowers the count. A string
    // record behaves differently: its last release frees it.
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(Array_GetItem(array, 1)->real, 42) << "releasing the last reference never frees the array";
}

TEST_F(RValueArrayTest, ArrayCopyTakesAReferenceAndClaimsTheArray) {
    Array_SetCurrentOwner(0x1234);
    RefDynamicArrayOfRValue* array = Array_Create();
    RValue a = ArrayValue(array);
    RValue b;
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.arr, array);
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(array->owner, 0x1234);
    b.Free();
    EXPECT_EQ(array->count, 1);
    a.Free();
}

TEST_F(RValueArrayTest, OverwritingAnArrayReleasesItOnce) {
    struct Overwrite {
        const char* name;
        std::function<void(RValue*)> apply;
    };
    const Overwrite overwrites[] = {
        {"AssignString", [](RValue* v) { v->AssignString("text"); }},
        {"RValue_SetString", [](RValue* v) { RValue_SetString(v, "text"); }},
        {"Assign string value",
         [](RValue* v) {
             // The local value gives up its own reference after the assignment, so v is left as
             // the sole holder of the text and frees it at the end of the loop.
             RValue s = StringValue("text");
             v->Assign(s);
             s.Free();
         }},
        {"Assign other array",
         [](RValue* v) {
             // The second array starts at 1, rises to 2 in the assignment and falls back to 1
             // here, leaving v as its holder.
             RValue other = ArrayValue(Array_Create());
             v->Assign(other);
             other.Free();
         }},
        {"SetReal", [](RValue* v) { RValue_SetReal(v, 1); }},
        {"SetBool", [](RValue* v) { RValue_SetBool(v, true); }},
        {"SetInt32", [](RValue* v) { RValue_SetInt32(v, 1); }},
        {"SetInt64", [](RValue* v) { RValue_SetInt64(v, 1); }},
        {"SetObject", [](RValue* v) { RValue_SetObject(v, nullptr); }},
        {"SetStringFromRecord",
         [](RValue* v) {
             // The record is created with one reference and gains a second in the call; dropping
             // the first leaves it to v.
             RefString* r = RefString::Create("held");
             RValue_SetStringFromRecord(v, r);
             r->Unref();
         }},
    };
    for (const Overwrite& o : overwrites) {
        SCOPED_TRACE(o.name);
        RefDynamicArrayOfRValue* array = Array_Create();
        // The keeper takes over the reference from Array_Create and the copy adds the second. Each
        // overwrite must then bring the count from 2 to 1: 2 would mean a lost release, 0 a double
        // one.
        RValue keeper = ArrayValue(array);
        RValue v;
        RValue_Copy(&v, &keeper);
        ASSERT_EQ(array->count, 2);
        o.apply(&v);
        EXPECT_EQ(array->count, 1);
        // Comparing the kind alone is not enough, because one of the cases leaves another array in
        // v.
        EXPECT_FALSE(v.Kind() == VALUE_ARRAY && v.arr == array);
        v.Free();
        keeper.Free();
    }
}

TEST_F(RValueArrayTest, NullArrayCopiesWithoutCounting) {
    RValue a = ArrayValue(nullptr);
    RValue b;
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.Kind(), VALUE_ARRAY);
    EXPECT_EQ(b.arr, nullptr);
    RValue c = StringValue("x");
    // The string is released although there is nothing to take in its place; a null array is
    // stored with its kind and no count is touched.
    c.Assign(a);
    EXPECT_EQ(c.Kind(), VALUE_ARRAY);
    EXPECT_EQ(c.arr, nullptr);
    a.Free();
    b.Free();
    c.Free();
}

// ---------------------------------------------------------------------------------------------------
// Plain setters

TEST(RValueSetterTest, SettersReleaseTheOldContentsAndWriteTheNewValue) {
    struct Setter {
        const char* name;
        std::function<void(RValue*)> set;
        uint32_t kind;
        uint64_t payload; // compared on the low 4 bytes for int32
    };
    // The expected payloads are raw bits: 1.5 is 0x3FF8000000000000 as a double, true is the
    // double 1.0, and -2 as a 32-bit word is 0xFFFFFFFE. INT64_MIN has just its top bit set.
    const Setter setters[] = {
        {"SetReal", [](RValue* v) { RValue_SetReal(v, 1.5); }, VALUE_REAL, 0x3FF8000000000000ull},
        {"SetBool true", [](RValue* v) { RValue_SetBool(v, true); }, VALUE_BOOL, 0x3FF0000000000000ull},
        {"SetBool false", [](RValue* v) { RValue_SetBool(v, false); }, VALUE_BOOL, 0},
        {"SetInt32", [](RValue* v) { RValue_SetInt32(v, -2); }, VALUE_INT32, 0xFFFFFFFEull},
        {"SetInt64", [](RValue* v) { RValue_SetInt64(v, INT64_MIN); }, VALUE_INT64, 0x8000000000000000ull},
        {"SetObject null", [](RValue* v) { RValue_SetObject(v, nullptr); }, VALUE_OBJECT, 0},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        RValue v = StringValue("old");
        // Three flags are set beforehand so that the later comparison with 0 proves that the
        // setter cleared them.
        v.flags = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
        RefString* old = v.str;
        ++old->count;
        s.set(&v);
        EXPECT_EQ(old->count, 1);
        EXPECT_EQ(v.kind, s.kind);
        EXPECT_EQ(v.flags, 0u);
        // An int32 fills the low four bytes and says nothing about the rest, so the upper half is
        // left out of the comparison.
        const uint64_t mask = s.kind == VALUE_INT32 ? 0xFFFFFFFFull : ~0ull;
        EXPECT_EQ(PayloadBits(v) & mask, s.payload);
        old->Unref();
        v.Free();
    }
}

TEST(RValueSetterTest, SetUnsetWritesTheCanonicalForm) {
    RValue v;
    // Filling every byte shows that each field is written. It also means that the function may not
    // release the old contents, because the kind and pointer found there are meaningless.
    std::memset(&v, 0xCD, sizeof(v));
    EXPECT_EQ(RValue_SetUnset(&v), &v);
    EXPECT_EQ(PayloadBits(v), 0u);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_UNSET));
}

// ---------------------------------------------------------------------------------------------------
// Objects

class RValueObjectTest : public ::testing::Test {
protected:
    // The instance variable count is process-wide and decides how many slots a new struct gets, so
    // it is restored after each test.
    void SetUp() override { m_savedCount = Object_GetInstanceVariableCount(); }
    void TearDown() override { Object_SetInstanceVariableCount(m_savedCount); }

    int32_t m_savedCount = 0;
};

TEST_F(RValueObjectTest, NewStructMakesAPlainObjectValue) {
    Object_SetInstanceVariableCount(3);
    RValue v;
    // Set bits in the flags show that creating the struct clears them.
    v.flags = 0xFF;
    PLObjectBase* object = RValue_NewStruct(&v);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(v.Kind(), VALUE_OBJECT);
    EXPECT_EQ(v.obj, object);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(object->objectType, OBJECT_TYPE_PLAIN);
    EXPECT_EQ(object->slotCount, 3);
    EXPECT_EQ(object->defaultKind, static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_STREQ(RValue_KindName(&v), "struct");

    // Copies and frees count nothing: the collector owns the object.
    RValue copy;
    RValue_Copy(&copy, &v);
    EXPECT_EQ(copy.obj, object);
    copy.Free();
    v.Free();
    EXPECT_EQ(v.obj, object);
}

TEST_F(RValueObjectTest, KindNameTellsMethodsFromStructs) {
    struct Case {
        PLObjectBase* object;
        const char* expected;
    };
    // The method type alone gives "method". Everything else held as an object gives "struct",
    // including an array stored under the object kind and a null object, so the name lookup has to
    // test for null before it reads the type.
    const Case cases[] = {
        {PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_METHOD, false), "method"},
        {PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false), "struct"},
        {PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_WEAKREF, false), "struct"},
        {Array_Create(), "struct"},
        {nullptr, "struct"},
    };
    for (const Case& c : cases) {
        RValue v;
        // RValue_SetObject releases the old contents, so the value must hold a valid kind first.
        RValue_SetUndefinedRaw(&v);
        RValue_SetObject(&v, c.object);
        EXPECT_EQ(v.obj, c.object);
        EXPECT_STREQ(RValue_KindName(&v), c.expected);
    }
    // The stand-ins of the first three kinds are this test's to delete (a collection would not delete
    // the weak-reference one: only real weak references of that type are freed by it).
    for (int k = 0; k < 3; ++k) delete cases[k].object;
}

// ---------------------------------------------------------------------------------------------------
// Reading

TEST(RValueReadTest, KindNames) {
    struct Case {
        uint32_t kind;
        const char* expected;
    };
    // The unset kind, the number 15 and 0x1000 all end in the fallback name "unknown". Scripts can
    // see these names, so the spelling counts, as with "vec44" for the matrix kind.
    const Case cases[] = {
        {VALUE_REAL, "number"},       {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
        {VALUE_PTR, "ptr"},           {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
        {VALUE_INT32, "int32"},       {VALUE_VEC4, "vec4"},     {VALUE_MATRIX, "vec44"},
        {VALUE_INT64, "int64"},       {VALUE_ACCESSOR, "accessor"}, {VALUE_NULL, "null"},
        {VALUE_BOOL, "bool"},         {VALUE_ITERATOR, "iterator"}, {VALUE_UNSET, "unknown"},
        {15, "unknown"},              {0x1000, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RValue v;
        // With a zero payload the string, array and pointer cases hold null, so the name must come
        // from the kind word alone.
        v.i64 = 0;
        v.flags = 0;
        v.kind = c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.expected);
    }
}

TEST(RValueReadTest, GetCStringOnlyReadsStringValues) {
    RValue text = StringValue("abc");
    RValue nullText = StringValue(nullptr);
    // Differs from nullText in having no record at all; both must read as a null text.
    RValue nullRecord;
    nullRecord.str = nullptr;
    nullRecord.flags = 0;
    nullRecord.kind = VALUE_STRING;
    RValue real;
    real.real = 1;
    real.flags = 0;
    real.kind = VALUE_REAL;
    // The pointer leads to real characters, yet the result must be null because the kind is not a
    // string. The flags are 0, so the literal is never deleted.
    RValue pointer = PtrValue(const_cast<char*>("abc"), 0);

    EXPECT_STREQ(RValue_GetCString(&text), "abc");
    EXPECT_EQ(RValue_GetCString(&nullText), nullptr);
    EXPECT_EQ(RValue_GetCString(&nullRecord), nullptr);
    EXPECT_EQ(RValue_GetCString(&real), nullptr);
    EXPECT_EQ(RValue_GetCString(&pointer), nullptr);
    text.Free();
    nullText.Free();
}

// ---------------------------------------------------------------------------------------------------
// Operand decoding

TEST(RValueOperandTest, DecodesEachTypeCode) {
    RefString* record = RefString::Create("operand");
    RValue whole;
    whole.i64 = 0x0102030405060708;
    whole.flags = kValueFlagWritable;
    whole.kind = VALUE_INT64;

    // The consumed size is how far the returned pointer must move past the start, and the written
    // flag tells whether the code changes the value at all.
    struct Case {
        int type;
        std::vector<uint8_t> data;
        size_t consumed;
        bool written;
        uint32_t kind;
        uint64_t payload;
    };
    // Copies the object representation, so the operand bytes are in the byte order of the machine
    // running the test.
    auto bytesOf = [](const auto& x) {
        std::vector<uint8_t> out(sizeof(x));
        std::memcpy(out.data(), &x, sizeof(x));
        return out;
    };
    auto bits = [](double d) {
        uint64_t b;
        std::memcpy(&b, &d, sizeof(b));
        return b;
    };
    // Codes 0 to 3 all end as a real, whatever the width of the operand: the int32 -9 becomes -9.0
    // and the int64 1 << 40 becomes 1099511627776.0. Code 4 turns an int32 into a bool stored as a
    // double. Code 9 reads no data but still writes undefined, while 7, 8, 10 and -1 consume
    // nothing and leave the value alone.
    const Case cases[] = {
        {0, bytesOf(2.25), 8, true, VALUE_REAL, bits(2.25)},
        {1, bytesOf(-1.5f), 4, true, VALUE_REAL, bits(-1.5)},
        {2, bytesOf(int32_t{7}), 4, true, VALUE_REAL, bits(7.0)},
        {2, bytesOf(int32_t{-9}), 4, true, VALUE_REAL, bits(-9.0)},
        {3, bytesOf(int64_t{1} << 40), 8, true, VALUE_REAL, bits(1099511627776.0)},
        {4, bytesOf(int32_t{1}), 4, true, VALUE_BOOL, bits(1.0)},
        {4, bytesOf(int32_t{0}), 4, true, VALUE_BOOL, bits(0.0)},
        {5, bytesOf(whole), 16, true, VALUE_INT64, 0x0102030405060708ull},
        // The string record pointer is pointer-sized.
        {6, bytesOf(record), sizeof(RefString*), true, VALUE_STRING, reinterpret_cast<uintptr_t>(record)},
        {7, {}, 0, false, 0, 0},
        {8, {}, 0, false, 0, 0},
        {9, {}, 0, true, VALUE_UNDEFINED, 0},
        {10, {}, 0, false, 0, 0},
        {-1, {}, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One byte of offset: operand data is not aligned.
        std::vector<uint8_t> buffer(1 + c.data.size() + 8, 0xEE);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.data.empty()) std::memcpy(buffer.data() + 1, c.data.data(), c.data.size());
        const uint8_t* start = buffer.data() + 1;

        // This value is not freed at the end of the pass: a string operand borrows the record
        // without counting, so a free would take away the reference that the test itself holds.
        RValue v;
        v.i64 = static_cast<int64_t>(0xA5A5A5A5A5A5A5A5ull);
        v.flags = kValueFlagEnumerable;
        v.kind = VALUE_NULL;
        const uint8_t* end = RValue_InitFromOperand(&v, c.type, start);
        EXPECT_EQ(static_cast<size_t>(end - start), c.consumed);
        if (!c.written) {
            EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_NULL));
            EXPECT_EQ(PayloadBits(v), 0xA5A5A5A5A5A5A5A5ull);
            continue;
        }
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(PayloadBits(v), c.payload);
        // Code 5 copies a whole 16-byte value with its flags. The other codes write payload and
        // kind, so the flags set above must survive.
        EXPECT_EQ(v.flags, c.type == 5 ? kValueFlagWritable : kValueFlagEnumerable)
            << "only a whole value brings its own flags";
    }
    EXPECT_EQ(record->count, 1) << "a string operand takes no reference";
    record->Unref();
}

// ---------------------------------------------------------------------------------------------------
// Argument vectors

TEST(ArgVectorTest, PassedValuesAreCopiedAndMissingOnesUndefined) {
    struct Case {
        int32_t passed;
        int32_t declared;
        int32_t count;
    };
    // The resulting count is the larger of the first two numbers. With 1 passed and 3 declared,
    // one copy is followed by two undefined values; with 3 passed and 1 declared, the extra
    // arguments are kept.
    const Case cases[] = {{1, 3, 3}, {3, 1, 3}, {2, 2, 2}, {0, 2, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passed << " passed, " << c.declared << " declared");
        // The vector gets its full size before any address is taken, because growing it later
        // would move the values and leave the collected pointers dangling.
        std::vector<RValue> passed(static_cast<size_t>(c.passed));
        std::vector<RValue*> pointers;
        for (int32_t i = 0; i < c.passed; ++i) {
            passed[i] = StringValue(std::to_string(i).c_str());
            pointers.push_back(&passed[i]);
        }

        ArgVector args;
        EXPECT_EQ(args.Init(c.passed, c.declared, pointers.data()), &args);
        ASSERT_EQ(args.count, c.count);
        // One block: the pointers, then the values they point to, in argument order.
        const auto* values = reinterpret_cast<RValue*>(args.pointers + args.count);
        for (int32_t i = 0; i < args.count; ++i) {
            ASSERT_EQ(args.pointers[i], &values[i]);
            if (i < c.passed) {
                // The copy shares the record of the caller's string, which brings its count to 2;
                // freeing the vector must bring it back to 1.
                EXPECT_EQ(args.pointers[i]->str, passed[i].str);
                EXPECT_EQ(passed[i].str->count, 2);
            } else {
                EXPECT_EQ(args.pointers[i]->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
                EXPECT_EQ(args.pointers[i]->flags, 0u);
                EXPECT_EQ(PayloadBits(*args.pointers[i]), 0u);
            }
        }

        args.Free();
        EXPECT_EQ(args.count, 0);
        for (RValue& v : passed) {
            EXPECT_EQ(v.str->count, 1);
            v.Free();
        }
    }
}

TEST(ArgVectorTest, FreeReleasesValuesTheScriptChanged) {
    RValue passed = StringValue("arg");
    RValue* pointers[] = {&passed};
    ArgVector args;
    args.Init(1, 2, pointers);
    // The script overwrites its own copies; Free releases what they hold then.
    args.pointers[0]->AssignString(LongText('a').c_str());
    // Taken with the first text in use and before the second exists. The first text takes at least
    // 1001 bytes, so freeing both brings the total more than 1000 below this snapshot. If the
    // second text were left behind, it would make up for the first and the check would fail.
    const MemoryTotals withText = MemoryManager_GetTotals();
    args.pointers[1]->AssignString(LongText('b').c_str());
    // Overwriting the copy dropped its reference to the caller's record, while the caller's own
    // value still holds "arg".
    EXPECT_EQ(passed.str->count, 1);
    args.Free();
    EXPECT_LT(MemoryManager_GetTotals().heapBytesInUse, withText.heapBytesInUse - 1000);
    passed.Free();
}

} // namespace
