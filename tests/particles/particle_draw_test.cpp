// Drawing particles: the vertices a small system writes, read back from the recording back end
// exactly, and seeded bursts of every built-in shape drawn normally and additively on llvmpipe,
// compared with reviewed golden pictures (tests/particles/golden).
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_shapes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gpu/builtin_images.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/gpu/recording_backend.h"
#include "tests/particles/particle_fixture.h"

namespace {

// Adapts the texture creation call to the signature that BuiltinImages_SetTextureMaker expects;
// the image information it fills in is not needed here.
GRTexture* MakeImageTexture(const uint8_t* block, int32_t size) {
    ImageInfo info;
    return GRTexture_CreateFromImage(block, static_cast<size_t>(size), &info, false);
}

class ParticleVerticesTest : public ParticleFixture {
protected:
    // The order matters: the device must exist before any texture is made, and the texture maker
    // must be set before ParticleShapes_CreateTextures. The final flush and clear remove whatever
    // the set-up drew, so a test sees its own vertices alone.
    void SetUp() override {
        ParticleFixture::SetUp();
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Draw_ResetQuadState();
        BuiltinImages_Init();
        BuiltinImages_SetTextureMaker(MakeImageTexture);
        ParticleShapes_CreateTextures();
        VertexBatch_Flush();
        backend.draws.clear();
    }
    // Pending vertices are flushed while the textures and the device still exist. The textures go
    // next, then the device, and the base fixture frees the particles last.
    void TearDown() override {
        VertexBatch_Flush();
        ParticleShapes_FreeTextures();
        BuiltinImages_SetTextureMaker(nullptr);
        Draw_ResetQuadState();
        TexturePages_FreeAll();
        GR_Shutdown();
        ParticleFixture::TearDown();
    }
    // Vertices wait in the batch until it is flushed, so the flush has to come before they are
    // taken from the back end.
    std::vector<QuadVertex> Drawn() {
        VertexBatch_Flush();
        return backend.TakeVertices<QuadVertex>();
    }
    // GR_Init is given this object's address. As a member it outlives TearDown, where GR_Shutdown
    // ends its use.
    RecordingBackend backend;
};

TEST_F(ParticleVerticesTest, BuiltInShapesWriteTwoTrianglesAtTheDrawDepth) {
    const int32_t square = ParticleType_Create(), turned = ParticleType_Create();
    ParticleType_SetShape(square, 2);
    ParticleType_SetSize(square, 0.5f, 0.5f, 0, 0);
    // Size 0.5 with scale 1 by 2 turns the 64-pixel picture into 32 x 64.
    ParticleType_SetScale(square, 1, 2);
    ParticleType_SetColour1(square, 0x336699);
    ParticleType_SetAlpha1(square, 0.5f);
    ParticleType_SetShape(turned, 4);
    // Equal minimum and maximum leave the random angle a single value, so the corners can be
    // predicted.
    ParticleType_SetOrientation(turned, 90, 90, 0, 0, false);
    ParticleType_SetAlpha1(turned, 1.5f); // kept within a byte
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetPosition(system, 10, -4);
    // With the system at (10, -4) the particle lies at (15.75, 16.5), which is cut to (15, 16).
    // Half the size to each side then gives x from -1 to 31 and y from -16 to 48.
    ParticleSystem_CreateParticles(system, 5.75f, 20.5f, square, 1);
    ParticleSystem_CreateParticles(system, -3.5f, 0, turned, 1);
    Draw_SetDepthValue(7);
    ParticleSystem_Draw(system);
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    // The first at (15, 16) after truncation, 32 x 64 around it; colour 0x336699 at alpha byte 127.
    const QuadVertex first[6] = {
        {0, 0, 0x7F336699, -1, -16, 7}, {1, 0, 0x7F336699, 31, -16, 7}, {1, 1, 0x7F336699, 31, 48, 7},
        {1, 1, 0x7F336699, 31, 48, 7},  {0, 1, 0x7F336699, -1, 48, 7},  {0, 0, 0x7F336699, -1, -16, 7},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, first[i].u) << i;
        EXPECT_EQ(v[i].v, first[i].v) << i;
        EXPECT_EQ(v[i].colour, first[i].colour) << i;
        EXPECT_EQ(v[i].x, first[i].x) << i;
        EXPECT_EQ(v[i].y, first[i].y) << i;
        EXPECT_EQ(v[i].z, first[i].z) << i;
    }
    // The second at (6, -4), turned a quarter: corner (lx, ly) lands on (X + ly, Y - lx).
    const float corners[6][2] = {{6 - 32, -4 + 32}, {6 - 32, -4 - 32}, {6 + 32, -4 - 32},
                                 {6 + 32, -4 - 32}, {6 + 32, -4 + 32}, {6 - 32, -4 + 32}};
    // These corners come from a rotation, so they are compared with a small tolerance, unlike the
    // exact values of the unturned square. For example, corner (-32, -32) lands on (6 - 32, -4 +
    // 32).
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[6 + i].x, corners[i][0], 1e-4) << i;
        EXPECT_NEAR(v[6 + i].y, corners[i][1], 1e-4) << i;
        // The type sets no colour, so it stays white, and alpha 1.5 is held at 0xFF instead of
        // spilling into other bits.
        EXPECT_EQ(v[6 + i].colour, 0xFFFFFFFFu) << i;
    }
    EXPECT_EQ(backend.draws.size(), 0u);
}

// ---- Pictures ---------------------------------------------------------------------------------------------

constexpr int kCell = 64, kColumns = 7, kRows = 2;
// Seven by two cells of 64 pixels make a picture of 448 x 128, with room for fourteen shapes.
constexpr int kWidth = kCell * kColumns, kHeight = kCell * kRows;

std::string GoldenPath(const char* file) { return std::string(DOREVU_TESTS_DIR "/particles/golden/") + file; }

// RGBA words (red in the low byte) of a PNG file; empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string& path, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set before PNG_IMAGE_SIZE, which uses it to work out the bytes per pixel.
    // RGBA has four, hence the division for 32-bit words.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
    // A picture of another size also gives an empty result, so ExpectGolden reports one clear
    // failure and does not compare pixels that do not line up.
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

void WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows are packed without gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

class ParticlePictureTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        // When the base class skips the test there may be no context to draw with, so nothing
        // below may run. TearDown makes the same check before undoing it.
        if (IsSkipped()) return;
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(false);
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        BuiltinImages_Init();
        BuiltinImages_SetTextureMaker(MakeImageTexture);
        ParticleShapes_CreateTextures();
        PlainDrawing();
        GPU_State().SetRenderState(12, 1); // blending on
        GPU_SetTextureInterpolation(true);
        // The target is chosen before the clear, which then fills it. The view is as large as the
        // target, so one unit is one pixel and cell positions can be given in pixels.
        Target(kWidth, kHeight);
        Graphics_Clear(0xFF302018, 1.0f, 0, 7);
        Graphics_SetOrthoView(0, 0, kWidth, kHeight, 0);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            // Emitters are destroyed for each system first, because destroying the systems alone
            // does not lower the emitter count.
            for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) ParticleEmitter_DestroyAll(i);
            ParticleSystem_DestroyAll();
            ParticleType_DestroyAll();
            // The shape textures are freed before GlContextTest::TearDown, while the context that
            // owns them is still there.
            ParticleShapes_FreeTextures();
            BuiltinImages_SetTextureMaker(nullptr);
            GameHeader_SetVersionTwoMode(m_versionTwo);
        }
        GlContextTest::TearDown();
    }

    // A seeded burst of each shape in its own cell, shapes in rows of seven.
    void DrawBursts(bool additive) {
        // Both blend modes start from the same seed. The pictures depend on the order of the
        // random draws, so a changed shape order or an extra draw alters the golden files.
        Random_Seed(2024);
        const int32_t system = ParticleSystem_Create(-1, true);
        const int32_t emitter = ParticleEmitter_Create(system);
        for (int32_t shape = 0; shape < kParticleShapeKinds; ++shape) {
            const int32_t type = ParticleType_Create();
            ParticleType_SetShape(type, shape);
            // At 0.6 a 64-pixel shape is 38.4 pixels wide, or 19.2 to each side. Centres lie as
            // close as 16 to the cell's edge, so a particle can reach into the next cell.
            ParticleType_SetSize(type, 0.25f, 0.6f, 0, 0);
            ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
            ParticleType_SetColourRGB(type, 60, 255, 60, 255, 60, 255);
            ParticleType_SetAlpha1(type, 0.8f);
            ParticleType_SetBlend(type, additive);
            // Shape 9 gets column 9 % 7 = 2 and row 9 / 7 = 1, so its cell starts at (128, 64).
            const float left = static_cast<float>(shape % kColumns * kCell), top = static_cast<float>(shape / kColumns * kCell);
            ParticleEmitter_SetRegion(system, emitter, left + 16, left + 48, top + 16, top + 48, kParticleRegionEllipse,
                                      kParticleDistrLinear);
            ParticleEmitter_Burst(system, emitter, type, 5);
        }
        ParticleSystem_Draw(system);
        VertexBatch_Flush();
    }

    void ExpectGolden(const char* file) {
        std::vector<uint32_t> pixels = Read(kWidth, kHeight);
        const std::string path = GoldenPath(file);
        const char* write = std::getenv("PARTICLE_GOLDEN_WRITE");
        // Any value except "0" turns writing on, even an empty one. The test is then reported as
        // skipped, since a picture just written proves nothing.
        if (write && std::string(write) != "0") {
            WritePng(path, pixels, kWidth, kHeight);
            GTEST_SKIP() << "wrote " << path;
        }
        const std::vector<uint32_t> golden = ReadPng(path, kWidth, kHeight);
        // The sizes must match before the loop below, which indexes both pictures with the same i.
        ASSERT_EQ(golden.size(), pixels.size()) << "no " << kWidth << " x " << kHeight << " picture at " << path;
        int32_t differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = static_cast<int>(pixels[i] >> shift & 0xFF), b = static_cast<int>(golden[i] >> shift & 0xFF);
                // Each channel may be off by up to 2 of 255. A pixel is counted once, however many
                // of its channels differ, and the first ten are listed while the rest are just
                // counted.
                if (std::abs(a - b) > 2) {
                    if (++differing <= 10)
                        ADD_FAILURE() << file << " pixel " << i % kWidth << "," << i / kWidth << std::hex << ": 0x"
                                      << pixels[i] << " expected 0x" << golden[i];
                    break;
                }
            }
        }
        EXPECT_EQ(differing, 0) << file;
    }

private:
    bool m_versionTwo = false;
};

// The fourteen built-in pictures at their own size, white, one a cell: pixel, disk, square, line, star,
// circle, ring; sphere, flare, spark, explosion, cloud, smoke, snow.
TEST_F(ParticlePictureTest, EveryShapeAtItsOwnSize) {
    const int32_t system = ParticleSystem_Create(-1, true);
    for (int32_t shape = 0; shape < kParticleShapeKinds; ++shape) {
        const int32_t type = ParticleType_Create();
        ParticleType_SetShape(type, shape);
        // Adding 32 puts each shape at the centre of its cell: shape 8 lies at (96, 96).
        const float x = static_cast<float>(shape % kColumns * kCell + 32), y = static_cast<float>(shape / kColumns * kCell + 32);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
    }
    ParticleSystem_Draw(system);
    VertexBatch_Flush();
    ExpectGolden("shapes.png");
}

TEST_F(ParticlePictureTest, BurstsOfEveryShapeDrawnNormally) {
    DrawBursts(false);
    ExpectGolden("shapes_normal.png");
}

TEST_F(ParticlePictureTest, BurstsOfEveryShapeDrawnAdditively) {
    DrawBursts(true);
    ExpectGolden("shapes_additive.png");
}

} // namespace
