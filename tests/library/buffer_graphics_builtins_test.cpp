// The buffer built-ins over vertex buffers and surfaces: the bytes a new or existing buffer gets from a
// vertex buffer of a known format (ranges cut to the vertices there, destinations of every kind kept
// within), every check's exact text, and surface pixels in and out of buffers on a real GL context
// (offsets, rows that do not fit, a round trip between two surfaces, the missing-surface error).
#include "engine/library/buffer_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::ErrorOfReals;
using builtincall::Call;
using builtincall::Real;

// The byte at offset k of the vertex data the tests convert.
uint8_t VertexByte(int k) {
    // The cast keeps the low byte, so offset 0 gives 3, 12 gives 87 and 37 gives 6 (262 - 256).
    // Because 7 is odd, no value repeats within 256 offsets, and a copy that starts at the wrong
    // vertex or byte cannot match by chance.
    return static_cast<uint8_t>(k * 7 + 3);
}

std::vector<uint8_t> BytesOf(int32_t index) {
    // The copy covers the whole allocation (size), not just usedSize, so comparing the result also
    // checks the buffer's length. A missing buffer gives an empty vector, which shows up as a
    // mismatch instead of a null access.
    const IBuffer* b = Buffer_Get(index);
    return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
}

// Builds one five-vertex buffer through the script built-ins themselves before each test. The
// buffer, vertex buffer, format and function tables are global, so they are emptied on both sides
// of a test to keep ids and registrations from leaking into the next one.
class BufferVertexBuiltins : public ::testing::Test {
protected:
    static constexpr int kStride = 12; // position (2 floats) and colour
    static constexpr int kVertices = 5;

    void SetUp() override {
        Buffer_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        // The function table is emptied before the three registrations below, and these must come
        // before the first Call, which finds built-ins by name.
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
        Vertex_RegisterFunctions();
        VertexFormat_RegisterFunctions();
        Call("vertex_format_begin", {});
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        format = static_cast<int32_t>(Real("vertex_format_end", {}));
        // Two 4-byte floats and a 4-byte colour make 12. The expected offsets in the tests are
        // multiples of kStride, so a different layout stops the test here.
        ASSERT_EQ(VertexFormat_Find(format)->stride, static_cast<uint32_t>(kStride));
        const int32_t source = Buffer_Create(kStride * kVertices, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(source);
        for (int k = 0; k < b->size; ++k) b->data[k] = VertexByte(k);
        // The loop writes through data directly, which does not touch usedSize, so all 60 bytes
        // are marked as used by hand.
        b->usedSize = b->size;
        vertices = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {double(source), double(format)}));
        // The source goes before any test reads the vertices, so the tests depend on the vertex
        // buffer holding bytes of its own.
        Buffer_Free(source);
        // 60 source bytes at 12 per vertex give 5 vertices.
        ASSERT_EQ(VertexBuffer_Get(vertices)->vertexCount, kVertices);
    }
    void TearDown() override {
        Code_Function_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
    }

    // Both ids stay -1 until SetUp has made the objects.
    int32_t format = -1;
    int32_t vertices = -1;
};

TEST_F(BufferVertexBuiltins, NewBuffersHoldTheVerticesAsked) {
    // The plain form takes type and alignment and converts every vertex; the _ext form adds a
    // first vertex and a count. In the second row an alignment of 3 is expected to come back as 4,
    // the next power of two.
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
        // Creation gives -1 on failure, and the buffer is dereferenced below, so the test must
        // stop here.
        ASSERT_GE(index, 0);
        std::vector<uint8_t> expected;
        // Vertices map to byte ranges by stride: first 3 with count 2 covers offsets 36 to 59, the
        // last two vertices.
        for (int k = c.first * kStride; k < (c.first + c.count) * kStride; ++k) expected.push_back(VertexByte(k));
        EXPECT_EQ(BytesOf(index), expected);
        const IBuffer* b = Buffer_Get(index);
        // The new buffer counts as fully used yet has its position at 0, so a script can read it
        // from the start without seeking.
        EXPECT_EQ(b->usedSize, c.count * kStride);
        EXPECT_EQ(b->position, 0);
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ(b->alignment, c.alignment);
    }
    // The vertex buffer is only read.
    EXPECT_EQ(VertexBuffer_Get(vertices)->vertexCount, kVertices);
}

TEST_F(BufferVertexBuiltins, CopiesStayInsideTheDestination) {
    // 0xEE does not occur among the 60 vertex bytes, and neither does 0, so untouched, grown and
    // copied bytes can be told apart.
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
        // A position other than 0 shows that the copy goes by its offset argument alone and leaves
        // the position where it was.
        b->position = 3;
        Call("buffer_copy_from_vertex_buffer", {double(vertices), double(c.first), double(c.count), double(index),
                                                double(c.offset)});
        // The buffer is looked up again because the call may have grown it, so nothing below rests
        // on what was fetched before.
        b = Buffer_Get(index);
        EXPECT_EQ(b->size, c.sizeAfter);
        EXPECT_EQ(b->position, 3);
        // Starting at vertex 3 with a count of 9 leaves min(9, 5 - 3) = 2 vertices, or 24 bytes.
        const int copied = std::min(c.count, kVertices - c.first) * kStride;
        std::vector<uint8_t> expected(static_cast<size_t>(c.sizeAfter), kOld);
        // Only bytes from the old size on are zeroed. With size 8 and offset 4 the 24 copied bytes
        // then cover 4 to 27, the grown part included.
        if (c.type == eBuffer_Grow)
            std::fill(expected.begin() + c.size, expected.end(), 0); // grown bytes start as zero
        // A byte-by-byte model of the copy. Wrap, size 16, offset 10: bytes 0 to 5 land at 10 to
        // 15 and bytes 6 to 11 at 0 to 5. Fixed, size 20, offset 10: the first 10 of 24 bytes land
        // and the other 14 are dropped by the range check.
        for (int i = 0; i < copied; ++i) {
            int at = c.offset + i;
            if (c.type == eBuffer_Wrap) at %= c.size;
            if (at < c.sizeAfter) expected[static_cast<size_t>(at)] = VertexByte(c.first * kStride + i);
        }
        EXPECT_EQ(BytesOf(index), expected);
    }
}

TEST_F(BufferVertexBuiltins, ChecksRaiseTheirTexts) {
    // Made without a source, so it holds no vertices and reaches the "empty" checks.
    const int32_t empty = static_cast<int32_t>(Real("vertex_create_buffer", {}));
    // One stride of bytes makes one vertex, so this buffer is not empty and the frozen check is
    // what answers.
    const int32_t frozen = static_cast<int32_t>(
        Real("vertex_create_buffer_from_buffer", {double(Buffer_Create(kStride, eBuffer_Fixed, 1)), double(format)}));
    // The flag is set straight on the object, so the test needs no other built-in to freeze it.
    VertexBuffer_Get(frozen)->frozen = 1;
    const int32_t destination = Buffer_Create(8, eBuffer_Grow, 1);
    // These are doubles because an int variable inside a braced list of doubles is a narrowing
    // conversion, which does not compile; the other ids are cast in place for the same reason.
    const double vb = vertices, missing = 77, dest = destination;
    const std::string create = "buffer_create_from_vertex_buffer: ";
    const std::string ext = "buffer_create_from_vertex_buffer_ext: ";
    const std::string copy = "buffer_copy_from_vertex_buffer: ";
    // Valid vertices run from 0 to 4, so both -1 and kVertices are out of range as a start. A
    // count of 0 or less is an error, whereas one that is too large is merely cut. Alignments of
    // 0, 1025 and 2048 are all refused.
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
        // Suppression lasts for this block only, so the call can hand back its return value. The
        // pending flag is then cleared by hand to keep this deliberate error out of the checks
        // that follow.
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Real("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0}), -1);
        g_ErrorPending = false;
    }
    EXPECT_EQ(Buffer_CountLive(), live);
    // A single vertex at offset 0 needs 12 bytes, so a refused copy that had still written would
    // have grown this buffer past 8.
    EXPECT_EQ(Buffer_Get(destination)->size, 8);
}

// The vertex buffer outlives its format here. All three built-ins must notice that when called,
// since without the format there is no stride to turn vertices into bytes.
TEST_F(BufferVertexBuiltins, AFormatThatIsGoneIsRefused) {
    const int32_t destination = Buffer_Create(8, eBuffer_Grow, 1);
    Call("vertex_format_delete", {double(format)});
    ASSERT_EQ(VertexFormat_Find(format), nullptr);
    EXPECT_EQ(ErrorOfReals("buffer_create_from_vertex_buffer_ext", {double(vertices), 0, 1, 0, 1}),
              "buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
    EXPECT_EQ(ErrorOfReals("buffer_copy_from_vertex_buffer", {double(vertices), 0, 1, double(destination), 0}),
              "buffer_copy_from_vertex_buffer: vertex format is invalid.");
    EXPECT_EQ(ErrorOfReals("buffer_create_from_vertex_buffer", {double(vertices), 0, 1}),
              "buffer_create_from_vertex_buffer: vertex format is invalid.");
    // The refused copy came before any growth: one vertex would have needed 12 bytes.
    EXPECT_EQ(Buffer_Get(destination)->size, 8);
}

// ---- Surfaces ------------------------------------------------------------------------------------

class BufferSurfaceBuiltins : public GlContextTest {
protected:
    static constexpr int kW = 3, kH = 2;
    // Four bytes a pixel: 12 to a row, 24 in all.
    static constexpr int kBytes = kW * kH * 4;

    void SetUp() override {
        GlContextTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before anything uses the GL context.
        if (IsSkipped()) return;
        Surface_ResetAll();
        Buffer_FreeAll();
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
        surface = Surface_Create(kW, kH);
        ASSERT_GE(surface, 0);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            // Pending batched vertices go out before the surfaces are freed, and all of this
            // happens while the base fixture still has its context, which is why its TearDown
            // comes last.
            VertexBatch_Flush();
            Surface_ResetAll();
            Code_Function_FreeAll();
            Buffer_FreeAll();
        }
        GlContextTest::TearDown();
    }
    static GRTexture* TextureOf(int32_t id) { return Texture_GetGRTexture(Surface_GetTexture(id)); }
    // A pattern of distinct bytes, alpha included, `salt` making patterns differ.
    static std::vector<uint8_t> Pattern(int salt) {
        std::vector<uint8_t> bytes(kBytes);
        // Salt 0 gives 1, 12, 23 and so on up to 254. Multiples of 11 do not repeat modulo 256
        // within 24 steps, and two salts differ at every byte as long as they differ modulo 256.
        for (int k = 0; k < kBytes; ++k) bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(salt + 11 * k + 1);
        return bytes;
    }
    static void Put(int32_t id, const std::vector<uint8_t>& bytes) {
        // The texture call takes 32-bit pixels, so the bytes are copied into properly aligned
        // words instead of casting the byte pointer.
        std::vector<uint32_t> words(kW * kH);
        std::memcpy(words.data(), bytes.data(), kBytes);
        Texture_WritePixels(words.data(), TextureOf(id), 0, 0, kW, kH);
    }
    static std::vector<uint8_t> Take(int32_t id) {
        uint32_t* pixels = Texture_ReadPixels(TextureOf(id), 0, 0, kW, kH);
        // A failed read gives an empty vector, which equals no pattern and so fails the
        // comparison.
        if (!pixels) return {};
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pixels), reinterpret_cast<uint8_t*>(pixels) + kBytes);
        // The pixel block belongs to the caller and is released only after its bytes have been
        // copied out.
        MemoryManager_Free(pixels);
        return bytes;
    }

    int32_t surface = -1;
};

TEST_F(BufferSurfaceBuiltins, GetWritesRowsFromTheOffset) {
    const std::vector<uint8_t> pixels = Pattern(0);
    Put(surface, pixels);
    // 0x5A is not in Pattern(0), and neither is 0, so old, grown and written bytes stay distinct.
    constexpr uint8_t kOld = 0x5A;
    // Rows are written whole or not at all. Size 20 at offset 4: the first row fills 4 to 15, the
    // second would end at 28 and is left out. The growing buffer needs 6 + 24 = 30 bytes.
    const struct {
        int32_t type, size, offset;
        int rows;             // rows written
        int32_t sizeAfter;
    } cases[] = {
        {eBuffer_Fixed, kBytes, 0, 2, kBytes},
        {eBuffer_Fixed, 40, 5, 2, 40},
        {eBuffer_Fixed, 20, 4, 1, 20}, // the second row does not fit and is left out
        {eBuffer_Fixed, 8, 0, 0, 8},   // not even one row fits
        {eBuffer_Grow, 4, 6, 2, 30},   // grows as writes do
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " offset " + std::to_string(c.offset));
        const int32_t index = Buffer_Create(c.size, c.type, 1);
        std::memset(Buffer_Get(index)->data, kOld, static_cast<size_t>(c.size));
        Call("buffer_get_surface", {double(index), double(surface), double(c.offset)});
        const IBuffer* b = Buffer_Get(index);
        // Growth may reserve more than was needed, so sizeAfter is a lower bound and the expected
        // bytes are sized from the real buffer.
        EXPECT_GE(b->size, c.sizeAfter);
        // The position ends just after the last row written: 4 + 12 = 16 when one row fits, and
        // the offset itself when none does.
        EXPECT_EQ(b->position, c.offset + c.rows * kW * 4);
        std::vector<uint8_t> expected(static_cast<size_t>(b->size), 0); // grown bytes start as zero
        // In the growing case bytes 0 to 3 keep the old value, 4 and 5 are the zero gap before the
        // offset, and 6 to 29 are pixels.
        std::fill(expected.begin(), expected.begin() + c.size, kOld);
        std::copy(pixels.begin(), pixels.begin() + c.rows * kW * 4, expected.begin() + c.offset);
        EXPECT_EQ(BytesOf(index), expected);
    }
}

// Unlike the get, which writes the rows that fit, the set is all or nothing: one missing byte or a
// negative offset leaves the surface as it was.
TEST_F(BufferSurfaceBuiltins, SetUploadsWhenTheBufferHoldsTheWholeSurface) {
    const std::vector<uint8_t> before = Pattern(100), incoming = Pattern(7);
    const struct {
        int32_t size, offset;
        bool uploads;
    } cases[] = {
        {kBytes, 0, true},
        {kBytes + 9, 9, true}, // exactly up to the end, an offset off the word boundary
        {kBytes + 9, 10, false}, // one byte short
        {kBytes + 9, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " offset " + std::to_string(c.offset));
        // The old pixels are put back for each case, so an upload from an earlier row cannot pass
        // for one in this row.
        Put(surface, before);
        const int32_t index = Buffer_Create(c.size, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(index);
        // The -1 case must not make the test itself write before the buffer. In the short case
        // only 33 - 10 = 23 of the 24 bytes are stored.
        const int32_t at = std::max(c.offset, 0);
        std::memcpy(b->data + at, incoming.data(), static_cast<size_t>(std::min(kBytes, c.size - at)));
        Call("buffer_set_surface", {double(index), double(surface), double(c.offset)});
        EXPECT_EQ(Take(surface), c.uploads ? incoming : before);
        // The set does not move the position, whereas the get does.
        EXPECT_EQ(Buffer_Get(index)->position, 0);
    }
}

TEST_F(BufferSurfaceBuiltins, PixelsGoRoundThroughABufferIntoAnotherSurface) {
    const std::vector<uint8_t> pixels = Pattern(50);
    Put(surface, pixels);
    const int32_t other = Surface_Create(kW, kH);
    // The second surface starts with other pixels, so a set that did nothing would be noticed.
    Put(other, Pattern(200));
    // One byte is far too small for 3 + 24 = 27, so the get has to grow the buffer before the set
    // can find a whole surface in it.
    const int32_t index = Buffer_Create(1, eBuffer_Grow, 1);
    Call("buffer_get_surface", {double(index), double(surface), 3});
    Call("buffer_set_surface", {double(index), double(other), 3});
    EXPECT_EQ(Take(other), pixels);
}

TEST_F(BufferSurfaceBuiltins, MissingSurfacesAndBuffersRaise) {
    const int32_t index = Buffer_Create(kBytes, eBuffer_Fixed, 1);
    Surface_Free(surface, true);
    const std::string gone = "surface does not exist " + std::to_string(surface);
    for (const char* name : {"buffer_get_surface", "buffer_set_surface"}) {
        EXPECT_EQ(ErrorOfReals(name, {double(index), double(surface), 0}), gone) << name;
        // The surface is gone in this call too, yet the buffer error is the one expected, which
        // fixes the order: buffer first, then surface.
        EXPECT_EQ(ErrorOfReals(name, {double(index + 5), double(surface), 0}),
                  "Illegal Buffer Index " + std::to_string(index + 5))
            << name;
    }
}

} // namespace
