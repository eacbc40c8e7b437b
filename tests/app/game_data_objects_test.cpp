// Games with many objects: loading them and building their event lists take work in proportion to the
// object count, and a count past the limit is refused before anything is sized by it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/load_limits.h"
#include "engine/core/code/game_code_link.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "tests/support/game_data_writer.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

NameIdRef* g_NoReferences[] = {nullptr};
ScriptStackFrame* g_NoStack = nullptr;
GameCodeLink* FillEmptyLink(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_NoReferences, g_NoReferences, nullptr, &g_NoStack};
    return link;
}

class GameDataObjects : public testing::Test {
protected:
    void SetUp() override { GameCodeLink_SetFillFunction(FillEmptyLink); }
    void TearDown() override {
        ObjectLists_FreeAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
};

// `count` objects in parent chains of eight, each with a create and a step handler of its own and every
// fourth with a collision handler against the next object: the handlers spread down the chains, and
// collisions reach the other object's descendants.
std::vector<uint8_t> ManyObjects(int count) {
    gamedata::GameDataContents g;
    for (int i = 0; i < count; ++i) {
        gamedata::ObjectDef o;
        o.name = "obj_" + std::to_string(i);
        if (i % 8 != 0) o.parent = i - 1;
        o.events = {{0, 0, -1}, {3, 0, -1}};
        if (i % 4 == 0) o.events.push_back({4, static_cast<uint32_t>((i + 1) % count), -1});
        g.objects.push_back(o);
    }
    return gamedata::WriteGameData(g);
}

// The work is counted in table entries passed and handler lookups, not timed. Searching the table for
// each object, or asking every object about every other, grows with the square of the count; a
// linear pass stays within a few steps per object at any count.
TEST_F(GameDataObjects, ManyObjectsLoadAndListTheirEventsInWorkLinearInTheirCount) {
    constexpr uint64_t kStepsPerObject = 8;
    for (const int count : {500, 4000}) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> bytes = ManyObjects(count);
        std::string error;
        const uint64_t beforeLoad = Object_LookupWork();
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        const uint64_t load = Object_LookupWork() - beforeLoad;
        const uint64_t beforeLists = Object_LookupWork();
        ObjectLists_Rebuild();
        const uint64_t lists = Object_LookupWork() - beforeLists;
        EXPECT_LE(load, kStepsPerObject * count);
        EXPECT_LE(lists, kStepsPerObject * count);

        // The lists are whole: every object is created and steps.
        EXPECT_EQ(ObjectLists_Get(3, 0).size(), static_cast<size_t>(count));
        EXPECT_EQ(ObjectLists_Get(0, 0).size(), static_cast<size_t>(count));
        GameData_Free();
    }
}

TEST_F(GameDataObjects, AnObjectCountPastTheLimitIsRefused) {
    for (const uint32_t count : {kGameObjectsMax, kGameObjectsMax + 1}) {
        SCOPED_TRACE(count);
        // Every entry an empty slot: four bytes an object.
        std::vector<uint8_t> body(4 + 4 * static_cast<size_t>(count), 0);
        GameDataWriter::Put(body, 0, count);
        const std::vector<uint8_t> bytes = GameDataWriter().Header(17, 2).Raw("OBJT", body).Build();
        std::string error;
        const bool loaded = GameData_Load(bytes.data(), bytes.size(), &error);
        EXPECT_EQ(loaded, count <= kGameObjectsMax) << error;
        if (!loaded) {
            EXPECT_NE(error.find("Object chunk: 1048577 objects are more than the 1048576 a game may have"),
                      std::string::npos)
                << error;
        }
        GameData_Free();
    }
}

} // namespace

namespace {

// Bit 31 of an object's sprite field, with bits 28 to 30 clear, is taken off the index and noted for
// the debug overlay's banner; with any of those bits set the field is left whole.
TEST_F(GameDataObjects, BitThirtyOneOfTheSpriteFieldIsTheOverlaysMarker) {
    struct Row {
        const char* name;
        uint32_t field;
        int32_t sprite;
        uint32_t marker;
    };
    const Row rows[] = {
        {"a plain index", 5, 5, 0},
        {"marked", 0x80000005u, 5, 0x80000000u},
        {"bit 28 set too: left whole", 0x90000005u, static_cast<int32_t>(0x90000005u), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Overlay_ClearSpriteMarker();
        gamedata::GameDataContents g;
        gamedata::ObjectDef o;
        o.name = "obj";
        o.sprite = static_cast<int32_t>(row.field);
        g.objects.push_back(o);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(g);
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        ASSERT_NE(Object_Find(0), nullptr);
        EXPECT_EQ(Object_Find(0)->spriteIndex, row.sprite);
        EXPECT_EQ(Overlay_SpriteMarker(), row.marker);
        GameData_Free();
    }
    Overlay_ClearSpriteMarker();
}

} // namespace
