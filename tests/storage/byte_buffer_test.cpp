// IBuffer: alignment, typed reads and writes of every data type in every kind, f16, wrap and grow
// behaviour, region copies, fill, digests, Base64, compression, and the bounds that no argument may
// overflow.
#include "engine/storage/byte_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/storage/half_float.h"
#include "tests/core/value_text_support.h"
#include "tests/support/recording_console.h"

namespace {

using valuetext::Owned;

// Drives byte buffers through typed access and region operations, and compares exact bytes,
// positions and return codes. Script values are made by small helpers, stored by Write or Poke,
// fetched by Read or Peek and turned into text, so that one comparison checks both kind and value.
// Write and Read go through the buffer's position, so a test seeks before it reads back, while
// Peek and Poke take an offset. Bytes placed straight into the data leave the used size alone,
// which matters to the calls that work on used bytes. Blocks returned by Compress, Decompress and
// ReadString belong to the caller.
Owned Str(const char* text) { return valuetext::Str(text); }
Owned Num(double d) { return valuetext::Real(d); }

// Takes the full size and not the used size, so bytes that a call should have left alone are
// compared too.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

// The value a typed read gives, as a kind and a text ("real:0.5", "int32:-1", "string:ab").
std::string Describe(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL: {
        // 17 significant digits tell any two doubles apart, so a value that passed through a float
        // shows: 0.1 prints as 0.10000000149011612.
        char text[64];
        std::snprintf(text, sizeof text, "real:%.17g", v.real);
        return text;
    }
    case VALUE_INT32:
        return "int32:" + std::to_string(v.i32);
    case VALUE_INT64:
        return "int64:" + std::to_string(v.i64);
    case VALUE_STRING: {
        const char* text = RValue_GetCString(&v);
        // Building a std::string from a null pointer is undefined, so a null text is shown as
        // empty.
        return std::string("string:") + (text ? text : "");
    }
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return "kind " + std::to_string(v.Kind());
    }
}

// The value is described even when the read fails, because the tests also pin what a refused read
// leaves in the result.
std::string ReadOne(IBuffer& b, int32_t type, int* code = nullptr) {
    Owned out;
    const int result = b.Read(type, out.get());
    if (code) *code = result;
    return Describe(out.v);
}

// No return code is handed out here. Callers tell a refused peek by its text: "undefined" outside
// a standard buffer, "real:0" for an unknown type.
std::string PeekOne(IBuffer& b, int32_t offset, int32_t type) {
    Owned out;
    b.Peek(offset, type, out.get());
    return Describe(out.v);
}

TEST(ByteBufferTest, AlignmentRoundsUpToAPowerOfTwoAtMost1024) {
    // Zero and negative requests become 1, 3 goes up to 4, 1000 up to 1024, and 5000 is cut to
    // 1024.
    const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1},    {1, 1},      {2, 2},       {3, 4},
                                                 {5, 8},  {512, 512}, {1000, 1024}, {1024, 1024}, {5000, 1024}};
    for (const auto& [requested, alignment] : cases) {
        Buffer_Standard b(16, eBuffer_Fixed, requested);
        EXPECT_EQ(b.alignment, alignment) << requested;
        // The address of the block is aligned as well, not just offsets within it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(alignment), 0u) << requested;
    }
}

// One row of the round trip: a type, a value to store, the bytes it takes and the text expected on
// reading it back.
struct RoundTrip {
    int32_t type;
    // A function and not a stored value: each pass builds a fresh Owned, and the static table owns
    // no script values.
    Owned (*value)();
    int32_t bytes; // bytes the write takes
    const char* readBack;
};

// 300 as U8 keeps its low byte, 300 - 256 = 44. U32 reads back as an int64, since 4294967295 does
// not fit an int32, while U64 reads back signed. The string takes 3 UTF-8 bytes and a closing
// zero, 4 in all; Text stores no zero, so "ab" takes 2.
const RoundTrip kRoundTrips[] = {
    {eBuffer_U8, [] { return Num(300); }, 1, "int32:44"},
    {eBuffer_S8, [] { return Num(-5); }, 1, "int32:-5"},
    {eBuffer_U16, [] { return Num(65535); }, 2, "int32:65535"},
    {eBuffer_S16, [] { return Num(-2); }, 2, "int32:-2"},
    {eBuffer_U32, [] { return Num(4294967295.0); }, 4, "int64:4294967295"},
    {eBuffer_S32, [] { return Num(-1); }, 4, "int32:-1"},
    {eBuffer_F16, [] { return Num(0.333251953125); }, 2, "real:0.333251953125"},
    {eBuffer_F32, [] { return Num(0.1); }, 4, "real:0.10000000149011612"},
    {eBuffer_F64, [] { return Num(0.1); }, 8, "real:0.10000000000000001"},
    {eBuffer_Bool, [] { return valuetext::Bool(1); }, 1, "int32:1"},
    {eBuffer_String, [] { return Str("h\xc3\xa9"); }, 4, "string:h\xc3\xa9"},
    {eBuffer_U64, [] { return valuetext::Int64(-2); }, 8, "int64:-2"},
    {eBuffer_Text, [] { return Str("ab"); }, 2, "string:ab"},
};

TEST(ByteBufferTest, EveryDataTypeRoundTripsInEveryKind) {
    for (int32_t kind : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_Vertex}) {
        for (int32_t alignment : {1, 8}) {
            for (const RoundTrip& c : kRoundTrips) {
                // The grow buffer starts at one byte so that wider values must enlarge it; 16
                // bytes hold the widest row in the other kinds.
                Buffer_Standard b(kind == eBuffer_Grow ? 1 : 16, kind, alignment);
                Owned v = c.value();
                ASSERT_EQ(b.Write(c.type, v.get()), 0) << c.type;
                EXPECT_EQ(b.position, c.bytes) << c.type << " kind " << kind;
                EXPECT_EQ(b.usedSize, c.bytes) << c.type << " kind " << kind;
                b.Seek(eBuffer_SeekStart, 0);
                // Text has no closing zero of its own: in the 16-byte buffers the zeroed rest ends
                // it, and in the grow buffer, doubled from 1 to 2 bytes, the end of the buffer
                // does.
                EXPECT_EQ(ReadOne(b, c.type), c.readBack) << c.type << " kind " << kind;
                EXPECT_EQ(PeekOne(b, 0, c.type), c.readBack) << c.type << " kind " << kind;
                b.Seek(eBuffer_SeekStart, 0);
                b.Poke(0, c.type, v.get());
                EXPECT_EQ(ReadOne(b, c.type), c.readBack) << c.type << " kind " << kind << " poked";
            }
        }
    }
}

TEST(ByteBufferTest, TypeSizes) {
    // Indexed by the type number. A zero means no fixed width, and a number outside the table must
    // give 0 as well.
    const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t type = 0; type <= 14; ++type) EXPECT_EQ(Buffer_TypeSize(type), sizes[type]) << type;
    EXPECT_EQ(Buffer_TypeSize(-1), 0);
}

TEST(ByteBufferTest, TypedWriteAlignsThePositionFirst) {
    Buffer_Standard b(16, eBuffer_Fixed, 4);
    // The pattern makes padding visible: bytes skipped by alignment must be left as they were, not
    // zeroed.
    std::memset(b.data, 0xAA, 16);
    Owned one = Num(1);
    ASSERT_EQ(b.Write(eBuffer_U8, one.get()), 0);
    Owned big = Num(0x01020304);
    // The position is 1 after the U8 and rounds up to 4, so the value fills bytes 4 to 7, low byte
    // first, and ends at 8.
    ASSERT_EQ(b.Write(eBuffer_U32, big.get()), 0);
    EXPECT_EQ(b.position, 8);
    EXPECT_EQ(b.usedSize, 8);
    const std::vector<uint8_t> expected = {1, 0xAA, 0xAA, 0xAA, 4, 3, 2, 1};
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 8), expected);
}

TEST(ByteBufferTest, RefusedWriteKeepsTheAlignedPosition) {
    // With alignment 4, position 2 rounds up to 4 and the write would end at 8; with alignment 1
    // it stays at 2 and would end at 6. Both pass the size of 4. The position is aligned before
    // the room is checked, so the first case keeps 4.
    for (const auto& [alignment, tell] : {std::pair{4, 4}, std::pair{1, 2}}) {
        Buffer_Standard b(4, eBuffer_Fixed, alignment);
        b.Seek(eBuffer_SeekStart, 2);
        Owned v = Num(0xFFFFFFFF);
        EXPECT_EQ(b.Write(eBuffer_U32, v.get()), -2);
        EXPECT_EQ(b.position, tell) << alignment;
        EXPECT_EQ(Bytes(b), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(b.usedSize, 0);
    }
}

TEST(ByteBufferTest, GrowBufferDoublesToHoldTheWrite) {
    Buffer_Standard b(10, eBuffer_Grow, 1);
    // Marks the last byte of the old block, to see that growing copies it whole.
    b.data[9] = 9;
    b.Seek(eBuffer_SeekStart, 100);
    Owned v = Num(7);
    ASSERT_EQ(b.Write(eBuffer_U8, v.get()), 0);
    // The write ends at 101, and doubling goes 10, 20, 40, 80, 160.
    EXPECT_EQ(b.size, 160);
    EXPECT_EQ(b.data[100], 7);
    EXPECT_EQ(b.data[9], 9);
    // The gap between the old end and the written byte must read as zero, not as stale memory.
    for (int i = 10; i < 100; ++i) ASSERT_EQ(b.data[i], 0) << i;
    EXPECT_EQ(b.usedSize, 101);

    Buffer_Standard empty(0, eBuffer_Grow, 1); // cannot double from 0: grows to the needed end
    Owned d = Num(2.5);
    ASSERT_EQ(empty.Write(eBuffer_F64, d.get()), 0);
    EXPECT_EQ(empty.size, 8);
    // The position is 8 and the end would be 11, so one doubling from 8 gives 16.
    ASSERT_EQ(empty.WriteArray(eBuffer_U8, reinterpret_cast<const uint8_t*>("xyz"), 3), 0);
    EXPECT_EQ(empty.size, 16);
}

TEST(ByteBufferTest, ReadsConvertAsTheDataTypeTableSays) {
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    std::memset(b.data, 0xFF, 4);
    b.data[4] = 5;
    EXPECT_EQ(ReadOne(b, eBuffer_U32), "int64:4294967295");
    b.Seek(eBuffer_SeekStart, 0);
    EXPECT_EQ(ReadOne(b, eBuffer_S32), "int32:-1");
    // The four-byte read left the position at 4. A stored bool is given back as its raw byte, not
    // reduced to 0 or 1.
    EXPECT_EQ(ReadOne(b, eBuffer_Bool), "int32:5");
    int code = 0;
    // Two failures share the code -1 but differ in value: an unknown type gives 0, and a read past
    // the end gives -3, as below where 6 + 4 passes 8.
    EXPECT_EQ(ReadOne(b, 14, &code), "real:0");
    EXPECT_EQ(code, -1);
    b.Seek(eBuffer_SeekStart, 6);
    EXPECT_EQ(ReadOne(b, eBuffer_U32, &code), "real:-3");
    EXPECT_EQ(code, -1);
}

TEST(ByteBufferTest, StringReadRunsToTheEndWithoutAZero) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    std::memcpy(b.data, "abcd", 4);
    b.Seek(eBuffer_SeekStart, 1);
    EXPECT_EQ(ReadOne(b, eBuffer_String), "string:bcd");
    // 1 + 3 characters + 1 for a closing zero that is not there gives 5, one past the size, so the
    // next read fails.
    EXPECT_EQ(b.position, 5);
    int code = 0;
    EXPECT_EQ(ReadOne(b, eBuffer_String, &code), "real:-3");
    EXPECT_EQ(code, -1);

    Buffer_Standard w(8, eBuffer_Fixed, 1);
    Owned two = Str("ab");
    // Text adds no zero and String does, so the two writes take 2 and 3 bytes and run together as
    // "abab" with a single zero.
    w.Write(eBuffer_Text, two.get());
    EXPECT_EQ(w.position, 2);
    w.Write(eBuffer_String, two.get());
    EXPECT_EQ(w.position, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.data), 5), std::string("abab\0", 5));
}

TEST(ByteBufferTest, HalfPrecisionTable) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // The edges of the format. 65504 is the largest finite half, and 65520, midway to 65536,
    // already becomes infinity. 1 + 1/2048 lies midway between 0x3C00 and 0x3C01 and goes up.
    // 6e-05 is below the smallest normal half, about 1006.6 steps of 2^-24, and gives 0x03EE =
    // 1006, so the fraction is dropped there.
    const std::pair<float, uint16_t> toHalf[] = {
        {65504.0f, 0x7BFF}, {70000.0f, 0x7C00}, {65520.0f, 0x7C00}, {1e-30f, 0x0000}, {-0.0f, 0x8000},
        {1.0f + 1.0f / 2048, 0x3C01}, {6e-05f, 0x03EE}, {kNaN, 0x7E00}, {kInf, 0x7C00}, {-kInf, 0xFC00},
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800}, {5.9604645e-08f, 0x0001},
    };
    for (const auto& [f, h] : toHalf) EXPECT_EQ(Half_FromFloat(f), h) << f;

    const std::pair<uint16_t, float> toFloat[] = {
        {0x3C01, 1.0009765625f}, {0x0001, 5.9604644775390625e-08f}, {0x03FF, 6.097555160522461e-05f},
        {0x0400, 6.103515625e-05f}, {0x7BFF, 65504.0f}, {0x7C00, kInf}, {0xFC00, -kInf}, {0xC000, -2.0f},
    };
    for (const auto& [h, f] : toFloat) EXPECT_EQ(Half_ToFloat(h), f) << h;
    // Negative zero compares equal to zero and NaN is unequal to itself, so both need a test of
    // their own.
    EXPECT_TRUE(std::signbit(Half_ToFloat(0x8000)));
    EXPECT_TRUE(std::isnan(Half_ToFloat(0x7E00)));

    // Through a buffer: the script value goes through a float first.
    Buffer_Standard b(2, eBuffer_Fixed, 1);
    Owned v = Num(65504);
    b.Write(eBuffer_F16, v.get());
    // The shift binds tighter than the or: the second byte is the high one.
    EXPECT_EQ(b.data[0] | b.data[1] << 8, 0x7BFF);
    b.data[0] = 0x01;
    b.data[1] = 0x3C;
    EXPECT_EQ(PeekOne(b, 0, eBuffer_F16), "real:1.0009765625");
}

TEST(ByteBufferTest, SeekOrigins) {
    Buffer_Standard b(10, eBuffer_Fixed, 1);
    // The offset is subtracted from the size of 10 and the result held within 0 to 10: 10 - 3 = 7,
    // 10 + 5 is cut to 10, and 10 - 50 is raised to 0.
    const std::pair<int32_t, int32_t> fromEnd[] = {{3, 7}, {-5, 10}, {50, 0}};
    for (const auto& [offset, position] : fromEnd) EXPECT_EQ(b.Seek(eBuffer_SeekEnd, offset), position) << offset;
    EXPECT_EQ(b.Seek(eBuffer_SeekStart, -4), 0);
    EXPECT_EQ(b.Seek(eBuffer_SeekStart, 25), 25); // not limited to the size
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, -30), 0);
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, 4), 4);
    EXPECT_EQ(b.Seek(7, 1), 4); // unknown origin
}

TEST(ByteBufferTest, WrapBufferKeepsValuesAlignedInTheStream) {
    Buffer_Standard b(6, eBuffer_Wrap, 4);
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, -1), 5);
    // wrapOffset is what must be added to the position to find its alignment in the stream.
    // Stepping back over the start moves the position by 6 against the stream, and -6 modulo 4 is
    // 2.
    EXPECT_EQ(b.wrapOffset, 2);

    Buffer_Standard w(6, eBuffer_Wrap, 4);
    w.Seek(eBuffer_SeekStart, 4);
    Owned v = Num(0x44332211);
    ASSERT_EQ(w.Write(eBuffer_U32, v.get()), 0);
    // Bytes 0x11 and 0x22 go to offsets 4 and 5, then 0x33 and 0x44 continue at 0 and 1. Going
    // forward over the end, 6 modulo 4 is again 2.
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x33, 0x44, 0, 0, 0x11, 0x22}));
    EXPECT_EQ(w.position, 2);
    EXPECT_EQ(w.wrapOffset, 2);
    Owned one = Num(1);
    ASSERT_EQ(w.Write(eBuffer_U16, one.get()), 0); // aligned position 2 is stream offset 8
    EXPECT_EQ(w.data[2], 1);
    EXPECT_EQ(w.usedSize, 4); // the used size follows the position, which wrapped to 2 and then moved to 4

    // Reading back the u32 wraps the same way.
    w.Seek(eBuffer_SeekStart, 4);
    // 1144201745 is 0x44332211. It would fit an int32, but U32 gives an int64 whatever the value.
    EXPECT_EQ(ReadOne(w, eBuffer_U32), "int64:1144201745");
    EXPECT_EQ(w.position, 2);
    EXPECT_EQ(PeekOne(w, 10, eBuffer_U32), "int64:1144201745"); // offset reduced modulo 6

    // A one-byte write into the last byte leaves the position at the size; the next access wraps.
    Buffer_Standard u(4, eBuffer_Wrap, 1);
    u.Seek(eBuffer_SeekStart, 3);
    ASSERT_EQ(u.Write(eBuffer_U8, one.get()), 0);
    EXPECT_EQ(u.position, 4);
    ASSERT_EQ(u.Write(eBuffer_U8, one.get()), 0);
    // The position of 4 was folded to 0 first, so this byte went to offset 0.
    EXPECT_EQ(u.position, 1);
    // From position 1 four bytes would end at 5, past the size, and an array write is refused here
    // instead of being split round the end.
    EXPECT_EQ(u.WriteArray(eBuffer_U8, reinterpret_cast<const uint8_t*>("abcd"), 4), -2);

    // A string read running to the end of a wrap buffer does not wrap, but its position folds back
    // (one past the end is stream offset size + 1) instead of staying outside the buffer.
    Buffer_Standard s(6, eBuffer_Wrap, 4);
    std::memcpy(s.data, "abcdef", 6);
    s.Seek(eBuffer_SeekStart, 4);
    EXPECT_EQ(ReadOne(s, eBuffer_String), "string:ef");
    // 4 + 2 characters + 1 for the zero is 7; less the size of 6 that leaves 1.
    EXPECT_EQ(s.position, 1);
    EXPECT_EQ(s.wrapOffset, 2);
}

TEST(ByteBufferTest, ResizeKeepsContentsAndResetsAPositionPastTheEnd) {
    Buffer_Standard b(6, eBuffer_Wrap, 4);
    std::memcpy(b.data, "abcdef", 6);
    // Set by hand, as the memcpy does not go through the buffer, so that shrinking has a used size
    // to cut.
    b.usedSize = 6;
    // Leaves position 5 and a wrap offset of 2. Both must be cleared by the shrink: a kept wrap
    // offset would misalign writes from the new position 0.
    b.Seek(eBuffer_SeekRelative, -1);
    ASSERT_NE(b.wrapOffset, 0);
    ASSERT_TRUE(b.Resize(4));
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.wrapOffset, 0);
    EXPECT_EQ(b.usedSize, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 4), "abcd");
    ASSERT_TRUE(b.Resize(6));
    // The cut bytes "ef" must not come back when the buffer grows again.
    EXPECT_EQ(b.data[4], 0);
    EXPECT_EQ(b.data[5], 0);
    // A refused resize gives false and leaves the buffer as it was, here at 6 bytes.
    EXPECT_FALSE(b.Resize(-1));
    EXPECT_FALSE(b.Resize(INT32_MAX));
    EXPECT_EQ(b.size, 6);
}

TEST(ByteBufferTest, FastBufferTakesOnlyBytes) {
    Buffer_Fast b(2, eBuffer_Fast, 1);
    Owned v = Num(258);
    // The codes differ: -4 is a type this kind does not take, -2 is no room. Neither refused write
    // may move the position or the used size.
    EXPECT_EQ(b.Write(eBuffer_U16, v.get()), -4);
    EXPECT_EQ(b.Write(eBuffer_U8, v.get()), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, v.get()), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, v.get()), -2);
    EXPECT_EQ(b.usedSize, 2);
    b.Seek(eBuffer_SeekStart, 0);
    int code = 0;
    EXPECT_EQ(ReadOne(b, eBuffer_U16, &code), "real:0");
    EXPECT_EQ(code, -4);
    // 258 was stored as its low byte 2, and this kind gives it back as a real, where a standard
    // buffer gives an int32.
    EXPECT_EQ(ReadOne(b, eBuffer_U8, &code), "real:2");
    b.Seek(eBuffer_SeekStart, 2);
    EXPECT_EQ(ReadOne(b, eBuffer_U8, &code), "real:0");
    EXPECT_EQ(code, -2);
    EXPECT_EQ(PeekOne(b, 1, eBuffer_U8), "real:2");
    // Outside its bytes this kind peeks a real 0, where a standard buffer leaves the result
    // undefined.
    EXPECT_EQ(PeekOne(b, 2, eBuffer_U8), "real:0");
    EXPECT_EQ(PeekOne(b, 0, eBuffer_S8), "real:0");
}

TEST(ByteBufferTest, PeekAndPokeOutsideTheBufferDoNothing) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    Owned v = Num(0x0101);
    // Offset 3 is inside the buffer, but a U16 there would end at 5. INT32_MAX would overflow if
    // the width were added to it in 32 bits.
    const int32_t offsets[] = {-1, 3, 4, INT32_MAX, INT32_MIN};
    for (int32_t offset : offsets) {
        b.Poke(offset, eBuffer_U16, v.get());
        EXPECT_EQ(PeekOne(b, offset, eBuffer_U16), "undefined") << offset;
    }
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(b.usedSize, 0);
    b.Poke(3, eBuffer_U8, v.get());
    EXPECT_EQ(b.data[3], 1);
    // A poke raises the used size to its own end, 3 + 1.
    EXPECT_EQ(b.usedSize, 4);
    b.Poke(0, 99, v.get());
    EXPECT_EQ(PeekOne(b, 0, 99), "real:0");
    Owned long_text = Str("toolong");
    b.Poke(0, eBuffer_String, long_text.get());
    // The text needs 8 bytes with its zero. It does not fit, so not even its first part is
    // written.
    EXPECT_EQ(b.data[0], 0);
}

// The mends: every size, offset and position argument is bounded, and empty wrap buffers have
// nothing inside them.
TEST(ByteBufferTest, EmptyWrapBufferTreatsEveryAccessAsOutside) {
    // Wrapping reduces offsets modulo the size, which would divide by zero here, so the size must
    // be checked before any folding.
    Buffer_Standard b(0, eBuffer_Wrap, 4);
    Owned v = Num(1);
    EXPECT_EQ(b.Write(eBuffer_U8, v.get()), -2);
    EXPECT_EQ(b.Write(eBuffer_U32, v.get()), -2);
    int code = 0;
    EXPECT_EQ(ReadOne(b, eBuffer_U32, &code), "real:-3");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(PeekOne(b, 3, eBuffer_U8), "undefined");
    b.Poke(3, eBuffer_U8, v.get());
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, -7), 0);
    // With nothing to wrap round, seeking acts as in a fixed buffer: below 0 it stops at 0, and
    // above the size it stays where it was put.
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, 9), 9);
    b.Fill(0, 10, eBuffer_U8, v.get(), -1, true);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(b.WriteBytes(bytes, 1, 4), 0);
    EXPECT_EQ(b.ReadBytes(bytes, 1, 4), 0);
    // Copying into a buffer without room still reports success, and the size stays 0.
    EXPECT_EQ(b.WriteFromMemory(bytes, 4, 0, -1, 0), true);
    EXPECT_EQ(b.size, 0);
    Owned crc;
    b.CRC32(crc.get(), 5, -1);
    // This is the checksum's starting value, untouched because no bytes were taken in.
    EXPECT_EQ(Describe(crc.v), "real:4294967295");
}

TEST(ByteBufferTest, HugePositionsAndOffsetsNeitherOverflowNorSpin) {
    Owned v = Num(1);
    // A grow buffer cannot grow past the limit: the write is refused.
    Buffer_Standard grow(4, eBuffer_Grow, 8);
    // Rounding this position up to 8, or adding the width of the value, passes the int32 range.
    // The sum must be refused before it wraps to a negative end that would seem to fit.
    grow.Seek(eBuffer_SeekStart, INT32_MAX);
    EXPECT_EQ(grow.Write(eBuffer_U32, v.get()), -2);
    EXPECT_EQ(grow.Write(eBuffer_U8, v.get()), -2);
    EXPECT_EQ(grow.size, 4);
    // The sum of two huge values is held at INT32_MAX instead of turning negative.
    EXPECT_EQ(grow.Seek(eBuffer_SeekRelative, INT32_MAX), INT32_MAX);
    EXPECT_EQ(grow.WriteArray(eBuffer_U8, reinterpret_cast<const uint8_t*>("x"), 1), -2);

    // A wrap buffer folds a far position back at once.
    Buffer_Standard wrap(6, eBuffer_Wrap, 4);
    // Folding by repeated subtraction of 6 would take hundreds of millions of steps from here.
    wrap.Seek(eBuffer_SeekStart, INT32_MAX);
    EXPECT_EQ(wrap.Write(eBuffer_U16, v.get()), 0);
    EXPECT_LT(wrap.position, 6);
    EXPECT_LT(wrap.wrapOffset, 4);
    EXPECT_GE(wrap.Seek(eBuffer_SeekRelative, INT32_MIN), 0);
    EXPECT_LT(wrap.position, 6);

    // Fixed buffers refuse, clamp or ignore.
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    fixed.Seek(eBuffer_SeekStart, INT32_MAX);
    EXPECT_EQ(fixed.Write(eBuffer_U64, v.get()), -2);
    int code = 0;
    ReadOne(fixed, eBuffer_F64, &code);
    EXPECT_EQ(code, -1);
    fixed.Fill(INT32_MAX, INT32_MAX, eBuffer_U32, v.get(), -1, true);
    // Offset plus size overflows 32 bits, so the size has to be cut to the 2 bytes left, giving
    // ones at 2 and 3.
    fixed.Fill(2, INT32_MAX, eBuffer_U8, v.get(), -1, true);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 1, 1}));
    Owned digest;
    // The offset is held at the last byte, index 3, which the fill above set to 1; hence the
    // one-byte buffer to compare with.
    fixed.MD5(digest.get(), INT32_MAX, INT32_MAX); // the last byte
    Buffer_Standard last(1, eBuffer_Fixed, 1);
    last.data[0] = 1;
    Owned expected;
    last.MD5(expected.get(), 0, 1);
    EXPECT_EQ(Describe(digest.v), Describe(expected.v));

    // No buffer larger than the limit is made.
    Buffer_Standard huge(INT32_MAX, eBuffer_Fixed, 1);
    // The constructor cannot return a failure, so an oversized request shows as size 0 and null
    // data, and later writes must be refused.
    EXPECT_EQ(huge.size, 0);
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_EQ(huge.Write(eBuffer_U8, v.get()), -2);
}

TEST(ByteBufferTest, FillRepeatsAlignedElementsAndZeroesGaps) {
    // One fill of a 10-byte buffer; the label names the row when a check fails.
    struct Case {
        const char* label;
        int32_t alignment;
        int32_t offset, size, type;
        double value;
        int32_t stride;
        bool zeroGaps;
        std::vector<uint8_t> bytes; // all 10 bytes afterwards (0xEE: untouched)
    };
    // A stride of -1 steps by the element's size rounded up to the alignment: a U16 at alignment 4
    // repeats every 4 bytes. Offset 1 rounds up to 4, and the bytes passed over count as a gap and
    // are zeroed. In 5 bytes two U16 fit, and the odd byte is zeroed too. Stride 3 from offset 1
    // puts elements at 1, 4 and 7. A stride of 2 under a U32 keeps just the first two bytes of
    // each element.
    const Case cases[] = {
        {"u16 at alignment 4", 4, 0, 10, eBuffer_U16, 0x0102, -1, true, {2, 1, 0, 0, 2, 1, 0, 0, 2, 1}},
        {"gaps kept", 4, 0, 10, eBuffer_U16, 0x0102, -1, false, {2, 1, 0xEE, 0xEE, 2, 1, 0xEE, 0xEE, 2, 1}},
        {"offset off the grid", 4, 1, 9, eBuffer_U8, 7, -1, true, {0xEE, 0, 0, 0, 7, 0, 0, 0, 7, 0}},
        {"tail shorter than an element", 1, 0, 5, eBuffer_U16, 0x0102, -1, true,
         {2, 1, 2, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"stride", 1, 1, 9, eBuffer_U16, 0x0102, 3, true, {0xEE, 2, 1, 0, 2, 1, 0, 2, 1, 0}},
        {"stride shorter than the element", 1, 0, 4, eBuffer_U32, 0x04030201, 2, true,
         {1, 2, 1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"negative size: to the end", 1, 6, -1, eBuffer_U8, 9, -1, true, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 9, 9, 9, 9}},
        {"size past the end is cut", 1, 8, 50, eBuffer_U8, 9, -1, true, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 9, 9}},
        {"negative offset", 1, -1, 5, eBuffer_U8, 9, -1, true, std::vector<uint8_t>(10, 0xEE)},
        {"unknown type", 1, 0, 5, 0, 9, -1, true, std::vector<uint8_t>(10, 0xEE)},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(10, eBuffer_Fixed, c.alignment);
        std::memset(b.data, 0xEE, 10);
        Owned v = Num(c.value);
        b.Fill(c.offset, c.size, c.type, v.get(), c.stride, c.zeroGaps);
        EXPECT_EQ(Bytes(b), c.bytes) << c.label;
        // Filling works by offset and must leave the position alone.
        EXPECT_EQ(b.position, 0) << c.label;
    }

    // A wrap buffer continues at 0; u16 and u32 take the low bits of an int32 read.
    Buffer_Standard w(6, eBuffer_Wrap, 1);
    Owned big = Num(-1);
    w.Fill(4, 4, eBuffer_U16, big.get(), -1, true);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF}));
    // The fill ran through the last byte before wrapping, so the used size is the whole buffer and
    // not the wrapped end of 2.
    EXPECT_EQ(w.usedSize, 6);
}

TEST(ByteBufferTest, RegionCopies) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    // One copy from the six source bytes. The result is the offset just after the last byte
    // written, or -1 when nothing was copied.
    struct Case {
        const char* label;
        int32_t kind, size;
        int32_t sourceOffset, count, destinationOffset;
        bool sourceWraps;
        int32_t result;
        std::vector<uint8_t> bytes;
    };
    // A count of -1 takes the rest of the source, and offset 50 is held at the last source byte.
    // In the wrapping row 1 goes to offset 3, 2 to 5 follow at 0 to 3, and 6 lands on 0 over the
    // 2; the end 3 + 6 = 9 modulo 4 gives 1. The grow row becomes exactly 4 + 3 = 7 bytes, not a
    // doubled size as after a write.
    const Case cases[] = {
        {"plain", eBuffer_Fixed, 4, 1, 2, 1, false, 3, {0, 2, 3, 0}},
        {"count cut to the destination", eBuffer_Fixed, 4, 0, -1, 2, false, 4, {0, 0, 1, 2}},
        {"offset past the destination", eBuffer_Fixed, 4, 0, 2, 4, false, -1, {0, 0, 0, 0}},
        {"source offset clamped", eBuffer_Fixed, 4, 50, -1, 0, false, 1, {6, 0, 0, 0}},
        {"source wraps", eBuffer_Fixed, 4, 4, 4, 0, true, 0, {5, 6, 1, 2}}, // the end offset reduced modulo 4
        {"destination wraps", eBuffer_Wrap, 4, 0, 6, 3, false, 1, {6, 3, 4, 5}},
        {"grow destination resized exactly", eBuffer_Grow, 2, 0, 3, 4, false, 7, {0, 0, 0, 0, 1, 2, 3}},
        {"huge count", eBuffer_Fixed, 4, 0, INT32_MAX, INT32_MAX, false, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        const int32_t result = Buffer_CopyRegion(&b, src, 6, c.sourceOffset, c.count, c.destinationOffset,
                                                 b.IsGrow(), b.IsWrap(), c.sourceWraps);
        EXPECT_EQ(result, c.result) << c.label;
        EXPECT_EQ(Bytes(b), c.bytes) << c.label;
        EXPECT_EQ(b.position, 0) << c.label;
    }
    Buffer_Standard grow(0, eBuffer_Grow, 1);
    // The needed end passes the size limit, so the buffer cannot grow and the copy is refused.
    EXPECT_EQ(Buffer_CopyRegion(&grow, src, 6, 0, INT32_MAX, INT32_MAX, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyRegion(nullptr, src, 6, 0, -1, 0, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyRegion(&grow, src, 0, 0, -1, 0, true, false, false), -1);

    uint8_t plain[4] = {};
    // Both sides wrap: the source gives 6, 1, 2 and they go to offsets 3, 0, 1, so the end is 6
    // modulo 4 = 2.
    EXPECT_EQ(Buffer_CopyMemory(plain, 4, src, 6, 5, 3, 3, true, true), 2);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), (std::vector<uint8_t>{1, 2, 0, 6}));
    EXPECT_EQ(Buffer_CopyMemory(plain, 0, src, 6, 0, 1, 0, false, false), -1);
}

TEST(ByteBufferTest, NegativeSizesAndCountsChangeNothing) {
    Buffer_Standard negative(-5, eBuffer_Fixed, 1);
    // A negative size makes an empty buffer, as 0 would.
    EXPECT_EQ(negative.size, 0);
    Buffer_Standard b(4, eBuffer_Grow, 1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    EXPECT_EQ(b.WriteArray(eBuffer_U8, bytes, -1), 0);
    EXPECT_EQ(b.WriteArray(eBuffer_U8, bytes, INT32_MIN), 0);
    EXPECT_EQ(b.WriteBytes(bytes, 1, -1), 0);
    // The element size can be negative as well as the count; either way the call reports 0 bytes
    // and moves nothing.
    EXPECT_EQ(b.WriteBytes(bytes, -2, 2), 0);
    EXPECT_EQ(b.ReadBytes(out, 1, -1), 0);
    EXPECT_FALSE(b.Resize(-1));
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>(4, 0));
    // For regions a negative size means "all": digests, Base64, copies and fills take the whole.
    b.WriteBytes(bytes, 1, 4);
    // Base64 covers the used bytes, so the write just above is what gives the two encodings
    // something to compare.
    Owned all, whole;
    b.Base64Encode(all.get(), 0, -7);
    b.Base64Encode(whole.get(), 0, 4);
    EXPECT_EQ(Describe(all.v), Describe(whole.v));
}

TEST(ByteBufferTest, CopyWithinOneGrowingBufferReadsTheOldBytes) {
    Buffer_Standard b(4, eBuffer_Grow, 1);
    b.WriteBytes("abcd", 1, 4);
    b.CopyTo(0, -1, &b, 6); // the buffer grows to 10 while the copy reads it
    EXPECT_EQ(b.size, 10);
    // Growing can move the block, so a source pointer taken beforehand would point at released
    // memory. The bytes between the old end and the copy, 4 and 5, come out as zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 10), std::string("abcd\0\0abcd", 10));
}

TEST(ByteBufferTest, CopyToUsesTheWholeSourceAndItsWrapping) {
    Buffer_Standard source(4, eBuffer_Wrap, 1);
    // The used size stays 0 after this, so the copy below succeeds because it is bounded by the
    // size and not by the used bytes.
    std::memcpy(source.data, "wxyz", 4);
    Buffer_Standard destination(0, eBuffer_Grow, 1);
    source.CopyTo(3, 3, &destination, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(destination.data), 3), "zwx");
    EXPECT_EQ(destination.usedSize, 3);
    // A null destination must be ignored.
    source.CopyTo(0, 1, nullptr, 0);
}

TEST(ByteBufferTest, DigestRegions) {
    Buffer_Standard abc(3, eBuffer_Fixed, 1);
    // Digests also run to the buffer's size: the used size is still 0 here.
    std::memcpy(abc.data, "abc", 3);
    Owned md5, sha1, crc;
    abc.MD5(md5.get(), 0, -1);
    abc.SHA1(sha1.get(), 0, -1);
    abc.CRC32(crc.get(), 0, -1);
    EXPECT_EQ(Describe(md5.v), "string:900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Describe(sha1.v), "string:a9993e364706816aba3e25717850c26c9cd0d89d");
    // The common CRC-32 of "abc" is 891568578; this is that value with its bits inverted,
    // 4294967295 - 891568578, so the usual last inversion is not applied.
    EXPECT_EQ(Describe(crc.v), "real:3403398717");

    // A wrap buffer digests round its end: "bca" read from offset 2 (or -1, or 8) is "abc".
    Buffer_Standard wrap(3, eBuffer_Wrap, 1);
    std::memcpy(wrap.data, "bca", 3);
    // The start is reduced modulo 3, and 2, -1 and 8 all become 2.
    for (int32_t offset : {2, -1, 8}) {
        Owned m, s, c;
        wrap.MD5(m.get(), offset, 3);
        wrap.SHA1(s.get(), offset, 3);
        wrap.CRC32(c.get(), offset, 3);
        EXPECT_EQ(Describe(m.v), Describe(md5.v)) << offset;
        EXPECT_EQ(Describe(s.v), Describe(sha1.v)) << offset;
        EXPECT_EQ(Describe(c.v), Describe(crc.v)) << offset;
    }

    Buffer_Standard empty(0, eBuffer_Fixed, 1);
    // The three digests treat an empty buffer differently: MD5 leaves the result as it was, SHA1
    // gives the digest of an empty message, and CRC32 gives its starting value.
    Owned keep = Str("kept");
    empty.MD5(keep.get(), 0, -1);
    EXPECT_EQ(Describe(keep.v), "string:kept");
    Owned s, c;
    empty.SHA1(s.get(), 0, -1);
    empty.CRC32(c.get(), 0, -1);
    EXPECT_EQ(Describe(s.v), "string:da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Describe(c.v), "real:4294967295");
    abc.MD5(nullptr, 0, -1);
}

TEST(ByteBufferTest, Base64OfTheUsedBytes) {
    Buffer_Standard b(16, eBuffer_Fixed, 1);
    b.WriteBytes("foobar", 1, 6);
    // Six of the 16 bytes are used. Offset 5 with length 100 is cut to the final "r", offset -3 is
    // raised to 0, and 99 is held at the last used byte. A length of 0 means nothing and not
    // everything, unlike a negative one.
    const std::pair<std::pair<int32_t, int32_t>, const char*> cases[] = {
        {{0, -1}, "Zm9vYmFy"}, {{0, 4}, "Zm9vYg=="}, {{5, 100}, "cg=="}, {{-3, 1}, "Zg=="}, {{99, -1}, "cg=="},
        {{0, 0}, ""},
    };
    for (const auto& [region, text] : cases) {
        Owned out;
        b.Base64Encode(out.get(), region.first, region.second);
        EXPECT_EQ(Describe(out.v), std::string("string:") + text) << region.first << "," << region.second;
    }
    Buffer_Standard none(4, eBuffer_Fixed, 1);
    Owned out;
    none.Base64Encode(out.get(), 0, -1);
    // With no used bytes the result is still set, to an empty string.
    EXPECT_EQ(Describe(out.v), "string:");
}

TEST(ByteBufferTest, Base64DecodeWritesTheDecodedLength) {
    Buffer_Standard b;
    EXPECT_TRUE(b.Base64Decode("Zm9vYmFy", 0, -1));
    EXPECT_EQ(b.size, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 6), "foobar");
    EXPECT_EQ(b.position, 0);

    // Decoding stops at the space; the length comes from the text's end, so the rest is zero.
    Buffer_Standard spaced;
    EXPECT_TRUE(spaced.Base64Decode("Zm9v Zm9v", 0, -1));
    // Nine characters make room for 6 bytes (9 * 3 / 4, cut), but only the "foo" before the space
    // is decoded.
    EXPECT_EQ(Bytes(spaced), (std::vector<uint8_t>{'f', 'o', 'o', 0, 0, 0}));

    Buffer_Standard refused;
    EXPECT_FALSE(refused.Base64Decode("", 0, -1));
    // One character carries 6 bits, less than a byte, so there is nothing to decode.
    EXPECT_FALSE(refused.Base64Decode("Z", 0, -1));
    EXPECT_FALSE(refused.Base64Decode(nullptr, 0, -1));
}

TEST(ByteBufferTest, CompressAndDecompressRoundTrip) {
    Buffer_Standard b(4096, eBuffer_Fixed, 1);
    for (int i = 0; i < 4000; ++i) b.data[i] = static_cast<uint8_t>(i % 7);
    // The loop wrote past the buffer's own bookkeeping, so the used size is set by hand. A length
    // of -1 then packs 4000 bytes and not 4096, as the unpacked length shows.
    b.usedSize = 4000;
    int32_t packedLength = 0;
    uint8_t* packed = b.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packedLength, 200);
    EXPECT_EQ(packed[0], 0x78); // a zlib stream

    Buffer_Standard holder;
    // Ownership passes with true, so holder releases the packed block and the test must not free
    // it.
    holder.InitExternal(packed, packedLength, eBuffer_Grow, 1, true);
    // Needed before unpacking: Decompress gives null for a buffer with no used bytes, as the last
    // check of this test shows.
    holder.usedSize = packedLength;
    int32_t length = 0;
    uint8_t* unpacked = holder.Decompress(&length);
    ASSERT_NE(unpacked, nullptr);
    ASSERT_EQ(length, 4000);
    EXPECT_EQ(std::memcmp(unpacked, b.data, 4000), 0);
    MemoryManager_Free(unpacked);

    // A few incompressible bytes: the output block must hold zlib's whole stream.
    Buffer_Standard tiny(3, eBuffer_Fixed, 1);
    // A zlib stream adds a header and a checksum, so for 3 such bytes the output is longer than
    // the input.
    tiny.WriteBytes("\x91\x17\xfe", 1, 3);
    uint8_t* small = tiny.Compress(0, -1, &packedLength);
    ASSERT_NE(small, nullptr);
    MemoryManager_Free(small);

    Buffer_Standard none(8, eBuffer_Fixed, 1);
    EXPECT_EQ(none.Compress(0, -1, &packedLength), nullptr);
    EXPECT_EQ(none.Decompress(&length), nullptr);
}

TEST(ByteBufferTest, DecompressOfNoZlibStreamLogsAndGivesNull) {
    // The first row fails on its header. The second has a good header but ends early, for which
    // zlib gives no message, hence the space before the line break.
    const std::pair<std::string, const char*> cases[] = {
        {"not a zlib stream", "inflate failed with error:-3 incorrect header check\n"},
        {std::string("\x78\x9c\x4b\x4c\x4a", 5), "inflate failed with error:-5 \n"}, // truncated
    };
    for (const auto& [bytes, line] : cases) {
        CapturingConsole console;
        Buffer_Standard b(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
        b.WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        // Starts at a value that cannot be mistaken for a result, to show that a failure resets
        // the length to 0.
        int32_t length = 99;
        EXPECT_EQ(b.Decompress(&length), nullptr);
        EXPECT_EQ(length, 0);
        ASSERT_EQ(console.pieces.size(), 1u);
        EXPECT_EQ(console.pieces[0], line);
    }
}

TEST(ByteBufferTest, RawBytesAndStringHelpers) {
    Buffer_Standard wrap(4, eBuffer_Wrap, 1);
    wrap.Seek(eBuffer_SeekStart, 3);
    EXPECT_EQ(wrap.WriteBytes("abcdef", 1, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), "fcde"); // a at 3, b c d e at 0, f at 0
    // 3 + 6 = 9, and 9 modulo 4 is 1.
    EXPECT_EQ(wrap.position, 1);
    EXPECT_EQ(wrap.usedSize, 4);
    char out[6] = {};
    wrap.Seek(eBuffer_SeekStart, 2);
    EXPECT_EQ(wrap.ReadBytes(out, 1, 5), 5);
    // Five bytes from a buffer of four: d and e, then f, c and d again after wrapping.
    EXPECT_EQ(std::string(out, 5), "defcd");

    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    fixed.Seek(eBuffer_SeekStart, 2);
    // A fixed buffer takes the bytes that fit, 2 of 3, and the count returned tells the caller.
    // The next call finds the position at the end and takes none.
    EXPECT_EQ(fixed.WriteBytes("xyz", 1, 3), 2); // a partial write
    EXPECT_EQ(fixed.WriteBytes("xyz", 1, 3), 0);
    // Element size times count overflows 32 bits, so the product must be limited before it is
    // compared with the room.
    EXPECT_EQ(fixed.WriteBytes("xyz", INT32_MAX, INT32_MAX), 0); // no room: nothing, no overflow

    Buffer_Standard grow(0, eBuffer_Grow, 1);
    EXPECT_EQ(grow.WriteString("hi"), 0);
    EXPECT_EQ(grow.WriteString(nullptr), 0);
    grow.Seek(eBuffer_SeekStart, 0);
    char* first = grow.ReadString();
    char* second = grow.ReadString();
    EXPECT_STREQ(first, "hi");
    EXPECT_STREQ(second, "\x04");
    grow.Seek(eBuffer_SeekEnd, 0);
    // At the end of the buffer there is no string, which is told apart from an empty one by null.
    EXPECT_EQ(grow.ReadString(), nullptr);
    // ReadString gives blocks from the memory manager that the caller has to free.
    MemoryManager_Free(first);
    MemoryManager_Free(second);
    // The string helpers must leave no string held in the buffer's scratch value.
    EXPECT_EQ(grow.scratch.Kind(), VALUE_UNDEFINED);
}

TEST(ByteBufferTest, ReferenceCountBelowZeroWarns) {
    CapturingConsole console;
    Buffer_Standard b(1, eBuffer_Fixed, 1);
    b.AddRef();
    b.ReleaseRef();
    EXPECT_TRUE(console.pieces.empty());
    // The count starts at 0, so this second release takes it to -1. It warns but still counts
    // down, and since b lives on the stack, a release must not delete the buffer.
    b.ReleaseRef();
    EXPECT_EQ(b.referenceCount, -1);
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "Decrementing buffer ref count to less than zero\n");
}

} // namespace
