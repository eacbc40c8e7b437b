// The buffer built-ins over script vertex buffers: the bytes a new or existing buffer gets from a
// vertex buffer of a known format (ranges cut to the vertices there, destinations of every kind kept
// within) and every check's exact text.
#include "engine/library/buffer_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::ErrorOfReals;
using builtincall::Call;
using builtincall::Real;

// The byte at offset k of the vertex data the tests convert.
uint8_t VertexByte(int k) {
    // Truncation to a byte wraps the sequence at offset 37 (262 becomes 6), but the odd factor
    // keeps the 60 bytes in use distinct, so a shifted copy is detected.
    return static_cast<uint8_t>(k * 7 + 3);
}

std::vector<uint8_t> BytesOf(int32_t index) {
    // Takes all of size, used or not, so one comparison covers both contents and length. For a
    // missing buffer the result is empty.
    const IBuffer* b = Buffer_Get(index);
    return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
}

// Each test starts from five known vertices made by way of the built-ins. The tables behind them
// are global, so SetUp and TearDown both empty them.
class BufferVertexBuiltins : public ::testing::Test {
protected:
    static constexpr int kStride = 12; // position (2 floats) and colour
    static constexpr int kVertices = 5;

    void SetUp() override {
        Buffer_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        // Old registrations are dropped first; the built-ins must be registered again before Call
        // can find them by name.
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
        Vertex_RegisterFunctions();
        VertexFormat_RegisterFunctions();
        Call("vertex_format_begin", {});
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        format = static_cast<int32_t>(Real("vertex_format_end", {}));
        // 8 bytes of position and 4 of colour. Every expected offset is built on this stride, so
        // nothing else runs if it differs.
        ASSERT_EQ(VertexFormat_Find(format)->stride, static_cast<uint32_t>(kStride));
        const int32_t source = Buffer_Create(kStride * kVertices, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(source);
        for (int k = 0; k < b->size; ++k) b->data[k] = VertexByte(k);
        // Writing through data leaves usedSize alone, so it is set here to cover the whole source.
        b->usedSize = b->size;
        vertices = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {double(source), double(format)}));
        // With the source freed, later comparisons pass only if the vertex bytes live in the
        // vertex buffer itself.
        Buffer_Free(source);
        ASSERT_EQ(VertexBuffer_Get(vertices)->vertexCount, kVertices);
    }
    void TearDown() override {
        Code_Function_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
    }

    int32_t format = -1;
    int32_t vertices = -1;
};

TEST_F(BufferVertexBuiltins, NewBuffersHoldTheVerticesAsked) {
    // Arguments after the vertex buffer are type and alignment, then first vertex and count for
    // the _ext form. An alignment of 3 is expected to be stored as 4.
    const struct {
        const char* name;
        std::vector<double> args; // after the vertex buffer
        int first, count;         // the vertices expected
        int32_t type, alignment;
    } cases[] = {
        {"buffer_create_from_vertex_buffer", {eBuffer_Fixed, 1}, 0, 5, eBuffer_Fixed, 1},
        {"buffer_create_from_vertex_buffer", {eBuffer_Grow, 3}, 0, 5, eBuffer_Grow, 4},
        {"buffer_create_from_vertex_buffer_ext", {eBuffer_Fixed, 1, 1, 2}, 1, 2, eBuffer_Fixed, 1},
        {"buffer_create_from_vertex_buffer_ext", {eBuffer_Wrap, 8, 4, 1}, 4, 1, eBuffer_Wrap, 8},
        // The count is cut to the vertices from the first one on.
        {"buffer_create_from_vertex_buffer_ext", {eBuffer_Fixed, 1, 3, 100}, 3, 2, eBuffer_Fixed, 1},
    };
    for (const auto& c : cases) {
        std::vector<double> args = {double(vertices)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const int32_t index = static_cast<int32_t>(builtincall::CallReals(c.name, args).v.real);
        SCOPED_TRACE(std::string(c.name) + " first " + std::to_string(c.first));
        // A failed creation returns -1, and the lookups below need a real buffer.
        ASSERT_GE(index, 0);
        std::vector<uint8_t> expected;
        // First 4 with count 1 covers bytes 48 to 59, the last vertex alone.
        for (int k = c.first * kStride; k < (c.first + c.count) * kStride; ++k) expected.push_back(VertexByte(k));
        EXPECT_EQ(BytesOf(index), expected);
        const IBuffer* b = Buffer_Get(index);
        // Two vertices give a usedSize of 24, while the position stays at 0, ready for reading.
        EXPECT_EQ(b->usedSize, c.count * kStride);
        EXPECT_EQ(b->position, 0);
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ(b->alignment, c.alignment);
    }
    // The vertex buffer is only read.
    EXPECT_EQ(VertexBuffer_Get(vertices)->vertexCount, kVertices);
}

TEST_F(BufferVertexBuiltins, CopiesStayInsideTheDestination) {
    // Neither this value nor 0 occurs in the vertex data, so each expected byte shows where it
    // came from.
    constexpr uint8_t kOld = 0xEE;
    const struct {
        int32_t type, size;
        int first, count, offset;
        int32_t sizeAfter;
    } cases[] = {
        {eBuffer_Fixed, 40, 1, 2, 4, 40},
        {eBuffer_Fixed, 20, 0, 2, 10, 20},  // cut at the end
        {eBuffer_Fixed, 20, 0, 1, 25, 20},  // an offset past the end copies nothing
        {eBuffer_Grow, 8, 2, 2, 4, 28},     // grows to offset + bytes
        {eBuffer_Grow, 64, 3, 9, 0, 64},    // count cut to 2 vertices, no growth needed
        {eBuffer_Wrap, 16, 0, 1, 10, 16},   // goes round to the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " offset " + std::to_string(c.offset));
        const int32_t index = Buffer_Create(c.size, c.type, 1);
        IBuffer* b = Buffer_Get(index);
        std::memset(b->data, kOld, static_cast<size_t>(b->size));
        // Set away from 0 to prove that the copy neither starts from the position nor moves it.
        b->position = 3;
        Call("buffer_copy_from_vertex_buffer", {double(vertices), double(c.first), double(c.count), double(index),
                                                double(c.offset)});
        // Fetched again after the call, since a growing buffer may have changed.
        b = Buffer_Get(index);
        EXPECT_EQ(b->size, c.sizeAfter);
        EXPECT_EQ(b->position, 3);
        // The count is limited to what follows the first vertex: 9 from vertex 3 becomes 2, so 24
        // bytes.
        const int copied = std::min(c.count, kVertices - c.first) * kStride;
        std::vector<uint8_t> expected(static_cast<size_t>(c.sizeAfter), kOld);
        if (c.type == eBuffer_Grow)
            std::fill(expected.begin() + c.size, expected.end(), 0); // grown bytes start as zero
        // Replays the copy one byte at a time. A wrapping destination takes the offset modulo its
        // size, so with size 16 byte 6 from offset 10 lands at 0. In the others, bytes at or past
        // the final size are dropped; offset 25 in a 20-byte buffer therefore changes nothing.
        for (int i = 0; i < copied; ++i) {
            int at = c.offset + i;
            if (c.type == eBuffer_Wrap) at %= c.size;
            if (at < c.sizeAfter) expected[static_cast<size_t>(at)] = VertexByte(c.first * kStride + i);
        }
        EXPECT_EQ(BytesOf(index), expected);
    }
}

TEST_F(BufferVertexBuiltins, ChecksRaiseTheirTexts) {
    const int32_t empty = static_cast<int32_t>(Real("vertex_create_buffer", {}));
    // A single vertex is enough to get past the empty check, leaving the frozen flag set below as
    // the reason for refusal.
    const int32_t frozen = static_cast<int32_t>(
        Real("vertex_create_buffer_from_buffer", {double(Buffer_Create(kStride, eBuffer_Fixed, 1)), double(format)}));
    VertexBuffer_Get(frozen)->frozen = 1;
    const int32_t destination = Buffer_Create(8, eBuffer_Grow, 1);
    // Held as doubles since a braced list of doubles does not accept int variables without a cast.
    const double vb = vertices, missing = 77, dest = destination;
    const std::string create = "buffer_create_from_vertex_buffer: ";
    const std::string ext = "buffer_create_from_vertex_buffer_ext: ";
    const std::string copy = "buffer_copy_from_vertex_buffer: ";
    // Starts of -1 and 5 lie just outside the valid 0 to 4. Counts of 0 and -2 raise an error,
    // unlike a count that is too large, which is cut.
    const struct {
        const char* name;
        std::vector<double> args;
        std::string message;
    } cases[] = {
        {"buffer_create_from_vertex_buffer", {missing, 0, 1}, create + "Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {double(frozen), 0, 1},
         create + "Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer", {double(empty), 0, 1}, create + "Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {vb, 0, 0}, create + "Illegal alignment size"},
        {"buffer_create_from_vertex_buffer", {vb, 0, 2048}, create + "Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {missing, 0, 1, 0, 1}, ext + "Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext", {double(frozen), 0, 1, 0, 1},
         ext + "Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext", {double(empty), 0, 1, 0, 1},
         ext + "Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1025, 0, 1}, ext + "Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}, ext + "Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, -1, 1}, ext + "Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, kVertices, 1}, ext + "Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {missing, 0, 1, dest, 0}, copy + "Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {double(frozen), 0, 1, dest, 0}, copy + "Can't copy from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {double(empty), 0, 1, dest, 0}, copy + "Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, -2, dest, 0}, copy + "Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer", {vb, kVertices, 1, dest, 0}, copy + "Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0}, copy + "Illegal Destination Buffer Index"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOfReals(c.name, c.args), c.message) << c.name;
    // A failed creation makes no buffer and gives -1.
    const int32_t live = Buffer_CountLive();
    {
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Real("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}), -1);
        // The suppressed error still leaves the flag to be reset, or it would carry over into
        // later code.
        g_ErrorPending = false;
    }
    EXPECT_EQ(Buffer_CountLive(), live);
    // Copying one vertex to offset 0 would have grown this to 12, so 8 shows that the refused
    // copies stopped before touching it.
    EXPECT_EQ(Buffer_Get(destination)->size, 8);
}

// Deleting a format does not delete the vertex buffers made with it, so each built-in has to look
// the format up when called and refuse if it is gone.
TEST_F(BufferVertexBuiltins, AFormatThatIsGoneIsRefused) {
    const int32_t destination = Buffer_Create(8, eBuffer_Grow, 1);
    Call("vertex_format_delete", {double(format)});
    // Confirms the deletion first, so the errors below are known to come from the absent format.
    ASSERT_EQ(VertexFormat_Find(format), nullptr);
    EXPECT_EQ(ErrorOfReals("buffer_create_from_vertex_buffer_ext", {double(vertices), 0, 1, 0, 1}),
              "buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
    EXPECT_EQ(ErrorOfReals("buffer_copy_from_vertex_buffer", {double(vertices), 0, 1, double(destination), 0}),
              "buffer_copy_from_vertex_buffer: vertex format is invalid.");
    EXPECT_EQ(ErrorOfReals("buffer_create_from_vertex_buffer", {double(vertices), 0, 1}),
              "buffer_create_from_vertex_buffer: vertex format is invalid.");
    EXPECT_EQ(Buffer_Get(destination)->size, 8);
}

} // namespace
