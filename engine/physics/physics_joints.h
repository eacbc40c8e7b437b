// Joints between the bodies of two instances, wrapped with a global id (from 1, never reused) in the
// joint table until deleted or until one of their bodies goes. Positions are given in room units and
// converted with the world's scale; a rope is a distance joint without a minimum length whose wrapper
// remembers it is a rope; the frequency and damping ratio of distance, wheel and weld joints are kept
// in the wrapper and given to the library as stiffness and damping.
//
// Main thread only.
#pragma once

#include <cstdint>

class PhysicsObject;
class PhysicsWorld;

enum class PhysicsJointKind {
    Revolute = 1, Prismatic = 2, Distance = 3, Pulley = 4, Gear = 6, Wheel = 7, Weld = 8, Friction = 9, Rope = 10
};

// The value kinds of physics_joint_get_value and physics_joint_set_value (0 to 18 named, 19 to 24 not).
enum PhysicsJointValue : int32_t {
    kJointAnchor1X = 0, kJointAnchor1Y, kJointAnchor2X, kJointAnchor2Y, kJointReactionForceX,
    kJointReactionForceY, kJointReactionTorque, kJointMotorSpeed, kJointAngle, kJointMotorTorque,
    kJointMaxMotorTorque, kJointTranslation, kJointSpeed, kJointMotorForce, kJointMaxMotorForce,
    kJointLength1, kJointLength2, kJointDampingRatio, kJointFrequency, kJointLowerAngle, kJointUpperAngle,
    kJointLimitEnabled, kJointRopeMaxLength, kJointMaxTorque, kJointMaxForce
};

class PhysicsJoint {
public:
    PhysicsWorld* World() const { return m_world; }
    int32_t Id() const { return m_id; }
    PhysicsJointKind Kind() const { return m_kind; }
    void* LibraryJoint() const { return m_joint; }

    // Reading a kind that does not apply gives 0; writing one changes nothing.
    double GetValue(int32_t kind) const;
    void SetValue(int32_t kind, float value);
    // Revolute, prismatic and wheel joints switch their motor; others do nothing.
    void EnableMotor(bool enable);

private:
    friend struct PhysicsJoints;
    PhysicsWorld* m_world = nullptr;
    void* m_joint = nullptr;
    int32_t m_id = 0;
    PhysicsJointKind m_kind = PhysicsJointKind::Distance;
    float m_frequency = 0, m_dampingRatio = 0;
    void ApplySpring();
};

// Creation; each gives the new joint id, or -1 when the joint was refused (the checks the library
// would abort on: the same body twice, lower above upper, a pulley ratio of 0, a gear over joints
// other than revolute or prismatic, a world that is stepping, non-finite values).
struct PhysicsJoints {
    static int32_t CreateDistance(PhysicsObject* a, PhysicsObject* b, float x1, float y1, float x2, float y2, bool collide);
    static int32_t CreateRope(PhysicsObject* a, PhysicsObject* b, float x1, float y1, float x2, float y2, float maxLength,
                              bool collide);
    static int32_t CreateRevolute(PhysicsObject* a, PhysicsObject* b, float x, float y, float lower, float upper,
                                  bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    static int32_t CreatePrismatic(PhysicsObject* a, PhysicsObject* b, float x, float y, float axisX, float axisY,
                                   float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                   bool motor, bool collide);
    static int32_t CreatePulley(PhysicsObject* a, PhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                                float lx1, float ly1, float lx2, float ly2, float ratio, bool collide);
    static int32_t CreateGear(PhysicsObject* a, PhysicsObject* b, PhysicsJoint* joint1, PhysicsJoint* joint2, float ratio);
    static int32_t CreateWeld(PhysicsObject* a, PhysicsObject* b, float x, float y, float angle, float frequency,
                              float dampingRatio, bool collide);
    static int32_t CreateWheel(PhysicsObject* a, PhysicsObject* b, float x, float y, float axisX, float axisY, bool motor,
                               float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
    static int32_t CreateFriction(PhysicsObject* a, PhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                                  bool collide);

    // Adapter: enters a made library joint in the table.
    static PhysicsJoint* Enter(PhysicsWorld* world, void* joint, PhysicsJointKind kind);
};

PhysicsJoint* PhysicsJoint_Find(int32_t id);
// The wrapper holding a library joint; null when none.
PhysicsJoint* PhysicsJoint_FindByJoint(const void* joint);
// False for an unknown id; otherwise the joint is destroyed in its world and the wrapper freed.
bool PhysicsJoint_Delete(int32_t id);
// Removes the wrappers of a world's joints without touching the library (its world is going).
void PhysicsJoint_ForgetWorld(const PhysicsWorld* world);
// Empties the table and restarts the ids (program end and tests); the joints must be gone.
void PhysicsJoint_FreeAll();
