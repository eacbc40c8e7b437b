/*
 * Keeps a block of bytes with one position that reads and writes share, and moves script values,
 * raw bytes and strings in and out of it. Typed calls align the position, convert through the
 * helpers of buffer_values.h and then advance; raw calls go straight to the bytes. Growth ends in
 * Resize, which replaces the block, so a pointer into data is stale after a call that grows. Wrap
 * buffers also carry a wrap offset, which must change whenever a typed call or a relative seek
 * folds the position.
 */
#include "engine/storage/byte_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/ref_string.h"
#include "engine/storage/buffer_values.h"

namespace {

// The (aligned) address at which data starts in a block allocated for it.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
    const uintptr_t a = static_cast<uintptr_t>(alignment);
    // Adding a - 1 and clearing the low bits rounds up: 0x1003 with alignment 16 becomes 0x1012,
    // then 0x1010. At most alignment - 1 bytes are skipped, which is why blocks are allocated with
    // alignment bytes to spare. The mask works only for powers of two.
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + a - 1) & ~(a - 1));
}

} // namespace

int32_t Buffer_TypeSize(int32_t type) {
    static constexpr int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    // String and text give 0 as well, so a caller must sort them out before taking 0 for an
    // unknown type, as Read does.
    return Buffer_IsKnownType(type) ? kSizes[type] : 0;
}

int32_t Buffer_RoundAlignment(int32_t requested) {
    int32_t alignment = 1;
    while (alignment < requested && alignment < kBufferMaxAlignment) alignment <<= 1;
    return alignment;
}

// ---------------------------------------------------------------------------------------------------
// Construction

IBuffer::IBuffer() { scratch = RValue_MakeReal(0.0); }

IBuffer::IBuffer(int32_t requestedSize, int32_t kind, int32_t requestedAlignment) {
    scratch = RValue_MakeReal(0.0);
    type = kind;
    alignment = Buffer_RoundAlignment(requestedAlignment);
    const int32_t wanted = std::max(requestedSize, 0);
    if (wanted > kBufferMaxSize) return;
    block = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(wanted) + static_cast<size_t>(alignment), __FILE__, __LINE__, true));
    if (!block) return;
    allocatedSize = wanted + alignment;
    data = AlignUp(block, alignment);
    size = wanted;
}

IBuffer::~IBuffer() {
    // The block is freed, not data, which may have been rounded up past the block's start.
    if (ownsMemory) MemoryManager_Free(block);
    block = nullptr;
    data = nullptr;
    size = allocatedSize = usedSize = 0;
    scratch.Free();
}

void IBuffer::InitExternal(void* bytes, int32_t byteCount, int32_t kind, int32_t requestedAlignment, bool owns) {
    if (ownsMemory && block != bytes) MemoryManager_Free(block);
    block = data = static_cast<uint8_t*>(bytes);
    size = bytes ? std::clamp(byteCount, 0, kBufferMaxSize) : 0;
    type = kind;
    alignment = Buffer_RoundAlignment(requestedAlignment);
    allocatedSize = size + alignment;
    ownsMemory = owns;
    position = usedSize = wrapOffset = referenceCount = 0;
}

void IBuffer::ReleaseRef() {
    if (--referenceCount < 0) DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

// ---------------------------------------------------------------------------------------------------
// Position helpers

void IBuffer::UpdateUsed(int64_t end) {
    // An end below the used size leaves it alone, so rewriting early bytes does not shrink it;
    // only a smaller size does: used 8 becomes 5 after a resize to 5.
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

void IBuffer::SetWrappingPosition(int64_t p) {
    if (IsWrap() && size > 0 && p >= size) {
        // Fold back into the buffer; each fold advances the wrap offset by size (mod alignment).
        const int64_t a = alignment;
        // With size 10, alignment 4 and wrap offset 0, p = 13 makes 1 fold: the wrap offset
        // becomes (0 + 1 * 2) % 4 = 2 and p becomes 3.
        const int64_t folds = p / size;
        wrapOffset = static_cast<int32_t>((wrapOffset + Buffer_Modulo(folds, a) * (size % a)) % a);
        p -= folds * size;
    }
    position = Buffer_SaturateInt32(p);
}

void IBuffer::AlignPosition() {
    const int64_t a = alignment; // a power of two: rounding down is a mask
    // The rounding is done on position plus wrap offset. In a wrap buffer of size 10 and alignment
    // 4 that has folded once, the wrap offset is 2, so position 0 becomes ((0 + 2 + 3) & ~3) - 2 =
    // 2, which is byte 12 of the stream.
    const int64_t p = ((static_cast<int64_t>(position) + wrapOffset + a - 1) & ~(a - 1)) - wrapOffset;
    SetWrappingPosition(p);
}

bool IBuffer::GrowTo(int64_t needed) {
    if (needed <= size) return true;
    if (needed > kBufferMaxSize) return false;
    // Starting from at least 1 keeps the doubling from sticking at 0. Size 10 with 25 needed goes
    // to 20, then 40; the doubled value is held in 64 bits and cut to the limit before the cast.
    int64_t grown = std::max(size, 1);
    while (grown < needed) grown *= 2;
    return Resize(static_cast<int32_t>(std::min<int64_t>(grown, kBufferMaxSize)));
}

// ---------------------------------------------------------------------------------------------------
// Typed access

int IBuffer::Write(int32_t dataType, const RValue* value) {
    AlignPosition();
    if (position >= size && !IsGrow()) return -2;
    if (dataType == eBuffer_U8 || dataType == eBuffer_S8) {
        // Only the low eight bits are kept: 300 is stored as 44 and -1 as 255.
        const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
        if (position >= size && !GrowTo(static_cast<int64_t>(position) + 1)) return -2;
        // In a wrap buffer this may leave the position equal to size; the next typed call folds it
        // in AlignPosition and moves the wrap offset.
        data[position++] = byte;
        UpdateUsed(position);
        return 0;
    }
    BufferValueBytes bytes;
    if (!BufferValue_Encode(dataType, value, false, &bytes)) return -1;
    const int64_t end = static_cast<int64_t>(position) + bytes.length;
    if (end > size) {
        if (IsGrow()) {
            if (!GrowTo(end)) return -2;
        } else if (!IsWrap()) {
            return -2;
        }
    }
    if (IsWrap()) {
        // Goes byte by byte, as a long string may cross the end more than once. With size 10,
        // alignment 4 and wrap offset 0, a u32 at 8 fills 8, 9, 0 and 1 and leaves position 2 and
        // wrap offset 2; their sum 4 is again aligned.
        for (int64_t i = 0; i < bytes.length; ++i) {
            data[position++] = bytes.bytes[i];
            if (position >= size) {
                position = 0;
                wrapOffset = (wrapOffset + size) % alignment;
            }
        }
    } else {
        if (bytes.length > 0) std::memcpy(data + position, bytes.bytes, static_cast<size_t>(bytes.length));
        position = static_cast<int32_t>(end);
    }
    UpdateUsed(position);
    return 0;
}

int IBuffer::WriteArray(int32_t dataType, const uint8_t* bytes, int32_t count) {
    if (dataType != eBuffer_U8) return -4;
    if (count <= 0 || !bytes) return 0;
    // The position is not aligned here, and bytes must not point into this buffer: the Resize
    // below frees an owned block before the copy is made.
    const int64_t start = std::max(position, 0);
    const int64_t end = start + count;
    if (end > size) {
        if (!IsGrow() || end > kBufferMaxSize) return -2;
        if (!Resize(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(2 * static_cast<int64_t>(size), end),
                                                           kBufferMaxSize))))
            return -2;
    }
    std::memcpy(data + start, bytes, static_cast<size_t>(count));
    position = static_cast<int32_t>(end);
    UpdateUsed(position);
    return 0;
}

int IBuffer::Read(int32_t dataType, RValue* out) {
    RValue_SetReal(out, 0.0);
    AlignPosition();
    if (position >= size) {
        RValue_SetReal(out, -3.0);
        return -1;
    }
    if (Buffer_IsTextType(dataType)) {
        // The text never wraps; past the end, a wrap buffer's position folds as after any wrap.
        const int64_t length = BufferValue_SetStringUpToZero(out, data + position, data + size);
        // The extra 1 steps over the zero byte and is added even when the text ran to the end: 3
        // bytes from position 5 of 8 give position 9, where a fixed buffer's next Read fails.
        SetWrappingPosition(static_cast<int64_t>(position) + length + 1);
        return 0;
    }
    const int32_t n = Buffer_TypeSize(dataType);
    if (n == 0) return -1;
    if (static_cast<int64_t>(position) + n > size && !IsWrap()) {
        RValue_SetReal(out, -3.0);
        return -1;
    }
    uint8_t bytes[8];
    if (IsWrap()) {
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = data[position++];
            if (position >= size) {
                position = 0;
                wrapOffset = (wrapOffset + size) % alignment;
            }
        }
    } else {
        std::memcpy(bytes, data + position, static_cast<size_t>(n));
        position += n;
    }
    BufferValue_Decode(dataType, bytes, out);
    return 0;
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset) {
    switch (origin) {
    case eBuffer_SeekStart:
        wrapOffset = 0;
        // Not limited to size: a fixed buffer may be placed past its end, and a grow buffer that
        // writes there gets zero bytes in the gap from Resize.
        position = std::max(offset, 0);
        break;
    case eBuffer_SeekEnd:
        wrapOffset = 0;
        position = size - std::clamp(offset, 0, size);
        break;
    case eBuffer_SeekRelative: {
        int64_t p = static_cast<int64_t>(position) + offset;
        if (IsWrap() && size > 0) {
            const int64_t a = alignment;
            if (p < 0) {
                // Rounds the number of folds up: with size 10, alignment 4, position 3 and offset
                // -5, p = -2 needs (2 + 9) / 10 = 1 fold and ends at 8. Adding a - size % a takes
                // one forward fold back without a negative remainder: wrap offset 2 plus 2 gives 0
                // again.
                const int64_t folds = (-p + size - 1) / size;
                wrapOffset = static_cast<int32_t>((wrapOffset + Buffer_Modulo(folds, a) * (a - size % a)) % a);
                p += folds * size;
            }
            if (p >= size) {
                const int64_t folds = p / size;
                wrapOffset = static_cast<int32_t>((wrapOffset + Buffer_Modulo(folds, a) * (size % a)) % a);
                p -= folds * size;
            }
            position = static_cast<int32_t>(p);
        } else {
            position = Buffer_SaturateInt32(std::max<int64_t>(p, 0));
        }
        break;
    }
    default:
        break;
    }
    return position;
}

void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
    if (offset < 0) return;
    const int32_t n = Buffer_TypeSize(dataType);
    int64_t at = offset;
    if (IsWrap()) {
        if (size <= 0) return;
        at = Buffer_Modulo(at, size);
    } else if (at > static_cast<int64_t>(size) - n) {
        return;
    }
    if (!Buffer_IsKnownType(dataType)) {
        RValue_SetReal(out, 0.0);
        return;
    }
    if (Buffer_IsTextType(dataType)) {
        BufferValue_SetStringUpToZero(out, data + at, data + size);
        return;
    }
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i) bytes[i] = data[(at + i) % size];
    BufferValue_Decode(dataType, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (offset < 0 || !Buffer_IsKnownType(dataType)) return;
    // A first test without the length, which for strings is known only after encoding; the exact
    // test follows.
    if (IsWrap() ? size <= 0 : offset >= size) return;
    BufferValueBytes bytes;
    if (!BufferValue_Encode(dataType, value, false, &bytes)) return;
    int64_t at = offset;
    if (IsWrap()) {
        at = Buffer_Modulo(at, size);
    } else if (at > static_cast<int64_t>(size) - bytes.length) {
        return;
    }
    // UpdateUsed caps the end at size, so a value that wraps counts the buffer as used up to its
    // end: a u32 at 8 of 10 asks for 12 and gets 10.
    UpdateUsed(at + bytes.length);
    if (IsWrap()) {
        for (int64_t i = 0; i < bytes.length; ++i) data[(at + i) % size] = bytes.bytes[i];
    } else if (bytes.length > 0) {
        std::memcpy(data + at, bytes.bytes, static_cast<size_t>(bytes.length));
    }
}

// ---------------------------------------------------------------------------------------------------
// Raw bytes

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    int64_t total = static_cast<int64_t>(elementSize) * count;
    if (total <= 0 || !destination) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (IsWrap()) {
        if (size <= 0) return 0;
        int64_t at = Buffer_Modulo(position, size);
        // A total above size runs round the buffer again: size 4, position 3 and 6 bytes copy
        // pieces of 1, 4 and 1 and leave position 1.
        for (int64_t done = 0; done < total;) {
            const int64_t piece = std::min(total - done, size - at);
            std::memcpy(out + done, data + at, static_cast<size_t>(piece));
            done += piece;
            at = Buffer_Modulo(at + piece, size);
        }
        position = static_cast<int32_t>(at);
        return Buffer_SaturateInt32(total);
    }
    position = std::max(position, 0);
    if (position >= size) return 0;
    total = std::min<int64_t>(total, size - position);
    std::memcpy(out, data + position, static_cast<size_t>(total));
    position += static_cast<int32_t>(total);
    return static_cast<int32_t>(total);
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    if (!source) return 0;
    int64_t total = static_cast<int64_t>(elementSize) * count;
    if (total <= 0) {
        UpdateUsed(position);
        return 0;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (IsGrow()) {
        position = std::max(position, 0);
        const int64_t end = static_cast<int64_t>(position) + total;
        // Grows to the exact end without doubling, so a run of small appends copies the block
        // again and again. As in WriteArray, source must not lie in this buffer.
        if (end > size && (end > kBufferMaxSize || !Resize(static_cast<int32_t>(end)))) return 0;
    } else if (size <= 0) {
        return 0;
    }
    if (IsWrap()) {
        int64_t at = Buffer_Modulo(position, size);
        for (int64_t done = 0; done < total;) {
            const int64_t piece = std::min(total - done, size - at);
            std::memcpy(data + at, in + done, static_cast<size_t>(piece));
            done += piece;
            // Done for each piece, since the one that reaches the end must raise the used size to
            // size before at returns to a small value.
            UpdateUsed(at + piece);
            at = Buffer_Modulo(at + piece, size);
        }
        position = static_cast<int32_t>(at);
        return Buffer_SaturateInt32(total);
    }
    position = std::max(position, 0);
    if (position >= size) return 0;
    total = std::min<int64_t>(total, size - position);
    std::memcpy(data + position, in, static_cast<size_t>(total));
    position += static_cast<int32_t>(total);
    UpdateUsed(position);
    return static_cast<int32_t>(total);
}

char* IBuffer::ReadString() {
    Read(eBuffer_String, &scratch);
    // The kind shows whether a string came back: a failed Read leaves a real in scratch, and so
    // does Buffer_Fast's Read, which takes u8 only. The text is copied before scratch lets go of
    // it.
    const char* text = scratch.Kind() == VALUE_STRING ? RValue_GetCString(&scratch) : nullptr;
    char* copy = text ? String_Duplicate(text) : nullptr;
    RValue_FreeToUndefined(&scratch);
    return copy;
}

int IBuffer::WriteString(const char* text) {
    RValue_SetString(&scratch, text ? text : "\x04");
    const int result = Write(eBuffer_String, &scratch);
    RValue_FreeToUndefined(&scratch);
    return result;
}

bool IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > kBufferMaxSize) return false;
    uint8_t* newBlock = static_cast<uint8_t*>(MemoryManager_Alloc(
        static_cast<size_t>(newSize) + static_cast<size_t>(alignment), __FILE__, __LINE__, false));
    // Nothing has changed up to here, so a failed allocation leaves the buffer usable; the old
    // block is freed only after its bytes are copied.
    if (!newBlock) return false;
    uint8_t* newData = AlignUp(newBlock, alignment);
    const int32_t kept = data ? std::min(size, newSize) : 0;
    if (kept > 0) std::memcpy(newData, data, static_cast<size_t>(kept));
    if (newSize > kept) std::memset(newData + kept, 0, static_cast<size_t>(newSize - kept));
    if (ownsMemory) MemoryManager_Free(block);
    block = newBlock;
    data = newData;
    allocatedSize = newSize + alignment;
    size = newSize;
    ownsMemory = true;
    if (position >= newSize) {
        position = 0;
        wrapOffset = 0;
    }
    UpdateUsed(position);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Buffer_Fast

int Buffer_Fast::Write(int32_t dataType, const RValue* value) {
    if (dataType != eBuffer_U8) return -4;
    if (position >= size) return -2;
    if (position < 0) position = 0;
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    if (position >= usedSize) usedSize = position + 1;
    data[position++] = byte;
    return 0;
}

int Buffer_Fast::Read(int32_t dataType, RValue* out) {
    RValue_SetReal(out, 0.0);
    if (dataType != eBuffer_U8) return -4;
    if (position >= size) return -2;
    if (position < 0) position = 0;
    RValue_SetReal(out, data[position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* out) {
    // Unlike IBuffer::Peek, which leaves out alone when the offset is outside the buffer, this
    // clears it whatever the arguments.
    RValue_SetReal(out, 0.0);
    if (dataType == eBuffer_U8 && offset >= 0 && offset < size) RValue_SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (dataType != eBuffer_U8 || offset < 0 || offset >= size) return;
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    if (offset >= usedSize) usedSize = offset + 1;
    data[offset] = byte;
}
