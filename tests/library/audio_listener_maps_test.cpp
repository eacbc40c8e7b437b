// The listener's data and information as new maps.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <string>

#include "engine/audio/audio_emitters.h"
#include "engine/library/audio_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"

namespace {

// The tests check the two maps that describe the listener, calling the engine functions directly
// rather than through the built-in table. Each map is turned into JSON text and searched for key
// and value pairs, so the order of the keys does not matter. The caller owns each map and destroys
// it; the fixture frees the listener.
std::string MapText(int32_t index) {
    json_object* node = Json_EncodeDsMapNode(index);
    std::string text = node ? Json_WriteText(node) : "";
    if (node) json_object_put(node);
    return text;
}

class ListenerMapsTest : public ::testing::Test {
protected:
    void TearDown() override { Audio_FreeListener(); }
};

TEST_F(ListenerMapsTest, DataOfTheListener) {
    EXPECT_EQ(Audio_ListenerGetData(0), -1) << "no listener before start-up";
    Audio_CreateListener();
    CAudioListener* listener = Audio_GetListener();
    listener->x = 1;
    listener->vz = -2;
    // Set explicitly, while lookat_z is left alone and still comes out as 1 below.
    listener->upY = 1;
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    const int32_t map = Audio_ListenerGetData(0);
    ASSERT_GE(map, 0);
    const std::string text = MapText(map);
    for (const char* pair : {"\"x\": 1", "\"vz\": -2", "\"lookat_z\": 1", "\"up_y\": 1", "\"up_x\": 0"})
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    DsMap_DestroyIndex(map);
}

// No listener is created here: the information map for index 0 exists without one, whereas the
// data map needs a listener.
TEST_F(ListenerMapsTest, InformationOfListenerZeroOnly) {
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerInfo(-1), -1);
    const int32_t map = Audio_GetListenerInfo(0);
    ASSERT_GE(map, 0);
    const std::string text = MapText(map);
    for (const char* pair : {"\"name\": \"default\"", "\"mask\": 1", "\"index\": 0"})
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    DsMap_DestroyIndex(map);
}

} // namespace
