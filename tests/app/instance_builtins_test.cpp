// The instance built-ins over a small loaded game (tests/app/game_family_world.h): creation on depths
// and layers, copies, finding, counting and destroying by target, and activation and deactivation by
// target and region, also when instances are made or destroyed in the same step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_activation.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"

namespace {

using namespace game_family;

// Calls the instance built-ins by name in a running test room and checks them from three sides:
// the value returned, the events written to the log, and which instances are still live or
// counted. Start() puts one instance each of obj_base, obj_child and obj_other in the room, and
// nearly every test begins with it. TakeLog() hands over the events gathered so far and empties
// the log, so a test takes it before an action whose events it wants to see alone. driver.Step()
// runs a frame, and several checks are made on both sides of it because a change must show at once
// and still hold afterwards.
class InstanceBuiltins : public GameFamilyWorld {};

// False for a deactivated instance and for a destroyed one alike, so the tests below use it for
// both.
bool Active(const CInstance* instance) { return Instance_IsLive(instance); }

TEST_F(InstanceBuiltins, CreationOnDepthsAndLayersAndItsFailures) {
    Start();
    // The target -3 stands for all instances, so this is the room's count before any row runs.
    const int32_t before = Instance_NumberDirect(nullptr, nullptr, -3);
    struct Row {
        const char* what;
        std::function<ScriptValue()> call;
        double result;      // NaN: a new instance's id
        std::string error;  // "<no error>" when none
        float depth;        // of the new instance
    };
    // NaN marks the rows that make an instance, since the new id is not known in advance. It
    // compares unequal even to itself, so the loop has to ask std::isnan.
    const double kNew = std::nan("");
    const Row rows[] = {
        {"depth", [&] { return Call("instance_create_depth", {1, 2, 7, kOther}); }, kNew, "<no error>", 7},
        {"layer by id", [&] { return Call("instance_create_layer", {1, 2, kTopLayer, kOther}); }, kNew, "<no error>", -100},
        {"layer by name, any case", [&] { return Call("instance_create_layer", {1, 2, "tOP", kOther}); }, kNew, "<no error>", -100},
        {"no layer with that id", [&] { return Call("instance_create_layer", {1, 2, 99, kOther}); }, -4, "<no error>", 0},
        {"no layer with that name", [&] { return Call("instance_create_layer", {1, 2, "Nowhere", kOther}); }, -4,
         "instance_create_layer :: specified layer \"Nowhere\" does not exist", 0},
        {"missing object on a depth", [&] { return Call("instance_create_depth", {1, 2, 0, 12}); }, -1,
         "Creating instance for non-existing object: 12", 0},
        {"missing object on a layer", [&] { return Call("instance_create_layer", {1, 2, kTopLayer, 12}); }, -4,
         "Creating instance for non-existing object: 12", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int32_t count = Instance_NumberDirect(nullptr, nullptr, -3);
        ScriptValue result;
        const std::string error = ErrorOf([&] { result = row.call(); });
        // The expected text only has to occur somewhere in the message. Rows that expect success
        // look for "<no error>", so an unexpected error fails here too.
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        if (!std::isnan(row.result)) {
            // The returned value is compared only when no error was raised. For a row with an
            // error, the message and the unchanged count are the check.
            if (error == "<no error>") {
                EXPECT_EQ(result.Real(), row.result);
            }
            EXPECT_EQ(Instance_NumberDirect(nullptr, nullptr, -3), count);
            continue;
        }
        auto* made = static_cast<CInstance*>(CInstance_Find(result.Int()));
        // An assertion that ends the test, because the lines below read through the pointer.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->x, 1);
        EXPECT_EQ(made->depth, row.depth);
        EXPECT_TRUE(made->flags & kInstanceFlagCreated);
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_other@create"}));
    }
    // Three of the seven rows make an instance, and the four failing ones must leave nothing
    // behind.
    EXPECT_EQ(Instance_NumberDirect(nullptr, nullptr, -3), before + 3);
}

// In the prototype object model the instance itself is the result; a find that finds nothing gives an
// object value holding none.
TEST_F(InstanceBuiltins, ObjectResultsInThePrototypeObjectModel) {
    Start();
    // Set after the room has started, so it governs the built-in calls below.
    Run_SetPrototypeObjectModel(true);
    const ScriptValue made = Call("instance_create_depth", {0, 0, 0, kOther});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Instance_GetObjectIndex(made.Obj()), kOther);
    // Index 0 is the obj_other the room started with, so the new one is at index 1. Index 5 lies
    // past the end.
    const ScriptValue found = Call("instance_find", {kOther, 1});
    EXPECT_EQ(found.Obj(), made.Obj());
    const ScriptValue missing = Call("instance_find", {kOther, 5});
    EXPECT_EQ(missing.Kind(), VALUE_OBJECT);
    EXPECT_EQ(missing.Obj(), nullptr);
    // instance_copy gives the id whatever the mode.
    EXPECT_EQ(Call("instance_copy", made.Obj(), {false}).Kind(), VALUE_REAL);
}

// Each row is a call with its self, arguments and expected number. Results of -4 mean no instance.
// With three instances in the room, instance_id_get accepts 0 to 2, so 3 and -1 both give -4. The
// target -1 means self and counts 0 unless self is really an instance.
TEST_F(InstanceBuiltins, FindExistsAndNumberByTarget) {
    Start();
    CInstance* base = First(kBase);
    CInstance* child = First(kChild);
    const struct {
        const char* name;
        PLObjectBase* self;
        std::vector<double> args;
        double expected;
    } rows[] = {
        {"instance_find", nullptr, {kBase, 0}, static_cast<double>(base->id)},
        {"instance_find", nullptr, {kBase, 1}, static_cast<double>(child->id)}, // a descendant's instance
        {"instance_find", nullptr, {kBase, 2}, -4},
        {"instance_find", nullptr, {kBase, -1}, -4},
        {"instance_find", nullptr, {-3, 2}, static_cast<double>(First(kOther)->id)},
        {"instance_exists", nullptr, {kGrand}, 0},
        {"instance_exists", nullptr, {-3}, 1},
        {"instance_exists", nullptr, {static_cast<double>(child->id)}, 1},
        {"instance_exists", nullptr, {-4}, 0},
        {"instance_number", nullptr, {-1}, 0}, // no self
        {"instance_number", Variable_GetGlobalObject(), {-1}, 0}, // a script without an instance
        {"instance_exists", Variable_GetGlobalObject(), {-1}, 0},
        {"instance_exists", nullptr, {-5}, 0},
        {"instance_number", base, {-1}, 1},
        {"instance_number", nullptr, {kBase}, 2},
        {"instance_number", nullptr, {-3}, 3},
        {"instance_id_get", nullptr, {0}, static_cast<double>(Instance_IdAt(0))},
        {"instance_id_get", nullptr, {3}, -4},
        {"instance_id_get", nullptr, {-1}, -4},
    };
    for (const auto& row : rows) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id));
        std::vector<ScriptValue> values(row.args.begin(), row.args.end());
        std::vector<RValue*> pointers;
        // The pointers lead into the elements of values, so that vector must not grow between here
        // and the call.
        for (ScriptValue& v : values) pointers.push_back(&v.Raw());
        ScriptValue out;
        Builtin_CallByIndex(row.self, row.self, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
        EXPECT_EQ(out.Real(), row.expected) << row.name << "(" << row.args[0] << ")";
    }
    // Deactivated and marked instances are passed over.
    Instance_SetDeactivated(base, true);
    // With obj_base's own instance deactivated, the child moves up from index 1 to index 0.
    EXPECT_EQ(Call("instance_find", {kBase, 0}).Real(), child->id);
    // Without arguments the built-in destroys self. No frame runs before the next two checks, so
    // they see an instance that is marked but not yet cleared away by a step.
    Call("instance_destroy", child, {});
    EXPECT_EQ(Call("instance_find", {kBase, 0}).Real(), -4);
    EXPECT_EQ(Call("instance_exists", {kBase}).Real(), 0);
}

TEST_F(InstanceBuiltins, DestroyWithAndWithoutEvents) {
    Start();
    CInstance* base = First(kBase);
    Call("instance_destroy", base, {});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_base@destroy", "obj_base@clean up"}));
    // Destroying the same instance again, first as self and then by id, must not run its events a
    // second time.
    Call("instance_destroy", base, {});
    Call("instance_destroy", {base->id});
    EXPECT_TRUE(TakeLog().empty()); // once only

    const ScriptValue made = Call("instance_create_depth", {0, 0, 0, kBase});
    // Drops the creation events, so that the next comparison sees only what the destruction logs.
    TakeLog();
    // The second argument false leaves out the destroy event, but the clean up event still runs.
    Call("instance_destroy", {made, false});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_base@clean up"}));
    EXPECT_EQ(Call("instance_exists", {made}).Real(), 0);

    // An object index names its descendants' instances as well.
    Call("instance_destroy", {kBase});
    // Both obj_base instances are gone by now, so what this call destroyed was the obj_child
    // instance. Only obj_other is left in the total of 1.
    EXPECT_EQ(Call("instance_number", {kBase}).Real(), 0);
    EXPECT_EQ(Call("instance_number", {-3}).Real(), 1);
    // The count must be the same on both sides of the frame: marked instances were already left
    // out, so clearing them changes nothing.
    driver.Step();
    EXPECT_EQ(Call("instance_number", {-3}).Real(), 1);
}

TEST_F(InstanceBuiltins, CopiesJoinTheRoomAsNewInstances) {
    // Must come before Start(), as it checks the call without a room.
    EXPECT_EQ(Call("instance_copy", {true}).Real(), -1); // no room yet
    Start();
    CInstance* base = First(kBase);
    // A scale other than the usual 1, so the check on the copies shows that the value came from
    // the original.
    Instance_SetImageXScale(base, 2);
    const ScriptValue withEvents = Call("instance_copy", base, {true});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_base@pre-create", "obj_base@create"}));
    const ScriptValue without = Call("instance_copy", base, {false});
    EXPECT_TRUE(TakeLog().empty());
    for (const ScriptValue* id : {&withEvents, &without}) {
        auto* copy = static_cast<CInstance*>(CInstance_Find(id->Int()));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, base);
        EXPECT_EQ(copy->id, id->Int());
        EXPECT_EQ(copy->x, base->x);
        EXPECT_EQ(copy->imageXScale, 2);
        EXPECT_EQ(copy->layerId, base->layerId);
        EXPECT_TRUE(copy->flags & kInstanceFlagOnLayer);
    }
    // The two copies are made one after the other with nothing created between them, so their ids
    // are consecutive.
    EXPECT_EQ(without.Int(), withEvents.Int() + 1);
    // obj_base, its descendant obj_child and the two copies make 4. The frame that follows must
    // neither lose a copy nor count one twice.
    EXPECT_EQ(Call("instance_number", {kBase}).Real(), 4);
    driver.Step();
    EXPECT_EQ(Call("instance_number", {kBase}).Real(), 4);
    // The global object can be self for a script but is no instance, so there is nothing to copy.
    EXPECT_NE(ErrorOf([&] { Call("instance_copy", Variable_GetGlobalObject(), {true}); }).find("not an instance"),
              std::string::npos);
}

// Activation and deactivation, each row from a room of three active instances (obj_base, obj_child,
// obj_other). The changes are made as one step's code makes them, before the step's changes are
// applied; `active` is what is active then, and still after the next frame.
TEST_F(InstanceBuiltins, ActivationAndDeactivationByTarget) {
    Start();
    CInstance* base = First(kBase);
    CInstance* child = First(kChild);
    CInstance* other = First(kOther);
    // The rows capture this and the three pointers above by reference. That lets a row set made
    // for its own expectation, and lets later rows see instances that were recreated after an
    // earlier row.
    CInstance* made = nullptr;
    const auto call = [](const char* name, PLObjectBase* self, std::initializer_list<ScriptValue> args) {
        Call(name, self, args);
    };
    struct Row {
        const char* what;
        std::function<void()> change;
        std::function<std::vector<CInstance*>()> active;
    };
    const Row rows[] = {
        {"deactivate all", [&] { call("instance_deactivate_all", nullptr, {false}); }, [] { return std::vector<CInstance*>{}; }},
        {"deactivate all but me", [&] { call("instance_deactivate_all", base, {true}); },
         [&] { return std::vector<CInstance*>{base}; }},
        {"deactivate all, then activate all", [&] {
             call("instance_deactivate_all", nullptr, {false});
             call("instance_activate_all", nullptr, {});
         }, [&] { return std::vector<CInstance*>{base, child, other}; }},
        {"made in the step, then deactivate all", [&] {
             // An instance made in this same step must be caught by the deactivation as well.
             made = static_cast<CInstance*>(CInstance_Find(Call("instance_create_depth", {0, 0, 0, kOther}).Int()));
             call("instance_deactivate_all", nullptr, {false});
         }, [] { return std::vector<CInstance*>{}; }},
        {"deactivate all, made in the step, activate all", [&] {
             call("instance_deactivate_all", nullptr, {false});
             made = static_cast<CInstance*>(CInstance_Find(Call("instance_create_depth", {0, 0, 0, kOther}).Int()));
             call("instance_activate_all", nullptr, {});
         }, [&] { return std::vector<CInstance*>{base, child, other, made}; }},
        {"destroyed in the step, deactivate and activate all", [&] {
             // Once destroyed, base must not be brought back by activating everything.
             call("instance_destroy", base, {});
             call("instance_deactivate_all", nullptr, {false});
             call("instance_activate_all", nullptr, {});
         }, [&] { return std::vector<CInstance*>{child, other}; }},
        {"deactivate all, destroy one deactivated, activate all", [&] {
             call("instance_deactivate_all", nullptr, {false});
             // Destroys an instance while it is deactivated; the activation after it must pass it
             // over.
             Command_InstanceDestroy(other);
             call("instance_activate_all", nullptr, {});
         }, [&] { return std::vector<CInstance*>{base, child}; }},
        {"deactivate an object and its descendants", [&] { call("instance_deactivate_object", nullptr, {kBase}); },
         [&] { return std::vector<CInstance*>{other}; }},
        {"activate a descendant object only", [&] {
             // Activation works downwards only: naming obj_child leaves its parent's instance
             // deactivated.
             call("instance_deactivate_object", nullptr, {kBase});
             call("instance_activate_object", nullptr, {kChild});
         }, [&] { return std::vector<CInstance*>{child, other}; }},
        {"activate an object with its descendants", [&] {
             call("instance_deactivate_object", nullptr, {-3});
             call("instance_activate_object", nullptr, {kBase});
         }, [&] { return std::vector<CInstance*>{base, child}; }},
        {"by id", [&] {
             call("instance_deactivate_object", nullptr, {other->id});
             call("instance_deactivate_object", nullptr, {base->id});
             call("instance_activate_object", nullptr, {base->id});
         }, [&] { return std::vector<CInstance*>{base, child}; }},
        {"deactivated in an earlier step, reactivated, then deactivate all", [&] {
             call("instance_deactivate_object", nullptr, {kOther});
             // The frame lets the deactivation settle, so the next two calls undo and redo it
             // within one later step. The last call decides, and nothing stays active.
             driver.Step();
             call("instance_activate_object", nullptr, {kOther});
             call("instance_deactivate_all", nullptr, {false});
         }, [] { return std::vector<CInstance*>{}; }},
        {"deactivated in an earlier step, made in this one, activate all", [&] {
             call("instance_deactivate_all", nullptr, {false});
             driver.Step();
             made = static_cast<CInstance*>(CInstance_Find(Call("instance_create_depth", {0, 0, 0, kOther}).Int()));
             // Names both the deactivated obj_other and the one just made, which is already
             // active. The count after the frame would show either of them listed twice.
             call("instance_activate_object", nullptr, {kOther});
             call("instance_activate_all", nullptr, {});
         }, [&] { return std::vector<CInstance*>{base, child, other, made}; }},
        {"self", [&] {
             call("instance_deactivate_object", child, {-1});
             // A deactivated instance can still be self and so reactivate itself.
             call("instance_activate_object", child, {-1});
             call("instance_deactivate_object", base, {-1});
         }, [&] { return std::vector<CInstance*>{child, other}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        made = nullptr;
        row.change();
        // Evaluated only after the change, because made is still null before it.
        const std::vector<CInstance*> expected = row.active();
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<CInstance*> active;
            // The comparison with expected is ordered, so the rows list their instances in this
            // same order.
            for (CInstance* i : {base, child, other, made})
                if (i && Active(i)) active.push_back(i);
            EXPECT_EQ(active, expected) << (pass == 0 ? "in the step" : "after the step");
            if (pass == 0) driver.Step();
        }
        // Checks the engine's own count as well as the flags, which would also reveal an instance
        // entered twice.
        EXPECT_EQ(Instance_NumberDirect(nullptr, nullptr, -3), static_cast<int32_t>(expected.size()));
        // Back to the three instances, all active.
        Instance_ActivateAll();
        if (made) Command_InstanceDestroy(made);
        // Still not live after activating everything means that the row destroyed it, so a new one
        // takes its place. No row destroys child, so child needs no such line.
        if (!Active(base)) base = Command_InstanceCreateDepth(kBase, 0, 0, 0);
        if (!Active(other)) other = Command_InstanceCreateDepth(kOther, 0, 0, 0);
        // Applies the clean-up before the next row, which would otherwise begin with changes still
        // pending.
        driver.Step();
        TakeLog();
    }
}

// obj_base has a 16 x 16 sprite (box 10..25 at (10, 10)); obj_child and obj_other have none (their
// box is their position, truncated).
TEST_F(InstanceBuiltins, RegionsUseBoxesAndPositions) {
    Start();
    CInstance* base = First(kBase);
    CInstance* child = First(kChild);
    CInstance* other = First(kOther);
    // The region arguments are left, top, width, height, inside and, when deactivating, whether to
    // spare self. Here 20..30 meets the sprite's box 10..25 although the instance's position (10,
    // 10) lies outside.
    Call("instance_deactivate_region", {20, 20, 10, 10, true, false}); // overlaps the sprite's box only
    EXPECT_FALSE(Active(base));
    EXPECT_TRUE(Active(child) && Active(other));
    Call("instance_activate_region", {0, 0, 5, 5, true}); // not where it is
    EXPECT_FALSE(Active(base));
    Call("instance_activate_region", {0, 0, 5, 5, false}); // outside that region: back
    EXPECT_TRUE(Active(base));

    // With inside false, the instances beyond 0..60 are meant. obj_child at (50, 50) is within and
    // stays.
    Call("instance_deactivate_region", base, {0, 0, 60, 60, false, true}); // outside: obj_other only
    EXPECT_TRUE(Active(base) && Active(child));
    EXPECT_FALSE(Active(other));
    Call("instance_activate_all", {});
    // Both obj_base and obj_child lie inside, but obj_base is self and is spared.
    Call("instance_deactivate_region", base, {0, 0, 60, 60, true, true}); // inside, not me
    EXPECT_TRUE(Active(base) && Active(other));
    EXPECT_FALSE(Active(child));
    Call("instance_activate_all", {});
    driver.Step();

    // Without a sprite or mask: deactivated by its box (the position truncated), reactivated by its
    // position.
    CInstance* loose = Command_InstanceCreateDepth(kOther, 200.75f, 200.75f, 0);
    // The box is truncated to 200, which lies within 200..200.5, although the position 200.75 does
    // not.
    Call("instance_deactivate_region", {200, 200, 0.5, 0.5, true, false});
    EXPECT_FALSE(Active(loose));
    // The same region does not bring it back, since activation goes by the position 200.75. The
    // next region, 200.5..201, contains it.
    Call("instance_activate_region", {200, 200, 0.5, 0.5, true});
    EXPECT_FALSE(Active(loose));
    Call("instance_activate_region", {200.5, 200.5, 0.5, 0.5, true});
    EXPECT_TRUE(Active(loose));
}

} // namespace
