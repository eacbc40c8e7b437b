// Fuzz target for the byte buffer's typed reads and the operations that move its position or read
// its bytes.
//
// The first three bytes choose the buffer (kind, alignment 1 to 1024, size 0 to 255); the next
// `size` bytes are its contents. The rest is a program: each step is one opcode byte followed by its
// operands (int32 offsets and positions taken whole from the input, so that extreme values are
// reached; lengths of fills, digests and copies as int16, so that a step stays quick). A grow buffer
// grows to any position or offset it is given, so positions and offsets into a grow buffer are kept
// within 64 KiB, and only the first four digest steps of an input are run: large buffers are not what
// the target looks for (the unit tests cover the size limit), and digests of a whole buffer grown to
// 1 MiB in every step took longer than the fuzzer's timeout. After every step the buffer's invariants
// must hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/base/console_sinks.h"
#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/storage/byte_buffer.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <typename T>
    T Number() {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes) b = Byte();
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::string Text() {
        const size_t length = Byte() % 24;
        std::string text;
        for (size_t i = 0; i < length && !Empty(); ++i) text += static_cast<char>(Byte());
        return text.c_str(); // up to the first zero byte
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

[[noreturn]] void Fail(const char* what, const IBuffer& b) {
    std::fprintf(stderr, "%s: size %d position %d used %d wrap %d alignment %d kind %d\n", what, b.size,
                 b.position, b.usedSize, b.wrapOffset, b.alignment, b.type);
    std::abort();
}

// An int32 position or offset from the input; within +-64 KiB when it may make `target` grow.
int32_t Offset(Input& in, const IBuffer& target) {
    const int32_t value = in.Number<int32_t>();
    return target.IsGrow() ? value % (1 << 16) : value;
}

void CheckInvariants(const IBuffer& b, bool afterTypedAccess) {
    if (b.size < 0 || b.size > kBufferMaxSize) Fail("size out of range", b);
    if (b.usedSize < 0 || b.usedSize > b.size) Fail("used size out of range", b);
    if (b.position < 0) Fail("negative position", b);
    if (b.wrapOffset < 0 || b.wrapOffset >= b.alignment) Fail("wrap offset out of range", b);
    if (b.size > 0 && !b.data) Fail("no data", b);
    if (afterTypedAccess && b.IsWrap() && b.size > 0 && b.position > b.size) Fail("wrap position past the end", b);
}

// A script value for a write: a real from the input, or a text.
void MakeValue(Input& in, RValue* value) {
    if (in.Byte() & 1) {
        RValue_SetReal(value, in.Number<double>());
    } else {
        const std::string text = in.Text();
        RValue_SetString(value, text.c_str());
    }
}

void Run(IBuffer& b, Input& in) {
    RValue out = RValue_MakeUndefined();
    RValue value = RValue_MakeUndefined();
    // A second buffer for copies both ways (any standard kind, 0 to 31 bytes).
    const int32_t otherSize = in.Byte() % 32;
    const int32_t otherKind = in.Byte() % 5;
    Buffer_Standard other(otherSize, otherKind == eBuffer_Fast ? eBuffer_Fixed : otherKind, 4);
    int digestSteps = 0;
    for (int steps = 0; steps < 256 && !in.Empty(); ++steps) {
        const uint8_t op = in.Byte();
        const int32_t type = in.Byte() % 16; // known types and a few unknown ones
        bool typed = false;
        switch (op % 16) {
        case 0:
        case 1:
        case 2:
            b.Read(type, &out);
            typed = true;
            break;
        case 3:
            b.Peek(in.Number<int32_t>(), type, &out);
            break;
        case 4:
            b.Seek(in.Byte() % 4, Offset(in, b));
            break;
        case 5:
            MakeValue(in, &value);
            b.Write(type, &value);
            typed = true;
            break;
        case 6:
            MakeValue(in, &value);
            b.Poke(in.Number<int32_t>(), type, &value);
            break;
        case 7: {
            MakeValue(in, &value);
            const int32_t offset = in.Number<int32_t>();
            b.Fill(offset, in.Number<int16_t>(), type, &value, in.Number<int8_t>(), in.Byte() & 1);
            break;
        }
        case 8: {
            const int32_t offset = in.Number<int32_t>();
            const int32_t size = in.Number<int16_t>();
            if (++digestSteps > 4) break;
            b.MD5(&out, offset, size);
            b.SHA1(&out, offset, size);
            b.CRC32(&out, offset, size);
            b.Base64Encode(&out, offset, size);
            break;
        }
        case 9: {
            const int32_t from = in.Number<int32_t>();
            const int32_t count = in.Number<int16_t>();
            b.CopyTo(from, count, &other, Offset(in, other));
            const int32_t back = in.Number<int32_t>();
            const int32_t backCount = in.Number<int16_t>();
            other.CopyTo(back, backCount, &b, Offset(in, b));
            CheckInvariants(other, false);
            break;
        }
        case 10: {
            uint8_t bytes[64];
            const int32_t count = in.Byte() % 64;
            if (in.Byte() & 1) {
                b.ReadBytes(bytes, 1, count);
            } else {
                std::memset(bytes, 0x5A, sizeof bytes);
                b.WriteBytes(bytes, 1, count);
            }
            break;
        }
        case 11: {
            const std::string text = in.Text();
            const int32_t at = Offset(in, b);
            b.Base64Decode(text.c_str(), at, in.Number<int16_t>());
            break;
        }
        case 12: {
            int32_t length = 0;
            MemoryManager_Free(b.Decompress(&length));
            uint8_t* packed = b.Compress(in.Number<int32_t>(), in.Number<int16_t>(), &length);
            MemoryManager_Free(packed);
            break;
        }
        case 13:
            b.Resize(in.Number<int16_t>() % 512);
            break;
        case 14: {
            const uint8_t bytes[4] = {1, 2, 3, 4};
            b.WriteArray(type, bytes, in.Byte() % 5);
            break;
        }
        default: {
            char* text = b.ReadString();
            MemoryManager_Free(text);
            break;
        }
        }
        CheckInvariants(b, typed);
        CallStack_Reset();
    }
    out.Free();
    value.Free();
}

DummyConsole g_silent;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DebugConsole = &g_silent;
    ErrorSuppressionScope quiet; // conversions of texts that are no numbers give 0
    Input in(data, size);
    const int32_t kind = in.Byte() % 5;
    const int32_t alignment = 1 << (in.Byte() % 11);
    const int32_t bufferSize = in.Byte();
    IBuffer* b = kind == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(bufferSize, kind, alignment))
                                      : new Buffer_Standard(bufferSize, kind, alignment);
    for (int32_t i = 0; i < bufferSize && !in.Empty(); ++i) b->data[i] = in.Byte();
    b->usedSize = bufferSize;
    Run(*b, in);
    delete b;
    g_ErrorPending = false;
    return 0;
}
