/*
 * Translates between the state of an instance's physics body and the phy_ variables that scripts
 * read and write. Each table row joins a template wrapper to a small conversion function: the
 * wrapper finds the body, and the current world where a scale is needed, then hands over the
 * freshly read state. Setters take the reverse path through SetterTarget, which raises a runtime
 * error when there is nothing to write to, whereas getters answer undefined. No values are cached
 * here, so every access goes to the body itself.
 */
#include "engine/world/physics_variables.h"

#include <cmath>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_names.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"

namespace {

using State = PhysicsObject::State;

// The type tag is tested before the cast, so a null self or another kind of object gives null.
CInstance* AsInstance(PLObjectBase* self) {
    return self && self->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(self) : nullptr;
}

// A physics object without a body counts as none, so callers may read its state without a further
// check.
PhysicsObject* BodyOf(PLObjectBase* self) {
    PhysicsObject* object = Physics_ObjectOf(AsInstance(self));
    return object && object->HasBody() ? object : nullptr;
}

bool Real(RValue* out, double value) {
    out->real = value;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return true;
}

// Undefined; served when self is an instance (a self that is no instance is not served).
bool Undefined(RValue* out, PLObjectBase* self) {
    out->i64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    return AsInstance(self) != nullptr;
}

// The speed divisor: the game speed in version-2 mode, else the room speed.
float SpeedDivisor() {
    if (Run_IsVersionTwoMode()) return static_cast<float>(GameSpeed_GetFPS());
    const CRoom* room = Room_GetCurrent();
    // The 0 for a missing room never reaches a division: the rows that use the divisor first
    // require the current world, and so a current room.
    return room ? static_cast<float>(room->speed) : 0.0f;
}

// Radians to degrees, about 57.3.
constexpr float kDegrees = 180.0f / kPhysicsPi;

// ---- Getters -----------------------------------------------------------------------------------------

// A row over the body alone.
template <double (*Read)(const State&)>
bool GetBody(PLObjectBase* self, int32_t, RValue* out) {
    // The conversion is a template argument, so each row becomes a plain function that fits the
    // variable table without any extra data.
    const PhysicsObject* object = BodyOf(self);
    return object ? Real(out, Read(object->Read())) : Undefined(out, self);
}

// A row that needs the world's scale s (and the speed divisor r).
template <double (*Read)(const State&, const PhysicsObject&, float s, float r)>
bool GetScaled(PLObjectBase* self, int32_t, RValue* out) {
    const PhysicsObject* object = BodyOf(self);
    const PhysicsWorld* world = Physics_CurrentWorld();
    if (!object || !world) return Undefined(out, self);
    return Real(out, Read(object->Read(), *object, world->scale, SpeedDivisor()));
}

double Rotation(const State& s) { return s.angle * kDegrees; }
double AngularVelocity(const State& s) { return s.angularVelocity * kDegrees; }
double AngularDamping(const State& s) { return s.angularDamping; }
double LinearDamping(const State& s) { return s.linearDamping; }
double Bullet(const State& s) { return s.bullet ? 1 : 0; }
double FixedRotation(const State& s) { return s.fixedRotation ? 1 : 0; }
double Active(const State& s) { return s.active ? 1 : 0; }
double Mass(const State& s) { return s.mass; }
// Adds the parallel-axis term, the mass times the squared distance of the local centre of mass
// from the body's origin. Inertia 10, mass 2 and a centre at (3, 4) give 10 + 2 * 25 = 60.
double Inertia(const State& s) {
    return s.inertia + s.mass * (s.localComX * s.localComX + s.localComY * s.localComY);
}
double Dynamic(const State& s) { return s.type == PhysicsBodyType::Dynamic ? 1 : 0; }
double Kinematic(const State& s) { return s.type == PhysicsBodyType::Kinematic ? 1 : 0; }
double Sleeping(const State& s) { return s.awake ? 0 : 1; }

double PositionX(const State& b, const PhysicsObject&, float s, float) { return b.x / s; }
double PositionY(const State& b, const PhysicsObject&, float s, float) { return b.y / s; }
double VelocityX(const State& b, const PhysicsObject&, float s, float) { return b.vx / s; }
double VelocityY(const State& b, const PhysicsObject&, float s, float) { return b.vy / s; }
// Metres per second become pixels per step: 12 m/s at scale 0.1 is 120 pixels per second, and 2
// pixels per step at a divisor of 60.
double SpeedX(const State& b, const PhysicsObject&, float s, float r) { return b.vx / s / r; }
double SpeedY(const State& b, const PhysicsObject&, float s, float r) { return b.vy / s / r; }
double Speed(const State& b, const PhysicsObject&, float s, float r) {
    const float x = b.vx / s / r, y = b.vy / s / r;
    return std::sqrt(x * x + y * y);
}
double ComX(const State& b, const PhysicsObject&, float s, float) { return b.comX / s; }
double ComY(const State& b, const PhysicsObject&, float s, float) { return b.comY / s; }
// Reads what PrepareBodies stored just before the last step, not the body's state, so the value
// stays the same until the next unpaused frame.
double PreviousX(const State&, const PhysicsObject& o, float s, float) { return o.previousX / s; }
double PreviousY(const State&, const PhysicsObject& o, float s, float) { return o.previousY / s; }

// The collision rows read the contact being handled; a point that is not there leaves out unset.
bool GetCollisionPoints(PLObjectBase* self, int32_t, RValue* out) {
    // The world is asked about this instance within the contact being handled, which
    // HandleContacts sets only around its two collision events.
    const PhysicsWorld* world = Physics_CurrentWorld();
    if (!BodyOf(self) || !world) return Undefined(out, self);
    return Real(out, world->GetCollisionPointCount(AsInstance(self)));
}

// One body serves four variables: Normal picks the normal or the point, and Axis picks x (0) or y
// (1). Both coordinates are fetched each time and one is dropped.
template <bool Normal, int Axis>
bool GetCollisionVector(PLObjectBase* self, int32_t index, RValue* out) {
    const PhysicsWorld* world = Physics_CurrentWorld();
    if (!BodyOf(self) || !world) return Undefined(out, self);
    float x = 0, y = 0;
    const CInstance* instance = AsInstance(self);
    const bool found = Normal ? world->GetCollisionNormal(instance, index, &x, &y)
                              : world->GetCollisionPoint(instance, index, &x, &y);
    // Still counts as served, so the caller's out keeps whatever it held before the call.
    if (!found) return true;
    return Real(out, Axis == 0 ? x : y);
}

// ---- Setters -----------------------------------------------------------------------------------------

float ReadFloat(const RValue* value) { return static_cast<float>(BuiltinVariable_ReadReal(value)); }

// The setter checks: the room's world for the position and velocity rows, then the physics object.
PhysicsObject* SetterTarget(PLObjectBase* self, bool needsWorld, bool* skip) {
    *skip = false;
    // Only rows that convert by scale ask for a world. With no current room they are skipped
    // silently; a room without a world raises the error.
    if (needsWorld) {
        if (!Room_GetCurrent()) {
            *skip = true;
            return nullptr;
        }
        if (!Physics_CurrentWorld()) {
            Error_Runtime("Can not set any physics properties as physics has not been in this room.");
            *skip = true;
            return nullptr;
        }
    }
    PhysicsObject* object = BodyOf(self);
    if (!object) {
        const CInstance* instance = AsInstance(self);
        Error_Runtime("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                      "object.",
                      instance ? Object_GetName(instance->objectIndex) : "<undefined>");
        *skip = true;
    }
    return object;
}

template <void (*Apply)(PhysicsObject&, float value, float s, float r), bool NeedsWorld>
bool Set(PLObjectBase* self, int32_t, const RValue* value) {
    // False means not served, as in the getters. From here on the answer is true even when nothing
    // is written, since the error has been raised already or the write was skipped on purpose.
    if (!AsInstance(self)) return false;
    bool skip = false;
    PhysicsObject* object = SetterTarget(self, NeedsWorld, &skip);
    if (skip || !object) return true;
    const PhysicsWorld* world = Physics_CurrentWorld();
    // The scale of 1 stands in only for rows that need no world, and their functions ignore it.
    Apply(*object, ReadFloat(value), world ? world->scale : 1.0f, SpeedDivisor());
    return true;
}

// The value is handed on in degrees; no conversion happens here, unlike in the getter.
void SetRotation(PhysicsObject& o, float v, float, float) { o.SetRotation(v); }
// The body takes both coordinates at once, so the other one is read back. It is already in metres
// and must not be scaled again.
void SetPositionX(PhysicsObject& o, float v, float s, float) { o.SetPosition(v * s, o.Read().y); }
void SetPositionY(PhysicsObject& o, float v, float s, float) { o.SetPosition(o.Read().x, v * s); }
void SetAngularVelocity(PhysicsObject& o, float v, float, float) { o.SetAngularVelocity(v); }
void SetVelocityX(PhysicsObject& o, float v, float s, float) { o.SetLinearVelocity(v * s, o.Read().vy); }
void SetVelocityY(PhysicsObject& o, float v, float s, float) { o.SetLinearVelocity(o.Read().vx, v * s); }
// The reverse of SpeedX: 2 pixels per step at scale 0.1 and divisor 60 becomes 12 m/s, and the y
// velocity is kept as it is.
void SetSpeedX(PhysicsObject& o, float v, float s, float r) { o.SetLinearVelocity(v * s * r, o.Read().vy); }
void SetSpeedY(PhysicsObject& o, float v, float s, float r) { o.SetLinearVelocity(o.Read().vx, v * s * r); }
void SetAngularDamping(PhysicsObject& o, float v, float, float) { o.SetAngularDamping(v); }
void SetLinearDamping(PhysicsObject& o, float v, float, float) { o.SetLinearDamping(v); }
// Switches turn on above 0.5, so exactly 0.5 means off.
void SetBullet(PhysicsObject& o, float v, float, float) { o.SetBullet(v > 0.5f); }
void SetFixedRotation(PhysicsObject& o, float v, float, float) { o.SetFixedRotation(v > 0.5f); }
void SetActive(PhysicsObject& o, float v, float, float) { o.SetActive(v > 0.5f); }

} // namespace

// Variables are appended in this order, so moving a row changes its place in the table. Rows with
// a null setter are registered without a way to write them.
void PhysicsVariables_Register() {
    Variable_BuiltIn_Add("phy_rotation", GetBody<Rotation>, Set<SetRotation, false>);
    Variable_BuiltIn_Add("phy_position_x", GetScaled<PositionX>, Set<SetPositionX, true>);
    Variable_BuiltIn_Add("phy_position_y", GetScaled<PositionY>, Set<SetPositionY, true>);
    Variable_BuiltIn_Add("phy_angular_velocity", GetBody<AngularVelocity>, Set<SetAngularVelocity, false>);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GetScaled<VelocityX>, Set<SetVelocityX, true>);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GetScaled<VelocityY>, Set<SetVelocityY, true>);
    Variable_BuiltIn_Add("phy_speed_x", GetScaled<SpeedX>, Set<SetSpeedX, true>);
    Variable_BuiltIn_Add("phy_speed_y", GetScaled<SpeedY>, Set<SetSpeedY, true>);
    Variable_BuiltIn_Add("phy_angular_damping", GetBody<AngularDamping>, Set<SetAngularDamping, false>);
    Variable_BuiltIn_Add("phy_linear_damping", GetBody<LinearDamping>, Set<SetLinearDamping, false>);
    Variable_BuiltIn_Add("phy_bullet", GetBody<Bullet>, Set<SetBullet, false>);
    Variable_BuiltIn_Add("phy_fixed_rotation", GetBody<FixedRotation>, Set<SetFixedRotation, false>);
    Variable_BuiltIn_Add("phy_active", GetBody<Active>, Set<SetActive, false>);
    Variable_BuiltIn_Add("phy_mass", GetBody<Mass>, nullptr);
    Variable_BuiltIn_Add("phy_inertia", GetBody<Inertia>, nullptr);
    Variable_BuiltIn_Add("phy_com_x", GetScaled<ComX>, nullptr);
    Variable_BuiltIn_Add("phy_com_y", GetScaled<ComY>, nullptr);
    Variable_BuiltIn_Add("phy_speed", GetScaled<Speed>, nullptr);
    Variable_BuiltIn_Add("phy_dynamic", GetBody<Dynamic>, nullptr);
    Variable_BuiltIn_Add("phy_kinematic", GetBody<Kinematic>, nullptr);
    Variable_BuiltIn_Add("phy_sleeping", GetBody<Sleeping>, nullptr);
    Variable_BuiltIn_Add("phy_position_xprevious", GetScaled<PreviousX>, nullptr);
    Variable_BuiltIn_Add("phy_position_yprevious", GetScaled<PreviousY>, nullptr);
    Variable_BuiltIn_Add("phy_collision_points", GetCollisionPoints, nullptr);
    Variable_BuiltIn_Add("phy_collision_x", GetCollisionVector<false, 0>, nullptr);
    Variable_BuiltIn_Add("phy_collision_y", GetCollisionVector<false, 1>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_x", GetCollisionVector<true, 0>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_y", GetCollisionVector<true, 1>, nullptr);
}
