/*
 * Pins down how a growable byte stream stores, moves and converts data, and how a length-prefixed
 * zlib block is inflated from one stream into a new one. Most cases fill a CStream through writes
 * or ReadHex, move its position, then compare returned counts, position, capacity and bytes. Reads
 * and writes share that one position, so a stream that was just written must be sought back before
 * it is read. The inflate cases build their input with zlib's own compress and capture console
 * text to tell a finished run from a failed one.
 */
#include "engine/storage/byte_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "tests/support/recording_console.h"

namespace {

// Copies the whole block by capacity, whatever the position is, so bytes left over from earlier
// content would show up in a comparison.
std::vector<uint8_t> Bytes(const CStream& s) { return std::vector<uint8_t>(s.data, s.data + s.capacity); }

// WriteHex hands back a buffer that the caller releases through MemoryManager_Free. A stream
// without data leaves the pointer null, which becomes "<null>" here so that it differs from an
// empty string.
std::string Hex(const CStream& s) {
    char* text = nullptr;
    s.WriteHex(&text);
    std::string out = text ? text : "<null>";
    MemoryManager_Free(text);
    return out;
}

TEST(CStreamTest, FirstWriteGrowsExactlyThenDoubles) {
    CStream s(0);
    EXPECT_EQ(s.data, nullptr);
    s.WriteInt32(303);
    EXPECT_EQ(s.GetCapacity(), 4);
    s.WriteInt32(2);
    EXPECT_EQ(s.GetCapacity(), 8);
    EXPECT_EQ(s.GetPosition(), 8);
    // 303 is 0x12F, so its low byte 2F comes first, then 01 and two zero bytes.
    EXPECT_EQ(Hex(s), "2F01000002000000");
    s.WriteInt64(-1); // 8 bytes more: 2 x 8 = 16 covers position + count
    EXPECT_EQ(s.GetCapacity(), 16);
    const uint8_t big[40] = {};
    EXPECT_EQ(s.Write(big, 40), 40); // 2 x 16 < 56: grows to exactly 56
    EXPECT_EQ(s.GetCapacity(), 56);
}

// A null source, a zero count and a negative count each return 0 before any block is allocated, so
// the capacity stays 0.
TEST(CStreamTest, WriteRefusesNothingToWrite) {
    CStream s(0);
    const uint8_t b[2] = {1, 2};
    EXPECT_EQ(s.Write(nullptr, 2), 0);
    EXPECT_EQ(s.Write(b, 0), 0);
    EXPECT_EQ(s.Write(b, -3), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    EXPECT_EQ(Hex(s), "<null>");
}

// Decoding stops at the first pair that is not two hex digits, and a lone last digit is dropped:
// "ABC" gives only AB. The integer written first proves that old content and position are
// replaced, even when no pair decodes, as with "G1".
TEST(CStreamTest, ReadHexDecodesLeadingPairs) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"2f01zz", {0x2F, 0x01}},
        {"ABC", {0xAB}},
        {"00fF7e", {0x00, 0xFF, 0x7E}},
        {"G1", {}},
        {"1", {}},
    };
    for (const Case& c : cases) {
        CStream s(0);
        s.WriteInt32(0x11223344);
        s.ReadHex(c.text);
        EXPECT_EQ(Bytes(s), c.bytes) << c.text;
        EXPECT_EQ(s.GetPosition(), 0) << c.text;
    }
}

// Unlike text that merely fails to decode, empty or null text keeps the old four bytes and the
// position after them.
TEST(CStreamTest, ReadHexOfEmptyOrNullTextChangesNothing) {
    CStream s(0);
    s.WriteInt32(7);
    s.ReadHex("");
    s.ReadHex(nullptr);
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
}

// A fixed-size read is all or nothing: with too few bytes left it returns zero and leaves the
// position alone. Here six bytes hold one int32 and two spare bytes, so the position stays at 4.
TEST(CStreamTest, FixedReadsNeedTheWholeValue) {
    CStream s(0);
    s.ReadHex("2F010000AABB");
    EXPECT_EQ(s.ReadInt32(), 303);
    EXPECT_EQ(s.ReadInt32(), 0); // two bytes left
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.ReadDouble(), 0.0);
    EXPECT_EQ(s.GetPosition(), 4);
    s.Seek(0, 2);
    EXPECT_EQ(s.ReadInt32(), 0);
}

// Raw reads, in contrast to fixed-size ones, return a partial count: 8 - 4 = 4 bytes for a request
// of 10. A null destination copies nothing and does not advance.
TEST(CStreamTest, ReadCopiesWhatRemains) {
    CStream s(0);
    s.ReadHex("0102030405060708");
    s.Seek(4, 0);
    uint8_t out[10] = {};
    EXPECT_EQ(s.Read(out, 10), 4);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[3], 8);
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(s.Read(out, 10), 0);
    s.Seek(0, 0);
    EXPECT_EQ(s.Read(nullptr, 4), 0);
    EXPECT_EQ(s.GetPosition(), 0);
}

// Origin 0 counts from the start, 1 from the position and 2 from the end, with the offset added
// each time: 5 - 4 = 1 and 16 - 4 = 12. Any other origin tried here leaves the position at 5.
TEST(CStreamTest, SeekOrigins) {
    struct Case {
        int32_t offset;
        int16_t origin;
        int32_t expected;
    };
    const Case cases[] = {
        {3, 0, 3}, {2, 1, 7}, {-4, 1, 1}, {-4, 2, 12}, {0, 2, 16}, {9, 7, 5}, {1, -1, 5},
    };
    for (const Case& c : cases) {
        CStream s(16);
        s.Seek(5, 0);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
        EXPECT_EQ(s.GetPosition(), c.expected);
    }
}

// Seek accepts a negative position, so reads and writes must check the lower bound themselves.
// From -8, an eight-byte write would end at 0, which a check of the upper bound alone would let
// through.
TEST(CStreamTest, PositionBeforeTheBlockNeitherReadsNorWrites) {
    CStream s(0);
    s.ReadHex("01020304");
    s.Seek(-8, 1);
    EXPECT_LT(s.GetPosition(), 0);
    uint8_t out[4] = {};
    EXPECT_EQ(s.Read(out, 4), 0);
    EXPECT_EQ(s.ReadInt32(), 0);
    const uint8_t in[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Write(in, 4), 0);
    s.WriteInt64(5);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(CStreamTest, FixedValuesRoundTripLittleEndian) {
    CStream s(0);
    s.WriteInt32(-2);
    s.WriteInt64(0x0102030405060708LL);
    s.WriteDouble(1.0);
    EXPECT_EQ(Hex(s), "FEFFFFFF0807060504030201000000000000F03F");
    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadDouble(), 1.0);
}

TEST(CStreamTest, StringRecords) {
    CStream s(0);
    s.WriteString(nullptr);
    EXPECT_EQ(Hex(s), "00000000");
    s.WriteString("ab");
    EXPECT_EQ(Hex(s), "00000000020000006162");
    s.Seek(0, 0);
    // A non-null start value shows that a zero count overwrites the caller's pointer with null.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(s.ReadString(&text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(s.ReadString(&text), 2);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    MemoryManager_Free(text);
}

// A positive count always yields allocated text here, empty if no bytes follow, while a negative
// count yields null. The count itself may be short: the single byte 03 is taken as 3, where
// ReadInt32 would have returned 0.
TEST(CStreamTest, StringCountBeyondTheBytesCopiesWhatRemains) {
    struct Case {
        const char* hex;
        int32_t copied;
        const char* text; // null: no text
    };
    const Case cases[] = {
        {"FFFFFF7F6162", 2, "ab"}, // count 2^31 - 1, two bytes follow
        {"0A000000", 0, ""},       // count 10, nothing follows
        {"FFFFFFFF6162", 0, nullptr}, // negative count
        {"03", 0, ""},             // count from its one byte: 3, nothing follows
    };
    for (const Case& c : cases) {
        CStream s(0);
        s.ReadHex(c.hex);
        char* text = nullptr;
        EXPECT_EQ(s.ReadString(&text), c.copied) << c.hex;
        if (c.text) {
            ASSERT_NE(text, nullptr) << c.hex;
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text, nullptr) << c.hex;
        }
        MemoryManager_Free(text);
    }
}

// A source stream holding a length word (when given) and the zlib form of the text.
std::vector<uint8_t> Compressed(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
    // compress replaced the worst-case bound in size with the real length, so the tail is cut to
    // make z.size() the true block length.
    out.resize(size);
    return out;
}

// The length word is passed separately from the bytes so that a test can state a false length. The
// position ends up after the block.
void WriteBlock(CStream* s, uint32_t lengthWord, const std::vector<uint8_t>& bytes) {
    s->WriteInt32(static_cast<int32_t>(lengthWord));
    s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TEST(ZDecompressStreamTest, InflatesTheNextBlock) {
    const std::vector<uint8_t> z = Compressed("hello");
    CStream source(0);
    WriteBlock(&source, static_cast<uint32_t>(z.size()), z);
    source.WriteInt32(99); // bytes after the block stay for the caller
    source.Seek(0, 0);
    CapturingConsole console;
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    // The output block may be larger than the text, so only a lower bound is checked before the
    // first five bytes are compared.
    ASSERT_GE(out->GetCapacity(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), 5), "hello");
    EXPECT_EQ(source.GetPosition(), 4 + static_cast<int32_t>(z.size()));
    EXPECT_EQ(source.ReadInt32(), 99);
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"ZDecompressStream " + std::to_string(z.size()) + "\n",
                                                      "Done ZDecompressStream\n"}));
    delete out;
}

TEST(ZDecompressStreamTest, LargeOutputSpansSeveralWindows) {
    std::string text;
    // 7 and 26 share no factor, so the letters repeat every 26 characters (a, h, o, v, c...). The
    // input compresses well while the output stays at 50000 bytes.
    for (int i = 0; i < 50000; ++i) text += static_cast<char>('a' + (i * 7) % 26);
    const std::vector<uint8_t> z = Compressed(text);
    CStream source(0);
    WriteBlock(&source, static_cast<uint32_t>(z.size()), z);
    source.Seek(0, 0);
    CapturingConsole console;
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    ASSERT_GE(out->GetCapacity(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), text.size()), text);
    delete out;
}

// With two bytes left, the length word cannot be read and counts as 0. Inflation then starts from
// the first byte of the source, not from the position, and leaves the position at the end.
TEST(ZDecompressStreamTest, ZeroLengthWordTakesTheWholeSource) {
    // The block starts at offset 0, so the zlib bytes themselves sit where the length word is read.
    const std::vector<uint8_t> z = Compressed("hello");
    CStream source(0);
    source.Write(z.data(), static_cast<int64_t>(z.size()));
    source.Seek(0, 0);
    // A zlib header's first bytes read as a nonzero length; use a source of fewer than 4 bytes left.
    source.Seek(-2, 2);
    CapturingConsole console;
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), 5), "hello");
    EXPECT_EQ(source.GetPosition(), source.GetCapacity());
    ASSERT_FALSE(console.pieces.empty());
    EXPECT_EQ(console.pieces[0], "ZDecompressStream 0\n");
    delete out;
}

TEST(ZDecompressStreamTest, CorruptOrTruncatedBlocksGiveNoStream) {
    const std::vector<uint8_t> z = Compressed("hello hello hello");
    // Six bytes remove zlib's four-byte checksum and the last two bytes of compressed data. The
    // length word matches the shortened block, so the failure comes from inflating.
    std::vector<uint8_t> truncated(z.begin(), z.end() - 6);
    std::vector<uint8_t> corrupt = z;
    corrupt[0] = 0x00; // bad header
    for (const auto& block : {truncated, corrupt}) {
        CStream source(0);
        WriteBlock(&source, static_cast<uint32_t>(block.size()), block);
        source.Seek(0, 0);
        CapturingConsole console;
        EXPECT_EQ(ZDecompressStream(&source), nullptr);
        // Only the opening message is printed; the "Done" line belongs to success.
        EXPECT_EQ(console.pieces.size(), 1u);
    }
}

TEST(ZDecompressStreamTest, LengthWordBeyondTheSourceStaysInsideIt) {
    // The block is cut to the bytes that remain: a complete stream still inflates, a cut one fails,
    // and nothing past the source block is read (the sanitizer build checks the reads).
    const std::vector<uint8_t> z = Compressed("hello");
    for (bool complete : {true, false}) {
        std::vector<uint8_t> block = z;
        // Losing three bytes cuts into the four-byte checksum only, so all the text can be
        // inflated but the zlib stream never completes.
        if (!complete) block.resize(block.size() - 3);
        CStream source(0);
        WriteBlock(&source, 0x7FFFFFF0u, block);
        // Exact-size copy so that the block ends where the source ends.
        CStream exact(static_cast<int64_t>(source.GetPosition()));
        // Copying straight into the block leaves the position of exact at 0, so no seek is needed
        // before inflating.
        std::memcpy(exact.data, source.data, static_cast<size_t>(source.GetPosition()));
        CapturingConsole console;
        CStream* out = ZDecompressStream(&exact);
        EXPECT_EQ(exact.GetPosition(), exact.GetCapacity());
        if (complete) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), 5), "hello");
        } else {
            EXPECT_EQ(out, nullptr);
        }
        delete out;
    }
}

} // namespace
