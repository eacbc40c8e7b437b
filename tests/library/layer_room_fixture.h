// The set-up the layer built-in tests share: one empty room running in version-2 mode with the layer
// built-ins registered and no target room; afterwards the world, rooms, objects and built-ins are freed
// and the mode put back.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance_selection.h"
#include "engine/library/layer_builtins.h"
#include "engine/world/layer.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"

class LayerRoomFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(true);
        Code_Function_FreeAll();
        Layer_RegisterFunctions();
        World_Clear();
        Object_Init();
        Room_InitGlobals();
        Room_SetData(0, new CRoom);
        Room_SetOrder({0});
        Room_Start(0, false);
        ASSERT_NE(Room_GetCurrent(), nullptr);
        Layer_SetTargetRoomIndex(-1);
    }
    void TearDown() override {
        Layer_SetTargetRoomIndex(-1);
        Room_FreeAll();
        World_Clear();
        Object_FreeHashTable();
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
    }

private:
    bool m_versionTwo = false;
};
