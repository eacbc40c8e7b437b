// The digests, Base64 and zlib compression of IBuffer.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/base64.h"
#include "engine/base/crc32.h"
#include "engine/base/debug_console.h"
#include "engine/base/md5.h"
#include "engine/base/memory_manager.h"
#include "engine/base/sha1.h"
#include "engine/storage/buffer_values.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/storage_limits.h"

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
        // The first piece runs to the buffer's end and later ones start at 0: with size 10, offset
        // 8 and length 5 that is bytes 8 and 9, then 0 to 2. A length above the size reads bytes
        // more than once.
        int64_t at = Buffer_Modulo(offset, buffer.size);
        while (length > 0) {
            const int64_t piece = std::min<int64_t>(length, buffer.size - at);
            visit(buffer.data + at, piece);
            length -= piece;
            at = 0;
        }
        return;
    }
    // With size 10, an offset of 12 becomes 9 and leaves one byte, and an offset of -3 becomes 0.
    const int64_t at = std::clamp<int64_t>(offset, 0, buffer.size - 1);
    length = std::min<int64_t>(length, buffer.size - at);
    if (length > 0) visit(buffer.data + at, length);
}

} // namespace

// An empty buffer leaves out untouched, while an empty region of a filled buffer still gives a
// digest, that of no input.
void IBuffer::MD5(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out || size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    ForEachDigestPiece(*this, offset, regionSize,
                       [&](const uint8_t* bytes, int64_t length) { MD5_Update(&context, bytes, static_cast<size_t>(length)); });
    MD5_Final(&context);
    // 32 hex digits and the closing zero.
    char text[33];
    MD5_DigestText(&context, text);
    RValue_SetString(out, text);
}

// Unlike MD5, this gives an empty buffer a digest too, that of no input. If SHA1_Final fails, out
// is left untouched.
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
    // A region in one piece is read straight from the buffer's memory, without a copy.
    const uint8_t* single = nullptr;
    int64_t singleLength = 0;
    int pieces = 0;
    ForEachDigestPiece(*this, offset, regionSize, [&](const uint8_t* bytes, int64_t length) {
        if (pieces++ == 0) {
            single = bytes;
            singleLength = length;
            return;
        }
        // The count already includes this call, so 2 means the second piece. The first was only
        // remembered and has to be copied now, ahead of this one, to keep the byte order.
        if (pieces == 2) gathered.assign(reinterpret_cast<const char*>(single), static_cast<size_t>(singleLength));
        gathered.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    });
    uint32_t crc;
    if (pieces <= 1) {
        crc = Crc32_Compute(single, static_cast<int>(singleLength));
    } else {
        crc = Crc32_Compute(gathered.data(), static_cast<int>(std::min<size_t>(gathered.size(), INT32_MAX)));
    }
    // A double holds every 32-bit value exactly.
    RValue_SetReal(out, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t regionSize) {
    if (!out) return;
    uint8_t* region = nullptr;
    int32_t length = 0;
    // The region is a separate block that this method has to free.
    CopyOut(&region, &length, offset, regionSize);
    std::string text(Base64EncodedSize(static_cast<size_t>(length)), '\0');
    // The :: is needed, as the plain name would find the member function of the same name.
    const size_t written = ::Base64Encode(region, static_cast<size_t>(length), text.data());
    text.resize(written);
    RValue_SetString(out, text.c_str());
    MemoryManager_Free(region);
}

// Decodes into a temporary block first, so the buffer is unchanged when the text is null, decodes
// to nothing or to too much, or memory runs out.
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
    // Goes in as the room available and comes back from compress as the bytes written.
    uLongf packedLength = capacity;
    // A failed allocation is turned into a zlib error code, so that both failures share the
    // cleanup below.
    const int result = packed ? compress(packed, &packedLength, region, static_cast<uLong>(length)) : Z_MEM_ERROR;
    MemoryManager_Free(region);
    if (result != Z_OK || packedLength > static_cast<uLongf>(kBufferMaxSize)) {
        MemoryManager_Free(packed);
        return nullptr;
    }
    *outLength = static_cast<int32_t>(packedLength);
    // The caller owns the block, which may be larger than the length reported.
    return packed;
}

namespace {
// One limit shared by all buffers.
int64_t s_decompressLimit = kDecompressMaxBytes;
} // namespace

void Buffer_SetDecompressLimitForTest(int64_t bytes) {
    // The limit can only be lowered; zero, a negative number or anything from the default upwards
    // restores the default.
    s_decompressLimit = bytes > 0 && bytes < kDecompressMaxBytes ? bytes : kDecompressMaxBytes;
}

uint8_t* IBuffer::Decompress(int32_t* outLength) {
    *outLength = 0;
    if (!data || usedSize <= 0) return nullptr;
    z_stream stream{};
    // Input is taken from the start of the data up to usedSize, not up to the buffer's full size.
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(usedSize);
    // zlib compares the first character of this version and the size of z_stream with its own, and
    // refuses to start if either differs.
    const int init = inflateInit_(&stream, "1.2.3", static_cast<int>(sizeof(z_stream)));
    if (init != Z_OK) {
        DebugConsole->Output("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    // The block may grow one byte past the bound, so that a stream of exactly the bound's size can
    // still be seen to end; any output beyond the bound is refused.
    const int64_t ceiling = s_decompressLimit + 1;
    // 1000 bytes of input give steps of 8192, and 10000 give 20000. The block grows by this fixed
    // amount each time.
    const int64_t step = std::max<int64_t>(2 * static_cast<int64_t>(usedSize), 8192);
    int64_t capacity = std::min(step, ceiling);
    uint8_t* out = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    int64_t total = 0;
    while (out) {
        // Set again on each round, because growing may have moved the block.
        stream.next_out = out + total;
        stream.avail_out = static_cast<uInt>(capacity - total);
        const int result = inflate(&stream, Z_NO_FLUSH);
        total = capacity - stream.avail_out;
        // Tested before the end of the stream: with a limit of 100 the block stops at 101 bytes,
        // so a stream of 100 is accepted and one of 101 is refused even if it is complete.
        if (total >= ceiling) {
            DebugConsole->Output("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output too large");
            break;
        }
        if (result == Z_STREAM_END) {
            inflateEnd(&stream);
            *outLength = static_cast<int32_t>(total);
            // The caller owns the block.
            return out;
        }
        // Input that is cut short also ends here: with nothing left to read, inflate makes no
        // progress and returns Z_BUF_ERROR, so the loop cannot run on forever.
        if (result != Z_OK) {
            DebugConsole->Output("inflate failed with error:%d %s\n", result, stream.msg ? stream.msg : "");
            break;
        }
        // The block is full but total is below the ceiling, so capacity is too and growing adds at
        // least one byte.
        if (stream.avail_out == 0) {
            capacity = std::min(capacity + step, ceiling);
            uint8_t* grown = static_cast<uint8_t*>(
                MemoryManager_Realloc(out, static_cast<size_t>(capacity), __FILE__, __LINE__));
            // out still holds the old block, which is freed after the loop.
            if (!grown) break;
            out = grown;
        }
    }
    // Every failure after a successful init ends here, including a failed first allocation, for
    // which the loop never ran.
    inflateEnd(&stream);
    MemoryManager_Free(out);
    return nullptr;
}
