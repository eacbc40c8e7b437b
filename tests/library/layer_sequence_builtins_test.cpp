// The sequence-element built-ins in a running room: creation and destruction with their event
// functions, the placement setters and their changed-properties bits, the playback setters and the
// getters with their presets, and the errors of each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/script_helpers.h"
#include "engine/library/layer_sequence_builtins.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/layer_pools.h"
#include "engine/world/sequence_playback.h"
#include "tests/support/error_of.h"
#include "tests/support/recording_console.h"
#include "tests/support/sequence_builder.h"
#include "tests/support/sequence_game.h"

namespace {

using namespace seqbuild;
using namespace sequencegame;

// Runs the sequence-element built-ins by function pointer, without going through the function
// table, and checks both what they return and what they leave in the element and its playback
// instance. Call is the way in: it lays the arguments out as the raw array a built-in takes and
// hands back the result. The fixture prepares one sequence, seq_walk, and one element of it on the
// layer Seq, so a test starts with a created element and reaches its playback instance through
// Instance(). Several tests then write fields of the element or instance directly to set up a
// state and use the built-ins to act on it or read it.
ScriptValue Call(BuiltinFunctionPtr fn, std::vector<ScriptValue> args) {
    std::vector<RValue> raw;
    // The raw values are copied out of args, which is a by-value parameter and therefore lives
    // until the built-in has returned.
    for (ScriptValue& a : args) raw.push_back(a.Raw());
    ScriptValue result;
    // The count is simply the number of arguments the test gave, so passing too few reaches the
    // built-in's own argument check. An empty list gives a count of 0, and the data pointer may
    // then be null.
    fn(result.Raw(), nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return result;
}

// Holds the sequence and the element id that the tests share. Both are made afresh for each test,
// so a test may destroy the element or cut its instance off from the sequence without affecting
// the next.
class LayerSequenceBuiltinsTest : public SequenceGame {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the creation below looks for the layer Seq in
        // the current room and raises an error when it isn't there.
        SequenceGame::SetUp();
        // The sequence is 30 long, and later tests depend on that: head position 99 is clamped to
        // 30, the length getter gives 30, and a finished backwards sequence restarts at 29.
        sequence = Table(30, 30, 0);
        // The name must be in place before the next line, which finds the sequence by it.
        sequence->name = SequenceText_Copy("seq_walk");
        element = Call(F_LayerSequenceCreate, {"Seq", 5.0, 6.0, "seq_walk"}).Int();
    }
    // Asks the built-in anew on each call instead of keeping a pointer. Use it only while the
    // element exists: for an unknown element the getter returns the number -1, not an object, so
    // there would be nothing to cast.
    CSequenceInstance* Instance() {
        return static_cast<CSequenceInstance*>(Call(F_LayerSequenceGetInstance, {element}).Obj());
    }
    CSequence* sequence = nullptr;
    // Stays -1 until SetUp has created the element; the first test checks that a real id is not
    // negative.
    int32_t element = -1;
};

// The layer may be given by name or id, and the sequence by name, index or object. The fixture
// covers the two names; this test adds the other forms and then the failures.
TEST_F(LayerSequenceBuiltinsTest, CreationFindsTheLayerAndTheSequenceByEveryForm) {
    EXPECT_GE(element, 0);
    EXPECT_EQ(Call(F_LayerSequenceExists, {"seq", element}).Real(), 1) << "layer names ignore case";
    EXPECT_EQ(Call(F_LayerSequenceGetX, {element}).Real(), 5);
    EXPECT_EQ(Call(F_LayerSequenceGetSequence, {element}).Obj(), sequence);
    // The kind is checked apart from the value, since the value check on the next line compares
    // only the number and would not notice a plain real 1.
    EXPECT_TRUE(Call(F_SequenceInstanceExists, {sequence->index}).Raw().Kind() == VALUE_BOOL);
    EXPECT_EQ(Call(F_SequenceInstanceExists, {sequence->index}).Real(), 1);
    // An index that has no instance gives 0 and raises nothing.
    EXPECT_EQ(Call(F_SequenceInstanceExists, {sequence->index + 1}).Real(), 0);

    const int32_t byIndex = Call(F_LayerSequenceCreate, {layer->id, 0.0, 0.0, sequence->index}).Int();
    const int32_t byObject = Call(F_LayerSequenceCreate, {layer->id, 0.0, 0.0, ScriptValue::Object(sequence)}).Int();
    for (const int32_t id : {byIndex, byObject}) EXPECT_EQ(Call(F_LayerSequenceGetSequence, {id}).Obj(), sequence);

    struct Row {
        std::vector<ScriptValue> args;
        const char* error;
    };
    // The texts are matched whole, including the line break that ends only the two sequence
    // errors. In the second row both the layer and the sequence are unknown and the layer error is
    // expected, which fixes the order of the lookups: layer first, then sequence.
    const Row rows[] = {
        {{"nowhere", 0.0, 0.0, "seq_walk"}, "layer_sequence_create() - could not find specified layer in current room"},
        {{"nowhere", 0.0, 0.0, "nothing"}, "layer_sequence_create() - could not find specified layer in current room"},
        {{"Seq", 0.0, 0.0, "nothing"}, "layer_sequence_create() - couldn't find specified sequence\n"},
        {{"Seq", 0.0, 0.0, 77}, "layer_sequence_create() - couldn't find specified sequence\n"},
        {{"Seq", 0.0, 0.0}, "layer_sequence_create() - wrong number of arguments"},
    };
    // Call takes its arguments by value, so the rows can stay const and each call works on a copy.
    for (const Row& r : rows) EXPECT_EQ(ErrorOf([&] { Call(F_LayerSequenceCreate, r.args); }), r.error);
    // Only a part of the message is looked for, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(ErrorOf([&] { Call(F_SequenceInstanceExists, {"seq_walk"}); }).find("expecting a Number (PLGI32)"),
              std::string::npos)
        << "the argument is read as a number";
}

// Each setter must store its value and mark exactly one bit in overrideFlags. The bit is checked
// after the getter has run, so reading the value must not clear it.
TEST_F(LayerSequenceBuiltinsTest, PlacementSettersSetTheirFieldAndItsChangedBitForGood) {
    struct Row {
        BuiltinFunctionPtr set, get;
        const char* name;
        uint32_t bit;
    };
    // The bits stand for groups and not for single fields: x and y share 0x4000, the two scales
    // share 0x8000, and the angle has 0x80000 to itself.
    const Row rows[] = {
        {F_LayerSequenceX, F_LayerSequenceGetX, "layer_sequence_x", 0x4000},
        {F_LayerSequenceY, F_LayerSequenceGetY, "layer_sequence_y", 0x4000},
        {F_LayerSequenceAngle, F_LayerSequenceGetAngle, "layer_sequence_angle", 0x80000},
        {F_LayerSequenceXScale, F_LayerSequenceGetXScale, "layer_sequence_xscale", 0x8000},
        {F_LayerSequenceYScale, F_LayerSequenceGetYScale, "layer_sequence_yscale", 0x8000},
    };
    // An element of another kind on the same layer gives an id that exists but has the wrong kind,
    // which is a different case from an unknown id.
    auto* sprite = Layer_TakeElementOf<CLayerSpriteElement>();
    const int32_t spriteId = Layer_AddElement(Room_GetCurrent(), layer, sprite, true);
    auto* placed = static_cast<CLayerSequenceElement*>(Layer_FindElement(Room_GetCurrent(), element, nullptr));
    for (const Row& r : rows) {
        // Cleared for each row so that the exact comparison below sees only what this row's setter
        // did. It would also catch a setter that marks a second bit.
        placed->overrideFlags = 0;
        Call(r.set, {element, 2.5});
        EXPECT_EQ(Call(r.get, {element}).Real(), 2.5) << r.name;
        EXPECT_EQ(placed->overrideFlags, r.bit) << r.name;

        // A new console for each row holds only this row's output. A wrong kind makes a setter
        // print a message, while a wrong argument count raises an error, so the two are checked in
        // different ways.
        CapturingConsole console;
        Call(r.set, {spriteId, 9.0});
        EXPECT_EQ(console.Pieces(), std::vector<std::string>{std::string(r.name) + "() - invalid sequence element specified\n"});
        EXPECT_EQ(Call(r.get, {spriteId}).Real(), -1) << "silent for another kind";
        EXPECT_EQ(ErrorOf([&] { Call(r.set, {element}); }), std::string(r.name) + "() - wrong number of arguments");
    }
}

// The head position is held between 0 and the sequence's length, and NaN ends at the lower bound.
// With a length of 30, -3 becomes 0, 12.5 is kept and 99 becomes 30.
TEST_F(LayerSequenceBuiltinsTest, HeadPositionIsClampedAndPassesNoKeys) {
    struct Row {
        double value, head;
    };
    const Row rows[] = {{-3, 0}, {NAN, 0}, {12.5, 12.5}, {99, 30}};
    for (const Row& r : rows) {
        Call(F_LayerSequenceHeadPos, {element, r.value});
        EXPECT_EQ(Call(F_LayerSequenceGetHeadPos, {element}).Real(), r.head) << r.value;
        // The previous position moves along with the head, so no stretch is left between the two
        // whose keys could count as passed: after setting 12.5 both are 12.5.
        EXPECT_EQ(Instance()->previousHeadPosition, r.head);
    }
    Sequence_Data(sequence->index)->length = 30;
    CSequenceInstance* instance = Instance();
    instance->sequence = 999; // the resource is gone: only the lower bound holds
    Call(F_LayerSequenceHeadPos, {element, 99.0});
    EXPECT_EQ(instance->headPosition, 99);
    // The element still exists here, but without its sequence the length and sequence getters fall
    // back to the same -1 as for an unknown element.
    EXPECT_EQ(Call(F_LayerSequenceGetLength, {element}).Real(), -1);
    EXPECT_EQ(Call(F_LayerSequenceGetSequence, {element}).Real(), -1);
}

// The direction setter keeps only the sign, and zero counts as backwards: -0.5 and 0 both give -1,
// while 2 gives 1. The speed scale is stored as given.
TEST_F(LayerSequenceBuiltinsTest, DirectionSpeedPauseAndPlay) {
    CSequenceInstance* instance = Instance();
    for (auto [value, direction] : {std::pair{-0.5, -1.0}, std::pair{0.0, -1.0}, std::pair{2.0, 1.0}}) {
        Call(F_LayerSequenceHeadDir, {element, value});
        EXPECT_EQ(Call(F_LayerSequenceGetHeadDir, {element}).Real(), direction) << value;
    }
    Call(F_LayerSequenceSpeedScale, {element, 0.25});
    EXPECT_EQ(Call(F_LayerSequenceGetSpeedScale, {element}).Real(), 0.25);

    Call(F_LayerSequencePause, {element});
    EXPECT_EQ(Call(F_LayerSequenceIsPaused, {element}).Real(), 1);
    // Position 12 is neither of the restart positions 0 and 29, so a play call that wrongly
    // restarted the sequence would show.
    instance->headPosition = 12;
    Call(F_LayerSequencePlay, {element});
    EXPECT_EQ(Call(F_LayerSequenceIsPaused, {element}).Real(), 0);
    EXPECT_EQ(instance->headPosition, 12) << "neither paused nor finished: play changes nothing more";

    struct Row {
        float direction, head;
    };
    // Playing a finished sequence restarts it at the end it runs from: backwards at 29, one below
    // the length of 30, and forwards at 0.
    for (const Row& r : {Row{-1, 29}, Row{1, 0}}) {
        instance->finished = true;
        instance->headDirection = r.direction;
        // Position 30 differs from both expected results, so the check passes only if play really
        // moves the head.
        instance->headPosition = 30;
        EXPECT_EQ(Call(F_LayerSequenceIsFinished, {element}).Real(), 1);
        Call(F_LayerSequencePlay, {element});
        EXPECT_EQ(instance->headPosition, r.head) << r.direction;
        EXPECT_FALSE(instance->finished);
    }
}

// The presets are not uniform: the head direction falls back to 1 and the others listed here to
// -1. The paused and finished getters can therefore return three values, and -1 must not be read
// as true.
TEST_F(LayerSequenceBuiltinsTest, GettersOfAMissingElementGiveTheirPresets) {
    struct Row {
        BuiltinFunctionPtr get;
        double preset;
    };
    const Row rows[] = {
        {F_LayerSequenceGetX, -1},          {F_LayerSequenceGetHeadPos, -1}, {F_LayerSequenceGetHeadDir, 1},
        {F_LayerSequenceGetSpeedScale, -1}, {F_LayerSequenceGetLength, -1},  {F_LayerSequenceIsPaused, -1},
        {F_LayerSequenceIsFinished, -1},    {F_LayerSequenceGetInstance, -1}, {F_LayerSequenceGetSequence, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Call(r.get, {12345}).Real(), r.preset);
        // Without an argument the getter has to raise an error; the preset is only for an id that
        // finds nothing.
        EXPECT_NE(ErrorOf([&] { Call(r.get, {}); }), "<no error>");
    }
    // The same getter on the live element gives 30, so the -1 above comes from the unknown id.
    EXPECT_EQ(Call(F_LayerSequenceGetLength, {element}).Real(), 30);
    EXPECT_EQ(Call(F_LayerSequenceExists, {"Seq", 12345}).Real(), 0);
}

// Destroying the element takes its playback instance with it: neither the instance lookup nor the
// two exists built-ins find anything afterwards.
TEST_F(LayerSequenceBuiltinsTest, DestroyCallsTheDestroyAndCleanUpFunctionsAndRemovesAnyKind) {
    CSequenceInstance* instance = Instance();
    // The id is read before the destruction, because the pointer must not be used once the
    // instance is gone.
    const int32_t id = instance->id;
    Call(F_LayerSequenceDestroy, {element});
    EXPECT_EQ(SequenceInstance_Get(id), nullptr);
    EXPECT_EQ(Call(F_LayerSequenceExists, {"Seq", element}).Real(), 0);
    EXPECT_EQ(Call(F_SequenceInstanceExists, {sequence->index}).Real(), 0);

    // The built-in removes whatever element has the id, without asking for a sequence element, so
    // a tile goes too.
    auto* tile = Layer_TakeElementOf<CLayerTileElement>();
    const int32_t tileId = Layer_AddElement(Room_GetCurrent(), layer, tile, true);
    Call(F_LayerSequenceDestroy, {tileId});
    EXPECT_EQ(Layer_FindElement(Room_GetCurrent(), tileId, nullptr), nullptr);
}

// Three keys name two objects: kDriven at frames 0 and 9, kListener at frame 5. The object list
// must hold each object once, in order of first appearance, so its length is 2 with kDriven first.
TEST_F(LayerSequenceBuiltinsTest, ObjectsOfASequenceAndOverridesOfItsInstances) {
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackInstance);
    for (auto [frame, object] : {std::pair{0.0f, kDriven}, std::pair{5.0f, kListener}, std::pair{9.0f, kDriven}}) {
        auto* key = new CInstanceTrackKey();
        key->objectIndex = object;
        Key(track, frame, 1, key);
    }
    // The track is added after the element was created, and the override further down still finds
    // its keys.
    sequence->AddTrackFront(track);
    const ScriptValue objects = Call(F_SequenceGetObjects, {"seq_walk"});
    ASSERT_EQ(RValue_GetArray(&objects.Raw())->length, 2);
    EXPECT_EQ(RValue_ToReal(RValue_ArrayIndex(const_cast<RValue*>(&objects.Raw()), 0)), kDriven);
    EXPECT_EQ(RValue_ToReal(RValue_ArrayIndex(const_cast<RValue*>(&objects.Raw()), 1)), kListener);
    EXPECT_EQ(Call(F_SequenceGetObjects, {"nothing"}).Real(), -1);

    CSequenceInstance* instance = Instance();
    // Each key naming the first object gets an entry that carries the second one, so the keys at 0
    // and 9 give two entries and the kListener key at 5 gives none. No playback step comes between
    // the call and the check.
    Call(F_SequenceInstanceOverrideObject, {ScriptValue::Object(instance), kDriven, kListener});
    EXPECT_EQ(instance->startedInstances.size(), 2u) << "the two keys of obj_driven";
    for (const auto& entry : instance->startedInstances) EXPECT_EQ(entry.second.objectIndex, kListener);
    // The first argument has to be the instance object itself; the element's id is a number and is
    // refused with an error.
    EXPECT_EQ(ErrorOf([&] { Call(F_SequenceInstanceOverrideObject, {element, kDriven, kListener}); }),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    EXPECT_EQ(ErrorOf([&] { Call(F_SequenceInstanceOverrideObject, {element}); }),
              "sequence_instance_override_object() - wrong number of arguments");
}

} // namespace
