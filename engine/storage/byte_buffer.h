// IBuffer: the engine's byte buffer.
//
// A block of memory with a size, an alignment, a kind and one read/write position, with typed reads
// and writes of the script data types, raw byte copies, region copies between buffers, digests,
// Base64, zlib compression and file save and load. Scripts reach buffers by index through the buffer
// table (buffer_table.h); the file handles, request results, saved games, packets and audio buffers of
// the other areas create and use them directly.
//
// Kinds (BufferKind; the script constants buffer_fixed ... buffer_vbuffer have these values):
//   0 fixed   refuses what does not fit        2 wrap    wraps round to offset 0
//   1 grow    grows (doubling for typed writes) 3 fast    u8 only (Buffer_Fast), refuses what does not fit
//   4 vertex  behaves as fixed
//
// Data types (BufferDataType; byte size in brackets, little-endian; what a read gives):
//   1 u8 [1] int32    2 s8 [1] int32    3 u16 [2] int32    4 s16 [2] int32    5 u32 [4] int64
//   6 s32 [4] int32   7 f16 [2] real    8 f32 [4] real     9 f64 [8] real    10 bool [1] int32 (the byte)
//   11 string: the UTF-8 bytes and one zero byte      12 u64 [8] int64
//   13 text: the UTF-8 bytes, no terminator (read back up to a zero byte)
// Writes read u16 and u32 with Arg_GetUint32, f16 through a float and Half_FromFloat, f32 with
// Arg_GetFloat, f64 with Arg_GetReal, bool with Arg_GetBool, u64 with RValue_ToInt64, strings with
// Arg_GetString and the other integers with Arg_GetInt32 (a conversion that fails raises its own
// runtime error).
//
// Alignment: a power of two from 1 to 1024. Typed reads and writes first *align the position*:
// position := (position + wrap offset + alignment - 1) rounded down to a multiple of alignment, minus
// wrap offset; a wrap buffer then folds a position >= size back into the buffer, advancing its wrap
// offset by size (mod alignment) per fold, so that its values stay aligned in the endless stream of
// bytes rather than in the buffer.
//
// Sizes and offsets are int32. A buffer is never larger than kBufferMaxSize (its block, size plus
// alignment, stays in int32 range), and all position, size and region arithmetic is done in 64 bits,
// so no argument can overflow it: growth beyond the limit is refused (-2 from writes, false from
// Resize), positions saturate at INT32_MAX. A wrap buffer of size 0 has nothing inside it: every
// access is outside the buffer.
//
// Failures are results, not errors: Write -1 (unknown type or null text) and -2 (no room); WriteArray
// -4 (not u8) and -2; Read -1 with real -3 (outside) or real 0 (unknown type); Load, Save and
// Base64Decode false; Compress and Decompress null; Buffer_CopyRegion -1. Peek, Poke and Fill do
// nothing on bad arguments. The only messages are Decompress's zlib lines and the reference-count
// warning, both on the debug console.
//
// No lock: a buffer is used by one thread at a time (the main thread).
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/core/rvalue.h"

enum BufferKind : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_Vertex = 4,
};

enum BufferDataType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

enum BufferSeekOrigin : int32_t {
    eBuffer_SeekStart = 0,
    eBuffer_SeekRelative = 1,
    eBuffer_SeekEnd = 2,
};

inline constexpr int32_t kBufferMaxAlignment = 1024;
inline constexpr int32_t kBufferMaxSize = INT32_MAX - kBufferMaxAlignment;

// The byte size of a data type: 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0 for types 1 to 13; 0 for any
// other number.
int32_t Buffer_TypeSize(int32_t type);

// The alignment a request gives: the smallest power of two >= the request, 1 for requests of 1 or
// less, at most 1024.
int32_t Buffer_RoundAlignment(int32_t requested);

class IBuffer {
public:
    MEMORY_MANAGER_OBJECTS

    // An empty grow buffer: no block, size 0, alignment 1, owning its (absent) memory.
    IBuffer();
    // A zero-filled buffer of `size` bytes (negative sizes count as 0) with its own block of size +
    // alignment bytes. When the block cannot be had (or the size is above kBufferMaxSize) the buffer
    // is made empty: no block, size 0.
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Releases the block when the buffer owns it.
    virtual ~IBuffer();

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Makes the buffer a view of memory given by the caller (data not rounded), releasing any block it
    // owned; it frees `bytes` on destruction or resize only when ownsMemory is set. Position, used size,
    // wrap offset and reference count 0.
    void InitExternal(void* bytes, int32_t size, int32_t type, int32_t alignment, bool ownsMemory);

    // One value at the (aligned) position; 0, -1 (unknown type, null text) or -2 (no room).
    virtual int Write(int32_t dataType, const RValue* value);
    // `count` raw bytes at the position, unaligned; only u8 is accepted (-4 otherwise). A grow buffer
    // grows to max(2 x size, position + count); any other kind that lacks room returns -2.
    virtual int WriteArray(int32_t dataType, const uint8_t* bytes, int32_t count);
    // One value from the (aligned) position into `out` (initialised); 0, or -1 with real -3 (outside
    // the buffer) or real 0 (unknown type). Strings and texts run to a zero byte or the buffer's end
    // (never wrapping) and advance past it; a wrap buffer's position then folds back into it.
    virtual int Read(int32_t dataType, RValue* out);
    // Start: position := max(offset, 0). End: size - clamp(offset, 0, size). Relative: position +
    // offset, at least 0; a wrap buffer folds it into the buffer, moving its wrap offset. Start and end
    // clear the wrap offset. Any other origin changes nothing. Returns the position.
    virtual int32_t Seek(int32_t origin, int32_t offset);
    // A value at an offset, position unchanged, unaligned; `out` is left as it is when the value does
    // not lie in the buffer (a wrap buffer reduces the offset modulo its size and wraps the bytes);
    // an unknown type gives real 0.
    virtual void Peek(int32_t offset, int32_t dataType, RValue* out);
    // A value written at an offset, position unchanged; nothing when it does not fit (a wrap buffer
    // reduces the offset and wraps the bytes) or for an unknown type.
    virtual void Poke(int32_t offset, int32_t dataType, const RValue* value);
    // The used bytes of the region (CopyOut) written as the whole file in the save area.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // A file of the save area (else of the program folder) copied in with WriteFromMemory (count -1:
    // all of it). Names beginning with "http://" or "https://" are refused.
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset);
    // The used bytes of the region as Base64 text in `out` ("" for an empty region); null out: nothing.
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    // Decodes the text (its length from Base64DecodedLength) and copies it in with WriteFromMemory.
    // False for a null text or a decoded length of 0 or less.
    virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
    // Digests of a region of the whole buffer (see DigestRegion in the source): a size < 0 means the
    // buffer's size; a wrap buffer reads round its end; other buffers clamp the offset into the buffer
    // (past the end: the last byte) and the size to what follows it. MD5 and SHA1 give lower-case hex
    // text (MD5 of a buffer of size 0 leaves `out` unchanged); CRC32 the non-inverted register of
    // Crc32_Compute as a real 0 to 4294967295 (4294967295 for an empty region). Null out: nothing.
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    // A new block of newSize bytes, the old contents kept and the rest zero; a position at or past the
    // new end becomes 0 with the wrap offset; the used size is limited to the new size. A negative
    // size, one above kBufferMaxSize or a failed allocation changes nothing and gives false.
    virtual bool Resize(int32_t newSize);
    // Buffer_CopyRegion from this whole buffer (its size, not its used size) into the destination
    // (which may be this buffer: the bytes are read from a snapshot then).
    virtual void CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    // Repeats a value over a region (see Fill in the source). buffer_fill passes stride -1 and zero
    // gaps true.
    virtual void Fill(int32_t offset, int32_t size, int32_t dataType, const RValue* value, int32_t stride,
                      bool zeroGaps);
    // The used bytes of the region compressed as a zlib stream (default level) in a new block of the
    // memory manager that the caller frees; null for an empty region or a zlib error.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength);
    // The first used-size bytes inflated from a zlib stream into a new block that the caller frees;
    // null (after a debug-console line) when they are no complete zlib stream or the output would
    // pass kDecompressMaxBytes (storage_limits.h).
    virtual uint8_t* Decompress(int32_t* outLength);

    // Raw bytes at the position, unaligned (see the source for wrap and clamp rules). Both return the
    // byte count moved.
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    // Read of a string value as a new text of the memory manager (the caller frees it); null when none.
    char* ReadString();
    // Write of a string value (a null text writes the text "\x04"); Write's result.
    int WriteString(const char* text);
    // The region [offset, offset + size) of the used bytes, clamped: offset into 0 .. used - 1, a size
    // < 0 means the used size. A new zero-filled block the caller frees (null for an empty region).
    bool CopyOut(uint8_t** outBytes, int32_t* outLength, int32_t offset, int32_t size) const;
    // Buffer_CopyRegion of outside bytes into this buffer (growing when it is a grow buffer or empty,
    // wrapping when it is a wrap buffer). False only for null bytes.
    bool WriteFromMemory(const void* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                         int32_t destinationOffset);

    // Users holding the buffer in use (pending loads, requests, buffer sounds); buffer_delete refuses
    // while the count is above 0. Falling below 0 writes a warning and stays negative.
    void AddRef() { ++referenceCount; }
    void ReleaseRef();

    bool IsWrap() const { return type == eBuffer_Wrap; }
    bool IsGrow() const { return type == eBuffer_Grow; }

    uint8_t* block = nullptr;
    int32_t allocatedSize = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t type = eBuffer_Grow;
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t wrapOffset = 0;
    RValue scratch;
    bool ownsMemory = true;
    int32_t referenceCount = 0;

protected:
    void AlignPosition();
    // position := p, a wrap buffer folding a p at or past its end back into it.
    void SetWrappingPosition(int64_t p);
    // used size := min(max(used size, end), size).
    void UpdateUsed(int64_t end);
    // Grows a grow buffer by doubling (from the needed end when empty) to hold `needed` bytes.
    bool GrowTo(int64_t needed);
};

// Kinds 0, 1, 2 and 4.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Kind 3: u8 only, no alignment, no growth, no wrap; values read back as reals.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    // -4 for a type other than u8, -2 at or past the end; else the byte and 0.
    int Write(int32_t dataType, const RValue* value) override;
    // `out` real 0 first; -4 for a type other than u8, -2 at or past the end; else the byte as a real.
    int Read(int32_t dataType, RValue* out) override;
    // `out` real 0, or the byte as a real for u8 inside the buffer.
    void Peek(int32_t offset, int32_t dataType, RValue* out) override;
    void Poke(int32_t offset, int32_t dataType, const RValue* value) override;
};

// Copies `count` bytes (-1: all) of a source block into a buffer; result the end offset in the
// destination or -1. Source: wrapping reduces the offset modulo its length and reads round its end;
// else the offset is clamped into the block and the count to what follows. Destination: a grow buffer
// (when grow is allowed) is resized to exactly offset + count when short; a wrapping one reduces the
// offset and writes round its end; else the offset must lie inside and the count is cut to fit. The
// destination's used size follows each piece; its position is not used.
int32_t Buffer_CopyRegion(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t count, int32_t destinationOffset, bool growAllowed, bool destinationWraps,
                          bool sourceWraps);

// The same between two plain blocks (vertex data): no growth, no used size; a destination length < 1
// gives -1.
int32_t Buffer_CopyMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                          int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                          bool destinationWraps, bool sourceWraps);

// Test hook: lowers the most bytes Decompress gives (below kDecompressMaxBytes, storage_limits.h) so
// that a test can cross the bound with a small stream; 0 restores the stated bound.
void Buffer_SetDecompressLimitForTest(int64_t bytes);
