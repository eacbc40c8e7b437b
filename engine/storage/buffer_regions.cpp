// The region operations of IBuffer: the used-bytes region, copies between buffers and blocks, and
// fill.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/storage/buffer_values.h"
#include "engine/storage/byte_buffer.h"

namespace {

// The region copy of Buffer_CopyRegion and Buffer_CopyMemory once the destination block is settled.
// `used` (may be null) follows each piece's end.
int32_t CopyPieces(uint8_t* destination, int64_t destinationLength, int64_t destinationOffset, const uint8_t* source,
                   int64_t sourceLength, int64_t sourceOffset, int64_t n, bool crossesEnd, IBuffer* used) {
    auto updateUsed = [used](int64_t end) {
        if (used) used->usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(used->usedSize, end), used->size));
    };
    if (!crossesEnd) {
        if (n > 0) std::memmove(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(n));
        updateUsed(destinationOffset + n);
        return static_cast<int32_t>(destinationOffset + n);
    }
    while (n > 0) {
        const int64_t piece = std::min({n, destinationLength - destinationOffset, sourceLength - sourceOffset});
        std::memmove(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(piece));
        destinationOffset += piece;
        sourceOffset += piece;
        updateUsed(destinationOffset);
        destinationOffset = Buffer_Modulo(destinationOffset, destinationLength);
        sourceOffset = Buffer_Modulo(sourceOffset, sourceLength);
        n -= piece;
    }
    return static_cast<int32_t>(destinationOffset);
}

// Settles the source side of a region copy: the offset and count, and whether it crosses the end.
void SettleSource(int64_t sourceLength, int64_t* sourceOffset, int64_t* n, bool sourceWraps, bool* crosses) {
    if (sourceWraps) {
        *sourceOffset = Buffer_Modulo(*sourceOffset, sourceLength);
        *crosses = *sourceOffset + *n > sourceLength;
    } else {
        *sourceOffset = std::clamp<int64_t>(*sourceOffset, 0, sourceLength - 1);
        *n = std::min(*n, sourceLength - *sourceOffset);
    }
}

// Settles a destination that does not grow; false when nothing can be copied.
bool SettleDestination(int64_t destinationLength, int64_t* destinationOffset, int64_t* n, bool destinationWraps,
                       bool* crosses) {
    if (destinationLength < 1) return false;
    if (destinationWraps) {
        *destinationOffset = Buffer_Modulo(*destinationOffset, destinationLength);
        *crosses = *crosses || *destinationOffset + *n > destinationLength;
        return true;
    }
    *destinationOffset = std::max<int64_t>(*destinationOffset, 0);
    if (*destinationOffset >= destinationLength) return false;
    *n = std::min(*n, destinationLength - *destinationOffset);
    return true;
}

} // namespace

bool IBuffer::CopyOut(uint8_t** outBytes, int32_t* outLength, int32_t offset, int32_t regionSize) const {
    *outBytes = nullptr;
    *outLength = 0;
    if (usedSize <= 0 || !data) return true;
    const int64_t start = std::clamp<int64_t>(offset, 0, usedSize - 1);
    const int64_t length = std::min<int64_t>(regionSize < 0 ? usedSize : regionSize, usedSize - start);
    if (length <= 0) return true;
    uint8_t* copy = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true));
    if (!copy) return true;
    std::memcpy(copy, data + start, static_cast<size_t>(length));
    *outBytes = copy;
    *outLength = static_cast<int32_t>(length);
    return true;
}

bool IBuffer::WriteFromMemory(const void* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                              int32_t destinationOffset) {
    if (!bytes) return false;
    Buffer_CopyRegion(this, static_cast<const uint8_t*>(bytes), length, sourceOffset, count, destinationOffset,
                      IsGrow() || size == 0, IsWrap(), false);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Region copies

int32_t Buffer_CopyRegion(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t count, int32_t destinationOffset, bool growAllowed, bool destinationWraps,
                          bool sourceWraps) {
    if (!destination || !source || sourceLength < 1) return -1;
    int64_t n = count >= 0 ? count : sourceLength;
    int64_t from = sourceOffset;
    int64_t to = destinationOffset;
    bool crosses = false;
    SettleSource(sourceLength, &from, &n, sourceWraps, &crosses);
    if (growAllowed && destination->IsGrow()) {
        to = std::max<int64_t>(to, 0);
        if (to + n > destination->size) {
            if (to + n > kBufferMaxSize || !destination->Resize(static_cast<int32_t>(to + n))) return -1;
        }
    } else if (!SettleDestination(destination->size, &to, &n, destinationWraps, &crosses)) {
        return -1;
    }
    return CopyPieces(destination->data, destination->size, to, source, sourceLength, from, n, crosses, destination);
}

int32_t Buffer_CopyMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                          int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                          bool destinationWraps, bool sourceWraps) {
    if (!destination || !source || sourceLength < 1) return -1;
    int64_t n = count >= 0 ? count : sourceLength;
    int64_t from = sourceOffset;
    int64_t to = destinationOffset;
    bool crosses = false;
    SettleSource(sourceLength, &from, &n, sourceWraps, &crosses);
    if (!SettleDestination(destinationLength, &to, &n, destinationWraps, &crosses)) return -1;
    return CopyPieces(destination, destinationLength, to, source, sourceLength, from, n, crosses, nullptr);
}

void IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (!destination) return;
    const uint8_t* source = data;
    std::string own;
    if (destination == this && size > 0) {
        // A copy within one buffer reads from a snapshot: growing would release the bytes it reads.
        own.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        source = reinterpret_cast<const uint8_t*>(own.data());
    }
    Buffer_CopyRegion(destination, source, size, sourceOffset, count, destinationOffset,
                      destination->IsGrow() || destination->size == 0, destination->IsWrap(), IsWrap());
}

// ---------------------------------------------------------------------------------------------------
// Fill
//
// Elements go at offset, offset + stride, ... (stride > 0; each min(n, stride) bytes) or, with stride
// <= 0, at each next multiple of the alignment from the end of the previous element (the first at
// the first multiple from offset), each n bytes. The stretches between are gaps, zeroed when zeroGaps
// is set. The walk covers exactly `size` bytes from offset (a wrap buffer continues at 0 past its
// end); a tail too short for a whole element is a gap. The used size follows every element and gap.

void IBuffer::Fill(int32_t offset, int32_t regionSize, int32_t dataType, const RValue* value, int32_t stride,
                   bool zeroGaps) {
    if (size <= 0 || !Buffer_IsKnownType(dataType)) return;
    BufferValueBytes bytes;
    if (!BufferValue_Encode(dataType, value, true, &bytes)) return;
    int64_t total = regionSize < 0 ? size : regionSize;
    int64_t start = offset;
    if (IsWrap()) {
        start = Buffer_Modulo(start, size);
    } else {
        if (offset < 0 || offset >= size) return;
        total = std::min<int64_t>(total, size - start);
    }
    // Writes `length` bytes (or zeros, or nothing) at walk offset `at` (from `start`), wrapping.
    auto put = [&](int64_t at, const uint8_t* from, int64_t length, bool write) {
        int64_t p = start + at;
        if (IsWrap()) p = Buffer_Modulo(p, size);
        while (length > 0) {
            const int64_t piece = std::min<int64_t>(length, size - p);
            if (write) {
                if (from) {
                    std::memcpy(data + p, from, static_cast<size_t>(piece));
                    from += piece;
                } else {
                    std::memset(data + p, 0, static_cast<size_t>(piece));
                }
            }
            UpdateUsed(p + piece);
            length -= piece;
            p = Buffer_Modulo(p + piece, size);
        }
    };
    const int64_t element = stride > 0 ? std::min<int64_t>(bytes.length, stride) : bytes.length;
    const int64_t a = alignment;
    int64_t done = 0;
    int64_t nextPlace = stride > 0 ? 0 : (start + a - 1) / a * a - start;
    while (done < total) {
        const int64_t gap = std::min(nextPlace - done, total - done);
        if (gap > 0) {
            put(done, nullptr, gap, zeroGaps);
            done += gap;
            continue;
        }
        if (element <= 0 || done + element > total) {
            put(done, nullptr, total - done, zeroGaps);
            break;
        }
        put(done, bytes.bytes, element, true);
        done += element;
        if (stride > 0) {
            nextPlace += stride;
        } else {
            nextPlace = (start + done + a - 1) / a * a - start;
        }
    }
}
