// A sprite's bounding box following its mode where its frames are not bitmaps of its own: a sprite of
// the game data file (frames only on a texture page) reads them back for the automatic box, and a
// vector sprite's box is its timeline's bounds whatever the mode but manual.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/sprite.h"
#include "engine/render/vector_sprite.h"
#include "tests/gpu/recording_backend.h"

namespace {

class SpriteBoundingBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
    }
    void TearDown() override {
        VertexBatch_Flush();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    RecordingBackend backend;
};

// A 6 x 5 frame cropped on its page to the 3 x 2 block of opaque pixels at (2, 1) of the frame; the page
// holds them at (4, 4) among transparent texels.
TEST_F(SpriteBoundingBoxTest, AutomaticBoxOfAPagedSpriteReadsItsFramesBack) {
    std::vector<uint32_t> texels(16 * 16, 0);
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 7; ++x)
            texels[static_cast<size_t>(y * 16 + x)] = 0xFF00FF00u;
    const int page = Texture_CreateFromPixels(16, 16, texels.data(), texels.size() * 4);
    ASSERT_GE(page, 0);
    TexturePageEntry entry{4, 4, 3, 2, 2, 1, 3, 2, 6, 5, static_cast<int16_t>(page)};
    CSprite s;
    s.width = 6;
    s.height = 5;
    s.frameCount = 1;
    s.bboxMode = 2;
    s.bbox = {0, 0, 5, 4};
    s.entries.push_back(reinterpret_cast<const uint8_t*>(&entry));

    s.SetBoundingBoxMode(0);
    EXPECT_EQ(s.bbox.left, 2);
    EXPECT_EQ(s.bbox.top, 1);
    EXPECT_EQ(s.bbox.right, 4);
    EXPECT_EQ(s.bbox.bottom, 2);
    EXPECT_EQ(s.frameBitmaps.size(), 1u) << "the frames read back stay with the sprite";
    EXPECT_TRUE(s.HasForeignEntries()) << "it still draws from the page";

    // A frame the page cannot give back leaves the box as it was.
    CSprite lost;
    TexturePageEntry gone = entry;
    gone.texture = static_cast<int16_t>(page + 1);
    lost.width = 6;
    lost.height = 5;
    lost.frameCount = 1;
    lost.bboxMode = 2;
    lost.bbox = {1, 1, 3, 3};
    lost.entries.push_back(reinterpret_cast<const uint8_t*>(&gone));
    lost.SetBoundingBoxMode(0);
    EXPECT_EQ(lost.bbox.left, 1);
    EXPECT_EQ(lost.bbox.right, 3);
    EXPECT_TRUE(lost.frameBitmaps.empty());
}

TEST_F(SpriteBoundingBoxTest, VectorSpritesTakeTheirTimelineBounds) {
    struct Row {
        const char* what;
        int32_t from, to;
        SpriteRect box;
    };
    // Bounds 2.9, 3.5 to 40.7, 20.2 (truncated: 2, 3, 40, 20).
    const Row rows[] = {
        {"full image", 2, 1, {2, 3, 40, 20}},
        {"automatic", 2, 0, {2, 3, 40, 20}},
        {"manual keeps its box", 0, 2, {7, 7, 9, 9}},
    };
    for (const Row& r : rows) {
        CSprite s;
        s.kind = kSpriteVector;
        s.width = 64;
        s.height = 32;
        s.frameCount = 1;
        s.vector = std::make_unique<VectorData>();
        s.vector->timeline.left = 2.9f;
        s.vector->timeline.top = 3.5f;
        s.vector->timeline.right = 40.7f;
        s.vector->timeline.bottom = 20.2f;
        s.bboxMode = r.from;
        s.bbox = {7, 7, 9, 9};
        s.SetBoundingBoxMode(r.to);
        EXPECT_EQ(s.bbox.left, r.box.left) << r.what;
        EXPECT_EQ(s.bbox.top, r.box.top) << r.what;
        EXPECT_EQ(s.bbox.right, r.box.right) << r.what;
        EXPECT_EQ(s.bbox.bottom, r.box.bottom) << r.what;
    }
}

} // namespace
