// The layer built-ins called through the built-in table on a running room: layers found by name (any
// letter case) or id, their settings, creation and destruction, elements, instances on layers,
// activation by layer, the target room and the forced drawing depth.
#include "engine/library/layer_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/world/instance_commands.h"
#include "engine/world/layer.h"
#include "engine/world/layer_draw_depth.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::RealsOf;

// An argument of a table row: a number or a text.
struct Val {
    Val(double n) : number(n) {}
    // The separate int overload is needed for a literal 0 in a row: with just double and const
    // char* to choose from, 0 converts equally well to a number and to a null pointer, and the
    // call would be ambiguous.
    Val(int n) : number(n) {}
    Val(const char* t) : text(t), isText(true) {}
    Val(std::string t) : text(std::move(t)), isText(true) {}
    std::string text;
    double number = 0;
    bool isText = false;
};

// Values are built in one loop and their addresses taken in a second, because a growing vector
// moves its elements and would leave earlier pointers dangling. The owners stay in scope until the
// call has returned.
builtincall::Owned CallRow(const char* name, const std::vector<Val>& args) {
    std::vector<builtincall::Owned> owned;
    for (const Val& v : args) owned.push_back(v.isText ? valuetext::Str(v.text.c_str()) : valuetext::Real(v.number));
    std::vector<const RValue*> values;
    for (const builtincall::Owned& o : owned) values.push_back(o.get());
    return builtincall::CallValues(name, values);
}

// Writes the id as the layer names do: lower-case hexadecimal without prefix or padding, so 26
// becomes "1a". Eight digits and the terminator are the most a 32-bit id needs, and a negative id
// is written as its unsigned bits.
std::string Hex(int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
    return text;
}

// Two rooms, the first running; objects: a parent, its child and an unrelated object.
class LayerBuiltinsTest : public ::testing::Test {
protected:
    // The order matters: the version mode is saved before it is changed, the object table is set
    // up before objects are added, and the rooms have data and an order before the first one
    // starts.
    void SetUp() override {
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(true);
        Code_Function_FreeAll();
        Layer_RegisterFunctions();
        World_Clear();
        Object_Init();
        parent = AddObject(-1);
        // The parent is added first because its index is needed here. Tests rely on this link when
        // they look for an instance by an ancestor of its object.
        child = AddObject(parent);
        unrelated = AddObject(-1);
        Room_InitGlobals();
        Room_SetData(0, new CRoom);
        Room_SetData(1, new CRoom);
        Room_SetOrder({0, 1});
        // Room 0 becomes the running room. Room 1 remains mere data, which is what the target-room
        // test needs to tell the two cases apart.
        Room_Start(0, false);
        ASSERT_NE(Room_GetCurrent(), nullptr);
        // The target room and the forced depth are global and outlive a test, so both are reset
        // here and again in TearDown. With -1 the built-ins work on the running room.
        Layer_SetTargetRoomIndex(-1);
        Draw_ResetDepthState();
    }
    void TearDown() override {
        Layer_SetTargetRoomIndex(-1);
        Draw_ResetDepthState();
        Room_FreeAll();
        World_Clear();
        Object_FreeHashTable();
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
    }

    static int32_t AddObject(int32_t parentIndex) {
        const int32_t index = Object_Add();
        // The parent is recorded in the object itself and also handed to the world below. Both get
        // the same index, with -1 for an object without a parent.
        Object_Find(index)->parentIndex = parentIndex;
        World_AddObject(index, parentIndex);
        return index;
    }
    // A real result (the test fails for any other kind).
    static double Real(const char* name, std::initializer_list<Arg> args) {
        // A result that is not a real fails the test and yields a number no test expects, so a
        // wrong kind cannot pass as a valid id or as the common preset -1.
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }
    static std::string Text(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_STRING) << name;
        // The pointer belongs to the result, which lives until the return, and the text is copied
        // into the returned string before that. A null pointer becomes an empty text.
        const char* text = RValue_GetCString(result.get());
        return text ? text : "";
    }
    static int32_t Create(int32_t depth, const char* name = nullptr) {
        // Without a name the built-in is called with one argument rather than with an empty text,
        // so that it makes up a name from the new id.
        return static_cast<int32_t>(name ? Real("layer_create", {depth, name}) : Real("layer_create", {depth}));
    }
    static CInstance* NewInstance(int32_t object, float depth = 0) {
        return Command_InstanceCreateDepth(object, 0, 0, depth);
    }
    // Looks in the running room whatever target room is set, so it does not find layers made for
    // another room.
    static CLayer* LayerOf(int32_t id) { return Layer_FindById(Room_GetCurrent(), id); }

    int32_t parent = -1, child = -1, unrelated = -1;

private:
    bool m_versionTwo = false;
};

// ---- Queries and settings through the table ----------------------------------------------------------

TEST_F(LayerBuiltinsTest, QueriesAndSettingsByNameAndId) {
    // Three layers serve the whole table: two with plain names and one whose name is the text of a
    // number. The ids are kept to contrast a look-up by number with one by name.
    const int32_t ground = Create(100, "Ground");
    const int32_t sky = Create(-50, "Sky");
    const int32_t five = static_cast<int32_t>(Real("layer_create", {0, 5})); // a number names the layer "5"
    const std::string groundId = std::to_string(ground);
    struct Row {
        const char* name;
        std::vector<Val> args;
        double expected;
    };
    // Each row is called in order; setters come before the getters that read them back.
    std::vector<Row> rows;
    rows.push_back({"layer_get_id", {"Ground"}, double(ground)});
    rows.push_back({"layer_get_id", {"gROUND"}, double(ground)});
    // A name must match in full, apart from letter case: "Grounds" does not find "Ground".
    rows.push_back({"layer_get_id", {"Grounds"}, -1});
    rows.push_back({"layer_get_id", {5}, double(five)});         // the number 5 is looked up as the name "5"
    rows.push_back({"layer_get_id", {double(sky)}, -1});         // never as an id
    rows.push_back({"layer_exists", {"SKY"}, 1});
    rows.push_back({"layer_exists", {double(sky)}, 1});
    rows.push_back({"layer_exists", {groundId}, 0});             // a string is always a name
    rows.push_back({"layer_exists", {"nowhere"}, 0});
    rows.push_back({"layer_get_depth", {"sky"}, -50});
    rows.push_back({"layer_get_depth", {double(ground)}, 100});
    rows.push_back({"layer_get_visible", {"Ground"}, 1});
    // The -1 is the setter's preset and comes back on success as well. The row after it, which
    // reads 0 by id, proves that the change arrived and that name and id reach the same layer.
    rows.push_back({"layer_set_visible", {"Ground", 0}, -1});
    rows.push_back({"layer_get_visible", {double(ground)}, 0});
    rows.push_back({"layer_get_x", {"Ground"}, 0});
    rows.push_back({"layer_x", {"Ground", 2.5}, -1});
    rows.push_back({"layer_y", {double(ground), -7.25}, -1});
    rows.push_back({"layer_hspeed", {"ground", 0.1}, -1});
    rows.push_back({"layer_vspeed", {"ground", 3}, -1});
    rows.push_back({"layer_get_x", {double(ground)}, 2.5});
    rows.push_back({"layer_get_y", {"GROUND"}, -7.25});
    // 0.1 has no exact float, so the getter returns about 0.1000000015 and the expected value
    // takes the same detour. 2.5, -7.25 and 3 are exact in a float and need no cast.
    rows.push_back({"layer_get_hspeed", {"Ground"}, double(0.1f)}); // stored as a float
    rows.push_back({"layer_get_vspeed", {"Ground"}, 3});
    rows.push_back({"layer_get_shader", {"Sky"}, -1});
    rows.push_back({"layer_shader", {"Sky", 12}, -1});           // not validated
    rows.push_back({"layer_get_shader", {double(sky)}, 12});
    // A missing layer leaves each preset.
    rows.push_back({"layer_get_depth", {"gone"}, -1});
    // The presets differ between getters, 0 here and -1 for depth or shader. Since -1 is also a
    // possible depth, a script has to ask layer_exists to tell a missing layer from a real value.
    rows.push_back({"layer_get_visible", {"gone"}, 0});
    rows.push_back({"layer_set_visible", {"gone", 1}, -1});
    rows.push_back({"layer_get_x", {"gone"}, 0});
    rows.push_back({"layer_get_vspeed", {"gone"}, 0});
    rows.push_back({"layer_get_shader", {"gone"}, -1});
    rows.push_back({"layer_get_name", {"gone"}, -1});
    rows.push_back({"layer_get_script_begin", {"gone"}, -1});
    rows.push_back({"layer_destroy", {"gone"}, -1});
    rows.push_back({"layer_has_instance", {"gone", 0}, -1});
    for (const Row& row : rows) {
        builtincall::Owned result = CallRow(row.name, row.args);
        // The kind is asserted first because the number is meaningful only in a real. The loop
        // also stops here, since later rows depend on the setters before them.
        ASSERT_EQ(result.v.Kind(), VALUE_REAL) << row.name;
        EXPECT_EQ(result.v.real, row.expected) << row.name;
    }
}

TEST_F(LayerBuiltinsTest, MissingLayersWriteTheirDebugLines) {
    CapturingConsole console;
    const struct {
        const char* name;
        std::vector<double> args;
        const char* line;
    } rows[] = {
        {"layer_get_depth", {99999}, "layer_get_depth() - layer not found in current room\n"},
        {"layer_get_visible", {99999}, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_set_visible", {99999, 1}, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_depth", {99999, 3}, "layer_depth() - can't find specified layer\n"},
        {"layer_get_all_elements", {99999}, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_destroy", {99999}, "layer_destroy() - layer not found in current room\n"},
        {"layer_destroy_instances", {99999}, "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_has_instance", {99999, 0}, "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_get_element_layer", {-5}, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", {-5}, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {-5, 0}, "layer_element_move() - can't find specified element\n"},
    };
    for (const auto& row : rows) {
        // Lines from earlier rows are dropped, so the comparison below sees just what this call
        // wrote. It compares the whole list, so a second line, or one line written in two pieces,
        // would fail.
        console.pieces.clear();
        builtincall::Owned result = builtincall::CallReals(row.name, row.args);
        EXPECT_EQ(console.pieces, std::vector<std::string>{row.line}) << row.name;
    }
}

TEST_F(LayerBuiltinsTest, ArgumentCountsAndOtherRuntimeErrors) {
    // The layer exists so that rows naming it can fail for one reason: the argument count, or in
    // the last row the missing instance. The row before that gets both ids wrong and shows that
    // the layer is checked first.
    const int32_t ground = Create(0, "Ground");
    const struct {
        const char* name;
        std::vector<double> args;
        std::string error;
    } rows[] = {
        {"layer_get_id", {}, "layer_get_id() - wrong number of arguments"},
        {"layer_exists", {1, 2}, "layer_exists() - wrong number of arguments"},
        {"layer_x", {double(ground)}, "layer_x() - wrong number of arguments"},
        {"layer_get_id_at_depth", {}, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_name", {1, 2}, "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", {double(ground)}, "layer_depth() - wrong number of parameters"},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument"},
        {"layer_create", {}, "layer_create() - must have at least 1 argument"},
        {"layer_destroy_instances", {}, "layer_destroy_instances() - takes one argument"},
        {"layer_get_element_layer", {}, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", {1, 2}, "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", {1}, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters"},
        {"layer_add_instance", {99999, 100000}, "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {double(ground), 123456}, "layer_add_instance() - could not find specified instance"},
    };
    for (const auto& row : rows) EXPECT_EQ(builtincall::ErrorOfReals(row.name, row.args), row.error) << row.name;
    // The element move takes its target layer as a number: a name is no number.
    CInstance* thing = NewInstance(parent);
    Real("layer_add_instance", {double(ground), double(thing->id)});
    const std::vector<double> elements = RealsOf(CallArgs("layer_get_all_elements", {double(ground)}));
    // The id in elements[0] is used next, so the test stops unless the layer holds exactly the one
    // element just added.
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(ErrorOfArgs("layer_element_move", {elements[0], "Ground"}),
              "layer_element_move argument 2 incorrect type (string) expecting a Number (PLGI32)");
}

// With errors suppressed a wrong count still ends the built-in: it leaves its preset and reads no
// argument (the call passes none at all).
TEST_F(LayerBuiltinsTest, AWrongCountEndsTheBuiltInAlsoWhileErrorsAreSuppressed) {
    // This layer is the witness for the count at the end: the loop calls both layer_create and
    // layer_destroy, and neither may change the number of layers.
    Create(0, "Kept");
    const struct {
        const char* name;
        double preset;
    } rows[] = {
        {"layer_get_id", -1},         {"layer_get_depth", -1},       {"layer_create", -1},
        {"layer_destroy", -1},        {"layer_destroy_instances", -1}, {"layer_add_instance", -1},
        {"layer_has_instance", -1},   {"layer_set_visible", -1},     {"layer_get_visible", 0},
        {"layer_exists", 0},          {"layer_x", -1},               {"layer_get_y", 0},
        {"layer_script_begin", -1},   {"layer_shader", -1},          {"layer_get_script_end", -1},
        {"layer_get_all_elements", -1}, {"layer_get_name", -1},      {"layer_depth", -1},
        {"layer_get_element_layer", -1}, {"layer_get_element_type", -1}, {"layer_element_move", -1},
        {"instance_activate_layer", 0}, {"instance_deactivate_layer", 0}, {"layer_instance_get_instance", -4},
    };
    for (const auto& row : rows) {
        BuiltinFunctionPtr function = nullptr;
        // The routine is fetched from the table and called directly, with a count of 0 and null
        // for the arguments. A built-in that went on after the count error would read through that
        // null pointer.
        Code_Function_GetEx(builtincall::IdOf(row.name), nullptr, &function, nullptr);
        ASSERT_NE(function, nullptr) << row.name;
        builtincall::Owned result;
        {
            ErrorSuppressionScope suppressed;
            // The flag is global, so it is cleared before the call to make sure that this call set
            // it, and again afterwards so that the error does not spill into later calls.
            // Suppression does not keep the flag from being set.
            g_ErrorPending = false;
            function(result.v, nullptr, nullptr, 0, nullptr);
            EXPECT_TRUE(g_ErrorPending) << row.name;
            g_ErrorPending = false;
        }
        // The preset has to be in place before the count is checked, or the result would not be a
        // real at all. It differs by built-in: most leave -1, some 0, and the instance look-up -4.
        ASSERT_EQ(result.v.Kind(), VALUE_REAL) << row.name;
        EXPECT_EQ(result.v.real, row.preset) << row.name;
    }
    // Still one layer: the failed layer_create made none and the failed layer_destroy removed
    // none.
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})).size(), 1u);
}

TEST_F(LayerBuiltinsTest, TargetRoomAndForcedDepth) {
    const struct {
        std::vector<double> args; // force, depth
        double forced, depth;
    } rows[] = {
        {{1, 20000}, 1, 16000}, {{1, -20000}, 1, -16000}, {{1, 250}, 1, 250}, {{0, 16001}, 0, 16000}, {{1, -16000}, 1, -16000},
    };
    for (const auto& row : rows) {
        // The depth is limited to -16000 up to 16000, both ends included: 20000 is stored as
        // 16000, and 250 stays. The row with 16001 shows that the depth is limited and stored even
        // when forcing is switched off.
        builtincall::CallReals("layer_force_draw_depth", row.args);
        EXPECT_EQ(builtincall::Real("layer_is_draw_depth_forced", {}), row.forced) << row.args[1];
        EXPECT_EQ(builtincall::Real("layer_get_forced_depth", {}), row.depth) << row.args[1];
    }
    EXPECT_EQ(builtincall::Real("layer_get_target_room", {}), -1);
    builtincall::Call("layer_set_target_room", {7}); // not checked
    // There is no room 7 in this fixture. The number is kept as given, and a reset brings back -1.
    EXPECT_EQ(builtincall::Real("layer_get_target_room", {}), 7);
    builtincall::Call("layer_reset_target_room", {});
    EXPECT_EQ(builtincall::Real("layer_get_target_room", {}), -1);
}

// ---- Listing, naming and ordering --------------------------------------------------------------------

TEST_F(LayerBuiltinsTest, UnnamedLayersAreNamedAfterTheirIdsAndLaterOnesStandAfter) {
    const int32_t first = Create(100);
    // Same depth as the first layer, to pin the order among equals: the later layer stands after
    // the earlier one.
    const int32_t second = Create(100);
    const int32_t front = Create(-10, "Front");
    EXPECT_EQ(Text("layer_get_name", {double(first)}), "_layer_" + Hex(first));
    EXPECT_EQ(Text("layer_get_name", {double(second)}), "_layer_" + Hex(second));
    EXPECT_EQ(Text("layer_get_name", {"front"}), "Front");
    // The list runs from the lowest depth to the highest, so Front at -10 comes first although it
    // was created last.
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})), (std::vector<double>{double(front), double(first), double(second)}));
    EXPECT_EQ(RealsOf(CallArgs("layer_get_id_at_depth", {100})), (std::vector<double>{double(first), double(second)}));
    // No layer at this depth gives a list with the single entry -1, not an empty list, so a script
    // cannot go by the length alone.
    EXPECT_EQ(RealsOf(CallArgs("layer_get_id_at_depth", {5})), std::vector<double>{-1});
    // A made-up name is a full name: it is found like a given one, with the letter case of its
    // prefix ignored.
    EXPECT_EQ(Real("layer_get_id", {"_LAYER_" + Hex(second)}), second);
}

TEST_F(LayerBuiltinsTest, AutomaticLayersAreLeftOutOfTheListsButFoundById) {
    const int32_t named = Create(40, "Named");
    // The automatic layer shares depth 40 with the named one, so a missing filter would show up as
    // a second entry in either list.
    CLayer* automatic = Layer_CreateAuto(Room_GetCurrent(), 40);
    ASSERT_NE(automatic, nullptr);
    const int32_t autoId = automatic->id;
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})), std::vector<double>{double(named)});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_id_at_depth", {40})), std::vector<double>{double(named)});
    // With the named layer gone, the automatic one is alone in the room, and both lists must act
    // as if there were none: the depth look-up gives its -1 entry, while layer_get_all gives an
    // empty list.
    Real("layer_destroy", {double(named)});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_id_at_depth", {40})), std::vector<double>{-1});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})), std::vector<double>{});
    EXPECT_EQ(Real("layer_exists", {double(autoId)}), 1);
    EXPECT_EQ(Real("layer_get_depth", {double(autoId)}), 40);
    EXPECT_EQ(Text("layer_get_name", {double(autoId)}), "");
}

// A script's depth change never merges automatic layers.
TEST_F(LayerBuiltinsTest, DepthChangesByScriptDoNotMerge) {
    CLayer* low = Layer_CreateAuto(Room_GetCurrent(), 10);
    CLayer* high = Layer_CreateAuto(Room_GetCurrent(), 20);
    ASSERT_TRUE(low && high);
    // The ids are copied before the depth change, because a merge would remove one of the layers
    // and its pointer could then no longer be read.
    const int32_t lowId = low->id, highId = high->id;
    Real("layer_depth", {double(lowId), 20});
    EXPECT_EQ(Real("layer_exists", {double(lowId)}), 1);
    EXPECT_EQ(Real("layer_exists", {double(highId)}), 1);
    EXPECT_EQ(Real("layer_get_depth", {double(lowId)}), 20);
    // Upward: after the layer already at that depth.
    EXPECT_EQ(Room_GetCurrent()->firstLayer, high);
    // The layer created first has moved from the front to the back: at depth 20 it is placed
    // behind the layer that was there before.
    EXPECT_EQ(Room_GetCurrent()->lastLayer, low);
}

TEST_F(LayerBuiltinsTest, WithoutARoomTheListsKeepTheirPresets) {
    Room_FreeAll();
    ASSERT_EQ(Room_GetCurrent(), nullptr);
    // The two lists differ without a room: this one is still an array holding -1, while
    // layer_get_all leaves the plain number -1.
    EXPECT_EQ(RealsOf(CallArgs("layer_get_id_at_depth", {0})), std::vector<double>{-1});
    EXPECT_EQ(Real("layer_get_all", {}), -1);
    EXPECT_EQ(Real("layer_create", {0}), -1);
    CapturingConsole console;
    EXPECT_EQ(Real("layer_get_element_type", {0}), -1);
    // The line names the room as the cause. With a room running, the same call on an unknown id
    // reports a missing element instead.
    EXPECT_EQ(console.pieces, std::vector<std::string>{"layer_get_element_type() - room is invalid\n"});
}

// ---- Elements ------------------------------------------------------------------------------------------

TEST_F(LayerBuiltinsTest, ElementsAreListedTypedMovedAndForgottenWhenRemoved) {
    const int32_t from = Create(0, "From");
    const int32_t to = Create(10, "To");
    CInstance* a = NewInstance(parent);
    CInstance* b = NewInstance(parent);
    Real("layer_add_instance", {"From", double(a->id)});
    // Added second, b ends up in front of a, which is why elements[0] is b and elements[1] is a in
    // the checks below.
    Real("layer_add_instance", {"From", double(b->id)});
    CLayerParticleElement* particles = Layer_NewParticleSystemElement();
    ASSERT_NE(particles, nullptr);
    const int32_t particleId = Layer_AddElement(Room_GetCurrent(), LayerOf(from), particles, true);
    const std::vector<double> elements = RealsOf(CallArgs("layer_get_all_elements", {"from"}));
    ASSERT_EQ(elements.size(), 3u);
    // Instance elements go to the front; the particle system after the leading run of live instances.
    EXPECT_EQ(elements[2], particleId);
    EXPECT_EQ(Real("layer_instance_get_instance", {elements[0]}), b->id);
    EXPECT_EQ(Real("layer_instance_get_instance", {elements[1]}), a->id);
    // An element that holds no instance gives -4, the same value as an element that does not
    // exist.
    EXPECT_EQ(Real("layer_instance_get_instance", {double(particleId)}), -4);
    EXPECT_EQ(Real("layer_get_element_type", {elements[0]}), 2);
    EXPECT_EQ(Real("layer_get_element_type", {double(particleId)}), 6);
    EXPECT_EQ(Real("layer_get_element_layer", {double(particleId)}), from);

    // The element is moved, not replaced: it keeps its id on the new layer, and the instance's own
    // layerId follows, so both ways of asking for the layer agree.
    Real("layer_element_move", {elements[1], double(to)});
    EXPECT_EQ(Real("layer_get_element_layer", {elements[1]}), to);
    EXPECT_EQ(a->layerId, to);
    EXPECT_EQ(Real("layer_has_instance", {"To", double(a->id)}), 1);
    EXPECT_EQ(Real("layer_has_instance", {"From", double(a->id)}), -1);
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all_elements", {"to"})), std::vector<double>{elements[1]});

    // A destroyed layer's element ids reach nothing, even straight after a look-up cached one.
    EXPECT_EQ(Real("layer_get_element_type", {double(particleId)}), 6);
    // The look-up just before has left this element as the most recent one found. Destroying the
    // layer must make the room forget it, or the next query would reach an element that is gone.
    Real("layer_destroy", {double(from)});
    CapturingConsole console;
    EXPECT_EQ(Real("layer_get_element_type", {double(particleId)}), -1);
    EXPECT_EQ(Real("layer_instance_get_instance", {elements[0]}), -4);
    // A layer that does not exist gives the number -1. A layer that exists but is empty gives an
    // empty list, as other tests here show.
    EXPECT_EQ(Real("layer_get_all_elements", {double(from)}), -1);
    EXPECT_EQ(Real("layer_exists", {double(from)}), 0);
}

// ---- Instances on layers ---------------------------------------------------------------------------------

TEST_F(LayerBuiltinsTest, AddingAnInstanceMovesItAndGivesItTheLayerDepth) {
    const int32_t one = Create(300, "One");
    const int32_t two = Create(-20, "Two");
    // The instance starts at depth 5, which matches neither layer, so the depths 300 and -20 read
    // below can come only from the layers it was added to.
    CInstance* thing = NewInstance(child, 5);
    Real("layer_add_instance", {double(one), double(thing->id)});
    EXPECT_EQ(thing->layerId, one);
    EXPECT_EQ(thing->depth, 300);
    Real("layer_add_instance", {"two", double(thing->id)});
    EXPECT_EQ(thing->layerId, two);
    EXPECT_EQ(thing->depth, -20);
    // Adding to the second layer has taken the element off the first. An instance has one element
    // at most, so a layer change must not leave the old one behind.
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all_elements", {double(one)})), std::vector<double>{});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all_elements", {double(two)})).size(), 1u);

    // By instance id, by its object, by an ancestor of its object; a miss keeps -1, not 0.
    const struct {
        const char* layer;
        // The number may be an instance id or an object index. The instance is of the child
        // object, so child matches directly and parent matches as its ancestor, while the
        // unrelated object does not.
        double number;
        double expected;
    } rows[] = {
        {"Two", double(thing->id), 1}, {"One", double(thing->id), -1}, {"Two", double(child), 1},
        {"Two", double(parent), 1},    {"Two", double(unrelated), -1}, {"One", double(child), -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Real("layer_has_instance", {row.layer, row.number}), row.expected) << row.layer << " " << row.number;
    CapturingConsole console;
    EXPECT_EQ(Real("layer_has_instance", {"Two", 654321}), -1);
    // 654321 is neither kind of number, which is reported, though the result is the same -1 as for
    // an instance that is merely not on the layer.
    EXPECT_EQ(console.pieces, std::vector<std::string>{"layer_has_instance() - could not find specified instance\n"});
}

TEST_F(LayerBuiltinsTest, AnotherRoomRecordsTheInstanceIdUnchecked) {
    // From here on the layer built-ins work on room 1, which has data but is not running. Create
    // below therefore adds its layers there.
    CallArgs("layer_set_target_room", {1});
    const int32_t near = Create(0, "Near");
    const int32_t far = Create(50, "Far");
    EXPECT_EQ(Real("layer_exists", {"Near"}), 1);
    EXPECT_EQ(Layer_FindById(Room_GetCurrent(), near), nullptr); // the running room is untouched
    // No instance has this id. In the running room that would raise an error, but a room that is
    // not running has no live instances to check against, so the id is simply stored in the
    // element.
    Real("layer_add_instance", {"Near", 777777});
    const std::vector<double> nearElements = RealsOf(CallArgs("layer_get_all_elements", {"Near"}));
    ASSERT_EQ(nearElements.size(), 1u);
    EXPECT_EQ(Real("layer_instance_get_instance", {nearElements[0]}), 777777);
    // Added again elsewhere: the old element goes.
    Real("layer_add_instance", {double(far), 777777});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all_elements", {"Near"})), std::vector<double>{});
    const std::vector<double> farElements = RealsOf(CallArgs("layer_get_all_elements", {"Far"}));
    ASSERT_EQ(farElements.size(), 1u);
    EXPECT_EQ(Real("layer_instance_get_instance", {farElements[0]}), 777777);
    // The room's data is asked directly, past the target-room setting, and names the second layer
    // as the one place where the id is recorded.
    EXPECT_EQ(Layer_FindInstanceLayerId(Room_Data(1), 777777), far);
}

TEST_F(LayerBuiltinsTest, DepthOfALayerCarriesItsInstances) {
    const int32_t layer = Create(10, "Moving");
    // This layer at depth 20 is the fixed point: the other one starts before it at 10, goes behind
    // it at 30, and returns to the front at -5.
    const int32_t still = Create(20, "Still");
    CInstance* a = NewInstance(parent);
    CInstance* b = NewInstance(unrelated);
    Real("layer_add_instance", {"Moving", double(a->id)});
    Real("layer_add_instance", {"Moving", double(b->id)});
    // The change must reach both the order of the layers and the depth held by each instance on
    // the layer. The two instances are of unrelated objects, so membership of the layer is what
    // counts.
    Real("layer_depth", {"moving", 30});
    EXPECT_EQ(Real("layer_get_depth", {double(layer)}), 30);
    EXPECT_EQ(a->depth, 30);
    EXPECT_EQ(b->depth, 30);
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})), (std::vector<double>{double(still), double(layer)}));
    Real("layer_depth", {"moving", -5});
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all", {})), (std::vector<double>{double(layer), double(still)}));
    EXPECT_EQ(a->depth, -5);
}

TEST_F(LayerBuiltinsTest, DestroyingInstancesOfALayerKeepsTheLayer) {
    const int32_t layer = Create(0, "Crowd");
    CInstance* a = NewInstance(parent);
    CInstance* b = NewInstance(child);
    // This instance is of the same object as a but was not put on the layer, which shows that the
    // layer decides what is destroyed and not the object.
    CInstance* elsewhere = NewInstance(parent);
    Real("layer_add_instance", {"Crowd", double(a->id)});
    Real("layer_add_instance", {"Crowd", double(b->id)});
    Real("layer_destroy_instances", {"crowd"});
    // Destruction marks the instances at this point and does not yet free them, so the pointers
    // can still be read. Their elements have left the layer already, as the empty list below
    // shows.
    EXPECT_TRUE(a->flags & kInstanceFlagDeleted);
    EXPECT_TRUE(b->flags & kInstanceFlagDeleted);
    EXPECT_FALSE(elsewhere->flags & kInstanceFlagDeleted);
    EXPECT_EQ(Real("layer_exists", {double(layer)}), 1);
    EXPECT_EQ(RealsOf(CallArgs("layer_get_all_elements", {double(layer)})), std::vector<double>{});
}

TEST_F(LayerBuiltinsTest, DestroyingALayerDestroysItsInstances) {
    const int32_t layer = Create(0, "Doomed");
    CInstance* a = NewInstance(parent);
    Real("layer_add_instance", {double(layer), double(a->id)});
    Real("layer_destroy", {"DOOMED"});
    // Unlike layer_background_destroy, which takes away an element and lets its instance live,
    // destroying the layer marks the instances on it as deleted.
    EXPECT_TRUE(a->flags & kInstanceFlagDeleted);
    EXPECT_EQ(Real("layer_exists", {double(layer)}), 0);
    EXPECT_EQ(Real("layer_get_id", {"Doomed"}), -1);
}

TEST_F(LayerBuiltinsTest, DeactivationAndActivationByLayer) {
    Create(0, "Group");
    CInstance* a = NewInstance(parent);
    CInstance* b = NewInstance(parent);
    CInstance* outside = NewInstance(parent);
    Real("layer_add_instance", {"Group", double(a->id)});
    Real("layer_add_instance", {"Group", double(b->id)});
    Real("instance_deactivate_layer", {"Group"});
    EXPECT_TRUE(a->flags & kInstanceFlagDeactivated);
    EXPECT_TRUE(b->flags & kInstanceFlagDeactivated);
    EXPECT_FALSE(outside->flags & kInstanceFlagDeactivated);
    // A deactivated instance is also entered in this list, so the flag and the list have to be
    // kept in step by whoever changes either.
    EXPECT_TRUE(World_ListContains(InstanceListKind::PendingActivation, a));
    EXPECT_TRUE(World_ListContains(InstanceListKind::PendingActivation, b));
    // The instances are found through the layer again while inactive, so deactivation must leave
    // their link to the layer in place.
    Real("instance_activate_layer", {"Group"});
    EXPECT_FALSE(a->flags & kInstanceFlagDeactivated);
    EXPECT_FALSE(b->flags & kInstanceFlagDeactivated);
}

// ---- Scripts -------------------------------------------------------------------------------------------

TEST_F(LayerBuiltinsTest, ScriptsAreStoredCheckedAndReadBack) {
    Create(0, "Scripted");
    // A layer starts without scripts, and -1 stands for none.
    EXPECT_EQ(Real("layer_get_script_begin", {"Scripted"}), -1);
    Real("layer_script_begin", {"Scripted", 4});
    Real("layer_script_end", {"Scripted", 9});
    EXPECT_EQ(Real("layer_get_script_begin", {"Scripted"}), 4);
    EXPECT_EQ(Real("layer_get_script_end", {"Scripted"}), 9);
    // Once a layer has scripts, there has to be an instance for them, and it is available here
    // before any drawing has taken place.
    EXPECT_NE(Layer_GetScriptInstance(), nullptr);
    EXPECT_EQ(ErrorOfArgs("layer_script_begin", {"Scripted", "not a script"}),
              "layer_script_begin :: invalid script reference");
    EXPECT_EQ(ErrorOfArgs("layer_script_end", {"Scripted", "not a script"}),
              "layer_script_end :: invalid script reference");
    // The script is checked before it is stored, so the rejected text has left the earlier number
    // 4 in place.
    EXPECT_EQ(Real("layer_get_script_begin", {"Scripted"}), 4);
}

} // namespace
