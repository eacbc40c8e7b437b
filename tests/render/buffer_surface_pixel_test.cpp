// buffer_get_surface and buffer_set_surface on a real GL context: a surface's pixels written into
// buffers from an offset (rows that do not fit left out, grow buffers growing), buffers uploaded into a
// surface only when they hold all of it, a round trip between two surfaces, and the errors for a
// missing surface or buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/buffer_builtins.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Call;
using builtincall::ErrorOfReals;
using builtincall::Real;

// Calls the two built-ins by name as script code would and compares raw bytes on both the buffer
// and the surface side. The fixture starts each test from empty surface, buffer and function
// tables and makes one 3 x 2 surface; Put writes a byte pattern into a surface's texture, Take
// reads it back, and BytesOf copies out a buffer, giving an empty vector for an index without one.
// The tests also check the buffer's position, which getting a surface moves and setting one leaves
// alone.
std::vector<uint8_t> BytesOf(int32_t index) {
    const IBuffer* b = Buffer_Get(index);
    return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
}

class BufferSurfaceBuiltins : public GlContextTest {
protected:
    static constexpr int kW = 3, kH = 2;
    // 24 bytes, in rows of 12; the sizes and offsets in the tests are chosen around these two
    // numbers.
    static constexpr int kBytes = kW * kH * 4;

    void SetUp() override {
        GlContextTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // lines below would run with no GL context.
        if (IsSkipped()) return;
        Surface_ResetAll();
        Buffer_FreeAll();
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
        surface = Surface_Create(kW, kH);
        ASSERT_GE(surface, 0);
    }
    void TearDown() override {
        // A skipped test made no surface and registered nothing; the base TearDown runs either
        // way, and last, while the context is still needed above it.
        if (!IsSkipped()) {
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
        // 11 is odd, so the 24 values stay distinct even when the cast wraps: Pattern(0) runs 1,
        // 12, 23 up to 254, and Pattern(200) passes from 245 to 0.
        for (int k = 0; k < kBytes; ++k) bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(salt + 11 * k + 1);
        return bytes;
    }
    static void Put(int32_t id, const std::vector<uint8_t>& bytes) {
        std::vector<uint32_t> words(kW * kH);
        std::memcpy(words.data(), bytes.data(), kBytes);
        Texture_WritePixels(words.data(), TextureOf(id), 0, 0, kW, kH);
    }
    static std::vector<uint8_t> Take(int32_t id) {
        uint32_t* pixels = Texture_ReadPixels(TextureOf(id), 0, 0, kW, kH);
        // An empty vector equals no 24-byte pattern, so a failed read shows up as a failed
        // comparison.
        if (!pixels) return {};
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pixels), reinterpret_cast<uint8_t*>(pixels) + kBytes);
        // The pixels returned are the caller's to free, here once they have been copied.
        MemoryManager_Free(pixels);
        return bytes;
    }

    int32_t surface = -1;
};

TEST_F(BufferSurfaceBuiltins, GetWritesRowsFromTheOffset) {
    const std::vector<uint8_t> pixels = Pattern(0);
    Put(surface, pixels);
    // 90 is not of the form 11 * k + 1, so no byte of Pattern(0) can be mistaken for an untouched
    // one.
    constexpr uint8_t kOld = 0x5A;
    // Whole rows of 12 bytes are counted: with size 20 and offset 4 the first row ends at 16 and
    // fits, the second would end at 28 and does not.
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
        // At least, not exactly: a grow buffer may reserve more than the 30 bytes it needs.
        EXPECT_GE(b->size, c.sizeAfter);
        // The position ends just past the last row written, so with no row written it equals the
        // offset.
        EXPECT_EQ(b->position, c.offset + c.rows * kW * 4);
        // Built in layers: zeros, then the old fill over the original size, then the pixels. In
        // the grow case bytes 0 to 3 stay 0x5A, 4 and 5 are zero and 6 to 29 are pixels.
        std::vector<uint8_t> expected(static_cast<size_t>(b->size), 0); // grown bytes start as zero
        std::fill(expected.begin(), expected.begin() + c.size, kOld);
        std::copy(pixels.begin(), pixels.begin() + c.rows * kW * 4, expected.begin() + c.offset);
        EXPECT_EQ(BytesOf(index), expected);
    }
}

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
        Put(surface, before);
        const int32_t index = Buffer_Create(c.size, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(index);
        // Offset -1 is placed at 0 here, and the copy is cut to what the buffer holds (23 bytes
        // for offset 10), so the preparation itself stays in bounds.
        const int32_t at = std::max(c.offset, 0);
        std::memcpy(b->data + at, incoming.data(), static_cast<size_t>(std::min(kBytes, c.size - at)));
        Call("buffer_set_surface", {double(index), double(surface), double(c.offset)});
        EXPECT_EQ(Take(surface), c.uploads ? incoming : before);
        EXPECT_EQ(Buffer_Get(index)->position, 0);
    }
}

TEST_F(BufferSurfaceBuiltins, PixelsGoRoundThroughABufferIntoAnotherSurface) {
    const std::vector<uint8_t> pixels = Pattern(50);
    Put(surface, pixels);
    const int32_t other = Surface_Create(kW, kH);
    // Different pixels go in first, so a match at the end can only come from the upload.
    Put(other, Pattern(200));
    // One byte to start with: writing 24 bytes at offset 3 has to grow it to at least 27.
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
        // The surface is missing here as well, yet the buffer's message is expected: the buffer
        // index is checked first.
        EXPECT_EQ(ErrorOfReals(name, {double(index + 5), double(surface), 0}),
                  "Illegal Buffer Index " + std::to_string(index + 5))
            << name;
    }
}

} // namespace
