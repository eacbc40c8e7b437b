// The per-step layer animation over a room written by the game-data builder, stepped by the frame
// loop: layers scroll, background and sprite elements advance and wrap their image index, tilemaps
// their frame, and a deactivated instance holds back the rest of its layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/layer.h"
#include "engine/world/layer_animation.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"
#include "engine/world/sequence_playback.h"
#include "tests/support/frame_driver.h"
#include "tests/support/sequence_builder.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_variables, g_functions, nullptr, &g_stack};
    return link;
}

constexpr int32_t kSprFour = 0;     // a sprite of 4 frames
constexpr int32_t kNoSprite = 99;   // names no sprite
constexpr int32_t kTsAnimated = 0;  // 4 frames per tile, each shown 100,000 microseconds
constexpr int32_t kTsStill = 1;     // one frame per tile, no frame time
constexpr int32_t kBack = 1, kAssets = 2, kMap = 3, kStillMap = 4, kInstances = 5;

gamedata::RoomLayerDef Layer(const char* name, int32_t id, int32_t type, int32_t depth) {
    gamedata::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

gamedata::RoomLayerAssetDef SpriteAsset(const char* name, int32_t sprite, float speed, int32_t speedType,
                                        float index) {
    gamedata::RoomLayerAssetDef a;
    a.name = name;
    a.index = sprite;
    a.speed = speed;
    a.speedType = speedType;
    a.position = index;
    return a;
}

// A game at 60 frames per second with one room of every animated element kind.
gamedata::GameDataContents AnimatedGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.header.gameSpeed = 60;
    std::vector<uint8_t> block;
    for (uint32_t word : {0x20574152u, 1u, 1u, 0u, 0xFFFFFFFFu}) // "RAW ", 1 x 1, 32-bit, one texel
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(word >> (8 * k)));
    g.texturePages = {{0, 0, block}};
    TextureItem item;
    const int16_t fields[10] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1};
    std::copy(fields, fields + 10, item.fields);
    g.textureItems = {item};
    SpriteDef four;
    four.name = "spr_four";
    four.frames = {0, 0, 0, 0};
    g.sprites = {four};
    BackgroundDef animated;
    animated.name = "ts_animated";
    animated.item = 0;
    animated.tileWidth = animated.tileHeight = 1;
    animated.columns = 1;
    animated.framesPerTile = 4;
    animated.tileCount = 1;
    animated.frameLength = 100000;
    animated.frames = {0, 0, 0, 0};
    BackgroundDef still = animated;
    still.name = "ts_still";
    still.framesPerTile = 1;
    still.frameLength = 0;
    still.frames = {0};
    g.backgrounds = {animated, still};
    ObjectDef a;
    a.name = "obj_a";
    g.objects = {a};

    RoomDef room;
    room.name = "rm_animated";
    room.instances = {{10, 10, 0, 0, -1, -1}};
    RoomLayerDef back = Layer("Back", kBack, 1, 500);
    back.x = 4;
    back.hspeed = 2;
    back.vspeed = -0.5f;
    back.background.sprite = kSprFour;
    back.background.imageIndex = 3.9f;
    back.background.animationSpeed = 15; // frames per second: 0.25 a step
    back.background.speedType = 0;
    RoomLayerDef assets = Layer("Assets", kAssets, 3, 100);
    assets.sprites = {SpriteAsset("per_step", kSprFour, 0.5f, 1, 2.5f), SpriteAsset("backwards", kSprFour, -0.5f, 1, 0),
                      SpriteAsset("per_second", kSprFour, 30, 0, 0), SpriteAsset("missing", kNoSprite, 1, 1, 0)};
    RoomLayerDef map = Layer("Map", kMap, 4, 200);
    map.tileSet = kTsAnimated;
    map.tilemapWidth = map.tilemapHeight = 1;
    map.cells = {1};
    RoomLayerDef stillMap = map;
    stillMap.name = "StillMap";
    stillMap.id = kStillMap;
    stillMap.tileSet = kTsStill;
    RoomLayerDef instances = Layer("Instances", kInstances, 2, 0);
    instances.instances = {0};
    room.layers = {back, assets, map, stillMap, instances};
    g.rooms = {room};
    return g;
}

template <typename T> T* Element(int32_t layerId, const char* name = nullptr) {
    CLayer* layer = Layer_FindById(Room_GetCurrent(), layerId);
    for (CLayerElement* e = layer ? layer->elements.first : nullptr; e; e = e->next)
        if (e->kind == T::kKind && (!name || (e->name && std::string(e->name) == name))) return static_cast<T*>(e);
    return nullptr;
}

class LayerAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(AnimatedGame());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        Run_Start();
        ASSERT_NE(Room_GetCurrent(), nullptr);
    }
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
    FrameDriver driver;
};

// Frame by frame: the layer scrolls by its speeds; the background at 15 frames per second of a 60-step
// game goes 0.25 a step and wraps from 3.9 to 0.15; sprite elements count per step or per second and
// wrap at both ends; a missing sprite's index grows without wrapping; a tilemap of 4 frames shown
// 100,000 microseconds each goes 10 / 60 of a frame a step and wraps below 4; a tile set with no frame
// time keeps its frame.
TEST_F(LayerAnimationTest, EveryStepAdvancesTheLayersAndTheirElements) {
    const struct Row {
        int steps;
        float layerX, layerY, background, perStep, backwards, perSecond, missing, map;
    } kRows[] = {
        {1, 6, -0.5f, 0.15f, 3.0f, 3.5f, 0.5f, 1, 10.0f / 60},
        {2, 8, -1.0f, 0.40f, 3.5f, 3.0f, 1.0f, 2, 20.0f / 60},
        {3, 10, -1.5f, 0.65f, 0.0f, 2.5f, 1.5f, 3, 30.0f / 60},
        {25, 54, -12.5f, 2.15f, 3.0f, 3.5f, 0.5f, 25, std::fmod(250.0f / 60, 4.0f)},
    };
    int ran = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.steps);
        driver.Step(row.steps - ran);
        ran = row.steps;
        const CLayer* back = Layer_FindById(Room_GetCurrent(), kBack);
        ASSERT_NE(back, nullptr);
        EXPECT_FLOAT_EQ(back->x, row.layerX);
        EXPECT_FLOAT_EQ(back->y, row.layerY);
        EXPECT_NEAR(Element<CLayerBackgroundElement>(kBack)->data->imageIndex, row.background, 1e-4);
        EXPECT_NEAR(Element<CLayerSpriteElement>(kAssets, "per_step")->imageIndex, row.perStep, 1e-4);
        EXPECT_NEAR(Element<CLayerSpriteElement>(kAssets, "backwards")->imageIndex, row.backwards, 1e-4);
        EXPECT_NEAR(Element<CLayerSpriteElement>(kAssets, "per_second")->imageIndex, row.perSecond, 1e-4);
        EXPECT_FLOAT_EQ(Element<CLayerSpriteElement>(kAssets, "missing")->imageIndex, row.missing);
        EXPECT_NEAR(Element<CLayerTilemapElement>(kMap)->frame, row.map, 1e-4);
        EXPECT_EQ(Element<CLayerTilemapElement>(kStillMap)->frame, 0.0f);
    }
}

// A deactivated instance whose element stands before a sprite element on its layer keeps that sprite
// still while it stays there; other layers go on.
TEST_F(LayerAnimationTest, ADeactivatedInstanceHoldsBackTheRestOfItsLayer) {
    CRoom* room = Room_GetCurrent();
    CLayer* layer = Layer_FindById(room, kInstances);
    ASSERT_NE(layer, nullptr);
    auto* sprite = Layer_TakeElementOf<CLayerSpriteElement>();
    sprite->sprite = kSprFour;
    sprite->speedType = 1;
    Layer_AddElement(room, layer, sprite, true);
    auto* instance = Element<CLayerInstanceElement>(kInstances)->instance;
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(layer->elements.first->kind, kLayerElementInstance);
    ASSERT_EQ(layer->elements.first->next, sprite);

    driver.Step();
    EXPECT_FLOAT_EQ(sprite->imageIndex, 1);
    // Deactivated in place (the pending change that moves its element has not run).
    instance->flags |= kInstanceFlagDeactivated;
    const float perStep = Element<CLayerSpriteElement>(kAssets, "per_step")->imageIndex;
    driver.Step();
    EXPECT_FLOAT_EQ(sprite->imageIndex, 1);
    EXPECT_NE(Element<CLayerSpriteElement>(kAssets, "per_step")->imageIndex, perStep);
    instance->flags &= ~kInstanceFlagDeactivated;
    driver.Step();
    EXPECT_FLOAT_EQ(sprite->imageIndex, 2);
}

// A sprite whose frames a looping sequence of its own times: four sprite-frames keys of one frame each,
// showing frames 3, 2, 1, 0. The sprite counts 0.5 frames a step, so an element with image speed 0.5
// moves its head 0.25 a step and one with -0.5 goes back, wrapping to the end; the image index is the
// frame of the key under the head. Setting the index wraps it by the key count and moves the head.
CSequence* g_frames = nullptr;
CSequence* FramesOf(int32_t sprite) { return sprite == kSprFour ? g_frames : nullptr; }

TEST_F(LayerAnimationTest, ASpriteTimedByItsOwnSequenceMovesTheElementsHead) {
    g_frames = seqbuild::Table(4, 30, 1);
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackSpriteFrames);
    for (int i = 0; i < 4; ++i) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = 3 - i;
        seqbuild::Key(track, static_cast<float>(i), 1, key);
    }
    g_frames->AddTrackFront(track);
    SequencePlayback_SetFrameSequenceReader(FramesOf);
    CSprite* four = Sprite_Data(kSprFour);
    ASSERT_NE(four, nullptr);
    four->playbackSpeed = 0.5f;
    four->playbackSpeedType = 1;
    auto* forwards = Element<CLayerSpriteElement>(kAssets, "per_step");
    auto* backwards = Element<CLayerSpriteElement>(kAssets, "backwards");
    forwards->headPosition = backwards->headPosition = 0;

    const struct Row {
        int steps;
        float head, image, backHead, backImage;
    } kRows[] = {
        {1, 0.25f, 3, 3.75f, 0},
        {4, 1.0f, 2, 3.0f, 0},
        {5, 1.25f, 2, 2.75f, 1},
    };
    int ran = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.steps);
        driver.Step(row.steps - ran);
        ran = row.steps;
        EXPECT_FLOAT_EQ(forwards->headPosition, row.head);
        EXPECT_FLOAT_EQ(forwards->imageIndex, row.image);
        EXPECT_FLOAT_EQ(backwards->headPosition, row.backHead);
        EXPECT_FLOAT_EQ(backwards->imageIndex, row.backImage);
    }
    EXPECT_FLOAT_EQ(Element<CLayerSpriteElement>(kAssets, "missing")->imageIndex, 5) << "no sprite: plain frames";

    forwards->SetImageIndex(5.5f);
    EXPECT_FLOAT_EQ(forwards->imageIndex, 1.5f);
    EXPECT_FLOAT_EQ(forwards->headPosition, 1.5f) << "halfway into the second key";
    driver.Step();
    EXPECT_FLOAT_EQ(forwards->headPosition, 1.75f);
    EXPECT_FLOAT_EQ(forwards->imageIndex, 2);
    auto* missing = Element<CLayerSpriteElement>(kAssets, "missing");
    missing->SetImageIndex(5.5f);
    EXPECT_FLOAT_EQ(missing->imageIndex, 5.5f) << "without a frame sequence the index is kept as given";

    SequencePlayback_SetFrameSequenceReader(nullptr);
    Sequence_FreeAll();
}

// The frame counts the animation wraps by: a sprite's frames, 0 for an index that names none.
TEST_F(LayerAnimationTest, FrameCountsComeFromTheSpriteTable) {
    EXPECT_EQ(Sprite_GetFrameCount(kSprFour), 4);
    EXPECT_EQ(Sprite_GetFrameCount(kNoSprite), 0);
    EXPECT_EQ(Sprite_GetFrameCount(-1), 0);
}

} // namespace
