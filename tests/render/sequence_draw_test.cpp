// Sequence drawing on a real GL context: a sequence of two graphic tracks, one sprite moving by its
// position track and one tinted by its colour track, evaluated and drawn at three heads side by side,
// compared with a reviewed golden picture (sequence_draw_golden.png beside this file; write it again
// with DOREVU_WRITE_GOLDEN=1). Clip masks and nine-slice sprites under a scaled track are checked at
// whole pixels. The frame a graphic track shows is checked on its own.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/gpu_state.h"
#include "engine/render/clip_mask_state.h"
#include "engine/render/draw_state.h"
#include "engine/render/nine_slice.h"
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
            if (element) Layer_GiveElement(element);
            SequenceInstance_FreeAll();
            Sequence_FreeAll();
        }
        GlContextTest::TearDown();
    }

    // A sprite of w x h (frames side by side) with its origin at the top left; texel(x, y) gives the
    // 0xAABBGGRR word of the strip's pixel (x, y).
    template <typename Texel> static int32_t PixelSprite(int w, int h, int frames, Texel texel) {
        const int32_t index = Sprite_AddEmpty();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * frames; ++x)
                for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<uint8_t>(texel(x, y) >> (8 * k)));
        EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(pixels.data(), w * frames, h, frames, false, false, false, 0, 0, true));
        return index;
    }
    static int32_t WhiteSprite(int w, int h, int frames = 1) {
        return PixelSprite(w, h, frames, [](int, int) { return 0xFFFFFFFFu; });
    }
    static int32_t FilledSprite(int w, int h, uint32_t rgb) {
        return PixelSprite(w, h, 1, [rgb](int, int) { return 0xFF000000u | (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; });
    }

    // An element playing `sequence` on `layer` (given back to the pool by TearDown).
    CLayerSequenceElement* Place(CSequence* sequence) {
        element = Layer_TakeElementOf<CLayerSequenceElement>();
        element->sequence = sequence->index;
        CSequenceInstance* instance = SequenceInstance_Create();
        instance->sequence = sequence->index;
        element->instance = instance->id;
        return element;
    }

    // The element's sequence evaluated at `head` and drawn on a black kSize x kSize surface; its pixels.
    std::vector<uint32_t> DrawAt(float head) {
        CSequenceInstance* instance = SequenceInstance_Get(element->instance);
        CSequence* sequence = Sequence_Data(instance->sequence);
        instance->headPosition = instance->previousHeadPosition = head;
        float world[16];
        Matrix_Identity(world);
        SequenceStack_Push(sequence);
        Sequence_EvaluateTracks(element, sequence, instance, &instance->activeTracks, instance, world, nullptr,
                                sequence->firstTrack, head, head, 1, true);
        SequenceStack_Pop();
        if (surface < 0) surface = Surface_Create(kSize, kSize);
        EXPECT_TRUE(Surface_SetTarget(0, surface));
        Graphics_Clear(0xFF000000u, 1, 0);
        Render_DrawSequenceElement(nullptr, layer, *element, nullptr);
        VertexBatch_Flush();
        Surface_ResetTargetDirect();
        std::vector<uint32_t> picture = SurfacePixels(surface, kSize, kSize);
        EXPECT_EQ(picture.size(), static_cast<size_t>(kSize) * kSize);
        picture.resize(static_cast<size_t>(kSize) * kSize);
        return picture;
    }
    static uint32_t At(const std::vector<uint32_t>& picture, int x, int y) {
        return picture[static_cast<size_t>(y) * kSize + x];
    }

    CLayer layer;
    CLayerSequenceElement* element = nullptr;
    int32_t surface = -1;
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

    Place(sequence);
    const float heads[] = {0, 5, 9.5f};
    std::vector<uint32_t> words(static_cast<size_t>(kSize) * 3 * kSize);
    for (int h = 0; h < 3; ++h) {
        const std::vector<uint32_t> picture = DrawAt(heads[h]);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                words[static_cast<size_t>(y) * kSize * 3 + h * kSize + x] = At(picture, x, y);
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
}

// A pixel and the colour (0xRRGGBB) it must read back as.
struct Pixel {
    int x, y;
    uint32_t rgb;
};

// A clip-mask track at the front of the sequence: its mask shows `mask` at (x, y), its subject
// `subject` at (0, 0). The parts of the clip mask, for adding more.
struct ClipParts {
    CSequenceBaseTrack *clip, *mask, *subject;
};
ClipParts ClipTrack(CSequence* sequence, int32_t mask, float x, float y, int32_t subject) {
    ClipParts parts;
    parts.clip = SequenceTrack_Create(kTrackClipMask);
    parts.mask = ChildTrack(parts.clip, kTrackClipMaskMask);
    parts.subject = ChildTrack(parts.clip, kTrackClipMaskSubject);
    GraphicChild(parts.mask, mask, 20, x, y);
    GraphicChild(parts.subject, subject, 20);
    sequence->AddTrackFront(parts.clip);
    return parts;
}

// Each row builds a sequence and names pixels and the colours they must show. The subject shows only
// where the mask has visible pixels, the mask itself never; after the drawing the nine states a clip
// mask changes are as they were and no level is left open.
TEST_F(SequenceDrawTest, ClipMasksShowTheirSubjectOnlyThroughTheMask) {
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;
    struct Row {
        const char* what;
        void (*build)(CSequence* sequence);
        std::vector<Pixel> pixels;
    };
    // Sprites made per row: a white 8 x 8 mask, one with a clear 4 x 4 hole in its middle, and 32 x 32
    // subjects.
    static int32_t white, holed, red, green, blue;
    const Row rows[] = {
        {"the subject inside the mask's square, black around it",
         [](CSequence* s) { ClipTrack(s, white, 4, 4, red); },
         {{4, 4, kRed}, {11, 11, kRed}, {3, 4, kBlack}, {12, 11, kBlack}, {4, 12, kBlack}, {20, 20, kBlack}}},
        {"the mask's clear pixels mask nothing",
         [](CSequence* s) { ClipTrack(s, holed, 4, 4, red); },
         {{4, 4, kRed}, {7, 7, kBlack}, {9, 9, kBlack}, {10, 10, kRed}}},
        {"two clip masks over the same subjects: each keeps its own subject",
         [](CSequence* s) {
             ClipTrack(s, white, 2, 2, red);
             ClipTrack(s, white, 20, 2, green);
         },
         {{3, 3, kRed}, {21, 3, kGreen}, {14, 3, kBlack}}},
        {"a track drawn before the clip mask shows unclipped, the subject over it",
         [](CSequence* s) {
             ClipTrack(s, white, 4, 4, red);
             GraphicTrack(s, blue, 20);
         },
         {{0, 0, kBlue}, {31, 31, kBlue}, {5, 5, kRed}, {12, 12, kBlue}}},
        {"a clip mask inside a subject: the outer subject still shows outside the inner mask",
         [](CSequence* s) {
             const ClipParts outer = ClipTrack(s, white, 4, 4, red);
             auto* inner = SequenceTrack_Create(kTrackClipMask);
             GraphicChild(ChildTrack(inner, kTrackClipMaskMask), white, 20, 20, 20);
             GraphicChild(ChildTrack(inner, kTrackClipMaskSubject), green, 20);
             outer.subject->AddChildFront(inner);
         },
         {{4, 4, kRed}, {11, 11, kRed}, {2, 2, kBlack}, {21, 21, kBlack}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        white = WhiteSprite(8, 8);
        holed = PixelSprite(8, 8, 1, [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0u : 0xFFFFFFFFu; });
        red = FilledSprite(32, 32, kRed);
        green = FilledSprite(32, 32, kGreen);
        blue = FilledSprite(32, 32, kBlue);
        CSequence* sequence = Table(20);
        r.build(sequence);
        if (element) Layer_GiveElement(element);
        Place(sequence);
        ClipMaskState before, after;
        ClipMaskState_Capture(&before);
        const std::vector<uint32_t> picture = DrawAt(1);
        ClipMaskState_Capture(&after);
        for (const Pixel& p : r.pixels)
            EXPECT_EQ(At(picture, p.x, p.y), ReadBackWord(p.rgb)) << "at " << p.x << ", " << p.y;
        EXPECT_EQ(std::count(picture.begin(), picture.end(), ReadBackWord(0xFFFFFF)), 0) << "mask pixels show";
        for (int i = 0; i < ClipMaskState::kWordCount; ++i) EXPECT_EQ(after.words[i], before.words[i]) << "state word " << i;
        EXPECT_EQ(ClipMask_Depth(), 0);
    }
}

// A 12 x 12 nine-slice sprite with 3-pixel red insets around a green middle, drawn by a track scaled
// 2 x 2.5 to 24 x 30: the corners and edges keep their 3 pixels and the middle takes the rest (read
// back whole, no filtering).
TEST_F(SequenceDrawTest, NineSliceSpritesKeepTheirSlicesUnderATrackScale) {
    GPU_SetTextureInterpolation(false);
    const int32_t framed = PixelSprite(12, 12, 1, [](int x, int y) {
        return x < 3 || y < 3 || x >= 9 || y >= 9 ? 0xFF0000FFu : 0xFF00FF00u;
    });
    auto* slices = new CNineSliceData();
    slices->SetInsets(3, 3, 3, 3);
    slices->enabled = true;
    Sprite_Data(framed)->SetNineSlice(slices);
    CSequence* sequence = Table(20);
    CSequenceBaseTrack* track = GraphicTrack(sequence, framed, 20);
    KeyXY(RealParameter(track, "scale"), 0, 20, 2, 2.5f);
    Place(sequence);
    const std::vector<uint32_t> picture = DrawAt(1);
    const Pixel pixels[] = {
        {0, 0, 0xFF0000}, {2, 2, 0xFF0000}, {3, 3, 0x00FF00}, {20, 26, 0x00FF00}, {21, 27, 0xFF0000},
        {23, 29, 0xFF0000}, {24, 29, 0x000000}, {23, 30, 0x000000}, {12, 1, 0xFF0000}, {1, 15, 0xFF0000},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(At(picture, p.x, p.y), ReadBackWord(p.rgb)) << "at " << p.x << ", " << p.y;
}

// A nested-sequence track whose keyframe holds a key in each of two channels plays both sequences: a
// red 8 x 8 square, then a green 4 x 4 one over its corner.
TEST_F(SequenceDrawTest, EveryChannelOfANestedSequenceKeyIsDrawn) {
    CSequence* red = Table(20);
    GraphicTrack(red, FilledSprite(8, 8, 0xFF0000), 20);
    CSequence* green = Table(20);
    GraphicTrack(green, FilledSprite(4, 4, 0x00FF00), 20);
    CSequence* outer = Table(20);
    CSequenceBaseTrack* nested = SequenceTrack_Create(kTrackSequence);
    KeyChannelMap keys;
    for (const CSequence* played : {red, green}) {
        auto* key = new CSequenceTrackKey();
        key->sequence = played->index;
        key->channel = static_cast<int32_t>(keys.Entries().size());
        keys.Set(key->channel, key);
    }
    nested->GetKeyframeStore()->AddKeyframe(0, 20, false, false, keys);
    outer->AddTrackFront(nested);
    Place(outer);
    const std::vector<uint32_t> picture = DrawAt(1);
    const Pixel pixels[] = {{1, 1, 0x00FF00}, {3, 3, 0x00FF00}, {5, 5, 0xFF0000}, {7, 1, 0xFF0000}, {9, 9, 0x000000}};
    for (const Pixel& p : pixels) EXPECT_EQ(At(picture, p.x, p.y), ReadBackWord(p.rgb)) << "at " << p.x << ", " << p.y;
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
