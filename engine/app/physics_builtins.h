// The physics built-ins: world settings, fixture definitions and binding, forces and per-instance
// fixture properties, joints, and particles, in their registration order. Each reads its arguments,
// checks the current room's world, converts room units (pixels, degrees) to the world's and calls the
// physics area (engine/physics) through the room's world (engine/world/physics_room.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/code/builtin_table.h"

// The 98 built-ins with their registered argument counts, in registration order.
struct PhysicsBuiltin {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};
std::span<const PhysicsBuiltin> PhysicsBuiltins_All();

// Registers them (the "Physics.." family).
void InitPhysicsFunctions();
