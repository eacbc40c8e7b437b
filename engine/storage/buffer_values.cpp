/*
 * Converts between script values and the bytes they take in a buffer, with one switch for each
 * direction. Encoding puts numbers as little-endian bytes into the result itself but only points
 * at text, which it does not copy. Decoding rebuilds an int32, an int64 or a real according to the
 * type. Strings have no fixed size, so a separate function reads them by looking for the zero
 * byte.
 */
#include "engine/storage/buffer_values.h"

#include <cstring>
#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/value_conversion.h"
#include "engine/storage/half_float.h"

namespace {

// Shifting makes the byte order the same on any host: the 16-bit 0x1234 is stored as 34 12.
// `out->bytes` is left alone, so it must still point at `fixed`.
template <typename T>
void StoreLE(BufferValueBytes* out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) out->fixed[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    out->length = sizeof(T);
}

inline uint64_t LoadLE(const uint8_t* b, int n) {
    uint64_t v = 0;
    // Widened before the shift, since a byte promotes only to int and shifting that by 32 or more
    // would be undefined.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

} // namespace

bool BufferValue_Encode(int32_t type, const RValue* value, bool fillRules, BufferValueBytes* out) {
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
        // One case serves both signs because only the low eight bits are kept: -1 and 255 both
        // store FF.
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
        // Copies the bit pattern; a cast would convert the value, turning 1.0 into 1 instead of
        // 0x3F800000.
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
        // "abc" has length 4 as a string and 3 as a text.
        out->length = static_cast<int64_t>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

void BufferValue_Decode(int32_t type, const uint8_t* b, RValue* out) {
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
        // The narrowing to a signed type restores the sign: the bytes FE FF load as 65534 and
        // become -2.
        RValue_SetInt32(out, static_cast<int16_t>(LoadLE(b, 2)));
        break;
    case eBuffer_U32:
        // Needs 64 bits, since 4294967295 does not fit an int32.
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
        // Values from 2^63 up come out negative: eight FF bytes give -1.
        RValue_SetInt64(out, static_cast<int64_t>(LoadLE(b, 8)));
        break;
    default:
        RValue_SetReal(out, 0.0);
        break;
    }
}

int64_t BufferValue_SetStringUpToZero(RValue* out, const uint8_t* start, const uint8_t* end) {
    // The search is bounded by `end`, and without a zero the text takes all the bytes up to there.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(start, 0, static_cast<size_t>(end - start)));
    const uint8_t* stop = zero ? zero : end;
    const std::string text(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
    RValue_SetString(out, text.c_str());
    // The zero itself is not counted: the bytes 61 62 00 63 give "ab" and 2, so stepping past the
    // terminator takes one more.
    return stop - start;
}
