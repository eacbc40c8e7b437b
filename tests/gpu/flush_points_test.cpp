// Operations that change what drawing depends on, or read what was drawn, draw the pending vertices
// of the batch first.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

// Checks that operations which read drawn pixels, change what drawing depends on or ask for a
// flush send the pending vertices to the back end. The fixture brings up a small device over a
// recording back end and registers the script functions the table calls. The test fills the batch
// before each operation and counts the draws recorded after it.
class FlushPointsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Graphics_ResetScreenGeometry();
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Code_Function_FreeAll();
        VertexFormat_RegisterFunctions();
        Graphics_RegisterMatrixFunctions();
    }
    void TearDown() override {
        VertexBatch_Flush();
        Code_Function_FreeAll();
        TexturePages_FreeAll();
        GR_Shutdown();
        Graphics_ResetScreenGeometry();
    }
    RecordingBackend backend;
};

TEST_F(FlushPointsTest, PendingVerticesAreDrawnFirst) {
    std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    GRTexture* texture = Texture_GetGRTexture(Texture_CreateFromPixels(4, 4, pixels.data(), pixels.size() * 4));
    ASSERT_NE(texture, nullptr);
    struct Case {
        const char* what;
        std::function<void()> operation;
    } const cases[] = {
        {"reading a texture back", [&] { MemoryManager_Free(Texture_ReadPixels(texture, 0, 0, 2, 2)); }},
        {"writing into a texture", [&] { Texture_WritePixels(pixels.data(), texture, 0, 0, 2, 2); }},
        {"reading the screen", [&] { Graphics_ReadPixel(0, 0); }},
        {"setting the viewport", [&] { Graphics_SetViewport(1, 2, 3, 4); }},
        {"changing the screen size", [] {
             // The static counter gives a new width on every run, 11 on the first, so each call is
             // a real change of size.
             static int width = 10;
             Graphics_SetScreenSize(++width, 20);
         }},
        {"deleting a vertex format", [] { builtincall::Call("vertex_format_delete", {0x1000000 + 12345}); }},
        {"draw_flush", [] { builtincall::Call("draw_flush", {}); }},
        {"draw_texture_flush", [] { builtincall::Call("draw_texture_flush", {}); }},
        {"setting the world matrix from script", [] {
             builtincall::CallArgs("matrix_set", {2.0, builtincall::Call("matrix_build_identity", {})});
         }},
    };
    for (const Case& c : cases) {
        // Flushing before clearing drops the draws of earlier cases, so the count below belongs to
        // this operation alone.
        VertexBatch_Flush();
        backend.draws.clear();
        void* room = VertexBatch_Alloc(4, nullptr, kVertexFormatColoured, 3);
        ASSERT_NE(room, nullptr);
        // Three vertices of 16 bytes, 48 in all, zeroed so that the draw has defined contents.
        std::memset(room, 0, 3 * 16);
        c.operation();
        // Zero would mean the vertices were left waiting, two that the operation drew more than
        // the pending batch.
        EXPECT_EQ(backend.draws.size(), 1u) << c.what;
        EXPECT_EQ(VertexBatch_PendingCount(), 0) << c.what;
    }
}

} // namespace
