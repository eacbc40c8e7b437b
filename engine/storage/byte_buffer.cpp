#include "engine/storage/byte_buffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/app/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/base64.h"
#include "engine/core/crc32.h"
#include "engine/core/md5.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/sha1.h"
#include "engine/core/value_conversion.h"
#include "engine/storage/half_float.h"

namespace {

// a mod n into 0 .. n - 1 (n > 0), for any sign of a.
inline int64_t Reduce(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

inline int32_t SaturateInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline bool IsKnownType(int32_t type) { return type >= eBuffer_U8 && type <= eBuffer_Text; }

inline bool IsTextType(int32_t type) { return type == eBuffer_String || type == eBuffer_Text; }

// The bytes one value takes in a buffer: up to 8 held here, or the text of a string value.
struct ValueBytes {
    uint8_t fixed[8] = {};
    const uint8_t* bytes = fixed;
    int64_t length = 0;
};

template <typename T>
void StoreLE(ValueBytes* out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) out->fixed[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    out->length = sizeof(T);
}

inline uint64_t LoadLE(const uint8_t* b, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

// The bytes of a value as a typed write stores them. `fillRules`: u16 and u32 take the low bits of
// Arg_GetInt32 (Fill) instead of Arg_GetUint32. False for an unknown type or a null text.
bool EncodeValue(int32_t type, const RValue* value, bool fillRules, ValueBytes* out) {
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
        StoreLE(out, static_cast<uint8_t>(Arg_GetInt32(value, 0)));
        return true;
    case eBuffer_U16:
        StoreLE(out, static_cast<uint16_t>(fillRules ? static_cast<uint32_t>(Arg_GetInt32(value, 0))
                                                     : Arg_GetUint32(value, 0)));
        return true;
    case eBuffer_S16:
        StoreLE(out, static_cast<uint16_t>(Arg_GetInt32(value, 0)));
        return true;
    case eBuffer_U32:
        StoreLE(out, fillRules ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0));
        return true;
    case eBuffer_S32:
        StoreLE(out, static_cast<uint32_t>(Arg_GetInt32(value, 0)));
        return true;
    case eBuffer_F16:
        StoreLE(out, Half_FromFloat(static_cast<float>(Arg_GetReal(value, 0))));
        return true;
    case eBuffer_F32: {
        const float f = Arg_GetFloat(value, 0);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        StoreLE(out, bits);
        return true;
    }
    case eBuffer_F64: {
        const double d = Arg_GetReal(value, 0);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        StoreLE(out, bits);
        return true;
    }
    case eBuffer_Bool:
        StoreLE(out, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0));
        return true;
    case eBuffer_U64:
        StoreLE(out, static_cast<uint64_t>(RValue_ToInt64(value)));
        return true;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = Arg_GetString(value, 0);
        if (!text) return false;
        out->bytes = reinterpret_cast<const uint8_t*>(text);
        out->length = static_cast<int64_t>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

// The value of the Buffer_TypeSize(type) bytes at `b` (fixed-size types only).
void DecodeValue(int32_t type, const uint8_t* b, RValue* out) {
    switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool:
        RValue_SetInt32(out, b[0]);
        break;
    case eBuffer_S8:
        RValue_SetInt32(out, static_cast<int8_t>(b[0]));
        break;
    case eBuffer_U16:
        RValue_SetInt32(out, static_cast<uint16_t>(LoadLE(b, 2)));
        break;
    case eBuffer_S16:
        RValue_SetInt32(out, static_cast<int16_t>(LoadLE(b, 2)));
        break;
    case eBuffer_U32:
        RValue_SetInt64(out, static_cast<int64_t>(LoadLE(b, 4)));
        break;
    case eBuffer_S32:
        RValue_SetInt32(out, static_cast<int32_t>(static_cast<uint32_t>(LoadLE(b, 4))));
        break;
    case eBuffer_F16:
        RValue_SetReal(out, Half_ToFloat(static_cast<uint16_t>(LoadLE(b, 2))));
        break;
    case eBuffer_F32: {
        const uint32_t bits = static_cast<uint32_t>(LoadLE(b, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        RValue_SetReal(out, f);
        break;
    }
    case eBuffer_F64: {
        const uint64_t bits = LoadLE(b, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        RValue_SetReal(out, d);
        break;
    }
    case eBuffer_U64:
        RValue_SetInt64(out, static_cast<int64_t>(LoadLE(b, 8)));
        break;
    default:
        RValue_SetReal(out, 0.0);
        break;
    }
}

// A string value of the bytes from `start` up to the first zero byte or `end`; returns the length.
int64_t SetStringUpToZero(RValue* out, const uint8_t* start, const uint8_t* end) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(start, 0, static_cast<size_t>(end - start)));
    const uint8_t* stop = zero ? zero : end;
    const std::string text(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
    RValue_SetString(out, text.c_str());
    return stop - start;
}

// The (aligned) address at which data starts in a block allocated for it.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
    const uintptr_t a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + a - 1) & ~(a - 1));
}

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
        destinationOffset = Reduce(destinationOffset, destinationLength);
        sourceOffset = Reduce(sourceOffset, sourceLength);
        n -= piece;
    }
    return static_cast<int32_t>(destinationOffset);
}

// Settles the source side of a region copy: the offset and count, and whether it crosses the end.
void SettleSource(int64_t sourceLength, int64_t* sourceOffset, int64_t* n, bool sourceWraps, bool* crosses) {
    if (sourceWraps) {
        *sourceOffset = Reduce(*sourceOffset, sourceLength);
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
        *destinationOffset = Reduce(*destinationOffset, destinationLength);
        *crosses = *crosses || *destinationOffset + *n > destinationLength;
        return true;
    }
    *destinationOffset = std::max<int64_t>(*destinationOffset, 0);
    if (*destinationOffset >= destinationLength) return false;
    *n = std::min(*n, destinationLength - *destinationOffset);
    return true;
}

} // namespace

int32_t Buffer_TypeSize(int32_t type) {
    static constexpr int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return IsKnownType(type) ? kSizes[type] : 0;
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
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

void IBuffer::SetWrappingPosition(int64_t p) {
    if (IsWrap() && size > 0 && p >= size) {
        // Fold back into the buffer; each fold advances the wrap offset by size (mod alignment).
        const int64_t a = alignment;
        const int64_t folds = p / size;
        wrapOffset = static_cast<int32_t>((wrapOffset + Reduce(folds, a) * (size % a)) % a);
        p -= folds * size;
    }
    position = SaturateInt32(p);
}

void IBuffer::AlignPosition() {
    const int64_t a = alignment;
    SetWrappingPosition((static_cast<int64_t>(position) + wrapOffset + a - 1) / a * a - wrapOffset);
}

bool IBuffer::GrowTo(int64_t needed) {
    if (needed <= size) return true;
    if (needed > kBufferMaxSize) return false;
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
        const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
        if (position >= size && !GrowTo(static_cast<int64_t>(position) + 1)) return -2;
        data[position++] = byte;
        UpdateUsed(position);
        return 0;
    }
    ValueBytes bytes;
    if (!EncodeValue(dataType, value, false, &bytes)) return -1;
    const int64_t end = static_cast<int64_t>(position) + bytes.length;
    if (end > size) {
        if (IsGrow()) {
            if (!GrowTo(end)) return -2;
        } else if (!IsWrap()) {
            return -2;
        }
    }
    if (IsWrap()) {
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
    if (IsTextType(dataType)) {
        // The text never wraps; past the end, a wrap buffer's position folds as after any wrap.
        const int64_t length = SetStringUpToZero(out, data + position, data + size);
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
    DecodeValue(dataType, bytes, out);
    return 0;
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset) {
    switch (origin) {
    case eBuffer_SeekStart:
        wrapOffset = 0;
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
                const int64_t folds = (-p + size - 1) / size;
                wrapOffset = static_cast<int32_t>((wrapOffset + Reduce(folds, a) * (a - size % a)) % a);
                p += folds * size;
            }
            if (p >= size) {
                const int64_t folds = p / size;
                wrapOffset = static_cast<int32_t>((wrapOffset + Reduce(folds, a) * (size % a)) % a);
                p -= folds * size;
            }
            position = static_cast<int32_t>(p);
        } else {
            position = SaturateInt32(std::max<int64_t>(p, 0));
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
        at = Reduce(at, size);
    } else if (at > static_cast<int64_t>(size) - n) {
        return;
    }
    if (!IsKnownType(dataType)) {
        RValue_SetReal(out, 0.0);
        return;
    }
    if (IsTextType(dataType)) {
        SetStringUpToZero(out, data + at, data + size);
        return;
    }
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i) bytes[i] = data[(at + i) % size];
    DecodeValue(dataType, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (offset < 0 || !IsKnownType(dataType)) return;
    if (IsWrap() ? size <= 0 : offset >= size) return;
    ValueBytes bytes;
    if (!EncodeValue(dataType, value, false, &bytes)) return;
    int64_t at = offset;
    if (IsWrap()) {
        at = Reduce(at, size);
    } else if (at > static_cast<int64_t>(size) - bytes.length) {
        return;
    }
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
        int64_t at = Reduce(position, size);
        for (int64_t done = 0; done < total;) {
            const int64_t piece = std::min(total - done, size - at);
            std::memcpy(out + done, data + at, static_cast<size_t>(piece));
            done += piece;
            at = Reduce(at + piece, size);
        }
        position = static_cast<int32_t>(at);
        return SaturateInt32(total);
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
        if (end > size && (end > kBufferMaxSize || !Resize(static_cast<int32_t>(end)))) return 0;
    } else if (size <= 0) {
        return 0;
    }
    if (IsWrap()) {
        int64_t at = Reduce(position, size);
        for (int64_t done = 0; done < total;) {
            const int64_t piece = std::min(total - done, size - at);
            std::memcpy(data + at, in + done, static_cast<size_t>(piece));
            done += piece;
            UpdateUsed(at + piece);
            at = Reduce(at + piece, size);
        }
        position = static_cast<int32_t>(at);
        return SaturateInt32(total);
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

bool IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > kBufferMaxSize) return false;
    uint8_t* newBlock = static_cast<uint8_t*>(MemoryManager_Alloc(
        static_cast<size_t>(newSize) + static_cast<size_t>(alignment), __FILE__, __LINE__, false));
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
// Fill
//
// Elements go at offset, offset + stride, ... (stride > 0; each min(n, stride) bytes) or, with stride
// <= 0, at each next multiple of the alignment from the end of the previous element (the first at
// the first multiple from offset), each n bytes. The stretches between are gaps, zeroed when zeroGaps
// is set. The walk covers exactly `size` bytes from offset (a wrap buffer continues at 0 past its
// end); a tail too short for a whole element is a gap. The used size follows every element and gap.

void IBuffer::Fill(int32_t offset, int32_t regionSize, int32_t dataType, const RValue* value, int32_t stride,
                   bool zeroGaps) {
    if (size <= 0 || !IsKnownType(dataType)) return;
    ValueBytes bytes;
    if (!EncodeValue(dataType, value, true, &bytes)) return;
    int64_t total = regionSize < 0 ? size : regionSize;
    int64_t start = offset;
    if (IsWrap()) {
        start = Reduce(start, size);
    } else {
        if (offset < 0 || offset >= size) return;
        total = std::min<int64_t>(total, size - start);
    }
    // Writes `length` bytes (or zeros, or nothing) at walk offset `at` (from `start`), wrapping.
    auto put = [&](int64_t at, const uint8_t* from, int64_t length, bool write) {
        int64_t p = start + at;
        if (IsWrap()) p = Reduce(p, size);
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
            p = Reduce(p + piece, size);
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

// ---------------------------------------------------------------------------------------------------
// Digests and encodings

namespace {

// Calls visit(bytes, length) for each piece of a digest region. A size < 0 means the buffer's size. A
// wrap buffer reduces the offset modulo its size and reads `size` bytes from there round its end;
// other buffers clamp the offset into 0 .. size - 1 and the length to what follows it. A buffer of
// size 0 has an empty region.
template <typename Visit>
void ForEachDigestPiece(const IBuffer& buffer, int32_t offset, int32_t regionSize, Visit visit) {
    if (buffer.size <= 0 || !buffer.data) return;
    int64_t length = regionSize < 0 ? buffer.size : regionSize;
    if (buffer.IsWrap()) {
        int64_t at = Reduce(offset, buffer.size);
        while (length > 0) {
            const int64_t piece = std::min<int64_t>(length, buffer.size - at);
            visit(buffer.data + at, piece);
            length -= piece;
            at = 0;
        }
        return;
    }
    const int64_t at = std::clamp<int64_t>(offset, 0, buffer.size - 1);
    length = std::min<int64_t>(length, buffer.size - at);
    if (length > 0) visit(buffer.data + at, length);
}

} // namespace

void IBuffer::MD5(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out || size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    ForEachDigestPiece(*this, offset, regionSize,
                       [&](const uint8_t* bytes, int64_t length) { MD5_Update(&context, bytes, static_cast<size_t>(length)); });
    MD5_Final(&context);
    char text[33];
    MD5_DigestText(&context, text);
    RValue_SetString(out, text);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out) return;
    SHA1Context context;
    SHA1_Init(&context);
    ForEachDigestPiece(*this, offset, regionSize, [&](const uint8_t* bytes, int64_t length) {
        SHA1_Update(&context, bytes, static_cast<size_t>(length));
    });
    if (!SHA1_Final(&context)) return;
    char text[41];
    SHA1_DigestText(&context, text);
    RValue_SetString(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out) return;
    // The register has no continuation form, so a region in pieces is gathered first.
    std::string gathered;
    const uint8_t* single = nullptr;
    int64_t singleLength = 0;
    int pieces = 0;
    ForEachDigestPiece(*this, offset, regionSize, [&](const uint8_t* bytes, int64_t length) {
        if (pieces++ == 0) {
            single = bytes;
            singleLength = length;
            return;
        }
        if (pieces == 2) gathered.assign(reinterpret_cast<const char*>(single), static_cast<size_t>(singleLength));
        gathered.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    });
    uint32_t crc;
    if (pieces <= 1) {
        crc = Crc32_Compute(single, static_cast<int>(singleLength));
    } else {
        crc = Crc32_Compute(gathered.data(), static_cast<int>(std::min<size_t>(gathered.size(), INT32_MAX)));
    }
    RValue_SetReal(out, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out) return;
    uint8_t* region = nullptr;
    int32_t length = 0;
    CopyOut(&region, &length, offset, regionSize);
    std::string text(Base64EncodedSize(static_cast<size_t>(length)), '\0');
    const size_t written = ::Base64Encode(region, static_cast<size_t>(length), text.data());
    text.resize(written);
    RValue_SetString(out, text.c_str());
    MemoryManager_Free(region);
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
    if (!text) return false;
    const int64_t length = Base64DecodedLength(text);
    if (length <= 0 || length > kBufferMaxSize) return false;
    uint8_t* decoded = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true));
    if (!decoded) return false;
    ::Base64Decode(text, decoded, static_cast<size_t>(length), false);
    WriteFromMemory(decoded, static_cast<int32_t>(length), 0, count, destinationOffset);
    MemoryManager_Free(decoded);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Surfaces: first forms (see the header).

void IBuffer::GetSurface(int32_t /*surface*/) {}

void IBuffer::SetSurface(int32_t /*surface*/, int32_t /*offset*/) {}

// ---------------------------------------------------------------------------------------------------
// Compression

uint8_t* IBuffer::Compress(int32_t offset, int32_t regionSize, int32_t* outLength) {
    *outLength = 0;
    uint8_t* region = nullptr;
    int32_t length = 0;
    CopyOut(&region, &length, offset, regionSize);
    if (!region) return nullptr;
    // n + n/100 + 12 bytes, or zlib's own bound where that is larger.
    const uLong capacity = std::max<uLong>(static_cast<uLong>(length) + static_cast<uLong>(length) / 100 + 12,
                                           compressBound(static_cast<uLong>(length)));
    uint8_t* packed = static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, false));
    uLongf packedLength = capacity;
    const int result = packed ? compress(packed, &packedLength, region, static_cast<uLong>(length)) : Z_MEM_ERROR;
    MemoryManager_Free(region);
    if (result != Z_OK || packedLength > static_cast<uLongf>(kBufferMaxSize)) {
        MemoryManager_Free(packed);
        return nullptr;
    }
    *outLength = static_cast<int32_t>(packedLength);
    return packed;
}

uint8_t* IBuffer::Decompress(int32_t* outLength) {
    *outLength = 0;
    if (!data || usedSize <= 0) return nullptr;
    z_stream stream{};
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(usedSize);
    const int init = inflateInit_(&stream, "1.2.3", static_cast<int>(sizeof(z_stream)));
    if (init != Z_OK) {
        DebugConsole->Output("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    const int64_t step = std::max<int64_t>(2 * static_cast<int64_t>(usedSize), 8192);
    int64_t capacity = std::min<int64_t>(step, kBufferMaxSize);
    uint8_t* out = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    int64_t total = 0;
    while (out) {
        stream.next_out = out + total;
        stream.avail_out = static_cast<uInt>(capacity - total);
        const int result = inflate(&stream, Z_NO_FLUSH);
        total = capacity - stream.avail_out;
        if (result == Z_STREAM_END) {
            inflateEnd(&stream);
            *outLength = static_cast<int32_t>(total);
            return out;
        }
        if (result != Z_OK) {
            DebugConsole->Output("inflate failed with error:%d %s\n", result, stream.msg ? stream.msg : "");
            break;
        }
        if (stream.avail_out == 0) {
            if (capacity >= kBufferMaxSize) {
                DebugConsole->Output("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output too large");
                break;
            }
            capacity = std::min<int64_t>(capacity + step, kBufferMaxSize);
            uint8_t* grown = static_cast<uint8_t*>(
                MemoryManager_Realloc(out, static_cast<size_t>(capacity), __FILE__, __LINE__));
            if (!grown) break;
            out = grown;
        }
    }
    inflateEnd(&stream);
    MemoryManager_Free(out);
    return nullptr;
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
    RValue_SetReal(out, 0.0);
    if (dataType == eBuffer_U8 && offset >= 0 && offset < size) RValue_SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (dataType != eBuffer_U8 || offset < 0 || offset >= size) return;
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    if (offset >= usedSize) usedSize = offset + 1;
    data[offset] = byte;
}
