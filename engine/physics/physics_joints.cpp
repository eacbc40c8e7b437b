/*
 * Creates, finds, reads, changes and deletes joints between two physics bodies, each held by a
 * wrapper in a global table under an integer id. A creation checks its arguments and bodies, fills
 * a library definition and passes it to Make, which creates the library joint and enters the
 * wrapper; -1 means nothing was created. The wrapper's kind decides which library class GetValue,
 * SetValue and EnableMotor cast to, so it has to match the real joint. The table owns the wrappers
 * but not the library joints, so wrappers have to be dropped when their world goes.
 */
#include "engine/physics/physics_joints.h"

#include <cfloat>
#include <map>
#include <memory>

#include "engine/physics/box2d_adapter.h"
#include "engine/physics/physics_checks.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"

namespace {

struct JointTable {
    // Owns the wrappers. Erasing an entry frees the wrapper and ends every raw pointer that Enter
    // or a find function gave out, but leaves the library joint alone.
    std::map<int32_t, std::unique_ptr<PhysicsJoint>> entries;
    int32_t lastId = 0;
};

JointTable& Table() {
    // Never destroyed, so the table outlives any static object that might still look up a joint at
    // exit.
    static auto& table = *new JointTable();
    return table;
}

// The cast is unchecked, as are the further casts to a concrete joint class. Those rely on the
// wrapper's kind, and a Rope is a b2DistanceJoint too, not a class of its own.
b2Joint* Lib(void* joint) { return static_cast<b2Joint*>(joint); }
b2Body* BodyOf(const PhysicsObject* object) { return static_cast<b2Body*>(object->Body()); }

// The checks common to every creation: two bodies of one world that is not stepping. Both are woken.
bool Usable(PhysicsObject* a, PhysicsObject* b) {
    // A null object, an object without a body or two different worlds fail quietly; only the same
    // body on both sides and a locked world go through the reporting checks. The null tests come
    // first because the later ones dereference both objects.
    if (!a || !b || !a->HasBody() || !b->HasBody() || a->World() != b->World()) return false;
    if (!Physics_Check(a->Body() != b->Body(), "def->bodyA != def->bodyB")) return false;
    if (!Box2D_Unlocked(BodyOf(a)->GetWorld())) return false;
    // Sleeping bodies are not simulated, so without this a new joint between two resting bodies
    // would have no effect until something else woke them.
    BodyOf(a)->SetAwake(true);
    BodyOf(b)->SetAwake(true);
    return true;
}

// The last step of every creation. The caller must have passed Usable and set def.bodyB, either
// directly or through the definition's Initialize; bodyA and collideConnected are set here.
// CreateJoint gives null in a locked world, which is why the lock is tested beforehand.
int32_t Make(PhysicsObject* a, b2JointDef& def, PhysicsJointKind kind, bool collide, float frequency = 0,
             float dampingRatio = 0) {
    def.bodyA = BodyOf(a);
    def.collideConnected = collide;
    b2Joint* joint = def.bodyA->GetWorld()->CreateJoint(&def);
    PhysicsJoint* wrapper = PhysicsJoints::Enter(a->World(), joint, kind);
    // Only these kinds have a spring. Going through SetValue stores both numbers in the wrapper
    // and converts them for the library; the first call still sees the old damping ratio, and the
    // second one sets the final result. A distance joint arrives with frequency 0 and so becomes a
    // rigid rod.
    if (kind == PhysicsJointKind::Distance || kind == PhysicsJointKind::Wheel || kind == PhysicsJointKind::Weld) {
        wrapper->SetValue(kJointFrequency, frequency);
        wrapper->SetValue(kJointDampingRatio, dampingRatio);
    }
    return wrapper->Id();
}

// Turns room units into world units with the scale of a's world, which Usable has shown to be b's
// world too. At a scale of 0.1 the point (50, 20) becomes (5, 2).
b2Vec2 Scaled(const PhysicsObject* a, float x, float y) { return b2Vec2(x * a->World()->scale, y * a->World()->scale); }

} // namespace

// ---- The table -------------------------------------------------------------------------------------

PhysicsJoint* PhysicsJoints::Enter(PhysicsWorld* world, void* joint, PhysicsJointKind kind) {
    JointTable& table = Table();
    auto wrapper = std::make_unique<PhysicsJoint>();
    wrapper->m_world = world;
    wrapper->m_joint = joint;
    // Incremented before use, so the first id is 1 and no valid id can be mistaken for the -1 of a
    // failed creation.
    wrapper->m_id = ++table.lastId;
    wrapper->m_kind = kind;
    PhysicsJoint* raw = wrapper.get();
    table.entries[raw->m_id] = std::move(wrapper);
    return raw;
}

PhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = Table().entries.find(id);
    return it == Table().entries.end() ? nullptr : it->second.get();
}

// A linear walk over all joints, since the table is keyed by id and not by library pointer. Gives
// null when no wrapper holds the joint.
PhysicsJoint* PhysicsJoint_FindByJoint(const void* joint) {
    for (auto& [id, wrapper] : Table().entries) {
        if (wrapper->LibraryJoint() == joint) return wrapper.get();
    }
    return nullptr;
}

// Removes the wrapper and the library joint together. An unknown id or a locked world gives false
// and changes nothing.
bool PhysicsJoint_Delete(int32_t id) {
    PhysicsJoint* wrapper = PhysicsJoint_Find(id);
    if (!wrapper) return false;
    // Both pointers are fetched up front because the wrapper is gone by the time the library joint
    // is destroyed.
    b2Joint* joint = Lib(wrapper->LibraryJoint());
    b2World* world = joint->GetBodyA()->GetWorld();
    if (!Box2D_Unlocked(world)) return false;
    // A gear joint keeps pointers to the joints it couples: it goes before either of them.
    for (bool found = true; found;) {
        found = false;
        for (auto& [gearId, gear] : Table().entries) {
            if (gear->Kind() != PhysicsJointKind::Gear) continue;
            auto* g = static_cast<b2GearJoint*>(Lib(gear->LibraryJoint()));
            if (g->GetJoint1() == joint || g->GetJoint2() == joint) {
                // This call erases from the map being walked, which may invalidate the loop's
                // iterator, hence the break and a fresh scan from the start. The recursion ends
                // one level down: CreateGear accepts only revolute and prismatic joints, so no
                // gear couples another gear.
                PhysicsJoint_Delete(gearId);
                found = true;
                break;
            }
        }
    }
    Table().entries.erase(id);
    world->DestroyJoint(joint);
    return true;
}

// Drops the wrappers of one world without calling DestroyJoint, as a library world frees its own
// joints when it is deleted. A wrapper left behind would point at freed memory.
void PhysicsJoint_ForgetWorld(const PhysicsWorld* world) {
    auto& entries = Table().entries;
    for (auto it = entries.begin(); it != entries.end();) {
        // Erasing yields the next valid iterator; stepping on from an erased one would be
        // undefined.
        it = it->second->World() == world ? entries.erase(it) : std::next(it);
    }
}

// Frees the wrappers only and restarts the ids at 1, so an id kept from before may later name a
// different joint.
void PhysicsJoint_FreeAll() {
    Table().entries.clear();
    Table().lastId = 0;
}

// ---- Creation --------------------------------------------------------------------------------------

int32_t PhysicsJoints::CreateDistance(PhysicsObject* a, PhysicsObject* b, float x1, float y1, float x2, float y2,
                                      bool collide) {
    // The numbers are tested before Usable, so a refused call wakes no body. Scaled may run only
    // after this line, because it dereferences a.
    if (!Physics_Check(Physics_Usable(x1, y1, x2, y2), "anchor.IsValid()") || !Usable(a, b)) return -1;
    b2DistanceJointDef def;
    // Initialize takes the joint's length from the distance between the two anchors. At a scale of
    // 0.1, anchors (0, 0) and (30, 40) lie 50 room units apart and give a length of 5.
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x1, y1), Scaled(a, x2, y2));
    return Make(a, def, PhysicsJointKind::Distance, collide);
}

// Builds the rope from a distance joint with a lower limit of 0 and no stiffness: the bodies move
// freely until the anchors are maxLength apart. Make applies no spring to this kind, which would
// otherwise overwrite these limits.
int32_t PhysicsJoints::CreateRope(PhysicsObject* a, PhysicsObject* b, float x1, float y1, float x2, float y2,
                                  float maxLength, bool collide) {
    if (!Physics_Check(Physics_Usable(x1, y1, x2, y2, maxLength), "anchor.IsValid()") || !Usable(a, b)) return -1;
    b2DistanceJointDef def;
    def.bodyB = BodyOf(b);
    // The anchors arrive as world positions but the definition stores them in each body's own
    // frame, so that they follow the body. Here the conversion is done by hand because Initialize
    // would also set the length from the anchors.
    def.localAnchorA = BodyOf(a)->GetLocalPoint(Scaled(a, x1, y1));
    def.localAnchorB = BodyOf(b)->GetLocalPoint(Scaled(a, x2, y2));
    def.minLength = 0;
    def.maxLength = maxLength * a->World()->scale;
    def.length = def.maxLength;
    return Make(a, def, PhysicsJointKind::Rope, collide);
}

int32_t PhysicsJoints::CreateRevolute(PhysicsObject* a, PhysicsObject* b, float x, float y, float lower, float upper,
                                      bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide) {
    if (!Physics_Check(Physics_Usable(x, y, lower, upper, maxMotorTorque, motorSpeed), "anchor.IsValid()") ||
        !Physics_Check(lower <= upper, "lower <= upper") || !Usable(a, b))
        return -1;
    b2RevoluteJointDef def;
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x, y));
    def.enableLimit = limit;
    // The limits go to the library unchanged and are therefore radians here, whereas GetValue and
    // SetValue exchange them in degrees.
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableMotor = motor;
    def.motorSpeed = motorSpeed;
    def.maxMotorTorque = maxMotorTorque;
    return Make(a, def, PhysicsJointKind::Revolute, collide);
}

int32_t PhysicsJoints::CreatePrismatic(PhysicsObject* a, PhysicsObject* b, float x, float y, float axisX, float axisY,
                                       float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                       bool motor, bool collide) {
    if (!Physics_Check(Physics_Usable(x, y, axisX, axisY, lower, upper) && Physics_Usable(maxMotorForce, motorSpeed),
                       "axis.IsValid()") ||
        !Physics_Check(lower <= upper, "lower <= upper") || !Usable(a, b))
        return -1;
    b2PrismaticJointDef def;
    // The axis is a direction, so it is not scaled like the anchor; the travel limits below are
    // lengths and are.
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x, y), b2Vec2(axisX, axisY));
    def.enableLimit = limit;
    def.lowerTranslation = lower * a->World()->scale;
    def.upperTranslation = upper * a->World()->scale;
    def.enableMotor = motor;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    return Make(a, def, PhysicsJointKind::Prismatic, collide);
}

int32_t PhysicsJoints::CreatePulley(PhysicsObject* a, PhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                                    float lx1, float ly1, float lx2, float ly2, float ratio, bool collide) {
    if (!Physics_Check(Physics_Usable(gx1, gy1, gx2, gy2) && Physics_Usable(lx1, ly1, lx2, ly2, ratio),
                       "anchor.IsValid()") ||
        !Physics_Check(ratio != 0.0f, "def->ratio != 0.0f") || !Physics_Check(ratio > b2_epsilon, "ratio > b2_epsilon") ||
        !Usable(a, b))
        return -1;
    b2PulleyJointDef def;
    // Initialize expects all four anchors as world points, so the body anchors are first taken out
    // of their body's local frame. It then derives the two rope lengths from the distances between
    // ground and body anchors.
    const b2Vec2 anchorA = BodyOf(a)->GetWorldPoint(b2Vec2(lx1, ly1));
    const b2Vec2 anchorB = BodyOf(b)->GetWorldPoint(b2Vec2(lx2, ly2));
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, gx1, gy1), Scaled(a, gx2, gy2), anchorA, anchorB, ratio);
    return Make(a, def, PhysicsJointKind::Pulley, collide);
}

int32_t PhysicsJoints::CreateGear(PhysicsObject* a, PhysicsObject* b, PhysicsJoint* joint1, PhysicsJoint* joint2,
                                  float ratio) {
    if (!joint1 || !joint2) return -1;
    const auto coupled = [](const PhysicsJoint* j) {
        return j->Kind() == PhysicsJointKind::Revolute || j->Kind() == PhysicsJointKind::Prismatic;
    };
    // Two joints of unsuitable kinds are refused quietly; when just one is unsuitable, the next
    // check reports it.
    if (!coupled(joint1) && !coupled(joint2)) return -1;
    if (!Physics_Check(coupled(joint1) && coupled(joint2),
                       "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint") ||
        !Physics_Check(Physics_Usable(ratio), "b2IsValid(ratio)") || !Usable(a, b))
        return -1;
    // The library couples the second bodies of the two joints; they must differ and share the world.
    b2Joint* j1 = Lib(joint1->LibraryJoint());
    b2Joint* j2 = Lib(joint2->LibraryJoint());
    if (!Physics_Check(j1 != j2 && j1->GetBodyB() != j2->GetBodyB() && joint1->World() == a->World() &&
                           joint2->World() == a->World(),
                       "def->bodyA != def->bodyB"))
        return -1;
    b2GearJointDef def;
    def.bodyB = BodyOf(b);
    def.joint1 = j1;
    def.joint2 = j2;
    def.ratio = ratio;
    return Make(a, def, PhysicsJointKind::Gear, false);
}

int32_t PhysicsJoints::CreateWeld(PhysicsObject* a, PhysicsObject* b, float x, float y, float angle, float frequency,
                                  float dampingRatio, bool collide) {
    if (!Physics_Check(Physics_Usable(x, y, angle, frequency, dampingRatio), "anchor.IsValid()") || !Usable(a, b))
        return -1;
    b2WeldJointDef def;
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x, y));
    // Must follow Initialize, which sets the reference angle from the bodies' current rotation.
    // The given angle is in degrees and turns the other way from the library's: 90 becomes about
    // -1.571 radians.
    def.referenceAngle = -angle * kPhysicsPi / 180.0f;
    return Make(a, def, PhysicsJointKind::Weld, collide, frequency, dampingRatio);
}

int32_t PhysicsJoints::CreateWheel(PhysicsObject* a, PhysicsObject* b, float x, float y, float axisX, float axisY,
                                   bool motor, float maxMotorTorque, float motorSpeed, float frequency,
                                   float dampingRatio, bool collide) {
    if (!Physics_Check(Physics_Usable(x, y, axisX, axisY, maxMotorTorque, motorSpeed) &&
                           Physics_Usable(frequency, dampingRatio),
                       "axis.IsValid()") ||
        !Usable(a, b))
        return -1;
    b2WheelJointDef def;
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x, y), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    return Make(a, def, PhysicsJointKind::Wheel, collide, frequency, dampingRatio);
}

int32_t PhysicsJoints::CreateFriction(PhysicsObject* a, PhysicsObject* b, float x, float y, float maxForce,
                                      float maxTorque, bool collide) {
    if (!Physics_Check(Physics_Usable(x, y), "anchor.IsValid()") ||
        !Physics_Check(Physics_Usable(maxForce, maxTorque) && maxForce >= 0 && maxTorque >= 0,
                       "b2IsValid(force) && force >= 0.0f") ||
        !Usable(a, b))
        return -1;
    b2FrictionJointDef def;
    def.Initialize(BodyOf(a), BodyOf(b), Scaled(a, x, y));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return Make(a, def, PhysicsJointKind::Friction, collide);
}

// ---- Values ----------------------------------------------------------------------------------------

void PhysicsJoint::ApplySpring() {
    // Converts the stored frequency and damping ratio into the stiffness and damping the library
    // works with. These depend on the bodies' masses at this moment, so a later change of mass has
    // no effect on the spring until this runs again.
    float stiffness = 0, damping = 0;
    b2Joint* joint = Lib(m_joint);
    switch (m_kind) {
    case PhysicsJointKind::Distance: {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        // The spring acts on the reduced mass of the pair. Two bodies of mass 2 give 1; at
        // frequency 1 and ratio 0.5 the stiffness is (2 pi)^2, about 39.5, and the damping 2 x 0.5
        // x 2 pi, about 6.28.
        b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        // A spring needs room to stretch; without one the joint is a rigid rod at its length.
        d->SetMaxLength(FLT_MAX);
        // The library clamps the minimum to the current maximum, so the maximum is opened first
        // and narrowed again only after the minimum is set. Otherwise a rod made longer would be
        // held back by its old maximum.
        d->SetMinLength(m_frequency > 0 ? 0.0f : d->GetLength());
        if (m_frequency <= 0) d->SetMaxLength(d->GetLength());
        break;
    }
    case PhysicsJointKind::Wheel: {
        b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    }
    case PhysicsJointKind::Weld: {
        b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    }
    default: break;
    }
}

// Reads one value by its number. A value that the joint's kind does not have, or an unknown
// number, gives 0, so the caller cannot tell that from a real 0.
double PhysicsJoint::GetValue(int32_t kind) const {
    b2Joint* joint = Lib(m_joint);
    const float s = m_world->scale;
    const float inv = m_world->updateSpeed != 0 ? 1.0f / static_cast<float>(m_world->updateSpeed) : 0.0f;
    const PhysicsJointKind k = m_kind;
    const auto revolute = [&] { return static_cast<b2RevoluteJoint*>(joint); };
    const auto prismatic = [&] { return static_cast<b2PrismaticJoint*>(joint); };
    const auto wheel = [&] { return static_cast<b2WheelJoint*>(joint); };
    float v = 0;
    switch (kind) {
    // Positions and lengths are divided by the world's scale to return to room units: 5 at a scale
    // of 0.1 reads as 50.
    case kJointAnchor1X: v = joint->GetAnchorA().x / s; break;
    case kJointAnchor1Y: v = joint->GetAnchorA().y / s; break;
    case kJointAnchor2X: v = joint->GetAnchorB().x / s; break;
    case kJointAnchor2Y: v = joint->GetAnchorB().y / s; break;
    case kJointReactionForceX: v = joint->GetReactionForce(inv).x; break;
    case kJointReactionForceY: v = joint->GetReactionForce(inv).y; break;
    case kJointReactionTorque: v = joint->GetReactionTorque(inv); break;
    case kJointMotorSpeed:
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetMotorSpeed();
        if (k == PhysicsJointKind::Prismatic) v = prismatic()->GetMotorSpeed();
        if (k == PhysicsJointKind::Wheel) v = wheel()->GetMotorSpeed();
        break;
    case kJointAngle:
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetJointAngle();
        if (k == PhysicsJointKind::Weld) v = static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
        break;
    case kJointMotorTorque:
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetMotorTorque(inv);
        if (k == PhysicsJointKind::Wheel) v = wheel()->GetMotorTorque(inv);
        break;
    case kJointMaxMotorTorque:
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetMaxMotorTorque();
        if (k == PhysicsJointKind::Wheel) v = wheel()->GetMaxMotorTorque();
        break;
    case kJointTranslation:
        if (k == PhysicsJointKind::Prismatic) v = prismatic()->GetJointTranslation() / s;
        if (k == PhysicsJointKind::Wheel) v = wheel()->GetJointTranslation() / s;
        break;
    case kJointSpeed:
        if (k == PhysicsJointKind::Prismatic) v = prismatic()->GetJointSpeed();
        if (k == PhysicsJointKind::Wheel) v = wheel()->GetJointLinearSpeed();
        break;
    case kJointMotorForce:
        if (k == PhysicsJointKind::Prismatic) v = prismatic()->GetMotorForce(inv);
        break;
    case kJointMaxMotorForce:
        if (k == PhysicsJointKind::Prismatic) v = prismatic()->GetMaxMotorForce();
        break;
    case kJointLength1:
        if (k == PhysicsJointKind::Distance) v = static_cast<b2DistanceJoint*>(joint)->GetLength() / s;
        if (k == PhysicsJointKind::Pulley) v = static_cast<b2PulleyJoint*>(joint)->GetLengthA() / s;
        break;
    case kJointLength2:
        if (k == PhysicsJointKind::Pulley) v = static_cast<b2PulleyJoint*>(joint)->GetLengthB() / s;
        break;
    case kJointDampingRatio:
        if (k == PhysicsJointKind::Distance || k == PhysicsJointKind::Wheel || k == PhysicsJointKind::Weld)
            v = m_dampingRatio;
        break;
    case kJointFrequency:
        if (k == PhysicsJointKind::Distance || k == PhysicsJointKind::Wheel || k == PhysicsJointKind::Weld)
            v = m_frequency;
        break;
    case kJointLowerAngle:
        // The library keeps limits in radians: a lower limit of pi / 2 reads as 90.
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetLowerLimit() * 180.0f / kPhysicsPi;
        break;
    case kJointUpperAngle:
        if (k == PhysicsJointKind::Revolute) v = revolute()->GetUpperLimit() * 180.0f / kPhysicsPi;
        break;
    case kJointLimitEnabled:
        if (k == PhysicsJointKind::Revolute) v = revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
        break;
    case kJointRopeMaxLength:
        if (k == PhysicsJointKind::Rope) v = static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / s;
        break;
    case kJointMaxTorque:
        if (k == PhysicsJointKind::Friction) v = static_cast<b2FrictionJoint*>(joint)->GetMaxTorque();
        break;
    case kJointMaxForce:
        if (k == PhysicsJointKind::Friction) v = static_cast<b2FrictionJoint*>(joint)->GetMaxForce();
        break;
    default: break;
    }
    return v;
}

// Changes one value by its number. Values that can only be read, such as anchors and reaction
// forces, and values the joint's kind lacks are ignored without a report.
void PhysicsJoint::SetValue(int32_t kind, float value) {
    b2Joint* joint = Lib(m_joint);
    const PhysicsJointKind k = m_kind;
    // The two friction limits are let through here even when unusable, because their own case
    // tests them again with a stricter rule and its own message. That way a bad value is reported
    // once, and only for a friction joint.
    if (!Physics_Check(Physics_Usable(value) || kind == kJointMaxForce || kind == kJointMaxTorque, "b2IsValid(value)"))
        return;
    switch (kind) {
    case kJointMotorSpeed:
        if (k == PhysicsJointKind::Revolute) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
        if (k == PhysicsJointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
        if (k == PhysicsJointKind::Wheel) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
        if (k == PhysicsJointKind::Revolute || k == PhysicsJointKind::Prismatic || k == PhysicsJointKind::Wheel) {
            // The motor acts only on bodies that are awake, so a resting pair is woken to respond
            // to the new speed.
            joint->GetBodyA()->SetAwake(true);
            joint->GetBodyB()->SetAwake(true);
        }
        break;
    case kJointMaxMotorTorque:
        if (k == PhysicsJointKind::Revolute) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
        if (k == PhysicsJointKind::Wheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
        break;
    case kJointMaxMotorForce:
        if (k == PhysicsJointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
        break;
    case kJointLength1:
        if (k == PhysicsJointKind::Distance) {
            auto* d = static_cast<b2DistanceJoint*>(joint);
            d->SetLength(value);
            // A rigid joint holds its minimum and maximum at the length, so both have to be
            // derived again after the length changes.
            ApplySpring();
        }
        break;
    case kJointDampingRatio:
    case kJointFrequency:
        if (k == PhysicsJointKind::Distance || k == PhysicsJointKind::Wheel || k == PhysicsJointKind::Weld) {
            (kind == kJointFrequency ? m_frequency : m_dampingRatio) = value;
            // Either number alone changes the result, since the damping depends on the frequency
            // as well as on the ratio.
            ApplySpring();
        }
        break;
    case kJointLowerAngle:
    case kJointUpperAngle:
        if (k == PhysicsJointKind::Revolute) {
            auto* r = static_cast<b2RevoluteJoint*>(joint);
            const float a = value * kPhysicsPi / 180.0f;
            const float lower = kind == kJointLowerAngle ? a : r->GetLowerLimit();
            const float upper = kind == kJointUpperAngle ? a : r->GetUpperLimit();
            // Each call moves one limit and is checked against the other's current value, so the
            // order matters when both move. Going from 0..30 to 60..90 degrees, the upper limit
            // must go first; setting the lower to 60 while the upper is still 30 is refused and
            // leaves the limits as they were.
            if (Physics_Check(lower <= upper, "lower <= upper")) r->SetLimits(lower, upper);
        }
        break;
    case kJointLimitEnabled:
        // The flag travels as a float: 1 turns the limit on, while 0 and 0.5 itself turn it off.
        if (k == PhysicsJointKind::Revolute) static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
        break;
    case kJointRopeMaxLength:
        if (k == PhysicsJointKind::Rope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
        break;
    case kJointMaxTorque:
    case kJointMaxForce:
        if (k == PhysicsJointKind::Friction &&
            Physics_Check(Physics_Usable(value) && value >= 0, "b2IsValid(force) && force >= 0.0f")) {
            auto* f = static_cast<b2FrictionJoint*>(joint);
            kind == kJointMaxForce ? f->SetMaxForce(value) : f->SetMaxTorque(value);
        }
        break;
    default: break;
    }
}

// Switches the motor without touching its speed or its maximum force or torque, which keep their
// values while it is off. Kinds without a motor ignore the call.
void PhysicsJoint::EnableMotor(bool enable) {
    b2Joint* joint = Lib(m_joint);
    switch (m_kind) {
    case PhysicsJointKind::Revolute: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable); break;
    case PhysicsJointKind::Prismatic: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable); break;
    case PhysicsJointKind::Wheel: static_cast<b2WheelJoint*>(joint)->EnableMotor(enable); break;
    default: break;
    }
}
