// Posing the hand-written skeletons: bone world transforms under every inheritance mode, slot colours,
// attachments, deform, draw order and constraint values at chosen times of both fixtures' animations,
// skins, constraints, and the per-key rules of both versions (linear, stepped, Bézier, rotation wrap).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_animation.h"
#include "engine/skeleton/skeleton_pose.h"
#include "tests/skeleton/skeleton_fixtures.h"

namespace {

using skeltest::Load;
using skeltest::Loaded;

constexpr float kTol = 1e-3f;

struct World {
    float x, y, a, b, c, d;
};

void ExpectBone(const skel::Skeleton& sk, const char* name, const World& w, const std::string& where) {
    const int32_t i = sk.Data().FindBone(name);
    ASSERT_GE(i, 0) << name;
    const skel::Bone& b = sk.bones[static_cast<size_t>(i)];
    EXPECT_NEAR(b.worldX, w.x, kTol) << where << " " << name << " x";
    EXPECT_NEAR(b.worldY, w.y, kTol) << where << " " << name << " y";
    EXPECT_NEAR(b.a, w.a, kTol) << where << " " << name << " a";
    EXPECT_NEAR(b.b, w.b, kTol) << where << " " << name << " b";
    EXPECT_NEAR(b.c, w.c, kTol) << where << " " << name << " c";
    EXPECT_NEAR(b.d, w.d, kTol) << where << " " << name << " d";
}

// Poses at `time` of the animation from the setup pose (nullptr: the setup pose).
void PoseAt(skel::Skeleton& sk, const char* animation, float time) {
    sk.SetToSetupPose();
    if (animation) {
        const skel::Animation* a = sk.Data().FindAnimation(animation);
        ASSERT_NE(a, nullptr) << animation;
        skel::Animation_Apply(*a, sk, time, false, 1, skel::MixBlend::kSetup, skel::MixDirection::kIn);
    }
    sk.UpdateWorldTransform();
}

constexpr float kR2 = 1.41421356f, kH2 = 0.70710678f;

// Bone world transforms of the 4.x fixture. Hand working (P = parent's world 2x2, L = local 2x2 of
// rotation r, scale sx, sy, shear: [cos(r+shx)sx, cos(r+90+shy)sy; sin(r+shx)sx, sin(r+90+shy)sy]):
//  setup: body P=I, L=R90 -> a 0 b -1 c 1 d 0 at (100, 0). arm at body*(50,0)+(100,0) = (100, 50);
//    L = R(-90)diag(2,1) = [0 1; -2 0]; body*L = [2 0; 0 1]. hand at arm*(20,0) = (140, 50); noScale:
//    direction arm*(1,0) = (2,0) -> (1,0), so identity. pad at arm*(10,0) = (120, 50), only
//    translation: R30. badge at body*(0,10) = (90, 0); noRotationOrReflection of a pure rotation: I.
//  walk 0.5: IK mix 0.5 turns arm from -90 toward 0 (target (100,150) is (150,0) in body space, the
//    arm at (50,0) there: straight ahead, 0 degrees) -> -45: L = [1.414 .707; -1.414 .707], body*L =
//    [1.414 -.707; 1.414 .707]. hand at (100,50) + 20*(1.414,1.414) = (128.28, 78.28), direction 45.
//    pad at (114.14, 64.14), still R30. tail: rotate 45, translate (5,10) from (0,-20), stepped scale
//    reached its 0.5 key (2,3), shear y 15: [cos45*2, cos150*3; sin45*2, sin150*3].
//  walk .25: tail rotate 22.5, (2.5, -15), scale still (1,1), shear y 7.5: Y axis at 22.5+90+7.5 = 120.
//  walk 1: IK mix 1: arm rotation 0: body*diag(2,1) = [0 -1; 2 0]; hand at (100, 90), direction 90.
//  jump 1: tail x 0 + (5 + 20/2) = 15, y -20 - 10 = -30. fin scale (2, .5), shear y 30:
//    [2, cos120*.5; 0, sin120*.5]. pad inherits normally from 1 on: arm*R30 = [2cos30 -2sin30; sin30
//    cos30]. follower: transform "copy" mixRotate 1 -> rotation of target (60), mixX = mixY = .5 ->
//    (-50 + 150*.5, 0 + 150*.5) = (25, 75). rider: path "ride" position 10 on the straight path from
//    (-100,0) -> (-90,0); mixX .75 -> x = -100 + 10*.75 = -92.5; tangent 0 + offset 40, mixRotate .25
//    -> 10 degrees.
TEST(SkeletonPose, BoneWorldTransformsOfTheFourFixtureAtChosenTimes) {
    Loaded l = Load(skeltest::kSkeleton4);
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    const float c30 = 0.8660254f, s30 = 0.5f;
    struct Row {
        const char* animation;
        float time;
        const char* bone;
        World w;
    } rows[] = {
        {nullptr, 0, "body", {100, 0, 0, -1, 1, 0}},
        {nullptr, 0, "arm", {100, 50, 2, 0, 0, 1}},
        {nullptr, 0, "hand", {140, 50, 1, 0, 0, 1}},
        {nullptr, 0, "pad", {120, 50, c30, -s30, s30, c30}},
        {nullptr, 0, "badge", {90, 0, 1, 0, 0, 1}},
        {"walk", 0.5f, "arm", {100, 50, kR2, -kH2, kR2, kH2}},
        {"walk", 0.5f, "hand", {100 + 20 * kR2, 50 + 20 * kR2, kH2, -kH2, kH2, kH2}},
        {"walk", 0.5f, "pad", {100 + 10 * kR2, 50 + 10 * kR2, c30, -s30, s30, c30}},
        {"walk", 0.5f, "tail", {5, -10, kR2, 3 * -c30, kR2, 1.5f}},
        {"walk", 0.25f, "tail", {2.5f, -15, 0.9238795f, -0.5f, 0.3826834f, c30}},
        {"walk", 1, "arm", {100, 50, 0, -1, 2, 0}},
        {"walk", 1, "hand", {100, 90, 0, -1, 1, 0}},
        {"jump", 1, "tail", {15, -30, 1, 0, 0, 1}},
        {"jump", 1, "fin", {0, 40, 2, -0.25f, 0, 0.4330127f}},
        {"jump", 0.5f, "pad", {120, 50, c30, -s30, s30, c30}},
        {"jump", 1, "pad", {120, 50, 2 * c30, -2 * s30, s30, c30}},
        {"jump", 1, "follower", {25, 75, 0.5f, -c30, c30, 0.5f}},
        {"jump", 1, "rider", {-92.5f, 0, 0.9848078f, -0.1736482f, 0.1736482f, 0.9848078f}},
    };
    for (const Row& r : rows) {
        PoseAt(sk, r.animation, r.time);
        ExpectBone(sk, r.bone, r.w, std::string(r.animation ? r.animation : "setup") + "@" + std::to_string(r.time));
    }
}

// Slot colours (r, g, b, a), dark colours, attachments and draw order of the 4.x fixture.
//  walk 0.5: torso rgba halfway from ff0000ff to 0000ff80: (.5, 0, .5, (1 + 128/255)/2 = .75098);
//    shade two-colour halfway: light (.5 .5 .5 .5), dark (.5 .5 .5); the arm's attachment key at .5
//    empties it; draw order key at .25 moves torso (0) two places: clip arm torso shade hitbox track.
//  jump 1: torso rgb 00ff00, alpha 1 -> 0 over 2 s: (0, 1, 0, .5); shade rgb2: light (1, 0, 0) with
//    its setup alpha 128/255, dark (0, 1, 0).
TEST(SkeletonPose, SlotColoursAttachmentsAndDrawOrderOfTheFourFixture) {
    Loaded l = Load(skeltest::kSkeleton4);
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    const float half = 128.0f / 255.0f;
    struct Row {
        const char* animation;
        float time;
        const char* slot;
        skel::Colour light, dark;
        const char* attachment; // "" = none
    } rows[] = {
        {nullptr, 0, "torso", {1, 0, 0, 1}, {0, 0, 0, 1}, "torso"},
        {nullptr, 0, "shade", {1, 1, 1, half}, {16 / 255.f, 32 / 255.f, 48 / 255.f, 1}, ""},
        {"walk", 0.5f, "torso", {0.5f, 0, 0.5f, (1 + half) / 2}, {0, 0, 0, 1}, "torso"},
        {"walk", 0.5f, "shade", {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, ""},
        {"walk", 0.49f, "arm", {1, 1, 1, 1}, {0, 0, 0, 1}, "armmesh"},
        {"walk", 0.5f, "arm", {1, 1, 1, 1}, {0, 0, 0, 1}, ""},
        {"jump", 1, "torso", {0, 1, 0, 0.5f}, {0, 0, 0, 1}, "torso"},
        {"jump", 1, "shade", {1, 0, 0, half}, {0, 1, 0, 1}, ""},
    };
    for (const Row& r : rows) {
        PoseAt(sk, r.animation, r.time);
        const std::string where = std::string(r.animation ? r.animation : "setup") + "@" + std::to_string(r.time) + " " + r.slot;
        const skel::Slot& s = sk.slots[static_cast<size_t>(l.data->FindSlot(r.slot))];
        EXPECT_NEAR(s.colour.r, r.light.r, kTol) << where;
        EXPECT_NEAR(s.colour.g, r.light.g, kTol) << where;
        EXPECT_NEAR(s.colour.b, r.light.b, kTol) << where;
        EXPECT_NEAR(s.colour.a, r.light.a, kTol) << where;
        EXPECT_NEAR(s.dark.r, r.dark.r, kTol) << where;
        EXPECT_NEAR(s.dark.g, r.dark.g, kTol) << where;
        EXPECT_NEAR(s.dark.b, r.dark.b, kTol) << where;
        EXPECT_EQ(s.attachment ? s.attachment->name : "", r.attachment) << where;
    }
    PoseAt(sk, "walk", 0.2f);
    EXPECT_EQ(sk.drawOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    PoseAt(sk, "walk", 0.25f);
    EXPECT_EQ(sk.drawOrder, (std::vector<int32_t>{1, 2, 0, 3, 4, 5}));
    // Deform: vertex 1's x offset runs 0 -> 10 over the second; the arm mesh's world vertex 1 (40, 5)
    // on the arm (a 2 at (100, 50) in the setup pose) moves with it.
    PoseAt(sk, "walk", 0.25f);
    const skel::Slot& arm = sk.slots[2];
    EXPECT_EQ(arm.deform, (std::vector<float>{0, 0, 2.5f, 0, 0, 0, 0, 0}));
    const auto& mesh = *static_cast<const skel::MeshAttachment*>(arm.attachment);
    sk.ik[0].mix = 0; // the setup arm, for plain numbers
    sk.UpdateWorldTransform();
    float xy[8];
    sk.ComputeWorldVertices(arm, mesh, 0, 8, xy);
    EXPECT_NEAR(xy[2], 100 + 2 * 42.5f, kTol);
    EXPECT_NEAR(xy[3], 55, kTol);
    // The IK, transform and path constraints' keyed values.
    PoseAt(sk, "walk", 0.25f);
    EXPECT_NEAR(sk.ik[0].mix, 0.25f, kTol);
    PoseAt(sk, "jump", 1);
    EXPECT_NEAR(sk.transforms[0].mixRotate, 1, kTol);
    EXPECT_NEAR(sk.transforms[0].mixY, 0.5f, kTol) << "mixY defaults to the key's mixX";
    EXPECT_NEAR(sk.paths[0].position, 10, kTol);
    EXPECT_NEAR(sk.paths[0].spacing, 4, kTol);
    EXPECT_NEAR(sk.paths[0].mixY, 0.75f, kTol);
}

// Skins: attachments are kept by slot and key; a skin without an entry falls back on the default
// skin; setting a skin with no skin before takes each slot's setup key from the new skin; switching
// skins swaps the attachments that came from the old one.
TEST(SkeletonPose, SkinsSwitchAttachmentsByKey) {
    Loaded l = Load(skeltest::kSkeleton4);
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    const skel::Skin* red = l.data->FindSkin("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(sk.slots[0].attachment->name, "torso");
    sk.SetSkin(red);
    EXPECT_EQ(sk.slots[0].attachment->name, "torso-red");
    EXPECT_EQ(sk.slots[2].attachment->name, "armmesh") << "from the default skin";
    EXPECT_EQ(sk.GetAttachment(3, "gem")->name, "gem");
    sk.SetSkin(l.data->defaultSkin);
    EXPECT_EQ(sk.slots[0].attachment->name, "torso");
    EXPECT_EQ(sk.GetAttachment(3, "gem"), nullptr) << "gem is only in the red skin";
    // Attachment keys pick from the current skin: jump shows the gem only with the red skin.
    sk.SetSkin(red);
    PoseAt(sk, "jump", 0);
    ASSERT_NE(sk.slots[3].attachment, nullptr);
    EXPECT_EQ(sk.slots[3].attachment->name, "gem");
    const auto& torso = *static_cast<const skel::RegionAttachment*>(sk.slots[0].attachment);
    EXPECT_NEAR(torso.colour.g, 128 / 255.0f, kTol);
}

// The 3.8 fixture at chosen times. Hand working:
//  swing .5: the hip's own rotation follows the normalised Bézier (.25, 0, .75, 1): symmetric, 45;
//    at .25 about 16.41. IK "knee" (mix 1 from its key, bend negative): parent at origin, child at
//    (10,0) length 10, goal (10,10) -> hip 90, leg -90: hip world R90 at (0,0), leg at (0,10) with
//    world rotation 0. spin: 170 -> -170 the short way: 180 at .5.
//  swing .25: spin at 175; transform "t" rotateMix .5 toward the goal's 0: 175 + (-175)*.5 = 87.5;
//    translateMix .25: (0,0) + (10,10)*.25.
//  the weighted mesh on slot b: vertex 0 is bone hip's (0,0) plus the deform's +4 x over the second
//    (+2 at .5) -> R90*(2,0) = (0, 2); vertex 1 is the leg's (10,0) -> (10, 10).
TEST(SkeletonPose, TheThreeEightFixtureAtChosenTimes) {
    Loaded l = Load(skeltest::kSkeleton38);
    ASSERT_TRUE(l.data) << l.error;
    EXPECT_EQ(l.data->major, 3);
    skel::Skeleton sk(*l.data);
    PoseAt(sk, "swing", 0.5f);
    const auto bone = [&](const char* n) -> const skel::Bone& { return sk.bones[static_cast<size_t>(l.data->FindBone(n))]; };
    EXPECT_NEAR(bone("hip").rotation, 45, 0.01f);
    EXPECT_NEAR(bone("spin").rotation, 180, 0.01f);
    ExpectBone(sk, "hip", {0, 0, 0, -1, 1, 0}, "swing@.5");
    ExpectBone(sk, "leg", {0, 10, 1, 0, 0, 1}, "swing@.5");
    const skel::Slot& b = sk.slots[1];
    float xy[6];
    sk.ComputeWorldVertices(b, *static_cast<const skel::VertexAttachment*>(b.attachment), 0, 6, xy);
    EXPECT_NEAR(xy[0], 0, kTol);
    EXPECT_NEAR(xy[1], 2, kTol);
    EXPECT_NEAR(xy[2], 10, kTol);
    EXPECT_NEAR(xy[3], 10, kTol);
    // Colours: slot a's stepped red holds until 1; slot b's two-colour halfway.
    EXPECT_NEAR(sk.slots[0].colour.g, 0, kTol);
    EXPECT_NEAR(b.colour.r, 0.5f, kTol);
    EXPECT_NEAR(b.colour.a, 1, kTol);
    EXPECT_NEAR(b.dark.b, 0.5f, kTol);
    ASSERT_NE(sk.slots[2].attachment, nullptr);
    EXPECT_EQ(sk.slots[2].attachment->name, "box");
    EXPECT_EQ(sk.drawOrder, (std::vector<int32_t>{1, 2, 0}));
    PoseAt(sk, "swing", 0.25f);
    EXPECT_NEAR(bone("hip").rotation, 16.41f, 0.05f);
    ExpectBone(sk, "spin", {2.5f, 2.5f, 0.0436194f, -0.9990482f, 0.9990482f, 0.0436194f}, "swing@.25");
    PoseAt(sk, "swing", 1);
    EXPECT_NEAR(sk.slots[0].colour.g, 1, kTol);
    EXPECT_NEAR(sk.slots[0].colour.r, 0, kTol);
    // The linked mesh of skin "alt" takes no deform keys ("deform": false) and its own region.
    sk.SetSkin(l.data->FindSkin("alt"));
    PoseAt(sk, "swing", 0.5f);
    ASSERT_EQ(b.attachment, l.data->FindSkin("alt")->Get(1, "skin"));
    sk.ComputeWorldVertices(b, *static_cast<const skel::VertexAttachment*>(b.attachment), 0, 6, xy);
    EXPECT_NEAR(xy[1], 0, kTol) << "no deform on the linked mesh";
}

// Inheritance modes under a parent that turns, scales and mirrors: each row's parent is a root with
// rotation 90 and the given scale; the child at (10, 0) with rotation 0 keeps or drops those.
//  normal: P = R90*diag(sx, sy); noScale: P's rotation (Y axis flipped when P mirrors);
//  noScaleOrReflection: rotation only; noRotationOrReflection: P with its X axis laid on x and any
//  mirror taken out (uniform k: k*I); onlyTranslation: I.
TEST(SkeletonPose, InheritanceModesUnderScaledAndMirroredParents) {
    struct Row {
        const char* mode;
        float sx, sy;
        World child; // only a, b, c, d checked
    } rows[] = {
        {"normal", 2, 2, {0, 0, 0, -2, 2, 0}},
        {"onlyTranslation", 2, 2, {0, 0, 1, 0, 0, 1}},
        {"noRotationOrReflection", 2, 2, {0, 0, 2, 0, 0, 2}},
        {"noScale", 2, 2, {0, 0, 0, -1, 1, 0}},
        {"noScaleOrReflection", 2, 2, {0, 0, 0, -1, 1, 0}},
        {"noScale", 2, -2, {0, 0, 0, 1, 1, 0}},
        {"noScaleOrReflection", 2, -2, {0, 0, 0, -1, 1, 0}},
        {"noRotationOrReflection", 2, -2, {0, 0, 2, 0, 0, 2}},
    };
    for (const Row& r : rows) {
        const std::string json = std::string("{\"skeleton\": {\"spine\": \"4.1.00\"}, \"bones\": [") +
                                 "{\"name\": \"p\", \"rotation\": 90, \"scaleX\": " + std::to_string(r.sx) +
                                 ", \"scaleY\": " + std::to_string(r.sy) + "}, {\"name\": \"c\", \"parent\": \"p\", \"x\": 10, " +
                                 "\"transform\": \"" + r.mode + "\"}]}";
        Loaded l = Load(json);
        ASSERT_TRUE(l.data) << l.error;
        skel::Skeleton sk(*l.data);
        sk.UpdateWorldTransform();
        const skel::Bone& c = sk.bones[1];
        const std::string where = std::string(r.mode) + " " + std::to_string(r.sy);
        EXPECT_NEAR(c.worldX, 0, kTol) << where;
        EXPECT_NEAR(c.worldY, 10 * r.sx, kTol) << where << ": position is always inherited";
        EXPECT_NEAR(c.a, r.child.a, kTol) << where;
        EXPECT_NEAR(c.b, r.child.b, kTol) << where;
        EXPECT_NEAR(c.c, r.child.c, kTol) << where;
        EXPECT_NEAR(c.d, r.child.d, kTol) << where;
    }
}

// y-down: the posed world is mirrored about the skeleton's position, so a bone 10 up in the editor
// is 10 below... on screen, above: y smaller. Rotations then turn clockwise on screen.
TEST(SkeletonPose, YDownMirrorsTheWorldAboutTheSkeletonPosition) {
    Loaded l = Load(skeltest::OneBone("4.0.64", ", \"y\": 10, \"rotation\": 90", ""));
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    sk.x = 50, sk.y = 100;
    sk.yDown = true;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[0].worldX, 50, kTol);
    EXPECT_NEAR(sk.bones[0].worldY, 90, kTol);
    // The X axis (0, 1) up in the editor points up on screen: (0, -1).
    EXPECT_NEAR(sk.bones[0].a, 0, kTol);
    EXPECT_NEAR(sk.bones[0].c, -1, kTol);
}

// IK by hand: two bones (parent at the origin, child at (10, 0) length 10, target (10, 10)) bend
// either way; one bone (target (0, 10), forward rotation 0) with mix 1 and .5; softness keeps the
// chain bent near full reach; stretch and compress scale a single bone to the target.
TEST(SkeletonPose, IkConstraintsSolveByHand) {
    struct Row {
        const char* ik;
        const char* targetXY;
        float parentWorld, childLocal, parentScaleX;
    } rows[] = {
        {"\"bones\": [\"p\", \"c\"], \"bendPositive\": true", "\"x\": 10, \"y\": 10", 0, 90, 1},
        {"\"bones\": [\"p\", \"c\"], \"bendPositive\": false", "\"x\": 10, \"y\": 10", 90, -90, 1},
        {"\"bones\": [\"p\"]", "\"x\": 0, \"y\": 10", 90, 0, 1},
        {"\"bones\": [\"p\"], \"mix\": 0.5", "\"x\": 0, \"y\": 10", 45, 0, 1},
        {"\"bones\": [\"p\"], \"stretch\": true", "\"x\": 30, \"y\": 0", 0, 0, 3},
        {"\"bones\": [\"p\"], \"compress\": true", "\"x\": 5, \"y\": 0", 0, 0, 0.5f},
        {"\"bones\": [\"p\"], \"compress\": true", "\"x\": 30, \"y\": 0", 0, 0, 1},
        // Target 20 away at full reach: softness 5 eases the last 5 (reach - soft = 15, over 5 of 10:
        // 15 + 5 - 25/20 = 18.75), so the chain stays bent: angle at the parent acos((100 + 18.75^2 -
        // 100) / (2 * 10 * 18.75)) = acos(.9375) = 20.36 degrees.
        {"\"bones\": [\"p\", \"c\"], \"softness\": 5", "\"x\": 20, \"y\": 0", -20.364f, 40.729f, 1},
    };
    for (const Row& r : rows) {
        const std::string json = std::string("{\"skeleton\": {\"spine\": \"4.0.64\"}, \"bones\": [") +
                                 "{\"name\": \"root\"}, {\"name\": \"p\", \"parent\": \"root\", \"length\": 10}," +
                                 "{\"name\": \"c\", \"parent\": \"p\", \"x\": 10, \"length\": 10}," +
                                 "{\"name\": \"t\", \"parent\": \"root\", " + r.targetXY + "}]," +
                                 "\"ik\": [{\"name\": \"k\", \"target\": \"t\", " + r.ik + "}]}";
        Loaded l = Load(json);
        ASSERT_TRUE(l.data) << l.error << " " << json;
        skel::Skeleton sk(*l.data);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(sk.bones[1].WorldRotationX(), r.parentWorld, 0.01f) << r.ik;
        EXPECT_NEAR(sk.bones[2].arotation, r.childLocal, 0.01f) << r.ik;
        EXPECT_NEAR(sk.bones[1].ascaleX, r.parentScaleX, kTol) << r.ik;
    }
}

// The per-key rules of both versions, on one bone: linear translate, stepped scale, Bézier curves in
// each version's encoding (the same curve: 45 at .5, 16.41 at .25, 73.59 at .75), the 4-number curve
// array read by version, and the rotation wrap (3.8 the short way: 180; 4.x plain numbers: 0).
TEST(SkeletonPose, KeyRulesOfBothVersions) {
    struct Row {
        const char* version;
        const char* bone;
        const char* timelines;
        float time;
        char property; // x, s (scaleX), r (rotation)
        float expected, tolerance;
    } rows[] = {
        {"4.1.1", ", \"x\": 5", "\"translate\": [{\"x\": 0}, {\"time\": 2, \"x\": 10}]", 0.5f, 'x', 7.5f, kTol},
        {"4.1.1", ", \"x\": 5", "\"translate\": [{\"x\": 0}, {\"time\": 2, \"x\": 10}]", 3, 'x', 15, kTol},
        {"3.8.99", ", \"x\": 5", "\"translate\": [{\"x\": 0}, {\"time\": 2, \"x\": 10}]", 0.5f, 'x', 7.5f, kTol},
        {"4.1.1", ", \"scaleX\": 2", "\"scale\": [{\"x\": 1.5, \"curve\": \"stepped\"}, {\"time\": 1, \"x\": 3}]", 0.99f, 's', 3, kTol},
        {"3.8.99", ", \"scaleX\": 2", "\"scale\": [{\"x\": 1.5, \"curve\": \"stepped\"}, {\"time\": 1, \"x\": 3}]", 1, 's', 6, kTol},
        {"3.8.99", "", "\"rotate\": [{\"angle\": 0, \"curve\": 0.25, \"c3\": 0.75}, {\"time\": 1, \"angle\": 90}]", 0.5f, 'r', 45, 0.05f},
        {"3.8.99", "", "\"rotate\": [{\"angle\": 0, \"curve\": 0.25, \"c3\": 0.75}, {\"time\": 1, \"angle\": 90}]", 0.25f, 'r', 16.41f, 0.05f},
        {"3.8.99", "", "\"rotate\": [{\"angle\": 0, \"curve\": [0.25, 0, 0.75, 1]}, {\"time\": 1, \"angle\": 90}]", 0.75f, 'r', 73.59f, 0.05f},
        {"4.2.1", "", "\"rotate\": [{\"value\": 0, \"curve\": [0.25, 0, 0.75, 90]}, {\"time\": 1, \"value\": 90}]", 0.5f, 'r', 45, 0.05f},
        {"4.2.1", "", "\"rotate\": [{\"value\": 0, \"curve\": [0.25, 0, 0.75, 90]}, {\"time\": 1, \"value\": 90}]", 0.25f, 'r', 16.41f, 0.05f},
        // The same four numbers under 4.x are absolute: y control values 0 and 1, so at the symmetric
        // middle .375*1 + .125*90 = 11.625.
        {"4.0.64", "", "\"rotate\": [{\"value\": 0, \"curve\": [0.25, 0, 0.75, 1]}, {\"time\": 1, \"value\": 90}]", 0.5f, 'r', 11.625f, 0.05f},
        {"3.8.99", "", "\"rotate\": [{\"angle\": 170}, {\"time\": 1, \"angle\": -170}]", 0.5f, 'r', 180, kTol},
        {"4.2.1", "", "\"rotate\": [{\"value\": 170}, {\"time\": 1, \"value\": -170}]", 0.5f, 'r', 0, kTol},
        {"4.2.1", "", "\"rotate\": [{\"value\": 170}, {\"time\": 1, \"value\": 190}]", 0.5f, 'r', 180, kTol},
    };
    for (const Row& r : rows) {
        Loaded l = Load(skeltest::OneBone(r.version, r.bone, std::string("\"a\": {\"bones\": {\"b\": {") + r.timelines + "}}}"));
        ASSERT_TRUE(l.data) << l.error;
        skel::Skeleton sk(*l.data);
        PoseAt(sk, "a", r.time);
        const skel::Bone& b = sk.bones[0];
        const float got = r.property == 'x' ? b.x : (r.property == 's' ? b.scaleX : b.rotation);
        EXPECT_NEAR(got, r.expected, r.tolerance) << r.version << " " << r.timelines << " @" << r.time;
    }
}

// Blend modes of a timeline (a rotate key of 30 over setup 0, current 10, alpha .5), and before the
// first key: replace 20, setup 15, add 25; before the key replace keeps 10, setup sets 0, first moves
// halfway to setup.
TEST(SkeletonPose, TimelineBlendModes) {
    Loaded l = Load(skeltest::OneBone("4.1.0", "", "\"a\": {\"bones\": {\"b\": {\"rotate\": [{\"time\": 1, \"value\": 30}]}}}"));
    ASSERT_TRUE(l.data) << l.error;
    const skel::Timeline& t = l.data->animations[0].timelines[0];
    struct Row {
        skel::MixBlend blend;
        float time, expected;
    } rows[] = {
        {skel::MixBlend::kReplace, 1, 20}, {skel::MixBlend::kSetup, 1, 15}, {skel::MixBlend::kAdd, 1, 25},
        {skel::MixBlend::kFirst, 1, 20},   {skel::MixBlend::kReplace, 0.5f, 10}, {skel::MixBlend::kSetup, 0.5f, 0},
        {skel::MixBlend::kFirst, 0.5f, 5},
    };
    for (const Row& r : rows) {
        skel::Skeleton sk(*l.data);
        sk.bones[0].rotation = 10;
        skel::Timeline_Apply(t, sk, r.time, 0.5f, r.blend, skel::MixDirection::kIn);
        EXPECT_NEAR(sk.bones[0].rotation, r.expected, kTol) << static_cast<int>(r.blend) << " @" << r.time;
    }
}

// Draw order keys: listed slots move from their setup place; the rest fill the gaps in setup order.
TEST(SkeletonPose, DrawOrderKeysMoveSlotsFromTheirSetupPlaces) {
    const std::string json = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}],
      "slots": [{"name": "A", "bone": "r"}, {"name": "B", "bone": "r"}, {"name": "C", "bone": "r"},
                {"name": "D", "bone": "r"}, {"name": "E", "bone": "r"}],
      "animations": {"d": {"drawOrder": [
        {"time": 0, "offsets": [{"slot": "A", "offset": 2}]},
        {"time": 1, "offsets": [{"slot": "A", "offset": 3}, {"slot": "E", "offset": -4}]},
        {"time": 2}]}}})";
    Loaded l = Load(json);
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    const struct {
        float time;
        std::vector<int32_t> order;
    } rows[] = {{0, {1, 2, 0, 3, 4}}, {1, {4, 1, 2, 0, 3}}, {2, {0, 1, 2, 3, 4}}};
    for (const auto& r : rows) {
        PoseAt(sk, "d", r.time);
        EXPECT_EQ(sk.drawOrder, r.order) << r.time;
    }
}

} // namespace
