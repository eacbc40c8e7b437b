// singletoid in the game's rooms: a persistent controller that every visited room places again stays
// one instance, because each later copy destroys itself in its create event while the rest of that
// event still runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/room.h"
#include "game/lang/common_scripts.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

std::vector<int32_t> g_createdIds; // ids whose create event ran to its end

RValue& ControlCreate(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    lang::twc_Script_singletoid(self, other, result, 0, nullptr);
    g_createdIds.push_back(static_cast<CInstance*>(self)->id);
    return result;
}

NameIdRef r_controlCreate{"control_create", 0};
ScriptTableEntry g_scripts[] = {{"control_create", ControlCreate, &r_controlCreate}};
NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 1, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

constexpr int32_t kControl = 0, kScreen = 1;
constexpr int32_t kRoomPass = 0, kRoomConsole = 1;

// The controller is persistent and placed by both rooms, beside a plain screen object.
gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {kRoomPass, kRoomConsole};
    g.codeNames = {"control_create"};
    ObjectDef control;
    control.name = "Control";
    control.persistent = true;
    control.events = {{0, 0, 0}};
    ObjectDef screen;
    screen.name = "Screen";
    g.objects = {control, screen};
    RoomDef pass;
    pass.name = "room_pass";
    pass.instances = {{0, 0, kScreen, 0, -1, -1}, {0, 0, kControl, 0, -1, -1}};
    RoomDef console;
    console.name = "room_console";
    console.instances = {{0, 0, kScreen, 0, -1, -1}, {0, 0, kControl, 0, -1, -1}};
    g.rooms = {pass, console};
    return g;
}

class SingletoidRooms : public ::testing::Test {
protected:
    void SetUp() override {
        g_createdIds.clear();
        BuiltinVariables_InstallFamilies();
        Variable_BuiltIn_Init();
        Code_Function_FreeAll();
        Game_RegisterFunctions();
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Code_Function_FreeAll();
        Variable_BuiltIn_FreeAll();
    }

    static std::vector<int32_t> Controls() {
        std::vector<int32_t> ids;
        for (PLObjectBase* o : Room_ActiveSnapshot()) {
            auto* instance = static_cast<CInstance*>(o);
            if (instance->objectIndex == kControl && !(instance->flags & kInstanceFlagDeleted)) ids.push_back(instance->id);
        }
        return ids;
    }

    FrameDriver driver;
};

TEST_F(SingletoidRooms, ALaterControllerDestroysItselfAndTheFirstIsKeptAcrossRooms) {
    Run_Start();
    const std::vector<int32_t> first = Controls();
    ASSERT_EQ(first.size(), 1u);
    for (int32_t room : {kRoomConsole, kRoomPass, kRoomConsole}) {
        Room_Goto(room);
        driver.Step(2);
        EXPECT_EQ(Controls(), first) << "room " << room;
    }
    // The kept controller, then the console room's copy on each visit, each running its create event
    // to the end; the first room's own record names the kept controller, so it is not placed again.
    ASSERT_EQ(g_createdIds.size(), 3u);
    EXPECT_EQ(g_createdIds[0], first.front());
    EXPECT_NE(g_createdIds[1], first.front());
    EXPECT_EQ(g_createdIds[2], g_createdIds[1]);
}

} // namespace
