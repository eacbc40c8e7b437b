// Room layers from the game data written by the game-data builder: the records a room resource gets,
// corrupted records, the running room's copy, room start and end, and a layer's saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/world_chunks.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/room_layers.h"
#include "engine/world/room_names.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/manifest.h"

namespace {

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }
NameIdRef r_handler{"handler", 0};
ScriptTableEntry g_scripts[] = {{"handler", Handler, &r_handler}};
NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 1, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

constexpr int32_t kObjA = 0, kObjB = 1;
constexpr int32_t kRoomLayers = 0, kRoomPlain = 1;
// The ids the builder gives the three instances of the first room.
constexpr int32_t kFirstId = 100001;

gamedata::RoomLayerDef Layer(const char* name, int32_t id, int32_t type, int32_t depth) {
    gamedata::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

gamedata::RoomLayerAssetDef Asset(const char* name, int32_t index, int32_t x) {
    gamedata::RoomLayerAssetDef a;
    a.name = name;
    a.index = index;
    a.x = x;
    a.y = x + 1;
    a.xscale = 2;
    a.yscale = 3;
    a.colour = 0x40123456u;
    a.speed = 0.5f;
    a.speedType = 1;
    a.position = 2.5f;
    a.rotation = 90;
    return a;
}

// Room 0 has a layer of every type (and one of an unknown type); room 1 has no layers and is
// persistent. obj_b's depth (7) differs from its layer's (-50).
gamedata::GameDataContents LayerGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {kRoomLayers, kRoomPlain};
    g.codeNames = {"handler"};
    ObjectDef a;
    a.name = "obj_a";
    ObjectDef b;
    b.name = "obj_b";
    b.depth = 7;
    g.objects = {a, b};

    RoomDef room;
    room.name = "rm_layers";
    room.instances = {{10, 10, kObjA, 0, -1, -1}, {20, 20, kObjA, 0, -1, -1}, {30, 30, kObjB, 0, -1, -1}};
    RoomLayerDef backdrop = Layer("Backdrop", 10, 1, 500);
    backdrop.x = 4;
    backdrop.hspeed = -1.5f;
    backdrop.visible = false;
    backdrop.background.sprite = 3;
    backdrop.background.htiled = true;
    backdrop.background.stretch = true;
    backdrop.background.colour = 0x80FF0000u;
    backdrop.background.imageIndex = 1;
    backdrop.background.animationSpeed = 12;
    backdrop.background.speedType = 1;
    RoomLayerDef instances = Layer("Instances", 11, 2, 0);
    instances.instances = {0, 1};
    RoomLayerDef front = Layer("Front", 12, 2, -50);
    front.instances = {2};
    RoomLayerDef assets = Layer("Assets", 13, 3, 100);
    RoomTileDef t1;
    t1.x = 1;
    t1.background = 5;
    t1.sourceLeft = 16;
    t1.sourceTop = 32;
    t1.width = 8;
    t1.height = 9;
    t1.xscale = 2;
    t1.colour = 0xFF00FF00u;
    RoomTileDef t2 = t1;
    t2.x = 2;
    assets.tiles = {t1, t2};
    assets.sprites = {Asset("spr_one", 4, 100), Asset("spr_two", 6, 200)};
    assets.sequences = {Asset("seq_one", 1, 300)};
    RoomLayerDef ground = Layer("Ground", 14, 4, 200);
    ground.tileSet = 2;
    ground.tilemapWidth = 3;
    ground.tilemapHeight = 2;
    ground.cells = {1, 2, 3, 4, 5, 6};
    RoomLayerDef odd = Layer("Odd", 15, 9, 100);
    room.layers = {backdrop, instances, front, assets, ground, odd};

    RoomDef plain;
    plain.name = "rm_plain";
    plain.persistent = true;
    plain.instances = {{5, 5, kObjA, 0, -1, -1}};
    g.rooms = {room, plain};
    return g;
}

// One line per element: its kind and what tells it apart.
std::string Describe(const CLayerElement* e) {
    switch (e->kind) {
    case kLayerElementBackground: return "background";
    case kLayerElementInstance: return "instance " + std::to_string(static_cast<const CLayerInstanceElement*>(e)->instanceId);
    case kLayerElementSprite: return std::string("sprite ") + (e->name ? e->name : "-");
    case kLayerElementTilemap: return "tilemap";
    case kLayerElementTile: return "tile x" + std::to_string(static_cast<int>(static_cast<const CLayerTileElement*>(e)->x));
    case kLayerElementSequence: return std::string("sequence ") + (e->name ? e->name : "-");
    default: return "kind " + std::to_string(e->kind);
    }
}

std::vector<std::string> Elements(const CLayer* layer) {
    std::vector<std::string> out;
    for (const CLayerElement* e = layer->elements.first; e; e = e->next) out.push_back(Describe(e));
    return out;
}

std::vector<std::string> LayerNames(const CRoom* room) {
    std::vector<std::string> out;
    for (const CLayer* l = room->firstLayer; l; l = l->next) out.push_back(l->name ? l->name : "-");
    return out;
}

template <typename T> T* FirstOf(CLayer* layer) {
    for (CLayerElement* e = layer ? layer->elements.first : nullptr; e; e = e->next)
        if (e->kind == T::kKind) return static_cast<T*>(e);
    return nullptr;
}

std::map<int32_t, std::string> ElementIds(const CRoom* room) {
    std::map<int32_t, std::string> ids;
    for (const CLayer* l = room->firstLayer; l; l = l->next)
        for (const CLayerElement* e = l->elements.first; e; e = e->next) ids[e->id] = Describe(e);
    return ids;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The file offset of the first room's layer list in a built file.
uint32_t LayerListOffset(const std::vector<uint8_t>& file) {
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = U32At(file, at + 4);
        if (std::memcmp(file.data() + at, "ROOM", 4) == 0) return U32At(file, U32At(file, at + 12) + 88);
        at += 8 + length;
    }
    return 0;
}

class RoomLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameCodeLink_SetFillFunction(Fill);
        bytes = gamedata::WriteGameData(LayerGame());
    }
    void TearDown() override {
        Room_SetLoadsLayers(true);
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
    void Load() {
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    // The record offset of the first room's layer `k`.
    uint32_t LayerRecord(uint32_t k) const { return U32At(bytes, LayerListOffset(bytes) + 4 + 4 * k); }

    std::vector<uint8_t> bytes;
    FrameDriver driver;
};

// Layers stand in depth order (equal depths in record order); instance elements stand in the reverse
// of their record, and each asset kind goes in front of what the layer already holds.
TEST_F(RoomLayersTest, TheResourceRoomHoldsTheRecordsLayersAndElementsInTheirOrder) {
    Load();
    CRoom* room = Room_Data(kRoomLayers);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"Front", "Instances", "Assets", "Odd", "Ground", "Backdrop"}));
    EXPECT_EQ(room->layerCount, 6);
    const struct {
        const char* layer;
        int32_t id, depth;
        std::vector<std::string> elements;
    } kRows[] = {
        {"Front", 12, -50, {"instance 100003"}},
        {"Instances", 11, 0, {"instance 100002", "instance 100001"}},
        {"Assets", 13, 100, {"sequence seq_one", "sprite spr_two", "sprite spr_one", "tile x2", "tile x1"}},
        {"Odd", 15, 100, {}},
        {"Ground", 14, 200, {"tilemap"}},
        {"Backdrop", 10, 500, {"background"}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.layer);
        CLayer* layer = Layer_FindById(room, row.id);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->name, row.layer);
        EXPECT_EQ(layer->depth, row.depth);
        EXPECT_FALSE(layer->automatic);
        EXPECT_EQ(Elements(layer), row.elements);
        EXPECT_EQ(layer->elements.count, static_cast<int32_t>(row.elements.size()));
        for (CLayerElement* e = layer->elements.first; e; e = e->next) {
            EXPECT_EQ(e->layer, layer);
            EXPECT_EQ(Layer_FindElement(room, e->id, nullptr), e);
            EXPECT_FALSE(e->built);
        }
    }
    EXPECT_EQ(Layer_FindByName(room, "Instances")->elements.first->next->next, nullptr);
    EXPECT_GE(Layer_GetHighestDataLayerId(), 15);
    // The plain room's record has level 1: no layers.
    EXPECT_EQ(Room_Data(kRoomPlain)->firstLayer, nullptr);
}

TEST_F(RoomLayersTest, ElementFieldsComeFromTheirRecords) {
    Load();
    CRoom* room = Room_Data(kRoomLayers);
    CLayer* backdrop = Layer_FindById(room, 10);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FLOAT_EQ(backdrop->x, 4);
    EXPECT_FLOAT_EQ(backdrop->hspeed, -1.5f);
    EXPECT_FALSE(backdrop->visible);
    auto* bg = FirstOf<CLayerBackgroundElement>(backdrop);
    ASSERT_TRUE(bg && bg->data);
    EXPECT_EQ(bg->name, backdrop->name); // named after its layer
    EXPECT_EQ(bg->data->sprite, 3);
    EXPECT_TRUE(bg->data->visible && bg->data->htiled && bg->data->stretch);
    EXPECT_FALSE(bg->data->vtiled || bg->data->foreground);
    EXPECT_EQ(bg->data->blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(bg->data->alpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(bg->data->xscale, 1);
    EXPECT_FLOAT_EQ(bg->data->yscale, 1);
    EXPECT_FLOAT_EQ(bg->data->imageIndex, 1);
    EXPECT_FLOAT_EQ(bg->data->animationSpeed, 12);
    EXPECT_EQ(bg->data->speedType, 1);

    CLayer* assets = Layer_FindById(room, 13);
    auto* tile = FirstOf<CLayerTileElement>(assets);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->sprite, 5);
    EXPECT_EQ(tile->left, 16);
    EXPECT_EQ(tile->top, 32);
    EXPECT_EQ(tile->width, 8);
    EXPECT_EQ(tile->height, 9);
    EXPECT_FLOAT_EQ(tile->xscale, 2);
    EXPECT_EQ(tile->blend, 0x00FF00u);
    EXPECT_FLOAT_EQ(tile->alpha, 1);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->name, nullptr);
    auto* sprite = FirstOf<CLayerSpriteElement>(assets);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->name, "spr_two");
    EXPECT_EQ(sprite->sprite, 6);
    EXPECT_FLOAT_EQ(sprite->x, 200);
    EXPECT_FLOAT_EQ(sprite->y, 201);
    EXPECT_FLOAT_EQ(sprite->yscale, 3);
    EXPECT_EQ(sprite->blend, 0x123456u);
    EXPECT_FLOAT_EQ(sprite->alpha, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(sprite->imageSpeed, 0.5f);
    EXPECT_EQ(sprite->speedType, 1);
    EXPECT_FLOAT_EQ(sprite->imageIndex, 2.5f);
    EXPECT_FLOAT_EQ(sprite->headPosition, 2.5f);
    EXPECT_FLOAT_EQ(sprite->angle, 90);
    auto* sequence = FirstOf<CLayerSequenceElement>(assets);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->sequence, 1);
    EXPECT_FLOAT_EQ(sequence->speedScale, 0.5f);
    EXPECT_FLOAT_EQ(sequence->headPosition, 2.5f);
    EXPECT_EQ(sequence->overrideFlags, 0u);

    CLayer* ground = Layer_FindById(room, 14);
    auto* tilemap = FirstOf<CLayerTilemapElement>(ground);
    ASSERT_TRUE(tilemap && tilemap->cells);
    EXPECT_EQ(tilemap->name, ground->name);
    EXPECT_EQ(tilemap->tileset, 2);
    EXPECT_EQ(tilemap->width, 3);
    EXPECT_EQ(tilemap->height, 2);
    EXPECT_FALSE(tilemap->cellsOwned); // the cells are the loaded data's words
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// A layer record or list that does not lie inside the file fails the load with a message (and,
// under the sanitizers, reads nothing outside it).
TEST_F(RoomLayersTest, RecordsOutsideTheFileFailTheLoad) {
    const uint32_t list = LayerListOffset(bytes);
    const auto size = static_cast<uint32_t>(bytes.size());
    uint32_t roomRecord = 0;
    for (size_t at = 8; at + 8 <= bytes.size() && !roomRecord; at += 8 + U32At(bytes, at + 4))
        if (std::memcmp(bytes.data() + at, "ROOM", 4) == 0) roomRecord = U32At(bytes, at + 12);
    ASSERT_NE(roomRecord, 0u);
    // Layer records in list order: 0 Backdrop, 1 Instances, 2 Front, 3 Assets, 4 Ground, 5 Odd. A
    // second patch (at2 != 0) goes with the first.
    const struct {
        const char* what;
        uint32_t at, value, at2, value2;
    } kRows[] = {
        {"a layer list beyond the file", roomRecord + 88, size + 100, 0, 0},
        {"a list count beyond the file", list, 0x40000000u, 0, 0},
        {"a layer record offset of 0", list + 4, 0, 0, 0},
        {"a layer record at the file's end", list + 8, size - 8, 0, 0},
        {"a layer name past the file's end", LayerRecord(0), size, 0, 0},
        {"instance ids beyond the file", LayerRecord(1) + 36, 0x3FFFFFFFu, 0, 0},
        {"a tile list outside the file", LayerRecord(3) + 36, size + 4, 0, 0},
        {"a sprite record offset of 0", U32At(bytes, LayerRecord(3) + 40) + 4, 0, 0, 0},
        {"a sequence list offset past the end", LayerRecord(3) + 44, 0xFFFFFFF0u, 0, 0},
        {"a sprite name outside the file", U32At(bytes, U32At(bytes, LayerRecord(3) + 40) + 4), size + 8, 0, 0},
        {"tilemap cells beyond the file", LayerRecord(4) + 40, 0x7FFFFFFF, 0, 0},
        {"a negative tilemap size", LayerRecord(4) + 44, 0xFFFFFFFFu, 0, 0},
        {"a tilemap whose cell count passes 2^32", LayerRecord(4) + 40, 0x10000u, LayerRecord(4) + 44, 0x10000u},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bad = bytes;
        PutU32(bad, row.at, row.value);
        if (row.at2 != 0) PutU32(bad, row.at2, row.value2);
        std::string error;
        EXPECT_FALSE(GameData_Load(bad.data(), bad.size(), &error));
        EXPECT_NE(error.find("lies outside the game data"), std::string::npos) << error;
        GameData_Free();
    }
}

// A load that leaves the layers (the program runner's) reads none of them, not even a list outside the
// file, and keeps the rest of each room; the next load that reads them gets them all again.
TEST_F(RoomLayersTest, ALoadLeavingTheLayersKeepsTheRestOfTheRoom) {
    std::vector<uint8_t> badList = bytes;
    PutU32(badList, LayerListOffset(bytes), 0x40000000u); // a list count beyond the file
    const struct {
        const char* what;
        bool loadsLayers;
        const std::vector<uint8_t>* file;
        bool loads;
        int32_t layers;
    } kRows[] = {
        {"layers left", false, &bytes, true, 0},
        {"layers left, their list broken", false, &badList, true, 0},
        {"layers read again", true, &bytes, true, 6},
        {"layers read, their list broken", true, &badList, false, 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        Room_SetLoadsLayers(row.loadsLayers);
        std::string error;
        ASSERT_EQ(GameData_Load(row.file->data(), row.file->size(), &error), row.loads) << error;
        if (row.loads) {
            const CRoom* room = Room_Data(kRoomLayers);
            ASSERT_NE(room, nullptr);
            EXPECT_EQ(room->layerCount, row.layers);
            EXPECT_EQ(room->firstLayer == nullptr, row.layers == 0);
            EXPECT_EQ(room->name, "rm_layers");
            EXPECT_EQ(room->instances.size(), 3u);
        }
        GameData_Free();
    }
}

// The running room is a copy: same layers and element ids, instance elements in record order (the copy
// links each element in front again), tilemap cells of its own; changing it leaves the resource alone.
TEST_F(RoomLayersTest, TheRunningRoomCopiesTheResourceKeepingElementIds) {
    Load();
    Run_Start();
    CRoom* running = Room_GetCurrent();
    CRoom* resource = Room_Data(kRoomLayers);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(running, resource);
    EXPECT_EQ(LayerNames(running), LayerNames(resource));
    EXPECT_EQ(ElementIds(running), ElementIds(resource));
    EXPECT_EQ(Elements(Layer_FindById(running, 11)), (std::vector<std::string>{"instance 100001", "instance 100002"}));
    EXPECT_EQ(Elements(Layer_FindById(running, 13)),
              (std::vector<std::string>{"tile x1", "tile x2", "sprite spr_one", "sprite spr_two", "sequence seq_one"}));
    // Names in the game data are shared, not copied.
    EXPECT_EQ(Layer_FindById(running, 13)->name, Layer_FindById(resource, 13)->name);

    auto* ownMap = FirstOf<CLayerTilemapElement>(Layer_FindById(running, 14));
    auto* dataMap = FirstOf<CLayerTilemapElement>(Layer_FindById(resource, 14));
    ASSERT_TRUE(ownMap && dataMap);
    EXPECT_NE(ownMap->cells, dataMap->cells);
    EXPECT_TRUE(ownMap->cellsOwned);
    EXPECT_EQ(ownMap->name, Layer_FindById(running, 14)->name);
    ownMap->cells[0] = 99;
    auto* ownBg = FirstOf<CLayerBackgroundElement>(Layer_FindById(running, 10));
    auto* dataBg = FirstOf<CLayerBackgroundElement>(Layer_FindById(resource, 10));
    ASSERT_TRUE(ownBg && dataBg);
    EXPECT_NE(ownBg->data, dataBg->data);
    ownBg->data->sprite = 42;
    const int32_t removed = Layer_FindById(running, 13)->elements.first->id;
    Layer_RemoveElementById(running, removed, false, false);

    EXPECT_EQ(dataMap->cells[0], 1u);
    EXPECT_EQ(dataBg->data->sprite, 3);
    EXPECT_NE(Layer_FindElement(resource, removed, nullptr), nullptr);
    EXPECT_EQ(Layer_FindElement(running, removed, nullptr), nullptr);

    // The next visit copies the resource again, unchanged.
    Command_RoomGoto(kRoomPlain);
    driver.Step();
    Command_RoomGoto(kRoomLayers);
    driver.Step();
    running = Room_GetCurrent();
    EXPECT_EQ(FirstOf<CLayerTilemapElement>(Layer_FindById(running, 14))->cells[0], 1u);
    EXPECT_NE(Layer_FindElement(running, removed, nullptr), nullptr);
}

// Room start binds the data's instances to their elements: each takes its layer's id and depth.
TEST_F(RoomLayersTest, RoomStartPutsTheDataInstancesOnTheirLayers) {
    Load();
    Run_Start();
    CRoom* room = Room_GetCurrent();
    const struct {
        int32_t id, layer;
        float depth;
    } kRows[] = {{kFirstId, 11, 0}, {kFirstId + 1, 11, 0}, {kFirstId + 2, 12, -50}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.id);
        auto* i = static_cast<CInstance*>(CInstance_Find(row.id));
        ASSERT_NE(i, nullptr);
        EXPECT_TRUE(i->flags & kInstanceFlagOnLayer);
        EXPECT_EQ(i->layerId, row.layer);
        EXPECT_EQ(i->depth, row.depth);
        EXPECT_EQ(Layer_FindInstanceLayerId(room, row.id), row.layer);
    }
    for (CLayer* l = room->firstLayer; l; l = l->next)
        for (CLayerElement* e = l->elements.first; e; e = e->next) {
            SCOPED_TRACE(Describe(e));
            EXPECT_TRUE(e->built);
            if (e->kind == kLayerElementInstance) {
                auto* element = static_cast<CLayerInstanceElement*>(e);
                EXPECT_EQ(element->instance, CInstance_Find(element->instanceId));
            }
        }
}

// Room end lets go of the instances; a room without layers puts its instances on automatic layers by
// depth; a persistent room's kept instance is bound again when the room is current again.
TEST_F(RoomLayersTest, RoomEndReleasesAndAKeptRoomBindsAgain) {
    Load();
    Run_Start();
    auto* a = static_cast<CInstance*>(CInstance_Find(kFirstId));
    ASSERT_NE(a, nullptr);
    Command_RoomGoto(kRoomPlain);
    driver.Step();
    ASSERT_EQ(Room_GetCurrentIndex(), kRoomPlain);
    CRoom* plain = Room_GetCurrent();
    ASSERT_NE(plain->firstLayer, nullptr);
    CLayer* automatic = plain->firstLayer;
    EXPECT_TRUE(automatic->automatic);
    EXPECT_EQ(automatic->depth, 0);
    EXPECT_EQ(Elements(automatic), (std::vector<std::string>{"instance " + std::to_string(kFirstId + 3)}));
    auto* kept = static_cast<CInstance*>(CInstance_Find(kFirstId + 3));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->layerId, automatic->id);

    const int32_t automaticId = automatic->id;
    Command_RoomGoto(kRoomLayers);
    driver.Step();
    EXPECT_FALSE(kept->flags & kInstanceFlagOnLayer); // released with its room
    EXPECT_EQ(kept->layerId, -1);
    Command_RoomGoto(kRoomPlain);
    driver.Step();
    ASSERT_EQ(Room_GetCurrent(), plain);
    EXPECT_EQ(CInstance_Find(kFirstId + 3), kept);
    EXPECT_TRUE(kept->flags & kInstanceFlagOnLayer);
    EXPECT_EQ(kept->layerId, automaticId);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(plain->firstLayer->elements.first)->instance, kept);
    EXPECT_EQ(plain->layerCount, 1);
}

// Two rooms for persistent instances of obj_keep: "rm_from" has them on its "Instances" layer (depth
// 0) and on "Special" (depth -20); "rm_to" has an "instances" layer at depth 100 and no "Special".
gamedata::GameDataContents CarryGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0, 1};
    g.codeNames = {"handler"};
    ObjectDef keep;
    keep.name = "obj_keep";
    keep.persistent = true;
    g.objects = {keep};
    RoomDef from;
    from.name = "rm_from";
    from.instances = {{10, 10, 0, 0, -1, -1}, {20, 20, 0, 0, -1, -1}};
    RoomLayerDef instances = Layer("Instances", 1, 2, 0);
    instances.instances = {0};
    RoomLayerDef special = Layer("Special", 2, 2, -20);
    special.instances = {1};
    from.layers = {instances, special};
    RoomDef to;
    to.name = "rm_to";
    RoomLayerDef lower = Layer("instances", 1, 2, 100);
    RoomLayerDef back = Layer("Back", 2, 2, 300);
    to.layers = {lower, back};
    g.rooms = {from, to};
    return g;
}

// A persistent instance keeps its layer by name across rooms: it goes on the layer of that name in the
// new room (any case) and takes its depth; a name the room lacks becomes a new layer at the instance's
// depth; an instance on an automatic layer goes on an automatic layer of its depth.
TEST_F(RoomLayersTest, PersistentInstancesKeepTheirLayerByName) {
    bytes = gamedata::WriteGameData(CarryGame());
    Load();
    Run_Start();
    CInstance* made = Command_InstanceCreateDepth(0, 30, 30, 7); // on an automatic layer
    ASSERT_NE(made, nullptr);
    auto* onInstances = static_cast<CInstance*>(CInstance_Find(kFirstId));
    auto* onSpecial = static_cast<CInstance*>(CInstance_Find(kFirstId + 1));
    ASSERT_NE(onInstances, nullptr);
    ASSERT_NE(onSpecial, nullptr);

    struct Row {
        CInstance* instance;
        const char* layer; // null: an automatic layer
        float depth;
    };
    const auto check = [](CRoom* room, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.instance->id);
            EXPECT_TRUE(row.instance->flags & kInstanceFlagOnLayer);
            const CLayer* layer = Layer_FindById(room, row.instance->layerId);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(Layer_FindInstanceLayerId(room, row.instance->id), layer->id);
            if (row.layer) {
                EXPECT_FALSE(layer->automatic);
                ASSERT_NE(layer->name, nullptr);
                EXPECT_STREQ(layer->name, row.layer);
            } else {
                EXPECT_TRUE(layer->automatic);
            }
            EXPECT_EQ(layer->depth, static_cast<int32_t>(row.depth));
            EXPECT_EQ(row.instance->depth, row.depth);
        }
    };
    Command_RoomGoto(1);
    driver.Step();
    ASSERT_EQ(Room_GetCurrentIndex(), 1);
    CRoom* to = Room_GetCurrent();
    check(to, {{onInstances, "instances", 100}, {onSpecial, "Special", -20}, {made, nullptr, 7}});
    EXPECT_EQ(LayerNames(to), (std::vector<std::string>{"Special", "-", "instances", "Back"}));

    // Back in the first room (made afresh): its own layers again.
    Command_RoomGoto(0);
    driver.Step();
    ASSERT_EQ(Room_GetCurrentIndex(), 0);
    check(Room_GetCurrent(), {{onInstances, "Instances", 0}, {onSpecial, "Special", -20}, {made, nullptr, 7}});
    EXPECT_EQ(LayerNames(Room_GetCurrent()), (std::vector<std::string>{"Special", "Instances", "-"}));
}

// A layer's saved state gives back its fields and its background, tilemap, sprite and tile elements
// (with new ids); instance elements and sequences are not kept.
TEST_F(RoomLayersTest, SavedLayerStateReadsBackIntoAnotherRoom) {
    Load();
    CRoom* resource = Room_Data(kRoomLayers);
    IBuffer buffer;
    std::vector<int32_t> saved;
    RValue method;
    ASSERT_NE(RValue_NewMethodRef(&method), nullptr);
    for (int32_t id : {10, 11, 13, 14}) {
        CLayer* l = Layer_FindById(resource, id);
        ASSERT_NE(l, nullptr);
        saved.push_back(id);
        if (id == 13) l->SetBeginScript(RValue_MakeReal(5));
        if (id == 14) l->SetBeginScript(method); // a method value is saved as -1
        Layer_WriteState(l, &buffer);
    }
    Layer_FindById(resource, 14)->SetBeginScript(RValue_MakeReal(-1));
    method.Free();
    const int32_t nextId = Layer_PeekElementId();
    buffer.Seek(eBuffer_SeekStart, 0);
    CRoom target;
    for (size_t k = 0; k < saved.size(); ++k) Layer_ReadState(&target, &buffer);
    EXPECT_EQ(target.layerCount, 4);
    EXPECT_EQ(LayerNames(&target), (std::vector<std::string>{"Instances", "Assets", "Ground", "Backdrop"}));
    for (int32_t id : saved) {
        SCOPED_TRACE(id);
        CLayer* from = Layer_FindById(resource, id);
        CLayer* to = Layer_FindById(&target, id);
        ASSERT_NE(to, nullptr);
        EXPECT_NE(to->name, from->name); // a copy of its own
        EXPECT_STREQ(to->name, from->name);
        EXPECT_EQ(to->depth, from->depth);
        EXPECT_FLOAT_EQ(to->x, from->x);
        EXPECT_FLOAT_EQ(to->hspeed, from->hspeed);
        EXPECT_EQ(to->visible, from->visible);
        for (CLayerElement* e = to->elements.first; e; e = e->next) EXPECT_GE(e->id, nextId);
    }
    EXPECT_TRUE(Layer_FindById(&target, 13)->HasBeginScript());
    EXPECT_FALSE(Layer_FindById(&target, 14)->HasBeginScript());
    EXPECT_TRUE(Elements(Layer_FindById(&target, 11)).empty());
    std::vector<std::string> assets = Elements(Layer_FindById(&target, 13));
    std::sort(assets.begin(), assets.end());
    EXPECT_EQ(assets, (std::vector<std::string>{"sprite -", "sprite -", "tile x1", "tile x2"}));
    auto* sprite = FirstOf<CLayerSpriteElement>(Layer_FindById(&target, 13));
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->imageIndex, 0); // sprites start again at their first image
    EXPECT_EQ(sprite->blend, 0x123456u);
    auto* tilemap = FirstOf<CLayerTilemapElement>(Layer_FindById(&target, 14));
    ASSERT_TRUE(tilemap && tilemap->cells);
    EXPECT_TRUE(tilemap->cellsOwned);
    EXPECT_EQ(tilemap->name, Layer_FindById(&target, 14)->name);
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    auto* bg = FirstOf<CLayerBackgroundElement>(Layer_FindById(&target, 10));
    ASSERT_TRUE(bg && bg->data);
    EXPECT_EQ(bg->data->sprite, 3);
    EXPECT_EQ(bg->data->blend, 0xFF0000u);
    EXPECT_TRUE(bg->data->htiled);
    EXPECT_EQ(bg->name, nullptr); // not named after its layer: found only by id
}

// A layer block read back writes the same block: its elements keep their order.
TEST_F(RoomLayersTest, ASavedLayerReadBackWritesTheSameBlock) {
    Load();
    for (int32_t id : {10, 13, 14}) {
        SCOPED_TRACE(id);
        IBuffer first, second;
        Layer_WriteState(Layer_FindById(Room_Data(kRoomLayers), id), &first);
        first.Seek(eBuffer_SeekStart, 0);
        CRoom target;
        Layer_ReadState(&target, &first);
        Layer_WriteState(target.firstLayer, &second);
        EXPECT_EQ(std::vector<uint8_t>(second.data, second.data + second.position),
                  std::vector<uint8_t>(first.data, first.data + first.usedSize));
    }
}

// A block cut short, or one whose counts the rest of the buffer cannot hold, reads what it can and
// stops: never past the buffer, never a huge allocation.
TEST_F(RoomLayersTest, ShortOrOverstatedSavedStatesStopEarly) {
    Load();
    IBuffer whole;
    Layer_WriteState(Layer_FindById(Room_Data(kRoomLayers), 14), &whole);
    const int32_t size = whole.usedSize;
    // The block, unaligned: id, "Ground" and its zero, depth, 4 floats, visible, automatic, 2 scripts
    // and shader; then the background count, the tilemap count, and the tilemap: tile set, "Ground",
    // x, y, width, height, ...
    constexpr int32_t kBackgroundCount = 4 + 7 + 4 + 16 + 5 * 4;
    constexpr int32_t kTilemapCount = kBackgroundCount + 4;
    constexpr int32_t kTilemapWidth = kTilemapCount + 4 + 4 + 7 + 8;
    const struct {
        const char* what;
        int32_t cut;
        int32_t patchAt, patch;
        int32_t height = 0; // the tilemap's height written over it when not 0
    } kRows[] = {
        {"cut inside the fields", 20, -1, 0},
        {"cut after the counts", kTilemapCount + 5, -1, 0},
        {"cut inside the cells", size - 12, -1, 0},
        {"a background count beyond the buffer", size, kBackgroundCount, 0x7FFFFFFF},
        {"a negative tilemap count", size, kTilemapCount, -5},
        {"a tilemap as wide as the int32 range", size, kTilemapWidth, 0x7FFFFFFF},
        {"a negative tilemap width", size, kTilemapWidth, -3},
        {"a tilemap as wide and as high as the int32 range", size, kTilemapWidth, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        IBuffer part(row.cut, eBuffer_Fixed, 1);
        std::memcpy(part.data, whole.data, static_cast<size_t>(row.cut));
        if (row.patchAt >= 0) std::memcpy(part.data + row.patchAt, &row.patch, 4);
        if (row.height != 0) std::memcpy(part.data + kTilemapWidth + 4, &row.height, 4);
        CRoom target;
        Layer_ReadState(&target, &part);
        EXPECT_EQ(target.layerCount, 1);
        EXPECT_LE(part.position, row.cut);
    }
}

// A manifest's rooms get one instance layer per depth of their objects, in ascending depth, each
// listing its instances in room order; a room without instances gets none.
TEST(RoomLayersBuilder, ManifestRoomsGetInstanceLayersByDepth) {
    const char* manifest = R"({"header": {}, "objects": [{"name": "a"}, {"name": "top", "depth": -5}, {"name": "low", "depth": 30}],
        "rooms": [{"name": "r", "instances": [{"object": "a"}, {"object": "top"}, {"object": "a"}, {"object": "low"}]},
                  {"name": "empty"}]})";
    gamedata::GameDataContents game;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(manifest, ".", &game, &error)) << error;
    ASSERT_EQ(game.rooms.size(), 2u);
    const std::vector<gamedata::RoomLayerDef>& layers = game.rooms[0].layers;
    ASSERT_EQ(layers.size(), 3u);
    const struct {
        const char* name;
        int32_t id, depth;
        std::vector<int32_t> instances;
    } kRows[] = {{"Instances_-5", 1, -5, {1}}, {"Instances", 2, 0, {0, 2}}, {"Instances_30", 3, 30, {3}}};
    for (size_t k = 0; k < layers.size(); ++k) {
        SCOPED_TRACE(kRows[k].name);
        EXPECT_EQ(layers[k].name, kRows[k].name);
        EXPECT_EQ(layers[k].id, kRows[k].id);
        EXPECT_EQ(layers[k].type, 2);
        EXPECT_EQ(layers[k].depth, kRows[k].depth);
        EXPECT_EQ(layers[k].instances, kRows[k].instances);
    }
    EXPECT_TRUE(game.rooms[1].layers.empty());
}

// Layers the writer could not write as asked are problems of the contents.
TEST(RoomLayersBuilder, LayersNamingMissingInstancesOrCellsAreRefused) {
    const struct {
        const char* what;
        std::function<void(gamedata::RoomLayerDef&)> change;
        const char* problem;
    } kRows[] = {
        {"an instance past the room's", [](gamedata::RoomLayerDef& l) { l.instances = {0, 3}; }, "names instance 3"},
        {"a negative instance", [](gamedata::RoomLayerDef& l) { l.instances = {-1}; }, "names instance -1"},
        {"too few cells", [](gamedata::RoomLayerDef& l) { l.type = 4; l.tilemapWidth = 2; l.tilemapHeight = 2; l.cells = {1, 2, 3}; },
         "does not have width x height cells"},
        {"a negative size", [](gamedata::RoomLayerDef& l) { l.type = 4; l.tilemapWidth = -1; l.tilemapHeight = 0; },
         "does not have width x height cells"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        gamedata::GameDataContents game = LayerGame();
        ASSERT_EQ(gamedata::CheckGameData(game), "");
        row.change(game.rooms[0].layers[1]);
        EXPECT_NE(gamedata::CheckGameData(game).find(row.problem), std::string::npos) << gamedata::CheckGameData(game);
    }
}

} // namespace
