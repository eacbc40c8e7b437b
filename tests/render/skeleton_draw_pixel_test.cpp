// Skeletons drawn by the draw path on a real GL context (llvmpipe), read back from the render target.
//
// Whole pixels: region and mesh attachments (a weighted mesh among them) placed on integer
// coordinates show their atlas regions texel for texel, a region that the atlas stores turned a
// quarter included, read from a 3.8 skeleton.
//
// Pictures, compared with reviewed golden pictures (skeleton_pose_golden.png and
// skeleton_instance_golden.png beside this file; write them again with DOREVU_WRITE_GOLDEN=1): a 4.1
// skeleton posed half-way through its animation, with a mesh deformed on a turning bone, an additive
// slot over it, a mesh weighted to a bending pair of bones under a multiply slot, a region clipped by
// a triangle up to its end slot and a turning region that the atlas stores turned (drawn after the
// clip ends); then the same skeleton as an instance draws it, mirrored, tinted and translucent, with
// the slot blend modes switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/golden_picture.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

// ---- the atlas page: 32 x 32, words 0xAABBGGRR ------------------------------------------------------------

constexpr uint32_t kRed = 0xFF3030E0, kGreen = 0xFF30C030, kBlue = 0xFFE05030, kYellow = 0xFF30E0E0,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kOrange = 0xFF3080FF, kTint = 0xFFFFC880,
                   kDot = 0xFF40C8FF, kClear = 0;

// "flag", 16 x 8: two white rows over a red left half and a blue right half.
uint32_t Flag(int x, int y) { return y < 2 ? kWhite : (x < 8 ? kRed : kBlue); }
// "turned", 8 x 16 upright: a black left column, four green rows over orange.
uint32_t Turned(int x, int y) { return x == 0 ? kBlack : (y < 4 ? kGreen : kOrange); }

uint32_t PageTexel(int x, int y) {
    if (x < 16 && y < 16) { // "grid": 4 x 4 blocks, the top left one white
        const int bx = x / 4, by = y / 4;
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kYellow};
        return bx == 0 && by == 0 ? kWhite : colours[(bx + by) % 4];
    }
    if (x >= 16 && y < 8) return Flag(x - 16, y);
    // "turned" is stored turned a quarter counter-clockwise in 16 x 8: the image's top left corner at
    // the bottom left of its place, its x axis running up the page and its y axis to the right.
    if (x >= 16 && y < 16) return Turned(7 - (y - 8), x - 16);
    if (x < 8 && y >= 16 && y < 24) { // "dot": a disc
        const float dx = static_cast<float>(x) - 3.5f, dy = static_cast<float>(y - 16) - 3.5f;
        return dx * dx + dy * dy <= 12.25f ? kDot : kClear;
    }
    if (x >= 8 && x < 16 && y >= 16 && y < 24) return kTint;
    return kClear;
}

std::vector<uint8_t> PageImage() {
    std::vector<uint8_t> raw;
    for (uint32_t word : {0x20574152u, 32u, 32u, 0u}) // "RAW "
        for (int k = 0; k < 4; ++k) raw.push_back(static_cast<uint8_t>(word >> (8 * k)));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int k = 0; k < 4; ++k) raw.push_back(static_cast<uint8_t>(PageTexel(x, y) >> (8 * k)));
    return raw;
}

constexpr char kAtlas[] = R"(page.png
size: 32, 32
filter: Nearest, Nearest
grid
  bounds: 0, 0, 16, 16
flag
  bounds: 16, 0, 16, 8
turned
  bounds: 16, 8, 8, 16
  rotate: 90
dot
  bounds: 0, 16, 8, 8
tint
  bounds: 8, 16, 8, 8
)";

// Four attachments on whole pixels of a 64 x 32 target, the skeleton at (0, 32): "flag" over
// x 4..19, y 4..11; "turned" over x 24..31, y 8..23; a mesh on "turned" over x 36..43, y 8..23; and a
// mesh on "flag" over x 46..61, y 4..11 whose vertices are weighted half to each of two bones.
constexpr char kWholePixels[] = R"({"skeleton": {"spine": "4.1.99"},
"bones": [{"name": "root"}, {"name": "w1", "parent": "root", "x": 40, "y": 10}, {"name": "w2", "parent": "root", "x": 56, "y": 10}],
"slots": [{"name": "flag", "bone": "root", "attachment": "flag"}, {"name": "turned", "bone": "root", "attachment": "turned"},
          {"name": "quad", "bone": "root", "attachment": "quad"}, {"name": "wquad", "bone": "w1", "attachment": "wquad"}],
"skins": [{"name": "default", "attachments": {
  "flag": {"flag": {"x": 12, "y": 24, "width": 16, "height": 8}},
  "turned": {"turned": {"x": 28, "y": 16, "width": 8, "height": 16}},
  "quad": {"quad": {"type": "mesh", "path": "turned", "hull": 4, "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                    "vertices": [36, 8, 44, 8, 44, 24, 36, 24], "triangles": [0, 1, 2, 2, 3, 0]}},
  "wquad": {"wquad": {"type": "mesh", "path": "flag", "hull": 4, "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                      "vertices": [2, 1, 6, 10, 0.5, 2, -10, 10, 0.5,  2, 1, 22, 10, 0.5, 2, 6, 10, 0.5,
                                   2, 1, 22, 18, 0.5, 2, 6, 18, 0.5,  2, 1, 6, 18, 0.5, 2, -10, 18, 0.5],
                      "triangles": [0, 1, 2, 2, 3, 0]}}
}}]})";

// The posed scene, 96 x 64 with the skeleton at (0, 64) (so y up from the bottom edge):
//   arm    (18, 42): "sheet", a 3 x 3 mesh on "grid" 24 across, its centre deformed by (5, 5) at 1 s;
//                    "glow", an additive disc 16 across at (12, 0) on it; the arm turns 30 degrees in 1 s;
//   upper  (48, 16) pointing up, lower 16 further: "limb", a mesh on "flag" 8 wide from y 16 to 48,
//                    weighted to upper at its foot, to lower at its head, half and half between; lower
//                    bends -60 degrees in 1 s; "shade", a multiply rectangle 14 x 22 at (48, 32) over it;
//   "clip", a triangle (60, 4) (92, 4) (76, 36) clipping "clipped", "grid" 32 across at (76, 20);
//   spin   (82, 36) at 30 degrees: "turned" at 1.5 times its size, turning 90 degrees in 1 s, after the
//                    clip's end slot.
constexpr char kScene[] = R"({"skeleton": {"spine": "4.1.24"},
"bones": [
  {"name": "root"},
  {"name": "arm", "parent": "root", "x": 18, "y": 42},
  {"name": "upper", "parent": "root", "x": 48, "y": 16, "rotation": 90, "length": 16},
  {"name": "lower", "parent": "upper", "x": 16, "length": 16},
  {"name": "spin", "parent": "root", "x": 82, "y": 36, "rotation": 30}
],
"slots": [
  {"name": "sheet", "bone": "arm", "attachment": "sheet"},
  {"name": "glow", "bone": "arm", "attachment": "dot", "blend": "additive"},
  {"name": "limb", "bone": "upper", "attachment": "limb"},
  {"name": "shade", "bone": "root", "attachment": "tint", "blend": "multiply"},
  {"name": "clip", "bone": "root", "attachment": "clip"},
  {"name": "clipped", "bone": "root", "attachment": "grid"},
  {"name": "turned", "bone": "spin", "attachment": "turned"}
],
"skins": [{"name": "default", "attachments": {
  "sheet": {"sheet": {"type": "mesh", "path": "grid", "hull": 8,
                      "uvs": [0, 1, 0.5, 1, 1, 1, 1, 0.5, 1, 0, 0.5, 0, 0, 0, 0, 0.5, 0.5, 0.5],
                      "vertices": [-12, -12, 0, -12, 12, -12, 12, 0, 12, 12, 0, 12, -12, 12, -12, 0, 0, 0],
                      "triangles": [8, 0, 1, 8, 1, 2, 8, 2, 3, 8, 3, 4, 8, 4, 5, 8, 5, 6, 8, 6, 7, 8, 7, 0]}},
  "glow": {"dot": {"x": 12, "y": 0, "width": 16, "height": 16}},
  "limb": {"limb": {"type": "mesh", "path": "flag", "hull": 6,
                    "uvs": [0, 0, 0, 1, 0.5, 1, 1, 1, 1, 0, 0.5, 0],
                    "vertices": [1, 2, 0, 4, 1,  1, 2, 0, -4, 1,  2, 2, 16, -4, 0.5, 3, 0, -4, 0.5,
                                 1, 3, 16, -4, 1,  1, 3, 16, 4, 1,  2, 2, 16, 4, 0.5, 3, 0, 4, 0.5],
                    "triangles": [0, 1, 2, 0, 2, 5, 5, 2, 3, 5, 3, 4]}},
  "shade": {"tint": {"x": 48, "y": 32, "width": 14, "height": 22}},
  "clip": {"clip": {"type": "clipping", "end": "clipped", "vertexCount": 3, "vertices": [60, 4, 92, 4, 76, 36]}},
  "clipped": {"grid": {"x": 76, "y": 20, "width": 32, "height": 32}},
  "turned": {"turned": {"width": 8, "height": 16, "scaleX": 1.5, "scaleY": 1.5}}
}}],
"animations": {"pose": {
  "bones": {
    "arm": {"rotate": [{"value": 0}, {"time": 1, "value": 30}]},
    "lower": {"rotate": [{"value": 0}, {"time": 1, "value": -60}]},
    "spin": {"rotate": [{"value": 0}, {"time": 1, "value": 90}]}
  },
  "slots": {"glow": {"rgba": [{"color": "ffffffff"}, {"time": 1, "color": "ff8080ff"}]}},
  "attachments": {"default": {"sheet": {"sheet": {"deform": [{"time": 0}, {"time": 1, "offset": 16, "vertices": [5, 5]}]}}}}
}}
})";

// One bounding box, a rectangle whose edges run through pixel centres: with the skeleton at (0, 16) it
// spans x 4.5 .. 20.5 and y 4.5 .. 12.5.
constexpr char kBox[] = R"({"skeleton": {"spine": "4.1.24"},
"bones": [{"name": "root"}],
"slots": [{"name": "box", "bone": "root", "attachment": "box"}],
"skins": [{"name": "default", "attachments": {
  "box": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [4.5, 11.5, 20.5, 11.5, 20.5, 3.5, 4.5, 3.5]}}
}}]})";

// A game shader drawing as the engine's textured shading does: vertex colour times the texture.
constexpr char kShaderVertex[] = R"(#version 330 core
layout(std140, row_major) uniform VertexGlobals {
    mat4 tw_Matrices[5];
};
in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 v_Colour;
out vec2 v_Texcoord;
void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * tw_Matrices[4];
    v_Colour = in_COLOR0;
    v_Texcoord = in_TEXCOORD0;
}
)";
constexpr char kShaderPixel[] = R"(#version 330 core
uniform sampler2D tw_BaseTexture;
in vec4 v_Colour;
in vec2 v_Texcoord;
out vec4 o_Colour;
void main() { o_Colour = v_Colour * texture(tw_BaseTexture, v_Texcoord); }
)";

constexpr uint32_t kBackground = 0xFF302018;

class SkeletonDrawPixelTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(false); // 30 frames a second without a room
        Sprite_Init();
        Draw_ResetState();
        Draw_ResetBuiltinSwitches();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        SkeletonRuntime_Set(nullptr);
        PlainDrawing();
        GPU_State().SetRenderState(12, 1); // blending on
        GPU_SetTextureInterpolation(false);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            for (CInstance* i : m_instances) delete i;
            Sprite_FreeAll();
            m_payload.clear();
            Draw_ResetBuiltinSwitches();
            Draw_ResetState();
            Code_Function_FreeAll();
            GameHeader_SetVersionTwoMode(m_versionTwo);
        }
        GlContextTest::TearDown();
    }

    // Sprite 0: a skeleton sprite of the JSON text on the page above. The payload stays, as the game
    // data does: the page texture reads its image from it when first used.
    void LoadSprite(const char* json) {
        gamedata::SkeletonPayloadDef def;
        def.json = json;
        def.atlas = kAtlas;
        def.pages = {{32, 32, PageImage()}};
        m_payload = gamedata::WriteSkeletonPayload(def);
        auto data = std::make_unique<CSkeletonSprite>();
        std::string error;
        ASSERT_TRUE(data->LoadFromPayload(m_payload.data(), m_payload.size(), &error)) << error;
        Sprite_ResetSlots(1);
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = kSpriteSkeleton;
        sprite->frameCount = kSkeletonFrameCount;
        Sprite_FillSlot(0, std::move(sprite), "spr_skeleton");
        Skeleton_AttachToSprite(Sprite_Data(0), std::move(data));
        ASSERT_NE(Skeleton_SpriteData(Sprite_Data(0)), nullptr);
    }
    void Begin(int width, int height) {
        Target(width, height);
        Graphics_Clear(kBackground, 1.0f, 0, 7);
        Graphics_SetOrthoView(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    }
    std::vector<uint32_t> Finish(int width, int height) {
        VertexBatch_Flush();
        return Read(width, height);
    }
    void ExpectGolden(const std::vector<uint32_t>& words, int width, int height, const char* file) {
        std::vector<uint32_t> colours;
        const std::vector<int> indices = golden::IndicesOfWords(words, &colours);
        ASSERT_LE(colours.size(), 256u);
        golden::ExpectMatchesGolden(indices, width, height, colours, std::string(DOREVU_TESTS_DIR) + "/render/" + file,
                                    "DOREVU_WRITE_GOLDEN");
    }

    std::vector<CInstance*> m_instances;

private:
    std::vector<uint8_t> m_payload;
    bool m_versionTwo = false;
};

TEST_F(SkeletonDrawPixelTest, AttachmentsOnWholePixelsShowTheirRegionsTexelForTexel) {
    LoadSprite(kWholePixels);
    constexpr int kW = 64, kH = 32;
    Begin(kW, kH);
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    state.UpdatePose(0, 0, kH, 1, 1, 0, nullptr, nullptr);
    Skeleton_DrawSkeleton(state, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Finish(kW, kH);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kW * kH));
    const struct {
        const char* what;
        int left, top, width, height;
        uint32_t (*image)(int, int);
    } areas[] = {
        {"region", 4, 4, 16, 8, Flag},
        {"region of a turned atlas region", 24, 8, 8, 16, Turned},
        {"mesh on a turned atlas region", 36, 8, 8, 16, Turned},
        {"weighted mesh", 46, 4, 16, 8, Flag},
    };
    std::vector<bool> covered(pixels.size(), false);
    for (const auto& a : areas) {
        int wrong = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const size_t at = static_cast<size_t>(a.top + y) * kW + static_cast<size_t>(a.left + x);
                covered[at] = true;
                if (pixels[at] != a.image(x, y) && ++wrong <= 4)
                    ADD_FAILURE() << a.what << ": texel (" << x << ", " << y << ") shows 0x" << std::hex << pixels[at]
                                  << ", not 0x" << a.image(x, y);
            }
        EXPECT_EQ(wrong, 0) << a.what;
    }
    int outside = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (!covered[i] && pixels[i] != kBackground) ++outside;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the attachments";
}

// Half-way through "pose", drawn by draw_skeleton_time with the slot blend modes on.
TEST_F(SkeletonDrawPixelTest, APosedSkeletonWithClippingAndBlendModesMatchesItsGoldenPicture) {
    LoadSprite(kScene);
    constexpr int kW = 96, kH = 64;
    Begin(kW, kH);
    builtincall::Call("draw_enable_skeleton_blendmodes", {1});
    const auto r = builtincall::CallArgs("draw_skeleton_time", {0, "pose", "", 0.5, 0, kH, 1, 1, 0, 0xFFFFFF, 1});
    EXPECT_EQ(r.v.real, -1);
    ExpectGolden(Finish(kW, kH), kW, kH, "skeleton_pose_golden.png");
}

// An instance of the sprite at image index 24 (0.8 s at 30 frames a second), mirrored about x 96,
// tinted 0x80FFFF at alpha 0.75; every slot blends normally with the blend modes off.
TEST_F(SkeletonDrawPixelTest, AnInstanceDrawsItsPoseMirroredAndTintedAsItsGoldenPicture) {
    LoadSprite(kScene);
    constexpr int kW = 96, kH = 64;
    Begin(kW, kH);
    GPU_State().SetRenderState(6, 5); // source alpha
    GPU_State().SetRenderState(7, 6); // inverse source alpha
    auto* instance = new CInstance(0, 0, 100000, -1, false);
    m_instances.push_back(instance);
    instance->spriteIndex = 0;
    instance->x = kW;
    instance->y = kH;
    instance->imageXScale = -1;
    instance->imageIndex = 24;
    instance->imageBlend = 0x80FFFF;
    instance->imageAlpha = 0.75f;
    Sprite_Data(0)->DrawInstance(instance);
    ExpectGolden(Finish(kW, kH), kW, kH, "skeleton_instance_golden.png");
}

// The bounds drawn in the draw colour: plain lines sit one pixel right of and below the bounds (the draw
// offset of lines); under a game shader the lines of textured vertices sit on the bounds themselves,
// drawn by the shader on the white texture.
TEST_F(SkeletonDrawPixelTest, BoundsUnderAGameShaderAreDrawnOnTheBoundsThemselves) {
    LoadSprite(kBox);
    gamedata::ShaderStage vertex, pixel;
    std::string error;
    ASSERT_TRUE(gamedata::DeriveShaderStage(kShaderVertex, true, &vertex, &error)) << error;
    ASSERT_TRUE(gamedata::DeriveShaderStage(kShaderPixel, false, &pixel, &error)) << error;
    const std::vector<uint8_t> vb = gamedata::WriteShaderBlock(vertex), pb = gamedata::WriteShaderBlock(pixel);
    const int shader = ShaderM_Create(vb.data(), vb.size(), pb.data(), pb.size(), &error);
    ASSERT_GE(shader, 0) << error;
    constexpr int kW = 32, kH = 16;
    constexpr uint32_t kInk = 0xFF40E0A0;
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    for (const bool gameShader : {false, true}) {
        const std::string what = gameShader ? "under a game shader" : "without a shader";
        Begin(kW, kH);
        Draw_SetColour(kInk & 0xFFFFFF);
        Draw_SetAlpha(1);
        if (gameShader) {
            CurrentShader_Set(shader, 0, GRShader_GetSamplerIndex(shader, "tw_BaseTexture"));
            // The engine's matrices, as a game hands them to its shader.
            float matrices[kMatrixSlotCount][16];
            for (int slot = 0; slot < kMatrixSlotCount; ++slot) ASSERT_TRUE(Matrix_Get(slot, matrices[slot]));
            ASSERT_TRUE(Shader_SetUniformMatrix(GRShader_GetUniform(shader, "tw_Matrices"), kMatrixSlotCount,
                                                &matrices[0][0]));
        }
        state.UpdatePose(0, 0, kH, 1, 1, 0, nullptr, nullptr);
        Skeleton_DrawBounds(state);
        const std::vector<uint32_t> p = Finish(kW, kH);
        VertexBatch_Flush();
        CurrentShader_Reset();
        ASSERT_EQ(p.size(), static_cast<size_t>(kW * kH));
        const auto at = [&](int x, int y) { return p[static_cast<size_t>(y) * kW + static_cast<size_t>(x)]; };
        const int o = gameShader ? 0 : 1; // where the lines sit past the bounds
        for (int x = 6; x <= 18; ++x) {
            EXPECT_EQ(at(x, 4 + o), kInk) << what << ": top edge at x " << x;
            EXPECT_EQ(at(x, 12 + o), kInk) << what << ": bottom edge at x " << x;
            EXPECT_EQ(at(x, 5 - o), kBackground) << what << ": beside the top edge at x " << x;
            EXPECT_EQ(at(x, 13 - o), kBackground) << what << ": beside the bottom edge at x " << x;
            EXPECT_EQ(at(x, 8), kBackground) << what << ": inside at x " << x;
        }
        for (int y = 6; y <= 10; ++y) {
            EXPECT_EQ(at(4 + o, y), kInk) << what << ": left edge at y " << y;
            EXPECT_EQ(at(20 + o, y), kInk) << what << ": right edge at y " << y;
            EXPECT_EQ(at(5 - o, y), kBackground) << what << ": beside the left edge at y " << y;
            EXPECT_EQ(at(21 - o, y), kBackground) << what << ": beside the right edge at y " << y;
        }
    }
}

} // namespace
