// Sequence drawing on a real GL context: a sequence of two graphic tracks, one sprite moving by its
// position track and one tinted by its colour track, evaluated and drawn at three heads side by side,
// compared with a reviewed golden picture (sequence_draw_golden.png beside this file; write it again
// with DOREVU_WRITE_GOLDEN=1). The frame a graphic track shows is checked on its own.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/sequence_draw.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/sequence_playback.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/golden_picture.h"
#include "tests/support/sequence_builder.h"
#include "tests/support/surface_pixels.h"

namespace {

using namespace seqbuild;

constexpr int kSize = GlContextTest::kWindowSize;

class SequenceDrawTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        Draw_ResetState();
        PlainDrawing();
        Graphics_SetViewport(0, 0, kSize, kSize);
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Surface_ResetAll();
            Draw_ResetState();
            Sprite_FreeAll();
            SequenceInstance_FreeAll();
            Sequence_FreeAll();
        }
        GlContextTest::TearDown();
    }

    // A one-frame white sprite of w x h with its origin at the top left.
    static int32_t WhiteSprite(int w, int h, int frames = 1) {
        const int32_t index = Sprite_AddEmpty();
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * frames * h * 4, 0xFF);
        EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(pixels.data(), w * frames, h, frames, false, false, false, 0, 0, true));
        return index;
    }
};

TEST_F(SequenceDrawTest, TwoTracksAtThreeHeadsMatchTheGoldenPicture) {
    const int32_t box = WhiteSprite(4, 4);
    CSequence* sequence = Table(20, 30, 0);
    // Drawn first: the tinted one at (4, 20), red until 9, blending into blue by 10.
    CSequenceBaseTrack* tinted = GraphicTrack(sequence, box, 20);
    CSequenceParameterTrack* blend = ColourParameter(tinted, "image_blend");
    Key(blend, 0, 10, Colour(0xFF0000FFu));
    Key(blend, 10, 10, Colour(0xFFFF0000u));
    CSequenceParameterTrack* fixed = RealParameter(tinted, "position");
    KeyXY(fixed, 0, 20, 4, 20);
    // On top: the mover, from (2, 2) at 0 to (22, 2) at 10.
    CSequenceBaseTrack* mover = GraphicTrack(sequence, box, 20);
    CSequenceParameterTrack* path = RealParameter(mover, "position");
    KeyXY(path, 0, 1, 2, 2);
    KeyXY(path, 10, 1, 22, 2);

    CLayer layer;
    auto* element = Layer_TakeElementOf<CLayerSequenceElement>();
    element->sequence = sequence->index;
    CSequenceInstance* instance = SequenceInstance_Create();
    instance->sequence = sequence->index;
    element->instance = instance->id;
    const int32_t surface = Surface_Create(kSize, kSize);

    const float heads[] = {0, 5, 9.5f};
    std::vector<uint32_t> words(static_cast<size_t>(kSize) * 3 * kSize);
    for (int h = 0; h < 3; ++h) {
        instance->headPosition = instance->previousHeadPosition = heads[h];
        float world[16];
        Matrix_Identity(world);
        SequenceStack_Push(sequence);
        Sequence_EvaluateTracks(element, sequence, instance, &instance->activeTracks, instance, world, nullptr,
                                sequence->firstTrack, heads[h], heads[h], 1, true);
        SequenceStack_Pop();
        ASSERT_TRUE(Surface_SetTarget(0, surface));
        Graphics_Clear(0xFF000000u, 1, 0);
        Render_DrawSequenceElement(nullptr, layer, *element, nullptr);
        VertexBatch_Flush();
        Surface_ResetTargetDirect();
        const std::vector<uint32_t> picture = SurfacePixels(surface, kSize, kSize);
        ASSERT_EQ(picture.size(), static_cast<size_t>(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                words[static_cast<size_t>(y) * kSize * 3 + h * kSize + x] = picture[static_cast<size_t>(y) * kSize + x];
    }
    const auto at = [&](int h, int x, int y) { return words[static_cast<size_t>(y) * kSize * 3 + h * kSize + x]; };
    // Whole-pixel positions read back exactly.
    EXPECT_EQ(at(0, 2, 2), ReadBackWord(0xFFFFFF));
    EXPECT_EQ(at(0, 6, 2), ReadBackWord(0x000000));
    EXPECT_EQ(at(1, 12, 2), ReadBackWord(0xFFFFFF));
    EXPECT_EQ(at(1, 11, 2), ReadBackWord(0x000000));
    EXPECT_EQ(at(0, 4, 20), ReadBackWord(0xFF0000));
    EXPECT_EQ(at(1, 7, 23), ReadBackWord(0xFF0000));
    EXPECT_EQ(at(0, 8, 20), ReadBackWord(0x000000));

    std::vector<uint32_t> colours;
    const std::vector<int> indices = golden::IndicesOfWords(words, &colours);
    golden::ExpectMatchesGolden(indices, kSize * 3, kSize, colours,
                                std::string(DOREVU_TESTS_DIR) + "/render/sequence_draw_golden.png",
                                "DOREVU_WRITE_GOLDEN");
    Layer_GiveElement(element);
}

TEST_F(SequenceDrawTest, GraphicFramesFollowSpeedIndexAndWrap) {
    const int32_t four = WhiteSprite(2, 2, 4);
    CSprite* sprite = Sprite_Data(four);
    struct Row {
        const char* what;
        float speed;
        int32_t speedType;
        float time, imageSpeed, imageIndex;
        float frame;
    };
    const Row rows[] = {
        {"frames per step: 5 keys in at 2 a frame", 2, 1, 5, 1, -1, 2},
        {"frames per second against the sequence's 30", 15, 0, 6, 1, -1, 3},
        {"the node's image speed multiplies", 2, 1, 5, 0.5f, -1, 1},
        {"the node's image index wins, clamped", 2, 1, 5, 1, 9, 3},
    };
    for (const Row& r : rows) {
        sprite->playbackSpeed = r.speed;
        sprite->playbackSpeedType = r.speedType;
        EXPECT_EQ(SequenceDraw_GraphicFrame(four, r.time, 30, r.imageSpeed, r.imageIndex, 1, 0), r.frame) << r.what;
    }
}

} // namespace
