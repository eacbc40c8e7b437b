/*
 * Moves numbers, strings and raw bytes through a block with one position, in little-endian order,
 * and inflates zlib data from one such stream into another. A stream either owns its block, which
 * Reserve enlarges for writes, or borrows the caller's, which is never enlarged or freed. Reads
 * are bounded by the capacity, not by a separate count of bytes written. Read and Write both start
 * at the position, so a stream just written has to be rewound before it is read.
 */
#include "engine/storage/byte_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"

namespace {

constexpr int64_t kMaxStreamSize = INT32_MAX;
constexpr int64_t kInflateChunk = 16384;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Little-endian assembly and storage, independent of the host's byte order.
uint64_t LoadLittle(const uint8_t* p, int n) {
    uint64_t v = 0;
    // Takes the highest byte first: 01 02 00 00 builds up to 0x0201 = 513.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void StoreLittle(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

voidpf StreamZAlloc(voidpf, uInt items, uInt size) {
    return MemoryManager_Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}

void StreamZFree(voidpf, voidpf address) { MemoryManager_Free(address); }

} // namespace

CStream::CStream(int64_t initialCapacity) {
    // An out-of-range capacity or a failed allocation leaves the stream empty without reporting
    // it; the first write then gets a block through Reserve.
    if (initialCapacity > 0 && initialCapacity <= kMaxStreamSize) {
        data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(initialCapacity), __FILE__, __LINE__, false));
        if (data) capacity = initialCapacity;
    }
}

CStream::CStream(uint8_t* bytes, int64_t size) : borrowed(true) {
    if (bytes && size > 0) {
        data = bytes;
        capacity = size;
    }
}

CStream::~CStream() {
    if (!borrowed) MemoryManager_Free(data);
    data = nullptr;
    capacity = 0;
}

int32_t CStream::Seek(int32_t offset, int16_t origin) {
    // No range check is made: a position outside the block is allowed, and Remaining then gives 0,
    // so reads return nothing.
    switch (origin) {
    case 0:
        position = static_cast<uint32_t>(offset);
        break;
    case 1:
        position += offset;
        break;
    case 2:
        position = static_cast<uint32_t>(static_cast<int64_t>(GetCapacity()) + offset);
        break;
    default:
        break;
    }
    return GetPosition();
}

int64_t CStream::Remaining() const {
    const int32_t pos = GetPosition();
    const int32_t cap = GetCapacity();
    if (pos < 0 || pos >= cap) return 0;
    return static_cast<int64_t>(cap) - pos;
}

int64_t CStream::Read(void* destination, int64_t count) {
    if (!destination || count <= 0) return 0;
    const int64_t n = std::min(count, Remaining());
    if (n <= 0) return 0;
    std::memcpy(destination, data + GetPosition(), static_cast<size_t>(n));
    position = static_cast<uint32_t>(GetPosition() + n);
    return n;
}

bool CStream::Reserve(int64_t count) {
    const int32_t pos = GetPosition();
    if (pos < 0 || static_cast<int64_t>(pos) + count > kMaxStreamSize) return false;
    position = pos;
    if (capacity - position >= count) return true;
    if (borrowed) return false;
    // Doubles, or takes the needed end if that is larger: capacity 16 with position 10 and count
    // 10 gives 32, with count 100 it gives 110.
    const int64_t grown = std::min(std::max(capacity * 2, position + count), kMaxStreamSize);
    void* block = MemoryManager_Realloc(data, static_cast<size_t>(grown), __FILE__, __LINE__);
    if (!block) return false;
    data = static_cast<uint8_t*>(block);
    capacity = grown;
    return true;
}

int64_t CStream::Write(const void* source, int64_t count) {
    // All or nothing, unlike Read, which gives what is left. The source must not lie in this
    // stream's own block, which Reserve may move.
    if (!source || count <= 0 || !Reserve(count)) return 0;
    std::memcpy(data + position, source, static_cast<size_t>(count));
    position += count;
    return count;
}

int32_t CStream::ReadInt32() {
    // A short stream gives 0 without moving the position, which the caller cannot tell from a
    // stored 0.
    if (Remaining() < 4) return 0;
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(LoadLittle(data + GetPosition(), 4)));
    position = GetPosition() + 4;
    return v;
}

int64_t CStream::ReadInt64() {
    if (Remaining() < 8) return 0;
    const int64_t v = static_cast<int64_t>(LoadLittle(data + GetPosition(), 8));
    position = GetPosition() + 8;
    return v;
}

double CStream::ReadDouble() {
    const int64_t bits = ReadInt64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void CStream::WriteInt32(int32_t value) {
    if (!Reserve(4)) return;
    StoreLittle(data + position, static_cast<uint32_t>(value), 4);
    position += 4;
}

void CStream::WriteInt64(int64_t value) {
    if (!Reserve(8)) return;
    StoreLittle(data + position, static_cast<uint64_t>(value), 8);
    position += 8;
}

void CStream::WriteDouble(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt64(bits);
}

int32_t CStream::ReadString(char** slot) {
    // Zeroed because Read may fill only part of it: with just 05 00 left the count is still a
    // defined 5.
    uint8_t countBytes[4] = {0, 0, 0, 0};
    Read(countBytes, 4);
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(LoadLittle(countBytes, 4)));
    if (count <= 0) {
        *slot = nullptr;
        return 0;
    }
    // Only the bytes that remain can be copied; never allocate for more.
    const int64_t available = std::min<int64_t>(count, Remaining());
    // The added byte is the terminator, which nothing below writes: it relies on the zeroed
    // allocation asked for by true. A count of 100 with 10 bytes left allocates 11 and returns 10.
    char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(available) + 1, __FILE__, __LINE__, true));
    if (!text) {
        *slot = nullptr;
        return 0;
    }
    const int64_t copied = Read(text, available);
    *slot = text;
    return static_cast<int32_t>(copied);
}

void CStream::WriteString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    const int32_t count = static_cast<int32_t>(std::min<size_t>(length, kMaxStreamSize));
    // Null and empty texts both store a count of 0 and so read back as null; no terminator is
    // stored.
    WriteInt32(count);
    if (count != 0) Write(text, count);
}

void CStream::WriteHex(char** slot) const {
    const int32_t pos = GetPosition();
    if (pos <= 0) {
        *slot = nullptr;
        return;
    }
    // The bytes written so far lie within the block (writes never pass it).
    const int64_t n = std::min<int64_t>(pos, capacity);
    // Covers the bytes from 0 to the position, not the whole capacity, with two digits each plus a
    // terminator: 3 bytes need 7.
    char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(n) * 2 + 1, __FILE__, __LINE__, false));
    if (!text) {
        *slot = nullptr;
        return;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    text[2 * n] = '\0';
    *slot = text;
}

void CStream::ReadHex(const char* text) {
    if (!text || !*text) return;
    int64_t pairs = 0;
    // Stops at the first pair that is not two hex digits, so a lone last digit is dropped: 0A1
    // gives one byte. The terminating zero is no digit, and && then keeps the character after it
    // from being read.
    while (HexDigitValue(text[2 * pairs]) >= 0 && HexDigitValue(text[2 * pairs + 1]) >= 0 && pairs < kMaxStreamSize)
        ++pairs;

    uint8_t* block = data;
    if (borrowed || pairs > capacity) {
        // A borrowed block is never resized: the stream takes a block of its own.
        block = static_cast<uint8_t*>(pairs > 0 ? MemoryManager_Alloc(static_cast<size_t>(pairs), __FILE__, __LINE__, false)
                                                : nullptr);
        if (pairs > 0 && !block) return;
        if (!borrowed) MemoryManager_Free(data);
        borrowed = false;
    }
    for (int64_t i = 0; i < pairs; ++i)
        block[i] = static_cast<uint8_t>((HexDigitValue(text[2 * i]) << 4) | HexDigitValue(text[2 * i + 1]));
    data = block;
    // Set to the decoded count even when a larger block is reused, so reads stop where the decoded
    // bytes stop.
    capacity = pairs;
    position = 0;
}

int32_t Stream_Inflate(CStream* input, CStream* output) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    z.zalloc = StreamZAlloc;
    z.zfree = StreamZFree;
    z.opaque = nullptr;
    int ret = inflateInit(&z);
    if (ret != Z_OK) return ret;

    uint8_t in[kInflateChunk];
    uint8_t out[kInflateChunk];
    do {
        const int64_t got = input->Read(in, kInflateChunk);
        if (got <= 0) {
            ret = Z_DATA_ERROR; // the input ended before the zlib stream did
            break;
        }
        z.avail_in = static_cast<uInt>(got);
        z.next_in = in;
        // Repeats while the output chunk comes back full, since zlib may then hold more output for
        // the same input.
        do {
            z.avail_out = static_cast<uInt>(kInflateChunk);
            z.next_out = out;
            ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            // Z_BUF_ERROR is not among these: it means only that no progress was possible, as when
            // the last output filled the chunk exactly, and more input is then read.
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&z);
                return ret;
            }
            const int64_t have = kInflateChunk - z.avail_out;
            if (have > 0 && output->Write(out, have) != have) {
                inflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
    } while (ret != Z_STREAM_END);
    inflateEnd(&z);
    return ret == Z_STREAM_END ? 0 : ret;
}

CStream* ZDecompressStream(CStream* source) {
    uint32_t length = 0;
    if (source->GetPosition() >= 0 && source->GetCapacity() - source->GetPosition() >= 4) {
        uint8_t word[4];
        source->Read(word, 4);
        length = static_cast<uint32_t>(LoadLittle(word, 4));
    }

    CStream* input;
    if (length != 0) {
        // A view of the block's bytes, cut to what the source holds.
        const int32_t start = source->GetPosition();
        const int64_t remaining = std::max<int64_t>(0, static_cast<int64_t>(source->GetCapacity()) - start);
        // A stated length of 1000 with 300 bytes left is cut to 300.
        const int64_t take = std::min<int64_t>(length, remaining);
        input = new CStream(take > 0 ? source->data + start : nullptr, take);
        // Moved past the compressed bytes before inflating, so the caller can read on behind them
        // even when inflating fails.
        source->position = static_cast<uint32_t>(start + static_cast<int32_t>(take));
    } else {
        input = new CStream(0);
        input->Write(source->data, source->GetCapacity());
        input->position = 0;
        source->position = source->GetCapacity();
    }

    DebugConsole->Output("ZDecompressStream %d\n", static_cast<int32_t>(length));

    CStream* output = new CStream(0);
    if (Stream_Inflate(input, output) != 0) {
        delete input;
        delete output;
        return nullptr;
    }
    DebugConsole->Output("Done ZDecompressStream\n");
    delete input;
    // Rewound so that the caller, who now owns the stream, reads from the first byte.
    output->position = 0;
    return output;
}
