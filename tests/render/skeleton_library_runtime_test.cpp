// The program's own skeleton runtime behind the engine's skeleton records: a scrambled payload of the
// hand-written 4.x skeleton loads with its page image; an instance's state poses it in y-down at the
// image index's time; slot colours, attachments, skins, created attachments, bone values, event keys,
// bounds and hit tests come through the interface; the draw path clips the triangles between a
// clipping attachment and its end slot; skeleton files load beside their atlas; instances of the
// skeleton sprite collide through their bounding-box attachments.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/core/game_speed.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/skeleton/skeleton_fixtures.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/image_encoders.h"
#include "tests/support/program_folder_scope.h"
#include "tests/support/recording_console.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

constexpr float kTol = 1e-3f;

// A version-2 payload: the scrambled texts, then one page record holding a white 64 x 64 raw image.
std::vector<uint8_t> Payload(const std::string& json, const std::string& atlas) {
    gamedata::SkeletonPayloadDef def;
    def.json = json;
    def.atlas = atlas;
    def.pages = {{64, 64, buildersprites::RawImage(64, 64)}};
    return gamedata::WriteSkeletonPayload(def);
}

class SkeletonLibraryRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 32, 32, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        GPU_State().Reset();
        Sprite_Init();
        GameHeader_SetVersionTwoMode(true);
        savedSpeed = GameSpeed_GetSpeed();
        GameSpeed_Set(40, 0);
        SkeletonRuntime_Set(nullptr); // the program's own
        payload = Payload(skeltest::kSkeleton4, skeltest::kAtlas);
        std::string error;
        ASSERT_TRUE(sprite.LoadFromPayload(payload.data(), payload.size(), &error)) << error;
    }
    void TearDown() override {
        sprite.model.reset();
        Sprite_FreeAll();
        VertexBatch_Flush();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
        GameHeader_SetVersionTwoMode(false);
        GameSpeed_Set(savedSpeed, 0);
    }

    RecordingBackend backend;
    std::vector<uint8_t> payload;
    CSkeletonSprite sprite;
    double savedSpeed = 0;
};

TEST_F(SkeletonLibraryRuntime, APayloadLoadsWithItsPageAndNames) {
    ASSERT_TRUE(sprite.IsValid());
    const SkeletonModel& m = *sprite.model;
    EXPECT_EQ(m.Animations(), (std::vector<std::string>{"walk", "jump"}));
    EXPECT_EQ(m.Skins(), (std::vector<std::string>{"default", "red"}));
    EXPECT_EQ(m.Bones().size(), 11u);
    ASSERT_EQ(m.Slots().size(), 6u);
    EXPECT_EQ(m.Slots()[2].name, "arm");
    EXPECT_EQ(m.Slots()[2].bone, "arm");
    EXPECT_EQ(m.Slots()[2].attachment, "armmesh");
    EXPECT_EQ(m.Slots()[3].attachment, "");
    EXPECT_STREQ(m.DefaultSkin(), "default");
    EXPECT_FLOAT_EQ(m.AnimationDuration("jump"), 2);
    EXPECT_LT(m.AnimationDuration("run"), 0);
    EXPECT_EQ(sprite.GetAtlasPageCount(), 1);
    EXPECT_TRUE(Texture_Exists(sprite.GetAtlasPageTexture(0)));
    bool hasTimeline = false;
    std::vector<float> times;
    EXPECT_TRUE(m.EventTimes("walk", "step", &hasTimeline, &times));
    EXPECT_TRUE(hasTimeline);
    EXPECT_EQ(times, (std::vector<float>{0.5f, 0.9f}));
}

// Texts the runtime cannot read leave the sprite invalid with the reader's message.
TEST_F(SkeletonLibraryRuntime, TextsThatDoNotReadLeaveTheSpriteInvalid) {
    const struct {
        std::string json, atlas, message;
    } rows[] = {
        {skeltest::kSkeleton4, "p.png\nsize: 1\n", "atlas line 2 has a bad size: \"size: 1\""},
        {skeltest::kSkeleton4, "p.png\nsize: 8, 8\ngem\nbounds: 0, 0, 1, 1\n",
         "attachment \"torso\": region \"torso\" is missing from the atlas"},
        {std::string(skeltest::kSkeleton4).substr(0, 500), skeltest::kAtlas, "the skeleton text is cut short"},
    };
    for (const auto& r : rows) {
        std::vector<uint8_t> bytes = Payload(r.json, r.atlas);
        CSkeletonSprite bad;
        std::string error;
        EXPECT_FALSE(bad.LoadFromPayload(bytes.data(), bytes.size(), &error));
        EXPECT_EQ(error, r.message);
        EXPECT_FALSE(bad.IsValid());
    }
}

// The image index drives the clock: walk (1 s) is 40 frames at 40 per second, so frame 20 is .5 s.
// At (200, 300) y-down the arm (IK mix .5: world (100, 50), axes (1.414, 1.414) and (-.707, .707) in
// y-up) is at (300, 250) with its axes' y negated.
TEST_F(SkeletonLibraryRuntime, AnInstancePosesInYDownAtItsImageIndex) {
    CSkeletonInstance state(&sprite);
    ASSERT_NE(state.Rig(), nullptr);
    EXPECT_EQ(state.GetTrackAnimationName(0), "walk");
    EXPECT_FLOAT_EQ(state.GetTrackFrameCount(nullptr, 0), 40);
    state.UpdatePose(20, 200, 300, 1, 1, 0, nullptr, nullptr);
    SkeletonRig& rig = *state.Rig();
    const SkeletonBoneWorld arm = rig.BoneWorld(rig.FindBone("arm"));
    EXPECT_NEAR(arm.x, 300, kTol);
    EXPECT_NEAR(arm.y, 250, kTol);
    EXPECT_NEAR(arm.a, 1.41421f, kTol);
    EXPECT_NEAR(arm.b, -0.70711f, kTol);
    EXPECT_NEAR(arm.c, -1.41421f, kTol);
    EXPECT_NEAR(arm.d, -0.70711f, kTol);
    EXPECT_NEAR(state.GetTrackFrame(0), 20, kTol);
    // Torso at (.5, 0, .5, .75): channels truncated to 127; the arm slot emptied by its key at .5.
    EXPECT_EQ(state.GetSlotColour("torso"), 0xFF7F007Fu);
    EXPECT_NEAR(state.GetSlotAlpha("torso"), 0.75098f, kTol);
    EXPECT_EQ(state.GetSlotAttachmentName("arm"), "");
    std::vector<float> frames;
    EXPECT_TRUE(state.GetEventFrames("walk", "step", &frames));
    EXPECT_EQ(frames, (std::vector<float>{20, 36}));
    // Mirrored by a negative x scale: the arm lands left of the position.
    state.UpdatePose(20, 200, 300, -1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(rig.BoneWorld(rig.FindBone("arm")).x, 100, kTol);
}

// Event keys crossed reach the sink with the key's values and the event data's string.
TEST_F(SkeletonLibraryRuntime, EventKeysReachTheSink) {
    CSkeletonInstance state(&sprite);
    SkeletonRig& rig = *state.Rig();
    struct Seen {
        std::vector<std::string> texts;
    } seen;
    const auto sink = [](void* context, const SkeletonEventKey& key) {
        static_cast<Seen*>(context)->texts.push_back(std::string(key.name) + " " + std::to_string(key.intValue) + " " +
                                                     std::to_string(key.floatValue) + " " +
                                                     (key.stringValue ? key.stringValue : "-") + " " +
                                                     (key.dataStringValue ? key.dataStringValue : "-"));
    };
    rig.Advance(0, sink, &seen);
    rig.Apply();
    rig.Advance(0.95f, sink, &seen);
    rig.Apply();
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"step 1 0.500000 - left", "step 1 0.500000 right left"}));
}

// Skins, attachments made at run time, and bone values handed out and written back.
TEST_F(SkeletonLibraryRuntime, SkinsCreatedAttachmentsAndBoneValues) {
    CSkeletonInstance state(&sprite);
    state.SetSkin("red");
    EXPECT_EQ(state.GetSkinName(), "red");
    EXPECT_EQ(state.GetSlotAttachmentName("torso"), "torso-red");
    state.SetSkin("nope");
    EXPECT_EQ(state.GetSkinName(), "red") << "an unknown skin keeps the skin";
    EXPECT_TRUE(state.HasAttachment("shade", "gem"));
    EXPECT_FALSE(state.HasAttachment("torso", "gem"));
    state.CreateAttachment("made", sprite.GetAtlasPageTexture(0), 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, SkeletonColour{});
    state.SetSlotAttachment("shade", "made", false);
    EXPECT_EQ(state.GetSlotAttachmentName("shade"), "made");
    SkeletonRig& rig = *state.Rig();
    rig.UpdateWorldTransform();
    SkeletonGeometry g;
    ASSERT_TRUE(rig.SlotGeometry(rig.FindSlot("shade"), &g));
    ASSERT_EQ(g.xy.size(), 8u);
    // Centred on the hand at (140, 50) y-up, so (140, -50) on screen: corners 4 either way.
    EXPECT_NEAR(std::min({g.xy[0], g.xy[2], g.xy[4], g.xy[6]}), 136, kTol);
    EXPECT_NEAR(std::max({g.xy[1], g.xy[3], g.xy[5], g.xy[7]}), -46, kTol);
    EXPECT_EQ(g.triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    const int32_t tail = rig.FindBone("tail");
    rig.BoneLocal(tail).x = 5;
    rig.UpdateWorldTransform();
    EXPECT_NEAR(rig.BoneWorld(tail).x, 5, kTol);
    EXPECT_NEAR(rig.BoneLocal(tail).x, 5, kTol);
    // Setup values are the sprite's: a second state sees the change.
    rig.BoneSetup(tail).y = 7;
    CSkeletonInstance other(&sprite);
    other.Rig()->UpdateWorldTransform();
    EXPECT_NEAR(other.Rig()->BoneWorld(tail).y, -7, kTol);
}

// Bounds in y-down: the hitbox (90..110, 0..50 y-up) at (0, 100) is (90..110, 50..100).
TEST_F(SkeletonLibraryRuntime, BoundsAndHitTests) {
    CSkeletonInstance state(&sprite);
    int32_t l = 0, t = 0, r = 0, b = 0;
    state.UpdatePose(0, 0, 100, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(state.GetBoundsCount(), 1);
    ASSERT_TRUE(state.GetBoundingBox(&l, &t, &r, &b, 0, 0, 100, 1, 1, 0));
    EXPECT_EQ(l, 90);
    EXPECT_EQ(t, 50);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 100);
    std::string name;
    std::vector<float> xy;
    ASSERT_TRUE(state.GetBoundsPolygon(0, &name, &xy));
    EXPECT_EQ(name, "hitbox");
    EXPECT_EQ(xy.size(), 8u);
    EXPECT_FALSE(state.GetBoundsPolygon(1, &name, &xy));
    EXPECT_TRUE(state.CollidePoint(0, 0, 100, 1, 1, 0, 100, 75));
    EXPECT_FALSE(state.CollidePoint(0, 0, 100, 1, 1, 0, 120, 75));
    EXPECT_TRUE(state.CollideLine(0, 0, 100, 1, 1, 0, 80, 75, 120, 75));
    EXPECT_FALSE(state.CollideRectangle(0, 0, 100, 1, 1, 0, 95, 60, 105, 90)) << "wholly inside crosses no edge";
    EXPECT_TRUE(state.CollideRectangle(0, 0, 100, 1, 1, 0, 80, 60, 105, 90));
}

// The draw path clips the arm mesh (x 100..180 in the setup pose) by the clip polygon (x 90..150)
// that starts at the clip slot and ends at the arm slot; the torso before the clip is whole.
TEST_F(SkeletonLibraryRuntime, TheDrawPathClipsBetweenTheClipAndItsEndSlot) {
    CSkeletonInstance state(&sprite);
    state.Rig()->UpdateWorldTransform();
    VertexBatch_Flush();
    backend.draws.clear();
    Skeleton_DrawSkeleton(state, 0xFFFFFF, 1);
    VertexBatch_Flush();
    std::vector<QuadVertex> vertices;
    for (const auto& d : backend.draws) {
        ASSERT_EQ(d.stride, 24);
        for (size_t i = 0; i + 24 <= d.vertices.size(); i += 24) {
            QuadVertex v;
            std::memcpy(&v, d.vertices.data() + i, sizeof v);
            vertices.push_back(v);
        }
    }
    ASSERT_GT(vertices.size(), 6u) << "the torso's quad and the clipped arm";
    float maxX = -1e9f, maxArmX = -1e9f;
    for (size_t i = 0; i < vertices.size(); ++i) {
        maxX = std::max(maxX, vertices[i].x);
        if (i >= 6) maxArmX = std::max(maxArmX, vertices[i].x);
    }
    EXPECT_NEAR(maxArmX, 150, kTol);
    EXPECT_LE(maxX, 150 + kTol);
    // Without the clip slot's attachment the arm is whole.
    state.SetSlotAttachment("clip", nullptr, false);
    backend.draws.clear();
    Skeleton_DrawSkeleton(state, 0xFFFFFF, 1);
    VertexBatch_Flush();
    float whole = -1e9f;
    for (const auto& d : backend.draws)
        for (size_t i = 0; i + 24 <= d.vertices.size(); i += 24) {
            QuadVertex v;
            std::memcpy(&v, d.vertices.data() + i, sizeof v);
            whole = std::max(whole, v.x);
        }
    EXPECT_NEAR(whole, 180, kTol);
}

// Bounding polygons that give no point, or points far past the int range: the box is (0, 0, 0, 0) for
// no point and is held to the int range for far points, and the scans of the ellipse and sprite tests
// run over the pixels that the box and the shape share, not from the bottom of the range.
TEST_F(SkeletonLibraryRuntime, BoxesWithoutPointsOrFarOutStayWithinTheIntRange) {
    constexpr int32_t kMin = -2147483647 - 1, kMax = 2147483647;
    const struct {
        const char* what;
        const char* vertices; // of the one bounding box, y up
        int32_t left, top, right, bottom;
        bool hit; // by the ellipse and the sprite around the origin
    } rows[] = {
        {"no vertices", "", 0, 0, 0, 0, false},
        {"corners far out", "-3e38, -3e38, 3e38, -3e38, 3e38, 3e38, -3e38, 3e38", kMin, kMin, kMax, kMax, true},
        {"far to the right", "2.9e38, 0, 3e38, 0, 3e38, 10", kMax, -9, kMax, 0, false},
    };
    CSprite square; // 4 x 4, its origin in the middle, not precise
    square.precise = false;
    square.width = square.height = 4;
    square.xOrigin = square.yOrigin = 2;
    square.frameCount = 1;
    for (const auto& r : rows) {
        const std::string count = std::to_string(std::count(r.vertices, r.vertices + std::strlen(r.vertices), ',') / 2 +
                                                 (*r.vertices ? 1 : 0));
        const std::string json = std::string(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}],
          "slots": [{"name": "s", "bone": "r", "attachment": "b"}],
          "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": )") +
                                 count + ", \"vertices\": [" + r.vertices + "]}}}}]}";
        std::vector<uint8_t> bytes = Payload(json, skeltest::kAtlas);
        CSkeletonSprite far;
        std::string error;
        ASSERT_TRUE(far.LoadFromPayload(bytes.data(), bytes.size(), &error)) << r.what << ": " << error;
        CSkeletonInstance state(&far);
        int32_t l = 1, t = 1, rt = 1, b = 1;
        ASSERT_TRUE(state.GetBoundingBox(&l, &t, &rt, &b, 0, 0, 0, 1, 1, 0)) << r.what;
        EXPECT_EQ(l, r.left) << r.what;
        EXPECT_EQ(t, r.top) << r.what;
        EXPECT_EQ(rt, r.right) << r.what;
        EXPECT_EQ(b, r.bottom) << r.what;
        EXPECT_EQ(state.CollideEllipse(0, 0, 0, 1, 1, 0, -2, -2, 2, 2), r.hit) << r.what;
        EXPECT_EQ(state.CollideSprite(0, 0, 0, 1, 1, 0, &square, -2, -2, 2, 2, 0, 0, 0, 1, 1, 0), r.hit) << r.what;
    }
}

// Instances of a skeleton sprite collide through its bounding-box polygon: turned 45 degrees at
// (0, 100) the hitbox's corners are (77.8, 177.8) (113.1, 142.4) (99.0, 128.3) (63.6, 163.6), so the
// box is 64..113 x 128..178 and its top left corner lies outside the polygon.
TEST_F(SkeletonLibraryRuntime, InstancesCollideThroughTheirBoundingBoxAttachments) {
    Sprite_ResetSlots(1);
    auto skeletonSprite = std::make_unique<CSprite>();
    skeletonSprite->kind = kSpriteSkeleton;
    skeletonSprite->frameCount = kSkeletonFrameCount;
    Sprite_FillSlot(0, std::move(skeletonSprite), "spr_fixture");
    auto data = std::make_unique<CSkeletonSprite>();
    data->model = std::move(sprite.model);
    Skeleton_AttachToSprite(Sprite_Data(0), std::move(data));
    std::vector<std::unique_ptr<CInstance>> instances;
    auto place = [&](float x, float y, float angle) {
        instances.push_back(std::make_unique<CInstance>(0, 0, 100000 + static_cast<int32_t>(instances.size()), -1, false));
        CInstance* i = instances.back().get();
        i->spriteIndex = 0;
        i->x = x, i->y = y, i->imageAngle = angle;
        i->flags |= kInstanceFlagBoundsStale;
        return i;
    };
    CInstance* turned = place(0, 100, 45);
    EXPECT_TRUE(Instance_CollisionPoint(turned, 88, 153, true)) << "inside the polygon";
    EXPECT_FALSE(Instance_CollisionPoint(turned, 66, 131, true)) << "inside the box, outside the polygon";
    EXPECT_TRUE(Instance_CollisionPoint(turned, 66, 131, false)) << "without precision the box decides";
    EXPECT_EQ(turned->bbox.left, 64);
    EXPECT_EQ(turned->bbox.top, 128);
    EXPECT_EQ(turned->bbox.right, 113);
    EXPECT_EQ(turned->bbox.bottom, 178);
    CInstance* a = place(0, 100, 0);
    CInstance* crossing = place(15, 110, 0);
    CInstance* apart = place(300, 100, 0);
    EXPECT_TRUE(Instance_CollideInstance(a, crossing, true, true));
    EXPECT_FALSE(Instance_CollideInstance(a, apart, true, true));
    Skeleton_AttachToSprite(Sprite_Data(0), nullptr); // states made on the data go with it
}

// Skeleton files load beside their atlas; a page image that is not there leaves the page without a
// texture.
TEST_F(SkeletonLibraryRuntime, SkeletonFilesLoadWithTheProgramsRuntime) {
    ProgramFolderScope folder("skeleton-library");
    ASSERT_TRUE(folder.Made());
    folder.Write("art/hero.json", skeltest::kSkeleton4);
    folder.Write("art/hero.atlas", skeltest::kAtlas);
    CSkeletonSprite loaded;
    EXPECT_TRUE(loaded.LoadFromFiles("art/hero.json"));
    EXPECT_EQ(loaded.GetAtlasPageCount(), 1);
    EXPECT_EQ(loaded.GetAtlasPageTexture(0), -1);
}

// Loading skeleton files writes the atlas's first region (its name and place on its page) and first page
// (its name and size, its image's once the image is read) once the atlas is read, then the default
// skin's name, or the reader's error when the skeleton data does not read.
TEST_F(SkeletonLibraryRuntime, SkeletonFilesTellTheAtlasFirstRegionAndPage) {
    ProgramFolderScope folder("skeleton-lines");
    ASSERT_TRUE(folder.Made());
    // "gem" first, on a page whose image (32 x 16) is beside the atlas, and a second page.
    const std::string reordered = "page.png\nsize: 64, 64\ngem\n  bounds: 0, 40, 8, 8\ntorso\n  bounds: 0, 0, 20, 40\n"
                                  "armmesh\n  bounds: 20, 0, 40, 10\n\nother.png\nsize: 8, 8\nspare\n  bounds: 1, 2, 3, 4\n";
    const testimg::Bytes image = testimg::EncodePngRgba(testimg::Bytes(32 * 16 * 4, 0xFF), 32, 16);
    folder.Write("art/image/page.png", std::string(image.begin(), image.end()));
    struct Row {
        const char* name;
        std::string atlas, json;
        std::vector<std::string> lines;
    } rows[] = {
        {"art/plain/hero.json", skeltest::kAtlas, skeltest::kSkeleton4,
         {"First region name: torso, x: 0, y: 0\n", "First page name: fixture.png, size: 64, 64\n",
          "Default skin name: default\n"}},
        {"art/image/hero.json", reordered, skeltest::kSkeleton4,
         {"First region name: gem, x: 0, y: 40\n", "First page name: page.png, size: 32, 16\n",
          "Default skin name: default\n"}},
        {"art/broken/hero.json", skeltest::kAtlas, "{",
         {"First region name: torso, x: 0, y: 0\n", "First page name: fixture.png, size: 64, 64\n", "Error: "}},
        {"art/empty/hero.json", "\n", skeltest::kSkeleton4, {"Error: "}}, // no page, no region
    };
    for (const Row& row : rows) {
        const std::string base = std::string(row.name).substr(0, std::string(row.name).size() - 5);
        folder.Write(base + ".atlas", row.atlas);
        folder.Write(base + ".json", row.json);
        CapturingConsole debug;
        CSkeletonSprite loaded;
        EXPECT_EQ(loaded.LoadFromFiles(row.name), row.lines.back() != "Error: ") << row.name;
        std::vector<std::string> lines = debug.Pieces();
        for (std::string& line : lines)
            if (line.rfind("Error: ", 0) == 0) line = "Error: ";
        EXPECT_EQ(lines, row.lines) << row.name;
    }
}

} // namespace
