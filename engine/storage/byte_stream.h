// CStream: the engine's small growable byte stream, and zlib inflation of a block held in one.
//
// One position serves both reading and writing; the capacity is also the end for every read. All
// multi-byte values are little-endian. Record forms: int32 (4 bytes), int64 (8 bytes), double (the
// 8 bytes of an IEEE 754 double), string (an int32 byte count, then that many bytes, no terminator).
//
// The block comes from the memory manager and belongs to the stream unless the stream is borrowed (a
// view of someone else's bytes, which the stream never frees, resizes or writes). Capacity and
// position stay below 2^31; comparisons use the low 32 bits of each as signed numbers. A position
// whose low 32 bits are negative (reachable through Seek) has nothing to read and takes no writes.
//
// Growth: when fewer bytes remain than a write needs, the capacity becomes the larger of twice the old
// capacity and position + count (the block is not cleared). A stream made with capacity 0 grows to
// exactly the first write's end, then at least doubles.
#pragma once

#include <cstdint>

class CStream {
public:
    // Not borrowed, position 0, capacity n; a block of n bytes is allocated when n is above 0.
    explicit CStream(int64_t initialCapacity = 0);
    // A borrowed view of `size` bytes owned by someone else. It must not outlive them.
    CStream(uint8_t* bytes, int64_t size);
    // Frees the block unless borrowed.
    ~CStream();

    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    int32_t GetCapacity() const { return static_cast<int32_t>(capacity); }
    int32_t GetPosition() const { return static_cast<int32_t>(position); }

    // Origin 0: position = offset; 1: position += offset; 2: position = capacity + offset; any other
    // origin changes nothing. Origins 0 and 2 clear the high 32 bits of the position. Returns the
    // position's low 32 bits.
    int32_t Seek(int32_t offset, int16_t origin);

    // Copies up to count bytes from the position (cut at the capacity) and advances; returns the
    // number copied (0 for a null destination or nothing to copy).
    int64_t Read(void* destination, int64_t count);
    // Copies count bytes to the position, growing the block, and advances; returns the number
    // written: 0 for a count of 0 or below, a null source, a borrowed stream that would need to grow,
    // or a failed resize.
    int64_t Write(const void* source, int64_t count);

    // The value at the position, advancing by its size; 0 without moving when fewer bytes remain.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // Store the value at the position (growing as Write does) and advance; nothing when growth fails.
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);

    // Reads a string record: the int32 count (when fewer than 4 bytes remain, the bytes that remain
    // give its low bytes), then up to count bytes into a new zero-terminated text from the memory
    // manager. A count of 0 or below stores null. Returns the number of bytes copied. A count larger
    // than the bytes that remain only allocates what remains.
    int32_t ReadString(char** slot);
    // Writes a string record (a null text writes only a zero count).
    void WriteString(const char* text);

    // The bytes from 0 to the position as upper-case hexadecimal text from the memory manager (the
    // caller frees it); null when the position is 0 or below.
    void WriteHex(char** slot) const;
    // Replaces the stream's bytes with those that the text's leading pairs of hexadecimal digits give
    // (either case); the scan stops at the first pair that is not two digits, and an odd last digit is
    // not used. The capacity becomes the number of bytes, the position 0. A null or empty text changes
    // nothing.
    void ReadHex(const char* text);

    bool borrowed = false;
    int64_t capacity = 0;
    int64_t position = 0;
    uint8_t* data = nullptr;

private:
    // Makes room for count bytes at the position. False when it cannot.
    bool Reserve(int64_t count);
    // Bytes that remain from the position to the capacity (0 when the position is at, past or
    // before the block).
    int64_t Remaining() const;
};

// Reads the next compressed block of the source: a little-endian uint32 length (0 when fewer than 4
// bytes remain, and the position then stays), then that many bytes of zlib data (cut to the bytes that
// remain). A length of 0 takes the whole source block from offset 0 instead and moves the source to
// its end. Writes "ZDecompressStream %d\n" and, on success, "Done ZDecompressStream\n" to the debug
// console. Returns a new stream (position 0, capacity possibly above the inflated length) that the
// caller deletes, or null when the data is corrupt or truncated.
CStream* ZDecompressStream(CStream* source);

// Inflates the zlib stream read from `input` (from its position, in chunks of at most 16384 bytes)
// and appends the bytes to `output`. 0 at the end of the zlib stream; zlib's error for a data or
// memory error; -3 when a dictionary is asked for or the input ends first; -1 when the output stream
// stores fewer bytes than were inflated.
int32_t Stream_Inflate(CStream* input, CStream* output);
