/*
 * Implements the physics functions that scripts call and registers them by name from one table. A
 * body reads its arguments from the raw value array, checks that the world, fixture, joint or body
 * it needs is there, and hands the work to the physics classes. Checks raise a script error and
 * also return null, so callers still test for null. The current world's scale links script lengths
 * to world lengths. Particle groups take several calls: one fills a shared definition, shape calls
 * follow, and an end call gives the result.
 */
#include "engine/app/physics_builtins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_tables.h"
#include "engine/physics/physics_debug_canvas.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_joints.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/frame_loop.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"

namespace {

// Scripts give angles in degrees and the physics side works in radians: 90 becomes about 1.571,
// and kToDegrees turns it back.
constexpr float kToRadians = kPhysicsPi / 180.0f;
constexpr float kToDegrees = 180.0f / kPhysicsPi;

// ---- Arguments and checks ----------------------------------------------------------------------------

float F(const RValue* a, int i) { return Arg_GetFloat(a, i); }
// Indices count from 0 in the call's argument block, and none of these readers knows how many
// arguments were passed. A table row must therefore declare at least as many arguments as its
// function reads, or the function must look at argc first, as F_ParticleGetDataParticle does.
int32_t I(const RValue* a, int i) { return Arg_GetInt32(a, i); }
uint32_t U(const RValue* a, int i) { return Arg_GetUint32(a, i); }
bool B(const RValue* a, int i) { return Arg_GetBool(a, i); }
// A second call replaces the first value, which lets a function store a default such as -1 early
// and overwrite it on success.
void Result(RValue& result, double v) { RValue_SetReal(&result, v); }

// Each check raises its error (ending the built-in) and gives null; while errors are suppressed the
// caller stops with null.
PhysicsWorld* World() {
    // Looked up anew on each call, so nothing here holds a world pointer from one built-in call to
    // the next.
    PhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_Runtime("The current room does not have a physics world representation");
    return world;
}
// The world of a particle built-in, whose error names the built-in.
PhysicsWorld* WorldFor(const char* name) {
    PhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_Runtime("%s() The current room does not have a physics world representation", name);
    return world;
}
CRoom* RoomOrError() {
    // World creation needs only this check, since a room without a world is its normal case. The
    // gravity, speed and iteration setters use it first and then ask World() as well.
    CRoom* room = Room_GetCurrent();
    if (!room) Error_Runtime("No room is available to create a physics world for");
    return room;
}
PhysicsFixtureDef* Fixture(const RValue* a) {
    // The fixture id is argument 0 wherever this helper is used, so the values for the fixture
    // start at argument 1.
    PhysicsFixtureDef* fixture = PhysicsFixture_Find(I(a, 0));
    if (!fixture) Error_Runtime("The physics fixture does not exist");
    return fixture;
}
CInstance* AsInstance(PLObjectBase* o) {
    // The type tag is tested before the cast, so null and objects that are not instances both come
    // out as null.
    return o && o->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(o) : nullptr;
}
PhysicsObject* ObjectOf(PLObjectBase* o) {
    PhysicsObject* object = Physics_ObjectOf(AsInstance(o));
    // An object without a body is treated like no object at all, so callers that get a pointer
    // back can work on its body without another test.
    return object && object->HasBody() ? object : nullptr;
}
// The calling instance's physics object.
PhysicsObject* SelfObject(PLObjectBase* self) {
    PhysicsObject* object = ObjectOf(self);
    if (!object) Error_Runtime("The instance does not have an associated physics representation");
    return object;
}
PhysicsJoint* Joint(int32_t id) {
    PhysicsJoint* joint = PhysicsJoint_Find(id);
    if (!joint) Error_Runtime("A joint does not exist");
    return joint;
}

// The frame rate a new world steps at: the game speed in version-2 mode, else the room speed.
int32_t UpdateSpeed(const CRoom* room) {
    // The rate is cut to a whole number because the world takes an integer: 59.94 would become 59.
    return Run_IsVersionTwoMode() ? Real_TruncateToInt32(GameSpeed_GetFPS()) : room->speed;
}

// Every live instance a target names.
template <typename F>
void ForEachTarget(int32_t target, PLObjectBase* self, PLObjectBase* other, F&& visit) {
    // The targets are gathered before the first visit, so the iterator has finished its walk when
    // a visit binds or removes fixtures. Liveness is tested while gathering and not again before
    // each visit.
    std::vector<CInstance*> instances;
    InstanceIterator it;
    for (it.Begin(target, self, other); PLObjectBase* o = it.Current(); it.Advance()) {
        // Anything that is not a live instance is passed over. A target that matches nothing
        // leaves the list empty, and visit then never runs, so callers must set their default
        // result beforehand.
        if (CInstance* i = AsInstance(o); i && Instance_IsLive(i)) instances.push_back(i);
    }
    for (CInstance* i : instances) visit(i);
}

// ---- World ------------------------------------------------------------------------------------------

class DrawCanvas : public PhysicsDebugCanvas {
public:
    // Physics debug shapes go through the ordinary drawing calls. The colour is therefore the
    // shared draw colour, and the canvas itself neither saves nor restores it.
    void SetColour(uint32_t colour) override { Draw_SetColour(colour); }
    void Line(float x1, float y1, float x2, float y2) override { Draw_LineVertices(x1, y1, x2, y2); }
    void Rectangle(float x1, float y1, float x2, float y2, bool outline) override {
        Draw_Rectangle(x1, y1, x2, y2, outline);
    }
    void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) override {
        // The canvas call carries no outline choice for triangles, unlike rectangles, so the last
        // argument is a fixed false.
        Draw_Triangle(x1, y1, x2, y2, x3, y3, false);
    }
};

// The scale given here is the one the other functions later read back from the world. The step
// rate is not an argument but comes from UpdateSpeed; F_WorldUpdateSpeed can replace it
// afterwards.
void F_WorldCreate(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const float scale = F(a, 0);
    if (CRoom* room = RoomOrError()) Physics_CreateRoomWorld(room, scale, UpdateSpeed(room));
}
// Two separate errors are possible: no room at all, or a room without a world. The components go
// on as given, without the scale.
void F_WorldGravity(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (!RoomOrError()) return;
    if (PhysicsWorld* w = World()) w->SetGravity(F(a, 0), F(a, 1));
}
void F_WorldUpdateSpeed(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (!RoomOrError()) return;
    // Replaces the rate that UpdateSpeed chose when the world was created.
    if (PhysicsWorld* w = World()) w->updateSpeed = I(a, 0);
}
void F_WorldUpdateIterations(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (!RoomOrError()) return;
    if (PhysicsWorld* w = World()) w->iterations = I(a, 0);
}
void F_WorldDrawDebug(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (PhysicsWorld* w = World()) {
        // The canvas holds no state and is needed only while DrawDebug runs, so a local one for
        // each call is enough.
        DrawCanvas canvas;
        w->DrawDebug(U(a, 0), canvas);
    }
}
void F_PauseEnable(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (PhysicsWorld* w = WorldFor("physics_pause_enable")) w->paused = B(a, 0);
}

// ---- Fixture definitions ----------------------------------------------------------------------------

void F_FixtureCreate(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue*) { Result(r, PhysicsFixture_Create()->id); }

// One wrapper serves many table rows: each row supplies its own small function as the template
// argument, and the wrapper does the shared fixture lookup. Apply runs only for an existing
// fixture and receives the whole argument array, so its own value is at index 1.
template <void (*Apply)(PhysicsFixtureDef&, const RValue*)>
void FixtureSetter(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (PhysicsFixtureDef* f = Fixture(a)) Apply(*f, a);
}
// A shape setter also needs the world's scale.
template <void (*Apply)(PhysicsFixtureDef&, const RValue*, float)>
void FixtureShape(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // The fixture is checked before the world, so an unknown id raises the fixture error even in a
    // room without a world. With a scale of 0.1, a circle radius of 32 reaches SetCircleShape as
    // 3.2.
    PhysicsFixtureDef* f = Fixture(a);
    if (!f) return;
    if (PhysicsWorld* w = World()) Apply(*f, a, w->scale);
}

void F_FixtureAddPoint(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    PhysicsFixtureDef* f = Fixture(a);
    if (!f) return;
    PhysicsWorld* w = World();
    // The point is converted to world units before AddPoint judges it, and the error is raised
    // only when AddPoint refuses it. Without a world the condition stops at w, because World() has
    // already raised its own error.
    if (w && !f->AddPoint(F(a, 1) * w->scale, F(a, 2) * w->scale))
        Error_Runtime("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Binds to every live instance the target names; the index of the last bind, or -1.
int32_t BindToTargets(PLObjectBase* self, PLObjectBase* other, int32_t id, int32_t target, float ox, float oy) {
    // Takes the id as a plain number, so the lookup and its error are repeated here instead of
    // going through Fixture(). Both checks come before any target is visited, so a failed check
    // binds nothing.
    PhysicsFixtureDef* fixture = PhysicsFixture_Find(id);
    if (!fixture) {
        Error_Runtime("The physics fixture does not exist");
        return -1;
    }
    PhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Runtime("Cannot bind a fixture if no physics world exists for the current room");
        return -1;
    }
    int32_t result = -1;
    // Every bind overwrites result: with three targets the index of the third comes back, and with
    // none the -1 stays.
    ForEachTarget(target, self, other, [&](CInstance* i) { result = world->BindFixture(*fixture, i, ox, oy, false); });
    return result;
}
void F_FixtureBind(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    // The -1 is stored before the work starts because an error raised inside ends the built-in,
    // and the default must be in place by then. The same pattern is used in the functions below
    // that start with -1.
    Result(r, -1);
    Result(r, BindToTargets(self, other, I(a, 0), I(a, 1), 0, 0));
}
// Same as F_FixtureBind, but arguments 2 and 3 are the offsets for BindFixture. They are not
// scaled here, unlike the points given to F_FixtureAddPoint.
void F_FixtureBindExt(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    Result(r, BindToTargets(self, other, I(a, 0), I(a, 1), F(a, 2), F(a, 3)));
}
void F_FixtureDelete(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { PhysicsFixture_Delete(I(a, 0)); }

// ---- The calling instance's body --------------------------------------------------------------------

// The calling instance's body (E2) and the world (E1), in that order.
bool BodyAndWorld(PLObjectBase* self, PhysicsObject** object, PhysicsWorld** world) {
    *object = SelfObject(self);
    // Stopping here means that at most one error is raised. *world then keeps the null the caller
    // gave it.
    if (!*object) return false;
    *world = World();
    return *world != nullptr;
}

// One function serves forces and impulses, local ones included; the table row names the member to
// run. Arguments 0 and 1 are a position and take the scale, while 2 and 3 are the vector and go on
// as given. With a scale of 0.1, the point (320, 160) becomes (32, 16).
template <void (PhysicsObject::*Apply)(float, float, float, float)>
void F_ApplyAt(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    PhysicsObject* o = nullptr;
    PhysicsWorld* w = nullptr;
    if (BodyAndWorld(self, &o, &w)) (o->*Apply)(F(a, 0) * w->scale, F(a, 1) * w->scale, F(a, 2), F(a, 3));
}
// The world is fetched only as a precondition; its scale plays no part in the value passed on.
void F_ApplyAngularImpulse(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    PhysicsObject* o = nullptr;
    PhysicsWorld* w = nullptr;
    if (BodyAndWorld(self, &o, &w)) o->ApplyAngularImpulse(F(a, 0));
}
void F_ApplyTorque(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // Only the body is checked, not the world, unlike in the angular impulse above.
    if (PhysicsObject* o = SelfObject(self)) o->ApplyTorque(F(a, 0));
}
void F_MassProperties(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    PhysicsObject* o = nullptr;
    PhysicsWorld* w = nullptr;
    // Arguments 1 and 2 are lengths and take the scale; 0 and 3 go on as given.
    if (BodyAndWorld(self, &o, &w)) o->SetMassProperties(F(a, 0), F(a, 1) * w->scale, F(a, 2) * w->scale, F(a, 3));
}
void F_DrawDebug(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!World()) return;
    // Uses ObjectOf instead of SelfObject, so an instance without a body draws nothing and raises
    // no error, while a missing world does raise one.
    if (PhysicsObject* o = ObjectOf(self)) {
        DrawCanvas canvas;
        o->DrawDebug(canvas);
    }
}
void F_TestOverlap(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    // Zero is the answer when a check fails, when the target names no instance, and when nothing
    // overlaps; only a hit replaces it with 1.
    Result(r, 0);
    PhysicsObject* o = nullptr;
    PhysicsWorld* w = nullptr;
    if (!BodyAndWorld(self, &o, &w)) return;
    // The place to test arrives in script units and degrees. At a scale of 0.1, position (100, 50)
    // with angle 180 becomes (10, 5) and about 3.1416.
    const float x = F(a, 0) * w->scale, y = F(a, 1) * w->scale, angle = F(a, 2) * kToRadians;
    int32_t target = I(a, 3);
    // -1 stands for the calling instance, so its own id is put in before the targets are looked
    // up.
    if (target == -1) target = AsInstance(self)->id;
    bool overlap = false;
    ForEachTarget(target, self, other, [&](CInstance* i) {
        // After the first hit the short circuit skips the overlap test for the remaining targets,
        // though they are still visited.
        overlap = overlap || w->TestOverlap(AsInstance(self), i, x, y, angle);
    });
    if (overlap) Result(r, 1);
}
void F_RemoveFixture(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    if (!Physics_CurrentWorld()) {
        Error_Runtime("physics_remove_fixture: The current room does not have a physics world representation");
        return;
    }
    const int32_t index = I(a, 1);
    ForEachTarget(I(a, 0), self, other, [&](CInstance* i) {
        // Targets without a body are passed over and leave the result alone. Each of the others
        // overwrites it, so with several targets the last one decides: 1 when RemoveFixture gave
        // true, 0 when it gave false. The -1 stays when no target had a body.
        if (PhysicsObject* o = ObjectOf(i)) Result(r, o->RemoveFixture(index) ? 1 : 0);
    });
}
// The table row picks the getter, and argument 0 picks the fixture on the body. When the instance
// has no body, the -1 stored first is the answer.
template <float (PhysicsObject::*Get)(int32_t) const>
void F_GetFixture(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Result(r, -1);
    if (PhysicsObject* o = SelfObject(self)) Result(r, (o->*Get)(I(a, 0)));
}
template <void (PhysicsObject::*Set)(int32_t, float), bool NotNegative>
void F_SetFixture(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    PhysicsObject* o = SelfObject(self);
    if (!o) return;
    // NotNegative is true only in the friction row, so a friction of -0.5 is set as 0, while
    // density and restitution are passed on with their sign.
    const float v = F(a, 1);
    (o->*Set)(I(a, 0), NotNegative && v < 0 ? 0.0f : v);
    // Reached only after the value was set; without a body the function has already returned and
    // stored nothing.
    Result(r, 0);
}

// ---- Joints -----------------------------------------------------------------------------------------

// An instance argument: -1 the calling instance, -2 the other, below 100000 the first instance of
// that object, else the instance with that id. Raises "Unable to find instance: %d" when none.
CInstance* JointInstance(int32_t value, PLObjectBase* self, PLObjectBase* other) {
    CInstance* found = nullptr;
    if (value == -1) {
        found = AsInstance(self);
    } else if (value == -2) {
        found = AsInstance(other);
    } else if (value < 100000) {
        InstanceIterator it;
        it.Begin(value, self, other);
        // Only the first match of the object is used. Negative numbers other than -1 and -2 select
        // nothing here: -4, for example, gives null and then the error below.
        found = value >= 0 ? AsInstance(it.Current()) : nullptr;
    } else {
        found = AsInstance(CInstance_Find(value));
    }
    // One test covers all the branches, including -1 or -2 when self or other is not an instance.
    if (!found) Error_Runtime("Unable to find instance: %d", value);
    return found;
}

// The two instances' physics objects, checked in the built-ins' order; false after the error.
bool JointBodies(const char* name, PLObjectBase* self, PLObjectBase* other, const RValue* a, PhysicsObject** oa,
                 PhysicsObject** ob, bool worldFirst = true) {
    // The instances are resolved one after the other, so the error names the first one missing.
    // *oa and *ob are written only once both are found, and callers leave them uninitialised, so
    // they may be used only after a true return.
    CInstance* ia = JointInstance(I(a, 0), self, other);
    if (!ia) return false;
    CInstance* ib = JointInstance(I(a, 1), self, other);
    if (!ib) return false;
    *oa = ObjectOf(ia);
    *ob = ObjectOf(ib);
    // The world comes before the bodies, so a room without a world raises the world error and not
    // the one about the instances. Passing false for worldFirst leaves the world check to the
    // caller.
    if (worldFirst && !World()) return false;
    if (!*oa || !*ob) {
        Error_Runtime("%s: An instance does not have an associated physics representation", name);
        return false;
    }
    return true;
}

// The joint creators share this shape: arguments 0 and 1 name the instances, the joint's own
// values start at 2 and are passed in argument order, and the -1 is replaced by what the creator
// returns. No coordinate is scaled at this level.
void F_JointDistance(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_distance_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateDistance(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6)));
}
void F_JointRope(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_rope_distance_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateRope(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), B(a, 7)));
}
// Arguments 4 and 5 are angles and are turned into radians, so -45 becomes about -0.785. The other
// numbers go on unconverted.
void F_JointRevolute(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_revolute_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateRevolute(oa, ob, F(a, 2), F(a, 3), F(a, 4) * kToRadians, F(a, 5) * kToRadians,
                                                B(a, 6), F(a, 7), F(a, 8), B(a, 9), B(a, 10)));
}
// Unlike the revolute joint, nothing is converted here: arguments 2 to 12 go on exactly as the
// script gave them.
void F_JointPrismatic(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_prismatic_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreatePrismatic(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), B(a, 8),
                                                 F(a, 9), F(a, 10), B(a, 11), B(a, 12)));
}
// Ten values follow the two instances, at 2 to 11, which is why the table row declares twelve
// arguments. Adding one means changing both places.
void F_JointPulley(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_pulley_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreatePulley(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8),
                                              F(a, 9), F(a, 10), B(a, 11)));
}
// The booleans sit at 6 and 11, among floats. A wrong index would still compile, because each
// reader accepts any index, so the list must be kept in step with the order CreateWheel expects.
void F_JointWheel(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_wheel_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateWheel(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6), F(a, 7), F(a, 8),
                                             F(a, 9), F(a, 10), B(a, 11)));
}
void F_JointGear(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    // A gear links two joints that already exist, named by arguments 2 and 3. Passing false puts
    // off the world check, so the errors come in this order: instances, bodies, first joint,
    // second joint, world.
    if (!JointBodies("physics_joint_gear_create", self, other, a, &oa, &ob, false)) return;
    PhysicsJoint* j1 = Joint(I(a, 2));
    if (!j1) return;
    PhysicsJoint* j2 = Joint(I(a, 3));
    if (!j2 || !World()) return;
    Result(r, PhysicsJoints::CreateGear(oa, ob, j1, j2, F(a, 4)));
}
void F_JointWeld(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_weld_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateWeld(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), B(a, 7)));
}
void F_JointFriction(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    Result(r, -1);
    PhysicsObject *oa, *ob;
    if (JointBodies("physics_joint_friction_create", self, other, a, &oa, &ob))
        Result(r, PhysicsJoints::CreateFriction(oa, ob, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6)));
}
void F_JointEnableMotor(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (PhysicsJoint* j = Joint(I(a, 0))) j->EnableMotor(B(a, 1));
}
void F_JointGetValue(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // No default is stored first, so an unknown joint leaves the result as it came in. Argument 1
    // selects which value is read, with the same kind of selector that F_JointSetValue takes.
    if (PhysicsJoint* j = Joint(I(a, 0))) Result(r, j->GetValue(I(a, 1)));
}
void F_JointSetValue(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    if (PhysicsJoint* j = Joint(I(a, 0))) j->SetValue(I(a, 1), F(a, 2));
}
void F_JointDelete(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    // The world is only a precondition here; the joint itself is deleted by its id.
    if (World()) PhysicsJoint_Delete(I(a, 0));
}

// ---- Particles --------------------------------------------------------------------------------------

// A colour argument (0xBBGGRR) and an alpha (0 .. 1) as a particle colour (0xAABBGGRR).
uint32_t ParticleColour(int32_t colour, float alpha) {
    // An alpha of 0.5 gives 127.5, cut to 127 (0x7F), so colour 0x0000FF becomes 0x7F0000FF. The
    // colour is masked to 24 bits so that its top byte cannot mix with the alpha.
    const uint32_t a = static_cast<uint32_t>(Real_TruncateToInt32(alpha * 255.0f)) & 0xFF;
    return (static_cast<uint32_t>(colour) & 0xFFFFFF) | (a << 24);
}

// Writes the selected values of particles first .. end - 1 after the buffer's position, which stays
// where it was.
void ParticlesToBuffer(const PhysicsWorld& world, IBuffer* buffer, uint32_t flags, int32_t first, int32_t end) {
    // The const_cast is there only to call Particles() on a const world; the particles are read
    // here, not changed.
    const PhysicsParticles& particles = const_cast<PhysicsWorld&>(world).Particles();
    // A range that does not lie within the particles writes nothing at all, not even its valid
    // part. With no particles, first = 0 already fails the second test.
    if (first < 0 || first >= particles.Count() || end < first || end > particles.Count()) return;
    const int32_t at = buffer->position;
    for (int32_t i = first; i < end; ++i) {
        const PhysicsParticle& p = particles.At(i);
        // The order of these tests is the layout of the data, so a reader must follow the same
        // flags in the same order. Flags 31 writes seven 32-bit values per particle, while flags 2
        // writes just x and y.
        if (flags & 1) Buffer_WriteU32(buffer, p.flags);
        if (flags & 2) {
            // Dividing undoes the scaling done at creation: a stored x of 20 at scale 0.1 is
            // written as 200.
            Buffer_WriteF32(buffer, p.x / world.scale);
            Buffer_WriteF32(buffer, p.y / world.scale);
        }
        if (flags & 4) {
            Buffer_WriteF32(buffer, p.vx / world.scale);
            Buffer_WriteF32(buffer, p.vy / world.scale);
        }
        if (flags & 8) {
            const uint32_t c = p.colour;
            // Swaps the red and blue bytes and keeps alpha and green where they are: 0x7F0000FF
            // becomes 0x7FFF0000.
            Buffer_WriteU32(buffer, (c & 0xFF000000u) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
        if (flags & 16) Buffer_WriteS32(buffer, p.category);
    }
    // The writes moved the position; putting it back lets the script read the data from where it
    // started, and a second call overwrites the first one's data.
    buffer->Seek(eBuffer_SeekStart, at);
}

IBuffer* BufferArg(const RValue* a, int i) {
    // The index is a parameter because the buffer's place differs: argument 0 in
    // F_ParticleGetData, argument 1 in the two functions for a single particle and a group.
    IBuffer* buffer = Buffer_Get(I(a, i));
    if (!buffer) Error_Runtime("Illegal Buffer Index");
    return buffer;
}

// The particles drawn: their flags 0 or sharing a bit with the mask, of the category (0: any).
bool Drawn(const PhysicsParticle& p, uint32_t mask, int32_t category) {
    // With mask 6, a particle with flags 4 is drawn (4 & 6 is 4) and one with flags 8 is not.
    // Flags 0 passes every mask, even 0.
    return (p.flags == 0 || (p.flags & mask) != 0) && (category == 0 || p.category == category);
}

// One textured quad per drawn particle, in batches the vertex batch can take. `place` gives the four
// corners (left top, right top, right bottom, left bottom) and the colour of a particle.
template <typename Place>
void DrawParticleQuads(const PhysicsWorld& world, uint32_t mask, int32_t category, int32_t spriteIndex, int32_t image,
                       Place place) {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    // Nothing is drawn, and no error is raised, when the sprite, its frames or its texture are
    // missing. The frame test must come before WrapFrame, which needs at least one frame to wrap
    // into.
    if (!sprite || sprite->frameCount <= 0) return;
    const TexturePageEntry* shared = sprite->Entry(sprite->WrapFrame(image));
    if (!shared || !Texture_Exists(shared->texture)) return;
    const PhysicsParticles& particles = const_cast<PhysicsWorld&>(world).Particles();
    int32_t count = 0;
    // Counted beforehand because each batch is allocated at its full size before it is filled.
    // This must stay the same test as in the loop below: a count too high would send i past the
    // last particle, and one too low would leave particles undrawn.
    for (int32_t i = 0; i < particles.Count(); ++i) count += Drawn(particles.At(i), mask, category) ? 1 : 0;
    if (count == 0) return;
    TexturePageEntry entry = *shared; // crop fix-ups stay local
    // A zero size would collapse the quad to nothing, so it is raised to 1 in the local copy and
    // the shared entry stays as it is.
    if (entry.targetWidth == 0) entry.targetWidth = 1;
    if (entry.targetHeight == 0) entry.targetHeight = 1;
    const TexturePage* page = Texture_GetPage(entry.texture);
    // Turns the picture's place on the page into texture coordinates: with a texelWidth of 1/1024,
    // a sourceX of 256 gives 0.25.
    const float u0 = entry.sourceX * page->texelWidth, v0 = entry.sourceY * page->texelHeight;
    const float u1 = (entry.sourceX + entry.sourceWidth) * page->texelWidth;
    const float v1 = (entry.sourceY + entry.sourceHeight) * page->texelHeight;
    const float depth = Draw_GetDepth();
    // A quad is two triangles, so six vertices: a limit of 1000 gives 166 quads per batch. Taking
    // at least 1 makes count fall on every turn, so the loop ends.
    const int32_t perBatch = std::max(1, VertexBatch_MaxVertices() / 6);
    // Declared outside the loop so that each batch goes on from the particle after the last one
    // drawn.
    int32_t i = 0;
    while (count > 0) {
        const int32_t n = std::min(count, perBatch);
        auto* v = static_cast<QuadVertex*>(
            VertexBatch_Alloc(kPrimitiveTriangleList, Texture_GetGRTexture(entry.texture), kVertexFormatTextured, n * 6));
        // Without room for this batch the rest is given up; batches filled earlier are left as
        // they are.
        if (!v) return;
        // done counts quads written, not particles looked at, so i also moves past the particles
        // that are skipped.
        for (int32_t done = 0; done < n; ++i) {
            const PhysicsParticle& p = particles.At(i);
            if (!Drawn(p, mask, category)) continue;
            float x[4], y[4];
            uint32_t colour = 0;
            place(p, entry, *sprite, x, y, &colour);
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            // Corners 0, 1, 2 and 2, 3, 0 form two triangles sharing the diagonal from left top to
            // right bottom. v moves on with each vertex and ends at the start of the next quad.
            for (int k : {0, 1, 2, 2, 3, 0}) *v++ = QuadVertex{us[k], vs[k], colour, x[k], y[k], depth};
            ++done;
        }
        count -= n;
    }
}

void F_ParticleDraw(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    PhysicsWorld* w = WorldFor("physics_particles_draw");
    if (!w) return;
    const float s = w->scale;
    DrawParticleQuads(*w, U(a, 0), I(a, 1), I(a, 2), I(a, 3),
                      [s](const PhysicsParticle& p, const TexturePageEntry& e, const CSprite& sprite, float* x, float* y,
                          uint32_t* colour) {
                          // The particle's position goes back to script units, and the crop offset
                          // less the sprite origin is added. With p.x 20, scale 0.1, targetX 2 and
                          // xOrigin 16 the left edge is 200 + 2 - 16 = 186.
                          const float left = p.x / s + static_cast<float>(e.targetX - sprite.xOrigin);
                          const float top = p.y / s + static_cast<float>(e.targetY - sprite.yOrigin);
                          const float right = left + e.targetWidth, bottom = top + e.targetHeight;
                          x[0] = x[3] = left;
                          x[1] = x[2] = right;
                          y[0] = y[1] = top;
                          y[2] = y[3] = bottom;
                          *colour = p.colour;
                      });
}

void F_ParticleDrawExt(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    PhysicsWorld* w = WorldFor("physics_particles_draw");
    if (!w) return;
    const float s = w->scale, xs = F(a, 4), ys = F(a, 5), angle = F(a, 6) * kToRadians;
    // Clamped so that the shift below cannot lose high bits: an alpha of 1.5 gives 382, which is
    // held at 255.
    const int32_t alpha = std::clamp(Real_TruncateToInt32(F(a, 8) * 255.0f), 0, 255);
    // One colour for the whole call, in place of the particles' own colours that F_ParticleDraw
    // uses.
    const uint32_t colour = (static_cast<uint32_t>(I(a, 7)) & 0xFFFFFF) | (static_cast<uint32_t>(alpha) << 24);
    // Worked out once, as all particles of the call share the angle.
    const float c = std::cos(angle), n = std::sin(angle);
    DrawParticleQuads(*w, U(a, 0), I(a, 1), I(a, 2), I(a, 3),
                      [&](const PhysicsParticle& p, const TexturePageEntry& e, const CSprite& sprite, float* x, float* y,
                          uint32_t* out) {
                          const float X = p.x / s, Y = p.y / s;
                          // The offsets are scaled before they are rotated, and they are measured
                          // from the sprite origin, so the picture stretches and turns about the
                          // particle's position.
                          const float ox0 = static_cast<float>(e.targetX - sprite.xOrigin) * xs;
                          const float oy0 = static_cast<float>(e.targetY - sprite.yOrigin) * ys;
                          const float ox[4] = {ox0, ox0 + e.targetWidth * xs, ox0 + e.targetWidth * xs, ox0};
                          const float oy[4] = {oy0, oy0, oy0 + e.targetHeight * ys, oy0 + e.targetHeight * ys};
                          for (int k = 0; k < 4; ++k) {
                              // Below 0.001 radians, about 0.057 degrees, the corners are placed
                              // without rotation.
                              if (std::fabs(angle) < 0.001f) {
                                  x[k] = X + ox[k];
                                  y[k] = Y + oy[k];
                              } else {
                                  // Rotation for a y axis that points down: at 90 degrees c is
                                  // about 0 and n is 1, so the offset (10, 0) becomes (0, -10), an
                                  // anticlockwise turn on screen.
                                  x[k] = X + ox[k] * c + oy[k] * n;
                                  y[k] = Y - ox[k] * n + oy[k] * c;
                              }
                          }
                          *out = colour;
                      });
}

// A particle built-in whose body needs only the world: its name (for the error), the result it
// starts with (none, or -1) and what it does.
#define PARTICLE_BUILTIN(fn, text, resultFirst, ...)                                    \
    void fn(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {                 \
        if (resultFirst) Result(r, -1);                                                \
        PhysicsWorld* w = WorldFor(text);                                              \
        if (!w) return;                                                                \
        PhysicsParticles& parts = w->Particles();                                      \
        const float s = w->scale;                                                      \
        (void)parts;                                                                   \
        (void)s;                                                                       \
        (void)a;                                                                       \
        __VA_ARGS__;                                                                   \
    }

// These bodies use the names the macro sets up: r, a, parts and s. Lengths are multiplied by s on
// the way in and divided by it on the way out, so at scale 0.1 a radius of 5 is stored as 0.5 and
// read back as 5. Functions marked true store -1 first; those marked false leave the result alone.
// For an unknown group, the bodies that test g answer 0 instead of -1. A group box side of 0 is
// taken as 1 before scaling.
PARTICLE_BUILTIN(F_ParticleCreate, "physics_particle_create", true,
                 Result(r, parts.Create(U(a, 0), F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s,
                                        ParticleColour(I(a, 5), F(a, 6)), I(a, 7))))
PARTICLE_BUILTIN(F_ParticleDelete, "physics_particle_delete", false, parts.Destroy(I(a, 0)))
PARTICLE_BUILTIN(F_ParticleDeleteCircle, "physics_particle_delete_region_circle", false,
                 parts.DestroyInCircle(F(a, 0) * s, F(a, 1) * s, F(a, 2) * s))
PARTICLE_BUILTIN(F_ParticleDeleteBox, "physics_particle_delete_region_box", false,
                 parts.DestroyInBox(F(a, 0) * s, F(a, 1) * s, F(a, 2) * s, F(a, 3) * s))
PARTICLE_BUILTIN(F_ParticleSetFlags, "physics_particle_set_flags", false, parts.SetFlags(I(a, 0), U(a, 1)))
PARTICLE_BUILTIN(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags", false,
                 parts.SetCategoryFlags(I(a, 0), U(a, 1)))
PARTICLE_BUILTIN(F_ParticleCount, "physics_particle_count", true, Result(r, parts.Count()))
PARTICLE_BUILTIN(F_GroupCircle, "physics_particle_group_circle", false, parts.SetGroupCircle(F(a, 0) * s))
PARTICLE_BUILTIN(F_GroupBox, "physics_particle_group_box", false,
                 parts.SetGroupBox((F(a, 0) == 0 ? 1.0f : F(a, 0)) * s, (F(a, 1) == 0 ? 1.0f : F(a, 1)) * s))
PARTICLE_BUILTIN(F_GroupPolygon, "physics_particle_group_polygon", false, parts.SetGroupPolygon())
PARTICLE_BUILTIN(F_GroupAddPoint, "physics_particle_group_add_point", false,
                 parts.AddGroupPoint(F(a, 0) * s, F(a, 1) * s))
PARTICLE_BUILTIN(F_GroupEnd, "physics_particle_group_end", true, Result(r, parts.EndGroup()))
PARTICLE_BUILTIN(F_GroupJoin, "physics_particle_group_join", false, parts.JoinGroups(I(a, 0), I(a, 1)))
PARTICLE_BUILTIN(F_GroupDelete, "physics_particle_group_delete", false, parts.DeleteGroup(I(a, 0)))
PARTICLE_BUILTIN(F_GroupCount, "physics_particle_group_count", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->count : 0);
})
PARTICLE_BUILTIN(F_GroupMass, "physics_particle_group_get_mass", true, Result(r, parts.GroupMass(I(a, 0))))
PARTICLE_BUILTIN(F_GroupInertia, "physics_particle_group_get_inertia", true, Result(r, parts.GroupInertia(I(a, 0))))
PARTICLE_BUILTIN(F_GroupCentreX, "physics_particle_group_get_centre_x", true, {
    float x, y;
    parts.GroupCentre(I(a, 0), &x, &y);
    Result(r, x / s);
})
PARTICLE_BUILTIN(F_GroupCentreY, "physics_particle_group_get_centre_y", true, {
    float x, y;
    parts.GroupCentre(I(a, 0), &x, &y);
    Result(r, y / s);
})
PARTICLE_BUILTIN(F_GroupVelX, "physics_particle_group_get_vel_x", true, {
    float x, y;
    parts.GroupVelocity(I(a, 0), &x, &y);
    Result(r, x / s);
})
PARTICLE_BUILTIN(F_GroupVelY, "physics_particle_group_get_vel_y", true, {
    float x, y;
    parts.GroupVelocity(I(a, 0), &x, &y);
    Result(r, y / s);
})
PARTICLE_BUILTIN(F_GroupAngVel, "physics_particle_group_get_ang_vel", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->angularVelocity * kToDegrees : 0);
})
PARTICLE_BUILTIN(F_GroupX, "physics_particle_group_get_x", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->x / s : 0);
})
PARTICLE_BUILTIN(F_GroupY, "physics_particle_group_get_y", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->y / s : 0);
})
PARTICLE_BUILTIN(F_GroupAngle, "physics_particle_group_get_angle", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->angle * kToDegrees : 0);
})
PARTICLE_BUILTIN(F_SetGroupFlags, "physics_particle_set_group_flags", false, parts.SetGroupFlags(I(a, 0), U(a, 1)))
PARTICLE_BUILTIN(F_GetGroupFlags, "physics_particle_get_group_flags", true, {
    const PhysicsParticleGroup* g = parts.Group(I(a, 0));
    Result(r, g ? g->groupFlags : 0);
})
PARTICLE_BUILTIN(F_GetMaxCount, "physics_particle_max_count", true, Result(r, parts.maxCount))
PARTICLE_BUILTIN(F_GetRadius, "physics_particle_radius", true, Result(r, parts.radius / s))
PARTICLE_BUILTIN(F_GetDensity, "physics_particle_density", true, Result(r, parts.density))
PARTICLE_BUILTIN(F_GetDamping, "physics_particle_damping", true, Result(r, parts.damping))
PARTICLE_BUILTIN(F_GetGravityScale, "physics_particle_gravity_scale", true, Result(r, parts.gravityScale))
PARTICLE_BUILTIN(F_SetMaxCount, "physics_particle_set_max_count", false, parts.maxCount = I(a, 0))
PARTICLE_BUILTIN(F_SetRadius, "physics_particle_set_radius", false, parts.radius = F(a, 0) * s)
PARTICLE_BUILTIN(F_SetDensity, "physics_particle_set_density", false, parts.density = F(a, 0))
PARTICLE_BUILTIN(F_SetDamping, "physics_particle_set_damping", false, parts.damping = F(a, 0))
PARTICLE_BUILTIN(F_SetGravityScale, "physics_particle_set_gravity_scale", false, parts.gravityScale = F(a, 0))

void F_ParticleDeletePoly(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    PhysicsWorld* w = WorldFor("physics_particle_delete_region_poly");
    if (!w) return;
    const CDS_List* list = DsList_Get(I(a, 0));
    // The list is checked after the world, so a missing world is reported first.
    if (!list) {
        Error_Runtime("Data structure with index does not exist.");
        return;
    }
    std::vector<std::pair<float, float>> points;
    // The list holds x and y in turn. A last value without a partner is ignored: seven values give
    // three points.
    for (int32_t i = 0; i + 1 < list->Size(); i += 2) {
        points.emplace_back(static_cast<float>(RValue_ToReal(list->GetItem(i))) * w->scale,
                            static_cast<float>(RValue_ToReal(list->GetItem(i + 1))) * w->scale);
    }
    // An empty or one-value list gives no point, and the delete is then not called.
    if (!points.empty()) w->Particles().DestroyInPolygon(points);
}

void F_ParticleGetData(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    Result(r, -1);
    PhysicsWorld* w = WorldFor("physics_particle_data");
    if (!w) return;
    // Takes the whole range, from 0 up to Count(). The result stays -1 whether or not anything was
    // written, so it does not tell a script about success.
    if (IBuffer* buffer = BufferArg(a, 0)) ParticlesToBuffer(*w, buffer, U(a, 1), 0, w->Particles().Count());
}
// Registered with two arguments: the flags, a third, are read only when the call passes them (none
// without: the block holds only the declared two).
void F_ParticleGetDataParticle(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* a) {
    Result(r, -1);
    PhysicsWorld* w = WorldFor("physics_particle_get_data_particle");
    if (!w) return;
    const int32_t index = I(a, 0);
    const uint32_t flags = argc > 2 ? U(a, 2) : 0;
    // An index outside the particles writes nothing (the last int32 has no index past it).
    IBuffer* buffer = BufferArg(a, 1);
    if (buffer && index >= 0 && index < w->Particles().Count()) ParticlesToBuffer(*w, buffer, flags, index, index + 1);
}
void F_GroupGetData(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    Result(r, -1);
    PhysicsWorld* w = WorldFor("physics_particle_group_get_data");
    if (!w) return;
    // The buffer is checked before the group is looked up, so a bad buffer raises its error even
    // when the group is missing. A missing group alone writes nothing and raises no error.
    IBuffer* buffer = BufferArg(a, 1);
    const PhysicsParticleGroup* g = w->Particles().Group(I(a, 0));
    // A group's particles lie side by side, so first and count describe them as one range: first
    // 10 and count 5 cover 10 to 14.
    if (buffer && g) ParticlesToBuffer(*w, buffer, U(a, 2), g->first, g->first + g->count);
}
void F_GroupBegin(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    PhysicsWorld* w = WorldFor("physics_particle_group_begin");
    if (!w) return;
    // The definition belongs to the world's particles and keeps its values after this call.
    // Nothing is returned here; the shape calls work on the same particles object, and F_GroupEnd
    // gives the script its result.
    PhysicsParticleGroupDef& d = w->Particles().groupDef;
    const float s = w->scale;
    d.flags = U(a, 0);
    d.groupFlags = U(a, 1);
    // The position, and the velocity below, take the scale, just as in F_ParticleCreate.
    d.x = F(a, 2) * s;
    d.y = F(a, 3) * s;
    d.angle = -F(a, 4) * kToRadians;
    d.vx = F(a, 5) * s;
    d.vy = F(a, 6) * s;
    // Degrees become radians, so 180 is stored as about 3.1416; F_GroupAngVel converts the other
    // way when a script reads a group's value.
    d.angularVelocity = F(a, 7) * kToRadians;
    // Packs colour and alpha in the same way as for single particles, so argument 9 is expected in
    // 0 .. 1.
    d.colour = ParticleColour(I(a, 8), F(a, 9));
    d.strength = F(a, 10);
    d.category = I(a, 11);
}

// ---- The table --------------------------------------------------------------------------------------

constexpr PhysicsBuiltin kBuiltins[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", FixtureSetter<[](PhysicsFixtureDef& f, const RValue*) { f.kinematic = true; }>, 1},
    {"physics_fixture_set_awake", FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.awake = B(a, 1); }>, 2},
    {"physics_fixture_set_density", FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.density = F(a, 1); }>, 2},
    {"physics_fixture_set_restitution",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.restitution = F(a, 1); }>, 2},
    {"physics_fixture_set_friction",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.friction = std::max(0.0f, F(a, 1)); }>, 2},
    {"physics_fixture_set_collision_group",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.group = static_cast<int16_t>(I(a, 1)); }>, 2},
    {"physics_fixture_set_sensor", FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.sensor = B(a, 1); }>, 2},
    {"physics_fixture_set_linear_damping",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.linearDamping = F(a, 1); }>, 2},
    {"physics_fixture_set_angular_damping",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.angularDamping = F(a, 1); }>, 2},
    {"physics_fixture_set_circle_shape",
     FixtureShape<[](PhysicsFixtureDef& f, const RValue* a, float s) { f.SetCircleShape(F(a, 1) * s); }>, 2},
    {"physics_fixture_set_box_shape",
     FixtureShape<[](PhysicsFixtureDef& f, const RValue* a, float s) { f.SetBoxShape(F(a, 1) * s, F(a, 2) * s); }>, 3},
    {"physics_fixture_set_edge_shape", FixtureShape<[](PhysicsFixtureDef& f, const RValue* a, float s) {
         // Arguments 1 to 4 are two points, each scaled; with the fixture id at 0 that makes the
         // five arguments this row declares.
         f.SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
     }>,
     5},
    {"physics_fixture_set_polygon_shape", FixtureSetter<[](PhysicsFixtureDef& f, const RValue*) { f.SetPolygonShape(); }>,
     1},
    {"physics_fixture_set_chain_shape",
     FixtureSetter<[](PhysicsFixtureDef& f, const RValue* a) { f.SetChainShape(B(a, 1)); }>, 2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyAt<&PhysicsObject::ApplyForce>, 4},
    {"physics_apply_impulse", F_ApplyAt<&PhysicsObject::ApplyImpulse>, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_ApplyAt<&PhysicsObject::ApplyLocalForce>, 4},
    {"physics_apply_local_impulse", F_ApplyAt<&PhysicsObject::ApplyLocalImpulse>, 4},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_friction", F_GetFixture<&PhysicsObject::GetFixtureFriction>, 1},
    {"physics_get_density", F_GetFixture<&PhysicsObject::GetFixtureDensity>, 1},
    {"physics_get_restitution", F_GetFixture<&PhysicsObject::GetFixtureRestitution>, 1},
    {"physics_set_friction", F_SetFixture<&PhysicsObject::SetFixtureFriction, true>, 2},
    {"physics_set_density", F_SetFixture<&PhysicsObject::SetFixtureDensity, false>, 2},
    {"physics_set_restitution", F_SetFixture<&PhysicsObject::SetFixtureRestitution, false>, 2},
    {"physics_joint_distance_create", F_JointDistance, 7},
    {"physics_joint_rope_create", F_JointRope, 8},
    {"physics_joint_revolute_create", F_JointRevolute, 11},
    {"physics_joint_prismatic_create", F_JointPrismatic, 13},
    {"physics_joint_pulley_create", F_JointPulley, 12},
    {"physics_joint_wheel_create", F_JointWheel, 12},
    {"physics_joint_gear_create", F_JointGear, 5},
    {"physics_joint_weld_create", F_JointWeld, 8},
    {"physics_joint_friction_create", F_JointFriction, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 2},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupMass, 1},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
    {"physics_particle_group_get_x", F_GroupX, 1},
    {"physics_particle_group_get_y", F_GroupY, 1},
    {"physics_particle_group_get_angle", F_GroupAngle, 1},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
    {"physics_particle_get_max_count", F_GetMaxCount, 0},
    {"physics_particle_get_radius", F_GetRadius, 0},
    {"physics_particle_get_density", F_GetDensity, 0},
    {"physics_particle_get_damping", F_GetDamping, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1},
    {"physics_particle_set_radius", F_SetRadius, 1},
    {"physics_particle_set_density", F_SetDensity, 1},
    {"physics_particle_set_damping", F_SetDamping, 1},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
};
// Stops the build when a row is lost or added by accident, so a deliberate change to the table
// must change this number too.
static_assert(std::size(kBuiltins) == 98);

} // namespace

// The span points into the constant table, so it stays valid for the whole run and callers need
// not copy it.
std::span<const PhysicsBuiltin> PhysicsBuiltins_All() { return kBuiltins; }

void InitPhysicsFunctions() {
    // Registers in table order and hands on the declared argument count of each row, which must
    // match the highest index its function reads without looking at argc.
    for (const PhysicsBuiltin& b : kBuiltins) Code_Function_Add(b.name, b.function, b.argumentCount);
}
