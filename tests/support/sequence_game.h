// A running game for sequence tests: one room at 60 steps a second with a layer "Seq" (depth 0), an
// object obj_listener that handles the broadcast-message event (7/76) and the step event, an object
// obj_driven without events, both showing an 8 x 8 sprite spr_box (origin 0, 0), and an object
// obj_watcher that handles its pre-create and create events; spr_four has four frames. The events run
// SequenceGame::onEvent. Sequences are built in code into the sequence table (tests/support/
// sequence_builder.h) and put on the layer with SequenceGame::Place.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/sequence/sequence.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_events.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace sequencegame {

inline constexpr int32_t kListener = 0, kDriven = 1, kWatcher = 2, kBoxSprite = 0, kFourSprite = 1;

inline std::function<void(CInstance* self)>& OnEvent() {
    static std::function<void(CInstance*)> fn;
    return fn;
}

inline RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    if (OnEvent()) OnEvent()(static_cast<CInstance*>(self));
    return result;
}

inline gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.header.gameSpeed = 60;
    g.codeNames = {"handler"};
    buildersprites::AddSprite(g, "spr_box", 8, 8, 0, 0);
    buildersprites::AddSprite(g, "spr_four", 8, 8, 0, 0);
    const auto frame = g.sprites[kFourSprite]->frames[0];
    g.sprites[kFourSprite]->frames = {frame, frame, frame, frame};
    ObjectDef listener;
    listener.name = "obj_listener";
    listener.events = {{7, kEventSubtypeBroadcastMessage, 0}};
    ObjectDef driven;
    driven.name = "obj_driven";
    driven.sprite = kBoxSprite;
    ObjectDef watcher;
    watcher.name = "obj_watcher";
    watcher.events = {{kEventPreCreate, 0, 0}, {kEventCreate, 0, 0}};
    g.objects = {listener, driven, watcher};
    RoomDef room;
    room.name = "rm_sequences";
    room.width = 64;
    room.height = 64;
    room.speed = 60;
    g.rooms = {room};
    return g;
}

// What the broadcast maps would hold, recorded instead of made.
struct Broadcast {
    std::string type;
    double element;
    std::string message;
    int32_t map;
};
inline std::vector<Broadcast>& Broadcasts() {
    static std::vector<Broadcast> list;
    return list;
}

class SequenceGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(Game()), &error)) << error;
        ASSERT_NE(Room_GetCurrent(), nullptr);
        layer = Layer_Create(Room_GetCurrent(), 0, "Seq");
        Broadcasts().clear();
        SequenceBroadcastMaps maps;
        maps.create = [](const char* type, double element, const char* message) {
            const auto map = static_cast<int32_t>(Broadcasts().size()) + 100;
            Broadcasts().push_back({type, element, message, map});
            return map;
        };
        maps.destroy = [](int32_t) {};
        SequenceEvents_SetBroadcastMaps(maps);
    }
    void TearDown() override {
        OnEvent() = nullptr;
        testsupport::EndHandlerGame();
        Sequence_FreeAll();
        SequenceEvents_SetBroadcastMaps({});
    }

    // A sequence element for the sequence on layer "Seq", built at once; its element.
    CLayerSequenceElement* Place(const CSequence* sequence, float x = 0, float y = 0) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = sequence->index;
        element->x = x;
        element->y = y;
        Layer_AddElement(Room_GetCurrent(), layer, element, true);
        return element;
    }

    CLayer* layer = nullptr;
    FrameDriver driver;
};

} // namespace sequencegame
