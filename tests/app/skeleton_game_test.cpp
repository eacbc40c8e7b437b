// A game whose data holds a skeleton sprite, written by the game-data builder and run frame by frame
// headless: the sprite loads through the program's runtime, the instance's image index drives the
// animation clock, event keys reach the object as animation events with their event map, the skeleton
// built-ins act on the running instance's skeleton, a copied instance takes a copy of the state, a new
// animation length keeps the clock's place, and instances collide through the skeleton's bounding-box
// attachments and not outside them. Last, the texture groups of a game that lists a skeleton sprite.
//
// The skeleton is the hand-written 4.x fixture (tests/skeleton/skeleton_fixtures.h). Its "walk" lasts
// 1 s; the sprite plays 32 frames a second, so one step of image_index is 1/32 s, and the game runs
// 60 steps a second, which the frame built-ins count in; the dancers made here move image_index one
// frame a step. Placed at (px, py) y-down, its one bounding
// polygon, "hitbox" on the body, is the rectangle px + 90 .. px + 110 by py - 50 .. py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/texture_chunks.h"
#include "engine/app/texture_groups.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/async_event.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "tests/library/builtin_call_support.h"
#include "tests/skeleton/skeleton_fixtures.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using builtincall::Arg;
using builtincall::Owned;

constexpr int32_t kSkeletonSprite = 0, kBoxSprite = 1;
constexpr int32_t kDancer = 0, kBox = 1;
constexpr int32_t kOtherEvent = kEventOther, kAnimationUpdate = 58, kAnimationEvent = 59;

// ---- the game -------------------------------------------------------------------------------------------

std::vector<std::string> g_events;       // animation events and collisions, as lines
int g_updates = 0;                       // animation update events
std::function<void(CInstance*)> g_step;  // what obj_dancer's step event does

// A number as a text, to four decimals.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", std::round(v * 1e4) / 1e4 + 0.0);
    return text;
}

// A map entry as a text (numbers as Number writes them); "<none>" without it.
std::string MapValue(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "<no map>";
    Owned k = valuetext::Str(key);
    const DsMapEntry* e = m->Find(k.get());
    if (!e) return "<none>";
    if (e->value.Kind() == VALUE_STRING) return RValue_GetCString(&e->value);
    return Number(e->value.real);
}

RValue& Handler(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    auto* instance = static_cast<CInstance*>(self);
    if (g_CurrentEventType == kEventStep) {
        if (g_step) g_step(instance);
    } else if (g_CurrentEventType == kOtherEvent && g_CurrentEventSubtype == kAnimationUpdate) {
        ++g_updates;
    } else if (g_CurrentEventType == kOtherEvent && g_CurrentEventSubtype == kAnimationEvent) {
        const int32_t map = EventDataMapIndex;
        g_events.push_back("event " + MapValue(map, "name") + " track " + MapValue(map, "track") + " int " +
                           MapValue(map, "integer") + " float " + MapValue(map, "float") + " string " +
                           MapValue(map, "string") + " at " + Number(instance->imageIndex) +
                           (other == self ? "" : " (other is not self)"));
    } else if (g_CurrentEventType == kEventCollision) {
        g_events.push_back("collision with " + std::to_string(static_cast<CInstance*>(other)->id));
    }
    return result;
}

// obj_dancer shows the skeleton sprite (precise: it collides through its bounding polygons) and
// handles the step event, the animation update and animation events and collisions with obj_box, a
// 4 x 4 box with its origin at the top left.
gamedata::GameDataContents SkeletonGame(uint32_t payloadVersion = 2) {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.header.gameSpeed = 60;
    g.codeNames = {"handler"};
    SkeletonPayloadDef skeleton;
    skeleton.version = payloadVersion;
    skeleton.json = skeltest::kSkeleton4;
    skeleton.atlas = skeltest::kAtlas;
    skeleton.pages = {{64, 64, buildersprites::RawImage(64, 64)}};
    buildersprites::AddSkeletonSprite(g, "spr_dancer", skeleton, buildersprites::kPrecise, 32);
    buildersprites::AddSprite(g, "spr_box", 4, 4, 0, 0);
    ObjectDef dancer;
    dancer.name = "obj_dancer";
    dancer.sprite = kSkeletonSprite;
    dancer.events = {{kEventStep, 0, 0},
                     {kOtherEvent, kAnimationUpdate, 0},
                     {kOtherEvent, kAnimationEvent, 0},
                     {kEventCollision, kBox, 0}};
    ObjectDef box;
    box.name = "obj_box";
    box.sprite = kBoxSprite;
    g.objects = {dancer, box};
    RoomDef room;
    room.name = "rm_stage";
    room.width = 640;
    room.height = 480;
    room.speed = 60;
    g.rooms = {room};
    return g;
}

class SkeletonGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_updates = 0;
        g_step = nullptr;
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(SkeletonGame()), &error)) << error;
        Graphic_RegisterFunctions();
    }
    void TearDown() override {
        g_step = nullptr;
        testsupport::EndHandlerGame();
    }

    // A dancer's image speed is 60 / 32: at the sprite's 32 frames a second and the game's 60 steps a
    // second, image_index moves one frame (1/32 s) a step.
    static CInstance* Make(int32_t object, float x, float y) {
        CInstance* instance = Command_InstanceCreateDepth(object, x, y, 0);
        if (instance && object == kDancer) instance->imageSpeed = 60.0f / 32;
        return instance;
    }
    static Owned On(CInstance* self, const char* name, std::initializer_list<Arg> args) {
        std::vector<const RValue*> values;
        for (const Arg& a : args) values.push_back(a.value.get());
        return builtincall::CallValuesOn(self, self, name, values);
    }
    static double Real(CInstance* self, const char* name, std::initializer_list<Arg> args) {
        Owned r = On(self, name, args);
        EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
    }
    static std::string Text(CInstance* self, const char* name, std::initializer_list<Arg> args) {
        Owned r = On(self, name, args);
        EXPECT_EQ(r.v.Kind(), VALUE_STRING) << name;
        const char* text = r.v.Kind() == VALUE_STRING ? RValue_GetCString(r.get()) : nullptr;
        return text ? text : "<no text>";
    }
    // The items of an array result as texts (numbers as Number writes them).
    static std::vector<std::string> Items(const Owned& r) {
        std::vector<std::string> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(r.get());
        for (int32_t i = 0; array && i < Array_GetLength(array); ++i) {
            const RValue* item = Array_GetItem(array, i);
            out.push_back(item->Kind() == VALUE_STRING ? RValue_GetCString(item) : Number(item->real));
        }
        return out;
    }
    static std::vector<std::string> ListTexts(int32_t list) {
        std::vector<std::string> out;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; l && i < l->count; ++i)
            out.push_back(l->items[i].Kind() == VALUE_STRING ? RValue_GetCString(&l->items[i]) : Number(l->items[i].real));
        return out;
    }

    FrameDriver driver;
};

// The data loads without a skeleton error; the sprite is a skeleton sprite whose names come from the
// JSON text the payload carried scrambled.
TEST_F(SkeletonGameTest, TheGameStartsWithItsSkeletonSprite) {
    EXPECT_EQ(Spine_ErrorCount(), 0) << Spine_LastError();
    const CSprite* sprite = Sprite_Data(kSkeletonSprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, kSpriteSkeleton);
    EXPECT_EQ(sprite->frameCount, kSkeletonFrameCount);
    const CSkeletonSprite* data = Skeleton_SpriteData(sprite);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetAtlasPageCount(), 1);
    const int32_t list = DsList_CreateIndex();
    const struct {
        const char* builtin;
        std::vector<std::string> names;
    } rows[] = {
        {"skeleton_animation_list", {"walk", "jump"}},
        {"skeleton_skin_list", {"default", "red"}},
        {"skeleton_slot_list", {"torso", "clip", "arm", "shade", "hitbox", "track"}},
        {"skeleton_bone_list",
         {"root", "body", "arm", "hand", "pad", "badge", "target", "follower", "rider", "tail", "fin"}},
    };
    for (const auto& row : rows) {
        DsList_ClearByIndex(list);
        EXPECT_EQ(builtincall::CallArgs(row.builtin, {kSkeletonSprite, list}).v.real, -1) << row.builtin;
        EXPECT_EQ(ListTexts(list), row.names) << row.builtin;
    }
    driver.Step(3);
    EXPECT_EQ(Spine_ErrorCount(), 0);
}

// Each step moves image_index on by one, 1/32 s of "walk": at image 16 (0.5 s) the tail has turned
// 45 degrees and moved (5, 10) of its (10, 20) per second, y-up, so its world position at (200, 300)
// y-down is (205, 310); the torso is halfway from red to half-transparent blue. The event keys at 0.5 s
// and 0.9 s (image 28.8) reach the object once per pass as animation events, with event_data naming
// the event map; the second pass fires them again.
TEST_F(SkeletonGameTest, TheImageIndexDrivesTheClockAndEventKeysReachTheObject) {
    CInstance* dancer = Make(kDancer, 200, 300);
    EXPECT_EQ(Instance_GetImageNumber(dancer), 32) << "walk's length in the sprite's frames";
    driver.Step(16);
    ASSERT_EQ(dancer->imageIndex, 16);
    EXPECT_EQ(Real(dancer, "skeleton_animation_get_frame", {0}), 30) << "0.5 s at the game's 60 steps a second";
    const int32_t map = DsMap_CreateIndex();
    EXPECT_EQ(Real(dancer, "skeleton_bone_state_get", {"tail", map}), 1);
    EXPECT_EQ(MapValue(map, "angle"), "45");
    EXPECT_EQ(MapValue(map, "x"), "5");
    EXPECT_EQ(MapValue(map, "y"), "-10");
    EXPECT_EQ(MapValue(map, "xscale"), "2") << "the stepped scale key at 0.5 s";
    EXPECT_EQ(MapValue(map, "worldX"), "205");
    EXPECT_EQ(MapValue(map, "worldY"), "310");
    EXPECT_EQ(Real(dancer, "skeleton_slot_colour_get", {"torso"}), static_cast<double>(0xFF7F007Fu));
    EXPECT_NEAR(Real(dancer, "skeleton_slot_alpha_get", {"torso"}), (1 + 128 / 255.0) / 2, 1e-5);
    EXPECT_EQ(Text(dancer, "skeleton_attachment_get", {"arm", 0}), "") << "emptied by walk's key at 0.5 s";
    EXPECT_GT(g_updates, 16) << "an animation update event at every pose with the owner";
    EXPECT_EQ(g_events, (std::vector<std::string>{"event step track 0 int 1 float 0.5 string left at 16"}));
    EXPECT_EQ(EventDataMapIndex, -1);
    driver.Step(13);
    EXPECT_EQ(g_events.size(), 2u);
    driver.Step(3);
    EXPECT_EQ(dancer->imageIndex, 0) << "wrapped at image_number";
    driver.Step(16);
    EXPECT_EQ(g_events, (std::vector<std::string>{"event step track 0 int 1 float 0.5 string left at 16",
                                                  "event step track 0 int 1 float 0.5 string right at 29",
                                                  "event step track 0 int 1 float 0.5 string left at 16"}));
    EXPECT_EQ(Items(On(dancer, "skeleton_animation_get_event_frames", {"walk", "step"})),
              (std::vector<std::string>{"30", "54"}));
    // Setting the frame from outside jumps: the track is at 0.75 s, the keys passed over stay silent.
    EXPECT_EQ(Real(dancer, "skeleton_animation_set_frame", {0, 45}), 0);
    driver.Step();
    EXPECT_EQ(g_events.size(), 3u);
    EXPECT_NEAR(Real(dancer, "skeleton_animation_get_frame", {0}), 45 + 60 / 32.0, 1e-3);
}

// skeleton_animation_set without a mix restarts the clock at image 0; with a mix set it keeps the
// image index. A second track plays on top and clears.
TEST_F(SkeletonGameTest, AnimationsSetMixAndClearOnTheRunningInstance) {
    CInstance* dancer = Make(kDancer, 100, 100);
    driver.Step(8);
    EXPECT_EQ(Real(dancer, "skeleton_animation_set", {"jump"}), 1);
    EXPECT_EQ(dancer->imageIndex, 0);
    EXPECT_EQ(Text(dancer, "skeleton_animation_get", {}), "jump");
    EXPECT_EQ(Instance_GetImageNumber(dancer), 64) << "jump lasts 2 s";
    EXPECT_EQ(Real(dancer, "skeleton_animation_get_duration", {"jump"}), 2);
    EXPECT_EQ(Real(dancer, "skeleton_animation_get_frames", {"jump"}), 120);
    driver.Step(8);
    EXPECT_EQ(Real(dancer, "skeleton_animation_mix", {"jump", "walk", 0.5}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_animation_set", {"walk"}), 1);
    EXPECT_EQ(dancer->imageIndex, 8) << "mixing from jump: the clock goes on";
    EXPECT_EQ(Real(dancer, "skeleton_animation_set_ext", {"jump", 2}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_animation_get_ext", {2}), "jump");
    driver.Step();
    EXPECT_EQ(Real(dancer, "skeleton_animation_clear", {2}), 0);
    EXPECT_EQ(Text(dancer, "skeleton_animation_get_ext", {2}), "");
    EXPECT_EQ(Text(dancer, "skeleton_animation_get_ext", {0}), "walk");
}

// Skins switch the torso's attachment; a bitmap sprite becomes an attachment of its own name; bone
// values written through a map move the bone at the next pose; slot colours set stay until an
// animation keys them; the bounds built-ins give the hitbox in y-down room coordinates.
TEST_F(SkeletonGameTest, SkinsAttachmentsBonesSlotsAndBoundsActOnTheRunningInstance) {
    CInstance* dancer = Make(kDancer, 200, 300);
    driver.Step(16);
    EXPECT_EQ(Text(dancer, "skeleton_skin_get", {0, 0}), "default");
    EXPECT_EQ(Real(dancer, "skeleton_skin_set", {"red", 0}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_skin_get", {0, 0}), "red");
    EXPECT_EQ(Text(dancer, "skeleton_attachment_get", {"torso", 0}), "torso-red");
    EXPECT_EQ(Real(dancer, "skeleton_skin_set", {"nope", 0}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_skin_get", {0, 0}), "red") << "an unknown skin keeps the skin";

    // spr_box (4 x 4, origin 0, 0) on the hand: at 0.5 s the IK mix of .5 has turned the arm (world
    // (100, 50) y-up, X axis (1.414, 1.414)) by 45 degrees, so the hand, 20 along it and keeping only
    // its rotation, is at (128.28, 78.28) y-up, (328.28, 221.72) y-down: a diamond of half-diagonal
    // 2.83 around it. The skin change put the arm's mesh back (the slots went to the setup pose): a
    // strip 10 wide along x + y = 550 y-down, under the hand's slot.
    EXPECT_EQ(Real(dancer, "skeleton_attachment_set", {"shade", kBoxSprite}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_attachment_get", {"shade", 0}), "spr_box");
    const int32_t list = DsList_CreateIndex();
    const struct {
        double x, y;
        std::vector<std::string> slots;
    } points[] = {{328.3, 221.7, {"shade", "arm"}}, {330.5, 221.7, {"shade", "arm"}},
                  {328.3, 219.2, {"shade", "arm"}}, {331.4, 221.7, {"arm"}}, {340, 210, {"arm"}},
                  {328.3, 230, {}}};
    for (const auto& p : points) {
        On(dancer, "skeleton_find_slot", {p.x, p.y, list});
        EXPECT_EQ(ListTexts(list), p.slots) << p.x << ", " << p.y;
    }
    EXPECT_EQ(Real(dancer, "skeleton_attachment_create", {"made", kBoxSprite, 0, 2, 2, 1, 1, 0}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_attachment_set", {"shade", "made"}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_attachment_get", {"shade", 0}), "made");
    EXPECT_EQ(Real(dancer, "skeleton_attachment_create", {"bad", kSkeletonSprite, 0, 0, 0, 1, 1, 0}), -1)
        << "only bitmap sprites make attachments";
    EXPECT_EQ(Real(dancer, "skeleton_attachment_set", {"shade", -1}), 1);
    EXPECT_EQ(Text(dancer, "skeleton_attachment_get", {"shade", 0}), "");

    // fin (root's child at (0, 40) y-up) is keyed by jump only, so walk leaves what a script wrote.
    const int32_t map = DsMap_CreateIndex();
    DsMapAdd_Real(map, "x", 7);
    DsMapAdd_Real(map, "angle", 30);
    EXPECT_EQ(Real(dancer, "skeleton_bone_state_set", {"fin", map}), 1);
    driver.Step();
    EXPECT_EQ(Real(dancer, "skeleton_bone_state_get", {"fin", map}), 1);
    EXPECT_EQ(MapValue(map, "worldX"), "207");
    EXPECT_EQ(MapValue(map, "worldY"), "260");
    EXPECT_EQ(MapValue(map, "angle"), "30");
    EXPECT_EQ(MapValue(map, "parent"), "root");
    EXPECT_EQ(Real(dancer, "skeleton_bone_data_get", {"arm", map}), 1);
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"length", "40"}, {"x", "50"}, {"y", "0"}, {"angle", "-90"}, {"xscale", "2"}, {"yscale", "1"},
             {"parent", "body"}})
        EXPECT_EQ(MapValue(map, key), value) << key;

    // hitbox is keyed by no animation; torso's colour is, and walk takes it back at the next pose.
    EXPECT_EQ(Real(dancer, "skeleton_slot_colour_get", {"hitbox"}), 4294967295.0);
    EXPECT_EQ(Real(dancer, "skeleton_slot_colour_set", {"hitbox", 0x00FF00, 0.25}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_slot_color_set", {"torso", 0x0000FF, 1}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_slot_color_get", {"torso"}), static_cast<double>(0xFF0000FFu));
    driver.Step();
    EXPECT_EQ(Real(dancer, "skeleton_slot_colour_get", {"hitbox"}), static_cast<double>(0xFF00FF00u));
    EXPECT_EQ(Real(dancer, "skeleton_slot_alpha_get", {"hitbox"}), 0.25);
    EXPECT_NE(Real(dancer, "skeleton_slot_colour_get", {"torso"}), static_cast<double>(0xFF0000FFu));

    EXPECT_EQ(Real(dancer, "skeleton_get_num_bounds", {}), 1);
    EXPECT_EQ(Items(On(dancer, "skeleton_get_minmax", {})), (std::vector<std::string>{"290", "250", "310", "300"}));
    EXPECT_EQ(Items(On(dancer, "skeleton_get_bounds", {0})),
              (std::vector<std::string>{"4", "hitbox", "310", "300", "310", "250", "290", "250", "290", "300"}));
    EXPECT_EQ(Items(On(dancer, "skeleton_get_bounds", {1})), (std::vector<std::string>{"0", ""}));
    EXPECT_EQ(dancer->bbox.left, 290);
    EXPECT_EQ(dancer->bbox.top, 250);
    EXPECT_EQ(dancer->bbox.right, 310);
    EXPECT_EQ(dancer->bbox.bottom, 300);
}

// ---- every built-in on the running skeleton ----------------------------------------------------------

// A value as a text: a number as Number writes it, a text in quotes, an array as [items].
std::string Show(const RValue* v) {
    if (RefDynamicArrayOfRValue* array = RValue_GetArray(v)) {
        std::string out = "[";
        for (int32_t i = 0; i < Array_GetLength(array); ++i) out += (i ? ", " : "") + Show(Array_GetItem(array, i));
        return out + "]";
    }
    if (v->Kind() == VALUE_STRING) return "\"" + std::string(RValue_GetCString(v)) + "\"";
    if (v->Kind() == VALUE_REAL) return Number(v->real);
    return "<kind " + std::to_string(v->Kind()) + ">";
}

// Each skeleton built-in called on the dancer at 0.5 s of walk, (200, 300), in the order of the rows
// (each row sees what the rows before it did): its result, and what it changed as the built-ins after
// it read it back.
TEST_F(SkeletonGameTest, EverySkeletonBuiltinGivesItsResultOnARealSkeleton) {
    CInstance* dancer = Make(kDancer, 200, 300);
    CInstance* other = Make(kDancer, 0, 0);
    driver.Step(16);
    const int32_t list = DsList_CreateIndex(), map = DsMap_CreateIndex(), writes = DsMap_CreateIndex();
    DsMapAdd_Real(writes, "x", 3);
    DsMapAdd_Real(writes, "yscale", 0.5);
    CSkeletonInstance* state = Skeleton_InstanceState(dancer);
    ASSERT_NE(state, nullptr);
    struct Value {
        Value(double d) : number(d) {}
        Value(int n) : number(n) {}
        Value(const char* t) : text(t) {}
        double number = 0;
        const char* text = nullptr;
    };
    const auto listed = [&] { return "[" + [&] {
        std::string out;
        for (const std::string& t : ListTexts(list)) out += (out.empty() ? "" : ", ") + t;
        return out;
    }() + "]"; };
    const auto slotMaps = [&] {
        std::string out;
        for (const std::string& id : ListTexts(list)) {
            const int32_t m = static_cast<int32_t>(std::stod(id));
            out += MapValue(m, "name") + ":" + MapValue(m, "bone") + ":" + MapValue(m, "attachment") + " ";
        }
        return out;
    };
    const auto text = [&](const char* name, std::initializer_list<Arg> args) { return Show(On(dancer, name, args).get()); };
    struct Row {
        const char* name;
        std::vector<Value> args;
        std::string result;
        std::function<std::string()> after = nullptr; // what the row changed, read back
        std::string changed = "";
    };
    const Row rows[] = {
        // animations
        {"skeleton_animation_get", {}, "\"walk\""},
        {"skeleton_animation_get_ext", {0}, "\"walk\""},
        {"skeleton_animation_get_ext", {3}, "\"\""},
        {"skeleton_animation_get_duration", {"walk"}, "1"},
        {"skeleton_animation_get_duration", {"nope"}, "0"},
        {"skeleton_animation_get_frames", {"jump"}, "120"},
        {"skeleton_animation_get_frames", {"nope"}, "0"},
        {"skeleton_animation_get_frame", {0}, "30"},
        {"skeleton_animation_set_frame", {0, 75}, "0", [&] { return text("skeleton_animation_get_frame", {0}); }, "15"},
        {"skeleton_animation_get_event_frames", {"walk", "step"}, "[30, 54]"},
        {"skeleton_animation_get_event_frames", {"jump", "step"}, "[0]"},
        {"skeleton_animation_get_event_frames", {"walk", "nope"}, "[-1]"},
        {"skeleton_animation_get_event_frames", {"nope", "step"}, "[-1]"},
        {"skeleton_animation_set_ext", {"jump", 1}, "1", [&] { return text("skeleton_animation_get_ext", {1}); }, "\"jump\""},
        {"skeleton_animation_clear", {1}, "0", [&] { return text("skeleton_animation_get_ext", {1}); }, "\"\""},
        {"skeleton_animation_set", {"nope"}, "1", [&] { return Number(dancer->imageIndex) + " " + text("skeleton_animation_get", {}); },
         "0 \"walk\""},
        {"skeleton_animation_mix", {"walk", "jump", 0.25}, "1"},
        {"skeleton_animation_mix", {"walk", "nope", 1}, "1"},
        {"skeleton_animation_set", {"jump"}, "1", [&] { return text("skeleton_animation_get", {}); }, "\"jump\""},
        {"skeleton_animation_set", {"walk"}, "1", [&] { return text("skeleton_animation_get", {}); }, "\"walk\""},
        // skins and attachments
        {"skeleton_skin_get", {0, 0}, "\"default\""},
        {"skeleton_skin_set", {"red", 0}, "1", [&] { return text("skeleton_attachment_get", {"torso", 0}); }, "\"torso-red\""},
        {"skeleton_skin_get", {0, 0}, "\"red\""},
        {"skeleton_skin_set", {"nope", 0}, "1", [&] { return text("skeleton_skin_get", {0, 0}); }, "\"red\""},
        {"skeleton_attachment_get", {"nope", 0}, "\"\""},
        {"skeleton_attachment_set", {"shade", "gem"}, "1", [&] { return text("skeleton_attachment_get", {"shade", 0}); }, "\"gem\""},
        {"skeleton_attachment_set", {"shade", "nope"}, "1", [&] { return text("skeleton_attachment_get", {"shade", 0}); }, "\"gem\""},
        {"skeleton_attachment_set", {"shade", kBoxSprite}, "1", [&] { return text("skeleton_attachment_get", {"shade", 0}); },
         "\"spr_box\""},
        {"skeleton_attachment_set", {"shade", -1}, "1", [&] { return text("skeleton_attachment_get", {"shade", 0}); }, "\"\""},
        {"skeleton_attachment_create", {"made", kBoxSprite, 0, 2, 2, 1, 1, 0}, "1"},
        {"skeleton_attachment_create", {"neg", kBoxSprite, -1, 2, 2, 1, 1, 0}, "-1"},
        {"skeleton_attachment_create", {"none", 99, 0, 2, 2, 1, 1, 0}, "-1"},
        {"skeleton_attachment_create", {"bad", kSkeletonSprite, 0, 2, 2, 1, 1, 0}, "-1"},
        {"skeleton_attachment_create_colour", {"tint", kBoxSprite, 0, 2, 2, 1, 1, 0, 0x0000FF, 0.5}, "1",
         [&] {
             text("skeleton_attachment_set", {"shade", "tint"});
             SkeletonRig& rig = *state->Rig();
             const SkeletonColour c = rig.SlotAttachmentColour(rig.FindSlot("shade"));
             return Number(c.r) + " " + Number(c.g) + " " + Number(c.b) + " " + Number(c.a);
         },
         "1 0 0 0.5"},
        {"skeleton_attachment_create_color", {"tint2", kBoxSprite, 0, 2, 2, 1, 1, 0, 0x00FF00, 1}, "1",
         [&] {
             text("skeleton_attachment_set", {"shade", "tint2"});
             return text("skeleton_attachment_get", {"shade", 0});
         },
         "\"tint2\""},
        // bones
        {"skeleton_bone_data_get", {"arm", map}, "1",
         [&] { return MapValue(map, "length") + " " + MapValue(map, "angle") + " " + MapValue(map, "parent"); }, "40 -90 body"},
        {"skeleton_bone_data_get", {"root", map}, "1", [&] { return MapValue(map, "parent"); }, ""},
        {"skeleton_bone_data_get", {"nope", map}, "0"},
        {"skeleton_bone_data_get", {"arm", 9999}, "0"},
        {"skeleton_bone_data_set", {"badge", writes}, "1",
         [&] {
             On(other, "skeleton_bone_data_get", {"badge", map});
             return MapValue(map, "x") + " " + MapValue(map, "y") + " " + MapValue(map, "yscale");
         },
         "3 10 0.5"},
        {"skeleton_bone_state_get", {"tail", map}, "1",
         [&] { return MapValue(map, "worldX") + " " + MapValue(map, "worldY") + " " + MapValue(map, "worldAngleX"); },
         "205 310 -45"},
        {"skeleton_bone_state_get", {"root", map}, "1", [&] { return MapValue(map, "parent"); }, "<none>"},
        {"skeleton_bone_state_set", {"fin", writes}, "1",
         [&] {
             On(dancer, "skeleton_bone_state_get", {"fin", map});
             return MapValue(map, "x") + " " + MapValue(map, "y") + " " + MapValue(map, "yscale");
         },
         "3 40 0.5"},
        {"skeleton_bone_state_set", {"fin", 9999}, "0"},
        // slots
        {"skeleton_slot_colour_get", {"hitbox"}, "4294967295"},
        {"skeleton_slot_colour_set", {"hitbox", 0x00FF00, 0.25}, "1",
         [&] { return text("skeleton_slot_colour_get", {"hitbox"}) + " " + text("skeleton_slot_alpha_get", {"hitbox"}); },
         Number(0xFF00FF00u) + " 0.25"},
        {"skeleton_slot_color_set", {"hitbox", 0x804020, 2}, "1",
         [&] { return text("skeleton_slot_color_get", {"hitbox"}) + " " + text("skeleton_slot_alpha_get", {"hitbox"}); },
         Number(0xFF804020u) + " 1"},
        {"skeleton_slot_colour_get", {"nope"}, "4294967295"},
        {"skeleton_slot_alpha_get", {"nope"}, "1"},
        {"skeleton_slot_data_instance", {list}, "1", slotMaps,
         "torso:body:torso-red clip:root:clip arm:arm:armmesh shade:hand:tint2 hitbox:body:hitbox track:root:track "},
        {"skeleton_collision_draw_set", {1}, "1", [&] { return Number(state->drawBounds); }, "1"},
        // bounds
        {"skeleton_get_num_bounds", {}, "1"},
        {"skeleton_get_minmax", {}, "[290, 250, 310, 300]"},
        {"skeleton_get_bounds", {0}, "[4, \"hitbox\", 310, 300, 310, 250, 290, 250, 290, 300]"},
        {"skeleton_get_bounds", {1}, "[0, \"\"]"},
        {"skeleton_find_slot", {300, 295, list}, "<kind 5>", listed, "[hitbox, torso]"},
        // the sprite's lists
        {"skeleton_animation_list", {kSkeletonSprite, list}, "-1", listed, "[hitbox, torso, walk, jump]"},
        {"skeleton_skin_list", {kSkeletonSprite, list}, "-1"},
        {"skeleton_bone_list", {kSkeletonSprite, list}, "-1"},
        {"skeleton_slot_list", {kSkeletonSprite, list}, "-1",
         [&] { return std::to_string(ListTexts(list).size()); }, "23"},
        {"skeleton_slot_data", {kSkeletonSprite, list}, "1",
         [&] {
             DsList_ClearByIndex(list);
             On(nullptr, "skeleton_slot_data", {kSkeletonSprite, list});
             return slotMaps();
         },
         "torso:body:torso clip:root:clip arm:arm:armmesh shade:hand:(none) hitbox:body:hitbox track:root:track "},
        // drawing: self's own state is used for its own sprite
        {"draw_skeleton", {kSkeletonSprite, "jump", "", 3, 10, 10, 1, 1, 0, 0xFFFFFF, 1}, "-1",
         [&] { return text("skeleton_animation_get", {}) + " " + text("skeleton_skin_get", {0, 0}); },
         "\"jump\" \"red\""},
        {"draw_skeleton_time", {kSkeletonSprite, "walk", "red", 0.5, 10, 10, 1, 1, 0, 0xFFFFFF, 1}, "-1",
         [&] { return text("skeleton_animation_get", {}); }, "\"jump\""},
        {"draw_skeleton_instance", {static_cast<double>(other->id), "walk", "", 3, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "-1"},
        {"draw_skeleton_instance", {-4, "walk", "", 3, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "-1"},
        {"draw_skeleton_collision", {kSkeletonSprite, "walk", 3, 0, 0, 1, 1, 0, 0xFFFFFF}, "-1"},
    };
    for (const Row& row : rows) {
        std::vector<Owned> owned;
        for (const Value& v : row.args) owned.push_back(v.text ? valuetext::Str(v.text) : valuetext::Real(v.number));
        std::vector<const RValue*> values;
        for (const Owned& o : owned) values.push_back(o.get());
        std::string args;
        for (const Value& v : row.args) args += (args.empty() ? "" : ", ") + (v.text ? "\"" + std::string(v.text) + "\"" : Number(v.number));
        const std::string call = std::string(row.name) + "(" + args + ")";
        Owned r = builtincall::CallValuesOn(dancer, dancer, row.name, values);
        EXPECT_EQ(Show(r.get()), row.result) << call;
        if (row.after) {
            EXPECT_EQ(row.after(), row.changed) << "after " << call;
        }
    }
}

// instance_copy gives the copy a copy of the source's skeleton state (its animation and the place in it,
// its skin, slot attachments and draw-bounds flag, posed where and as the source was, mirrored here),
// not a state of its own on the first animation and the default skin.
TEST_F(SkeletonGameTest, ACopiedInstanceTakesACopyOfTheSkeletonState) {
    CInstance* dancer = Make(kDancer, 200, 300);
    Instance_SetImageXScale(dancer, -1);
    driver.Step(4);
    EXPECT_EQ(Real(dancer, "skeleton_animation_set", {"jump"}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_skin_set", {"red", 0}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_attachment_set", {"shade", "gem"}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_collision_draw_set", {1}), 1);
    driver.Step(10);
    ASSERT_EQ(dancer->imageIndex, 10);
    const double id = Real(dancer, "instance_copy", {0});
    auto* copy = dynamic_cast<CInstance*>(CInstance_Find(static_cast<int32_t>(id)));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, dancer);
    CSkeletonInstance* state = Skeleton_InstanceState(copy);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state, Skeleton_InstanceState(dancer)) << "a state of its own";
    EXPECT_TRUE(state->drawBounds);
    EXPECT_EQ(state->lastFrame, 10);
    EXPECT_EQ(Text(copy, "skeleton_animation_get", {}), "jump");
    EXPECT_EQ(Text(copy, "skeleton_skin_get", {0, 0}), "red");
    EXPECT_EQ(Text(copy, "skeleton_attachment_get", {"torso", 0}), "torso-red");
    EXPECT_EQ(Text(copy, "skeleton_attachment_get", {"shade", 0}), "gem");
    EXPECT_EQ(Real(copy, "skeleton_animation_get_frame", {0}), Real(dancer, "skeleton_animation_get_frame", {0}));
    // fin is keyed by jump only: the copy holds it where the source does.
    const int32_t mine = DsMap_CreateIndex(), theirs = DsMap_CreateIndex();
    EXPECT_EQ(Real(dancer, "skeleton_bone_state_get", {"fin", mine}), 1);
    EXPECT_EQ(Real(copy, "skeleton_bone_state_get", {"fin", theirs}), 1);
    for (const char* key : {"worldX", "worldY", "angle", "x", "y"})
        EXPECT_EQ(MapValue(theirs, key), MapValue(mine, key)) << key;
    // Both play on from there, each on its own state.
    driver.Step(2);
    EXPECT_EQ(Text(copy, "skeleton_animation_get", {}), "jump");
    EXPECT_EQ(Real(copy, "skeleton_animation_get_frame", {0}), Real(dancer, "skeleton_animation_get_frame", {0}));
}

// When the track-0 animation's length changes (walk, 32 frames, to jump, 64, mixing so that the image
// index goes on), the first read of image_index puts it at the same place in the new animation (10
// becomes 20), and the frame the state was last posed at moves alike: the next step plays one frame of
// jump, not the ten between 10 and 20 as well.
TEST_F(SkeletonGameTest, ANewAnimationLengthRescalesTheImageIndexAndTheLastPosedFrame) {
    CInstance* dancer = Make(kDancer, 200, 300);
    EXPECT_EQ(Instance_GetImageIndex(dancer), 0) << "the first read keeps walk's length";
    driver.Step(10);
    ASSERT_EQ(dancer->imageIndex, 10);
    EXPECT_EQ(Real(dancer, "skeleton_animation_mix", {"walk", "jump", 0.5}), 1);
    EXPECT_EQ(Real(dancer, "skeleton_animation_set", {"jump"}), 1);
    ASSERT_EQ(dancer->imageIndex, 10) << "mixing: the clock goes on";
    CSkeletonInstance* state = Skeleton_InstanceState(dancer);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->lastFrame, 10);
    EXPECT_EQ(Instance_GetImageIndex(dancer), 20);
    EXPECT_EQ(state->lastFrame, 20);
    EXPECT_EQ(Instance_GetImageIndex(dancer), 20) << "read again, nothing moves";
    EXPECT_EQ(state->lastFrame, 20);
    EXPECT_EQ(Real(dancer, "skeleton_animation_get_frame", {0}), 0) << "jump has just started";
    driver.Step();
    ASSERT_EQ(dancer->imageIndex, 21);
    EXPECT_NEAR(Real(dancer, "skeleton_animation_get_frame", {0}), 60 / 32.0, 1e-3)
        << "one image of jump: 2 s / 64 at the game's 60 steps a second";
}

// Turned 45 degrees at (0, 100) the hitbox's corners are (77.8, 177.8) (113.1, 142.4) (99.0, 128.3)
// (63.6, 163.6): the instance's box is 64..113 x 128..178, and its top left corner lies outside the
// polygon. A box inside the polygon meets the dancer; one in the box's corner does not, though the two
// boxes overlap; one beyond the box does not either. The collision tree finds the meetings.
TEST_F(SkeletonGameTest, InstancesCollideThroughTheBoundingBoxAttachmentsOnly) {
    CInstance* dancer = Make(kDancer, 0, 100);
    Instance_SetImageAngle(dancer, 45);
    dancer->imageSpeed = 0;
    CInstance* inside = Make(kBox, 86, 151);
    CInstance* corner = Make(kBox, 64, 128);
    CInstance* beyond = Make(kBox, 120, 100);
    driver.Step(2);
    EXPECT_EQ(dancer->bbox.left, 64);
    EXPECT_EQ(dancer->bbox.top, 128);
    EXPECT_EQ(dancer->bbox.right, 113);
    EXPECT_EQ(dancer->bbox.bottom, 178);
    const std::string meets = "collision with " + std::to_string(inside->id);
    EXPECT_EQ(g_events, (std::vector<std::string>{meets, meets}));
    EXPECT_TRUE(Instance_CollideInstance(dancer, inside, true, true));
    EXPECT_FALSE(Instance_CollideInstance(dancer, corner, true, true));
    EXPECT_FALSE(Instance_CollideInstance(dancer, beyond, true, true));
    // Moved onto the corner box, the polygon meets it.
    Instance_SetPosition(inside, 300, 151);
    Instance_SetPosition(corner, 80, 150);
    g_events.clear();
    driver.Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"collision with " + std::to_string(corner->id)}));
}

// ---- texture groups ------------------------------------------------------------------------------------

// The texture groups of a game whose data lists a skeleton sprite with two atlas pages among its
// groups' skeleton sprites: a group's textures are the texture ids of the texture pages it lists, then
// the textures of the atlas pages of each skeleton sprite it lists that has skeleton data.
TEST(SkeletonTextureGroupTest, AGroupsTexturesTakeTheAtlasPagesOfItsSkeletonSprites) {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    for (int i = 0; i < 4; ++i) buildersprites::AddSprite(g, "spr_page" + std::to_string(i), 4, 4, 0, 0);
    SkeletonPayloadDef skeleton;
    skeleton.json = skeltest::kSkeleton4;
    skeleton.atlas = std::string(skeltest::kAtlas) + "\nspare.png\nsize: 16, 16\nspare\n  bounds: 0, 0, 4, 4\n";
    skeleton.pages = {{64, 64, buildersprites::RawImage(64, 64)}, {16, 16, buildersprites::RawImage(16, 16)}};
    const int32_t dancer = buildersprites::AddSkeletonSprite(g, "spr_dancer", skeleton);
    g.textureGroups = {
        {"World", {0, 3}, {}, {dancer}, {}, {}},
        {"Plain", {1}, {0}, {0, 99}, {}, {}}, // a bitmap sprite and a missing one add no pages
        {"Atlas", {}, {}, {dancer}, {}, {}},
    };
    RoomDef room;
    room.name = "rm_stage";
    g.rooms = {room};
    GameDataContents nameless = g;
    nameless.textureGroups.push_back({});
    EXPECT_EQ(CheckGameData(nameless), "texture group 3: it has no name\n");
    ASSERT_EQ(CheckGameData(g), "");
    std::string error;
    ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(WriteGameData(g), &error)) << error;
    const CSkeletonSprite* data = Skeleton_SpriteData(Sprite_Data(dancer));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetAtlasPageCount(), 2);
    const int32_t atlas0 = data->GetAtlasPageTexture(0), atlas1 = data->GetAtlasPageTexture(1);
    EXPECT_GE(atlas0, 0);
    EXPECT_GE(atlas1, 0);
    EXPECT_NE(atlas0, atlas1);
    ASSERT_EQ(Texture_GetCount(), 4);
    const struct {
        const char* group;
        std::vector<int32_t> pages;
    } rows[] = {
        {"World", {Texture_GetId(0), Texture_GetId(3), atlas0, atlas1}},
        {"Plain", {Texture_GetId(1)}},
        {"Atlas", {atlas0, atlas1}},
    };
    for (const auto& row : rows) {
        const TextureGroup* group = TextureGroup_Find(row.group);
        ASSERT_NE(group, nullptr) << row.group;
        EXPECT_EQ(group->pages, row.pages) << row.group;
    }
    EXPECT_EQ(TextureGroup_Find("World")->skeletonCount, 1);
    testsupport::EndHandlerGame();
}

} // namespace
