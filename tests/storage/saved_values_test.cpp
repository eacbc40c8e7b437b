// Script values in saved data: their encoding in a buffer and reading it back.
#include "engine/storage/saved_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/storage/byte_buffer.h"

namespace {

// The buffer's used bytes.
std::vector<uint8_t> Bytes(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.usedSize}; }

// Appends the four bytes of n as they lie in memory, so expected data built here follows the
// host's byte order.
void PutS32(std::vector<uint8_t>& bytes, int32_t n) {
    uint8_t b[4];
    std::memcpy(b, &n, 4);
    bytes.insert(bytes.end(), b, b + 4);
}

void PutF64(std::vector<uint8_t>& bytes, double d) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    bytes.insert(bytes.end(), b, b + 8);
}

// A fixed buffer holding exactly these bytes, positioned at its start.
std::unique_ptr<IBuffer> BufferOf(const std::vector<uint8_t>& bytes) {
    // The size is exactly the byte count, so a length check against the rest of the data has no
    // spare capacity to count.
    auto buffer = std::make_unique<IBuffer>(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    std::memcpy(buffer->data, bytes.data(), bytes.size());
    // The memcpy goes straight to data and does not touch usedSize, so it is set by hand.
    buffer->usedSize = static_cast<int32_t>(bytes.size());
    return buffer;
}

// Builds an array value in which each function fills one slot in place, in list order; an empty
// list gives an empty array. The caller must Free the result.
RValue MakeArray(std::initializer_list<std::function<void(RValue*)>> items) {
    RValue value;
    value.arr = Array_Create();
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    value.arr->Grow(static_cast<int32_t>(items.size()));
    int32_t k = 0;
    for (const auto& fill : items) fill(&value.arr->items[k++]);
    return value;
}

// Compares whole encodings byte for byte, which a write and read round trip cannot do: a change
// made alike in writer and reader would pass there but fail here.
TEST(SavedValuesTest, EncodingsOfTheKinds) {
    struct Case {
        const char* name;
        std::function<RValue()> make;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> real;
    PutS32(real, 0);
    PutF64(real, 1.5);
    // 22 bytes: array kind 2 and length 2, then string kind 1 with 'a' and its terminating zero,
    // then array kind 2 and length 0. The string has no length field, and no padding follows it,
    // so the inner array's kind word starts at offset 14.
    std::vector<uint8_t> nested;
    PutS32(nested, 2);
    PutS32(nested, 2);
    PutS32(nested, 1);
    nested.push_back('a');
    nested.push_back(0);
    PutS32(nested, 2);
    PutS32(nested, 0);
    std::vector<uint8_t> noArray; // an array value without its array: an empty array, so reads stay in step
    PutS32(noArray, 2);
    PutS32(noArray, 0);
    // The kind word is the whole encoding; no payload follows.
    std::vector<uint8_t> undefined;
    PutS32(undefined, 5);
    std::vector<uint8_t> int32;
    PutS32(int32, 7);
    PutS32(int32, -9);
    const Case cases[] = {
        {"real 1.5", [] { return RValue_MakeReal(1.5); }, real},
        {"array of a string and an empty array",
         [] {
             return MakeArray({[](RValue* v) {
                                   // Gives the slot a known kind before RValue_SetString works on
                                   // it.
                                   v->kind = VALUE_UNDEFINED;
                                   RValue_SetString(v, "a");
                               },
                               [](RValue* v) { *v = MakeArray({}); }});
         },
         nested},
        {"array value without an array",
         [] {
             RValue v;
             v.arr = nullptr;
             v.flags = 0;
             v.kind = VALUE_ARRAY;
             return v;
         },
         noArray},
        {"undefined", [] { return RValue_MakeUndefined(); }, undefined},
        {"int32", [] { return RValue_MakeInt32(-9); }, int32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue value = c.make();
        IBuffer buffer(0, eBuffer_Grow, 1);
        RValue_WriteToBuffer(&value, &buffer);
        // EXPECT and not ASSERT, so that a mismatch still reaches Free and the remaining cases.
        EXPECT_EQ(Bytes(buffer), c.bytes);
        value.Free();
    }
}

// Writes three values back to back and reads them in the same order. A reader that took too many
// or too few bytes for one would spoil the next, and the final position check covers the last.
TEST(SavedValuesTest, ValuesReadBack) {
    RValue string = RValue_MakeUndefined();
    RValue_SetString(&string, "text");
    // 1LL << 40 does not fit in 32 bits, so a payload cut to an int32 would show.
    RValue nested = MakeArray({[](RValue* v) { *v = RValue_MakeReal(2); },
                               [](RValue* v) { *v = MakeArray({[](RValue* w) { *w = RValue_MakeInt64(1LL << 40); }}); }});
    RValue boolean = RValue_MakeReal(1);
    // A boolean keeps its number in the real field, so changing the kind of a real 1 is enough.
    boolean.kind = VALUE_BOOL;
    const RValue* values[] = {&string, &nested, &boolean};

    IBuffer buffer(0, eBuffer_Grow, 1);
    for (const RValue* v : values) RValue_WriteToBuffer(v, &buffer);
    // Writing leaves the position after the last value, so reading needs it moved back.
    buffer.Seek(eBuffer_SeekStart, 0);

    RValue read[3];
    for (RValue& r : read) RValue_ReadFromBuffer(&r, &buffer);
    EXPECT_STREQ(RValue_GetCString(&read[0]), "text");
    ASSERT_EQ(read[1].Kind(), VALUE_ARRAY);
    EXPECT_NE(read[1].arr, nested.arr); // a new array
    ASSERT_EQ(Array_GetLength(read[1].arr), 2);
    EXPECT_EQ(read[1].arr->items[0].real, 2);
    ASSERT_EQ(read[1].arr->items[1].Kind(), VALUE_ARRAY);
    EXPECT_EQ(read[1].arr->items[1].arr->items[0].i64, 1LL << 40);
    EXPECT_EQ(read[2].Kind(), VALUE_BOOL);
    EXPECT_EQ(read[2].real, 1);
    EXPECT_EQ(buffer.position, buffer.usedSize);
    // The read values have their own array, so they are freed apart from the originals.
    for (RValue& r : read) r.Free();
    string.Free();
    nested.Free();
}

// The kind is the word's low 24 bits: a word with high bits set still reads the fields written for its
// kind, so the values after it stay in step.
TEST(SavedValuesTest, AKindWordWithHighBitsReadsItsKindsFields) {
    RValue marked = RValue_MakeReal(6.25);
    // The real's kind word 0 becomes 0x01000000. Compared whole, it would match no real, its
    // 8-byte double would be left unread, and the next read would start at offset 4 instead of 12.
    marked.kind |= 0x01000000u;
    const RValue after = RValue_MakeInt32(77);
    IBuffer buffer(0, eBuffer_Grow, 1);
    RValue_WriteToBuffer(&marked, &buffer);
    RValue_WriteToBuffer(&after, &buffer);
    buffer.Seek(eBuffer_SeekStart, 0);
    RValue read[2];
    for (RValue& r : read) RValue_ReadFromBuffer(&r, &buffer);
    EXPECT_EQ(read[0].Kind(), VALUE_REAL);
    EXPECT_EQ(read[0].real, 6.25);
    EXPECT_EQ(read[1].Kind(), VALUE_INT32);
    EXPECT_EQ(read[1].i32, 77);
}

TEST(SavedValuesTest, AnObjectReadsBackWithoutItsObject) {
    RValue holder;
    RValue object = RValue_MakeObject(RValue_NewStruct(&holder));
    IBuffer buffer(0, eBuffer_Grow, 1);
    RValue_WriteToBuffer(&object, &buffer);
    // Just the kind word is written, with nothing to identify the struct, which is why the value
    // reads back with a null obj.
    EXPECT_EQ(buffer.usedSize, 4);
    buffer.Seek(eBuffer_SeekStart, 0);
    RValue read;
    RValue_ReadFromBuffer(&read, &buffer);
    EXPECT_EQ(read.Kind(), VALUE_OBJECT);
    EXPECT_EQ(read.obj, nullptr);
    holder.Free();
}

// Array lengths and nesting from damaged data never run without bound: an array holds at most as many
// items as the rest of the data has kind words.
TEST(SavedValuesTest, DamagedArraysReadOnlyWhatTheDataHolds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t length;
    };
    std::vector<uint8_t> huge, negative, deep;
    // After the kind and length, 12 bytes remain: room for three kind words, so the length of
    // 1000000000 is cut to 3. The first item, a real, then uses up all 12 bytes, leaving none for
    // the other two.
    PutS32(huge, 2);
    PutS32(huge, 1000000000);
    PutS32(huge, 0);
    PutF64(huge, 3);
    PutS32(negative, 2);
    PutS32(negative, -5);
    // Goes 50 levels past the limit, so it is the limit that ends the nesting and not the end of
    // the data.
    for (int k = 0; k < kSavedValueMaxNesting + 50; ++k) {
        PutS32(deep, 2);
        PutS32(deep, 1);
    }
    PutS32(deep, 5);
    const Case cases[] = {{"length past the data", huge, 3}, {"negative length", negative, 0}, {"deep nesting", deep, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = BufferOf(c.bytes);
        RValue read;
        RValue_ReadFromBuffer(&read, buffer.get());
        // ASSERT, because the checks below follow read.arr and its items.
        ASSERT_EQ(read.Kind(), VALUE_ARRAY);
        ASSERT_EQ(Array_GetLength(read.arr), c.length);
        if (std::string(c.name) == "length past the data") {
            EXPECT_EQ(read.arr->items[0].real, 3);
        }
        if (std::string(c.name) == "deep nesting") {
            // Follows the first item down, counting arrays that have one. The value found below
            // the last permitted level is undefined although the data holds another array there.
            int depth = 0;
            const RValue* v = &read;
            while (v->Kind() == VALUE_ARRAY && Array_GetLength(v->arr) > 0) {
                v = &v->arr->items[0];
                ++depth;
            }
            EXPECT_EQ(depth, kSavedValueMaxNesting);
            EXPECT_EQ(v->Kind(), VALUE_UNDEFINED);
        }
        read.Free();
    }
}

} // namespace
