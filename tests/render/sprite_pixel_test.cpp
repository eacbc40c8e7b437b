// Sprite drawing on a real GL context, read back exactly: with point sampling, frames drawn at whole
// positions with whole scales (mirrored ones included, through draw_sprite_ext too, and the 1 x 1 sprite
// stretched into a bar) copy their texels pixel for pixel; white texels drawn in a colour read back as
// that colour; cropped entries land at their offsets; the culling circles keep a sprite just inside the
// view's reach and drop one just beyond it; the frame-index rules, draw_self and the default drawing of
// instances; the nine-slice grid and the paths that refuse it; tiles and four free corners.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/render/draw_self.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite_builtins.h"
#include "engine/render/sprite_table.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"
#include "engine/render/surfaces.h"
#include "engine/world/camera.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer_draw_depth.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/render/bitmap_sprite.h"

namespace {

constexpr int kW = 64, kH = 32;
constexpr uint32_t kBlack = 0xFF000000u;

// Distinct opaque texels: red from x, green from y, blue from the frame.
uint32_t Pattern(int f, int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(16 + 24 * x) | static_cast<uint32_t>(16 + 24 * y) << 8 |
           static_cast<uint32_t>(40 + 60 * f) << 16;
}

class SpritePixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_SetTextureInterpolation(false);
        PlainDrawing();
        Target(kW, kH);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Draw_ResetState();
        Draw_SetZTestFlag(false);
        Surface_SetSpriteCullBypass(0);
    }
    void TearDown() override {
        VertexBatch_Flush();
        Draw_SetZTestFlag(false);
        Surface_SetSpriteCullBypass(0);
        GlContextTest::TearDown();
    }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        return Read(kW, kH);
    }
    // Every pixel: the texel its centre maps to through (x, y, scale, origin), black outside the frame.
    void ExpectMapped(const CSprite& s, int frame, float x, float y, float xs, float ys, const TexelFn& texel,
                      uint32_t tint = 0xFFFFFFFFu, const char* what = "") {
        const std::vector<uint32_t> p = Pixels();
        int mismatches = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const int u = static_cast<int>(std::floor((px + 0.5f - x) / xs + s.xOrigin));
                const int v = static_cast<int>(std::floor((py + 0.5f - y) / ys + s.yOrigin));
                const bool inside = u >= 0 && v >= 0 && u < s.width && v < s.height;
                const uint32_t expected = inside ? (texel(frame, u, v) & tint) : kBlack;
                if (p[static_cast<size_t>(py) * kW + px] != expected && ++mismatches <= 4)
                    ADD_FAILURE() << what << " pixel " << px << "," << py << ": " << std::hex
                                  << p[static_cast<size_t>(py) * kW + px] << " expected " << expected;
            }
        EXPECT_EQ(mismatches, 0) << what;
    }
    int Count(uint32_t value) {
        int n = 0;
        for (uint32_t p : Pixels()) n += p == value;
        return n;
    }
};

TEST_F(SpritePixelTest, WholeScalesCopyTexelsExactly) {
    const auto s = MakeBitmapSprite(4, 6, 2, 1, 2, Pattern);
    struct Case {
        float frame, x, y, xs, ys;
        int expectedFrame;
    } cases[] = {
        {0, 10, 8, 1, 1, 0},     // plain
        {1, 10, 8, 1, 1, 1},     // second frame
        {-0.5f, 20, 9, 1, 1, 1}, // floored to -1, wrapped to the last frame
        {0, 30, 12, -1, 1, 0},   // mirrored across
        {0, 30, 12, 1, -1, 0},   // mirrored down
        {1, 12, 4, 3, 2, 1},     // a whole stretch
        {0, 40, 20, -2, -3, 0},  // both mirrored and stretched
    };
    for (const Case& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        s->Draw(c.frame, c.x, c.y, c.xs, c.ys, 0, 0xFFFFFF, 1);
        ExpectMapped(*s, c.expectedFrame, c.x, c.y, c.xs, c.ys, Pattern, 0xFFFFFFFFu, "Draw");
    }
}

// The same through draw_sprite_ext as scripts call it: the sprite from the table, reals for every
// argument.
TEST_F(SpritePixelTest, DrawSpriteExtBuiltinCopiesTexels) {
    Sprite_ResetSlots(1);
    ASSERT_TRUE(Sprite_FillSlot(0, MakeBitmapSprite(4, 6, 2, 1, 2, Pattern), "spr_pattern"));
    const CSprite& s = *Sprite_Data(0);
    struct Case {
        double frame, x, y, xs, ys;
    } cases[] = {{1, 10, 8, 1, 1}, {0, 30, 12, -1, 1}, {1, 12, 20, 3, -2}};
    for (const Case& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        RValue args[9] = {RValue_MakeReal(0),    RValue_MakeReal(c.frame), RValue_MakeReal(c.x),
                          RValue_MakeReal(c.y),  RValue_MakeReal(c.xs),    RValue_MakeReal(c.ys),
                          RValue_MakeReal(0),    RValue_MakeReal(0xFFFFFF), RValue_MakeReal(1)};
        RValue result = RValue_MakeUndefined();
        F_DrawSpriteExt(result, nullptr, nullptr, 9, args);
        ExpectMapped(s, static_cast<int>(c.frame), static_cast<float>(c.x), static_cast<float>(c.y),
                     static_cast<float>(c.xs), static_cast<float>(c.ys), Pattern, 0xFFFFFFFFu, "draw_sprite_ext");
    }
    Sprite_FreeAll();
}

TEST_F(SpritePixelTest, OnePixelSpriteStretchedIntoABar) {
    // M-ORB's selection bar: the 1 x 1 sprite at scale 128 x -7 fills the 128 x 7 pixels above y.
    const auto dot = MakeBitmapSprite(1, 1, 1, 0, 0, [](int, int, int) { return 0xFFFFFFFFu; });
    dot->Draw(0, -40, 20, 128, -7, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> p = Pixels();
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
            const bool inBar = py >= 13 && py < 20;
            EXPECT_EQ(p[static_cast<size_t>(py) * kW + px], inBar ? 0xFFFFFFFFu : kBlack) << px << "," << py;
        }
}

TEST_F(SpritePixelTest, WhiteTexelsReadBackAsTheDrawColour) {
    const auto s = MakeBitmapSprite(3, 3, 1, 0, 0, [](int, int, int) { return 0xFFFFFFFFu; });
    // Engine colours (red in the low byte) and what reads back.
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, 0x7F80FEu, 0x010203u}) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        s->Draw(0, 5, 5, 1, 1, 0, colour, 1);
        EXPECT_EQ(Count(0xFF000000u | colour), 9) << std::hex << colour;
        // The simple form draws untinted whatever the draw colour.
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_SetColour(colour);
        s->DrawSimple(0, 7, 7);
        EXPECT_EQ(Count(0xFFFFFFFFu), 9) << std::hex << colour;
        Draw_SetColour(0xFFFFFF);
    }
}

// Frames as the game data file holds them: cropped rectangles of a shared page placed by their target
// offsets inside the full frame.
TEST_F(SpritePixelTest, CroppedEntriesLandAtTheirOffsets) {
    // A 6 x 5 page whose texels are Pattern(0, x, y); frame 0 is the page's 3 x 2 block at (2, 1),
    // standing at (1, 2) of a 5 x 5 frame.
    std::vector<uint32_t> page(30);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) page[static_cast<size_t>(y) * 6 + x] = Pattern(0, x, y);
    const int id = Texture_CreateFromPixels(6, 5, page.data(), page.size() * 4);
    TexturePageEntry file[1] = {{2, 1, 3, 2, 1, 2, 3, 2, 5, 5, static_cast<int16_t>(id)}};
    CSprite s;
    s.width = s.height = 5;
    s.frameCount = 1;
    s.xOrigin = 1;
    s.yOrigin = 1;
    s.entries.push_back(reinterpret_cast<const uint8_t*>(&file[0]));
    s.UpdateBoundingBox();
    // The frame's texel (u, v): the page texel it shows, black where the entry holds nothing.
    const TexelFn frameTexel = [](int, int u, int v) {
        return u >= 1 && u < 4 && v >= 2 && v < 4 ? Pattern(0, u - 1 + 2, v - 2 + 1) : kBlack;
    };
    struct Case {
        const char* what;
        std::function<void()> draw;
        float x, y, xs, ys, xo, yo;
    } cases[] = {
        {"Draw", [&] { s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }, 10, 10, 1, 1, 1, 1},
        {"Draw scaled", [&] { s.Draw(0, 20, 4, 2, 3, 0, 0xFFFFFF, 1); }, 20, 4, 2, 3, 1, 1},
        {"DrawSimple", [&] { s.DrawSimple(0, 30, 10); }, 30, 10, 1, 1, 1, 1},
        {"DrawStretched", [&] { s.DrawStretched(0, 40, 5, 10, 15, 0xFFFFFF, 1); }, 40, 5, 2, 3, 0, 0},
        {"DrawPart", [&] { s.DrawPart(0, 0, 0, 5, 5, 3, 3, 1, 1, 0xFFFFFF, 1); }, 3, 3, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_SetColour(0xFFFFFF);
        c.draw();
        CSprite view;
        view.width = view.height = 5;
        view.xOrigin = static_cast<int32_t>(c.xo);
        view.yOrigin = static_cast<int32_t>(c.yo);
        ExpectMapped(view, 0, c.x, c.y, c.xs, c.ys, frameTexel, 0xFFFFFFFFu, c.what);
    }
}

// A 32 x 32 sprite with origin (0, 0) reaches 46 pixels (the culling radius) from its position. The
// view rectangle is set to start further right than the drawing shows, so a sprite the test keeps can
// be seen.
TEST_F(SpritePixelTest, CullingCircleAgainstTheViewBounds) {
    const auto s = MakeBitmapSprite(32, 32, 1, 0, 0, [](int, int, int) { return 0xFF0000FFu; });
    ASSERT_EQ(s->cullRadius, 46);
    Graphics_SetViewArea(100, 0, kW, kH, 0);
    Graphics_SetOrthoView(0, 0, kW, kH, 0);
    const int left = Graphics_UpdateViewBounds().minX;
    ASSERT_GT(left, 60);
    struct Case {
        const char* what;
        float x, scale;
        bool ztest, bypass, simple;
        bool drawn;
    } cases[] = {
        {"just inside", static_cast<float>(left - 46), 1, false, false, false, true},
        {"just outside", static_cast<float>(left - 47), 1, false, false, false, false},
        {"outside, scale 2 reaches twice as far", static_cast<float>(left - 92), 2, false, false, false, true},
        {"outside, scale -2 counts its size", static_cast<float>(left - 92), -2, false, false, false, true},
        {"outside with the depth test", static_cast<float>(left - 47), 1, true, false, false, true},
        {"outside with the cull bypass", static_cast<float>(left - 47), 1, false, true, false, true},
        {"simple, just inside", static_cast<float>(left - 46), 1, false, false, true, true},
        {"simple, outside with the depth test", static_cast<float>(left - 47), 1, true, false, true, false},
        {"simple, outside with the cull bypass", static_cast<float>(left - 47), 1, false, true, true, true},
    };
    // The general form tests a circle about the drawn rectangle's centre: for the whole 32 x 32 frame,
    // radius 22.6 about (x + 16, y + 16).
    struct GeneralCase {
        const char* what;
        float x;
        bool bypass, drawn;
    } generalCases[] = {
        {"general, just inside", static_cast<float>(left - 38), false, true},
        {"general, just outside", static_cast<float>(left - 39), false, false},
        {"general, outside with the cull bypass", static_cast<float>(left - 39), true, true},
    };
    for (const GeneralCase& c : generalCases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Surface_SetSpriteCullBypass(c.bypass ? 1 : 0);
        s->DrawGeneral(0, 0, 0, 32, 32, c.x, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
        EXPECT_EQ(Count(0xFF0000FFu) > 0, c.drawn) << c.what;
    }
    Surface_SetSpriteCullBypass(0);
    Draw_SetZTestFlag(false);

    // A perspective camera in version-2 mode draws what the circle test would drop; a 2D one does not,
    // and neither does a perspective camera outside version-2 mode.
    CCamera* camera = CameraManager().CreateCamera();
    float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    camera->SetProjMat(perspective);
    ASSERT_FALSE(camera->Is2D());
    CameraManager().SetActive(camera->GetID());
    const float outside = static_cast<float>(left - 47);
    for (bool versionTwo : {true, false}) {
        Run_SetVersionTwoMode(versionTwo);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        s->Draw(0, outside, 0, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Count(0xFF0000FFu) > 0, versionTwo) << "perspective camera, version-2 mode " << versionTwo;
    }
    Run_SetVersionTwoMode(false);
    CameraManager().Reset();
    for (const Case& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_SetZTestFlag(c.ztest);
        Surface_SetSpriteCullBypass(c.bypass ? 1 : 0);
        const float x = c.x;
        if (c.simple) s->DrawSimple(0, x, 0);
        else s->Draw(0, x, 0, c.scale, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Count(0xFF0000FFu) > 0, c.drawn) << c.what;
    }
}

// Frame f of this sprite is one solid colour of its own.
uint32_t FrameColour(int f, int, int) { return 0xFF000000u | static_cast<uint32_t>(0x20 + 0x30 * f) | 0x4000u; }

TEST_F(SpritePixelTest, FrameIndexRules) {
    const auto s = MakeBitmapSprite(2, 2, 5, 0, 0, FrameColour);
    auto* instance = new CInstance(4, 4, 100001, -1, false);
    struct Case {
        const char* what;
        std::function<void()> draw;
        int frame;
    } cases[] = {
        {"Draw floors -1.5 to -2", [&] { s->Draw(-1.5f, 4, 4, 1, 1, 0, 0xFFFFFF, 1); }, 3},
        {"Draw floors 2.9", [&] { s->Draw(2.9f, 4, 4, 1, 1, 0, 0xFFFFFF, 1); }, 2},
        {"Draw wraps 12", [&] { s->Draw(12, 4, 4, 1, 1, 0, 0xFFFFFF, 1); }, 2},
        {"DrawSimple wraps -1", [&] { s->DrawSimple(-1, 4, 4); }, 4},
        {"DrawStretched wraps -6", [&] { s->DrawStretched(-6, 4, 4, 2, 2, 0xFFFFFF, 1); }, 4},
        {"DrawInstance truncates -0.5", [&] { instance->imageIndex = -0.5f; s->DrawInstance(instance); }, 0},
        {"DrawInstance truncates -1.5", [&] { instance->imageIndex = -1.5f; s->DrawInstance(instance); }, 4},
        {"DrawInstanceSimple truncates 3.7", [&] { instance->imageIndex = 3.7f; s->DrawInstanceSimple(instance); }, 3},
    };
    for (const Case& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        c.draw();
        EXPECT_EQ(Count(FrameColour(c.frame, 0, 0)), 4) << c.what;
    }
}

TEST_F(SpritePixelTest, DrawSelfAndTheDefaultDrawingUseTheInstancesSprite) {
    Sprite_ResetSlots(2);
    ASSERT_TRUE(Sprite_FillSlot(1, MakeBitmapSprite(2, 2, 3, 1, 1, FrameColour), "spr_dot"));
    auto* instance = new CInstance(10, 10, 100002, -1, false);
    instance->spriteIndex = 1;
    instance->imageIndex = 2;
    instance->imageXScale = 2;
    instance->imageYScale = 3;
    RValue result = RValue_MakeUndefined();
    F_DrawSelf(result, instance, instance, 0, nullptr);
    // Frame 2 scaled 2 x 3 about the origin (1, 1): 4 x 6 pixels from (8, 7).
    EXPECT_EQ(Count(FrameColour(2, 0, 0)), 24);
    EXPECT_EQ(Pixels()[static_cast<size_t>(7) * kW + 8], FrameColour(2, 0, 0));

    // The default drawing takes the simple path for an instance marked untransformed.
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    instance->imageIndex = 1;
    instance->flags |= kInstanceFlagSimpleDraw;
    Sprite_DrawInstanceDefault(instance);
    EXPECT_EQ(Count(FrameColour(1, 0, 0)), 4);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    instance->flags &= ~kInstanceFlagSimpleDraw;
    Sprite_DrawInstanceDefault(instance);
    EXPECT_EQ(Count(FrameColour(1, 0, 0)), 24);

    // No sprite: draw_self raises, the default drawing draws nothing.
    instance->spriteIndex = 0;
    std::string error;
    try {
        F_DrawSelf(result, instance, instance, 0, nullptr);
    } catch (const ScriptRuntimeError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Trying to draw non-existing sprite.");
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    Sprite_DrawInstanceDefault(instance);
    EXPECT_EQ(Count(kBlack), kW * kH);
    Sprite_FreeAll();
}

// One axis of a nine-slice grid: which source texel a drawn coordinate shows, -1 for none.
int GridTexel(float at, int size, int low, int high, float drawn) {
    const float scale = static_cast<float>(drawn - low - high) / static_cast<float>(size - low - high);
    if (at < 0 || at >= drawn) return -1;
    if (at < low) return static_cast<int>(std::floor(at));
    if (at < drawn - high) return low + static_cast<int>(std::floor((at - low) / scale));
    return size - high + static_cast<int>(std::floor(at - (drawn - high)));
}

TEST_F(SpritePixelTest, NineSliceKeepsCornersAndStretchesTheRest) {
    const auto s = MakeBitmapSprite(6, 6, 1, 0, 0, Pattern);
    auto* nine = new CNineSliceData();
    nine->SetInsets(2, 2, 2, 2);
    nine->enabled = true;
    s->SetNineSlice(nine);
    struct Case {
        const char* what;
        std::function<void()> draw;
        float x, y, w, h;
        bool hideCentre;
    } cases[] = {
        {"Draw at scale 2 x 1.5", [&] { s->Draw(0, 3, 4, 2, 1.5f, 0, 0xFFFFFF, 1); }, 3, 4, 12, 9, false},
        {"DrawStretched", [&] { s->DrawStretched(0, 20, 2, 16, 10, 0xFFFFFF, 1); }, 20, 2, 16, 10, false},
        {"DrawSimple at the frame size", [&] { s->DrawSimple(0, 40, 8); }, 40, 8, 6, 6, false},
        {"hidden centre", [&] { s->DrawStretched(0, 44, 16, 12, 12, 0xFFFFFF, 1); }, 44, 16, 12, 12, true},
    };
    for (const Case& c : cases) {
        nine->SetTileMode(kNineSliceCentre, c.hideCentre ? kNineSliceHide : kNineSliceStretch);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        c.draw();
        const std::vector<uint32_t> p = Pixels();
        int mismatches = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const int u = GridTexel(px + 0.5f - c.x, 6, 2, 2, c.w);
                const int v = GridTexel(py + 0.5f - c.y, 6, 2, 2, c.h);
                const bool centre = px + 0.5f - c.x >= 2 && px + 0.5f - c.x < c.w - 2 && py + 0.5f - c.y >= 2 &&
                                    py + 0.5f - c.y < c.h - 2;
                const uint32_t expected = u < 0 || v < 0 || (c.hideCentre && centre) ? kBlack : Pattern(0, u, v);
                if (p[static_cast<size_t>(py) * kW + px] != expected && ++mismatches <= 4)
                    ADD_FAILURE() << c.what << " pixel " << px << "," << py << std::hex << ": "
                                  << p[static_cast<size_t>(py) * kW + px] << " expected " << expected;
            }
        EXPECT_EQ(mismatches, 0) << c.what;
    }
    // The paths that cannot draw the grid refuse the sprite.
    for (const auto& refused : std::vector<std::function<void()>>{
             [&] { s->DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1); },
             [&] { s->DrawGeneral(0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
             [&] { s->DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFF, 1); },
             [&] { s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1); }}) {
        std::string error;
        try {
            refused();
        } catch (const ScriptRuntimeError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "This function can't be used to draw sprites that have nine-slice drawing enabled");
    }
}

// At the frame's own size the grid is the frame: turned about the origin, a nine-slice sprite draws
// exactly what the plain sprite draws at every right angle, in both the stretched and the tiled path.
TEST_F(SpritePixelTest, NineSliceAtTheFrameSizeTurnsLikeThePlainSprite) {
    const auto s = MakeBitmapSprite(4, 6, 1, 1, 2, Pattern);
    auto* nine = new CNineSliceData();
    nine->SetInsets(1, 2, 1, 1);
    for (float angle : {0.0f, 90.0f, 180.0f, 270.0f}) {
        for (int32_t centre : {kNineSliceStretch, kNineSliceRepeat}) {
            s->SetNineSlice(nullptr);
            Graphics_Clear(kBlack, 1.0f, 0, 7);
            s->Draw(0, 20, 16, 1, 1, angle, 0xFFFFFF, 1);
            const std::vector<uint32_t> plain = Pixels();
            nine->enabled = true;
            nine->SetTileMode(kNineSliceCentre, centre);
            s->SetNineSlice(nine);
            Graphics_Clear(kBlack, 1.0f, 0, 7);
            s->Draw(0, 20, 16, 1, 1, angle, 0xFFFFFF, 1);
            const std::vector<uint32_t> sliced = Pixels();
            EXPECT_EQ(sliced, plain) << "angle " << angle << " centre mode " << centre;
            EXPECT_EQ(Count(kBlack), kW * kH - 24) << "angle " << angle;
        }
    }
    s->SetNineSlice(nullptr);
}

TEST_F(SpritePixelTest, TiledAndFourCornerPaths) {
    const auto s = MakeBitmapSprite(3, 2, 1, 1, 1, Pattern);
    // Tiles of the frame over the whole target from (4, 5): every pixel shows the texel at its offset
    // from the nearest tile corner (the origin is not applied).
    s->DrawTiled(0, 4, 5, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1);
    {
        const std::vector<uint32_t> p = Pixels();
        int mismatches = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const int u = ((px - 4) % 3 + 3) % 3, v = ((py - 5) % 2 + 2) % 2;
                if (p[static_cast<size_t>(py) * kW + px] != Pattern(0, u, v)) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
    // Four corners on an axis-aligned rectangle twice the frame's size.
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    s->DrawPos(0, 10, 10, 16, 10, 16, 14, 10, 14, 0xFFFFFF, 1);
    CSprite view;
    view.width = 3;
    view.height = 2;
    ExpectMapped(view, 0, 10, 10, 2, 2, Pattern, 0xFFFFFFFFu, "DrawPos");
}

} // namespace
