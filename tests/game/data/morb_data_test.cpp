// M-ORB's game data file, as the build writes it from game/assets/morb.manifest.json: it is what the
// manifest gives now, and it loads against the compiled game with every name checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/object_table.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "game/game_code.h"
#include "game/game_start.h"
#include "tests/support/frame_driver.h"
#include "tests/support/morb_game.h"
#include "tools/game_data_builder/manifest.h"

namespace {

std::vector<uint8_t> ReadBuiltFile() {
    std::ifstream in(MORB_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MorbDataTest : public ::testing::Test {
protected:
    void TearDown() override {
        MorbGame_Free();
    }
};

TEST_F(MorbDataTest, BuiltFileIsWhatTheManifestGives) {
    std::vector<uint8_t> fromManifest;
    std::string error;
    ASSERT_TRUE(gamedata::BuildFromManifestFile(MORB_MANIFEST, &fromManifest, &error, MORB_SOUNDS_DIR)) << error;
    EXPECT_EQ(ReadBuiltFile(), fromManifest);
}

TEST_F(MorbDataTest, LoadsAgainstTheCompiledGameAndStarts) {
    std::string error;
    ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
    EXPECT_STREQ(GameHeader_GetGameName(), "M-ORB");
    EXPECT_TRUE(GameHeader_IsVersionTwoMode());
    EXPECT_FALSE(GameHeader_IsPrototypeObjectModel());
    EXPECT_DOUBLE_EQ(GameHeader_GetGameSpeed(), 60.0);
    EXPECT_EQ(GameData_GetCodeCount(), GameCodeLink_GetScriptCount());
    EXPECT_GT(GameData_GetGlobalScriptCount(), 0);
}

// The twelve objects at the indices the compiled scripts use, and the five rooms: the game starts in
// room 4 with Screen (placed first) and the persistent Control.
TEST_F(MorbDataTest, ObjectsAndRoomsAreTheGamesAndTheGameStartsInRoomFour) {
    std::string error;
    ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
    const char* names[] = {"obj_fade_out", "obj_ide_editor_sprite", "obj_ide_editor_code", "obj_ide_editor_map",
                           "obj_end",      "Control",               "obj_game",            "Screen",
                           "obj_ide_editor_music", "obj_ide_editor_sound", "obj_console", "obj_ide_hud"};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(Object_FindByName(names[i]), i) << names[i];
    EXPECT_EQ(Room_Count(), 5);
    for (int32_t r = 0; r < 5; ++r) {
        ASSERT_TRUE(Room_Exists(r));
        ASSERT_FALSE(Room_Data(r)->instances.empty());
        EXPECT_EQ(Room_Data(r)->instances.front().objectIndex, 7) << "Screen first in room " << r;
    }
    EXPECT_EQ(Room_GetFirst(), 4);
    Run_Start();
    // The controller that room 4 places moves on to the IDE room at the room's start.
    EXPECT_EQ(Room_GetCurrentIndex(), 2);
    EXPECT_EQ(Instance_Count(7), 1);
    auto* control = static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, 5));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->flags & kInstanceFlagPersistent);
    Game_EndAll();
}

// Every room puts its instances on instance layers by their objects' depths, so each draws at its
// object's depth as before: Screen alone on "Instances_-10000", drawn last.
TEST_F(MorbDataTest, RoomsPutTheirInstancesOnLayersAtTheirObjectsDepths) {
    std::string error;
    ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
    for (int32_t r = 0; r < Room_Count(); ++r) {
        SCOPED_TRACE(r);
        CRoom* room = Room_Data(r);
        ASSERT_NE(room->firstLayer, nullptr);
        int32_t elements = 0;
        for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
            EXPECT_FALSE(layer->automatic);
            for (CLayerElement* e = layer->elements.first; e; e = e->next, ++elements) {
                ASSERT_EQ(e->kind, kLayerElementInstance);
                const int32_t id = static_cast<CLayerInstanceElement*>(e)->instanceId;
                const auto record = std::find_if(room->instances.begin(), room->instances.end(),
                                                 [id](const RoomInstanceRecord& i) { return i.id == id; });
                ASSERT_NE(record, room->instances.end());
                EXPECT_EQ(Object_Find(record->objectIndex)->depth, layer->depth);
            }
        }
        EXPECT_EQ(elements, static_cast<int32_t>(room->instances.size()));
        CLayer* last = room->lastLayer;
        EXPECT_STREQ(room->firstLayer->name, "Instances_-10000");
        EXPECT_EQ(room->firstLayer->elements.count, 1);
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(room->firstLayer->elements.first)->instanceId, room->instances.front().id);
        EXPECT_GE(last->depth, room->firstLayer->depth);
    }
    Run_Start();
    for (PLObjectBase* p : Room_ActiveSnapshot()) {
        auto* i = static_cast<CInstance*>(p);
        SCOPED_TRACE(Object_GetName(i->objectIndex));
        EXPECT_TRUE(i->flags & kInstanceFlagOnLayer);
        EXPECT_EQ(i->depth, static_cast<float>(Object_Find(i->objectIndex)->depth));
        EXPECT_EQ(Layer_FindById(Room_GetCurrent(), i->layerId)->depth, Object_Find(i->objectIndex)->depth);
    }
    Game_EndAll();
}

// The game's rooms run in the frame loop with their layers: in every room, after its first frames,
// each active instance is bound to the element of its layer.
TEST_F(MorbDataTest, EveryRoomRunsFramesWithItsInstancesOnTheirLayers) {
    std::string error;
    ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
    FrameDriver driver;
    // Headless: there is no graphics device for the screen's palette shader, so no draw events run.
    Run_SetDrawEnabled(false);
    Run_Start();
    // (Room 4 moves on to room 2 at its start.)
    for (int32_t room : {2, 0, 3, 2}) {
        SCOPED_TRACE(room);
        Room_Goto(room);
        driver.Step(3);
        ASSERT_EQ(Room_GetCurrentIndex(), room);
        CRoom* current = Room_GetCurrent();
        int32_t bound = 0;
        for (PLObjectBase* p : Room_ActiveSnapshot()) {
            auto* i = static_cast<CInstance*>(p);
            if (i->flags & kInstanceFlagDeleted) continue;
            SCOPED_TRACE(Object_GetName(i->objectIndex));
            EXPECT_TRUE(i->flags & kInstanceFlagOnLayer);
            CLayer* layer = nullptr;
            for (CLayer* l = current->firstLayer; l; l = l->next)
                for (CLayerElement* e = l->elements.first; e; e = e->next)
                    if (e->kind == kLayerElementInstance && static_cast<CLayerInstanceElement*>(e)->instance == i) layer = l;
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->id, i->layerId);
            ++bound;
        }
        EXPECT_GT(bound, 0);
    }
    Run_SetDrawEnabled(true);
    Game_EndAll();
}

// What the loader cannot check by name: which code entries are scripts and constructors, and the order
// in which the script-file initialisers run. The compiled game states them (Game_DataOutline).
TEST_F(MorbDataTest, ScriptsAndGlobalScriptsAreTheOnesTheCompiledGameDeclares) {
    std::string error;
    ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
    const GameDataOutline& outline = Game_DataOutline();
    ASSERT_EQ(Script_GetCount(), static_cast<int32_t>(outline.scripts.size()));
    for (size_t i = 0; i < outline.scripts.size(); ++i) {
        SCOPED_TRACE(outline.scripts[i].name);
        const CScript* script = Script_Data(static_cast<int32_t>(i));
        ASSERT_NE(script, nullptr);
        EXPECT_STREQ(script->name, outline.scripts[i].name);
        EXPECT_EQ(static_cast<uint32_t>(script->codeIndex), outline.scripts[i].codeIndex);
    }
    ASSERT_EQ(GameData_GetGlobalScriptCount(), static_cast<int32_t>(outline.globalScripts.size()));
    for (size_t i = 0; i < outline.globalScripts.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(GameData_GetGlobalScript(static_cast<int32_t>(i))), outline.globalScripts[i]);
}

// A manifest whose code names drift from the compiled game's gives data the loader refuses.
TEST_F(MorbDataTest, AManifestThatDriftsFromTheCompiledGameIsRefused) {
    std::ifstream in(MORB_MANIFEST);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "\"twc_GlobalScript_script_vm_main\"", to = "\"twc_GlobalScript_renamed\"";
    int renamed = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++renamed)
        text.replace(at, from.size(), to);
    ASSERT_EQ(renamed, 2); // the code entry and the global-script list
    gamedata::GameDataContents game;
    std::string error;
    const std::string manifest = MORB_MANIFEST;
    ASSERT_TRUE(gamedata::ReadManifest(text, manifest.substr(0, manifest.rfind('/')), &game, &error, MORB_SOUNDS_DIR)) << error;
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(game);
    EXPECT_FALSE(Game_Start(bytes.data(), bytes.size(), &error));
    EXPECT_NE(error.find("twc_GlobalScript_renamed"), std::string::npos) << error;
}

} // namespace
